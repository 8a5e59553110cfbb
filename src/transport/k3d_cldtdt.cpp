#include "transport/k3d_cldtdt.hpp"

#include "bookkeeping/k3d_dummy_hook.hpp"
#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/fill_outside.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "transport/k3d_cldvdt.hpp"
#include "transport/k3d_evap_heatsrc.hpp"
#include "transport/kkk_clwet.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// The host's arguments, handed to the stages of the step.
struct Fields {
    BlockExtents blk;
    int ns;
    View<const double, 2> xgrd, ygrd, zgrd;
    View<const double, 3> pr;
    View<const double, 4> r;
    View<const double, 3> ru, rv, rw;
    View<const double, 4> acps;
    View<const double, 3> amu;
    View<const double, 4> ak;
    View<double, 3> t;
    View<double, 4> ys;
};

// Smallest mass fraction kept by the update.
constexpr double ys_floor = 1e-20;

template <typename Body> void for_extended(const Fields& f, Body body) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                body(i, j, k);
            }
        }
    }
}

template <typename Body> void for_interior(const Fields& f, Body body) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                body(i, j, k);
            }
        }
    }
}

// The faces i0..mx, j0..my, k0..mz, the lower domain face included in a direction with ghost
// cells.
template <typename Body> void for_faces(const Fields& f, Body body) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    const int i0 = ngx > 0 ? 0 : 1;
    const int j0 = ngy > 0 ? 0 : 1;
    const int k0 = ngz > 0 ? 0 : 1;
    for (int k = k0; k <= mz; ++k) {
        for (int j = j0; j <= my; ++j) {
            for (int i = i0; i <= mx; ++i) {
                body(i, j, k);
            }
        }
    }
}

// Calls row(i0, n, j, k) for every row of the extended grid: its n cells from i0 along i.
template <typename Row> void for_extended_rows(const Fields& f, Row row) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    const int i0 = 1 - ngx;
    const int n = mx + 2 * ngx;
    if (n <= 0) {
        return;
    }
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            row(i0, n, j, k);
        }
    }
}

// cp = (First ? 0.0 : cp) + y a and d = s + as m along a row of n cells (m the eddy viscosity,
// 0.0 without it); the outputs share no storage with the inputs.
template <bool First, bool Eddy>
void capacity_and_diffusivity_row(int n, const double* y, const double* a, const double* s,
                                  const double* m, double as, double* __restrict cp,
                                  double* __restrict d) {
    for (int i = 0; i < n; ++i) {
        const double before = First ? 0.0 : cp[i];
        cp[i] = before + y[i] * a[i];
        d[i] = s[i] + as * (Eddy ? m[i] : 0.0);
    }
}

// k = l + ap cp m along a row of n cells (m the eddy viscosity, 0.0 without it).
template <bool Eddy>
void conductivity_row(int n, const double* l, const double* cp, const double* m, double ap,
                      double* __restrict k) {
    for (int i = 0; i < n; ++i) {
        k[i] = l[i] + ap * cp[i] * (Eddy ? m[i] : 0.0);
    }
}

// Mixture heat capacity, effective species diffusivities and conductivity (extended grid), a
// row along i at a time. The heat capacity's sum starts from 0.0 as its first term is added,
// so that cpmx needs no clearing (0.0 + x, not x, keeps the sign of a zero as the sum has it).
void diffusivities(const Fields& f, View<const double, 3> alam, View<const double, 4> adfs,
                   View<const double, 3> rmut, CldtdtWork& work, const RunControl& rc) {
    const double as = rc.scturb > 0.0 ? 1.0 / rc.scturb : 0.0;
    const double ap = rc.prturb > 0.0 ? 1.0 / rc.prturb : 0.0;
    const View<double, 3> cpmx = work.cpmx.view();
    const View<double, 4> adfst = work.adfst.view();
    const View<double, 3> alamt = work.alamt.view();
    // Without an eddy viscosity (empty rmut) it is 0.
    const bool eddy = rmut.size() > 0;
    if (f.ns < 1) {
        work.cpmx.fill(0.0);
    }
    for (int l = 1; l <= f.ns; ++l) {
        const auto kernel = l == 1 ? (eddy ? capacity_and_diffusivity_row<true, true>
                                           : capacity_and_diffusivity_row<true, false>)
                                   : (eddy ? capacity_and_diffusivity_row<false, true>
                                           : capacity_and_diffusivity_row<false, false>);
        for_extended_rows(f, [&](int i0, int n, int j, int k) {
            kernel(n, f.ys.ptr(i0, j, k, l), f.acps.ptr(i0, j, k, l), adfs.ptr(i0, j, k, l),
                   eddy ? rmut.ptr(i0, j, k) : nullptr, as, cpmx.ptr(i0, j, k),
                   adfst.ptr(i0, j, k, l));
        });
    }
    const auto kernel = eddy ? conductivity_row<true> : conductivity_row<false>;
    for_extended_rows(f, [&](int i0, int n, int j, int k) {
        kernel(n, alam.ptr(i0, j, k), cpmx.ptr(i0, j, k), eddy ? rmut.ptr(i0, j, k) : nullptr, ap,
               alamt.ptr(i0, j, k));
    });
}

