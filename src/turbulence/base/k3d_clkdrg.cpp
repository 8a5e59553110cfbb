#include "turbulence/base/k3d_clkdrg.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

// Column of the grid tables that holds the cell width.
constexpr int width_column = 3;

// Canopy coefficient of the epsilon equation.
constexpr double ceps_canopy = 1.8;

double squared_speed(View<const double, 4> uc, int i, int j, int k) {
    const double u = uc(i, j, k, 1);
    const double v = uc(i, j, k, 2);
    const double w = uc(i, j, k, 3);
    return u * u + v * v + w * w;
}

double speed(View<const double, 4> uc, int i, int j, int k) {
    return std::sqrt(squared_speed(uc, i, j, k));
}

} // namespace

void k3d_clkdrg(BlockExtents blk, const k3d_module_fv::FvData& fv, View<const double, 3> r,
                View<const double, 4> uc, View<const double, 4> ak, View<double, 4> dkdt,
                View<double, 3> diag, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto gmc = fv.gmc.cview();
    const auto adrg = fv.adrg.cview();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double umag = speed(uc, i, j, k);
                const double s = k3d_module_fv::cdrg * adrg(i, j, k) * umag * umag * umag;
                if (s == 0.0) {
                    continue; // no leaves or no motion: no source
                }
                const double rho = r(i, j, k);
                const double gs_over_k = gmc(i, j, k) * s / ak(i, j, k, 1);
                dkdt(i, j, k, 1) += gmc(i, j, k) * rho * s;
                dkdt(i, j, k, 2) += ceps_canopy * gs_over_k * ak(i, j, k, 2) * rho;
                diag(i, j, k) += gs_over_k;
            }
        }
    }
    if (dbg.on(21)) {
        prt_array_real(dbg.at(), "dkdt/k3d_clkdrg", blk, dkdt, 2);
        prt_array_real(dbg.at(), "diag/k3d_clkdrg", blk, diag);
    }
}

void k3d_clvdrg(BlockExtents blk, const k3d_module_fv::FvData& fv, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> gface,
                View<const double, 4> rface, View<const double, 3> ru, View<const double, 3> rv,
                View<const double, 3> rw, View<const double, 4> uc, View<double, 4> diag,
                View<double, 4> dqdt, View<double, 3> wdrg, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto adrg = fv.adrg.cview();
    // Without storage for it (empty wdrg) the drag rate of a cell is formed where it is read.
    const bool stored = wdrg.size() > 0;
    if (stored) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    wdrg(i, j, k) = adrg(i, j, k) * speed(uc, i, j, k);
                }
            }
        }
    }
    // Without leaves (a = +0 or -0) the rate a |u| equals a |u|^2 bit for bit: a zero of the
    // sign of a for a finite speed, the same NaN otherwise. The root is then left out.
    const auto rate = [&](int i, int j, int k) {
        if (stored) {
            return wdrg(i, j, k);
        }
        const double a = adrg(i, j, k);
        return a == 0.0 ? a * squared_speed(uc, i, j, k) : a * speed(uc, i, j, k);
    };

    // In a direction of one cell the upper neighbour is the cell itself.
    const int cx = std::min(1, ngx);
    const int cy = std::min(1, ngy);
    const int cz = std::min(1, ngz);
    const std::array<View<const double, 3>, 3> flux{ru, rv, rw};
    const double cdrg = k3d_module_fv::cdrg;
    for (int k = 1 - cz; k <= mz; ++k) {
        const double dza = zgrd(k, width_column);
        const double dzb = zgrd(k + cz, width_column);
        for (int j = 1 - cy; j <= my; ++j) {
            const double dya = ygrd(j, width_column);
            const double dyb = ygrd(j + cy, width_column);
            for (int i = 1 - cx; i <= mx; ++i) {
                const double dxa = xgrd(i, width_column);
                const double dxb = xgrd(i + cx, width_column);
                const double w0 = rate(i, j, k);
                const std::array<double, 3> wface{
                    (w0 * dxa + rate(i + cx, j, k) * dxb) / (dxa + dxb),
                    (w0 * dya + rate(i, j + cy, k) * dyb) / (dya + dyb),
                    (w0 * dza + rate(i, j, k + cz) * dzb) / (dza + dzb)};
                for (int d = 0; d < 3; ++d) {
                    const double c = cdrg * gface(i, j, k, d + 1) * wface[d];
                    dqdt(i, j, k, d + 1) -= c * flux[d](i, j, k);
                    diag(i, j, k, d + 1) += c * rface(i, j, k, d + 1);
                }
            }
        }
    }
    if (dbg.on(22)) {
        prt_array_real(dbg.at(), "dqdt/k3d_clvdrg", blk, dqdt, 3);
        prt_array_real(dbg.at(), "diag/k3d_clvdrg", blk, diag, 3);
    }
}

} // namespace ut
