/*
 * Finds the wall surface temperatures of the radiation faces by balancing absorbed irradiance,
 * conduction from the solid and convection from the fluid against emitted radiation.
 * rad_cal_srftmp refreshes the radiosity every icalrad steps and moves irradiance and emissivity
 * from the flow grid onto the face list. It then gathers per-face convection and conduction
 * coefficients, and Newton sweeps over all computed faces give the temperatures stored in
 * rad.tbsrf. work.w is a two-sided face field that each stage reuses as scratch, and
 * rad_scatter_face and rad_gather_face move values between it and the per-face lists.
 */
#include "wallheat/rad_cal_srftmp.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "wallheat/rad_face_flwgrd.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

namespace ut {

namespace {

namespace rmd = rad_module_data;

// Per-face values into the two-sided field at their faces of direction d, and back.
void rad_scatter_face(const rmd::RadData& rad, int d, const Array<double, 1>& values,
                      View<double, 4> w) {
    // n is the face's list entry and s the side of the two-sided field. The value is placed at the
    // cell given by column n of ijkbsrf.
    rmd::for_each_listed_face(rad, d, rmd::faces_all, [&](int n, int s) {
        w(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), s) = values(n);
    });
}
void rad_gather_face(const rmd::RadData& rad, int d, View<const double, 4> w,
                     Array<double, 1>& values) {
    rmd::for_each_listed_face(rad, d, rmd::faces_all, [&](int n, int s) {
        values(n) = w(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), s);
    });
}

// The global range of the first `count` temperatures on the run log.
void rad_print_minmax(int count, const Array<double, 1>& temperatures, const SrftmpContext& ctx) {
    // Storing -min next to max lets one maximum reduction give both. Example: 290 and 310 give
    // (-290, 310), printed as 290 and 310.
    std::array<double, 2> range{-1.0e20, -1.0e20}; // (-min, max)
    for (int n = 1; n <= count; ++n) {
        range[0] = std::max(range[0], -temperatures(n));
        range[1] = std::max(range[1], temperatures(n));
    }
    k3d_m_maxr(ctx.pd, range);
    list_write(ctx.log.iunlog, "min.&max. surf.-temp.", -range[0], range[1]);
}

std::string iteration_line(int iterations, double relative, double absolute) {
    return format_line("('%%% surf. temp. : iterations=',i10,' / r.&a. error=',1pe15.7,' &',"
                       "1pe15.7)",
                       {iterations, relative, absolute});
}

// The radiosity update: the prescribed faces refreshed, the fourth powers of all surface
// temperatures laid onto the radiation faces, one pass of the radiosity.
void update_radiosity(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                      View<const double, 2> zgrd, View<const int, 3> iobs, View<const double, 3> t,
                      rmd::RadData& rad, SrftmpWork& work, const SrftmpContext& ctx) {
    // Both are cleared on every update, so nothing from earlier stages remains in them.
    work.t4.fill(0.0);
    work.w.fill(0.0);
    const View<double, 4> w = work.w.view();
    for (int d = 1; d <= 3; ++d) {
        // The stored face temperatures go into w, rad_face_flwgrd works on w from t and iobs, and
        // the result is read back into rad.tbsrf before the fourth powers are taken.
        rad_scatter_face(rad, d, rad.tbsrf, w);
        rad_face_flwgrd(blk, d, iobs, t, w, work.marks.view(), ctx.tb);
        rad_gather_face(rad, d, work.w.cview(), rad.tbsrf);
        // Only the listed faces of direction d are read by the transfer that follows.
        rmd::for_each_listed_face(rad, d, rmd::faces_all, [&](int n, int s) {
            double& v = w(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), s);
            // Fourth power by two squarings: T = 300 gives 9e4, then 8.1e9.
            const double v2 = v * v;
            v = v2 * v2;
        });
        double no_check = -1.0;
        rad_flw2face(1, 0, 0, d, xgrd, ygrd, zgrd, w, work.t4.view(), no_check, rad, work.flw);
    }
    acpuct(ctx.cpu, "radiosity", "start", 0);
    rmd::cal_radiosity(rad.nfcdm, work.t4.flat(), rad);
    acpuct(ctx.cpu, "radiosity", "end", 0);
}

} // namespace

