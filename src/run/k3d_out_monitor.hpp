// Run monitor of the flow run: after every time step five lines in the run log with the largest
// speed, the largest and smallest temperature and the largest eddy viscosity over the fluid
// cells, each with the global indices of its cell, and k, epsilon and the speed at the cell of
// the largest eddy viscosity. The values are global over all processes.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <vector>

namespace ut {

// One extreme and the global indices (i, j, k) of its cell (0 0 0 while no cell is recorded).
struct MonitorExtreme {
    double value = 0.0;
    std::array<int, 3> cell{};
};

// The monitor's data, created by the flow run and kept between calls: the results of the
// last call and the work arrays, sized on the first call and reused afterwards.
struct MonitorData {
    MonitorExtreme qmax;   // largest squared speed u^2 + v^2 + w^2 (not its root)
    MonitorExtreme tmax;   // largest temperature
    MonitorExtreme tmin;   // smallest temperature
    MonitorExtreme mutmax; // largest eddy viscosity
    double akmut = 0.0;    // k at the cell of mutmax
    double aemut = 0.0;    // epsilon at the cell of mutmax
    double qmut = 0.0;     // squared speed at the cell of mutmax

    // Cell-centre velocity components of the interior cells.
    Array<double, 3> uc;
    Array<double, 3> vc;
    Array<double, 3> wc;
    // Gather buffers: every process's extremes in rank order.
    std::vector<double> gathered_reals;
    std::vector<int> gathered_cells;
};

// Computes the cell-centre velocity of every interior cell as the open-area-weighted mean of
// the mass fluxes of its two faces divided by its density (level 1 of `r`), finds the four
// extremes over the fluid cells (iobs >= 1) in the order k, j, i (the first cell keeps a tie,
// then the lowest process; a value that is not a number is the extreme, at the first cell that
// holds one) and writes on log.iunlog, each real as 1PE25.17 and each index as I10:
//   "max. vel.  =" speed and i, j, k;  "max. temp. =" and "min. temp. =" temperature and i, j, k;
//   "max. mut   =" eddy viscosity and i, j, k;  " k & e & v =" k, epsilon and speed there.
// `ak` holds k and epsilon as components 1 and 2 (an empty `rmut` reads as 0); gmx, gmy, gmz
// are the open-area fractions of the upper faces of the cells.
void k3d_out_monitor(MonitorData& md, BlockExtents blk, View<const int, 3> iobs,
                     View<const double, 4> r, View<const double, 3> t, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
                     View<const double, 3> rmut, View<const double, 3> gmx,
                     View<const double, 3> gmy, View<const double, 3> gmz, const ProcessData& pd,
                     const LogUnits& log);

} // namespace ut
