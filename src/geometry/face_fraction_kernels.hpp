// Quantities derived from the open-area fractions gmx, gmy, gmz of the fraction module: the
// unit surface normal of a cell, a packed three-component copy of the face fractions, and the
// open fractions of the faces of the staggered control volumes of the three momenta.
//
// Every routine reads the fractions of `fv`, writes only the arrays it is given, and leaves
// the entries outside the ranges stated below as they were passed. Arrays span the extended
// grid (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz); the grid tables have rows -1..m+2 and
// their column 3 is the cell width. In a direction of one cell (ghost width 0) the neighbour
// of a cell along that direction is the cell itself.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"

namespace ut::k3d_module_fv {

// Unit normal of the obstacle surface inside each interior cell: the open areas of the upper
// faces minus those of the lower faces, (dgmx*dy*dz, dgmy*dx*dz, dgmz*dx*dy), scaled to
// length 1. It points from the more closed towards the more open side, out of the obstacle
// into the air; a cell whose opposite faces are equally open gets the zero vector, and a
// direction of one cell contributes 0. snorm has 3 components; ghost cells are not written.
void fv_srf_normal(BlockExtents blk, const FvData& fv, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<double, 4> snorm);

// Whether any interior cell holds a sub-grid surface: a wall area swlr(1) or a roof and
// ground area swlr(2) + swlr(3) above 0. Without one the sub-grid wall terms are all zero.
bool has_subgrid_surface(BlockExtents blk, const FvData& fv);

// gm3(.,.,.,1..3) = gmx, gmy, gmz over the whole extended grid.
void fv_get_gmxyz(BlockExtents blk, const FvData& fv, View<double, 4> gm3);

// Open fractions of the upper faces of the staggered control volume of the x momentum on face
// i (from the centre of cell i to the centre of cell i+1), for i = 1-cx..mx (cx = min(1, ngx))
// and every j, k of the extended grid: fx the plain mean of gmx(i) and gmx(i+cx), the fraction
// at the centre of cell i+1; fy and fz the means of gmy and gmz of cells i and i+cx weighted by
// their x widths, since the control volume covers half of each.
void fv_stgfrac_u(BlockExtents blk, const FvData& fv, View<const double, 2> xgrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz);

// The same for the y momentum: j = 1-cy..my, every i and k; fy the plain mean of gmy, fx and
// fz weighted by the y widths.
void fv_stgfrac_v(BlockExtents blk, const FvData& fv, View<const double, 2> ygrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz);

// The same for the z momentum: k = 1-cz..mz, every i and j; fz the plain mean of gmz, fx and
// fy weighted by the z widths.
void fv_stgfrac_w(BlockExtents blk, const FvData& fv, View<const double, 2> zgrd,
                  View<double, 3> fx, View<double, 3> fy, View<double, 3> fz);

} // namespace ut::k3d_module_fv
