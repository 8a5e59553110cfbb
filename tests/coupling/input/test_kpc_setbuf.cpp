/*
 * Tests the two margin set-ups, kpc_setbuf and kpc_setbuf2, and the count kpc_chkdat. kpc_setbuf
 * closes cells and faces below the ground level km of margin columns by zeroing gmc, gmx, gmy and
 * gmz. kpc_setbuf2 writes each margin column's ground area into swlr component 2 at its ground
 * level. The fixture starts every fraction at 1, every ground level at 1 and swlr at 0. run calls
 * both set-ups, in that order, with nxf and nyf dummy columns on each side, so every change the
 * checks find comes from these calls. kpc_chkdat counts closed interior cells that carry positive
 * surface data and prints the count with mx * my.
 */
#include "coupling/input/kpc_setbuf.hpp"

#include "coupling_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

using cptest::Box;
using cptest::Lines;

// Fractions, surface data, ground levels and grid widths of a box, and the two margin calls.
class KpcMargin : public ::testing::Test {
protected:
    // Box order is mx, my, mz, ngx, ngy, ngz, the order BlockExtents takes below: six by three
    // columns, five levels, two ghost cells on every side.
    void SetUp() override { make(Box{6, 3, 5, 2, 2, 2}); }

    void make(const Box& box) {
        b = box;
        for (auto* f : {&gmc, &gmx, &gmy, &gmz}) {
            f->resize(b.cells(), 1.0);
        }
        // The third dimension argument gives swlr three components per cell; only component 2, the
        // ground area, is read by the checks.
        swlr.resize(b.cells(3), 0.0);
        // km(i, j, 1) is the ground level of column (i, j); level 1 means no cell lies below the
        // ground.
        km.resize(b.columns(), 1);
        // Rows -1 .. mx + 2 cover the ghost columns; only width column 3 is set, to 1 + 0.5 i, so
        // each column has its own width and area.
        xgrd.resize({ut::Extent{-1, b.mx + 2}, ut::Extent{1, 4}}, 0.0);
        ygrd.resize({ut::Extent{-1, b.my + 2}, ut::Extent{1, 4}}, 0.0);
        for (int i = -1; i <= b.mx + 2; ++i) {
            xgrd(i, 3) = 1.0 + 0.5 * i;
        }
        for (int j = -1; j <= b.my + 2; ++j) {
            ygrd(j, 3) = 2.0 + 0.25 * j;
        }
    }

    void run(int nxf, int nyf) {
        const auto kcp = cptest::setup(nxf, nyf);
        const auto pd = cptest::one_process(b);
        ut::kpc_setbuf(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp, pd, km.cview(),
                       gmc.view(), gmx.view(), gmy.view(), gmz.view());
        ut::kpc_setbuf2(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp, pd,
                        km.cview(), xgrd.cview(), ygrd.cview(), swlr.view());
    }

    // Example: area(2, 1) = (1 + 0.5 * 2) * (2 + 0.25 * 1) = 2.0 * 2.25 = 4.5.
    double area(int i, int j) const { return xgrd(i, 3) * ygrd(j, 3); }

    // Level of column (i, j) whose ground area was set (0 when none).
    int ground_area_level(int i, int j) const {
        // The scan runs over ghost levels too, so a ground area written outside the interior would
        // still be found; a second one fails the test.
        int level = 0;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            if (swlr(i, j, k, 2) != 0.0) {
                EXPECT_EQ(level, 0) << "two ground cells in column " << i << "," << j;
                EXPECT_EQ(swlr(i, j, k, 2), area(i, j));
                level = k;
            }
        }
        return level;
    }

    // Counts cells whose fraction is exactly zero over the whole column, ghost levels included.
    int closed_cells(int i, int j) const {
        int n = 0;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            n += gmc(i, j, k) == 0.0 ? 1 : 0;
        }
        return n;
    }

    // Both margin set-ups stop the program, without a code, on a coupling area without cells.
    void expect_empty_area_stops(const ut::kcp_module_data::CouplingSetup& kcp,
                                 const ut::ProcessData& pd);

    Box b{};
    ut::Array<double, 3> gmc, gmx, gmy, gmz;
    ut::Array<double, 4> swlr;
    ut::Array<int, 3> km;
    ut::Array<double, 2> xgrd, ygrd;
};

