// Cell groups: the open cells that no chain of open faces joins to the top layer of the
// computational domain. Every cell gets a label, labels spread across every face whose open
// fraction exceeds a tolerance until nothing changes, and every interior cell that does not
// end up with the label of the top layer (label 1) is marked.
//
// The label field spans the extended grid; 0 means no label, 1 is the top group, other labels
// start at 2. Labels are kept in the interior and in one ghost ring around it (in each
// direction that has ghost layers). All three routines are collective when several processes
// run; with one process the renumbering keeps only the top group and the first propagation
// is final.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Marks in igrp every cell that open faces (fraction above tol) do not connect to the top
// layer k = mz. On entry igrp >= 1 marks a cell that takes no label (it stays marked and
// passes no label on); on return igrp is 1 on every interior cell outside the top group and 0
// on the others, and its ghost cells hold what k3d_bcg_scalar gives them. Writes the pass
// count and the group counts to log.iunlog. Program errors (stop code 999, line on standard
// output): "### program error -1- (kkk_makgrp)" when the local block does not span the whole
// height (mz differs from pd.mzglb); "### program error -2- (kkk_makgrp)" when the top layer
// is not fully open (a cell marked on entry, or an x or y face below tol).
void kkk_makgrp(BlockExtents blk, double tol, View<const double, 3> gmx, View<const double, 3> gmy,
                View<const double, 3> gmz, View<int, 3> igrp, const LogUnits& log,
                const std::array<int, 6>& bcdom, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg = {});

// Spreads the labels 1..nlabel across the open faces, pass after pass, until a pass changes
// nothing; then writes "loop of making cell groups=" and the pass number to log.iunlog.
// iloop 1: local propagation only; iloop >= 2: the ghost ring is exchanged at the start of
// every pass and the change flag is taken over all processes. nlabel not positive, or a pass
// nlabel that still changes a label, is the program error "### program error -1-
// (k3d_makgrp0)" on log.iunmsg, stop code 999.
void k3d_makgrp0(BlockExtents blk, int iloop, int nlabel, double tol, View<const double, 3> gmx,
                 View<const double, 3> gmy, View<const double, 3> gmz, View<int, 3> labels,
                 const LogUnits& log, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm);

// Renumbers the labels 1..nlabel into one numbering over all processes: label 1 stays 1, the
// labels of interior cells next to a ghost cell that another process owns get consecutive
// global numbers from 2, every other label becomes 0. nglobal is the largest global number
// (1 with one process). Writes "no. of local & global groups=" with the local and global
// counts to log.iunlog. A global count above 2126008809.54 is the program error
// "### program error -1- (kkk_makgrp1)" on standard output, stop code 999.
void kkk_makgrp1(BlockExtents blk, int nlabel, View<int, 3> labels, int& nglobal,
                 const LogUnits& log, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
