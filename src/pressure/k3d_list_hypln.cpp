#include "pressure/k3d_list_hypln.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <vector>

namespace ut {

namespace {

// Sorts the interior cells of an nx x ny x nz box into lists per group and hyperplane
// s = i+j+k. `group_of(i, j, k)` gives the group 1..ngroups of a cell, or 0 for a cell that
// is not listed. The groups follow one another in `cells`, each hyperplane by hyperplane for
// s = 3 .. nx+ny+nz, and within one hyperplane the cells keep the visiting order (k
// outermost, then j, then i); cell numbers are i + (nx+2)(j-1) + (nx+2)(ny+2)(k-1).
// ends(s, g) receives the position in `cells` of the last cell of group g with i+j+k <= s
// (entries s = 1, 2 stay 0); the positions of each group continue after those of the
// groups before it. Entries of `cells` after the listed cells are 0.
//
// The cells are placed by counting first and then writing each one straight to its final
// position, so the only work storage is one position per hyperplane and group.
template <typename GroupOf>
void list_by_hyperplane(int nx, int ny, int nz, int mhp, int ngroups, GroupOf group_of,
                        View<int, 1> cells, View<int, 2> ends) {
    // The largest hyperplane holds at most min(ny nz, nx nz, nx ny) cells; a smaller capacity
    // is a caller's mistake.
    if (std::min({ny * nz, nx * nz, nx * ny}) > mhp) {
        list_write(unit_stdout, "### program error -1- (k3d_list_hypln)");
        stop_code(999);
    }
    const int nhp = nx + ny + nz;
    for (int g = 1; g <= ngroups; ++g) {
        for (int s = 1; s <= nhp; ++s) {
            ends(s, g) = 0;
        }
    }
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const int g = group_of(i, j, k);
                if (g > 0) {
                    ++ends(i + j + k, g);
                }
            }
        }
    }
    for (int c = 1; c <= nx * ny * nz; ++c) {
        cells(c) = 0;
    }
    if (nhp <= 2) {
        return; // a box without cells
    }

    // last_placed[(g-1) nhp + s-1]: position of the last cell of (s, g) written so far.
    std::vector<int> last_placed(static_cast<std::size_t>(nhp) * ngroups, 0);
    int placed = 0;
    for (int g = 1; g <= ngroups; ++g) {
        for (int s = 3; s <= nhp; ++s) {
            last_placed[static_cast<std::size_t>((g - 1) * nhp + s - 1)] = placed;
            placed += ends(s, g);
            ends(s, g) = placed;
        }
    }
    const int sx = nx + 2;
    const int sxy = (nx + 2) * (ny + 2);
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const int g = group_of(i, j, k);
                if (g > 0) {
                    int& pos = last_placed[static_cast<std::size_t>((g - 1) * nhp + i + j + k - 1)];
                    cells(++pos) = i + sx * (j - 1) + sxy * (k - 1);
                }
            }
        }
    }
}

} // namespace

// The ghost widths only locate the interior of `iobs`, whose view carries its own bounds.
void sld_list_hypln(BlockExtents blk, int mhp, View<const int, 3> iobs, View<int, 1> icelhp,
                    View<int, 2> lhypln) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    list_by_hyperplane(
        mx, my, mz, mhp, 2, [&](int i, int j, int k) { return iobs(i, j, k) >= 1 ? 1 : 2; }, icelhp,
        lhypln);
}

void k3d_list_hypln(BlockExtents blk, int mhp, View<const int, 3> flags, View<int, 1> cells,
                    View<int, 1> hyperplanes) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int nhp = mx + my + mz;
    // The end positions seen as the one column of a (hyperplane, group) table.
    View<int, 2> ends;
    if (nhp >= 1) {
        (void)hyperplanes.ptr(nhp); // bounds check of the last entry in the checked build
        ends = View<int, 2>(hyperplanes.ptr(1),
                            detail::Layout<2>::make({Extent{1, nhp}, Extent{1, 1}}));
    }
    list_by_hyperplane(
        mx, my, mz, mhp, 1, [&](int i, int j, int k) { return flags(i, j, k) > 0 ? 1 : 0; }, cells,
        ends);
}

} // namespace ut
