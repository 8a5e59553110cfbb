#include "transport/k3d_cldelt.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace ut {

namespace {

// Floor of the stability number: keeps dtsafe / S finite when the fluid is at rest or there
// is no fluid cell, so that the step is then dtmax.
constexpr double smallest_rate = 1e-20;

// Factor of the viscous part of the stability number when any diffusion term is computed.
constexpr double viscous_factor = 4.0;

double smallest_width(View<const double, 2> grd, int i) {
    return std::min({grd(i - 1, 3), grd(i, 3), grd(i + 1, 3)});
}

} // namespace

void k3d_cldelt(BlockExtents blk, int intstp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> rmut, View<const int, 3> iobs,
                double& dt, const RunControl& rc, View<const double, 3> gmx,
                View<const double, 3> gmy, View<const double, 3> gmz, const ProcessData& pd) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const double dtsafe = rc.dtlim(1, 0);
    const double dtmax = rc.dtlim(2, 0);
    // Without an eddy viscosity (empty rmut) it is 0.
    const bool eddy = rmut.size() > 0;
    if (intstp == -1) {
        dt = dtmax;
        return;
    }

    // The viscous part always uses the momentum viscosities, whichever switch turned it on.
    const double c = (rc.lvisc > 0 || rc.ldift > 0 || rc.ldifk > 0) ? viscous_factor : 0.0;

    // A one-cell direction has no viscous limit; its two faces are the same face.
    const double sx = std::min(mx, 2) - 1;
    const double sy = std::min(my, 2) - 1;
    const double sz = std::min(mz, 2) - 1;
    const int ox = std::min(ngx, 1);
    const int oy = std::min(ngy, 1);
    const int oz = std::min(ngz, 1);

    double smax = smallest_rate;
    for (int k = 1; k <= mz; ++k) {
        const double dz = zgrd(k, 3);
        const double dzmin = smallest_width(zgrd, k);
        for (int j = 1; j <= my; ++j) {
            const double dy = ygrd(j, 3);
            const double dymin = smallest_width(ygrd, j);
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                const double dx = xgrd(i, 3);
                const double dxmin = smallest_width(xgrd, i);
                const double adv = std::max(std::fabs(gmx(i, j, k) * ru(i, j, k)),
                                            std::fabs(gmx(i - ox, j, k) * ru(i - ox, j, k))) /
                                       dx +
                                   std::max(std::fabs(gmy(i, j, k) * rv(i, j, k)),
                                            std::fabs(gmy(i, j - oy, k) * rv(i, j - oy, k))) /
                                       dy +
                                   std::max(std::fabs(gmz(i, j, k) * rw(i, j, k)),
                                            std::fabs(gmz(i, j, k - oz) * rw(i, j, k - oz))) /
                                       dz;
                const double visc =
                    sx * std::max(gmx(i, j, k), gmx(i - ox, j, k)) / (dxmin * dxmin) +
                    sy * std::max(gmy(i, j, k), gmy(i, j - oy, k)) / (dymin * dymin) +
                    sz * std::max(gmz(i, j, k), gmz(i, j, k - oz)) / (dzmin * dzmin);
                const double mut = eddy ? rmut(i, j, k) : 0.0;
                const double s = (adv + c * (amu(i, j, k) + mut) * visc) / r(i, j, k, 1);
                smax = std::max(smax, s);
            }
        }
    }

    k3d_m_maxr(pd, std::span<double>(&smax, 1));
    dt = std::min(dtmax, dtsafe / smax);
}

} // namespace ut