// Memory estimate matching fit. Per extended cell: 16 bytes for the two sides of w, 8 for the two
// int marks and 24 for the three htra components. Then 8 bytes per t4 entry, and per listed face
// seven double arrays plus the int flag.
std::uint64_t SrftmpWork::bytes(BlockExtents blk, const rmd::RadData& rad) {
    const auto ext = static_cast<std::uint64_t>(blk.extended_cells());
    return ext * (2 * 8 + 2 * 4 + 3 * 8) + static_cast<std::uint64_t>(rad.nfcdm) * 8 +
           static_cast<std::uint64_t>(rad.nbsrfdm) * (7 * 8 + 4) + Flw2faceWork::bytes(rad);
}

void SrftmpWork::fit(BlockExtents blk, const rmd::RadData& rad) {
    w.resize(blk.extended_box(2), 0.0);
    marks.resize(blk.extended_box(2), 0);
    t4.resize({Extent{1, rad.nfcdm}}, 0.0);
    htra.resize(blk.extended_box(3), 0.0);
    for (Array<double, 1>* a : {&g, &e, &ha, &ks, &ta, &ts, &tt}) {
        a->resize({Extent{1, rad.nbsrfdm}}, 0.0);
    }
    flag.resize({Extent{1, rad.nbsrfdm}}, 0);
    flw.fit(rad);
}

