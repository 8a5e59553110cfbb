// Grid tables of the mist tests: rows -1..n+2, column 1 the upper face of the cell, column 2
// its centre, column 3 its width.
#pragma once

#include "common/array.hpp"

#include <vector>

namespace msttest {

inline ut::Array<double, 2> grid_table(const std::vector<double>& faces) {
    const int n = static_cast<int>(faces.size()) - 1;
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    for (int i = 0; i <= n; ++i) {
        g(i, 1) = faces[static_cast<std::size_t>(i)];
    }
    for (int i = 1; i <= n; ++i) {
        g(i, 2) = 0.5 * (g(i - 1, 1) + g(i, 1));
        g(i, 3) = g(i, 1) - g(i - 1, 1);
    }
    return g;
}

// The 4 x 3 x 5 cells of the sample box: faces 0, 2, 4, 6, 8 in x; 0, 2, 4, 6 in y; 0, 1, 2,
// 3.5, 5, 7 in z.
struct BoxGrid {
    ut::Array<double, 2> x = grid_table({0.0, 2.0, 4.0, 6.0, 8.0});
    ut::Array<double, 2> y = grid_table({0.0, 2.0, 4.0, 6.0});
    ut::Array<double, 2> z = grid_table({0.0, 1.0, 2.0, 3.5, 5.0, 7.0});
};

} // namespace msttest
