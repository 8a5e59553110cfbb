/*
 * Advances the k and eps fields of a block by one step and computes the eddy viscosity they imply.
 * k3d_clkeps clears the tendencies in ClkepsWork and seeds the diagonal with the time term. It
 * then builds velocities and face fluxes, and accumulates diffusion, advection, k3d_clkeps_prod
 * sources and canopy drag into dkdt and diag. The wall functions and region values then act on ak
 * and the iobsk flags. Residuals are taken from the tendencies, which the implicit operator or a
 * division by diag turns into increments; positive_update applies them before the ghost exchange.
 * ClkepsWork::create must size the work fields before the first step.
 */
#include "turbulence/k3d_clkeps.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/messages.hpp"
#include "turbulence/base/k3d_clkdrg.hpp"
#include "turbulence/base/k3d_clkeps_bnd.hpp"
#include "turbulence/mkc_model.hpp"
#include "turbulence/velocity_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

// Variable kind of the k-epsilon equations in the transport operators.
constexpr int kind_ke = 5;

// Residual slots of k and eps.
constexpr int resid_k = 4;
constexpr int resid_eps = 5;

// Hourly-mode code of the k-epsilon terms.
constexpr int unsteady_code_ke = 3;

// Damping coefficient of the epsilon destruction with the "mkc" model.
constexpr double cf2_mkc = 0.3;

// The open-area face mass fluxes (one slice) of the flow faces.
void face_fluxes(BlockExtents blk, View<const double, 3> ru, View<const double, 3> rv,
                 View<const double, 3> rw, ClkepsWork& work, const k3d_module_fv::FvData& fv) {
    // The three directions are held in arrays so one loop serves x, y and z; index d picks the
    // momentum, flux store and open fraction of the same direction.
    const std::array<View<const double, 3>, 3> mom{ru, rv, rw};
    const std::array<View<double, 4>, 3> flux{work.gru.view(), work.grv.view(), work.grw.view()};
    const std::array<View<const double, 3>, 3> gm{fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
    for (int d = 0; d < 3; ++d) {
        const auto q = mom[static_cast<std::size_t>(d)];
        const auto fl = flux[static_cast<std::size_t>(d)];
        const auto open = gm[static_cast<std::size_t>(d)];
        // The whole flux array is cleared first, so every entry that for_flow_faces does not visit
        // carries zero flux. Only slice 1 of the fourth index is ever written.
        std::fill(fl.flat().begin(), fl.flat().end(), 0.0);
        for_flow_faces(blk, d,
                       [&](int i, int j, int k) { fl(i, j, k, 1) = open(i, j, k) * q(i, j, k); });
    }
}

// q_new = max(floor, (q + max(0, d)) / (1 - min(0, d/q))): an increase is added, a decrease
// gives q^2 / (q + |d|), so no increment drives q negative before the floor.
double positive_update(double q, double d, double floor) {
    // Example: q = 2, d = -3 gives 1 - min(0, -1.5) = 2.5 and 2 / 2.5 = 0.8, which is 4 / 5 =
    // q^2/(q+|d|). With d = 1 the result is 3. Either result is then raised to the floor if below
    // it.
    return std::max(floor, (q + std::max(0.0, d)) / (1.0 - std::min(0.0, d / q)));
}

} // namespace

// Example: cmu = 0.09, r = 1.2, k = 0.5, eps = 0.1 gives 0.09 * 1.2 * 0.25 / 0.1 = 0.27 before the
// optional factors.
void k3d_clnut(BlockExtents blk, View<const double, 3> r, View<const double, 4> ak,
               View<const double, 3> amu, View<double, 3> rmut, const KeConstants& ke,
               const nlk_module_data::NlkData& nlk, const mkc_module_data::MkcData& mkc) {
    const double cmu = ke.cmu;
    for_extended(blk, [&](int i, int j, int k) {
        const double kk = ak(i, j, k, 1);
        rmut(i, j, k) = cmu * r(i, j, k) * kk * kk / ak(i, j, k, 2);
    });
    if (nlk.NLKMDL > 0) {
        for_extended(blk, [&](int i, int j, int k) { rmut(i, j, k) *= nlk.fnlk(i, j, k); });
    }
    // This runs after the nlk factor so the damping applies to the already scaled value; it
    // returns at once when MKCMDL < 1.
    mkc_damp_eddyvis(blk, r, amu, ak, rmut, mkc);
}

