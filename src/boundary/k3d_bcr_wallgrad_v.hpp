// Tangential velocity gradients on the faces of boundary regions, for the strain rate of the
// large-eddy viscosity.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// For every region face (region face walk, directions with ghost cells) and each velocity
// component parallel to the face: on a no-slip region (iv = 1 or 4) the one-sided gradient
// (V_t at the fluid cell - vbnd(t)) 2 s / width of the fluid cell along the face normal,
// s = +1 with the fluid above the face and -1 below; on any other region 0. The value goes to
// slot 1 (fluid below the face) or slot 2 (fluid above) of the gradient array at the face's
// index along its normal and at the listed face or cell indices across it:
//   x faces: dv/dx over y faces j1..j2 and cells k1+1..k2, dw/dx over cells j1+1..j2 and z
//            faces k1..k2;
//   y faces: du/dy over x faces i1..i2, cells k1+1..k2; dw/dy over cells i1+1..i2, z faces
//            k1..k2;
//   z faces: du/dz over x faces i1..i2, cells j1+1..j2; dv/dz over cells i1+1..i2, y faces
//            j1..j2.
// A no-slip gradient is written only when the direction along which the component is taken
// across the face has ghost cells. u, v, w: face velocities over the extended grid (index i
// the upper face of cell i). Gradient arrays over (0:mx+1, 0:my+1, 0:mz+1, 1:2); nothing else
// is written, and no entry outside the arrays is read or written.
void k3d_bcr_wallgrad_v(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                        View<const double, 2> zgrd, View<const double, 3> u,
                        View<const double, 3> v, View<const double, 3> w, View<double, 4> g_uy,
                        View<double, 4> g_vx, View<double, 4> g_vz, View<double, 4> g_wy,
                        View<double, 4> g_wx, View<double, 4> g_uz, const BoundaryTable& tb);

} // namespace ut
