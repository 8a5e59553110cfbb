// Filling the margin of a block array around a box: for work storage of which a step writes
// the box and reads, besides, the entries around it, which must then hold a known value.
#pragma once

#include "common/array.hpp"

#include <algorithm>
#include <array>

namespace ut {

// Sets every entry of a outside the box lo..hi (inclusive bounds per dimension) to v and
// leaves the entries inside it untouched. A box that is empty in some dimension fills all of a.
template <typename T>
void fill_outside(View<T, 3> a, const std::array<int, 3>& lo, const std::array<int, 3>& hi, T v) {
    const int i0 = a.lbound(0);
    const int i1 = a.ubound(0);
    const bool empty = lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2];
    for (int k = a.lbound(2); k <= a.ubound(2); ++k) {
        for (int j = a.lbound(1); j <= a.ubound(1); ++j) {
            if (i1 < i0) {
                continue;
            }
            T* row = a.ptr(i0, j, k);
            const int n = i1 - i0 + 1;
            if (empty || k < lo[2] || k > hi[2] || j < lo[1] || j > hi[1]) {
                std::fill(row, row + n, v);
                continue;
            }
            const int below = std::clamp(lo[0] - i0, 0, n);
            const int above = std::clamp(hi[0] + 1 - i0, 0, n);
            std::fill(row, row + below, v);
            std::fill(row + above, row + n, v);
        }
    }
}

// fill_outside of every component of a (the last index).
template <typename T>
void fill_outside(View<T, 4> a, const std::array<int, 3>& lo, const std::array<int, 3>& hi, T v) {
    for (int c = a.lbound(3); c <= a.ubound(3); ++c) {
        fill_outside(component(a, c), lo, hi, v);
    }
}

} // namespace ut
