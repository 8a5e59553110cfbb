#include "surface/data/tsrf_dummyb.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

namespace {

using uttest::Lines;

constexpr int porous_unit = 36;
constexpr int mx = 4, my = 3, mz = 6;

// A Porous record: surface-model cell (i, j), layer k from 0, the cell value and the six face
// values.
std::string rec(int i, int j, int k, double cell, const std::string& faces = "1 1 1 1 1 1") {
    return std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + " " +
           std::to_string(cell) + " " + faces + "\n";
}

// One dummy column in front of and behind the area in x: the area holds the flow columns
// i = 2, 3 (surface-model i = 1, 2) and j = 1..3.
class PorousFractionsTest : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    ut::tsrf_module_grdindx::GrdIndx grd{};
    ut::PorousFractions fr;
    int ngx = 1, ngy = 1, ngz = 1;

    PorousFractionsTest() { grd.NXF = 1; }

    int make(const std::string& text) {
        open_text(porous_unit, "Porous", text);
        int ierr = 0;
        ut::tsrf_dummyb(msg_unit, porous_unit, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, grd, fr,
                        ierr);
        return ierr;
    }
    // Every area column listed in layer 0 but those in `skip` (surface-model i, j).
    static std::string ground_level(int skip_i = 0, int skip_j = 0) {
        std::string t;
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= 2; ++i) {
                if (i != skip_i || j != skip_j) {
                    t += rec(i, j, 0, 1.0);
                }
            }
        }
        return t;
    }
};

// A column whose lowest listed cell lies in layer 5 gets layers 1 to 4 closed with all their
// faces; a face shared by two listed cells keeps the smaller fraction; a cell value of 1.5
// ends as 1.0; the dummy columns stay open.
TEST_F(PorousFractionsTest, ColumnsClosedBelowTheirLowestListedCell) {
    const std::string text = "i j k vol xlo xhi ylo yhi zlo zhi\n" + ground_level(1, 1) +
                             rec(1, 1, 4, 1.0, "1 1 1 1 0.25 1") + rec(1, 1, 5, 1.5) +
                             rec(1, 2, 2, 0.5, "1 0.3 1 1 1 1") +
                             rec(2, 2, 2, 1.0, "0.6 1 1 1 1 1");
    ASSERT_EQ(make(text), 0);
    EXPECT_EQ(fr.gmc.lbound(0), 1 - ngx);
    EXPECT_EQ(fr.gmz.ubound(2), mz + ngz);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fr.gmc(2, 1, k), 0.0);
        EXPECT_EQ(fr.gmx(1, 1, k), 0.0);
        EXPECT_EQ(fr.gmx(2, 1, k), 0.0);
        EXPECT_EQ(fr.gmy(2, 0, k), 0.0);
        EXPECT_EQ(fr.gmy(2, 1, k), 0.0);
        EXPECT_EQ(fr.gmz(2, 1, k - 1), 0.0);
        EXPECT_EQ(fr.gmz(2, 1, k), 0.0); // the face below layer 5 too (given 0.25)
    }
    EXPECT_EQ(fr.gmc(2, 1, 5), 1.0);
    EXPECT_EQ(fr.gmc(2, 1, 6), 1.0); // 1.5 clipped
    EXPECT_EQ(fr.gmz(2, 1, 5), 1.0);
    EXPECT_EQ(fr.gmc(2, 2, 3), 0.5);
    EXPECT_EQ(fr.gmx(2, 2, 3), 0.3); // min(0.3, 0.6) on the face between the two cells
    EXPECT_EQ(fr.gmc(3, 2, 1), 1.0); // listed at layer 1: nothing closed below
    EXPECT_EQ(fr.gmc(1, 1, 1), 1.0); // dummy columns: unlisted, open
    EXPECT_EQ(fr.gmc(4, 3, 1), 1.0);
    EXPECT_EQ(fr.gmc(0, 0, 0), 1.0); // ghost cells: unlisted, clipped to open
    EXPECT_EQ(fr.gmx(0, 1, 1), 1.0);
}

