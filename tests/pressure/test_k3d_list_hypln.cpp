/*
 * Tests the hyperplane cell lists built by sld_list_hypln and k3d_list_hypln. flags_of builds a
 * flag array over the extended block, and each test fills the outputs with -7 so that unwritten
 * entries show up. Each result is compared with a brute-force scan that picks the cells with i + j
 * + k == s. Cells are expected as rows i + (mx+2)(j-1) + (mx+2)(my+2)(k-1), and hyperplane ends as
 * running counts after each s. The death test expects a capacity below min(mx*my, my*mz, mz*mx) to
 * stop with STOP 999.
 */
#include "pressure/k3d_list_hypln.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <unistd.h>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;

// Outputs of sld_list_hypln: cells holds one row per interior cell, and ends(s, g) holds the
// running count of listed cells after hyperplane s for group g (1 fluid, 2 other).
struct Lists {
    Array<int, 1> cells;
    Array<int, 2> ends;
};

// Cell flags over the extended grid: `value` inside, `ghost` in the ghost cells, `other` at
// the listed cells.
Array<int, 3> flags_of(ut::BlockExtents blk, int value, int ghost, int other,
                       const std::vector<std::array<int, 3>>& marked) {
    // The six-name binding needs BlockExtents to have exactly six members; the ghost widths are
    // unused here because extended_box already covers them.
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    Array<int, 3> f(blk.extended_box(), ghost);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                f(i, j, k) = value;
            }
        }
    }
    // Marked cells are written after the interior, so they override `value`.
    for (const auto& c : marked) {
        f(c[0], c[1], c[2]) = other;
    }
    return f;
}

Lists run_sld(ut::BlockExtents blk, const Array<int, 3>& iobs) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Start from garbage: every entry must be written.
    Lists l{Array<int, 1>({Extent{1, mx * my * mz}}, -7),
            Array<int, 2>({Extent{1, mx + my + mz}, Extent{1, 2}}, -7)};
    // The capacity passed is the smallest face product, the bound that the death test shows to be
    // required.
    ut::sld_list_hypln(blk, std::min({mx * my, my * mz, mz * mx}), iobs.cview(), l.cells.view(),
                       l.ends.view());
    return l;
}

TEST(SldListHypln, SmallBoxByHand) {
    // 2 x 2 x 1, the cell (2,1,1) is an obstacle; rows i + 4(j-1).
    const auto iobs = flags_of(ut::BlockExtents{2, 2, 1, 1, 1, 0}, 1, 1, 0, {{2, 1, 1}});
    const Lists l = run_sld(ut::BlockExtents{2, 2, 1, 1, 1, 0}, iobs);
    // Fluid: (1,1) on s=3, (1,2) on s=4, (2,2) on s=5; then the obstacle (2,1) on s=4.
    EXPECT_EQ(std::vector<int>(l.cells.flat().begin(), l.cells.flat().end()),
              (std::vector<int>{1, 5, 6, 2}));
    // Hyperplanes 1 and 2 stay empty because i + j + k is at least 3. Group 2 counts on from the
    // fluid total of 3, so the obstacle on s = 4 gives 4.
    const std::vector<int> fluid_ends{0, 0, 1, 2, 3};
    const std::vector<int> other_ends{0, 0, 3, 4, 4}; // entry 2 stays 0
    for (int s = 1; s <= 5; ++s) {
        EXPECT_EQ(l.ends(s, 1), fluid_ends[static_cast<std::size_t>(s - 1)]) << s;
        EXPECT_EQ(l.ends(s, 2), other_ends[static_cast<std::size_t>(s - 1)]) << s;
    }
}