TEST_F(KpcMargin, NoDummyCellsMeansNoMargin) {
    // Even with ground level 4 everywhere, zero dummy columns mean nothing is closed and
    // kpc_setbuf2 writes no area.
    km.fill(4);
    run(0, 0);
    const auto one = [](double v) { return v == 1.0; };
    for (const auto* f : {&gmc, &gmx, &gmy, &gmz}) {
        EXPECT_TRUE(std::ranges::all_of(f->flat(), one));
    }
    EXPECT_TRUE(std::ranges::all_of(swlr.flat(), [](double v) { return v == 0.0; }));
}

TEST_F(KpcMargin, MarginColumnsCloseTheCellsBelowTheGroundOfTheAreaColumn) {
    // nxf = 2 on six columns: area columns 3 and 4.
    for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
        // Every margin column copies the level of the nearest area column: columns 1 and 2 take
        // level 4 from column 3, and columns 5 and 6 take level 2 from column 4.
        km(3, j, 1) = 4;
        km(4, j, 1) = 2;
    }
    run(2, 0);
    for (int j = 1; j <= b.my; ++j) {
        SCOPED_TRACE(j);
        for (int i : {1, 2}) {
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(gmc(i, j, k), 0.0);
                // Both x faces, both y faces and the face below each closed cell are closed as
                // well.
                EXPECT_EQ(gmx(i - 1, j, k), 0.0);
                EXPECT_EQ(gmx(i, j, k), 0.0);
                EXPECT_EQ(gmy(i, j - 1, k), 0.0);
                EXPECT_EQ(gmy(i, j, k), 0.0);
                EXPECT_EQ(gmz(i, j, k - 1), 0.0);
            }
            EXPECT_EQ(gmz(i, j, 3), 0.0); // the lower face of the ground cell
            EXPECT_EQ(gmc(i, j, 4), 1.0); // the ground cell itself is not changed
            EXPECT_EQ(gmz(i, j, 4), 1.0);
            EXPECT_EQ(gmx(i, j, 4), 1.0);
            EXPECT_EQ(ground_area_level(i, j), 4);
        }
        for (int i : {5, 6}) {
            EXPECT_EQ(closed_cells(i, j), 1);
            EXPECT_EQ(gmc(i, j, 1), 0.0);
            EXPECT_EQ(gmz(i, j, 1), 0.0);
            EXPECT_EQ(gmx(i - 1, j, 1), 0.0);
            EXPECT_EQ(gmc(i, j, 2), 1.0);
            EXPECT_EQ(ground_area_level(i, j), 2);
        }
        for (int i : {3, 4}) {
            EXPECT_EQ(closed_cells(i, j), 0);
            EXPECT_EQ(ground_area_level(i, j), 0);
        }
        EXPECT_EQ(gmx(3, j, 1), 1.0);
    }
    EXPECT_EQ(gmc(0, 1, 1), 1.0); // ghost columns are not margin columns
}

TEST_F(KpcMargin, GroundLevelOneClosesNothingButSetsTheGroundArea) {
    run(2, 0);
    const auto one = [](double v) { return v == 1.0; };
    for (const auto* f : {&gmc, &gmx, &gmy, &gmz}) {
        EXPECT_TRUE(std::ranges::all_of(f->flat(), one));
    }
    for (int j = 1; j <= b.my; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            // Ground level 1 still gives every margin column its area at level 1; area columns 3
            // and 4 get none.
            EXPECT_EQ(ground_area_level(i, j), i <= 2 || i >= 5 ? 1 : 0);
        }
    }
}

