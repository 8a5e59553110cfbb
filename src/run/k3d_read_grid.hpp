// The grid file and the cell flag: the cell-face coordinates of the three directions become
// the grid tables `xgrd`, `ygrd`, `zgrd`, and the slit lists of the faces become the integer
// cell flag `iobs`.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Reads the grid file on `unit` (nx and x(1..nx), ny and y(1..ny), nz and z(1..nz), one read
// per group), echoes it to the run log, checks it against the global cell counts and builds
// the grid tables. Each table has rows -1..m+2 (the cells of the direction with two ghost
// cells on each side) and columns 1..4: upper face, centre, width, distance to the next
// centre. `bcdom` holds the domain-face codes iminbc, imaxbc, jminbc, jmaxbc, kminbc, kmaxbc;
// a y side with code 1 (periodic) takes its ghost faces from the opposite end of the grid.
// A data error is reported on the message unit and leaves the tables untouched (ierr = 1).
void k3d_read_grid(const LogUnits& log, const ProcessData& pd, const std::array<int, 6>& bcdom,
                   int unit, int mx, int my, int mz, View<double, 2> xgrd, View<double, 2> ygrd,
                   View<double, 2> zgrd, int& ierr);

// Sets the cell flag over the extended grid: 1 for an interior cell with at least one free
// face in the slit lists `islt`, `jslt`, `kslt` (1 free, 0 closed), 0 for a cell whose faces
// are all closed; the ghost cells take the domain-face conditions of `bcdom`. Lists `iobs`
// under the first debug switch.
void k3d_prep_stiobs(BlockExtents blk, View<const int, 3> islt, View<const int, 3> jslt,
                     View<const int, 3> kslt, View<int, 3> iobs, const std::array<int, 6>& bcdom,
                     const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                     DebugSwitches dbg = {});

} // namespace ut
