// The radiative wall-face marker: for one direction, the faces of the boundary regions that
// border a fluid cell, marked in a two-sided integer field and given their temperatures where
// these are prescribed.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Two-sided face fields: over the extended grid with a last index s = 1..2, the side
// component (1: the air lies below the face, in the cell with the face's index; 2: above),
// one value per face of one direction at the face's index triple.
//
// Clears m, then, when direction d has ghost layers, visits every region in table order and
// every face of direction d that it has (the region walk of the boundary kernels) whose fluid
// cell has iobs > 0, and sets by the region's temperature flag it:
//   1 or 3: m = +1, w = tbnd;   2: m = +1, w = values at the fluid cell;
//   4: m = +1, w = tbnd when tbnd > 0; otherwise m = -1 and w is left as it was.
// A later region overrides an earlier one at the same face and side; w is not cleared.
// m = +1 thus marks a face of prescribed surface temperature, -1 one whose temperature the
// surface heat balance computes. Other flags leave the face unmarked.
void rad_face_flwgrd(BlockExtents blk, int d, View<const int, 3> iobs, View<const double, 3> values,
                     View<double, 4> w, View<int, 4> m, const BoundaryTable& tb);

} // namespace ut
