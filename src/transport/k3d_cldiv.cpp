#include "transport/k3d_cldiv.hpp"
#include "common/block_extents.hpp"
#include "common/fill_outside.hpp"

#include <algorithm>

namespace ut {

namespace {

// The inputs of the mass imbalance along a row of cells; the lower faces are `o` entries
// below the upper ones (o = 0 in a one-cell direction).
struct ImbalanceRow {
    const int* iobs;
    const double* dx;
    const double *gx_lo, *ru_lo, *gx, *ru;
    const double *gy_lo, *rv_lo, *gy, *rv;
    const double *gz_lo, *rw_lo, *gz, *rw;
    const double *gmc, *r1, *r2, *source;
};

// The imbalance of each of n cells along a row into div; 0.0 in a cell that is not fluid.
template <bool Sourced>
void imbalance_row(int n, const ImbalanceRow& w, double dy, double dz, double step,
                   double* __restrict div) {
    const ImbalanceRow q = w;
    for (int i = 0; i < n; ++i) {
        const double dx = q.dx[i];
        const double fx = (q.gx[i] * q.ru[i] - q.gx_lo[i] * q.ru_lo[i]) / dx;
        const double fy = (q.gy[i] * q.rv[i] - q.gy_lo[i] * q.rv_lo[i]) / dy;
        const double fz = (q.gz[i] * q.rw[i] - q.gz_lo[i] * q.rw_lo[i]) / dz;
        const double accumulation = q.gmc[i] * (q.r1[i] - q.r2[i]) / step;
        const double value =
            -dx * dy * dz * (fx + fy + fz + accumulation + (Sourced ? q.source[i] : 0.0));
        div[i] = q.iobs[i] < 1 ? 0.0 : value;
    }
}

} // namespace

void k3d_cldiv(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
               View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
               View<const double, 4> r, View<const double, 3> ru, View<const double, 3> rv,
               View<const double, 3> rw, View<const double, 3> source, View<double, 3> div,
               const RunControl& rc, View<const double, 3> gmx, View<const double, 3> gmy,
               View<const double, 3> gmz, View<const double, 3> gmc,
               k3d_module_resid::ResidData& resid, k3d_module_rsdprf::RsdprfData& rsdprf,
               DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Every interior cell of a row is written (0.0 where not fluid); the rest of the field
    // holds 0.0.
    fill_outside(div, {1, 1, 1}, {mx, my, mz}, 0.0);

    // The implicit operator advances momentum with the momentum group's largest step.
    const double step = intstp == -1 ? rc.dtlim(2, 2) : dt;

    // Offset of the lower face; 0 in a one-cell direction, whose lower and upper faces are
    // then the same face and cancel.
    const int ox = std::min(ngx, 1);
    const int oy = std::min(ngy, 1);
    const int oz = std::min(ngz, 1);
    const bool sourced = source.size() > 0;
    const auto row_kernel = sourced ? imbalance_row<true> : imbalance_row<false>;

    for (int k = 1; k <= mz; ++k) {
        const double dz = zgrd(k, 3);
        for (int j = 1; j <= my; ++j) {
            const double dy = ygrd(j, 3);
            if (mx < 1) {
                continue;
            }
            const ImbalanceRow row{iobs.ptr(1, j, k),     xgrd.ptr(1, 3),
                                   gmx.ptr(1 - ox, j, k), ru.ptr(1 - ox, j, k),
                                   gmx.ptr(1, j, k),      ru.ptr(1, j, k),
                                   gmy.ptr(1, j - oy, k), rv.ptr(1, j - oy, k),
                                   gmy.ptr(1, j, k),      rv.ptr(1, j, k),
                                   gmz.ptr(1, j, k - oz), rw.ptr(1, j, k - oz),
                                   gmz.ptr(1, j, k),      rw.ptr(1, j, k),
                                   gmc.ptr(1, j, k),      r.ptr(1, j, k, 1),
                                   r.ptr(1, j, k, 2),     sourced ? source.ptr(1, j, k) : nullptr};
            row_kernel(mx, row, dy, dz, step, div.ptr(1, j, k));
        }
    }

    const View<const double, 3> residual = div;
    k3d_module_resid::clresid(resid, blk, 1, 0, iobs, residual);
    k3d_module_rsdprf::setrsdprf(rsdprf, blk, 1, 0, iobs, residual);
    if (dbg.on(16)) {
        prt_array_real(dbg.at(), "div/k3d_cldvdt", blk, residual);
    }
}

} // namespace ut