// The sources of temperature_sources along a row of n cells of widths dy dz across it.
// Without heat sources or surface data (null rows) their values are 0.
struct SourceRow {
    const double* __restrict dx;
    const double* __restrict gmc;
    const double* __restrict t;
    const double* __restrict fsrf;
    const double* __restrict r2;
    const double* __restrict cpmx;
    const double* __restrict heat1;
    const double* __restrict tdrg1;
    const double* __restrict tdrg2;
    double* __restrict dtdt;
    double* __restrict rdtm;
    double* __restrict sdgn0;
};

template <bool Heated, bool Surfaces>
void source_row(int n, double dy, double dz, double dpdt, double dtt, const SourceRow& row) {
    const SourceRow w = row;
    for (int i = 0; i < n; ++i) {
        const double v = w.dx[i] * dy * dz;
        const double gmc = w.gmc[i];
        const double tc = w.t[i];
        const double heat1 = Heated ? w.heat1[i] : 0.0;
        const double surface = w.fsrf[i] / v;
        const double tdrg1 = Surfaces ? w.tdrg1[i] : 0.0;
        const double tdrg2 = Surfaces ? w.tdrg2[i] : 0.0;
        w.dtdt[i] = gmc * dpdt + heat1 + (tdrg2 - tdrg1 * tc) * surface;
        w.rdtm[i] = gmc * w.r2[i] / dtt;
        w.sdgn0[i] += (2.0 * std::abs(heat1) / tc + tdrg1 * surface) / w.cpmx[i];
    }
}

// Heat sources per volume of the temperature equation, the time coefficient and the implicit
// coefficient of the temperature (interior), a row along i at a time.
void temperature_sources(const Fields& f, double ppref, double pprefo, CldtdtWork& work,
                         const k3d_module_fv::FvData& fv) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    if (mz < 1 || my < 1 || mx < 1) {
        return;
    }
    const double dtt = work.dtt;
    const double dpdt = (ppref - pprefo) / dtt;
    const bool heated = fv.heat.size() > 0;
    const bool surfaces = fv.tdrg.size() > 0;
    const auto kernel = heated ? (surfaces ? source_row<true, true> : source_row<true, false>)
                               : (surfaces ? source_row<false, true> : source_row<false, false>);
    const View<const double, 3> gmc = fv.gmc.cview();
    const View<const double, 4> heat = fv.heat.cview();
    const View<const double, 4> tdrg = fv.tdrg.cview();
    const View<const double, 3> fsrf = work.fsrf.cview();
    const View<const double, 3> cpmx = work.cpmx.cview();
    const View<double, 3> dtdt = work.dtdt.view();
    const View<double, 3> rdtm = work.rdtm.view();
    const View<double, 4> sdgn = work.sdgn.view();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            const SourceRow row{f.xgrd.ptr(1, 3),
                                gmc.ptr(1, j, k),
                                f.t.ptr(1, j, k),
                                fsrf.ptr(1, j, k),
                                f.r.ptr(1, j, k, 2),
                                cpmx.ptr(1, j, k),
                                heated ? heat.ptr(1, j, k, 1) : nullptr,
                                surfaces ? tdrg.ptr(1, j, k, 1) : nullptr,
                                surfaces ? tdrg.ptr(1, j, k, 2) : nullptr,
                                dtdt.ptr(1, j, k),
                                rdtm.ptr(1, j, k),
                                sdgn.ptr(1, j, k, 0)};
            kernel(mx, f.ygrd(j, 3), f.zgrd(k, 3), dpdt, dtt, row);
        }
    }
}

