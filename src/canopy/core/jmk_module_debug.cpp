/*
 * Grows a diagnostic store on demand. jmk_debug_column creates it at the first deposit with six
 * cleared columns of that deposit's length, stops the program on any other length, and swaps in a
 * wider copy when a higher column is asked for. strdbg then copies the values into the column it
 * returns. jmk_debug_scatter3d does not touch the store; it only spreads a given vector over a
 * cleared grid field.
 */
#include "canopy/core/jmk_module_debug.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace ut::jmk_module_debug {

namespace {

// A fresh store of the given shape, cleared; a failed allocation stops the program.
void allocate(JmkDebug& dbg, Array<double, 2>& store, int len, int ncol) {
    try {
        // Resizing with 0.0 is what leaves columns that were never written reading as zero.
        store.resize({Extent{1, len}, Extent{1, ncol}}, 0.0);
    } catch (const std::bad_alloc&) {
        jmk_program_stop(dbg.log_unit,
                         {"### error : allocation failed", "(jmk_module_debug)(strdbg)"});
    } catch (const std::length_error&) {
        jmk_program_stop(dbg.log_unit,
                         {"### error : allocation failed", "(jmk_module_debug)(strdbg)"});
    }
}

} // namespace

View<double, 1> jmk_debug_column(JmkDebug& dbg, int c, int n) {
    // A column count below 1 marks a store that does not exist yet, so the first caller's n fixes
    // the column length for good.
    if (dbg.jmk_dbgncol < 1) {
        dbg.jmk_dbgncol = 6;
        dbg.jmk_dbglen = n;
        allocate(dbg, dbg.jmk_dbgstore, n, 6);
    }
    if (n != dbg.jmk_dbglen) {
        jmk_program_stop(dbg.log_unit, {"### program error -1- (jmk_module_debug)(strdbg)"});
    }
    if (c > dbg.jmk_dbgncol) {
        Array<double, 2> grown;
        allocate(dbg, grown, dbg.jmk_dbglen, c);
        // The column view below assumes that the first index runs fastest. So the old columns are
        // the leading part of the flat storage, and a flat copy puts each one back at the same
        // column number in the wider store.
        const auto old = dbg.jmk_dbgstore.flat();
        std::copy(old.begin(), old.end(), grown.flat().begin());
        dbg.jmk_dbgstore = std::move(grown);
        dbg.jmk_dbgncol = c;
    }
    // The view starts at entry (1, c) and covers n contiguous values, which is the whole column c.
    return View<double, 1>(&dbg.jmk_dbgstore(1, c), detail::Layout<1>::make({Extent{1, n}}));
}

void strdbg(JmkDebug& dbg, int c, int n, View<const double, 1> values) {
    View<double, 1> column = jmk_debug_column(dbg, c, n);
    for (int e = 1; e <= n; ++e) {
        column(e) = values(e);
    }
}

void jmk_debug_scatter3d(BlockExtents blk, int n, View<const int, 2> cells,
                         View<const double, 1> values, View<double, 3> field) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                field(i, j, k) = 0.0;
            }
        }
    }
    for (int e = 1; e <= n; ++e) {
        // If two elements share a cell, the later element's value is the one kept.
        field(cells(1, e), cells(2, e), cells(3, e)) = values(e);
    }
}

} // namespace ut::jmk_module_debug
