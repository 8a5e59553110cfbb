#include "transport/kkk_clwet.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "geometry/face_fraction_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Floor of the face-fraction sum in the cell velocities and of gb + H in the factor.
constexpr double fraction_floor = 1.0e-20;
constexpr double wall_term_floor = 1.0e-10;

// Cell-centre velocity component from the momenta of the faces above (upper) and below
// (lower) the cell; two closed faces give 0.
double centre_velocity(double g_upper, double m_upper, double g_lower, double m_lower,
                       double density) {
    return (g_upper * m_upper + g_lower * m_lower) /
           (std::max(fraction_floor, g_lower + g_upper) * density);
}

// Wall term H of the log law for the speed along the wall, the wall distance and the
// turbulence quantity k_w of the wall functions. With no friction velocity, or a logarithm
// that is 0 (argument 1) or undefined (argument <= 0), the wall exchanges nothing: H = 0
// instead of an infinite or undefined value.
double wall_term(double speed_along_wall, double wall_distance, double kw, double density,
                 double viscosity, const KeConstants& ke, double log_factor) {
    if (!(kw > 0.0)) {
        return 0.0;
    }
    const double ustar = std::sqrt(std::sqrt(ke.cmu) * kw);
    const double argument = log_factor * density * ustar * wall_distance / viscosity;
    if (!(argument > 0.0) || argument == 1.0) {
        return 0.0;
    }
    const double q = ke.vkappa * ustar * speed_along_wall / std::log(argument);
    const double kappa_y = ke.vkappa * wall_distance;
    return std::abs(q) / (kappa_y * kappa_y);
}

} // namespace

void kkk_clwet(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
               View<const double, 2> zgrd, const k3d_module_fv::FvData& fv,
               View<const double, 3> amu, View<const double, 3> r, View<const double, 3> ru,
               View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
               View<const double, 3> gb, const KeConstants& ke, double prturb, double scturb,
               View<double, 3> fwtt, View<double, 3> fwty, View<double, 4> snorm_work,
               const std::array<int, 6>& bcdom, const ProcessData& pd,
               const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                fwtt(i, j, k) = 1.0;
                fwty(i, j, k) = 1.0;
            }
        }
    }

    const int fx = std::min(ngx, 1);
    const int fy = std::min(ngy, 1);
    const int fz = std::min(ngz, 1);
    // E of the momentum wall law, exp(kappa B).
    const double log_factor = std::exp(ke.vkappa * ke.logb);
    // The surface normals are read in the cells with a sub-grid surface only; without any such
    // cell they are not formed.
    const bool areas = fv.swlr.size() > 0; // empty: no sub-grid surface anywhere
    if (k3d_module_fv::has_subgrid_surface(blk, fv)) {
        k3d_module_fv::fv_srf_normal(blk, fv, xgrd, ygrd, zgrd, snorm_work);
    }

    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double surface = areas ? fv.swlr(i, j, k, 1) : 0.0;
                if (!(surface > 0.0)) {
                    continue;
                }
                const double rc = r(i, j, k);
                const double u = centre_velocity(fv.gmx(i, j, k), ru(i, j, k), fv.gmx(i - fx, j, k),
                                                 ru(i - fx, j, k), rc);
                const double v = centre_velocity(fv.gmy(i, j, k), rv(i, j, k), fv.gmy(i, j - fy, k),
                                                 rv(i, j - fy, k), rc);
                const double w = centre_velocity(fv.gmz(i, j, k), rw(i, j, k), fv.gmz(i, j, k - fz),
                                                 rw(i, j, k - fz), rc);
                // The horizontal velocity loses its part along the horizontal surface normal.
                const double nx = snorm_work(i, j, k, 1);
                const double ny = snorm_work(i, j, k, 2);
                const double s = nx * nx + ny * ny;
                double t1 = u;
                double t2 = v;
                if (s > 0.0) {
                    const double c = (u * nx + v * ny) / s;
                    t1 = u - c * nx;
                    t2 = v - c * ny;
                }
                const double speed = std::sqrt(w * w + t2 * t2 + t1 * t1);
                // Half the cell volume per surface amount, clamped between the smaller and the
                // larger horizontal width.
                const double dx = xgrd(i, 3);
                const double dy = ygrd(j, 3);
                const double dz = zgrd(k, 3);
                const double y = 0.5 * std::max(std::min(dx, dy),
                                                std::min(std::max(dx, dy), dx * dy * dz / surface));
                const double h =
                    wall_term(speed, y, ak(i, j, k, 3), rc, amu(i, j, k), ke, log_factor);
                const double x =
                    2.0 + 0.4 * gb(i, j, k) / (ke.cmu * std::max(wall_term_floor, gb(i, j, k) + h));
                fwtt(i, j, k) = std::max(1.0, prturb * x);
                fwty(i, j, k) = std::max(1.0, scturb * x);
            }
        }
    }

    k3d_bcg_scalar(blk, fwtt, bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, fwty, bcdom, pd, indcmm);
    if (dbg.on(13)) {
        prt_array_real(dbg.at(), "fwtt/kkk_clwet", blk, fwtt);
        prt_array_real(dbg.at(), "fwty/kkk_clwet", blk, fwty);
    }
}

} // namespace ut