// Whether the step forms the Exner factor field: with potential temperature, and for the
// hourly mode, which reads it; otherwise the factor is 1.0 and its readers are handed an
// empty field, which stands for 1.0.
bool exner_formed(const CldtdtContext& ctx) {
    return ctx.exner.itmpt == 2 || ctx.lunstdy >= 1;
}

View<const double, 3> exner_factor(const CldtdtWork& work, const CldtdtContext& ctx) {
    return exner_formed(ctx) ? work.exnr.cview() : View<const double, 3>();
}

// Scales t over the extended grid by the Exner factor (mode > 0) or back (mode <= 0).
void convert_temperature(const Fields& f, const CldtdtWork& work, int mode) {
    for_extended(f, [&](int i, int j, int k) {
        if (mode > 0) {
            f.t(i, j, k) *= work.exnr(i, j, k);
        } else {
            f.t(i, j, k) /= work.exnr(i, j, k);
        }
    });
}

// The Exner factor, and with itmpt = 2 the transport variable: t and its sources become
// potential temperature.
void potential_temperature(const Fields& f, CldtdtWork& work, const CldtdtContext& ctx) {
    if (exner_formed(ctx)) {
        work.exnr.fill(1.0);
    }
    if (ctx.exner.itmpt == 2) {
        k3d_module_exner::exner_calc(f.blk, f.ns, f.t, f.ys, f.pr, work.exnr.view(), ctx.exner,
                                     ctx.spc);
        convert_temperature(f, work, 1);
        for_extended(f, [&](int i, int j, int k) { work.dtdt(i, j, k) *= work.exnr(i, j, k); });
    }
    // The term budget takes the factor on every step (1.0 without potential temperature): it
    // weights the recorded sources in either case.
    if (ctx.hooks != nullptr) {
        ctx.hooks->add_ssrc(2, f.blk, exner_factor(work, ctx));
    }
}

// Diffusion of temperature and species with the near-wall factors, the "mkc" factor of heat
// and the wall heat-transfer coefficients. Fails only when the factor field cannot be made.
void diffusion(const Fields& f, bool implicit, CldtdtWork& work, CldtdtContext& ctx, int& ierr) {
    const auto r2 = component(f.r, 2);
    const auto& bcdom = ctx.tb.bcdom;
    kkk_clwet(f.blk, f.xgrd, f.ygrd, f.zgrd, ctx.fv, f.amu, r2, f.ru, f.rv, f.rw, f.ak,
              work.gb.cview(), ctx.ke, ctx.rc.prturb, ctx.rc.scturb, work.fwtt.view(),
              work.fwty.view(), work.snorm.view(), bcdom, ctx.pd, ctx.indcmm, ctx.debug);

    // fsrf keeps the unscaled wall factor of temperature; the "mkc" factor, with its model on,
    // scales fwtt only.
    const View<const double, 3> fwtt = work.fwtt.cview();
    const View<double, 3> fsrf = work.fsrf.view();
    for_extended_rows(f, [&](int i0, int n, int j, int k) {
        std::copy(fwtt.ptr(i0, j, k), fwtt.ptr(i0, j, k) + n, fsrf.ptr(i0, j, k));
    });
    if (ctx.mkc.MKCMDL >= 1) {
        using mkc_module_data::index_fbt;
        mkc_module_data::allocfmkc(index_fbt, ctx.iunmsg, f.blk, ctx.mkc, ierr);
        if (ierr != 0) {
            return;
        }
        for_extended(f, [&](int i, int j, int k) { work.fwtt(i, j, k) *= ctx.mkc.fbt(i, j, k); });
        mkc_module_data::deallocfmkc(index_fbt, ctx.mkc);
    }

    const auto& fv = ctx.fv;
    // The wall heat-transfer coefficients are read only at walls with a radiative surface
    // temperature (it = 4) of the radiosity model; without those temperatures they are not
    // formed.
    const bool wall_temperatures = std::any_of(ctx.tbsrf.begin(), ctx.tbsrf.end(),
                                               [](const auto& tw) { return tw.data() != nullptr; });
    if (wall_temperatures) {
        kkk_module_htrans::set_htrans(f.blk, 1e-20, f.xgrd, f.ygrd, f.zgrd, fv.gmx.cview(),
                                      fv.gmy.cview(), fv.gmz.cview(), r2, f.ru, f.rv, f.rw,
                                      work.cpmx.cview(), f.amu, f.ak, ctx.ke, ctx.rc.prturb,
                                      ctx.htrans, work.htcf.view(), bcdom, ctx.pd, ctx.indcmm);
    }
    k3d_cldif_ty(f.blk, f.ns, f.xgrd, f.ygrd, f.zgrd, f.t, f.ys, work.cpmx.cview(), f.acps,
                 work.alamt.cview(), work.adfst.cview(), work.fwtt.cview(), work.fwty.cview(),
                 work.htcf.cview(), exner_factor(work, ctx), work.dtdt.view(), work.dydt.view(),
                 work.fltx.view(), work.flty.view(), work.fltz.view(), work.sdgn.view(), fv,
                 ctx.gvfc, ctx.tb, work.diffusion, ctx.tbsrf, ctx.dif_terms);
    // Diffusivities of the z faces of the implicit operator.
    if (!implicit) {
        return;
    }
    for_extended(f, [&](int i, int j, int k) {
        work.alamw(i, j, k) = work.fsrf(i, j, k) * work.alamt(i, j, k);
    });
    for (int l = 1; l <= f.ns; ++l) {
        for_extended(f, [&](int i, int j, int k) {
            work.adfsw(i, j, k, l) = work.fwty(i, j, k) * work.adfst(i, j, k, l);
        });
    }
}

