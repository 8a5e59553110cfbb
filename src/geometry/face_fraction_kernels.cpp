/*
 * Derives several quantities from the face open fractions of the fraction module: a unit surface
 * normal per cell, a packed copy of the fractions, a test for sub-grid surfaces, and the staggered
 * face fractions of the three momenta. The three stgfrac routines differ only in the direction
 * they pass to one shared kernel. That direction picks the loop range, the neighbour offset and
 * the width table. Every routine reads fv and the grid tables and writes only its output arrays,
 * so once the fractions are set the routines can run in any order.
 */
#include "geometry/face_fraction_kernels.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut::k3d_module_fv {

namespace {

// Column of the grid tables that holds the cell width.
constexpr int width_column = 3;

// Staggered fractions of the momentum of direction d (0 x, 1 y, 2 z): out[d] the plain mean
// of the two faces that bound cell m+c along d, out[e] for the two other directions the mean
// of cells m and m+c weighted by their widths along d.
void staggered_fractions(int d, const std::array<int, 3>& m, const std::array<int, 3>& ng,
                         const FvData& fv, View<const double, 2> grd,
                         const std::array<View<double, 3>, 3>& out) {
    // c is 1 with ghost layers and 0 without. With c = 0 the neighbour m+c is the cell itself, the
    // two widths and fractions coincide, and both means reduce to that cell's own fraction.
    const int c = std::min(1, ng[d]);
    std::array<int, 3> lo{1 - ng[0], 1 - ng[1], 1 - ng[2]};
    std::array<int, 3> hi{m[0] + ng[0], m[1] + ng[1], m[2] + ng[2]};
    // Along d the loop stops at m so that cell a+c (at most m+1) stays inside the extended grid.
    // Across d it runs over the whole extended grid.
    lo[d] = 1 - c;
    hi[d] = m[d];
    std::array<int, 3> off{0, 0, 0};
    off[d] = c;
    const std::array<View<const double, 3>, 3> gm{fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                const std::array<int, 3> here{i, j, k};
                const int a = here[d];
                // The widths of cells a and a+c come from the table of direction d. For example,
                // widths 1 and 3 with fractions 0.2 and 0.6 give a cross fraction of
                // (0.2*1+0.6*3)/4 = 0.5, while the own-direction fraction is the plain mean 0.4.
                const double wa = grd(a, width_column);
                const double wb = grd(a + c, width_column);
                const int ib = i + off[0];
                const int jb = j + off[1];
                const int kb = k + off[2];
                for (int e = 0; e < 3; ++e) {
                    const double ga = gm[e](i, j, k);
                    const double gb = gm[e](ib, jb, kb);
                    out[e](i, j, k) = e == d ? 0.5 * (ga + gb) : (ga * wa + gb * wb) / (wa + wb);
                }
            }
        }
    }
}

} // namespace

bool has_subgrid_surface(BlockExtents blk, const FvData& fv) {
    // Empty areas are zeros everywhere.
    const int k_last = fv.swlr.size() > 0 ? blk.mz : 0;
    // When swlr is empty, k_last is 0, the loop body never runs and the answer is false.
    for (int k = 1; k <= k_last; ++k) {
        for (int j = 1; j <= blk.my; ++j) {
            for (int i = 1; i <= blk.mx; ++i) {
                if (fv.swlr(i, j, k, 1) > 0.0 || fv.swlr(i, j, k, 2) + fv.swlr(i, j, k, 3) > 0.0) {
                    return true;
                }
            }
        }
    }
    return false;
}

void fv_srf_normal(BlockExtents blk, const FvData& fv, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<double, 4> snorm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Each offset is 0 in a direction without ghost layers, so that component's difference, and
    // with it the normal component, is 0 there.
    const int cx = std::min(1, ngx);
    const int cy = std::min(1, ngy);
    const int cz = std::min(1, ngz);
    for (int k = 1; k <= mz; ++k) {
        const double dz = zgrd(k, width_column);
        for (int j = 1; j <= my; ++j) {
            const double dy = ygrd(j, width_column);
            for (int i = 1; i <= mx; ++i) {
                const double dx = xgrd(i, width_column);
                // Each component is the upper face fraction minus the lower one, times the face
                // area. For example, gmx = 1 on face i and 0 on face i-1 with dy = dz = 2 gives nx
                // = 4, and with ny = nz = 0 the unit normal is (1, 0, 0).
                const double nx = (fv.gmx(i, j, k) - fv.gmx(i - cx, j, k)) * dy * dz;
                const double ny = (fv.gmy(i, j, k) - fv.gmy(i, j - cy, k)) * dx * dz;
                const double nz = (fv.gmz(i, j, k) - fv.gmz(i, j, k - cz)) * dx * dy;
                // The floor keeps a cell without a surface (equally open opposite faces) at
                // the zero vector instead of dividing by zero.
                const double s = std::max(std::sqrt(nx * nx + ny * ny + nz * nz), 1.0e-20);
                snorm(i, j, k, 1) = nx / s;
                snorm(i, j, k, 2) = ny / s;
                snorm(i, j, k, 3) = nz / s;
            }
        }
    }
}

void fv_get_gmxyz(BlockExtents blk, const FvData& fv, View<double, 4> gm3) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The loops include the ghost layers, so gm3 and the fractions must both span the extended
    // grid in all three directions.
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                gm3(i, j, k, 1) = fv.gmx(i, j, k);
                gm3(i, j, k, 2) = fv.gmy(i, j, k);
                gm3(i, j, k, 3) = fv.gmz(i, j, k);
            }
        }
    }
}

void fv_stgfrac_u(BlockExtents blk, const FvData& fv, View<const double, 2> xgrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    staggered_fractions(0, {mx, my, mz}, {ngx, ngy, ngz}, fv, xgrd, {fx, fy, fz});
}

void fv_stgfrac_v(BlockExtents blk, const FvData& fv, View<const double, 2> ygrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    staggered_fractions(1, {mx, my, mz}, {ngx, ngy, ngz}, fv, ygrd, {fx, fy, fz});
}

void fv_stgfrac_w(BlockExtents blk, const FvData& fv, View<const double, 2> zgrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    staggered_fractions(2, {mx, my, mz}, {ngx, ngy, ngz}, fv, zgrd, {fx, fy, fz});
}

} // namespace ut::k3d_module_fv