TEST_F(KpcMargin, EveryMarginColumnTakesItsNearestAreaColumn) {
    make(Box{5, 4, 7, 2, 2, 2});
    // nxf = nyf = 1: area columns i = 2..4, j = 2..3, each with its own ground level.
    for (int j = 2; j <= 3; ++j) {
        for (int i = 2; i <= 4; ++i) {
            // Levels 1..3 on row j = 2 and 4..6 on row j = 3; for example km(4, 3, 1) = 3 + 3 = 6.
            km(i, j, 1) = (i - 1) + 3 * (j - 2);
        }
    }
    run(1, 1);
    // Expected ground levels, rows from j = 4 down to j = 1; 0 inside the area.
    const int expected[4][5] = {
        {4, 4, 5, 6, 6},
        {4, 0, 0, 0, 6},
        {1, 0, 0, 0, 3},
        {1, 1, 2, 3, 3},
    };
    for (int j = 1; j <= b.my; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            // The table lists j = 4 first, so row index my - j turns j = 4 into row 0; corner
            // columns take the diagonal corner of the area.
            const int level = expected[b.my - j][i - 1];
            EXPECT_EQ(ground_area_level(i, j), level);
            if (level > 0) {
                // Every cell below the ground level is closed: level 5 closes four cells.
                EXPECT_EQ(closed_cells(i, j), level - 1);
            }
        }
    }
}

TEST_F(KpcMargin, GroundLevelOutsideTheBlockIsKeptInside) {
    make(Box{4, 3, 5, 2, 2, 2});
    for (int j = 1; j <= b.my; ++j) {
        // 99 is cut to mz = 5 and -3 is raised to 1, as the checks of columns 1 and 4 show.
        km(2, j, 1) = 99;
        km(3, j, 1) = -3;
    }
    run(1, 0);
    for (int j = 1; j <= b.my; ++j) {
        EXPECT_EQ(ground_area_level(1, j), b.mz);
        EXPECT_EQ(closed_cells(1, j), b.mz - 1);
        EXPECT_EQ(ground_area_level(4, j), 1);
        EXPECT_EQ(closed_cells(4, j), 0);
    }
}

TEST_F(KpcMargin, DirectionOfOneCellHasNoFaceBelowTheFirstCell) {
    // With my = 1 and ngy = 0 there is no row j = 0, so only the upper y faces gmy(i, 1, k) are
    // checked.
    make(Box{4, 1, 5, 2, 0, 2});
    km.fill(3);
    run(1, 0);
    for (int i : {1, 4}) {
        EXPECT_EQ(closed_cells(i, 1), 2);
        EXPECT_EQ(gmy(i, 1, 2), 0.0);
        EXPECT_EQ(gmy(i, 1, 3), 1.0);
    }
}

using KpcMarginDeathTest = KpcMargin;

// Suite names ending in DeathTest are run by googletest before the other suites.
TEST_F(KpcMarginDeathTest, EmptyCouplingAreaStops) {
    make(Box{4, 3, 5, 2, 2, 2});
    const auto pd = cptest::one_process(b);
    // Rows nyf + 1 .. my - nyf: none; margins at the top of the integer range, formed
    // without overflow, leave no cell either.
    for (const auto& kcp :
         {cptest::setup(0, 2), cptest::setup(2147483647, 0), cptest::setup(0, 2147483647)}) {
        // setup(0, 2) leaves rows 3 .. 1 and so no row; the largest int margins check the range
        // without overflow.
        expect_empty_area_stops(kcp, pd);
    }
}

void KpcMargin::expect_empty_area_stops(const ut::kcp_module_data::CouplingSetup& kcp,
                                        const ut::ProcessData& pd) {
    // dup2 sends standard output to standard error, the stream whose text EXPECT_EXIT matches
    // against the pattern.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::kpc_setbuf(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp, pd,
                           km.cview(), gmc.view(), gmx.view(), gmy.view(), gmz.view());
        },
        ::testing::ExitedWithCode(1), "^ ### program error -1- \\(kpc_setbuf\\)\n");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::kpc_setbuf2(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp, pd,
                            km.cview(), xgrd.cview(), ygrd.cview(), swlr.view());
        },
        ::testing::ExitedWithCode(1), "^ ### program error -1- \\(kpc_setbuf2\\)\n");
}