void rad_cal_srftmp(int iter, BlockExtents blk, int ns, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                    View<const double, 3> r, View<const double, 3> t, View<const double, 3> ru,
                    View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> acps,
                    View<const double, 4> ys, View<const double, 3> amu, View<const double, 4> ak,
                    rmd::RadData& rad, SrftmpWork& work, const SrftmpContext& ctx, int& ierr) {
    ierr = 0;
    if (rad.nfc <= 0) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;

    // 1. The radiosity update, every icalrad steps from step 1 on.
    if ((iter - 1) % rad.icalrad == 0) {
        update_radiosity(blk, xgrd, ygrd, zgrd, iobs, t, rad, work, ctx);
    }

    // 2. Irradiance and emissivity on the wall faces.
    const View<double, 4> w = work.w.view();
    for (int d = 1; d <= 3; ++d) {
        double no_check = -1.0;
        // Each field is laid into w and read back per face before w is reused: irradiance rad.radh
        // into g, emissivity rad.epsfc into e.
        rad_flw2face(2, 1, 0, d, xgrd, ygrd, zgrd, w, rad.radh.view(), no_check, rad, work.flw);
        rad_gather_face(rad, d, work.w.cview(), work.g);
        rad_flw2face(2, 2, 0, d, xgrd, ygrd, zgrd, w, rad.epsfc.view(), no_check, rad, work.flw);
        rad_gather_face(rad, d, work.w.cview(), work.e);
    }

    // 3. Specific heat of the air and the heat-transfer coefficients.
    work.w.fill(0.0);
    const View<double, 3> cp = component(w, 1);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                double sum = 0.0;
                for (int l = 1; l <= ns; ++l) {
                    // Mixture specific heat, the sum of mass fraction times species cp: 0.7 * 1000
                    // + 0.3 * 2000 = 1300. It is held in component 1 of w, which set_htrans reads.
                    sum += ys(i, j, k, l) * acps(i, j, k, l);
                }
                cp(i, j, k) = sum;
            }
        }
    }
    kkk_module_htrans::set_htrans(blk, 1.0e-20, xgrd, ygrd, zgrd, ctx.fv.gmx.cview(),
                                  ctx.fv.gmy.cview(), ctx.fv.gmz.cview(), r, ru, rv, rw,
                                  component(work.w.cview(), 1), amu, ak, ctx.ke, ctx.rc.prturb,
                                  ctx.htrans, work.htra.view(), ctx.tb.bcdom, ctx.pd, ctx.indcmm);

    // 4. The data of each computed face: fluid cell F and wall cell S.
    const bool solid = ctx.sld.calsld;
    // tt starts from the stored temperatures, so unflagged faces keep them and Newton starts from
    // the last result.
    std::copy(rad.tbsrf.flat().begin(), rad.tbsrf.flat().end(), work.tt.flat().begin());
    work.flag.fill(0);
    int without_exchange = 0;
    for (int d = 1; d <= 3; ++d) {
        const View<const double, 2> g = d == 1 ? xgrd : d == 2 ? ygrd : zgrd;
        rmd::for_each_listed_face(rad, d, rmd::faces_computed, [&](int n, int s) {
            std::array<int, 3> f{rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n)};
            std::array<int, 3> c = f;
            (s == 1 ? c : f)[static_cast<std::size_t>(d - 1)] += 1;
            // f is now the fluid cell, c the wall cell.
            const double ha = iobs(f[0], f[1], f[2]) * work.htra(f[0], f[1], f[2], d);
            // Without the solid model there is no solid behind the wall: no conduction.
            const double ks = solid ? (1 - iobs(c[0], c[1], c[2])) *
                                          ctx.sld.rmdsld(c[0], c[1], c[2]) /
                                          (0.5 * g(c[static_cast<std::size_t>(d - 1)], 3))
                                    : 0.0;
            // ks is the wall conductance over half the wall cell's width: rmdsld = 2 and width 0.1
            // give 2 / 0.05 = 40. Where an iobs factor is 0, its convection or conduction term
            // drops out.
            work.ha(n) = ha;
            work.ks(n) = ks;
            work.ta(n) = t(f[0], f[1], f[2]);
            work.ts(n) = solid ? ctx.sld.tsld(c[0], c[1], c[2]) : 0.0;
            // A face that exchanges nothing has no balance (its Newton derivative is 0): it
            // keeps its temperature instead of turning into not-a-number.
            if (work.e(n) == 0.0 && ha == 0.0 && ks == 0.0) {
                ++without_exchange;
                return;
            }
            work.flag(n) = 1;
        });
    }
    if (without_exchange > 0) {
        list_write(ctx.log.iunlog,
                   "%%% warning : surf. temp. : faces without heat exchange =", without_exchange);
    }

    // 5. Newton sweeps over all computed faces together.
    constexpr double sigma = rmd::sigma_sb;
    // s1 starts at 1e-20 so the ratio stays finite. With no flagged face s2 stays 0 and the first
    // sweep converges.
    double s1 = 1.0e-20;
    double s2 = 0.0;
    for (int it = 1; it <= rad.loprdo; ++it) {
        s1 = 1.0e-20;
        s2 = 0.0;
        for (int n = 1; n <= rad.nbsrfdm; ++n) {
            if (work.flag(n) != 1) {
                continue;
            }
            const double tn = work.tt(n);
            const double t3 = tn * tn * tn;
            const double e = work.e(n);
            // Residual of absorbed + conducted + convected - emitted, with deriv its negative
            // derivative in T, so T + fres/deriv is the Newton step. Example: e = 0, ks = 0, ha =
            // 10, ta = 300, T = 290 give fres = 100, deriv = 10, so T = 300 in one step.
            const double fres = e * work.g(n) + work.ks(n) * (work.ts(n) - tn) +
                                work.ha(n) * (work.ta(n) - tn) - e * sigma * (t3 * tn);
            const double deriv = 4.0 * e * sigma * t3 + work.ha(n) + work.ks(n);
            const double dtn = fres / deriv;
            work.tt(n) = tn + dtn;
            s1 += work.tt(n) * work.tt(n);
            s2 += dtn * dtn;
        }
        // Converged when the step norm is at most epsrdo times the temperature norm, and only then
        // are the temperatures stored.
        if (std::sqrt(s2) <= rad.epsrdo * std::sqrt(s1)) {
            write_text(ctx.log.iunlog,
                       iteration_line(it, std::sqrt(s2) / std::sqrt(s1), std::sqrt(s2)));
            rmd::rad_store_tbsrf(rad.nbsrfdm, work.tt.flat(), rad);
            rad_print_minmax(rad.nbsrf, work.tt, ctx);
            return;
        }
    }
    // After loprdo sweeps without convergence rad.tbsrf is left unchanged and the failure is
    // reported through trail.
    list_write(ctx.log.iunmsg, "### error : iteration of surface temperature");
    list_write(ctx.log.iunmsg, "not converged");
    write_text(ctx.log.iunmsg,
               iteration_line(rad.loprdo, std::sqrt(s2) / std::sqrt(s1), std::sqrt(s2)));
    trail(ierr, ctx.log.iunmsg, "rad_cal_srftmp");
}

} // namespace ut
