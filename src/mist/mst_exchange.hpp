// What the droplets leave with the flow: the deposit store, the water mass [kg] that droplets
// left in closed cells, over the extended grid. It is created and zeroed once at set-up and
// kept for the whole run; it is not part of the mist restart file.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

struct MstExchange {
    Array<double, 3> mst_deposit;
};

// Creates the deposit store over the extended grid, zeroed; a store that exists keeps its water.
void mst_alloc_deposit(BlockExtents blk, MstExchange& ex);

} // namespace ut
