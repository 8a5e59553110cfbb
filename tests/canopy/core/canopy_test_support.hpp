// Helpers of the canopy tests.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/tsrf_module_jumoku.hpp"
#include "common/array.hpp"

#include <vector>

namespace uttest {

// A grid table (rows -1..n+2, four columns) holding the cell widths w in its third column.
inline ut::Array<double, 2> grid_table(const std::vector<double>& w) {
    const int n = static_cast<int>(w.size());
    ut::Array<double, 2> a({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    for (int i = 1; i <= n; ++i) {
        a(i, 3) = w[i - 1];
    }
    return a;
}

// The canopy element at cell (i, j, k); 0 when that cell holds none.
inline int canopy_element(const ut::jmk_module_data::JmkData& jmk, int i, int j, int k) {
    for (int n = 1; n <= jmk.njmk; ++n) {
        if (jmk.jmk_cell(1, n) == i && jmk.jmk_cell(2, n) == j && jmk.jmk_cell(3, n) == k) {
            return n;
        }
    }
    return 0;
}

// Stores the same air around every canopy element: 101325 Pa, 300 K, 0.01 kg/kg, 1 m/s; the
// status of the store in `ierr`.
inline void store_uniform_air(ut::tsrf_module_jumoku::TsrfJumoku& jmu,
                              const ut::jmk_module_data::JmkData& jmk, int msg_unit, int& ierr) {
    ut::Array<double, 2> tq({ut::Extent{1, 4}, ut::Extent{1, jmk.njmkal}});
    for (int n = 1; n <= jmk.njmkal; ++n) {
        tq(1, n) = 101325.0;
        tq(2, n) = 300.0;
        tq(3, n) = 0.01;
        tq(4, n) = 1.0;
    }
    ut::tsrf_module_jumoku::storetqair(jmu, msg_unit, jmk.njmkal, jmk.njmk, tq.cview(), ierr);
}

} // namespace uttest