// Every field spans the extended box. adfk and dkdt have two components (k, eps), uc and snorm
// three, and the face flux arrays one. ones starts at 1.0 and is never written here, so it stays a
// constant weight; k3d_clkeps only refills the other fields.
void ClkepsWork::create(BlockExtents blk) {
    adfk.resize(blk.extended_box(2), 0.0);
    dkdt.resize(blk.extended_box(2), 0.0);
    diag.resize(blk.extended_box(), 0.0);
    iobsk.resize(blk.extended_box(), 0);
    u.resize(blk.extended_box(), 0.0);
    v.resize(blk.extended_box(), 0.0);
    w.resize(blk.extended_box(), 0.0);
    uc.resize(blk.extended_box(3), 0.0);
    gru.resize(blk.extended_box(1), 0.0);
    grv.resize(blk.extended_box(1), 0.0);
    grw.resize(blk.extended_box(1), 0.0);
    gb.resize(blk.extended_box(), 0.0);
    gs.resize(blk.extended_box(), 0.0);
    ones.resize(blk.extended_box(), 1.0);
    difcopy.resize(blk.extended_box(), 0.0);
    snorm.resize(blk.extended_box(3), 0.0);
    cldspf.create(blk);
    buoy.create(blk);
    region.create(blk);
    advection.fit(blk, 2);
    diffusion.fit(blk, 2);
}

void k3d_clkeps_prod(BlockExtents blk, int ns, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> r, View<const double, 3> t, View<const double, 4> ys,
                     View<const double, 3> pr, View<const double, 3> u, View<const double, 3> v,
                     View<const double, 3> w, View<const double, 4> uc, View<const double, 3> amu,
                     View<const double, 3> rmut, View<const double, 4> ak, View<double, 4> dkdt,
                     View<double, 3> diag, View<double, 3> gb, const ClkepsContext& ctx,
                     ClkepsWork& work) {
    // gb is written into the caller's array before the loop below reads it; the buoyancy
    // production used there is rmut * gb.
    k3d_clbuoy(blk, ns, xgrd, ygrd, zgrd, t, ys, pr, gb,
               ClbuoyContext{ctx.rc, ctx.spc, ctx.exner, ctx.slits}, work.buoy);
    k3d_cldspf(blk, xgrd, ygrd, zgrd, r, u, v, w, uc, rmut, ak, work.gs.view(), ctx.fv, ctx.slits,
               ctx.nlk.snlk.cview(), work.cldspf, ctx.debug);
    const auto& ke = ctx.ke;
    // With cf2 = 0 the damping term vanishes and f2 is exactly 1.
    const double cf2 = ctx.mkc.MKCMDL >= 1 ? cf2_mkc : 0.0;
    const auto gmc = ctx.fv.gmc.cview();
    const auto gs = work.gs.cview();
    for_interior(blk, [&](int i, int j, int k) {
        const double kk = ak(i, j, k, 1);
        const double ee = ak(i, j, k, 2);
        const double rho = r(i, j, k);
        const double g = gmc(i, j, k);
        const double shear = gs(i, j, k);
        const double buoy = rmut(i, j, k) * gb(i, j, k);
        // The k production is clipped on the sum, so a negative buoyancy larger than the shear
        // gives P = 0 rather than a sink; destruction enters separately as r eps.
        const double p = std::max(0.0, shear + buoy);
        const double rt = rho * kk * kk / (amu(i, j, k) * ee);
        const double f2 = 1.0 - cf2 * std::exp(-(rt / 6.5) * (rt / 6.5));
        dkdt(i, j, k, 1) += g * (p - rho * ee);
        dkdt(i, j, k, 2) +=
            g * (ee / kk) *
            (ke.ce1 * std::max(0.0, shear) + ke.ce3 * std::max(0.0, buoy) - ke.ce2 * f2 * rho * ee);
        // The diagonal takes the larger of the two linearised sink rates. Example: ce2 = 1.92, r =
        // 1, eps = 0.1, k = 0.5 give 0.768; P = 0.2 gives 0.8, so gmc * 0.8 is added.
        diag(i, j, k) += g * std::max(2.0 * ke.ce2 * rho * ee / kk, 2.0 * p / kk);
    });
}