TEST(SldListHypln, HyperplaneOrderOnAnisotropicBoxes) {
    struct Case {
        int mx, my, mz, ngx, ngy, ngz;
        std::vector<std::array<int, 3>> obstacles;
    };
    const std::vector<Case> cases = {
        {3, 2, 4, 2, 1, 1, {{2, 1, 1}, {3, 2, 2}, {1, 1, 4}, {2, 2, 3}}},
        {1, 1, 1, 0, 0, 0, {}},
        {1, 1, 1, 1, 1, 1, {{1, 1, 1}}},
        {1, 5, 1, 0, 2, 0, {{1, 3, 1}}},
        {4, 1, 3, 1, 0, 1, {{4, 1, 1}, {1, 1, 2}}},
        {2, 3, 1, 1, 1, 0, {}},
        {1, 1, 6, 0, 0, 1, {{1, 1, 1}, {1, 1, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mx << "x" << c.my << "x" << c.mz);
        // Ghost cells hold fluid flags; they must not be listed.
        const auto iobs =
            flags_of(ut::BlockExtents{c.mx, c.my, c.mz, c.ngx, c.ngy, c.ngz}, 1, 1, 0, c.obstacles);
        const Lists l = run_sld(ut::BlockExtents{c.mx, c.my, c.mz, c.ngx, c.ngy, c.ngz}, iobs);
        // i + j + k ranges from 3 to mx + my + mz, so nhp is both the last hyperplane and the
        // length of ends.
        const int nhp = c.mx + c.my + c.mz;
        // Reference: group by group, hyperplane by hyperplane, a full scan of the box each.
        std::vector<int> expected;
        std::vector<int> expected_ends[2];
        for (int g = 1; g <= 2; ++g) {
            expected_ends[g - 1] = {0, 0};
            for (int s = 3; s <= nhp; ++s) {
                for (int k = 1; k <= c.mz; ++k) {
                    for (int j = 1; j <= c.my; ++j) {
                        for (int i = 1; i <= c.mx; ++i) {
                            // (iobs >= 1) == (g == 1) takes the fluid cells for group 1 and all
                            // the rest for group 2.
                            if (i + j + k == s && (iobs(i, j, k) >= 1) == (g == 1)) {
                                expected.push_back(i + (c.mx + 2) * (j - 1) +
                                                   (c.mx + 2) * (c.my + 2) * (k - 1));
                            }
                        }
                    }
                }
                // expected is shared across both groups, so group 2 ends continue from the fluid
                // total rather than restarting at 0.
                expected_ends[g - 1].push_back(static_cast<int>(expected.size()));
            }
        }
        EXPECT_EQ(std::vector<int>(l.cells.flat().begin(), l.cells.flat().end()), expected);
        for (int s = 1; s <= nhp; ++s) {
            EXPECT_EQ(l.ends(s, 1), expected_ends[0][static_cast<std::size_t>(s - 1)]) << s;
            EXPECT_EQ(l.ends(s, 2), expected_ends[1][static_cast<std::size_t>(s - 1)]) << s;
        }
        // The last end equals the interior count: every interior cell is listed exactly once, and
        // no ghost cell is listed.
        EXPECT_EQ(l.ends(nhp, 2), c.mx * c.my * c.mz);
    }
}

TEST(SldListHypln, CapacityAtTheBoundIsEnough) {
    // 3 x 3 x 3: hyperplane s = 6 holds 7 cells, the bound min(mx my, ..) is 9.
    const auto iobs = flags_of(ut::BlockExtents{3, 3, 3, 1, 1, 1}, 1, 0, 1, {});
    Array<int, 1> cells({Extent{1, 27}}, 0);
    Array<int, 2> ends({Extent{1, 9}, Extent{1, 2}}, 0);
    ut::sld_list_hypln(ut::BlockExtents{3, 3, 3, 1, 1, 1}, 9, iobs.cview(), cells.view(),
                       ends.view());
    EXPECT_EQ(ends(6, 1) - ends(5, 1), 7);
    EXPECT_EQ(ends(9, 1), 27);
    EXPECT_EQ(ends(9, 2), 27);
}

// Capacity 5 is one below the bound of 6. Both entry points are expected to name k3d_list_hypln in
// the message.
TEST(ListHyplnDeathTest, CapacityBelowTheBoundStops999) {
    const auto iobs = flags_of(ut::BlockExtents{3, 4, 2, 1, 1, 1}, 1, 0, 1, {});
    Array<int, 1> cells({Extent{1, 24}}, 0);
    Array<int, 2> ends({Extent{1, 9}, Extent{1, 2}}, 0);
    // Sized for k3d_list_hypln, which writes a single running count per hyperplane instead of two
    // groups.
    Array<int, 1> hyperplanes({Extent{1, 9}}, 0);
    // min(3*4, 4*2, 2*3) = 6
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::sld_list_hypln(ut::BlockExtents{3, 4, 2, 1, 1, 1}, 5, iobs.cview(), cells.view(),
                               ends.view());
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_list_hypln\\)\n(.|\n)*STOP 999");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_list_hypln(ut::BlockExtents{3, 4, 2, 1, 1, 1}, 5, iobs.cview(), cells.view(),
                               hyperplanes.view());
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_list_hypln\\)\n(.|\n)*STOP 999");
}