// Without ghost layers (every direction of one cell in a real grid) the face below a column's
// first cell lies outside the arrays: the records and the closing of the cells below a
// column's lowest listed one set only the faces that exist.
TEST_F(PorousFractionsTest, NoFaceBelowTheFirstCellWithoutGhostLayers) {
    ngx = ngy = ngz = 0;
    grd.NXF = 0;
    std::string text = "h\n";
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            // Column (1, 1) listed from layer 2 up, the others from layer 0.
            text += rec(i, j, i == 1 && j == 1 ? 2 : 0, 1.0, "0.5 1 0.5 1 0.5 1");
        }
    }
    ASSERT_EQ(make(text), 0);
    EXPECT_EQ(fr.gmx.lbound(0), 1);
    EXPECT_EQ(fr.gmz.lbound(2), 1);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fr.gmc(1, 1, k), 0.0);
        EXPECT_EQ(fr.gmx(1, 1, k), 0.0);
        EXPECT_EQ(fr.gmy(1, 1, k), 0.0);
        EXPECT_EQ(fr.gmz(1, 1, k), 0.0);
    }
    EXPECT_EQ(fr.gmc(1, 1, 3), 1.0);
    EXPECT_EQ(fr.gmz(1, 1, 2), 0.0); // the face below the lowest listed cell: closed, not 0.5
    EXPECT_EQ(fr.gmx(1, 2, 1), 0.5); // the lower x face of cell (2, 2)
    EXPECT_EQ(fr.gmy(2, 1, 1), 0.5); // the lower y face of cell (2, 2)
    EXPECT_EQ(fr.gmx(4, 2, 1), 1.0); // the upper face of the last cell
}

// A file of a header only, or of nothing at all, leaves every cell and face open.
TEST_F(PorousFractionsTest, EmptyFileLeavesEverythingOpen) {
    for (const std::string text : {"i j k vol xlo xhi ylo yhi zlo zhi\n", ""}) {
        fr = ut::PorousFractions{};
        ASSERT_EQ(make(text), 0);
        for (const auto* a : {&fr.gmc, &fr.gmx, &fr.gmy, &fr.gmz}) {
            for (const double v : a->flat()) {
                ASSERT_EQ(v, 1.0);
            }
        }
    }
}

TEST_F(PorousFractionsTest, RecordErrors) {
    const struct {
        const char* name;
        std::string text;
        Lines tail;
    } cases[] = {
        {"short record",
         "h\n" + ground_level() + "1 1 1 1.0 1 1 1\n",
         {"### error : read error in Porous file", "line no. = 8", "file = *"}},
        {"i beyond the grid",
         "h\n" + ground_level() + rec(4, 1, 0, 1.0),
         {"### error : data error in Porous file", "i,j,k= 5 1 1", "they are out of range"}},
        {"k at the top",
         "h\n" + rec(1, 1, mz, 1.0),
         {"### error : data error in Porous file", "i,j,k= 2 1 7", "they are out of range"}},
        {"k below 0",
         "h\n" + rec(1, 1, -1, 1.0),
         {"### error : data error in Porous file", "i,j,k= 2 1 0", "they are out of range"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fr = ut::PorousFractions{};
        ASSERT_EQ(make(c.text), 1);
        Lines expected = c.tail;
        expected.push_back("(tsrf_dummyb)");
        uttest::expect_report_at_end(messages(), expected, c.name);
        std::string why;
        ut::io().open(
            msg_unit,
            {(dir / "msg").string(), ut::Form::formatted, ut::Status::replace, ut::Action::write},
            why);
    }
}

// Fractions made before are never overwritten.
TEST_F(PorousFractionsTest, FractionsMadeBeforeAreKept) {
    fr.gmc.resize({ut::Extent{1, 1}, ut::Extent{1, 1}, ut::Extent{1, 1}}, 0.5);
    ASSERT_EQ(make("h\n"), 1);
    EXPECT_EQ(fr.gmc(1, 1, 1), 0.5);
    uttest::expect_report_at_end(messages(), {"### error : allocation failed", "(tsrf_dummyb)"},
                                 "made before");
}

// The column checks stop the run with code 999 (exit status 231) and the line on standard
// output.
TEST_F(PorousFractionsTest, InconsistentColumnsStopTheRun) {
    const struct {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"an area column without a listed cell", "h\n" + ground_level(2, 3), "km-1-= 3 3 7 0"},
        {"a value of 2.5 is not listed", "h\n" + ground_level(2, 3) + rec(2, 3, 1, 2.5),
         "km-1-= 3 3 7 0"},
        {"only the top layer open", "h\n" + ground_level(2, 3) + rec(2, 3, mz - 1, 1.0),
         "kmd= 3 3 6"},
        {"every cell closed",
         "h\n" + ground_level(2, 3) + rec(2, 3, 0, 0.0) + rec(2, 3, 1, 0.0) + rec(2, 3, 2, 0.0) +
             rec(2, 3, 3, 0.0) + rec(2, 3, 4, 0.0) + rec(2, 3, 5, 0.0),
         "kmd= 3 3 7"},
        {"open cells above the listed ones",
         "h\n" + ground_level(2, 3) + rec(2, 3, 0, 0.0) + rec(2, 3, 1, 0.0), "km-2-= 3 3 3 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fr = ut::PorousFractions{};
        const std::string pattern = std::regex_replace(std::string(c.line), std::regex(" "), " +");
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                make(c.text);
            },
            ::testing::ExitedWithCode(231), pattern);
    }
}

} // namespace
