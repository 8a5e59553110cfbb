// Region velocities: the normal face momenta on the faces of the boundary regions and on the
// symmetric domain faces, and the face velocity that the advection of a momentum component
// sees on region faces.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Imposes the boundary values of the face momenta ru, rv, rw (x, y, z faces, extended grid).
//
// First the symmetric domain faces (code 2) of each direction with ghost layers: the normal
// momentum on that domain face is set to 0 over the interior cells. Then every face of every
// region of `tb` by the region face walk (later writes stand), with m the momentum of the
// face's direction d, g and f component d of `g` and `f`, face fc, neighbour face n and fluid
// cell P:
//  - velocity class 2 (iv 2 or 4): m(fc) = m(n) + c3 (g(fc) - g(n)) f(n), c3 = 1 on a
//    fixed-pressure region (ip 3), else 0;
//  - velocity class 1: m(fc) = r(P) vbnd(d);
//  - then f(fc) = f(n).
// `g` holds the face force terms (pressure gradient plus body force) saved at the faces of
// the fixed-pressure regions and their neighbour faces, `f` the face factor that turns a face
// force into a momentum change over the step (both three components over the extended grid,
// component d on the faces normal to d; both cleared at the initial state); `r` is the current
// density level. A direction without ghost layers is left alone.
void k3d_bcr_setvel(BlockExtents blk, View<const double, 4> g, View<double, 4> f,
                    View<const double, 3> r, View<double, 3> ru, View<double, 3> rv,
                    View<double, 3> rw, const BoundaryTable& tb);

// Adjusts, on the region faces normal to direction idir (1 x, 2 y, 3 z), the face velocity vel
// (extended grid) before that momentum component is advected. `entry` is a work field of the
// same extent that receives the values on entry. On each face of a class-2 region (iv 2 or 4)
// with fluid side s, vel = s min(0, s entry): a velocity leaving the fluid through the face
// stays, one entering the fluid from the region becomes 0; on each face of a class-1 region
// vel = entry, which undoes an earlier region's change on a shared face. An idir outside
// 1..3, or a direction without ghost layers, leaves vel unchanged.
void k3d_bcr_advvel(BlockExtents blk, int idir, View<double, 3> vel, View<double, 3> entry,
                    const BoundaryTable& tb);

} // namespace ut
