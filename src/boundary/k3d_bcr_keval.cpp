/*
 * Puts the k and epsilon of the regions with ik 4 on the cells across their faces. The walk
 * records, per cell and face direction, a mark and the region's value pair in work;
 * impose_marked_ke then takes the marked cells to ak and flag, with aklw and aelw passed through.
 */
#include "boundary/k3d_bcr_keval.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// The k-epsilon flag of the regions that give k and epsilon.
constexpr int ik_given_values = 4;

} // namespace

void k3d_bcr_keval(BlockExtents blk, View<double, 4> ak, View<int, 3> flag, const BoundaryTable& tb,
                   double aklw, double aelw, RegionKeWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Marks are cleared on each call, so no marks from an earlier call carry over.
    std::fill(work.mark.flat().begin(), work.mark.flat().end(), 0);
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool given = tb.kndbnd(5, b) == ik_given_values;
        const double kb = tb.akbnd(1, b);
        const double eb = tb.akbnd(2, b);
        for (int d = 1; d <= 3; ++d) {
            walk_region_faces(tb, b, d, ng[d - 1], [&](const RegionFace& rf) {
                if (!face_position_inside(rf, box)) {
                    return;
                }
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    // At a cell reached by several regions the last one in table order decides: a
                    // later region without given values clears the mark, leaving its stored pair
                    // unmarked.
                    if (given) {
                        work.pair(p[0], p[1], p[2], 1) = kb;
                        work.pair(p[0], p[1], p[2], 2) = eb;
                        work.mark(p[0], p[1], p[2], d) = 1;
                    } else {
                        work.mark(p[0], p[1], p[2], d) = 0;
                    }
                });
            });
        }
    }
    impose_marked_ke(blk, 3, ak, flag, work, aklw, aelw);
}

} // namespace ut
