/*
 * Tests the debug store and scatter. strdbg deposits a vector of per-element values as a numbered
 * column: the store is created at the first deposit, widens to the largest column seen, and stops
 * the program if a later deposit has a different length. jmk_debug_scatter3d clears a field and,
 * given a count, places values at listed cells.
 */
#include "canopy/core/jmk_module_debug.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

using ut::jmk_module_debug::JmkDebug;

// Builds a 1-based array from a vector, matching the module's index ranges.
ut::Array<double, 1> vector_of(std::vector<double> v) {
    ut::Array<double, 1> a({ut::Extent{1, static_cast<int>(v.size())}});
    for (std::size_t p = 0; p < v.size(); ++p) {
        a(static_cast<int>(p) + 1) = v[p];
    }
    return a;
}

// The store is created with six columns at the first deposit and grows to the largest column
// number deposited; later deposits overwrite their column and keep the others.
TEST(JmkModuleDebug, StoreGrowsToTheLargestColumn) {
    JmkDebug dbg;
    EXPECT_EQ(dbg.jmk_dbgncol, 0);
    // The first deposit, to column 7, creates a 4 × 7 store whose columns 1–6 are zero.
    ut::jmk_module_debug::strdbg(dbg, 7, 4, vector_of({1.0, 2.0, 3.0, 4.0}).view());
    EXPECT_EQ(dbg.jmk_dbgncol, 7);
    EXPECT_EQ(dbg.jmk_dbglen, 4);
    ASSERT_EQ(dbg.jmk_dbgstore.extent(0), 4);
    ASSERT_EQ(dbg.jmk_dbgstore.extent(1), 7);
    for (int c = 1; c <= 6; ++c) {
        for (int e = 1; e <= 4; ++e) {
            EXPECT_EQ(dbg.jmk_dbgstore(e, c), 0.0);
        }
    }
    EXPECT_EQ(dbg.jmk_dbgstore(4, 7), 4.0);

    ut::jmk_module_debug::strdbg(dbg, 3, 4, vector_of({5.0, 6.0, 7.0, 8.0}).view());
    ut::jmk_module_debug::strdbg(dbg, 9, 4, vector_of({9.0, 9.5, 9.75, 9.875}).view());
    ut::jmk_module_debug::strdbg(dbg, 3, 4, vector_of({-5.0, -6.0, -7.0, -8.0}).view());
    EXPECT_EQ(dbg.jmk_dbgncol, 9);
    ASSERT_EQ(dbg.jmk_dbgstore.extent(1), 9);
    // Column 3 holds the later of its two deposits, and columns 7 and 9 keep their values.
    const double expected[4][9] = {{0, 0, -5.0, 0, 0, 0, 1.0, 0, 9.0},
                                   {0, 0, -6.0, 0, 0, 0, 2.0, 0, 9.5},
                                   {0, 0, -7.0, 0, 0, 0, 3.0, 0, 9.75},
                                   {0, 0, -8.0, 0, 0, 0, 4.0, 0, 9.875}};
    for (int e = 1; e <= 4; ++e) {
        for (int c = 1; c <= 9; ++c) {
            EXPECT_EQ(dbg.jmk_dbgstore(e, c), expected[e - 1][c - 1]) << e << " " << c;
        }
    }
}

class JmkModuleDebugStop : public uttest::LogFileTest {};

TEST_F(JmkModuleDebugStop, DepositOfAnotherLengthStops) {
    JmkDebug dbg;
    dbg.log_unit = log_unit;
    ut::jmk_module_debug::strdbg(dbg, 1, 3, vector_of({1.0, 2.0, 3.0}).view());
    // The dup2 sends stdout to stderr inside the death test, so the regex sees both the error line
    // and the STOP line.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk_module_debug::strdbg(dbg, 2, 2, vector_of({1.0, 2.0}).view());
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -1- \\(jmk_module_debug\\)\\(strdbg\\)\nSTOP 999");
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{" ### program error -1- (jmk_module_debug)(strdbg)"}));
}

TEST(JmkModuleDebug, ScatterClearsTheFieldAndPlacesTheValues) {
    ut::Array<double, 3> field(ut::BlockExtents{3, 2, 1, 2, 2, 0}.extended_box(), 7.0);
    ut::Array<int, 2> cells({ut::Extent{1, 3}, ut::Extent{1, 2}});
    const int ijk[2][3] = {{1, 1, 1}, {3, 2, 1}};
    for (int e = 1; e <= 2; ++e) {
        for (int d = 1; d <= 3; ++d) {
            cells(d, e) = ijk[e - 1][d - 1];
        }
    }
    const ut::Array<double, 1> values = vector_of({0.5, 1.5});
    // With n = 0 the field is only cleared, so the sum is 0. With n = 2 it is 0.5 + 1.5 = 2.0 on
    // an otherwise cleared field.
    for (int n : {0, 2}) {
        field.fill(7.0);
        ut::jmk_module_debug::jmk_debug_scatter3d(ut::BlockExtents{3, 2, 1, 2, 2, 0}, n,
                                                  cells.view(), values.view(), field.view());
        double sum = 0.0;
        for (double v : field.flat()) {
            sum += v;
        }
        EXPECT_EQ(sum, n == 0 ? 0.0 : 2.0);
        if (n == 2) {
            EXPECT_EQ(field(1, 1, 1), 0.5);
            EXPECT_EQ(field(3, 2, 1), 1.5);
        }
    }
}

} // namespace
