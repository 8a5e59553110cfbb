// Small grids of the turbulence kernel tests: grid tables and fraction data over the extended
// grid of given counts.
#pragma once

#include "common/array.hpp"
#include "geometry/k3d_module_fv.hpp"

#include <vector>

namespace turbtest {

// Ghost width of a direction of m cells: 0 for one cell, else 2.
inline int ghost_width(int m) {
    return m < 2 ? 0 : 2;
}

// Grid table of rows -1..n+2: face coordinate, cell centre, width, centre distance. widths
// holds the widths of rows -1..n+2 in order; fewer values repeat the last one.
inline ut::Array<double, 2> grid_table(int n, std::vector<double> widths) {
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    while (static_cast<int>(widths.size()) < n + 4) {
        widths.push_back(widths.back());
    }
    for (int r = -1; r <= n + 2; ++r) {
        g(r, 3) = widths[static_cast<std::size_t>(r + 1)];
    }
    // Face 0 at 0.0.
    double face = 0.0;
    g(0, 1) = 0.0;
    for (int r = 1; r <= n + 2; ++r) {
        face += g(r, 3);
        g(r, 1) = face;
    }
    g(-1, 1) = -g(0, 3);
    for (int r = -1; r <= n + 2; ++r) {
        g(r, 2) = g(r, 1) - 0.5 * g(r, 3);
    }
    for (int r = -1; r <= n + 1; ++r) {
        g(r, 4) = g(r + 1, 2) - g(r, 2);
    }
    g(n + 2, 4) = g(n + 2, 3);
    return g;
}

// Fraction data of an open grid: gmc and the face fractions 1.0, no leaves, no surfaces.
inline ut::k3d_module_fv::FvData open_fractions(ut::BlockExtents blk) {
    ut::k3d_module_fv::FvData fv;
    ut::k3d_module_fv::allocate_fields(fv, blk);
    return fv;
}

} // namespace turbtest