AdvectionWork& advection_work(CldtdtWork& work, const CldtdtContext& ctx) {
    return ctx.advection != nullptr ? *ctx.advection : work.advection;
}

// The advecting mass flux of both slices of one direction along a row of n faces: the mass
// flux rf minus each slice's interdiffusion correction (in place), times the open fraction.
void advecting_flux_row(int n, const double* __restrict rf, const double* __restrict gm,
                        double* __restrict slice1, double* __restrict slice2) {
    for (int i = 0; i < n; ++i) {
        slice1[i] = (rf[i] - slice1[i]) * gm[i];
        slice2[i] = (rf[i] - slice2[i]) * gm[i];
    }
}

// Advecting mass fluxes of temperature (both slices, minus the interdiffusion correction) and
// the temperature's advective term.
void advect_temperature(const Fields& f, CldtdtWork& work, const CldtdtContext& ctx) {
    const auto& fv = ctx.fv;
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    // The faces of for_faces, a row along i at a time.
    const int i0 = ngx > 0 ? 0 : 1;
    const int j0 = ngy > 0 ? 0 : 1;
    const int k0 = ngz > 0 ? 0 : 1;
    const int n = mx - i0 + 1;
    if (n > 0) {
        struct Direction {
            View<const double, 3> rf;
            View<const double, 3> gm;
            View<double, 4> flt;
        };
        const Direction dirs[3] = {{f.ru, fv.gmx.cview(), work.fltx.view()},
                                   {f.rv, fv.gmy.cview(), work.flty.view()},
                                   {f.rw, fv.gmz.cview(), work.fltz.view()}};
        for (int k = k0; k <= mz; ++k) {
            for (int j = j0; j <= my; ++j) {
                for (const Direction& dir : dirs) {
                    advecting_flux_row(n, dir.rf.ptr(i0, j, k), dir.gm.ptr(i0, j, k),
                                       dir.flt.ptr(i0, j, k, 1), dir.flt.ptr(i0, j, k, 2));
                }
            }
        }
    }
    // From heat per volume to temperature times mass per volume and time.
    for_interior(f, [&](int i, int j, int k) { work.dtdt(i, j, k) /= work.cpmx(i, j, k); });

    const auto& sl = ctx.slits;
    k3d_cladv0(f.blk, 2, 1, 3, 0, sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview(), ctx.rc.acrkt,
               f.xgrd, f.ygrd, f.zgrd, work.fltx.cview(), work.flty.cview(), work.fltz.cview(),
               as_one_component(View<const double, 3>(f.t)), as_one_component(work.dtdt.view()),
               ctx.tb, advection_work(work, ctx), ctx.adv_terms, ctx.debug);
}

// out = a b along a row of n entries; out shares no storage with the inputs.
void product_row(int n, const double* a, const double* b, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * b[i];
    }
}

