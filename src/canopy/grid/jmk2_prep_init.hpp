// Set-up of the second grid canopy, which treats the trees as cells of a refined grid: the
// surface model's grid with every x and y cell split into NDIV equal sub-cells and the levels
// kept. The LAD data file says which sub-cells hold leaves and to which tree each belongs; the
// TreeData file gives every tree its leaf-area density.
//
// LAD data file (text): a header line, then one record per line, four integers i, j, k, id:
// the sub-cell column i in 1..NDIV (mxglb - NXF - NXB) and row j in 1..NDIV (myglb - NYF - NYB),
// counted from the first cell after the dummy cells at the low end, the level k from 0 (it
// fills level k + 1, k < mz), and the tree id. The record lands in refined cell
// (i + NDIV nxf_loc, j + NDIV nyf_loc, k + 1), which must lie in the process's part of the
// refined grid. A later record for the same sub-cell replaces the earlier one's tree. Blank
// lines are passed over.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/tsrf_module_treedat.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"

namespace ut {

// Reads JMK_DATA from the control file on `ctl_unit` (echo on the run's log, messages on its
// message unit); with the canopy off nothing else is done. Otherwise: the canopy's units become
// the run's, then JMK_RADIAT, JMK_HTRANS and JMK_STOMATAL (the constants of moist air keep
// their values), the LAD data file on `lad_unit`, the canopy state on the refined grid
// (NDIV mx x NDIV my x the highest level of a record, the ghost widths kept), the TreeData file
// on `tree_unit` and the tree of every canopy cell, whose leaf-area density it takes, and the
// cell widths of the canopy grid from the grid tables. `cellfield` (the caller's cell field over
// the extended grid of mx x my x mz) is cleared once the LAD file has been read. Failures end
// with "(jmk2_prep_init)" and ierr = 1: a LAD record out of range ("i,j,k of LAD data=" with the
// file's values) or that cannot be read, no LAD record at all ("lack of LAD data"), and the
// failures of the group readers, the constructor and the tree table.
void jmk2_prep_init(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu,
                    tsrf_module_treedat::TsrfTreedat& tree, const ProcessData& pd,
                    const tsrf_module_grdindx::GrdIndx& grd, int ctl_unit, int lad_unit,
                    int tree_unit, const LogUnits& log, BlockExtents blk,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<double, 3> cellfield, int& ierr);

// Points the canopy's error messages and progress lines at the given units; the first
// argument is not read.
void jmk2_set_units(jmk_module_data::JmkData& jmk, int dummy, int msg_unit, int log_unit);

} // namespace ut
