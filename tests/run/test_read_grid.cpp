#include "run/k3d_read_grid.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr int log_unit = 30;
constexpr int msg_unit = 31;
constexpr int grid_unit = 32;

ut::Array<double, 2> grid_table(int m) {
    return ut::Array<double, 2>({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 0.0);
}

class ReadGrid : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Reads `text` as the grid file of a box of mx x my x mz cells.
    int read(const std::string& text, int mx, int my, int mz,
             const std::array<int, 6>& bcdom = {0, 0, 0, 0, 0, 0}) {
        uttest::write_file(dir / "grid", text);
        open(log_unit, "log", ut::Form::formatted, ut::Status::replace, ut::Action::write);
        open(msg_unit, "msg", ut::Form::formatted, ut::Status::replace, ut::Action::write);
        open(grid_unit, "grid", ut::Form::formatted, ut::Status::old, ut::Action::read);
        pd.mxglb = mx;
        pd.myglb = my;
        pd.mzglb = mz;
        xgrd = grid_table(mx);
        ygrd = grid_table(my);
        zgrd = grid_table(mz);
        int ierr = -1;
        ut::k3d_read_grid(ut::LogUnits{log_unit, msg_unit}, pd, bcdom, grid_unit, mx, my, mz,
                          xgrd.view(), ygrd.view(), zgrd.view(), ierr);
        ut::io().close_all();
        return ierr;
    }
    void open(int unit, const char* name, ut::Form form, ut::Status status, ut::Action action) {
        std::string why;
        ASSERT_EQ(ut::io().open(unit, {(dir / name).string(), form, status, action}, why),
                  ut::OpenResult::opened)
            << why;
    }
    Lines log() const { return uttest::read_lines(dir / "log"); }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }
    // Column c of rows -1..m+2 of a table.
    static std::vector<double> column(const ut::Array<double, 2>& g, int c) {
        std::vector<double> v;
        for (int r = g.lbound(0); r <= g.ubound(0); ++r) {
            v.push_back(g(r, c));
        }
        return v;
    }
    static bool all_zero(const ut::Array<double, 2>& g) {
        for (double v : g.flat()) {
            if (v != 0.0) {
                return false;
            }
        }
        return true;
    }

    uttest::CaseDir dir{""};
    ut::ProcessData pd;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
};

// Faces 0, 1, 3, 6 get the mirrored ghost faces -3, -1 below and 9, 11 above.
TEST_F(ReadGrid, TableOfThreeCellsWithMirroredGhostCells) {
    ASSERT_EQ(read("4\n0 1 3 6\n3\n0 1 2\n3\n0 1 2\n", 3, 2, 2), 0);
    EXPECT_EQ(column(xgrd, 1), (std::vector<double>{-1, 0, 1, 3, 6, 9, 1}));
    EXPECT_EQ(column(xgrd, 2), (std::vector<double>{-2, -0.5, 0.5, 2, 4.5, 7.5, 1}));
    EXPECT_EQ(column(xgrd, 3), (std::vector<double>{2, 1, 1, 2, 3, 3, 1}));
    EXPECT_EQ(column(xgrd, 4), (std::vector<double>{1.5, 1, 1.5, 2.5, 3, 2.5, 1}));
    EXPECT_TRUE(msg().empty());
}

// A direction of one cell: ghost faces at -2d, -d, 2d, 3d, so every ghost cell has width d.
TEST_F(ReadGrid, SingleCellDirectionRepeatsItsWidth) {
    ASSERT_EQ(read("3\n0 1 2\n2\n0.0 0.5\n3\n0 2 5\n", 2, 1, 2), 0);
    EXPECT_EQ(column(ygrd, 1), (std::vector<double>{-0.5, 0.0, 0.5, 1.0, 1.0}));
    EXPECT_EQ(column(ygrd, 2), (std::vector<double>{-0.75, -0.25, 0.25, 0.75, 1.0}));
    EXPECT_EQ(column(ygrd, 3), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1.0}));
    EXPECT_EQ(column(ygrd, 4), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1.0}));
    // Two cells of widths 2 and 3: ghost faces -5, -2 below and 8, 10 above.
    EXPECT_EQ(column(zgrd, 1), (std::vector<double>{-2, 0, 2, 5, 8, 1}));
    EXPECT_EQ(column(zgrd, 3), (std::vector<double>{3, 2, 2, 3, 3, 1}));
}

