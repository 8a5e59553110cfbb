// Mass imbalance of the predicted face mass fluxes in every fluid cell: the source of the
// pressure-correction equation, and the continuity residual of the step.
#pragma once

#include "bookkeeping/k3d_module_resid.hpp"
#include "bookkeeping/k3d_module_rsdprf.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"

namespace ut {

// Sets `div` to 0 over the extended grid and then, in every fluid cell (iobs >= 1) of the
// interior, to the mass imbalance of its open part [kg/s]:
//   div = -dx dy dz [ (gmx ru - gmx ru of the lower face) / dx + (same for y) / dy
//                     + (same for z) / dz + gmc (r(.,1) - r(.,2)) / step + source ],
// dx, dy, dz the cell widths (column 3 of the grid tables, rows -1..n+2). The step of the
// density term is the largest momentum step dtlim(2, 2) of `rc` when `intstp` = -1 and `dt`
// otherwise. A direction with ghost width 0 (one cell) contributes nothing. `r` holds the
// current density in level 1 and the density at the start of the step in level 2; `ru`,
// `rv`, `rw` are the predicted mass fluxes on the upper x, y, z faces of the cells; `source`
// is an additional mass source per unit volume; an empty one reads as zeros (the pressure
// correction passes none).
// The result is then handed to the residual norms and the residual profiles as the
// continuity residual (equation index 0); idbgsw(16) > 0 lists it ("div/k3d_cldvdt"). No
// failure.
void k3d_cldiv(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
               View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
               View<const double, 4> r, View<const double, 3> ru, View<const double, 3> rv,
               View<const double, 3> rw, View<const double, 3> source, View<double, 3> div,
               const RunControl& rc, View<const double, 3> gmx, View<const double, 3> gmy,
               View<const double, 3> gmz, View<const double, 3> gmc,
               k3d_module_resid::ResidData& resid, k3d_module_rsdprf::RsdprfData& rsdprf,
               DebugSwitches dbg = {});

} // namespace ut
