// Region coefficients of the implicit transport operator: the conductance between a region
// face and the centre of its fluid cell.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// For every region (table order) and every face of it in a direction with ghost cells (the
// region face walk), with P the fluid cell of the face: C_d(f, slot) = D(P) * e at the
// transverse indices of every cell across the face, e = 0 when the region's flag of this
// variable kind (column `kind` of the flags: 2 iv, 3 it, 4 iy, 5 ik) is 2 and 2 / width(P)
// otherwise; D = d1 for x and y faces, d2 for z faces; slot 1 when P lies below the face, 2
// when above. cx, cy, cz span (0:mx+1, 0:my+1, 0:mz+1, 1:2); only region-face entries are
// written (a later region overwrites). No failure.
void k3d_bcr_implicit(BlockExtents blk, int kind, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 3> d1, View<const double, 3> d2, View<double, 4> cx,
                      View<double, 4> cy, View<double, 4> cz, const BoundaryTable& tb);

} // namespace ut
