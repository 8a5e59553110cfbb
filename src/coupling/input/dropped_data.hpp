// What a distribution of heat sources or surface data out of closed cells could not hand to
// any air cell.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <vector>

namespace ut {

// Over the interior cells, 1 where a cell lost values (all of them or a part), and the total
// lost of every component (in the units of the distribution's amounts).
struct DroppedData {
    Array<int, 3> cells;
    std::vector<double> amount;

    // Sized to the interior of the block, nothing dropped.
    void clear(BlockExtents blk, int ncomp) {
        cells.resize({Extent{1, blk.mx}, Extent{1, blk.my}, Extent{1, blk.mz}}, 0);
        amount.assign(static_cast<std::size_t>(ncomp), 0.0);
    }
    bool any() const {
        return std::ranges::any_of(cells.flat(), [](int c) { return c != 0; });
    }
};

} // namespace ut