// Advecting mass fluxes of the species and their advective terms.
void advect_species(const Fields& f, CldtdtWork& work, const CldtdtContext& ctx) {
    const auto& fv = ctx.fv;
    // The faces of for_faces, a row along i at a time.
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    const int i0 = ngx > 0 ? 0 : 1;
    const int j0 = ngy > 0 ? 0 : 1;
    const int k0 = ngz > 0 ? 0 : 1;
    const int n = mx - i0 + 1;
    const View<const double, 3> rf[3] = {f.ru, f.rv, f.rw};
    const View<const double, 3> gm[3] = {fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
    const View<double, 4> fly[3] = {work.flyx.view(), work.flyy.view(), work.flyz.view()};
    for (int k = k0; k <= mz && n > 0; ++k) {
        for (int j = j0; j <= my; ++j) {
            for (int d = 0; d < 3; ++d) {
                product_row(n, rf[d].ptr(i0, j, k), gm[d].ptr(i0, j, k), fly[d].ptr(i0, j, k, 1));
            }
        }
    }
    const auto& sl = ctx.slits;
    k3d_cladv0(f.blk, 1, f.ns, 4, 0, sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview(),
               ctx.rc.acrky, f.xgrd, f.ygrd, f.zgrd, work.flyx.cview(), work.flyy.cview(),
               work.flyz.cview(), f.ys, work.dydt.view(), ctx.tb, advection_work(work, ctx),
               ctx.adv_terms, ctx.debug);
}

// Calls row(n, j, k) for every interior row: its mx cells from i = 1 along i.
template <typename Row> void for_interior_rows(const Fields& f, Row row) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    if (mx < 1) {
        return;
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            row(mx, j, k);
        }
    }
}

// a = a / c where c is not 0, else 0.0, along a row of n cells.
void increment_row(int n, const double* c, double* __restrict a) {
    for (int i = 0; i < n; ++i) {
        a[i] = c[i] != 0.0 ? a[i] / c[i] : 0.0;
    }
}

// Explicit increments: the right-hand sides over the time coefficient. A cell without open
// volume (rdtm = 0) carries no flux and keeps its values: its increment is 0 rather than 0/0,
// so that the stencils of neighbouring faces, which reach two cells away, read finite values.
void explicit_increments(const Fields& f, CldtdtWork& work) {
    const View<const double, 3> rdtm = work.rdtm.cview();
    const View<double, 3> dtdt = work.dtdt.view();
    const View<double, 4> dydt = work.dydt.view();
    for_interior_rows(
        f, [&](int n, int j, int k) { increment_row(n, rdtm.ptr(1, j, k), dtdt.ptr(1, j, k)); });
    for (int l = 1; l <= f.ns; ++l) {
        for_interior_rows(f, [&](int n, int j, int k) {
            increment_row(n, rdtm.ptr(1, j, k), dydt.ptr(1, j, k, l));
        });
    }
}

// Implicit increments: one system for the temperature (its fluxes of both slices, the heat
// capacity as the divisor of the conductances), then one per species.
void implicit_increments(const Fields& f, View<const int, 3> iobs, View<const int, 2> lhypln,
                         View<const int, 1> icelhp, CldtdtWork& work, const CldtdtContext& ctx,
                         int& ierr) {
    const auto& fv = ctx.fv;
    const auto& sl = ctx.slits;
    const ImdqdtContext ic{ctx.rc,
                           ctx.ncellf,
                           ctx.lunstdy,
                           ctx.tb,
                           ctx.gvfc.rgmx.cview(),
                           ctx.gvfc.rgmy.cview(),
                           ctx.gvfc.rgmz.cview(),
                           ctx.pd,
                           *ctx.dc1,
                           ctx.iunlog,
                           ctx.iunmsg};
    const int ldif = ctx.rc.ldift;
    // The z-face diffusivities exist only after the diffusion; without it no diffusive
    // coefficient is formed and the fields are not read.
    const View<const double, 3> alamz = ldif > 0 ? work.alamw.cview() : work.alamt.cview();
    for_interior(f, [&](int i, int j, int k) {
        work.dgim(i, j, k) = work.sdgn(i, j, k, 0) + work.rdtm(i, j, k);
    });
    k3d_imdqdt(f.blk, 2, 1, 3, 0, ldif, iobs, sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview(),
               lhypln, icelhp, f.xgrd, f.ygrd, f.zgrd, work.dgim.cview(), work.fltx.cview(),
               work.flty.cview(), work.fltz.cview(), work.alamt.cview(), alamz, work.cpmx.cview(),
               fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview(), as_one_component(work.dtdt.view()),
               View<double, 3>(), *ctx.imd, ic, ierr);
    if (ierr != 0) {
        return;
    }
    // work.cpone holds 1.0 from its creation on and is only read.
    for (int l = 1; l <= f.ns; ++l) {
        for_interior(f, [&](int i, int j, int k) {
            work.dgim(i, j, k) = work.sdgn(i, j, k, l) + work.rdtm(i, j, k);
        });
        const auto adfs_l = component(work.adfst.cview(), l);
        const auto adfsz_l = ldif > 0 ? component(work.adfsw.cview(), l) : adfs_l;
        k3d_imdqdt(f.blk, 1, 1, 4, 0, ldif, iobs, sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview(),
                   lhypln, icelhp, f.xgrd, f.ygrd, f.zgrd, work.dgim.cview(), work.flyx.cview(),
                   work.flyy.cview(), work.flyz.cview(), adfs_l, adfsz_l, work.cpone.cview(),
                   fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview(),
                   as_one_component(component(work.dydt.view(), l)), View<double, 3>(), *ctx.imd,
                   ic, ierr);
        if (ierr != 0) {
            return;
        }
    }
}

