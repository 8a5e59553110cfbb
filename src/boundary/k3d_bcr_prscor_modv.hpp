// Gradient of the pressure correction on the faces of the boundary regions, for the velocity
// correction.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// gx, gy, gz hold the gradient of the pressure correction p along x, y, z on the x, y, z faces
// (one value per face, extended grid). On every face of every region (table order; x, y, then
// z faces, a direction only when it has ghost cells) the value is replaced: 0 when the region
// closes the face to the pressure correction (ip = 2), otherwise 2*sigma*p(P)/width(P), the
// gradient between the fluid cell P and a zero correction on the face half a cell away
// (sigma +1 with the fluid above the face, -1 below). A later visit of a face overwrites an
// earlier one. Other faces are left as they are.
void k3d_bcr_prscor_modv(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                         View<const double, 2> zgrd, View<const double, 3> p, View<double, 3> gx,
                         View<double, 3> gy, View<double, 3> gz, const BoundaryTable& tb);

} // namespace ut
