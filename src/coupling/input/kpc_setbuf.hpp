// The margin of the coupling area and the check of closed cells with surface data.
//
// The surface-temperature model covers only the coupling area; the margin columns around it
// (nxf columns before and after it in x, nyf rows in y) have no rows in the coupling files.
// They take the ground level F = km(., ., 1) of their nearest area column: (ia1, j) or
// (ia2, j) for a margin column of an area row, (ic, ja1) or (ic, ja2) for a margin row, with
// ic = i clamped to ia1..ia2 (corner columns take the area's corner column). F is kept inside
// 1..mz. Both margin routines walk first the x margins of the area rows (j = ja1..ja2: the
// columns before ia1, then those after ia2), then the y margins (i = 1..mx: the rows before
// ja1, then those after ja2). An empty coupling area is a program error written to standard
// output ("### program error -1- (kpc_setbuf)" or "(kpc_setbuf2)") and a plain stop.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Closes the cells 1..F-1 of every margin column, with their six faces (so also the lower
// face of the ground cell F); the ground cell itself is not changed. `km` is the ground-level
// table of kpc_read_porous, (1-ngx..mx+ngx, 1-ngy..my+ngy, 1..2).
void kpc_setbuf(BlockExtents blk, const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                View<const int, 3> km, View<double, 3> gmc, View<double, 3> gmx,
                View<double, 3> gmy, View<double, 3> gmz);

// Sets swlr(i, j, F, 2) of every margin column to the horizontal cell area dx(i) * dy(j),
// the widths taken from column 3 of the grid tables `xgrd`, `ygrd` (rows -1..n+2).
void kpc_setbuf2(BlockExtents blk, const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                 View<const int, 3> km, View<const double, 2> xgrd, View<const double, 2> ygrd,
                 View<double, 4> swlr);

// Counts the interior cells with no open volume (gmc <= 0) whose largest surface value
// (tdrg(1..4), swlr(1..3)) is positive, and when there are any writes
// "### no. of counts (kpc_chkdat)=" with the count and mx * my to the message unit.
void kpc_chkdat(int iunmsg, BlockExtents blk, View<const double, 3> gmc, View<const double, 4> tdrg,
                View<const double, 4> swlr);

} // namespace ut
