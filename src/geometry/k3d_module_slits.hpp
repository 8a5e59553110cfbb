// Slit masks: per cell face, 1 where the face is an ordinary open face and 0 where its normal
// flux is blocked (a boundary region lies on it, or its open-area fraction is practically
// zero). Operators multiply face fluxes by them.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut::k3d_module_slits {

// Module data: the masks of the x, y and z faces over the extended grid, indexed like the
// face momenta (index i of islt is the x face between cells i and i+1). Allocated by mkslits,
// completed by mkslit1, read-only afterwards.
struct SlitsData {
    Array<int, 3> islt;
    Array<int, 3> jslt;
    Array<int, 3> kslt;
};

// Allocates the masks and builds them from the boundary-region table alone: a plane region
// blocks the faces of its plane, a volume region every face on and inside its box. Ghost faces
// take plain mirror copies (periodic copies in y when both y faces are periodic). ierr is 0
// on success; when an allocation fails, "### error : allocation failed" and
// "(k3d_module_slits)(mkslits)" go to `iunmsg` and ierr = 1.
void mkslits(int iunmsg, BlockExtents blk, const BoundaryTable& tb, const ProcessData& pd,
             const k3d_module_indcmm::ExchangeBoxes& indcmm, SlitsData& slits, DebugSwitches dbg,
             int& ierr);

// Blocks in addition every face whose open-area fraction is below `tolerance` (strictly), and
// fills the ghost faces again. Never opens a face.
void mkslit1(BlockExtents blk, View<const double, 3> gmx, View<const double, 3> gmy,
             View<const double, 3> gmz, double tolerance, const BoundaryTable& tb,
             const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
             SlitsData& slits, DebugSwitches dbg = {});

} // namespace ut::k3d_module_slits