// In y a periodic side continues the grid with the widths of the opposite end; the other
// directions and a non-periodic side stay mirrored.
TEST_F(ReadGrid, PeriodicYSidesTakeTheOppositeEnd) {
    const struct {
        int jminbc, jmaxbc;
        std::vector<double> faces; // column 1 of ygrd, rows -1..5
    } cases[] = {
        {0, 0, {-1, 0, 1, 2, 4, 6, 1}}, {1, 1, {-2, 0, 1, 2, 4, 5, 1}},
        {1, 0, {-2, 0, 1, 2, 4, 6, 1}}, {0, 1, {-1, 0, 1, 2, 4, 5, 1}},
        {2, 2, {-1, 0, 1, 2, 4, 6, 1}},
    };
    for (const auto& c : cases) {
        const std::array<int, 6> bcdom{1, 1, c.jminbc, c.jmaxbc, 1, 1};
        ASSERT_EQ(read("2\n0 1\n4\n0 1 2 4\n2\n0 1\n", 1, 3, 1, bcdom), 0);
        EXPECT_EQ(column(ygrd, 1), c.faces) << c.jminbc << " " << c.jmaxbc;
        // x and z never take periodic ghost faces.
        EXPECT_EQ(column(xgrd, 1), (std::vector<double>{-1, 0, 1, 2, 1}));
        EXPECT_EQ(column(zgrd, 1), (std::vector<double>{-1, 0, 1, 2, 1}));
    }
    // Both sides periodic: the face below face -1 is face 0 minus the last two widths.
    ASSERT_EQ(read("2\n0 1\n4\n0 1 2 4\n2\n0 1\n", 1, 3, 1, {0, 0, 1, 1, 0, 0}), 0);
    EXPECT_EQ(column(ygrd, 2), (std::vector<double>{-2.5, -1, 0.5, 1.5, 3, 4.5, 1}));
    EXPECT_EQ(column(ygrd, 4), (std::vector<double>{1.5, 1.5, 1, 1.5, 1.5, 1, 1}));
}

TEST_F(ReadGrid, EchoOfTheThreeDirections) {
    // Coordinates may run over several lines; the rest of a group's last line is ignored.
    ASSERT_EQ(read("3 x points\n0.0, 2.5\n  4.0 trailing\n2\n0 1\n2\n-1.5 0.25E+01\n", 2, 1, 1), 0);
    EXPECT_EQ(log(), (Lines{" ", " no. of x grid points : nx =  3", " 0.0 2.5 4.0", " ",
                            " no. of y grid points : ny =  2", " 0.0 1.0", " ",
                            " no. of z grid points : nz =  2", " -1.5 2.5"}));
    EXPECT_TRUE(msg().empty());
}

// A count that disagrees with the control data is refused before any coordinate is read, so
// a count larger than the table never stores past it; nothing is echoed and the tables stay
// as they were.
// A line before the report names the file, the line of the count and the counts.
TEST_F(ReadGrid, CountMismatchIsADataError) {
    const struct {
        const char* text;
        const char* where;
        const char* item;
    } cases[] = {
        {"4\n0 1 2 3\n", "line 1: nx = 4 points, where the control data give 4 cells (5 points)",
         " nx-1 != mx(= 4 )"},
        {"1000000\n0 1 2 3 4\n",
         "line 1: nx = 1000000 points, where the control data give 4 cells (5 points)",
         " nx-1 != mx(= 4 )"},
        {"-3\n", "line 1: nx = -3 points, where the control data give 4 cells (5 points)",
         " nx-1 != mx(= 4 )"},
        // The count as read may be any integer: the comparison must not wrap.
        {"-2147483648\n",
         "line 1: nx = -2147483648 points, where the control data give 4 cells (5 points)",
         " nx-1 != mx(= 4 )"},
        {"5\n0 1 2 3 4\n3\n0 1 2\n",
         "line 3: ny = 3 points, where the control data give 3 cells (4 points)",
         " ny-1 != my(= 3 )"},
        {"5\n0 1 2 3 4\n4\n0 1 2 3\n7\n0 1 2 3 4 5 6\n",
         "line 5: nz = 7 points, where the control data give 5 cells (6 points)",
         " nz-1 != mz(= 5 )"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text, 4, 3, 5), 1) << c.text;
        const std::string where = " file \"" + (dir / "grid").string() + "\" " + c.where;
        EXPECT_EQ(msg(),
                  (Lines{where, " ### data error (k3d_read_grid)", c.item, " (k3d_read_grid)"}))
            << c.text;
        EXPECT_TRUE(log().empty()) << c.text;
        EXPECT_TRUE(all_zero(xgrd) && all_zero(ygrd) && all_zero(zgrd)) << c.text;
    }
}

