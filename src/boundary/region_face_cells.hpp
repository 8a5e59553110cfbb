// The cells across one visited region face, for the region kernels that work on the field
// arrays: the index box of the arrays, the test that a face position lies in it, and the loop
// over the cells across the face cut to it.
//
// The walk itself (region_faces.hpp) knows nothing of the arrays; with a table as the
// boundary-condition reader leaves it and two ghost layers every index lies inside. The cut
// keeps a direction with a single cell (no ghost layers) and a hand-made table from reaching
// cells or faces that the arrays do not hold.
#pragma once

#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

// Inclusive index range per direction (i, j, k) of the arrays a kernel reads and writes.
struct RegionIndexBox {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    bool contains(int axis, int index) const { return index >= lo[axis] && index <= hi[axis]; }
};

// The extended grid: 1-ng..m+ng per direction.
inline RegionIndexBox extended_index_box(BlockExtents blk) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    return {{1 - ngx, 1 - ngy, 1 - ngz}, {mx + ngx, my + ngy, mz + ngz}};
}

// Whether the face, its fluid cell and its neighbour face all lie in the box along the face's
// direction.
inline bool face_position_inside(const RegionFace& rf, const RegionIndexBox& box) {
    const int a = rf.dir - 1;
    return box.contains(a, rf.face) && box.contains(a, rf.cell) && box.contains(a, rf.next);
}

// Calls cell(std::array<int, 3> idx) for every cell across the face rf (idx[dir - 1] is the
// fluid cell), the first of the two other indices running fastest; cells across the face that
// lie outside the box are left out.
template <typename Cell>
void for_each_face_cell(const RegionFace& rf, const RegionIndexBox& box, Cell&& cell) {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    for (int e = 0; e < 3; ++e) {
        lo[e] = std::max(rf.lo[e], box.lo[e]);
        hi[e] = std::min(rf.hi[e], box.hi[e]);
    }
    const int a = rf.dir - 1;
    lo[a] = rf.cell;
    hi[a] = rf.cell;
    std::array<int, 3> idx{};
    for (idx[2] = lo[2]; idx[2] <= hi[2]; ++idx[2]) {
        for (idx[1] = lo[1]; idx[1] <= hi[1]; ++idx[1]) {
            for (idx[0] = lo[0]; idx[0] <= hi[0]; ++idx[0]) {
                cell(static_cast<const std::array<int, 3>&>(idx));
            }
        }
    }
}

// The index triple idx with its component along axis replaced by value.
inline std::array<int, 3> with_index(std::array<int, 3> idx, int axis, int value) {
    idx[axis] = value;
    return idx;
}

} // namespace ut