// t = t + d along a row of n cells.
void add_row(int n, const double* d, double* __restrict t) {
    for (int i = 0; i < n; ++i) {
        t[i] += d[i];
    }
}

// y = max(1e-20, y + d) and sum = (First ? 0.0 : sum) + y along a row of n cells.
template <bool First>
void clip_row(int n, const double* d, double* __restrict y, double* __restrict sum) {
    for (int i = 0; i < n; ++i) {
        const double v = std::max(ys_floor, y[i] + d[i]);
        y[i] = v;
        const double before = First ? 0.0 : sum[i];
        sum[i] = before + v;
    }
}

// y = y / sum along a row of n cells.
void normalise_row(int n, const double* sum, double* __restrict y) {
    for (int i = 0; i < n; ++i) {
        y[i] /= sum[i];
    }
}

// New temperature and mass fractions (interior): mass fractions clipped at 1e-20 and
// renormalised to a sum of 1. The sum starts from 0.0 as its first term is added.
void update(const Fields& f, CldtdtWork& work, int itmpt) {
    const View<const double, 3> dtdt = work.dtdt.cview();
    const View<const double, 4> dydt = work.dydt.cview();
    const View<double, 3> ysum = work.ysum.view();
    for_interior_rows(
        f, [&](int n, int j, int k) { add_row(n, dtdt.ptr(1, j, k), f.t.ptr(1, j, k)); });
    if (itmpt == 2) {
        convert_temperature(f, work, 0);
    }
    if (f.ns < 1) {
        for_interior(f, [&](int i, int j, int k) { ysum(i, j, k) = 0.0; });
    }
    for (int l = 1; l <= f.ns; ++l) {
        const auto kernel = l == 1 ? clip_row<true> : clip_row<false>;
        for_interior_rows(f, [&](int n, int j, int k) {
            kernel(n, dydt.ptr(1, j, k, l), f.ys.ptr(1, j, k, l), ysum.ptr(1, j, k));
        });
    }
    for (int l = 1; l <= f.ns; ++l) {
        for_interior_rows(f, [&](int n, int j, int k) {
            normalise_row(n, ysum.ptr(1, j, k), f.ys.ptr(1, j, k, l));
        });
    }
}

// Error exit after a failed stage: the transported temperature goes back to temperature when
// it had been converted, so that t is left as it came in.
void error_exit(const Fields& f, const CldtdtWork& work, bool converted, int& ierr, int iunmsg) {
    if (converted) {
        convert_temperature(f, work, 0);
    }
    trail(ierr, iunmsg, "k3d_cldtdt");
}

} // namespace