// The first face that does not lie above its lower neighbour is reported with its face
// number (its position in the file minus 1), after the echo, and a line before the report
// names the file, the line and the point; the tables are not built.
TEST_F(ReadGrid, CoordinatesMustIncreaseStrictly) {
    const struct {
        const char* text;
        const char* where;
        Lines items;
    } cases[] = {
        {"4\n0 1 1 2\n3\n0 1 2\n2\n0 1\n",
         "line 2: point 3 of x = 1.0 does not lie above point 2 = 1.0",
         {" x(i) <= x(i-1)", " i,x(i),x(i-1) =  2 1.0 1.0"}},
        // Coordinates over several lines: the line of the point itself.
        {"4\n0 1\n2\n1.5\n3\n0 1 2\n2\n0 1\n",
         "line 4: point 4 of x = 1.5 does not lie above point 3 = 2.0",
         {" x(i) <= x(i-1)", " i,x(i),x(i-1) =  3 1.5 2.0"}},
        {"4\n0 1 2 3\n3\n5 4 3\n2\n0 1\n",
         "line 4: point 2 of y = 4.0 does not lie above point 1 = 5.0",
         {" y(j) <= y(j-1)", " j,y(j),y(j-1) =  1 4.0 5.0"}},
        {"4\n0 1 2 3\n3\n0 1 2\n2\n7 7\n",
         "line 6: point 2 of z = 7.0 does not lie above point 1 = 7.0",
         {" z(k) <= z(k-1)", " k,z(k),z(k-1) =  1 7.0 7.0"}},
        // Checked x before y: only the first failure is reported.
        {"4\n0 0 2 3\n3\n5 4 3\n2\n0 1\n",
         "line 2: point 2 of x = 0.0 does not lie above point 1 = 0.0",
         {" x(i) <= x(i-1)", " i,x(i),x(i-1) =  1 0.0 0.0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text, 3, 2, 1), 1) << c.text;
        Lines expected{" file \"" + (dir / "grid").string() + "\" " + c.where,
                       " ### data error (k3d_read_grid)"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        expected.push_back(" (k3d_read_grid)");
        EXPECT_EQ(msg(), expected) << c.text;
        EXPECT_EQ(log().size(), 9u) << c.text;
        EXPECT_TRUE(all_zero(xgrd) && all_zero(ygrd) && all_zero(zgrd)) << c.text;
    }
}

// The sample case's grid: 4 x 3 x 5 cells.
TEST_F(ReadGrid, SampleGridBuildsAllTables) {
    ASSERT_EQ(
        read("5\n0.0 2.0 4.0 6.0 8.0\n4\n0.0 2.0 4.0 6.0\n6\n0.0 1.0 2.0 3.5 5.0 7.0\n", 4, 3, 5),
        0);
    EXPECT_EQ(column(xgrd, 3), (std::vector<double>{2, 2, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(column(zgrd, 1), (std::vector<double>{-1, 0, 1, 2, 3.5, 5, 7, 9, 1}));
    EXPECT_EQ(column(zgrd, 3), (std::vector<double>{1, 1, 1, 1, 1.5, 1.5, 2, 2, 1}));
}

// The reads have no error branch: a value that is not a number ends the program through the
// input layer.
TEST_F(ReadGrid, UnreadableValueEndsTheProgram) {
    EXPECT_EXIT(read("4\n0 1 x 3\n3\n0 1 2\n2\n0 1\n", 3, 2, 1), ::testing::ExitedWithCode(2),
                "grid");
    EXPECT_EXIT(read("4\n0 1 2\n", 3, 2, 1), ::testing::ExitedWithCode(2), "grid");
}

class PrepStiobs : public ::testing::Test {
protected:
    void make(int mx_, int my_, int mz_) {
        mx = mx_;
        my = my_;
        mz = mz_;
        ngx = mx > 1 ? 2 : 0;
        ngy = my > 1 ? 2 : 0;
        ngz = mz > 1 ? 2 : 0;
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        islt.resize(box, 0);
        jslt.resize(box, 0);
        kslt.resize(box, 0);
        iobs.resize(box, -7);
    }
    void run() {
        ut::k3d_prep_stiobs(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, islt.cview(), jslt.cview(),
                            kslt.cview(), iobs.view(), bcdom, ut::ProcessData{},
                            ut::k3d_module_indcmm::ExchangeBoxes{});
    }
    int mx = 0, my = 0, mz = 0, ngx = 0, ngy = 0, ngz = 0;
    std::array<int, 6> bcdom{};
    ut::Array<int, 3> islt, jslt, kslt, iobs;
};

// A cell with all six faces closed is not fluid; any single free face makes it fluid.
TEST_F(PrepStiobs, OneFreeFaceMakesAFluidCell) {
    const struct {
        const char* face;
        char list;
        int di, dj, dk; // the face as an offset from cell (2, 2, 2)
    } cases[] = {
        {"none", ' ', 0, 0, 0},   {"x low", 'i', -1, 0, 0}, {"x high", 'i', 0, 0, 0},
        {"y low", 'j', 0, -1, 0}, {"y high", 'j', 0, 0, 0}, {"z low", 'k', 0, 0, -1},
        {"z high", 'k', 0, 0, 0},
    };
    for (const auto& c : cases) {
        make(3, 4, 3);
        if (c.list != ' ') {
            auto& s = c.list == 'i' ? islt : c.list == 'j' ? jslt : kslt;
            s(2 + c.di, 2 + c.dj, 2 + c.dk) = 1;
        }
        run();
        EXPECT_EQ(iobs(2, 2, 2), c.list == ' ' ? 0 : 1) << c.face;
        // The neighbour across an opened face shares it and becomes fluid too.
        int fluid = 0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    fluid += iobs(i, j, k);
                }
            }
        }
        EXPECT_EQ(fluid, c.list == ' ' ? 0 : 2) << c.face;
    }
}

TEST_F(PrepStiobs, OpenGridIsFluidEverywhereInside) {
    make(4, 3, 5);
    islt.fill(1);
    jslt.fill(1);
    kslt.fill(1);
    run();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                EXPECT_EQ(iobs(i, j, k), 1);
            }
        }
    }
}

