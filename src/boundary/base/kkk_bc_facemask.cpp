#include "boundary/base/kkk_bc_facemask.hpp"

#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

void kkk_bc_facemask(int id, BlockExtents blk, View<const int, 3> icell, View<double, 3> fx,
                     View<double, 3> fy, View<double, 3> fz, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (tb.nbnd < 1) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> first{1 - ngx, 1 - ngy, 1 - ngz};
    const std::array<int, 3> last{mx + ngx, my + ngy, mz + ngz};
    const std::array<View<double, 3>, 3> face_field{fx, fy, fz};
    const auto inside = [&](int a, int index) { return index >= first[a] && index <= last[a]; };

    for (int b = 1; b <= tb.nbnd; ++b) {
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                // The fluid cell, or with id 0 the cell on the region's side of the face.
                const int examined = id != 0 ? rf.cell : 2 * rf.face + 1 - rf.cell;
                // A box that a hand-made table lets reach past the ghost layers is cut at
                // them, so that no entry outside the fields is read or written.
                if (!inside(a, rf.face) || !inside(a, examined)) {
                    return;
                }
                std::array<int, 3> lo{};
                std::array<int, 3> hi{};
                for (int e = 0; e < 3; ++e) {
                    lo[e] = std::max(rf.lo[e], first[e]);
                    hi[e] = std::min(rf.hi[e], last[e]);
                }
                lo[a] = 0;
                hi[a] = 0;
                const View<double, 3> f = face_field[a];
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            std::array<int, 3> cell{i, j, k};
                            std::array<int, 3> face{i, j, k};
                            cell[a] = examined;
                            face[a] = rf.face;
                            if (icell(cell[0], cell[1], cell[2]) == id) {
                                f(face[0], face[1], face[2]) = 1.0;
                            }
                        }
                    }
                }
            });
        }
    }
}

} // namespace ut