void k3d_clkeps(BlockExtents blk, int ns, int intstp, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, double dt,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 4> r, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<const double, 3> ru, View<const double, 3> rv,
                View<const double, 3> rw, View<const double, 3> amu, View<const double, 3> rmut,
                View<double, 4> ak, ClkepsWork& work, const ClkepsContext& ctx, int& ierr) {
    [[maybe_unused]] const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const RunControl& rc = ctx.rc;
    const auto& fv = ctx.fv;
    const auto& sl = ctx.slits;
    const auto& bcdom = ctx.tb.bcdom;
    // Component 1 is the density level used throughout the step; only unst_set_tmprls receives the
    // full r.
    const auto r1 = component(r, 1);

    // 1.-2. Cleared tendencies; the step of the k-epsilon equations.
    ierr = 0;
    work.dkdt.fill(0.0);
    // intstp == -1 selects the implicit path, which uses its own bound dtlim(2, kind_ke) instead
    // of dt.
    const double dtk = intstp == -1 ? rc.dtlim(2, kind_ke) : dt;

    // 3.-4. Effective diffusivities; update flag and diagonal.
    const double ask = 1.0 / ctx.ke.sigk;
    const double ase = 1.0 / ctx.ke.sige;
    // Example: amu = 1.8e-5, rmut = 0.27 and sige = 1.3 give an eps diffusivity of about 0.2077.
    // These are filled on ghost cells too because the transport operators read neighbours.
    for_extended(blk, [&](int i, int j, int k) {
        work.adfk(i, j, k, 1) = amu(i, j, k) + rmut(i, j, k) * ask;
        work.adfk(i, j, k, 2) = amu(i, j, k) + rmut(i, j, k) * ase;
    });
    // Ghost cells stay at 0 since iobs is copied on the interior only, so they are never advanced
    // by steps 13 and 14.
    work.iobsk.fill(0);
    work.diag.fill(0.0);
    for_interior(blk, [&](int i, int j, int k) {
        work.iobsk(i, j, k) = iobs(i, j, k);
        // The time term r gmc / dtk is the base of diag. With no implicit source parts, the
        // explicit increment becomes dkdt * dtk / (r gmc).
        work.diag(i, j, k) = r1(i, j, k) * fv.gmc(i, j, k) / dtk;
    });

    // 5.-6. Face and cell velocities with their ghost layers; the face mass fluxes.
    velocities_with_ghosts(blk, FaceDensity::other_width, xgrd, ygrd, zgrd, r1, ru, rv, rw,
                           work.u.view(), work.v.view(), work.w.view(), work.uc.view(), fv, bcdom,
                           ctx.pd, ctx.indcmm);
    face_fluxes(blk, ru, rv, rw, work, fv);

    // 7.-8. Diffusion and advection of k and eps.
    const View<const double, 4> akc = ak;
    // Diffusion is optional through ldifk, while advection below is always applied.
    if (rc.ldifk > 0) {
        k3d_cldif0(blk, 2, kind_ke, xgrd, ygrd, zgrd, akc, work.adfk.cview(), work.dkdt.view(), fv,
                   ctx.tb, work.diffusion);
    }
    // Advection reads the face fluxes built by face_fluxes, so that call must come first.
    k3d_cladv0(blk, 1, 2, kind_ke, 0, sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview(), rc.acrke,
               xgrd, ygrd, zgrd, work.gru.cview(), work.grv.cview(), work.grw.cview(), akc,
               work.dkdt.view(), ctx.tb, work.advection, nullptr, ctx.debug);

    // 9. Sources; canopy terms.
    k3d_clkeps_prod(blk, ns, xgrd, ygrd, zgrd, r1, t, ys, pr, work.u.cview(), work.v.cview(),
                    work.w.cview(), work.uc.cview(), amu, rmut, akc, work.dkdt.view(),
                    work.diag.view(), work.gb.view(), ctx, work);
    // Canopy drag adds to the same dkdt and diag after the production sources.
    k3d_clkdrg(blk, fv, r1, work.uc.cview(), akc, work.dkdt.view(), work.diag.view(), ctx.debug);

    // 10. Cells fixed by the region wall function, the sub-grid walls and the region values.
    k3d_bcr_wallfn_ke(blk, xgrd, ygrd, zgrd, work.uc.cview(), r1, amu, ak, work.iobsk.view(),
                      ctx.tb, ctx.ke, rc.aklw, rc.aelw, work.region);
    k3d_clkeps_bnd(blk, fv, ctx.ke, rc.aklw, rc.aelw, xgrd, ygrd, zgrd, r1, amu, work.gb.cview(),
                   work.uc.cview(), ak, work.iobsk.view(), work.snorm.view());
    k3d_bcr_keval(blk, ak, work.iobsk.view(), ctx.tb, rc.aklw, rc.aelw, work.region);

    // 11. Hourly driving (off in the flow run).
    kkk_module_unstdy::unst_set_tmprls(ctx.lunstdy, ctx.tmprl, unsteady_code_ke, blk, 2, dtk,
                                       fv.gmc.cview(), r, akc, work.dkdt.view());

    // 12. Residuals of k and eps before the time integration.
    const View<const int, 3> flag = work.iobsk.cview();
    // Residuals are taken from the raw tendencies and limited by the same flag that controls the
    // update.
    k3d_module_resid::clresid(ctx.resid, blk, 1, resid_k, flag, component(work.dkdt.cview(), 1));
    k3d_module_resid::clresid(ctx.resid, blk, 1, resid_eps, flag, component(work.dkdt.cview(), 2));

    // 13. Time integration: the tendencies become increments.
    if (intstp == -1) {
        const ImdqdtContext ic{rc,
                               ctx.ncellf,
                               ctx.lunstdy,
                               ctx.tb,
                               View<const double, 3>(),
                               View<const double, 3>(),
                               View<const double, 3>(),
                               ctx.pd,
                               *ctx.dc1,
                               ctx.iunlog,
                               ctx.iunmsg};
        // k and eps are solved one after the other, each with its own diffusivity column of adfk.
        for (int c = 1; c <= 2; ++c) {
            const auto dif = component(work.adfk.cview(), c);
            // The operator takes two diffusivity arguments; here both hold the same values, copied
            // into difcopy.
            std::copy(dif.flat().begin(), dif.flat().end(), work.difcopy.flat().begin());
            k3d_imdqdt(blk, 1, 1, kind_ke, 0, rc.ldifk, flag, sl.islt.cview(), sl.jslt.cview(),
                       sl.kslt.cview(), lhypln, icelhp, xgrd, ygrd, zgrd, work.diag.cview(),
                       work.gru.cview(), work.grv.cview(), work.grw.cview(), dif,
                       work.difcopy.cview(), work.ones.cview(), fv.gmx.cview(), fv.gmy.cview(),
                       fv.gmz.cview(), as_one_component(component(work.dkdt.view(), c)),
                       View<double, 3>(), *ctx.imd, ic, ierr);
            // If the k solve fails, eps is not solved and step 14 is never reached, so ak is not
            // advanced.
            if (ierr != 0) {
                return trail(ierr, ctx.iunmsg, "k3d_clkeps");
            }
        }
    } else {
        // Only the cells that the update advances: a closed cell has no diagonal.
        for_interior(blk, [&](int i, int j, int k) {
            // Example: a tendency of 0.3 with diag 1.5 becomes an increment of 0.2.
            if (work.iobsk(i, j, k) > 0) {
                work.dkdt(i, j, k, 1) /= work.diag(i, j, k);
                work.dkdt(i, j, k, 2) /= work.diag(i, j, k);
            }
        });
    }

    // 14. Positivity-preserving update of the cells still in the update.
    for_interior(blk, [&](int i, int j, int k) {
        // Closed cells and cells fixed by the wall functions or region values keep their current k
        // and eps.
        if (work.iobsk(i, j, k) <= 0) {
            return;
        }
        // k is floored by aklw and eps by aelw, so neither can drop below its floor here.
        ak(i, j, k, 1) = positive_update(ak(i, j, k, 1), work.dkdt(i, j, k, 1), rc.aklw);
        ak(i, j, k, 2) = positive_update(ak(i, j, k, 2), work.dkdt(i, j, k, 2), rc.aelw);
    });

    // 15. Ghost layers of k and eps.
    k3d_bcg_scalar(blk, 2, ak, bcdom, ctx.pd, ctx.indcmm);
}

} // namespace ut
