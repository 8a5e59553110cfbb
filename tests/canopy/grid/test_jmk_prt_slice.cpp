#include "canopy/grid/jmk_prt_slice.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using Lines = std::vector<std::string>;

class JmkPrtSlice : public uttest::LogFileTest {};

// The cube-like section is cut along k: columns i, rows j from the top.
TEST_F(JmkPrtSlice, IntegerSliceLayout) {
    Array<int, 4> a({Extent{1, 3}, Extent{1, 2}, Extent{1, 2}, Extent{1, 1}});
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                a(i, j, k, 1) = 100 * i + j + 1000 * (k - 1);
            }
        }
    }
    ut::jmk_prt_slice(log_unit, "iarr", a.cview(), 1, 3, 1, 2, 1, 2, 1);
    EXPECT_EQ(log_lines(), (Lines{"array iarr : iter =         0, time = 0.00000E+00",
                                  "N =    1, K =          1", "J:I        1         2         3",
                                  "   2       102       202       302",
                                  "   1       101       201       301", ""}));
}

TEST_F(JmkPrtSlice, RealSliceLayout) {
    Array<double, 4> a({Extent{0, 1}, Extent{1, 2}, Extent{1, 3}, Extent{1, 2}}, 0.0);
    a(0, 1, 2, 2) = -2.5;
    a(1, 2, 2, 2) = 1234.5;
    // Extents 1 (i), 1 (j), 2 (k): the cut is along j at j = 1; columns k, rows i.
    ut::jmk_prt_slice2(log_unit, "q", a.cview(), 0, 1, 1, 2, 1, 3, 2);
    const Lines log = log_lines();
    ASSERT_EQ(log.size(), 12U);
    EXPECT_EQ(log[1], "N =    1, J =          1,      1.00000E+00");
    EXPECT_EQ(log[2], "I:K          1           2           3");
    EXPECT_EQ(log[3], "   1 0.00000E+00 0.00000E+00 0.00000E+00");
    EXPECT_EQ(log[6], "array q : iter =         0, time = 0.00000E+00");
    EXPECT_EQ(log[7], "N =    2, J =          1,      1.00000E+00");
    EXPECT_EQ(log[10], "   0 0.00000E+00-2.50000E+00 0.00000E+00");
}

// Which axis is cut and where, and the blocks of ten columns.
TEST_F(JmkPrtSlice, CutAndBlocks) {
    struct Case {
        int i1, i2, j1, j2, k1, k2;
        std::string slice;   // the slice line
        std::string columns; // the first column line
        std::size_t lines;
    };
    const Case cases[] = {
        // 5 x 5 x 9: j ties with i and wins.
        {1, 5, 1, 5, 1, 9, "N =    1, J =          3", "I:K        1         2", 9},
        // i smallest: cut along i, columns j, rows k.
        {1, 2, 1, 23, 1, 4, "N =    1, I =          1", "K:J        1         2", 3 * 8},
        // A cut range from -1 to 5 cuts at 2.
        {1, 9, 1, 9, -1, 5, "N =    1, K =          2", "J:I        1         2", 13},
        // A range below 1 along the cut axis: the cut stays inside the section.
        {1, 9, 1, 9, -3, -1, "N =    1, K =         -1", "J:I        1         2", 13},
    };
    for (const Case& c : cases) {
        Array<int, 4> a({Extent{c.i1, c.i2}, Extent{c.j1, c.j2}, Extent{c.k1, c.k2}, Extent{1, 1}},
                        7);
        ut::jmk_prt_slice(log_unit, "a", a.cview(), c.i1, c.i2, c.j1, c.j2, c.k1, c.k2, 1);
        const Lines log = log_lines();
        ASSERT_EQ(log.size(), c.lines) << c.slice;
        EXPECT_EQ(log[1], c.slice);
        EXPECT_EQ(log[2].substr(0, c.columns.size()), c.columns);
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    // 23 columns: blocks of 10, 10 and 3, each with its title, slice and column lines.
    Array<int, 4> a({Extent{1, 2}, Extent{1, 23}, Extent{1, 4}, Extent{1, 1}}, 7);
    ut::jmk_prt_slice(log_unit, "a", a.cview(), 1, 2, 1, 23, 1, 4, 1);
    const Lines log = log_lines();
    EXPECT_EQ(log[2], "K:J        1         2         3         4         5         6         7"
                      "         8         9        10");
    EXPECT_EQ(log[10], "K:J       11        12        13        14        15        16        17"
                       "        18        19        20");
    EXPECT_EQ(log[18], "K:J       21        22        23");
    EXPECT_EQ(log[19], "   4         7         7         7");
}

} // namespace
