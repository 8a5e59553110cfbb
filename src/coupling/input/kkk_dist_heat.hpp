// Distribution of heat sources out of the closed part of cells.
//
// The Heat file gives sensible and latent sources per cell without regard to obstacles, so
// part of a source may sit inside a building or a porous body. `kkk_dist_heat` moves the share
// of each source that belongs to the closed volume of its cell into the open volume of the
// neighbouring cells, sideways and upwards (never downwards), weighted by the face fractions
// as read and the neighbours' open volumes, and split between sideways and upwards by the
// surface values `swlr` of the cell. A limiting stage then goes up every column and lets an
// enclosed cell hold no higher density than the largest found around and below it; what does
// not fit is carried to the cell above until cells connected to the open domain take it.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/dropped_data.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Counts mx, my, mz and ghost widths ngx, ngy, ngz of the extended grid first, then:
//  - `mode`: spreading mode. <= 0: every cell pushes its closed share and every cell is
//    limited; 1: only enclosed cells (igrp > 0) push and only they are limited; >= 2: every
//    cell pushes, only enclosed cells are limited;
//  - `limit`: the limiting stage runs when above 0;
//  - `ncomp`: number of components of `heat`;
//  - `iobs` (fluid when > 0), `igrp` (enclosed when > 0), the grid tables (column 3: widths),
//    `gmc`, the x, y, z face fractions as read (before the closing limits) and `swlr`
//    (3 components), all over the extended grid with the ghost cells as the caller filled
//    them;
//  - `heat` (source per unit cell volume, `ncomp` components): replaced by the distributed
//    field, ghost layers filled on return.
// With the limiting stage off the sum over the interior of volume times source is kept for
// every component. The limiting stage drops a carry that a closed face below, a non-fluid cell
// above a fluid one or the top of the domain stops: `dropped`, when given, receives the
// limited cells whose own amounts went into a carry that was dropped, and the amounts dropped
// per component (volume times source). No messages, no state between calls.
void kkk_dist_heat(BlockExtents blk, int mode, int limit, int ncomp, View<const int, 3> iobs,
                   View<const int, 3> igrp, View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, View<const double, 3> gmc,
                   View<const double, 3> gmx0, View<const double, 3> gmy0,
                   View<const double, 3> gmz0, View<const double, 4> swlr, View<double, 4> heat,
                   const std::array<int, 6>& bcdom, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, DroppedData* dropped = nullptr);

} // namespace ut
