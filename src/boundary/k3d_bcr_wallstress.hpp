// Wall shear stress of the boundary regions on the two velocity components tangential to a
// region face, for the viscous term of the momentum equations.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"

namespace ut {

// Component of the wall record `wstr` (extended grid x 6) that holds part `part` (1 the stress
// on the first tangential component, 2 on the second, 3 the mark) of slot `slot` (1 the fluid
// cell lies below the wall face, 2 above it).
constexpr int wallstress_component(int slot, int part) {
    return slot + 2 * (part - 1);
}

// Clears wstr and fills it on every face normal to direction d (1 x, 2 y, 3 z) of every
// region of `tb`, in table order (a later region overwrites an earlier one). Along d the
// record sits at the wall's face index, across it at the indices of the fluid cell. The
// tangential components of d, in axis order: (v, w) for d = 1, (u, w) for 2, (u, v) for 3.
//
// The region's iv selects the tangential condition: no-slip (laminar stress
// 2*sigma*mue*(U_cell - vbnd)/width), free slip (0), or the log-law wall function from k, the
// density and the molecular viscosity of the fluid cell. The mark is 1.0 in every case;
// sigma is -1 for slot 1 and +1 for slot 2.
//
// mue: effective (molecular + eddy) viscosity per cell; amu: molecular viscosity per cell;
// r: density per cell; uf, vf, wf: the face velocities; k: turbulent kinetic energy per cell.
// Nothing happens beyond the clearing when d has no ghost cells (a single cell).
void k3d_bcr_wallstress(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                        View<const double, 2> zgrd, View<const double, 3> mue,
                        View<const double, 3> amu, View<const double, 3> r,
                        View<const double, 3> uf, View<const double, 3> vf,
                        View<const double, 3> wf, View<const double, 3> k, View<double, 4> wstr,
                        int d, const BoundaryTable& tb, const KeConstants& ke);

// The log-law wall stress on one tangential component: sigma*rho*|g*Uc|*(g*Uc), with
// g = u*/(|U| + 1e-20) and u*^2 = |vkappa*u_k*|U|/L|, u_k = cmu^(1/4)*sqrt(k) and
// L = ln(E*y*rho*u_k/amu), E = exp(vkappa*logb). uc is the component's velocity relative to
// the wall, umag the magnitude of the tangential relative velocity, y the wall distance.
double loglaw_wall_stress(double sigma, double rho, double amu, double k, double y, double uc,
                          double umag, const KeConstants& ke);

// The smallest value that the logarithm L of the log law may take (E*y+ at least e): it keeps
// u* finite where the wall coordinate falls into the viscous sublayer.
inline constexpr double loglaw_min_log = 1.0;

} // namespace ut
