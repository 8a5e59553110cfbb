// The equation of state of the flow and the fixed values of the non-fluid cells: the two
// routines that keep the thermodynamic fields consistent from step to step.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"

namespace ut {

// Ideal-gas density of every cell of the extended grid (ghost cells included, from whatever
// pr, t and ys hold there): r = P / ((8.314 S) T) with the molar sum S = sum of ys(n)/wm(n)
// over the ns species, P the pressure field when idrdp = 2, else the reference pressure
// `ppref`. `r` is one density level (the flow run passes its current level). Then the gas
// density of every boundary region, always at the reference pressure:
// rbnd(n) = ppref / (tbnd(n) rgbnd(n)) for n = 1..nbnd; a region whose temperature is 0 or
// below (allowed for a radiative wall, it = 4) gets rbnd = 0 instead of a division by it.
// Nothing is allocated and nothing is validated.
void k3d_cldens(BlockExtents blk, int ns, double ppref, View<const double, 3> pr,
                View<const double, 3> t, View<const double, 4> ys, View<double, 3> r,
                const SpeciesData& spc, const k3d_module_exner::ExnerData& exner,
                BoundaryTable& tb);

// Placeholder values in every interior cell with iobs < 1: r = 1.0, pr = 100000.0, t = 1.0,
// k = 1.0e-8, epsilon = 1.0 (the third component of ak is left alone) and ys = 1.0 for every
// species (so that the equation of state and the molecular properties never divide by zero
// there). Then the face momenta are cleared on the interior faces (faces 0..m along their
// own direction, interior rows across) that are closed (open-area fraction gmx, gmy, gmz
// below 1.0e-20) or that lie between two non-fluid cells; a direction without ghost layers
// has no face 0 and is left untouched. `r` is one density level (the flow run passes its
// current level); `gmx`, `gmy`, `gmz` are indexed like ru, rv, rw.
void k3d_set_obscell(BlockExtents blk, int ns, View<const int, 3> iobs, View<double, 3> r,
                     View<double, 3> pr, View<double, 3> t, View<double, 4> ys, View<double, 3> ru,
                     View<double, 3> rv, View<double, 3> rw, View<double, 4> ak,
                     View<const double, 3> gmx, View<const double, 3> gmy,
                     View<const double, 3> gmz);

} // namespace ut
