/*
 * Provides the eddy-viscosity damping and the two stratification factors of the model switched by
 * MKCMDL; both routines return at once when MKCMDL < 1. mkc_damp_eddyvis lowers rmut by a function
 * of the turbulence Reynolds number. mkc_clfbvt builds velocities, buoyancy with one uniform
 * species and shear production in MkcWork, forms the factors on cells with negative gb and clips
 * them to [0.1, 1]. It then exchanges their ghost layers and hands them to setfmkc.
 * MkcWork::create must size the work fields first.
 */
#include "turbulence/mkc_model.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/messages.hpp"
#include "turbulence/velocity_fields.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Weights of the factors: buoyancy a, shear b, offset c, for momentum and for heat.
struct FactorWeights {
    double a, b, c;
};
constexpr FactorWeights weights_fbv{0.72, 0.36, 1.36};
constexpr FactorWeights weights_fbt{1.6, 0.37, 1.37};
constexpr double factor_floor = 0.1;
constexpr double factor_ceiling = 1.0;

} // namespace

void mkc_damp_eddyvis(BlockExtents blk, View<const double, 3> r, View<const double, 3> amu,
                      View<const double, 4> ak, View<double, 3> rmut,
                      const mkc_module_data::MkcData& mkc) {
    if (mkc.MKCMDL < 1) {
        return;
    }
    for_interior(blk, [&](int i, int j, int k) {
        const double kk = ak(i, j, k, 1);
        // Example: r = 1, k = 0.5, amu = 1e-3, eps = 0.1 give Rt = 2500. f is then about 1.00008,
        // which is not below 1, so rmut stays unchanged.
        const double rt = r(i, j, k) * kk * kk / (amu(i, j, k) * ak(i, j, k, 2));
        const double f = (1.0 + 1.5 * std::pow(rt, -1.25)) *
                         (1.0 - std::exp(-(5.0 / 12.0) * std::pow(rt, 0.75)));
        // A cell without turbulence energy (R = 0) gives 0 times infinity: it keeps rmut.
        if (f < 1.0) {
            rmut(i, j, k) *= f;
        }
    });
}

void MkcWork::create(BlockExtents blk, int ns) {
    u.resize(blk.extended_box(), 0.0);
    v.resize(blk.extended_box(), 0.0);
    w.resize(blk.extended_box(), 0.0);
    uc.resize(blk.extended_box(3), 0.0);
    // ys always has at least one component, even when ns is 0.
    ys.resize(blk.extended_box(std::max(ns, 1)), 0.0);
    gb.resize(blk.extended_box(), 0.0);
    gs.resize(blk.extended_box(), 0.0);
    f.resize(blk.extended_box(2), 1.0);
    buoy.create(blk);
    cldspf.create(blk);
}

void mkc_clfbvt(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> ru, View<const double, 3> rv,
                View<const double, 3> rw, View<const double, 3> r, View<const double, 3> t,
                View<const double, 3> pr, View<const double, 3> rmut, View<const double, 4> ak,
                MkcWork& work, const MkcContext& ctx, mkc_module_data::MkcData& mkc, int& ierr) {
    ierr = 0;
    if (mkc.MKCMDL < 1) {
        return;
    }
    // Face and cell velocities with their ghost layers.
    velocities_with_ghosts(blk, FaceDensity::other_width, xgrd, ygrd, zgrd, r, ru, rv, rw,
                           work.u.view(), work.v.view(), work.w.view(), work.uc.view(), ctx.fv,
                           ctx.bcdom, ctx.pd, ctx.indcmm);

    // Buoyancy of a uniform composition of species 1: no mass-fraction gradients.
    work.ys.fill(0.0);
    if (ns >= 1) {
        const auto first = component(work.ys.view(), 1).flat();
        std::fill(first.begin(), first.end(), 1.0);
    }
    k3d_clbuoy(blk, ns, xgrd, ygrd, zgrd, t, work.ys.cview(), pr, work.gb.view(),
               ClbuoyContext{ctx.rc, ctx.spc, ctx.exner, ctx.slits}, work.buoy);
    k3d_cldspf(blk, xgrd, ygrd, zgrd, r, work.u.cview(), work.v.cview(), work.w.cview(),
               work.uc.cview(), rmut, ak, work.gs.view(), ctx.fv, ctx.slits, ctx.snlk, work.cldspf,
               ctx.debug);
    // The shear production is raised to eps (not r eps) before the factors.
    for_extended(blk, [&](int i, int j, int k) {
        // This raises shear production per cell to at least eps, bounding the shear term of the
        // factors.
        work.gs(i, j, k) = std::max(work.gs(i, j, k), ak(i, j, k, 2));
    });

    work.f.fill(1.0);
    const auto gb = work.gb.cview();
    const auto gs = work.gs.cview();
    for_interior(blk, [&](int i, int j, int k) {
        const double b = gb(i, j, k);
        // The check also returns on a NaN gb; such cells and cells with gb >= 0 keep factor 1.
        if (!(b < 0.0)) {
            return;
        }
        const double bt = b * rmut(i, j, k);
        const double re = ak(i, j, k, 2) * r(i, j, k);
        // Example: gb = -0.5, rmut = 0.1, gs = 0.2, eps = 0.1, r = 1 give f1 = 1.36 - 1.08 = 0.28.
        // The same cell gives f2 = 1.37 - 1.54 = -0.17, later clipped to 0.1.
        work.f(i, j, k, 1) =
            weights_fbv.c + (weights_fbv.a * bt - weights_fbv.b * gs(i, j, k)) / re;
        work.f(i, j, k, 2) =
            weights_fbt.c + (weights_fbt.a * bt - weights_fbt.b * gs(i, j, k)) / re;
    });
    // Clipping covers ghost entries too; the exchange below then overwrites the ghost layers.
    for (double& x : work.f.flat()) {
        x = std::max(factor_floor, std::min(x, factor_ceiling));
    }
    k3d_bcg_scalar(blk, 2, work.f.view(), ctx.bcdom, ctx.pd, ctx.indcmm);

    // A failure reported by setfmkc is passed on with this routine's name added.
    mkc_module_data::setfmkc(ctx.iunmsg, blk, work.f.cview(), mkc, ierr);
    if (ierr != 0) {
        return trail(ierr, ctx.iunmsg, "mkc_clfbvt");
    }
}

} // namespace ut
