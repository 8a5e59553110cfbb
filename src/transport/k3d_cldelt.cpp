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

// The inputs of the stability number along a row of cells; the faces of each direction are
// the cell's upper face and the face `o` entries lower (o = 0: the upper face twice).
struct RateRow {
    const double *gx_lo, *ru_lo, *gx, *ru;
    const double *gy_lo, *rv_lo, *gy, *rv;
    const double *gz_lo, *rw_lo, *gz, *rw;
    const double* wx; // cell widths in x, from the cell below the first
    const double *amu, *mut, *r1;
};

// The stability number of each of n cells along a row into s, as k3d_cldelt forms it; cells
// that are not fluid get a number too, which the caller does not read.
template <bool Eddy>
void rate_row(int n, const RateRow& w, double dy, double dymin, double dz, double dzmin, double c,
              double sx, double sy, double sz, double* __restrict s) {
    const RateRow q = w;
    for (int i = 0; i < n; ++i) {
        const double dx = q.wx[i + 1];
        // The smallest of the three widths, the first of equal ones (as std::min of a list).
        double dxmin = q.wx[i];
        if (q.wx[i + 1] < dxmin) {
            dxmin = q.wx[i + 1];
        }
        if (q.wx[i + 2] < dxmin) {
            dxmin = q.wx[i + 2];
        }
        const double adv =
            std::max(std::fabs(q.gx[i] * q.ru[i]), std::fabs(q.gx_lo[i] * q.ru_lo[i])) / dx +
            std::max(std::fabs(q.gy[i] * q.rv[i]), std::fabs(q.gy_lo[i] * q.rv_lo[i])) / dy +
            std::max(std::fabs(q.gz[i] * q.rw[i]), std::fabs(q.gz_lo[i] * q.rw_lo[i])) / dz;
        const double visc = sx * std::max(q.gx[i], q.gx_lo[i]) / (dxmin * dxmin) +
                            sy * std::max(q.gy[i], q.gy_lo[i]) / (dymin * dymin) +
                            sz * std::max(q.gz[i], q.gz_lo[i]) / (dzmin * dzmin);
        const double mut = Eddy ? q.mut[i] : 0.0;
        s[i] = (adv + c * (q.amu[i] + mut) * visc) / q.r1[i];
    }
}

// Cells of a row formed at a time.
constexpr int rate_chunk = 256;

} // namespace

void k3d_cldelt(BlockExtents blk, int intstp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> rmut, View<const int, 3> iobs,
                double& dt, const RunControl& rc, View<const double, 3> gmx,
                View<const double, 3> gmy, View<const double, 3> gmz, const ProcessData& pd,
                std::array<int, 3>* smax_cell) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const double dtsafe = rc.dtlim(1, 0);
    const double dtmax = rc.dtlim(2, 0);
    // Without an eddy viscosity (empty rmut) it is 0.
    const bool eddy = rmut.size() > 0;
    std::array<int, 3> at{0, 0, 0};
    if (intstp == -1) {
        dt = dtmax;
        if (smax_cell != nullptr) {
            *smax_cell = at;
        }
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

    // The numbers of a row are formed first (the fluid cells read), then their largest taken
    // in the order of the cells.
    double smax = smallest_rate;
    const auto rates = eddy ? rate_row<true> : rate_row<false>;
    double s[rate_chunk];
    for (int k = 1; k <= mz; ++k) {
        const double dz = zgrd(k, 3);
        const double dzmin = smallest_width(zgrd, k);
        for (int j = 1; j <= my; ++j) {
            const double dy = ygrd(j, 3);
            const double dymin = smallest_width(ygrd, j);
            for (int i0 = 1; i0 <= mx; i0 += rate_chunk) {
                const int n = std::min(rate_chunk, mx - i0 + 1);
                const RateRow row{gmx.ptr(i0 - ox, j, k),
                                  ru.ptr(i0 - ox, j, k),
                                  gmx.ptr(i0, j, k),
                                  ru.ptr(i0, j, k),
                                  gmy.ptr(i0, j - oy, k),
                                  rv.ptr(i0, j - oy, k),
                                  gmy.ptr(i0, j, k),
                                  rv.ptr(i0, j, k),
                                  gmz.ptr(i0, j, k - oz),
                                  rw.ptr(i0, j, k - oz),
                                  gmz.ptr(i0, j, k),
                                  rw.ptr(i0, j, k),
                                  xgrd.ptr(i0 - 1, 3),
                                  amu.ptr(i0, j, k),
                                  eddy ? rmut.ptr(i0, j, k) : nullptr,
                                  r.ptr(i0, j, k, 1)};
                rates(n, row, dy, dymin, dz, dzmin, c, sx, sy, sz, s);
                const int* fluid = iobs.ptr(i0, j, k);
                // As std::max(smax, s): a number takes the place only when it is larger.
                for (int i = 0; i < n; ++i) {
                    if (fluid[i] >= 1 && smax < s[i]) {
                        smax = s[i];
                        at = {i0 + i, j, k};
                    }
                }
            }
        }
    }

    k3d_m_maxr(pd, std::span<double>(&smax, 1));
    dt = std::min(dtmax, dtsafe / smax);
    if (smax_cell != nullptr) {
        if (at[0] > 0) {
            at = {pd.ista + at[0] - 1, pd.jsta + at[1] - 1, pd.ksta + at[2] - 1};
        }
        *smax_cell = at;
    }
}

} // namespace ut