TEST(K3dListHypln, ListsOnlyFlaggedCells) {
    // A level box of 4 x 3 x 2 interior cells with one boundary layer, flags 1 / -1 as the
    // multigrid levels use them; the boundary layer is flagged active and must be ignored.
    const int nx = 4, ny = 3, nz = 2;
    // Four of the 24 interior cells get -1, leaving 20 positive cells to list, as the assert below
    // checks.
    const auto flags = flags_of(ut::BlockExtents{nx, ny, nz, 1, 1, 1}, 1, 1, -1,
                                {{1, 1, 1}, {2, 2, 1}, {4, 3, 2}, {3, 1, 2}});
    Array<int, 1> cells({Extent{1, nx * ny * nz}}, -7);
    Array<int, 1> hyperplanes({Extent{1, nx + ny + nz}}, -7);
    ut::k3d_list_hypln(ut::BlockExtents{nx, ny, nz, 1, 1, 1}, std::min({nx * ny, ny * nz, nz * nx}),
                       flags.cview(), cells.view(), hyperplanes.view());
    std::vector<int> expected;
    std::vector<int> expected_ends{0, 0};
    for (int s = 3; s <= nx + ny + nz; ++s) {
        for (int k = 1; k <= nz; ++k) {
            for (int j = 1; j <= ny; ++j) {
                for (int i = 1; i <= nx; ++i) {
                    if (i + j + k == s && flags(i, j, k) > 0) {
                        expected.push_back(i + (nx + 2) * (j - 1) + (nx + 2) * (ny + 2) * (k - 1));
                    }
                }
            }
        }
        // A single group: one cumulative count per hyperplane, with the leading two zeros for s =
        // 1 and 2.
        expected_ends.push_back(static_cast<int>(expected.size()));
    }
    ASSERT_EQ(expected.size(), 20u);
    // k3d_list_hypln is expected to write 0 past the listed cells, overwriting the -7 fill.
    expected.resize(static_cast<std::size_t>(nx * ny * nz), 0); // zeros after the listed cells
    EXPECT_EQ(std::vector<int>(cells.flat().begin(), cells.flat().end()), expected);
    EXPECT_EQ(std::vector<int>(hyperplanes.flat().begin(), hyperplanes.flat().end()),
              expected_ends);
}

TEST(K3dListHypln, NoFlaggedCellGivesZeros) {
    for (const auto& n :
         {std::array<int, 3>{3, 2, 2}, std::array<int, 3>{1, 1, 1}, std::array<int, 3>{1, 4, 1}}) {
        // Every interior cell is -1 while the ghosts are 1, so nothing is listed even though
        // positive flags exist in the ghost layer. The 1x1x1 and 1x4x1 shapes cover degenerate
        // directions.
        const auto flags = flags_of(ut::BlockExtents{n[0], n[1], n[2], 1, 1, 1}, -1, 1, -1, {});
        Array<int, 1> cells({Extent{1, n[0] * n[1] * n[2]}}, -7);
        Array<int, 1> hyperplanes({Extent{1, n[0] + n[1] + n[2]}}, -7);
        ut::k3d_list_hypln(ut::BlockExtents{n[0], n[1], n[2], 1, 1, 1},
                           std::min({n[0] * n[1], n[1] * n[2], n[2] * n[0]}), flags.cview(),
                           cells.view(), hyperplanes.view());
        for (const int v : cells.flat()) {
            EXPECT_EQ(v, 0);
        }
        for (const int v : hyperplanes.flat()) {
            EXPECT_EQ(v, 0);
        }
    }
}

} // namespace
