// End-to-end runs of the flow run on the box sample with a broken b.c. file: every refusal of
// the file ends the run abnormally with a line that names the file, the line and the values
// before the system's own message block, and writes none of the files of a normal end.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::read_lines;
using Lines = std::vector<std::string>;

// A change of the box sample's bc.dat: lines (from 1) replaced by new text. The file holds the
// codes on line 1, nsx on 2, nbdc on 3 and region r on lines 5 r - 1 (box) to 5 r + 3 (k, eps);
// region 7 is the building 1 3 1 2 0 2 0.
struct BcEdit {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> lines;
    Lines block; // the last lines of the reader or check, before the failure chain
};

void edit_bc(const CaseDir& c, const BcEdit& e) {
    for (const auto& [line, text] : e.lines) {
        uttest::replace_line(c / "bc.dat", line - 1, text);
    }
}

const std::string grid = "the grid of 4 x 3 x 5 cells, whose faces are 0..4, 0..3, 0..5";

TEST(BcFileRuns, EveryRefusalNamesTheFileAndTheLineAndEndsAbnormally) {
    const std::string rd = "(k3d_read_bndcnd)";
    const BcEdit cases[] = {
        {"building reaching above the grid",
         {{34, "1 3 1 2 0 7 0"}},
         {" file \"bc.dat\" line 34: region 7: box and side i1 i2 j1 j2 k1 k2 side = 1 3 1 2 0 7 0 "
          "reaches beyond " +
              grid + ": k2 = 7 lies above face 5 (the control data's cell count)",
          " " + rd}},
        {"a line instead of a plane",
         {{34, "1 1 1 1 0 2 0"}},
         {" file \"bc.dat\" line 34: region 7: box and side i1 i2 j1 j2 k1 k2 side = 1 1 1 1 0 2 0 "
          "is a line (open in one direction); a region is a plane (open in two directions) or a "
          "volume (open in all three)",
          " " + rd}},
        {"nbdc one larger than the regions",
         {{3, "8"}},
         {" file \"bc.dat\" line 38: region 8 of nbdc = 8 expected, found the end of the file (it "
          "holds 7 regions)",
          " ### error : end of file", " " + rd}},
        {"nbdc one smaller than the regions",
         {{3, "6"}},
         {" file \"bc.dat\" line 34: a region row (box and side i1 i2 j1 j2 k1 k2 side = 1 3 1 2 0 "
          "2 0) after the last of the nbdc = 6 regions; nbdc counts every region of the file",
          " ### data error (k3d_read_bndcnd)", " more regions than nbdc = 6", " " + rd}},
        {"inflow with it = 2",
         {{5, "2 1 2 1 2"}, {6, "2.0 0.0 0.0 300.0 0.0"}},
         {" file \"bc.dat\" line 5: region 1: iv = 1 sets a velocity through the region (u v w = "
          "2.0 0.0 0.0, line 6), so it must be 1 (fixed temperature), not it = 2",
          " ### data error (k3d_read_bndcnd)", " if iv=1, must be it=1", " " + rd}},
        {"species flag out of range",
         {{15, "2 1 2 3 2"}},
         {" file \"bc.dat\" line 15: region 3: flags ip iv it iy ik = 2 1 2 3 2: iy = 3 lies "
          "outside 1..2",
          " ### data error (k3d_read_bndcnd)", " value is < 1 or >  2", " " + rd}},
        {"fixed pressure with a set velocity",
         {{10, "1 1 1 2 2"}},
         {" file \"bc.dat\" line 10: region 2: ip = 1 (pressure fixed for the correction only) "
          "goes with iv = 2 or 4 (velocity extrapolated from the interior), not with iv = 1",
          " ### data error (k3d_read_bndcnd)", " can not accept ip=1, iv= 1", " " + rd}},
        {"a value that is not a number",
         {{11, "0.0 0.0 x 290.0 0.0"}},
         {" file \"bc.dat\" line 11: region 2 of nbdc = 7, its values u v w t q: expected a real "
          "number, found \"x\"",
          " ### error : read error", " " + rd}},
        {"a periodic x face",
         {{1, "1 0 0 0 0 0"}},
         {" file \"bc.dat\" line 1: iminbc = 1, where the lower x domain face takes 0 (regions) or "
          "2 (symmetric)",
          " ### data error (k3d_read_bndcnd)", " iminbc != 0 nor != 2", " " + rd}},
        {"species count differing from the control data",
         {{2, "2"}},
         {" file \"bc.dat\" line 2: nsx = 2 species, where the control data give ns = 1",
          " ### data error (k3d_read_bndcnd)", " nsx != ns(= 1 )", " " + rd}},
        {"no regions",
         {{3, "0"}},
         {" file \"bc.dat\" line 3: nbdc = 0, where the file holds at least one region",
          " ### data error (k3d_read_bndcnd)", " nbdc <= 0 ", " " + rd}},
        {"wall temperature of 0 K",
         {{21, "0.0 0.0 0.0 0.0 0.0"}},
         {" file \"bc.dat\" line 21: region 4: t = 0.0 with it = 2: a region's temperature [K] "
          "must be above 0 (it = 4 alone takes any)",
          " ### data error (k3d_read_bndcnd)", " t <= 0", " " + rd}},
        {"negative heat-transfer coefficient",
         {{25, "2 1 3 2 2"}, {26, "0.0 0.0 0.0 295.0 -5.0"}},
         {" file \"bc.dat\" line 26: region 5: q = -5.0 with it = 3: the heat-transfer "
          "coefficient [W/(m^2 K)] cannot be negative",
          " ### data error (k3d_read_bndcnd)", " q < 0 with it=3", " " + rd}},
        {"negative mass fraction",
         {{32, "-1.0"}},
         {" file \"bc.dat\" line 32: region 6: ys = -1.0: mass fraction 1 is negative",
          " ### data error (k3d_read_bndcnd)", " ys < 0", " " + rd}},
        {"inflow plate inside the fluid",
         {{34, "2 2 0 3 0 5 0"}, {35, "2 1 1 1 2"}, {36, "1.0 0.0 0.0 295.0 0.0"}},
         {" file \"bc.dat\" line 34: region 7 (box and side 2 2 0 3 0 5 0) sets a velocity through "
          "this face, which has fluid cells on both sides (a plate inside the fluid takes walls "
          "only)",
          " ### data error (k3d_prep_ckbnd2)",
          " velocity fixed boundary condition can not be specified on inner plate",
          " index of i-cell-face =  2 1 1", " (k3d_prep_ckbnd2)"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c;
        edit_bc(c, k);
        const auto r = c.run();
        EXPECT_EQ(r.status, 231);
        EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
        Lines expected = k.block;
        for (const char* t : {" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}) {
            expected.emplace_back(t);
        }
        const Lines log = read_lines(c / "log");
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
                  expected);
        // Nothing of a normal end: no result, flux, history or restart records.
        for (const char* out : {"out1.txt", "flux.txt", "history.out", "restart.out"}) {
            EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
        }
    }
}

// A region that the run cannot use but that is no error, one wholly outside the grid or with a
// side that means nothing, is skipped with a notice in the log naming the file and the line;
// the run goes on to its normal end.
TEST(BcFileRuns, SkippedRegionsAreNotedInTheLog) {
    const struct {
        const char* box;
        const char* notice;
    } cases[] = {
        {"1 3 1 2 6 8 0", " file \"bc.dat\" line 34: region 7: box and side i1 i2 j1 j2 k1 k2 "
                          "side = 1 3 1 2 6 8 0 lies wholly outside the grid of 4 x 3 x 5 cells, "
                          "whose faces are 0..4, 0..3, 0..5; the region is skipped"},
        {"1 3 1 2 0 2 2",
         " file \"bc.dat\" line 34: region 7: side = 2 is not -1, 0 or +1; the region is skipped"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.box);
        CaseDir c;
        uttest::replace_line(c / "bc.dat", 33, k.box);
        const auto r = c.run();
        EXPECT_EQ(r.status, 0) << r.err;
        const Lines log = read_lines(c / "log");
        const auto at = std::find(log.begin(), log.end(), k.notice);
        ASSERT_NE(at, log.end());
        // Right after the count of the regions, before the grid is read.
        EXPECT_EQ(*(at - 1), " no. of boundary condition : nbdc =  7");
        EXPECT_EQ(log.back(), " %%% normaly terminated");
    }
}

// The canyon runs the k-epsilon model, and its inflow layers hold k and epsilon on their faces
// (ik = 1): a negative k there is refused, where it would otherwise be raised to the lower
// limit and change the flow without a word. Region 1 gives its k and epsilon on line 8; one
// step is asked for, so that a run that takes the file ends soon.
TEST(BcFileRuns, NegativeKOfAnInflowLayerOfTheCanyonIsRefused) {
    CaseDir c("canyon");
    uttest::replace_line(c / "bc.dat", 7, "-1.0  6.4286E-02");
    uttest::replace_line(c / "cntl.dat", 2,
                         "-1 1 300.0                     iters,itere,timee: one step");
    const auto r = c.run();
    EXPECT_EQ(r.status, 231) << r.err;
    EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
    const Lines log = read_lines(c / "log");
    const Lines limit = uttest::lines_starting(log, " lower limit of k [m^2/s^2] : aklw = ");
    ASSERT_EQ(limit.size(), 1u);
    const Lines expected{
        " file \"bc.dat\" line 8: region 1: k and epsilon = -1.0 0.064286: k is negative, where "
        "the k-epsilon model (lturb = 1) takes the region's values: ik = 1 holds them on its "
        "faces; 0 gives the lower limit aklw = " +
            limit[0].substr(limit[0].rfind(' ') + 1),
        " ### data error (k3d_read_bndcnd)",
        " k < 0",
        " (k3d_read_bndcnd)",
        " (k3d_main01)",
        " (k3d_main00)",
        " ### abnormaly terminated"};
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    for (const char* out : {"out1.txt", "flux.txt", "history.out", "restart.out"}) {
        EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
    }
}

} // namespace
