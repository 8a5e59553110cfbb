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

// The leaves a (null: no leaves, +0.0 everywhere) and cell velocities of a row along x.
struct RateRow {
    const double* a;
    const double* u;
    const double* v;
    const double* w;
    // The drag rate a |u| of entry i. Without leaves (a = +0 or -0) it equals a |u|^2 bit for
    // bit: a zero of the sign of a for a finite speed, the same NaN otherwise; the root is
    // then left out.
    // Without leaves (Leaves false) a is not read: every rate is then +0.0 |u|^2, and no root
    // is taken, so that the row needs no square root.
    template <bool Leaves = true> double at(int i) const {
        const double q = u[i] * u[i] + v[i] * v[i] + w[i] * w[i];
        if constexpr (!Leaves) {
            return 0.0 * q;
        }
        const double ai = a != nullptr ? a[i] : 0.0;
        return ai == 0.0 ? ai * q : ai * std::sqrt(q);
    }
};

// Open fractions, face densities and momenta of the three components along a row.
struct DragRow {
    std::array<const double*, 3> g;
    std::array<const double*, 3> rf;
    std::array<const double*, 3> flux;
};

// Drag of n faces along a row: the face rate is the width-weighted mean of the rates of the
// cell and its upper neighbour in each direction (r0 this row, shifted by cx along x; ry, rz
// the neighbouring rows), c = cdrg g rate; dq -= c flux and dg += c rf per component. The
// outputs share no storage with the inputs or with each other.
template <bool Leaves>
void drag_row(int n, int cx, const double* wx, const RateRow& r0, const RateRow& ry,
              const RateRow& rz, double dya, double dyb, double dza, double dzb, double cdrg,
              const DragRow& row, double* __restrict dq1, double* __restrict dq2,
              double* __restrict dq3, double* __restrict dg1, double* __restrict dg2,
              double* __restrict dg3) {
    for (int i = 0; i < n; ++i) {
        const double dxa = wx[i];
        const double dxb = wx[i + cx];
        const double w0 = r0.at<Leaves>(i);
        const double wf1 = (w0 * dxa + r0.at<Leaves>(i + cx) * dxb) / (dxa + dxb);
        const double wf2 = (w0 * dya + ry.at<Leaves>(i) * dyb) / (dya + dyb);
        const double wf3 = (w0 * dza + rz.at<Leaves>(i) * dzb) / (dza + dzb);
        const double c1 = cdrg * row.g[0][i] * wf1;
        const double c2 = cdrg * row.g[1][i] * wf2;
        const double c3 = cdrg * row.g[2][i] * wf3;
        dq1[i] -= c1 * row.flux[0][i];
        dg1[i] += c1 * row.rf[0][i];
        dq2[i] -= c2 * row.flux[1][i];
        dg2[i] += c2 * row.rf[1][i];
        dq3[i] -= c3 * row.flux[2][i];
        dg3[i] += c3 * row.rf[2][i];
    }
}

} // namespace

void k3d_clkdrg(BlockExtents blk, const k3d_module_fv::FvData& fv, View<const double, 3> r,
                View<const double, 4> uc, View<const double, 4> ak, View<double, 4> dkdt,
                View<double, 3> diag, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto gmc = fv.gmc.cview();
    const auto adrg = fv.adrg.cview();
    // Without leaves anywhere (empty adrg) there is no source.
    const int k_last = adrg.size() > 0 ? mz : 0;
    for (int k = 1; k <= k_last; ++k) {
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
                View<const double, 2> ygrd, View<const double, 2> zgrd,
                const k3d_module_fv::FaceFractions& gface, View<const double, 4> rface,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 4> uc, View<double, 4> diag, View<double, 4> dqdt,
                DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto adrg = fv.adrg.cview();
    // Without leaves anywhere (empty adrg) the density of every cell is 0.
    const bool leaves = adrg.size() > 0;
    // In a direction of one cell the upper neighbour is the cell itself.
    const int cx = std::min(1, ngx);
    const int cy = std::min(1, ngy);
    const int cz = std::min(1, ngz);
    const double cdrg = k3d_module_fv::cdrg;
    // The rate formed where it is read, a row along x at a time.
    const auto rates = [&](int j, int k) {
        return RateRow{leaves ? adrg.ptr(1 - cx, j, k) : nullptr, uc.ptr(1 - cx, j, k, 1),
                       uc.ptr(1 - cx, j, k, 2), uc.ptr(1 - cx, j, k, 3)};
    };
    for (int k = 1 - cz; k <= mz; ++k) {
        const double dza = zgrd(k, width_column);
        const double dzb = zgrd(k + cz, width_column);
        for (int j = 1 - cy; j <= my; ++j) {
            const double dya = ygrd(j, width_column);
            const double dyb = ygrd(j + cy, width_column);
            const int i0 = 1 - cx;
            const DragRow row{
                {gface[0].ptr(i0, j, k), gface[1].ptr(i0, j, k), gface[2].ptr(i0, j, k)},
                {rface.ptr(i0, j, k, 1), rface.ptr(i0, j, k, 2), rface.ptr(i0, j, k, 3)},
                {ru.ptr(i0, j, k), rv.ptr(i0, j, k), rw.ptr(i0, j, k)}};
            (leaves ? drag_row<true>
                    : drag_row<false>)(mx - i0 + 1, cx, xgrd.ptr(i0, width_column), rates(j, k),
                                       rates(j + cy, k), rates(j, k + cz), dya, dyb, dza, dzb, cdrg,
                                       row, dqdt.ptr(i0, j, k, 1), dqdt.ptr(i0, j, k, 2),
                                       dqdt.ptr(i0, j, k, 3), diag.ptr(i0, j, k, 1),
                                       diag.ptr(i0, j, k, 2), diag.ptr(i0, j, k, 3));
        }
    }
    if (dbg.on(22)) {
        prt_array_real(dbg.at(), "dqdt/k3d_clvdrg", blk, dqdt, 3);
        prt_array_real(dbg.at(), "diag/k3d_clvdrg", blk, diag, 3);
    }
}

} // namespace ut
