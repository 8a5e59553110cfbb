#include "transport/k3d_clblkflx.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "geometry/face_fraction_kernels.hpp"

#include <cmath>

namespace ut {

namespace {

// Distance from node f to node f+1 in a grid table.
constexpr int node_distance_column = 4;
// An open-area fraction below this counts as a closed face.
constexpr double closed_face = 1.0e-20;

// One direction d (1 x, 2 y, 3 z) of the surface transport: gm, f and grd belong to d, and
// (sx, sy, sz) is the unit step along d.
void surface_transport_pass(int d, int mx, int my, int mz, View<const double, 3> gm,
                            View<const double, 3> f, View<const double, 2> grd,
                            View<const double, 4> v, View<const double, 4> snorm,
                            View<double, 4> out) {
    const int sx = d == 1 ? 1 : 0;
    const int sy = d == 2 ? 1 : 0;
    const int sz = d == 3 ? 1 : 0;
    for (int k = 1; k <= mz + sz; ++k) {
        for (int j = 1; j <= my + sy; ++j) {
            for (int i = 1; i <= mx + sx; ++i) {
                const int il = i - sx;
                const int jl = j - sy;
                const int kl = k - sz;
                const double f_lower = f(il, jl, kl);
                const double f_upper = f(i, j, k);
                const double gm_lower = gm(il, jl, kl);
                const double gm_upper = gm(i, j, k);
                // The flow leaves the cell away from a closed face.
                if (!((f_lower < 0.0 && gm_upper < closed_face) ||
                      (f_upper > 0.0 && gm_lower < closed_face))) {
                    continue;
                }
                const double n1 = snorm(i, j, k, 1);
                const double n2 = snorm(i, j, k, 2);
                const double n3 = snorm(i, j, k, 3);
                const double vn = n1 * v(i, j, k, 1) + n2 * v(i, j, k, 2) + n3 * v(i, j, k, 3);
                const double w = v(i, j, k, d) - snorm(i, j, k, d) * vn;
                const double r = 0.5 * std::abs(gm_upper * f_upper + gm_lower * f_lower) * w;
                const int c = sx * i + sy * j + sz * k;
                out(il, jl, kl, d) += r / grd(c - 1, node_distance_column);
                out(i, j, k, d) += r / grd(c, node_distance_column);
            }
        }
    }
}

} // namespace

void k3d_clblkflx(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                  View<const double, 2> zgrd, View<const double, 3> fx, View<const double, 3> fy,
                  View<const double, 3> fz, View<const double, 4> v, View<double, 4> out,
                  const k3d_module_fv::FvData& fv, View<double, 4> snorm,
                  const std::array<int, 6>& bcdom, const ProcessData& pd,
                  const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    k3d_module_fv::fv_srf_normal(blk, fv, xgrd, ygrd, zgrd, snorm);
    k3d_bcg_vec3(blk, snorm, bcdom, pd, indcmm);

    if (ngx > 0) {
        surface_transport_pass(1, mx, my, mz, fv.gmx.cview(), fx, xgrd, v, snorm, out);
    }
    if (ngy > 0) {
        surface_transport_pass(2, mx, my, mz, fv.gmy.cview(), fy, ygrd, v, snorm, out);
    }
    if (ngz > 0) {
        surface_transport_pass(3, mx, my, mz, fv.gmz.cview(), fz, zgrd, v, snorm, out);
    }
}

} // namespace ut
