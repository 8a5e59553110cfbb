// Distribution of the surface data out of enclosed cells.
//
// The SurfTemp file attaches four values `tdrg` and three values `swlr` to cells, often to
// cells that the flow grid treats as enclosed (inside a building, below the ground, in a
// closed pocket), where the flow never sees them. `kkk_dist_srftmp` hands the data of every
// enclosed cell to the fluid cell directly above it and to its open fluid neighbours in x and
// y, in proportions set by the `swlr` values and by the open face areas, and then clears the
// enclosed cells.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/dropped_data.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Counts mx, my, mz and ghost widths ngx, ngy, ngz of the extended grid first, then `iobs`
// (fluid when > 0), `igrp` (enclosed when > 0), `gmc`, the x and y face fractions as read
// (before the closing limits), all with the ghost cells as the caller filled them, and the
// fields `tdrg` (4 components) and `swlr` (3 components), which are replaced over the whole
// extended grid, ghost layers filled. An enclosed interior cell ends with all seven values 0.
// When the `swlr` sum of an enclosed cell is positive and it has a fluid cell above, its
// `swlr`(3) share goes up, and everything goes up when `swlr`(2) > 0; the rest goes sideways in
// proportion to the open face areas times the neighbours' open fractions. Data of an
// enclosed cell with neither a fluid cell above nor an open fluid side neighbour are
// dropped: `dropped`, when given, receives the cells that lost data and the amounts lost of
// the seven values (tdrg1..4, swlr1..3). No messages, no state between calls.
void kkk_dist_srftmp(BlockExtents blk, View<const int, 3> iobs, View<const int, 3> igrp,
                     View<const double, 3> gmc, View<const double, 3> gmx0,
                     View<const double, 3> gmy0, View<double, 4> tdrg, View<double, 4> swlr,
                     const std::array<int, 6>& bcdom, const ProcessData& pd,
                     const k3d_module_indcmm::ExchangeBoxes& indcmm,
                     DroppedData* dropped = nullptr);

} // namespace ut
