#include "transport/k3d_cldiv.hpp"
#include "common/block_extents.hpp"

#include <algorithm>

namespace ut {

void k3d_cldiv(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
               View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
               View<const double, 4> r, View<const double, 3> ru, View<const double, 3> rv,
               View<const double, 3> rw, View<const double, 3> source, View<double, 3> div,
               const RunControl& rc, View<const double, 3> gmx, View<const double, 3> gmy,
               View<const double, 3> gmz, View<const double, 3> gmc,
               k3d_module_resid::ResidData& resid, k3d_module_rsdprf::RsdprfData& rsdprf,
               DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto flat = div.flat();
    std::fill(flat.begin(), flat.end(), 0.0);

    // The implicit operator advances momentum with the momentum group's largest step.
    const double step = intstp == -1 ? rc.dtlim(2, 2) : dt;

    // Offset of the lower face; 0 in a one-cell direction, whose lower and upper faces are
    // then the same face and cancel.
    const int ox = std::min(ngx, 1);
    const int oy = std::min(ngy, 1);
    const int oz = std::min(ngz, 1);
    const bool sourced = source.size() > 0;

    for (int k = 1; k <= mz; ++k) {
        const double dz = zgrd(k, 3);
        for (int j = 1; j <= my; ++j) {
            const double dy = ygrd(j, 3);
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                const double dx = xgrd(i, 3);
                const double fx =
                    (gmx(i, j, k) * ru(i, j, k) - gmx(i - ox, j, k) * ru(i - ox, j, k)) / dx;
                const double fy =
                    (gmy(i, j, k) * rv(i, j, k) - gmy(i, j - oy, k) * rv(i, j - oy, k)) / dy;
                const double fz =
                    (gmz(i, j, k) * rw(i, j, k) - gmz(i, j, k - oz) * rw(i, j, k - oz)) / dz;
                const double accumulation = gmc(i, j, k) * (r(i, j, k, 1) - r(i, j, k, 2)) / step;
                div(i, j, k) = -dx * dy * dz *
                               (fx + fy + fz + accumulation + (sourced ? source(i, j, k) : 0.0));
            }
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