CldtdtWork::CldtdtWork(BlockExtents blk, int ns, bool implicit_method, bool own_advection)
    : cpmx(blk.extended_box(), 0.0), alamt(blk.extended_box(), 0.0),
      adfst(blk.extended_box(ns), 0.0), dtdt(blk.extended_box(), 0.0),
      dydt(blk.extended_box(ns), 0.0), rdtm(blk.extended_box(), 0.0), fsrf(blk.extended_box(), 1.0),
      exnr(blk.extended_box(), 0.0), fwtt(blk.extended_box(), 1.0), fwty(blk.extended_box(), 1.0),
      htcf(blk.extended_box(3), 0.0), snorm(blk.extended_box(3), 0.0), gb(blk.extended_box(), 0.0),
      fltx(blk.extended_box(2), 0.0), flty(blk.extended_box(2), 0.0),
      fltz(blk.extended_box(2), 0.0), flyx(blk.extended_box(1), 0.0),
      flyy(blk.extended_box(1), 0.0), flyz(blk.extended_box(1), 0.0),
      ysum(blk.extended_box(), 0.0) {
    // The storage of the implicit operator exists with that method only.
    if (implicit_method) {
        alamw.resize(blk.extended_box(), 0.0);
        adfsw.resize(blk.extended_box(ns), 0.0);
        dgim.resize(blk.extended_box(), 0.0);
        cpone.resize(blk.extended_box(), 1.0);
    }
    auto box = blk.extended_box(ns);
    box[3] = Extent{0, ns};
    sdgn.resize(box, 0.0);
    if (own_advection) {
        advection.fit(blk, std::max(ns, 1));
    }
    diffusion.fit(blk, ns);
    buoy.create(blk);
}

void kkk_fill_one(BlockExtents blk, View<double, 3> f) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int n = mx + 2 * ngx;
    for (int k = 1 - ngz; k <= mz + ngz && n > 0; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            double* const row = f.ptr(1 - ngx, j, k);
            std::fill(row, row + n, 1.0);
        }
    }
}

void k3d_cldtdt_check_start(int iunmsg, BlockExtents blk, int ns, View<const double, 4> acps,
                            View<const double, 3> t, int& ierr) {
    ierr = 0;
    if (ns < 1) {
        data_error_header(iunmsg, "k3d_cldtdt");
        list_write(iunmsg, "number of species : ns =", ns);
        return trail(ierr, iunmsg, "k3d_cldtdt_check_start");
    }
    const Fields f{blk, ns, {}, {}, {}, {}, {}, {}, {}, {}, acps, {}, {}, {}, {}};
    // The first offending cell of each field; !(x > 0) also catches a value that is not a
    // number.
    for (int l = 1; l <= ns && ierr == 0; ++l) {
        for_interior(f, [&](int i, int j, int k) {
            const double cp = acps(i, j, k, l);
            if (ierr == 0 && !(cp > 0.0)) {
                data_error_header(iunmsg, "k3d_cldtdt");
                list_write(iunmsg, "specific heat of species", l, "at cell", i, j, k,
                           ": acps =", cp);
                ierr = 1;
            }
        });
    }
    bool bad_t = false;
    for_interior(f, [&](int i, int j, int k) {
        const double tc = t(i, j, k);
        if (!bad_t && !(tc > 0.0)) {
            data_error_header(iunmsg, "k3d_cldtdt");
            list_write(iunmsg, "temperature at cell", i, j, k, ": t =", tc);
            bad_t = true;
        }
    });
    if (ierr != 0 || bad_t) {
        return trail(ierr, iunmsg, "k3d_cldtdt_check_start");
    }
}

