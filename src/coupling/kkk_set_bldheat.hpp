// Two grid kernels of the coupling that the flow run does not call: the heat sources of
// building surfaces put on the flow grid straight from the surface model's patch values, and
// a mixture term added per fluid cell.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <span>

namespace ut {

// The surface model's building heat per patch, as the kernel reads it: the number of patches
// in use, their types (1 building surface), the local flow cell of each patch
// (ptch_ijk_loc(1..3, p)), and the sensible and latent heat of the building step per patch.
struct BuildingPatches {
    int npatch = 0;
    View<const int, 1> type;
    View<const int, 2> ptch_ijk_loc;
    View<const double, 1> bld_work2; // sensible
    View<const double, 1> bld_work1; // latent
};

// Replaces `heat` (extended grid, two components) by the building heat per unit cell volume:
// every patch of type 1 adds bld_work2 to component 1 and bld_work1 to component 2 of its
// cell; each cell that received a patch is then divided by dx dy dz (column 3 of the grid
// tables). Patches of other types add nothing. A patch whose cell lies outside the block's
// interior is skipped, so that no value lands outside the field.
void kkk_set_bldheat(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, const BuildingPatches& patches,
                     View<double, 4> heat);

// Adds, in every interior cell with iobs > 0, (Cm - Rm) f dx dy dz gmc / (Cm d p) to `result`,
// with Cm = sum of c(s) y(s) and Rm = sum of y(s) 8.314 / wm(s) over the ns species (the
// mixture's heat capacity and gas constant per unit mass). `result` spans 0..m+1 in each
// direction and is added to, never cleared; cells with iobs < 1 and its outer layer keep
// their values. c and y have ns components over the extended grid; f, p and gmc are cell
// fields over the extended grid.
void kkk_set_rgas(BlockExtents blk, int ns, double d, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                  View<const double, 4> c, View<const double, 3> f, View<const double, 3> p,
                  View<const double, 4> y, std::span<const double> wm, View<const double, 3> gmc,
                  View<double, 3> result);

} // namespace ut
