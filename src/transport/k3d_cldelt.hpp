// Size of the time step of the flow run from the advective and viscous stability number of
// the fluid cells.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Sets `dt` [s] with the time-step pair of variable kind 0 of `rc` (dtsafe = dtlim(1, 0),
// dtmax = dtlim(2, 0)).
//
// With `intstp` = -1 (implicit operator) the step is dtmax; no cell is visited and no
// reduction is made. Otherwise the step is min(dtmax, dtsafe / S_max), S_max the largest over
// the fluid cells (iobs >= 1) of all processes, and at least 1e-20, of
//   S = (A + c (amu + rmut) V) / r(.,1)  (an empty rmut reads as 0)
// with the advective rate A = sum over the directions of the larger of |gm flux| on the
// cell's two faces divided by the cell width, and the viscous weight V = sum over the
// directions with two or more cells of the larger open fraction of the two faces divided by
// the square of the smallest width of the cell and its two neighbours; c = 4 when one of
// lvisc, ldift, ldifk is positive, else 0. In a direction with ghost width 0 both faces of the
// cell are the same face. No failure.
//
// When `smax_cell` is given it receives the global indices of the fluid cell of this process
// whose number is S_max (the first of equal ones in the order k, j, i), or {0, 0, 0} when no
// cell's number exceeds the floor 1e-20 or the step is the implicit one: the cell that set the
// step, which the time loop names when the step collapses.
void k3d_cldelt(BlockExtents blk, int intstp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> rmut, View<const int, 3> iobs,
                double& dt, const RunControl& rc, View<const double, 3> gmx,
                View<const double, 3> gmy, View<const double, 3> gmz, const ProcessData& pd,
                std::array<int, 3>* smax_cell = nullptr);

} // namespace ut
