// A small store of per-element vectors that the canopy's heat balances deposit for diagnosis,
// each deposit one numbered column: the grid canopies' heat balances write columns 1 to 6, the
// transfer coefficients column 7 on every call. A diagnostic dump lists a column as a grid
// field through jmk_debug_scatter3d.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/units.hpp"

namespace ut::jmk_module_debug {

struct JmkDebug {
    Array<double, 2> jmk_dbgstore; // (jmk_dbglen, jmk_dbgncol); never-stored columns hold 0.0
    int jmk_dbgncol = 0;           // number of columns; 0 until the first deposit
    int jmk_dbglen = 0;            // column length, fixed by the first deposit
    // Where the store's program errors are copied besides standard output (the run log, set by
    // the canopy set-up).
    int log_unit = unit_stdout;
};

// Deposits values(1..n) as column c (c >= 1, n >= 1). The first deposit creates the store
// with 6 columns of length n; a larger c grows it to exactly c columns, keeping the others.
// Another n than the first is an internal inconsistency: "### program error -1-
// (jmk_module_debug)(strdbg)" on standard output and stop code 999.
void strdbg(JmkDebug& dbg, int c, int n, View<const double, 1> values);

// Column c of length n as strdbg would leave it before copying the values in (created, checked
// and grown alike), for a writer that fills the column in place.
View<double, 1> jmk_debug_column(JmkDebug& dbg, int c, int n);

// Clears `field` over the extended grid and writes field(cells(1,e), cells(2,e), cells(3,e)) =
// values(e) for e = 1..n (cells (3, n)); it does not read the store itself.
void jmk_debug_scatter3d(BlockExtents blk, int n, View<const int, 2> cells,
                         View<const double, 1> values, View<double, 3> field);

} // namespace ut::jmk_module_debug
