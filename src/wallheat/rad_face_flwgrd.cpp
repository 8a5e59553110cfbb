/*
 * Marks the wall faces of one face direction that border a fluid cell, side by side, and fills in
 * their surface temperatures where the region prescribes them. Each region of the boundary table
 * is walked in turn through walk_region_faces and for_each_face_cell, so a later region overwrites
 * an earlier one at the same face and side.
 */
#include "wallheat/rad_face_flwgrd.hpp"

#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>

namespace ut {

void rad_face_flwgrd(BlockExtents blk, int d, View<const int, 3> iobs, View<const double, 3> values,
                     View<double, 4> w, View<int, 4> m, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // m is cleared before anything else, so a face that no region reaches carries no mark. w is
    // not cleared.
    std::fill(m.flat().begin(), m.flat().end(), 0);
    const std::array<int, 3> ng{ngx, ngy, ngz};
    // A direction without ghost layers has no wall faces, and a d outside 1..3 would index ng out
    // of range; both return with m all zero.
    if (d < 1 || d > 3 || ng[d - 1] <= 0) {
        return;
    }
    const int a = d - 1;
    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const int it = tb.kndbnd(3, b);
        const double tbnd = tb.tbnd(b);
        walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
            // A hand-made table could put a face beyond the arrays; the reader never does.
            if (!face_position_inside(rf, box)) {
                return;
            }
            // The region's side sign picks the component: side > 0 gives s = 2, and 0 or a
            // negative side gives s = 1.
            const int s = rf.side > 0 ? 2 : 1;
            for_each_face_cell(rf, box, [&](const std::array<int, 3>& cell) {
                if (iobs(cell[0], cell[1], cell[2]) <= 0) {
                    return;
                }
                // The face index is the fluid cell's index with its component along direction a
                // replaced by rf.face.
                const std::array<int, 3> f = with_index(cell, a, rf.face);
                switch (it) {
                case 1:
                case 3:
                    m(f[0], f[1], f[2], s) = 1;
                    w(f[0], f[1], f[2], s) = tbnd;
                    break;
                case 2:
                    m(f[0], f[1], f[2], s) = 1;
                    w(f[0], f[1], f[2], s) = values(cell[0], cell[1], cell[2]);
                    break;
                // Only tbnd > 0 counts as prescribed here; for example, tbnd = 0 marks the face -1
                // and leaves w untouched.
                case 4:
                    if (tbnd > 0.0) {
                        m(f[0], f[1], f[2], s) = 1;
                        w(f[0], f[1], f[2], s) = tbnd;
                    } else {
                        m(f[0], f[1], f[2], s) = -1;
                    }
                    break;
                default:
                    break;
                }
            });
        });
    }
}

} // namespace ut
