// Hyperplane lists: the interior cells ordered by their hyperplane number s = i+j+k, so that
// the triangular sweeps of the incomplete factorisations can run wavefront by wavefront (all
// cells of one hyperplane depend only on cells of earlier hyperplanes).
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Lists of the conjugate-gradient path, built once in the input phase. `icelhp`
// (1..mx*my*mz) receives the interior cells as solver rows (SolverBox::row): first the fluid
// cells (iobs >= 1) hyperplane by hyperplane for s = 3 .. mx+my+mz, then the other cells in
// the same way; within one hyperplane and group the order is k outermost, then j, then i.
// `lhypln` (1..mx+my+mz, 1..2): lhypln(s, g) is the position in `icelhp` of the last cell of
// group g (1 fluid, 2 other) with i+j+k <= s; entries s = 1, 2 are 0, column 2 continues the
// positions after the last fluid cell. `mhp` is the capacity of one hyperplane; below
// min(mx my, my mz, mz mx): "### program error -1- (k3d_list_hypln)" on standard output and
// stop code 999. The ghost widths only locate the interior in `iobs`.
void sld_list_hypln(BlockExtents blk, int mhp, View<const int, 3> iobs, View<int, 1> icelhp,
                    View<int, 2> lhypln);

// Lists of the flagged cells (flag > 0) of a block of mx x my x mz interior cells whose flags
// are given with the block's ghost widths: `cells` (1..mx*my*mz) receives the cell numbers
// i + (mx+2)(j-1) + (mx+2)(my+2)(k-1) hyperplane by hyperplane (k, j, i order within one),
// zeros after them; `hyperplanes` (1..mx+my+mz) the running end positions (entries 1, 2 are
// 0). Unflagged cells are not listed. Capacity below min(my mz, mx mz, mx my): the same
// program error and stop as above.
void k3d_list_hypln(BlockExtents blk, int mhp, View<const int, 3> flags, View<int, 1> cells,
                    View<int, 1> hyperplanes);

} // namespace ut
