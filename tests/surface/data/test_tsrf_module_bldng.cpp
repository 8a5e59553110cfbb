#include "surface/data/tsrf_module_bldng.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace tb = ut::tsrf_module_bldng;
using tb::Bldng;
using uttest::Lines;

Lines read_group(const std::string& text, Bldng& b, int& ierr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    tb::read_nmlst_bldng(f.ctl_unit, f.log_unit, f.msg_unit, b, ierr);
    return uttest::without_dir(f.messages(), f.dir);
}

// A patch table of building surfaces owned by buildings 7 and 12 (and one ground patch whose
// owner column holds 99, which owns nothing: only type 1 counts).
ut::tsrf_module_patch::PatchTable building_patches() {
    const std::vector<std::pair<int, int>> rows{{1, 7}, {1, 12}, {1, 7}, {3, 99}};
    ut::tsrf_module_patch::PatchTable p;
    const int n = static_cast<int>(rows.size());
    p.mpatch = p.npatch = n;
    p.type.resize({ut::Extent{1, n}}, 0);
    p.ptch_owner.resize({ut::Extent{1, n}}, 0);
    for (int m = 1; m <= n; ++m) {
        p.type(m) = rows[static_cast<std::size_t>(m - 1)].first;
        p.ptch_owner(m) = rows[static_cast<std::size_t>(m - 1)].second;
    }
    return p;
}

const std::string header = "BldID BldCD Strct floor area acflr shf cop noexch\n";

// Reads a Building file into `b` (which may hold the table of an earlier month).
Lines read_file(const std::string& text, Bldng& b, int& ierr) {
    uttest::SurfaceFiles f;
    f.open_text(50, "Building", text);
    tb::read_bldng(f.msg_unit, 50, building_patches(), b, ierr);
    return uttest::without_dir(f.messages(), f.dir);
}

