// Region face mask: opens (sets to 1.0) the entries of three face fields on the faces of the
// boundary regions whose adjoining cell carries a given value of an integer cell flag. Used
// where face fractions follow the cell flag instead of the porous-body data: at start-up with
// flag value 1 on the open-area fractions, and by the solid conduction with flag value 0.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Visits every face of every region of `tb` (table order; x, y, then z faces; a direction
// only when its ghost width is positive) by the region face walk. The cell examined is the
// cell on the fluid side of the face when id is not 0, and the cell on the region's side when
// id is 0; where icell of that cell equals id, the face field of the face's direction is set
// to 1.0 at that face (fx(f, j, k), fy(i, f, k), fz(i, j, f)). No entry is ever cleared; the
// flags of the regions are not looked at. icell, fx, fy, fz span the extended grid; faces and
// cells of a region box that reach beyond it are left out.
void kkk_bc_facemask(int id, BlockExtents blk, View<const int, 3> icell, View<double, 3> fx,
                     View<double, 3> fy, View<double, 3> fz, const BoundaryTable& tb);

} // namespace ut