void k3d_cldtdt(BlockExtents blk, int ns, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, double ppref, double pprefo,
                View<const double, 3> pr, View<const double, 4> r, View<const double, 3> ru,
                View<const double, 3> rv, View<const double, 3> rw, View<const double, 3> alam,
                View<const double, 4> adfs, View<const double, 4> acps, View<const double, 3> rmut,
                View<const double, 3> amu, View<const double, 4> ak, View<double, 3> t,
                View<double, 4> ys, CldtdtWork& work, CldtdtContext& ctx, int& ierr) {
    const Fields f{blk, ns, xgrd, ygrd, zgrd, pr, r, ru, rv, rw, acps, amu, ak, t, ys};
    const RunControl& rc = ctx.rc;
    const auto& fv = ctx.fv;
    CldtdtHooks* hooks = ctx.hooks;

    // 1.-3. Preparation, diffusivities, surface-exchange factor.
    ierr = 0;
    // The heat capacity is formed whole by its sum and the interior of dtdt by the sources;
    // the ghost cells of dtdt keep 0.
    fill_outside(work.dtdt.view(), {1, 1, 1}, {blk.mx, blk.my, blk.mz}, 0.0);
    work.dydt.fill(0.0);
    work.sdgn.fill(0.0);
    work.dtt = intstp == -1 ? rc.dtlim(2, 3) : dt;
    diffusivities(f, alam, adfs, rmut, work, rc);
    kkk_fill_one(blk, work.fsrf.view());

    // 4.-8. Sources of temperature and water vapour; the surface fluxes of the coupling.
    temperature_sources(f, ppref, pprefo, work, fv);
    if (hooks != nullptr) {
        hooks->add_sflx(1, blk, work.dtdt.cview());
    }
    k3d_evap_heatsrc(blk, ns, xgrd, ygrd, zgrd, fv.gmc.cview(), work.fsrf.cview(),
                     work.cpmx.cview(), pr, ys, fv.tdrg.cview(), fv.heat.cview(), work.dydt.view(),
                     work.sdgn.view());
    if (hooks != nullptr) {
        hooks->add_sflx2(2, blk, ns, work.dydt.cview());
        hooks->set_flux(ctx.iunmsg, blk, ns, work.dtdt.cview(), work.dydt.cview(), fv.heat.cview(),
                        ierr);
        if (ierr != 0) {
            return error_exit(f, work, false, ierr, ctx.iunmsg);
        }
    }

    // The buoyancy production that the near-wall factors of the diffusion read, from the
    // temperature as it stands (the kernel applies the Exner factor itself).
    if (rc.ldift > 0) {
        k3d_clbuoy(blk, ns, xgrd, ygrd, zgrd, t, ys, pr, work.gb.view(),
                   ClbuoyContext{rc, ctx.spc, ctx.exner, ctx.slits}, work.buoy);
    }

    // 9.-10. Potential temperature; the heat capacity for the term budget.
    potential_temperature(f, work, ctx);
    const bool converted = ctx.exner.itmpt == 2;
    if (hooks != nullptr) {
        hooks->add_ssrc(1, blk, work.cpmx.cview());
    }

    // 11.-12. Diffusion.
    work.fltx.fill(0.0);
    work.flty.fill(0.0);
    work.fltz.fill(0.0);
    if (rc.ldift > 0) {
        diffusion(f, intstp == -1, work, ctx, ierr);
        if (ierr != 0) {
            return error_exit(f, work, converted, ierr, ctx.iunmsg);
        }
    }

    // 13.-18. Advection.
    advect_temperature(f, work, ctx);
    advect_species(f, work, ctx);
    if (hooks != nullptr) {
        hooks->add_sflx(3, blk, work.dtdt.cview());
        hooks->add_sflx2(3, blk, ns, work.dydt.cview());
    }

    // 19. Terms of the hourly mode.
    kkk_module_unstdy::unst_set_tmprlq(ctx.lunstdy, ctx.tmprl,
                                       kkk_module_unstdy::unst_code_temperature, blk, work.dtt,
                                       fv.gmc.cview(), r, work.exnr.cview(), t, work.dtdt.view());
    kkk_module_unstdy::unst_set_tmprls(ctx.lunstdy, ctx.tmprl, kkk_module_unstdy::unst_code_species,
                                       blk, ns, work.dtt, fv.gmc.cview(), r, ys, work.dydt.view());

    // 20. Residual monitor; the hook of the increments.
    k3d_module_resid::clresid(ctx.resid, blk, 1, 1, iobs, work.dtdt.cview());
    k3d_module_resid::clresid(ctx.resid, blk, ns, 2, iobs, work.dydt.cview());
    k3d_module_rsdprf::setrsdprf(ctx.rsdprf, blk, 1, 1, iobs, work.dtdt.cview());
    k3d_dummy_hook("dtdt", blk, 1, iobs, as_one_component(work.dtdt.cview()));
    k3d_dummy_hook("dydt", blk, ns, iobs, work.dydt.cview());

    // 21. Increments.
    if (intstp == -1) {
        implicit_increments(f, iobs, lhypln, icelhp, work, ctx, ierr);
        if (ierr != 0) {
            return error_exit(f, work, converted, ierr, ctx.iunmsg);
        }
    } else {
        explicit_increments(f, work);
    }

    // 23.-25. Update and ghost cells.
    update(f, work, ctx.exner.itmpt);
    k3d_bcg_scalar(blk, t, ctx.tb.bcdom, ctx.pd, ctx.indcmm);
    k3d_bcg_scalar(blk, ns, ys, ctx.tb.bcdom, ctx.pd, ctx.indcmm);

    // 26. Listings of the increments.
    if (ctx.debug.on(13)) {
        prt_array_real(ctx.debug.at(), "dtdt/k3d_cldtdt", blk, work.dtdt.cview());
        prt_array_real(ctx.debug.at(), "dydt/k3d_cldtdt", blk, work.dydt.cview(), ns);
    }
}

} // namespace ut