// ---------------------------------------------------------------------------------------
// Count of closed cells with surface data

class KpcChkdat : public cptest::CouplingFileTest {
protected:
    void make(const Box& box) {
        b = box;
        gmc.resize(b.cells(), 1.0);
        // tdrg has four components and swlr three per cell, all zero, so only the entries set by a
        // test are positive.
        tdrg.resize(b.cells(4), 0.0);
        swlr.resize(b.cells(3), 0.0);
    }

    // Opens the message unit first; messages() returns only the lines kpc_chkdat wrote.
    Lines run() {
        open_messages();
        ut::kpc_chkdat(msg_unit, ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz},
                       gmc.cview(), tdrg.cview(), swlr.cview());
        return messages();
    }

    Box b{};
    ut::Array<double, 3> gmc;
    ut::Array<double, 4> tdrg, swlr;
};

TEST_F(KpcChkdat, CountsClosedCellsWithPositiveSurfaceData) {
    make(Box{4, 3, 5, 2, 2, 2});
    struct Cell {
        int i, j, k;
        double gmc;
        int field; // 0 tdrg, 1 swlr
        int c;
        double value;
        bool counted;
    };
    // Counted rows have gmc <= 0 and data > 0 in an interior cell; the others fail on zero or
    // negative data, gmc 0.5, or a ghost cell (i = 0, or k = 6 above mz = 5).
    const Cell cells[] = {
        {1, 1, 1, 0.0, 0, 3, 0.1, true},     {2, 1, 1, -0.5, 1, 2, 2.0, true},
        {4, 3, 5, 0.0, 1, 3, 1.0e-30, true}, {3, 1, 1, 0.0, 0, 1, 0.0, false},
        {1, 2, 1, 0.0, 0, 2, -1.0, false},   {2, 2, 2, 0.5, 0, 1, 5.0, false},
        {0, 1, 1, 0.0, 0, 1, 5.0, false},    {1, 1, 6, 0.0, 1, 1, 5.0, false},
    };
    int expected = 0;
    for (const Cell& c : cells) {
        gmc(c.i, c.j, c.k) = c.gmc;
        (c.field == 0 ? tdrg : swlr)(c.i, c.j, c.k, c.c) = c.value;
        expected += c.counted ? 1 : 0;
    }
    // Three counted rows, followed by mx * my = 4 * 3 = 12.
    EXPECT_EQ(run(), Lines{" ### no. of counts (kpc_chkdat)= " + std::to_string(expected) + " 12"});
}

TEST_F(KpcChkdat, ReportsTheCountWithTheColumnCount) {
    make(Box{40, 30, 20, 2, 2, 2});
    for (int n = 1; n <= 7; ++n) {
        gmc(n, n, n) = 0.0;
        // Components 2, 3, 4, 1, 2, 3, 4 for n = 1..7 stay within tdrg's four, with values 0.1 to
        // 0.7.
        tdrg(n, n, n, 1 + n % 4) = 0.1 * n;
    }
    // 40 * 30 gives the 1200.
    EXPECT_EQ(run(), Lines{" ### no. of counts (kpc_chkdat)= 7 1200"});
}

TEST_F(KpcChkdat, NothingToReport) {
    make(Box{4, 3, 5, 2, 2, 2});
    // Closed cells with only negative data, and then open cells with positive data, both count
    // zero, and a zero count prints no line.
    gmc.fill(0.0);
    tdrg(1, 1, 1, 1) = -1.0;
    EXPECT_TRUE(run().empty());
    gmc.fill(1.0);
    tdrg.fill(1.0);
    EXPECT_TRUE(run().empty());
}

} // namespace
