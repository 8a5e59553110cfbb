// Start-up monitor of the heat sources: the largest sensible and latent sources as read, as
// plain values and per open volume fraction, with their cells, written to the run log before
// the sources are distributed.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// The four maxima and their cells in global indices (i, j, k), in this order: largest
// |sensible source|, largest |sensible source|/gmc, largest |latent source|, largest
// |latent source|/gmc. A maximum that no cell exceeds 0 stays 0.0 with the cell 0 0 0.
struct HeatSourceMaxima {
    std::array<double, 4> value{};
    std::array<std::array<int, 3>, 4> cell{};
};

// Searches the interior cells of `heat` (components 1 sensible, 2 latent) in the order k, j, i
// (i fastest), the first cell keeping a tie; cells with gmc <= 0 take no part in the per-gmc
// maxima. Takes the largest over all processes (an earlier process keeps a tie) and writes
// four lines to log.iunlog with the format (a,1p,d25.17,3i10): "max. hwst1 =",
// "max. hwst2 =", "max. hwst1/G =", "max. hwst2/G =", each followed by its value and cell.
HeatSourceMaxima kkk_clwet_monitor(BlockExtents blk, View<const double, 3> gmc,
                                   View<const double, 4> heat, const ProcessData& pd,
                                   const LogUnits& log);

} // namespace ut