TEST(TsrfModuleBldng, WithoutTheGroupTheBuildingModelIsOff) {
    Bldng b;
    int ierr = -1;
    EXPECT_TRUE(read_group("&TSRF_DATA /\n", b, ierr).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(b.LCBLD, 0);
    EXPECT_EQ(b.nbld, 0);
    EXPECT_EQ(b.mbld, 1);
}

// The checks in their order, the first failure reported after a line that names the file,
// the group's line and the value.
TEST(TsrfModuleBldng, GroupChecks) {
    struct Case {
        std::string group;
        std::string where; // the key and its value in the where line
        Lines tail;        // the lines between the data-error line and the trailer
    };
    const Case cases[] = {
        {"LCBLD=1, BETA=0.5, HTRNS=7, HEIGHT=2.8, BHRED=1, DHRED=0", "", {}},
        {"BETA=0, HTRNS=0", "BETA = 0.0", {"beta = 0.0", "it must be > 0"}},
        {"HTRNS=-1", "HTRNS = -1.0", {"htrns = -1.0", "it must be > 0"}},
        {"HEIGHT=0", "HEIGHT = 0.0", {"height = 0.0", "it must be > 0"}},
        {"BHRED=1.5", "BHRED = 1.5", {"bhred = 1.5", "it must be >= 0 and <= 1"}},
        {"DHRED=-0.5", "DHRED = -0.5", {"dhred = -0.5", "it must be >= 0 and <= 1"}},
        {"LCBLD=1, BETA=0", "BETA = 0.0", {"beta = 0.0", "it must be > 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Bldng b;
        int ierr = -1;
        const Lines msg = read_group("&TSRF_BLDNG " + c.group + " /\n", b, ierr);
        if (c.tail.empty()) {
            EXPECT_TRUE(msg.empty());
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(b.LCBLD, 1);
            EXPECT_EQ(b.BETA, 0.5);
            continue;
        }
        Lines expected{"file \"control\" line 1: TSRF_BLDNG : " + c.where,
                       "### error : data error"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("(tsrf_module_bldng)(read_nmlst_bldng)");
        EXPECT_EQ(msg, expected);
        EXPECT_EQ(ierr, 1);
    }
}

TEST(TsrfModuleBldng, ReadErrorIsReported) {
    Bldng b;
    int ierr = -1;
    EXPECT_EQ(read_group("&TSRF_BLDNG LCBLD=x /\n", b, ierr),
              (Lines{"### error : read error", "namelist = tsrf_bldng", "iostat = 1",
                     "(k3d_nml_errmsg0)", "(tsrf_module_bldng)(read_nmlst_bldng)"}));
    EXPECT_EQ(ierr, 1);
}

// Lines of buildings without building-surface patches are skipped unchecked; the kept rows
// follow the file; acflr and shf a little above 1 are accepted and cut to 1.
TEST(TsrfModuleBldng, BuildingTableKeepsTheBuildingsWithPatches) {
    Bldng b;
    int ierr = -1;
    const Lines msg = read_file(header + "12 5 2 3 150.0 0.5 1.0005 3.0 1\n"
                                         "99 0 0 0 -1.0 -1 -1 0 0\n" // no patch: not checked
                                         "\n"
                                         "7 1 1 2 100.0 1.0005 0.8 2.5 0\n",
                                b, ierr);
    EXPECT_TRUE(msg.empty()) << msg.front();
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(b.nbld, 2);
    EXPECT_EQ(b.mbld, 2);
    EXPECT_EQ(b.BldID(1), 12);
    EXPECT_EQ(b.BldID(2), 7);
    EXPECT_EQ(b.BldCD(1), 5);
    EXPECT_EQ(b.Strct(1), 2);
    EXPECT_EQ(b.floor(1), 3);
    EXPECT_EQ(b.area(1), 150.0);
    EXPECT_EQ(b.acflr(1), 0.5);
    EXPECT_EQ(b.shf(1), 1.0);
    EXPECT_EQ(b.cop(1), 3.0);
    EXPECT_EQ(b.bld_noexch(1), 1);
    EXPECT_EQ(b.acflr(2), 1.0);
    EXPECT_EQ(b.bldid_min, 7);
    EXPECT_EQ(b.bldid_max, 12);
}

TEST(TsrfModuleBldng, NoBuildingIsAWarningWithOneRowOfStartValues) {
    Bldng b;
    int ierr = -1;
    EXPECT_EQ(read_file(header + "99 1 1 1 10.0 0 0 1 0\n", b, ierr),
              (Lines{"%%% warning : lack of Building data"}));
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(b.nbld, 0);
    EXPECT_EQ(b.mbld, 1);
    EXPECT_EQ(b.BldID(1), 1);
    EXPECT_EQ(b.area(1), 1.0);
    EXPECT_EQ(b.cop(1), 1.0);
    EXPECT_EQ(b.acflr(1), 0.0);
}

// Each refused row is named first with the file, its line and the building.
TEST(TsrfModuleBldng, RowChecksAndUnreadableLines) {
    const std::string good7 = "7 1 1 2 100.0 0.5 0.8 3.0 0\n";
    struct Case {
        std::string rows;  // the rows after building 7's
        std::string where; // the where line, none for a line that cannot be read
        Lines lines;       // between the data-error line and the trailer
    };
    const std::string at3 = "file \"Building\" line 3: ";
    const Case cases[] = {
        {"12 1 1 0 100 0.5 0.8 3 0\n",
         at3 + "BldID 12 : floor = 0",
         {"i,floor(i) in Building data = 2 0", "it must be > 0"}},
        {"12 1 1 1 0 0.5 0.8 3 0\n",
         at3 + "BldID 12 : area = 0.0",
         {"i,area(i) in Building data = 2 0.0", "it must be > 0"}},
        {"12 1 1 1 9 1.002 0.8 3 0\n",
         at3 + "BldID 12 : acflr = 1.002",
         {"i,acflr(i) in Building data = 2 1.002", "it must be >= 0 and <= 1"}},
        {"12 1 1 1 9 -0.1 0.8 3 0\n",
         at3 + "BldID 12 : acflr = -0.1",
         {"i,acflr(i) in Building data = 2 -0.1", "it must be >= 0 and <= 1"}},
        {"12 1 1 1 9 0.5 1.002 3 0\n",
         at3 + "BldID 12 : shf = 1.002",
         {"i,shf(i) in Building data = 2 1.002", "it must be >= 0 and <= 1"}},
        {"12 1 1 1 9 0.5 0.8 0 0\n",
         at3 + "BldID 12 : cop = 0.0",
         {"i,cop(i) in Building data = 2 0.0", "it must be > 0"}},
        // A use code the release does not know.
        {"12 9 1 1 9 0.5 0.8 3 0\n",
         at3 + "BldID 12 : BldCD = 9",
         {"i,BldCD(i) in Building data = 2 9", "it must be >= 1 and <= 8"}},
        {"7 2 1 1 9 0.5 0.8 3 0\n",
         at3 + "BldID 7 given before in file \"Building\" line 2",
         {"BldID in Building data = 7", "it is specified redundantly in line no. n1 & n2",
          "n1,n2 = 1 2"}},
        // A line that cannot be read as nine values: the line number, never the values of the
        // line before.
        {"12 1 1 1 9 0.5 0.8\n",
         "",
         {"line no. in Building data = 3", "file = *", "it cannot be read : *"}},
        {"x 1 1 1 9 0.5 0.8 3 0\n",
         "",
         {"line no. in Building data = 3", "file = *", "it cannot be read : *"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Bldng b;
        int ierr = -1;
        Lines expected;
        if (!c.where.empty()) {
            expected.push_back(c.where);
        }
        expected.push_back("### error : data error");
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("(tsrf_module_bldng)(read_bldng)");
        uttest::expect_report_at_end(read_file(header + good7 + c.rows, b, ierr), expected, c.rows);
        EXPECT_EQ(ierr, 1);
    }
}

// A month's file must describe the same buildings; the other columns take the month's values.
TEST(TsrfModuleBldng, MonthlyRereadKeepsTheBuildings) {
    const std::string first = header + "7 1 1 2 100.0 0.5 0.8 3.0 0\n12 5 2 3 150 0.5 1 3 1\n";
    struct Case {
        std::string file;
        bool accepted;
    };
    const Case cases[] = {
        {header + "7 1 1 4 80.0 0.2 0.6 2.0 1\n12 5 2 1 50 0 0 1 0\n", true},
        {header + "7 2 1 2 100.0 0.5 0.8 3.0 0\n12 5 2 3 150 0.5 1 3 1\n", false}, // BldCD
        {header + "7 1 3 2 100.0 0.5 0.8 3.0 0\n12 5 2 3 150 0.5 1 3 1\n", false}, // Strct
        {header + "12 5 2 3 150 0.5 1 3 1\n7 1 1 2 100.0 0.5 0.8 3.0 0\n", false}, // order
        {header + "7 1 1 2 100.0 0.5 0.8 3.0 0\n", false},                         // one less
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bldng b;
        int ierr = -1;
        read_file(first, b, ierr);
        ASSERT_EQ(ierr, 0);
        const Lines msg = read_file(c.file, b, ierr);
        if (c.accepted) {
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(b.floor(1), 4);
            EXPECT_EQ(b.area(1), 80.0);
            EXPECT_EQ(b.acflr(2), 0.0);
            EXPECT_EQ(b.cop(2), 1.0);
            EXPECT_EQ(b.bld_noexch(1), 1);
        } else {
            EXPECT_EQ(ierr, 1);
            uttest::expect_report_at_end(
                msg, {"### error : invalid multi-day data", "(tsrf_module_bldng)(read_bldng)"},
                c.file);
        }
    }
}

TEST(TsrfModuleBldng, EveryBuildingNeedsItsRoomKey) {
    Bldng b;
    int ierr = -1;
    read_file(header + "7 1 1 2 100.0 0.5 0.8 3.0 0\n12 5 2 3 150 0.5 1 3 1\n", b, ierr);
    ASSERT_EQ(ierr, 0);
    ut::Array<int, 2> keys({ut::Extent{1, 2}, ut::Extent{1, 3}}, 0);
    const int pairs[3][2] = {{5, 2}, {3, 3}, {1, 1}};
    for (int k = 1; k <= 3; ++k) {
        keys(1, k) = pairs[k - 1][0];
        keys(2, k) = pairs[k - 1][1];
    }
    {
        uttest::SurfaceFiles f;
        tb::check_bldcd(f.msg_unit, 3, keys.cview(), "RmHeat", b, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(f.messages().empty());
    }
    keys(2, 3) = 2; // building 7 (1, 1) has no key now
    uttest::SurfaceFiles f;
    tb::check_bldcd(f.msg_unit, 3, keys.cview(), "RmHeat", b, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(f.messages(),
              (Lines{"file \"" + b.building_file +
                         "\" line 2: BldID 7 : BldCD,Strct = 1 1 is no key of the RmHeat data",
                     "### error : data error", "BldCD,Strct in Building data = 1 1",
                     "it is not defined in RmHeat data", "(tsrf_module_bldng)(check_bldcd)"}));
}

TEST(TsrfModuleBldng, RoomSideCoefficientAndStepArrays) {
    const auto patch = building_patches();
    ut::Array<double, 1> hback({ut::Extent{1, 4}}, 0.5);
    tb::bldng_set_patch_htrns(patch.npatch, patch.type.cview(), 7.5, hback.view());
    EXPECT_EQ(hback(1), 7.5);
    EXPECT_EQ(hback(3), 7.5);
    EXPECT_EQ(hback(4), 0.5); // ground keeps its own

    Bldng b;
    b.mbld = 2;
    tb::bldng_alloc_tmpdata(1, 4, b);
    b.bld_relsens(2) = 5.0;
    b.bld_heat(7, 2, 2) = 1.0;
    tb::bldng_alloc_tmpdata(0, 4, b);
    EXPECT_EQ(b.bld_relsens(2), 5.0); // kept for the outputs
    tb::bldng_alloc_tmpdata(1, 4, b);
    EXPECT_EQ(b.bld_relsens(2), 0.0); // cleared for the next step
    EXPECT_EQ(b.bld_heat(7, 2, 2), 0.0);
    EXPECT_EXIT(tb::bldng_alloc_tmpdata(1, 4, b), testing::ExitedWithCode(1), "");
}

} // namespace
