// Transport of the tangential velocity along the obstacle surfaces of partly closed cells:
// where the flow leaves a cell through one face while the opposite face is closed, the mean
// face mass flux carries the cell's velocity component parallel to the surface into the
// adjoining entries of the result. The surface normal comes from the imbalance of the open
// face areas of the cell.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Adds, for each direction with a positive ghost width (x shown; y and z alike with gmy, fy,
// ygrd and gmz, fz, zgrd), for every cell c = 1..mx+1 (j = 1..my, k = 1..mz) where
// (fx(c-1) < 0 and gmx(c) < 1e-20) or (fx(c) > 0 and gmx(c-1) < 1e-20):
//     R = 0.5 * |gmx(c)*fx(c) + gmx(c-1)*fx(c-1)| * w_x(c),
//     out(c-1, 1) += R / xgrd(c-1, 4),   out(c, 1) += R / xgrd(c, 4),
// with w = v - n (n.v) the part of v tangential to the surface of unit normal n.
//
//  xgrd...   grid tables, rows -1..m+2; column 3 the cell width, column 4 the distance from
//            node f to node f+1
//  fx...     mass flux through each x, y, z face (face f the upper face of cell f),
//            extended grid
//  v         cell-centred vector field, extended grid x 3; one valid ghost layer beyond the
//            upper face of every active direction
//  out       extended grid x 3; added to, never cleared (cells 0..m+1 of an active direction)
//  fv        fractions gmx, gmy, gmz
//  snorm     caller's work array, extended grid x 3: returns the unit surface normal of every
//            cell, ghost cells filled by the domain-face rules of a vector
//  bcdom, pd, indcmm   domain-face codes and process data of the ghost fill
void k3d_clblkflx(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                  View<const double, 2> zgrd, View<const double, 3> fx, View<const double, 3> fy,
                  View<const double, 3> fz, View<const double, 4> v, View<double, 4> out,
                  const k3d_module_fv::FvData& fv, View<double, 4> snorm,
                  const std::array<int, 6>& bcdom, const ProcessData& pd,
                  const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
