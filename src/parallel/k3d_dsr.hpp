// Halo exchange: values of cells that a neighbouring process owns are copied into the ghost
// cells of the own block, through the lists that k3d_list_cmmbnd builds once per run.
//
// Both operations return at once, touching nothing, when fewer than two processes run; the
// ghost layers then hold only what the ghost-cell routines of the boundary conditions put
// there. With several processes they are collective over the neighbours: every process calls
// them with the same field in the same order.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Exchange of a solver vector x(1-ng..n+ng, 1..nc) through the cell lists of
// `k3d_module_dc1`; x is updated in its receive cells.
void k3d_dsr_halo(int n, int ng, int nc, View<double, 2> x, const ProcessData& pd,
                  const k3d_module_dc1::CellLists& dc1);

// Exchange of a field f of nc components on the extended grid through the boxes of
// `k3d_module_indcmm`. Axis code iax: 0 a cell-centred field; 1, 2, 3 a field staggered along
// x, y, z (boxes on the four faces parallel to that axis are taken one cell lower along it);
// a negative code moreover leaves out the boxes on the two faces normal to that axis.
void k3d_dsr_dc2(BlockExtents blk, int iax, int nc, View<double, 4> f, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm);

// The same for a field of one component held as a three-dimensional array.
void k3d_dsr_dc2(BlockExtents blk, int iax, View<double, 3> f, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
