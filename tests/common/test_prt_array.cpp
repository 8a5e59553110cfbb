// The array listings: the plane chosen, the blocks of ten columns, the line layouts of the
// real and the integer listing.
#include "common/prt_array.hpp"

#include "common/edit_format.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;

class ArrayListing : public uttest::LogFileTest {
protected:
    ut::ListingStamp at() const { return {log_unit, 12, 3.5}; }
};

TEST_F(ArrayListing, RealPlaneOfTheThinnestDirectionExactly) {
    // 3 x 2 x 4 cells: j is thinnest; plane j = (1 + 2) / 2 = 1, rows k from 4 down to 1.
    Array<double, 4> a({Extent{1, 3}, Extent{1, 2}, Extent{1, 4}, Extent{1, 1}}, 0.0);
    for (int k = 1; k <= 4; ++k) {
        for (int i = 1; i <= 3; ++i) {
            a(i, 1, k, 1) = 100.0 * i + k;
        }
    }
    a(2, 1, 3, 1) = -4.5e-3;
    a(3, 1, 1, 1) = 1.0e100;
    ut::prt_array_real(at(), "t/k3d_test", a.cview(), 1, 3, 1, 2, 1, 4, 1);
    const std::vector<std::string> expected{
        "array t/k3d_test : iter =        12, time = 3.50000D+00",
        "N =    1, J =          1,      1.00000D+00",
        "K:I          1           2           3",
        "   4 1.04000E+02 2.04000E+02 3.04000E+02",
        "   3 1.03000E+02-4.50000E-03 3.03000E+02",
        "   2 1.02000E+02 2.02000E+02 3.02000E+02",
        "   1 1.01000E+02 2.01000E+02 1.00000+100",
        "",
    };
    EXPECT_EQ(log_lines(), expected);
}

TEST_F(ArrayListing, IntegerListingOfEachComponent) {
    // Equal extents: the middle k plane, rows j from top to bottom; two components.
    Array<int, 4> a({Extent{0, 1}, Extent{0, 1}, Extent{0, 1}, Extent{1, 2}}, 0);
    a(1, 0, 0, 2) = -7;
    a(0, 1, 0, 1) = 3;
    ut::prt_array_int(at(), "iobs/mkofrac", a.cview(), 0, 1, 0, 1, 0, 1, 2);
    const std::vector<std::string> expected{
        "array iobs/mkofrac : iter =        12, time = 3.50000D+00",
        "N =    1, K =          0",
        "J:I        0         1",
        "   1         3         0",
        "   0         0         0",
        "",
        "array iobs/mkofrac : iter =        12, time = 3.50000D+00",
        "N =    2, K =          0",
        "J:I        0         1",
        "   1         0         0",
        "   0         0        -7",
        "",
    };
    EXPECT_EQ(log_lines(), expected);
}

// A field of the extended grid with mx = 40, my = 1 (no ghost layers in y), mz = 20: the plane
// j = 1, columns i = -1..42 in five blocks, rows k from 22 down to -1 in each.
TEST_F(ArrayListing, WideRowsFallIntoBlocksOfTen) {
    Array<double, 4> a({Extent{-1, 42}, Extent{1, 1}, Extent{-1, 22}, Extent{1, 1}}, 1.0);
    ut::prt_array_real(at(), "u", a.cview(), -1, 42, 1, 1, -1, 22, 1);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5u * (3 + 24 + 1));
    const std::vector<std::pair<int, int>> blocks{{-1, 8}, {9, 18}, {19, 28}, {29, 38}, {39, 42}};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t first = b * 28;
        EXPECT_EQ(lines[first + 1], "N =    1, J =          1,      1.00000D+00");
        const auto [c1, c2] = blocks[b];
        EXPECT_EQ(lines[first + 2].size(), 4u + 10u + 12u * static_cast<std::size_t>(c2 - c1));
        EXPECT_EQ(lines[first + 2].substr(0, 14), "K:I " + ut::edit_i(c1, 10));
        EXPECT_EQ(lines[first + 3].substr(0, 4), "  22");
        EXPECT_EQ(lines[first + 26].substr(0, 4), "  -1");
        EXPECT_EQ(lines[first + 26].size(), 4u + 12u * static_cast<std::size_t>(c2 - c1 + 1));
    }
}

TEST_F(ArrayListing, EdgeCases) {
    Array<double, 4> a({Extent{1, 3}, Extent{1, 3}, Extent{-1, 4}, Extent{1, 1}}, 0.0);
    // No components: nothing at all.
    ut::prt_array_real(at(), "none", a.cview(), 1, 3, 1, 3, -1, 4, 0);
    // An empty column range: one block with the column line holding only the corner text and
    // rows holding only their index. i and k are both empty, so k is the thinnest (ties go
    // to k): plane k = (1 + 0) / 2 = 0, columns i = 3..2, rows j = 1, 0.
    ut::prt_array_real(at(), "empty", a.cview(), 3, 2, 0, 1, 1, 0, 1);
    const std::vector<std::string> expected{
        "array empty : iter =        12, time = 3.50000D+00",
        "N =    1, K =          0,      1.00000D+00",
        "J:I ",
        "   1",
        "   0",
        "",
    };
    EXPECT_EQ(log_lines(), expected);
}

} // namespace
