// Working storage of the mist that is kept from step to step: an array is created at its
// first use and created again only when the block it spans changes, so that no step allocates.
#pragma once

#include "common/array.hpp"

#include <array>
#include <cstddef>

namespace ut {

// Makes `a` span `box` (every element `init` when it is created anew); reports whether it was.
template <typename T, std::size_t R>
bool mst_fit(Array<T, R>& a, const std::array<Extent, R>& box, const T& init = T{}) {
    std::size_t count = 1;
    bool same = true;
    for (std::size_t d = 0; d < R; ++d) {
        count *= static_cast<std::size_t>(box[d].size());
        same = same && a.lbound(d) == box[d].lo && a.ubound(d) == box[d].hi;
    }
    same = same && a.size() == count;
    if (!same) {
        a.resize(box, init);
    }
    return !same;
}

} // namespace ut
