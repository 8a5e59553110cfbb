// Heat balance of the second grid canopy for one surface step, after its radiation step: the
// leaf temperature of every canopy cell from the short-wave and the outside long-wave it
// absorbs, the sensible and latent exchange with the air around it, and the long-wave the leaves
// emit and exchange among themselves; and, for every boundary pair, the diffuse short-wave and
// the long-wave that leave the canopy towards the pair's outside cell.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// blk, dx, dy, dz and the boundary pairs (2, npair) as for jmk2_cal_radflux; the air around
// every canopy cell from the exchange buffers' air state. lwout, swout (npair): long-wave and
// diffuse short-wave [W/m2] leaving the canopy through the face of each pair (the direct beam
// taken off). Replaces the leaf temperatures, the leaf-air exchange and component 3 (the leaves'
// long-wave) of the canopy's face radiation; debug columns 1 to 6 as the grid canopy's. Writes
// "%%% loop of heat balance in tree-canopy =" with the iteration count (LOPHBL + 1 when the
// iteration ran out), the largest change and -1 (converged) or 0, and "min.&max. leaf-temp."
// on the canopy's log unit; a balance that runs out of iterations writes "%%% warning -1-
// (jmk2_cal_canopy)" on standard output (copied to the message unit) and keeps the last iterate.
// A Newton step that is not a finite number (air or radiation that is no number) ends the
// balance with the report of jmk_report_leaf_step and "(jmk2_cal_canopy)", ierr = 1, the leaf
// temperatures, the leaf-air exchange and the face radiation unchanged. An air state that does not
// cover the canopy cells is an internal inconsistency: "### program error -1- (jmk2_cal_canopy)" on
// standard output, stop code 999.
void jmk2_cal_canopy(GridCanopy& cnp, const tsrf_module_jumoku::TsrfJumoku& jmu,
                     const ProcessData& pd, BlockExtents blk, View<const double, 1> dx,
                     View<const double, 1> dy, View<const double, 1> dz, int npair,
                     View<const int, 2> pairs, View<double, 1> lwout, View<double, 1> swout,
                     int& ierr);

} // namespace ut
