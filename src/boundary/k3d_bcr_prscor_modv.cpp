/*
 * Replaces the pressure-correction gradient on every region face with a boundary value. For each
 * region in table order and each direction, it walks the region's faces and drops any face whose
 * position falls outside the extended grid. Across the face, the region box is clipped to that
 * grid. Each fluid cell then writes, at the face's own index, either 0 or a one-sided gradient
 * built from its correction value.
 */
#include "boundary/k3d_bcr_prscor_modv.hpp"

#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

void k3d_bcr_prscor_modv(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                         View<const double, 2> zgrd, View<const double, 3> p, View<double, 3> gx,
                         View<double, 3> gy, View<double, 3> gz, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    // Extended index range of each axis, ghost cells included. For example, mx = 10 and ngx = 2
    // give cells -1..12.
    const std::array<int, 3> first{1 - ngx, 1 - ngy, 1 - ngz};
    const std::array<int, 3> last{mx + ngx, my + ngy, mz + ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<double, 3>, 3> grad{gx, gy, gz};

    for (int b = 1; b <= tb.nbnd; ++b) {
        // Column 1 of kndbnd is the region's pressure-correction code.
        const bool closed = tb.kndbnd(1, b) == 2;
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                // A box that reaches past the ghost layers is cut at them, so that no entry
                // outside the fields is read or written.
                if (rf.face < first[a] || rf.face > last[a] || rf.cell < first[a] ||
                    rf.cell > last[a]) {
                    return;
                }
                // The width comes from column 3 of the grid table of the fluid cell. For example,
                // side +1 and width 0.2 give coef 10, so p = 0.3 yields a gradient of 3.
                const double coef = 2.0 * rf.side / grid[a](rf.cell, 3);
                std::array<int, 3> lo{};
                std::array<int, 3> hi{};
                for (int e = 0; e < 3; ++e) {
                    lo[e] = std::max(rf.lo[e], first[e]);
                    hi[e] = std::min(rf.hi[e], last[e]);
                }
                // Along the normal, the loop is reduced to the single layer of fluid cells beside
                // the face.
                lo[a] = rf.cell;
                hi[a] = rf.cell;
                const View<double, 3> g = grad[a];
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            std::array<int, 3> face{i, j, k};
                            // The correction is read at the fluid cell, but the gradient is stored
                            // at the face index along the normal.
                            face[a] = rf.face;
                            g(face[0], face[1], face[2]) = closed ? 0.0 : coef * p(i, j, k);
                        }
                    }
                }
            });
        }
    }
}

} // namespace ut
