/*
 * Solves the surface energy balance of each solved patch by Newton iteration on its surface
 * temperature, with all patches advancing together in sweeps. Inputs that stay fixed across sweeps
 * (short-wave source, mist-water limit, pressure, status) are set once in the work arrays. Each
 * sweep refreshes saturation humidity and its derivative over all surface temperatures, then
 * updates only the patches whose status is still positive or NaN.
 */
#include "surface/physics/tsrf_therm1d.hpp"

#include "common/keep_nan.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/data/tsrf_module_matprp.hpp"
#include "surface/series/tsrf_module_phydat.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace ut {

namespace {

// Resizes only when the patch count changes. The size of status stands for all six arrays, so they
// must always be resized together.
void size_work(int mpatch, Therm1dWork& w) {
    if (w.status.size() == static_cast<std::size_t>(mpatch)) {
        return;
    }
    const std::array<Extent, 1> rows{Extent{1, mpatch}};
    w.sw_abs.resize(rows, 0.0);
    w.wlim.resize(rows, 0.0);
    w.pres.resize(rows, 0.0);
    w.qs.resize(rows, 0.0);
    w.dqs.resize(rows, 0.0);
    w.status.resize(rows, 0.0);
}

} // namespace

// lyr_mat(p) is checked first so that a patch without a material never indexes mat_pos.
bool is_window_patch(int p, View<const int, 1> lyr_mat, View<const int, 1> mat_pos) {
    return lyr_mat(p) > 0 && mat_pos(lyr_mat(p)) == tsrf_module_matprp::pos_window;
}

void tsrf_therm1d(int itmax, int mpatch, int npatch, View<const int, 1> ptch_solve,
                  View<const int, 1> ptch_isrf, View<const double, 1> alb,
                  View<const double, 1> ems, View<const double, 1> beta, View<const int, 1> lyr_mat,
                  View<const int, 1> mat_pos, View<const double, 2> ptch_air,
                  View<const double, 1> wemit, View<const double, 1> rad_lw,
                  View<const double, 1> rad_sw, View<const double, 1> ptch_hc,
                  View<const double, 1> ptch_hm, View<const double, 2> tsrf_lyr_dz,
                  View<const double, 2> tsrf_lyr_lambda, View<double, 2> ptch_mist,
                  View<double, 2> tsrf_tlyr, View<double, 2> ptch_hflx, Therm1dWork& work) {
    if (mpatch < 1) {
        return;
    }
    size_work(mpatch, work);
    for (int p = 1; p <= mpatch; ++p) {
        work.sw_abs(p) = rad_sw(p);
        // Computed once from the entry value, because each sweep overwrites ptch_mist(1, p) with
        // the evaporation. A negative supply gives a limit of 0.
        work.wlim(p) = std::min(0.0, -latent_heat_vaporisation * ptch_mist(1, p));
        work.pres(p) = ptch_air(1, p);
        // A status of -1 keeps unsolved patches out of every sweep.
        work.status(p) = ptch_solve(p) >= 1 ? 1.0 : -1.0;
    }
    for (int p = 1; p <= npatch; ++p) {
        if (is_window_patch(p, lyr_mat, mat_pos)) {
            work.sw_abs(p) = 0.0;
        }
    }

    const std::size_t n = static_cast<std::size_t>(mpatch);
    const std::span<const double> pres(work.pres.data(), n);
    // Node 0 of all patches is contiguous because the patch index is fastest, so one span covers
    // the surface temperatures of patches 1..mpatch.
    const std::span<const double> ts_all(tsrf_tlyr.ptr(1, 0), n);
    const std::span<double> qs(work.qs.data(), n);
    const std::span<double> dqs(work.dqs.data(), n);

    bool ended = false;
    for (int sweep = 1; sweep <= itmax && !ended; ++sweep) {
        tsrf_module_phydat::phydat_qsat_vec(pres, ts_all, qs, dqs);
        double rmax = -1.0;
        for (int p = 1; p <= npatch; ++p) {
            // A patch whose last step was no number has not converged and is treated again.
            if (work.status(p) <= 0.0) {
                continue;
            }
            const int r = ptch_isrf(p);
            const double ts = tsrf_tlyr(p, 0);
            const double t1 = tsrf_tlyr(p, 1);
            const double ta = ptch_air(2, p);
            const double hc = ptch_hc(p);

            const double a = (1.0 - alb(r)) * work.sw_abs(p);
            const double b = ems(r) * rad_lw(p);
            const double e = ems(r) * stefan_boltzmann * wemit(p);
            const double c_wet = beta(r) * latent_heat_vaporisation * ptch_hm(p);
            double c_mist = std::max(0.0, (1.0 - beta(r)) * latent_heat_vaporisation * ptch_hm(p));
            const double dq = ptch_air(3, p) - work.qs(p);
            const double y = std::min(0.0, c_mist * dq);
            const double x = std::max(y, work.wlim(p));
            // x > y can only hold with y < 0, so the division is defined. Example: c_mist dq =
            // -200 and wlim = -50 give x = -50, and c_mist is scaled by 0.25 so that c_mist dq
            // equals the limited flux.
            if (x > y) {
                // The supplied water limits the evaporation: the coefficient follows.
                c_mist = c_mist * x / y;
            }
            const double g = 2.0 * tsrf_lyr_lambda(p, 1) / tsrf_lyr_dz(p, 1);

            const double f =
                hc * (ta - ts) + b + a - e * (ts * ts * ts * ts) + c_wet * dq + x + g * (t1 - ts);
            // fp is minus the derivative of f with respect to ts, so delta = f / fp is the Newton
            // step.
            const double fp = g + hc + (c_wet + c_mist) * work.dqs(p) + 4.0 * e * (ts * ts * ts);
            // A surface that exchanges nothing has no balance to solve: it keeps its
            // temperature instead of taking 0/0.
            const double delta = fp != 0.0 ? f / fp : 0.0;
            const double ts_new = ts + delta;

            // Positive while the step exceeds 1e-10 of the new temperature: 3e-8 K at 300 K. A NaN
            // status stays NaN, is not skipped, and keeps rmax from falling below 0.
            work.status(p) = std::abs(delta) - 1e-10 * ts_new;
            rmax = max_keep_nan(rmax, work.status(p));

            ptch_hflx(1, p) = a;
            ptch_hflx(2, p) = b;
            ptch_hflx(3, p) = -e * (ts_new * ts_new * ts_new * ts_new);
            ptch_hflx(4, p) = hc * (ta - ts_new);
            ptch_hflx(5, p) = c_wet * dq;
            ptch_hflx(6, p) = g * (ts_new - t1);
            ptch_mist(1, p) = -x;
            ptch_mist(2, p) = c_mist;
            tsrf_tlyr(p, 0) = ts_new;
        }
        // rmax stays -1 when no patch was updated, which also ends the sweeps.
        ended = rmax < 0.0;
    }
    if (!ended) {
        list_write(unit_stdout, "### program error -2- (tsrf_therm1d)");
        stop_plain();
    }

    // Runs over all mpatch patches, so unsolved patches are scaled as well.
    for (int p = 1; p <= mpatch; ++p) {
        ptch_mist(1, p) *= vapour_per_latent_heat;
        ptch_mist(2, p) *= vapour_per_latent_heat;
    }
}

} // namespace ut
