// Rows of the Heat and SurfTemp files that the distributions out of closed cells cannot place:
// the warnings of the run log, and a flow run on a block of buildings whose inner cells hold
// a wall patch and a heat source.
#include "coupling/input/kpc_dropped_rows.hpp"

#include "support/case_dir.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string surftemp_why =
    "its cell is closed, and no air cell beside it or above it takes its surfaces";
const std::string heat_why = "its cell is closed, and a closed face or the top of the domain "
                             "stops its heat on the way up to the air";

std::string row_line(const std::string& file, int line, const std::string& ijk,
                     const std::string& caption, const std::string& why) {
    return " %%% warning : file \"" + file + "\" line " + std::to_string(line) +
           ": i,j,k = " + ijk + " (k from 0) : the " + caption + " row is dropped : " + why;
}

class KpcDroppedRows : public uttest::LogFileTest {
protected:
    // A block of 6 x 2 x 3 cells with margins of one cell in x: local cell (i, j, k) is the
    // file's (i - 1, j, k - 1).
    ut::BlockExtents blk{6, 2, 3, 2, 2, 2};
    ut::ProcessData pd = [] {
        ut::ProcessData p;
        p.mxglb = 6;
        p.myglb = 2;
        p.mzglb = 3;
        return p;
    }();
    ut::kcp_module_data::CouplingSetup kcp = [] {
        ut::kcp_module_data::CouplingSetup c;
        c.nxf = 1;
        return c;
    }();
};

// The first ten rows in dropped cells are named, then the count and the totals; rows in cells
// that lost nothing are not named; of the SurfTemp rows of one cell only the last one counts
// (it replaced the earlier ones).
TEST_F(KpcDroppedRows, FirstTenRowsAreNamedThenTheCountAndTotals) {
    ut::DroppedData dropped;
    dropped.clear(blk, 7);
    ut::KeptRows rows;
    long line = 2;
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 6; ++i) {
                rows.push_back({line++, i, j, k});
                dropped.cells(i, j, k) = (i + j + k) % 3 == 0 ? 0 : 1; // 24 of 36 cells
            }
        }
    }
    rows.push_back({line++, 2, 1, 1}); // replaces the row of line 3
    dropped.amount = {1.0, 300.0, 0.5, 0.25, 2.0, 4.0, 0.5};
    ut::kpc_warn_dropped_surftemp(log_unit, "surftemp.txt", rows, dropped, kcp, pd);
    const Lines log = log_lines();
    ASSERT_EQ(log.size(), 11u);
    // Cell (2, 1, 1) holds its last row (line 38): the first name is cell (3, 1, 1), line 4;
    // cell (1, 1, 1), line 2, lost nothing.
    EXPECT_EQ(log[0], row_line("surftemp.txt", 4, "2 1 0", "SurfTemp", surftemp_why));
    EXPECT_EQ(log[1], row_line("surftemp.txt", 6, "4 1 0", "SurfTemp", surftemp_why));
    EXPECT_EQ(log[9], row_line("surftemp.txt", 17, "3 1 1", "SurfTemp", surftemp_why));
    EXPECT_EQ(log[10], " %%% warning : SurfTemp rows dropped in closed cells = 24 , their area "
                       "[m2] = 6.5 , swlr1..3 = 2.0 4.0 0.5 , tdrg1..4 = 1.0 300.0 0.5 0.25");
}

TEST_F(KpcDroppedRows, EveryHeatRowOfADroppedCellCounts) {
    ut::DroppedData dropped;
    dropped.clear(blk, 2);
    dropped.cells(2, 1, 1) = 1;
    dropped.amount = {600.0, -40.0};
    const ut::KeptRows rows{{2, 2, 1, 1}, {3, 3, 1, 1}, {4, 2, 1, 1}};
    ut::kpc_warn_dropped_heat(log_unit, "heat.txt", rows, dropped, kcp, pd);
    EXPECT_EQ(log_lines(),
              (Lines{row_line("heat.txt", 2, "1 1 0", "Heat", heat_why),
                     row_line("heat.txt", 4, "1 1 0", "Heat", heat_why),
                     " %%% warning : Heat rows dropped in closed cells = 2 , their sensible and "
                     "latent heat [W] = 600.0 -40.0"}));
}

TEST_F(KpcDroppedRows, NothingDroppedWritesNothing) {
    ut::DroppedData dropped;
    dropped.clear(blk, 2);
    ut::kpc_warn_dropped_heat(log_unit, "heat.txt", {{2, 2, 1, 1}}, dropped, kcp, pd);
    dropped.clear(blk, 7);
    ut::kpc_warn_dropped_surftemp(log_unit, "surftemp.txt", {{2, 2, 1, 1}}, dropped, kcp, pd);
    EXPECT_EQ(log_lines(), Lines{});
}

// A block of buildings given by the Porous file (cells 1..3 x 1..3 x 1..2 of the 4 x 3 x 5
// grid of `box` closed with their faces): its inner cell (2, 2, 1) has no air cell beside it
// or above it. A wall patch there (SurfTemp) and the heat sources of `box` in the block are
// dropped by the flow run: the log names their rows and the totals, and the run goes on.
TEST(KpcDroppedRowsRun, RowsInsideABlockOfBuildingsAreNamed) {
    uttest::CaseDir c;
    std::string porous = " i j k vol xlo xhi ylo yhi zlo zhi\n";
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 4; ++i) {
            const std::string ij = std::to_string(i) + " " + std::to_string(j);
            if (i <= 3) {
                porous += ij + " 0 0 0 0 0 0 0 0\n" + ij + " 1 0 0 0 0 0 0 0\n" + ij +
                          " 2 1 1 1 1 1 1 1\n";
            } else {
                porous += ij + " 0 1 1 1 1 1 1 1\n";
            }
        }
    }
    uttest::write_file(c / "porous.txt", porous);
    uttest::write_file(c / "surftemp.txt", " i j k hour tdrg1 tdrg2 tdrg3 tdrg4 swlr1 swlr2 swlr3\n"
                                           "2 2 0 14 3.0 900.0 0.0 0.0 2.0 0.0 0.0\n"
                                           "4 2 0 14 1.0 300.0 0.0 0.0 0.0 4.0 0.0\n");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines warnings = uttest::lines_starting(uttest::read_lines(c / "log"), " %%% warning");
    EXPECT_EQ(warnings,
              (Lines{row_line("heat.txt", 2, "1 1 0", "Heat", heat_why),
                     row_line("heat.txt", 3, "2 2 0", "Heat", heat_why),
                     " %%% warning : Heat rows dropped in closed cells = 2 , their sensible and "
                     "latent heat [W] = 600.0 40.0",
                     row_line("surftemp.txt", 2, "2 2 0", "SurfTemp", surftemp_why),
                     " %%% warning : SurfTemp rows dropped in closed cells = 1 , their area [m2] = "
                     "2.0 , swlr1..3 = 2.0 0.0 0.0 , tdrg1..4 = 3.0 900.0 0.0 0.0"}));
    // The sums before and after the distribution differ by what the warnings name.
    const Lines sums = uttest::lines_starting(uttest::read_lines(c / "log"), "%%% sum of swlr (");
    ASSERT_EQ(sums.size(), 4u);
    EXPECT_EQ(sums[0], "%%% sum of swlr (       0) :   2.00000000000000000E+00  "
                       "4.00000000000000000E+00  0.00000000000000000E+00");
    EXPECT_EQ(sums[3], "%%% sum of swlr (       3) :   0.00000000000000000E+00  "
                       "4.00000000000000000E+00  0.00000000000000000E+00");
}

} // namespace
