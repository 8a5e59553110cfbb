// The Smagorinsky eddy viscosity of a large-eddy closure, rho (Cs Delta)^2 |S|, from the strain
// rate of the resolved velocity on the staggered grid. The time step of the flow run does not
// call it; a step that runs the large-eddy closure calls k3d_clsgs in place of the k-epsilon
// eddy viscosity.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"

namespace ut {

// Work fields of the strain rate, sized once (create): the six edge derivatives du/dy, dv/dx,
// dv/dz, dw/dy, dw/dx, du/dz over (0:mx+1, 0:my+1, 0:mz+1) with two copies per edge (copy 1
// serves the cell below the edge along the direction of differentiation, copy 2 the cell
// above), the cell sizes of the filter width and |S|^2 of the interior cells.
struct ClsgsWork {
    Array<double, 4> g_uy, g_vx, g_vz, g_wy, g_wx, g_uz;
    Array<double, 1> dx, dy, dz;
    Array<double, 3> s2;
    void create(BlockExtents blk);
};

// What the strain rate reads besides the velocities: the open-area fractions of the faces and
// the boundary regions (no-slip walls).
struct ClsgsContext {
    const k3d_module_fv::FvData& fv;
    const BoundaryTable& tb;
};

// a(1..n) = value; nothing when n < 1.
void k3d_setval(View<double, 1> a, double value, int n);

// |S|^2 = 2 S_ij S_ij of the interior cells into s2:
//  1. edge derivatives of the tangential velocities, both copies, in every plane whose two
//     directions have ghost cells (zero in the other planes);
//  2. at no-slip region faces the one-sided wall gradients (k3d_bcr_wallgrad_v) in the copy
//     that serves the fluid cell;
//  3. a derivative that differences the velocity on a closed face (open fraction below 1e-20)
//     is 0;
//  4. s2 = 0.25 sum over the twelve edges of the cell of (cross-derivative sum)^2
//     + 2 (D11^2 + D22^2 + D33^2), D11 = (u(i) - u(i-1))/dx(i) unless a face is closed, and
//     likewise D22, D33; a direction of one cell has no normal derivative (its only face has
//     no partner in the grid).
// u, v, w: face velocities over the extended grid, ghost layers filled.
void k3d_clvgrd(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> u, View<const double, 3> v,
                View<const double, 3> w, View<double, 3> s2, ClsgsWork& work,
                const ClsgsContext& ctx);

// rmut = r (csmag Delta)^2 sqrt(|S|^2) on the interior cells (ghost cells are not written),
// Delta = (dx dy dz)^(1/nd) over the nd directions with ghost cells, a direction of one cell
// counting 1.0 (Delta = 1 with none). r: the density.
void k3d_clsgs(BlockExtents blk, double csmag, View<const double, 2> xgrd,
               View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
               View<const double, 3> u, View<const double, 3> v, View<const double, 3> w,
               View<double, 3> rmut, ClsgsWork& work, const ClsgsContext& ctx);

} // namespace ut
