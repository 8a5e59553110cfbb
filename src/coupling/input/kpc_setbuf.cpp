/*
 * Applies the coupling area's margin rules to the porosity and surface-area fields, and checks
 * closed cells for surface data. Both margin routines get the block's coupling area through
 * area_or_stop. They then hand each margin column and its clamped ground level to a callback
 * through for_each_margin_column, so both visit the same columns in the same order. kpc_setbuf
 * closes the cells below that level, and kpc_setbuf2 writes the horizontal area into swlr at it.
 * kpc_chkdat only reads the finished gmc, tdrg and swlr and reports.
 */
#include "coupling/input/kpc_setbuf.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "coupling/input/kpc_coupling_area.hpp"

#include <algorithm>
#include <string>

namespace ut {

namespace {

// The coupling area of the block; an empty one stops the program in the name of `routine`.
CouplingArea area_or_stop(int mx, int my, const kcp_module_data::CouplingSetup& kcp,
                          const ProcessData& pd, const char* routine) {
    const CouplingArea area = coupling_area(mx, my, kcp, pd);
    if (area.empty()) {
        list_write(unit_stdout, std::string("### program error -1- (") + routine + ")");
        stop_plain();
    }
    return area;
}

// Calls visit(i, j, F) for every margin column in the order of the margin set-up, F being the
// ground level of the nearest area column kept inside 1..mz, so that no level from the table
// can reach beyond the block.
template <typename Visit>
void for_each_margin_column(int mx, int my, int mz, const CouplingArea& area, View<const int, 3> km,
                            Visit visit) {
    // std::clamp needs 1 <= mz, which the callers' mz < 1 return ensures; a table value of 0 or mz
    // + 1 (a column without listed cells in kpc_read_porous) becomes 1 or mz.
    const auto level = [&](int i, int j) { return std::clamp(km(i, j, 1), 1, mz); };
    for (int j = area.ja1; j <= area.ja2; ++j) {
        for (int i = 1; i <= area.ia1 - 1; ++i) {
            visit(i, j, level(area.ia1, j));
        }
        for (int i = area.ia2 + 1; i <= mx; ++i) {
            visit(i, j, level(area.ia2, j));
        }
    }
    for (int i = 1; i <= mx; ++i) {
        // Corner columns are visited only in this second pass: with ia1 = 3 and ia2 = 8, column i
        // = 1 of a row before ja1 takes the level of (3, ja1).
        const int ic = std::clamp(i, area.ia1, area.ia2);
        for (int j = 1; j <= area.ja1 - 1; ++j) {
            visit(i, j, level(ic, area.ja1));
        }
        for (int j = area.ja2 + 1; j <= my; ++j) {
            visit(i, j, level(ic, area.ja2));
        }
    }
}

} // namespace

void kpc_setbuf(BlockExtents blk, const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                View<const int, 3> km, View<double, 3> gmc, View<double, 3> gmx,
                View<double, 3> gmy, View<double, 3> gmz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const CouplingArea area = area_or_stop(mx, my, kcp, pd, "kpc_setbuf");
    // Returns before the margin walk because std::clamp with an upper bound below 1 is undefined;
    // the area check above still runs, so an empty area stops even here.
    if (mz < 1) {
        return;
    }
    for_each_margin_column(mx, my, mz, area, km, [&](int i, int j, int ground) {
        // A ground level of 1 closes nothing; with F = 4, cells 1..3 close.
        for (int k = 1; k <= ground - 1; ++k) {
            close_cell_and_faces(i, j, k, gmc, gmx, gmy, gmz);
        }
    });
}

void kpc_setbuf2(BlockExtents blk, const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                 View<const int, 3> km, View<const double, 2> xgrd, View<const double, 2> ygrd,
                 View<double, 4> swlr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const CouplingArea area = area_or_stop(mx, my, kcp, pd, "kpc_setbuf2");
    if (mz < 1) {
        return;
    }
    for_each_margin_column(mx, my, mz, area, km, [&](int i, int j, int ground) {
        // Example: dx = 2 and dy = 3 give 6 in component 2 of the ground cell only; other layers
        // and components keep their values.
        swlr(i, j, ground, 2) = xgrd(i, 3) * ygrd(j, 3);
    });
}

void kpc_chkdat(int iunmsg, BlockExtents blk, View<const double, 3> gmc, View<const double, 4> tdrg,
                View<const double, 4> swlr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (mz < 1) {
        return;
    }
    int count = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Only cells without open volume are checked; a cell with gmc = 0.5 is skipped
                // whatever its surface data.
                if (gmc(i, j, k) > 0.0) {
                    continue;
                }
                double largest = tdrg(i, j, k, 1);
                for (int c = 2; c <= 4; ++c) {
                    largest = std::max(largest, tdrg(i, j, k, c));
                }
                for (int c = 1; c <= 3; ++c) {
                    largest = std::max(largest, swlr(i, j, k, c));
                }
                if (largest > 0.0) {
                    ++count;
                }
            }
        }
    }
    // The count covers cells of all mz layers, written beside the column count mx * my; nothing is
    // written when no cell qualifies.
    if (count >= 1) {
        list_write(iunmsg, "### no. of counts (kpc_chkdat)=", count, mx * my);
    }
}

} // namespace ut