// Without ghost layers (one cell in x) the upper x face stands for both x faces: closed, it
// counts as two closed faces; free, as two free ones.
TEST_F(PrepStiobs, SingleCellDirectionCountsItsUpperFaceTwice) {
    for (int upper : {0, 1}) {
        make(1, 2, 2);
        islt(1, 1, 1) = upper;
        run();
        EXPECT_EQ(iobs(1, 1, 1), upper);
        EXPECT_EQ(iobs(1, 2, 2), 0);
    }
}

// Ghost cells take the domain-face conditions: mirrored at ordinary faces, copied from the
// opposite end in a periodic y direction.
TEST_F(PrepStiobs, GhostCellsMirrorOrCopyPeriodically) {
    for (const bool periodic : {false, true}) {
        make(4, 3, 5);
        bcdom = periodic ? std::array<int, 6>{0, 0, 1, 1, 0, 0} : std::array<int, 6>{};
        kslt(1, 3, 2) = 1; // opens cells (1, 3, 2) and (1, 3, 3)
        run();
        EXPECT_EQ(iobs(0, 3, 2), 1);                // x mirror of cell (1, 3, 2)
        EXPECT_EQ(iobs(-1, 3, 3), 0);               // second layer mirrors cell (2, 3, 3)
        EXPECT_EQ(iobs(1, 4, 2), periodic ? 0 : 1); // mirror of row my, or a copy of row 1
        EXPECT_EQ(iobs(1, 0, 2), periodic ? 1 : 0) << periodic; // from row my when periodic
        EXPECT_EQ(iobs(1, 2, 2), 0);
    }
}

} // namespace
