// Boundary regions on the diffusive face fluxes of the cell-centred scalars (temperature,
// mass fractions, k and epsilon). The diffusion operators fill both slices of every face flux
// from the interior values first; per pass direction these kernels then overwrite, on the
// faces of the boundary regions (region face walk, region_faces.hpp), the slice of the fluid
// side only: slice 1 when the fluid cell lies below the face (side sign -1), slice 2 when it
// lies above (+1). The flux is the coefficient times the gradient along the axis.
//
// A fixed value is taken to lie on the face, half a cell width from the centre of the fluid
// cell: the flux is sigma * 2 * D(cell) * (value in the cell - region value) / w(cell), w the
// cell width along the pass direction (column 3 of the grid table).
//
// Only the block of the pass direction d (1 x, 2 y, 3 z) runs, and only when that direction
// has ghost cells. Regions are taken in table order, so a later region decides on a face two
// regions share (an addition to the implicit coefficients is not undone). No kernel returns a
// value, reports a failure or tests its input: the boundary-condition reader and the boundary
// checks have validated the table.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Marker of a face without a radiative wall surface temperature.
inline constexpr double no_wall_surface_temperature = -1.0e20;

// k and epsilon. q the turbulence field and dif the diffusion coefficients of k and epsilon
// per cell (components 1 k, 2 epsilon read); flx the face fluxes, extended grid x 2 slices x at
// least 2 components. Region flag ik = 1: the flux to the region values akbnd over half a
// cell; any other ik: 0. Exactly the two components are set.
void k3d_bcr_difflx_ke(BlockExtents blk, int d, View<const double, 2> xgrd,
                       View<const double, 2> ygrd, View<const double, 2> zgrd,
                       View<const double, 4> q, View<const double, 4> dif, View<double, 5> flx,
                       const BoundaryTable& tb);

// Temperature. t the diffused temperature, alamt the conduction coefficient per cell, htcf
// the wall heat-transfer coefficients per cell and direction (component d read), exnr the
// per-cell factor from temperature to the diffused temperature (an empty one stands for 1.0),
// flt the face fluxes (extended
// grid x 2 slices), sdgn the implicit source coefficients of the temperature step (extended
// grid x (0..ns); only its first component, the temperature, lbound(3), is added to).
// By the region flag it, with K = alamt(cell), w = w(cell), T = t(cell):
//   1  sigma * 2K (T - tbnd) / w
//   3  sigma * min(2K/w, hbnd) * (T - tbnd)            (the smaller conductance acts)
//   4  sigma * h (T - exnr(cell) * Tw), h = htcf(cell, d), and sdgn(cell, temperature) +=
//      max(h - 2K/w, 0) once per visited face
//   any other value (2): 0
// tw holds the radiative wall surface temperature Tw of the faces of direction d (extended
// grid x 2 slots, the slot of the fluid side, no_wall_surface_temperature where a face has
// none), as the radiosity model supplies it. An empty view (the radiosity model off, as in
// this build) means no face has one. An it = 4 face without a surface temperature exchanges
// no heat: its flux is 0 and sdgn is left alone (a flux towards the -1.0e20 marker would
// swamp the temperature).
void k3d_bcr_difflx_t(BlockExtents blk, int d, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 3> t, View<const double, 3> alamt,
                      View<const double, 4> htcf, View<const double, 3> exnr, View<double, 4> flt,
                      View<double, 4> sdgn, const BoundaryTable& tb, View<const double, 4> tw = {});

// Mass fractions. ys the mass fractions and adfst their diffusion coefficients (ns
// components), acps the species heat capacities (ns components) and cpmx the mixture heat
// capacity per cell, with which the operator forms the interdiffusion correction; fltx, flty,
// fltz the corrections of the three directions (extended grid x 2 slices; only the one of
// direction d is touched); fls the species face fluxes (extended grid x 2 slices x ns).
// On every visited face the correction slice is set to 0. Region flag iy = 1 (and ns >= 1):
// fls = sigma * 2 * adfst(cell, c) * (ys(cell, c) - ysbnd(c)) / w(cell) for every species, and
// the correction slice becomes sum_c fls * acps(cell, c), divided by cpmx(cell). Any other
// iy: every species flux 0, the correction stays 0.
void k3d_bcr_difflx_y(BlockExtents blk, int ns, int d, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 4> ys, View<const double, 4> adfst,
                      View<const double, 4> acps, View<const double, 3> cpmx, View<double, 4> fltx,
                      View<double, 4> flty, View<double, 4> fltz, View<double, 5> fls,
                      const BoundaryTable& tb);

} // namespace ut
