// Helpers of the region-kernel tests: grid sizes with their ghost widths, fields filled with a
// pattern of distinct values, grid tables with uneven cell widths, and the list of the entries
// of a field that a kernel changed.
#pragma once

#include "common/array.hpp"

#include <string>
#include <tuple>
#include <vector>

namespace rktest {

struct Sizes {
    int mx, my, mz, ngx, ngy, ngz;
};

// Two ghost layers in a direction with several cells, none in a direction with one cell.
inline Sizes sizes(int mx, int my, int mz) {
    const auto ng = [](int m) { return m > 1 ? 2 : 0; };
    return {mx, my, mz, ng(mx), ng(my), ng(mz)};
}

// A distinct, exactly representable value per index and component.
inline double pattern(double base, int i, int j, int k, int c = 1) {
    return base + 64.0 * (i + 2) + 8.0 * (j + 2) + (k + 2) + 0.125 * c;
}

inline ut::Array<double, 3> field3(const Sizes& s, double base) {
    ut::Array<double, 3> q(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box());
    for (int k = q.lbound(2); k <= q.ubound(2); ++k) {
        for (int j = q.lbound(1); j <= q.ubound(1); ++j) {
            for (int i = q.lbound(0); i <= q.ubound(0); ++i) {
                q(i, j, k) = pattern(base, i, j, k);
            }
        }
    }
    return q;
}

inline ut::Array<double, 4> field4(const Sizes& s, double base) {
    ut::Array<double, 4> q(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box(3));
    for (int c = 1; c <= 3; ++c) {
        for (int k = q.lbound(2); k <= q.ubound(2); ++k) {
            for (int j = q.lbound(1); j <= q.ubound(1); ++j) {
                for (int i = q.lbound(0); i <= q.ubound(0); ++i) {
                    q(i, j, k, c) = pattern(base, i, j, k, c);
                }
            }
        }
    }
    return q;
}

// Grid table of n cells (rows -1..n+2): column 3 the cell width 0.5 + 0.25 (row + 1) of a
// direction, scaled per direction so that the three directions differ.
inline ut::Array<double, 2> grid_table(int n, double scale) {
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    double x = 0.0;
    for (int row = -1; row <= n + 2; ++row) {
        const double w = scale * (0.5 + 0.25 * (row + 1));
        g(row, 3) = w;
        g(row, 1) = x + w;
        g(row, 2) = x + 0.5 * w;
        x += w;
    }
    for (int row = -1; row < n + 2; ++row) {
        g(row, 4) = g(row + 1, 2) - g(row, 2);
    }
    return g;
}

// An entry a kernel changed: field name, (i, j, k) and the new value.
using Change = std::tuple<std::string, int, int, int, double>;

inline void collect_changes(const std::string& name, const ut::Array<double, 3>& before,
                            const ut::Array<double, 3>& after, std::vector<Change>& out) {
    for (int k = after.lbound(2); k <= after.ubound(2); ++k) {
        for (int j = after.lbound(1); j <= after.ubound(1); ++j) {
            for (int i = after.lbound(0); i <= after.ubound(0); ++i) {
                if (after(i, j, k) != before(i, j, k)) {
                    out.emplace_back(name, i, j, k, after(i, j, k));
                }
            }
        }
    }
}

inline void collect_changes(const std::string& name, const ut::Array<double, 4>& before,
                            const ut::Array<double, 4>& after, std::vector<Change>& out) {
    for (int c = 1; c <= 3; ++c) {
        for (int k = after.lbound(2); k <= after.ubound(2); ++k) {
            for (int j = after.lbound(1); j <= after.ubound(1); ++j) {
                for (int i = after.lbound(0); i <= after.ubound(0); ++i) {
                    if (after(i, j, k, c) != before(i, j, k, c)) {
                        out.emplace_back(name + std::to_string(c), i, j, k, after(i, j, k, c));
                    }
                }
            }
        }
    }
}

} // namespace rktest
