#include "surface/series/tsrf_module_shade.hpp"

#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace ut::tsrf_module_shade;
using ut::tsrf_module_patch::type_building;
using ut::tsrf_module_patch::type_land;
using uttest::Lines;

constexpr int sun_unit = 40;

const std::string header = "hour bid PID sun x\n";

// Blocks at 6, 12 and 18 h of the three patches 21, 22, 23 (any order within a block).
const std::string day = header + "6 1 23 0.0 0\n6 1 21 0.2 0\n6 1 22 1.0005 0\n"
                                 "12 2 21 0.6 0\n12 2 22 0.5 0\n12 2 23 1.0 0\n"
                                 "18 3 22 0.0 0\n18 3 23 0.5 0\n18 3 21 1.0 0\n";

class Shading : public ::testing::Test, public uttest::SeriesFiles {
protected:
    Shade sh;
    ut::tsrf_module_patch::PatchTable patch =
        uttest::make_patches({21, 22, 23}, {type_land, type_building, type_building});
    ut::Array<double, 1> sun_frac{{ut::Extent{1, 3}}, -1.0};

    int read_group(const std::string& control, bool lmonthly) {
        open_control(control);
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, lmonthly, sh, ierr);
        return ierr;
    }
    int evaluate(double t) {
        int ierr = 0;
        set_shade(msg_unit, log_unit, sun_unit, t, cal, patch, sh, sun_frac.view(), ierr);
        return ierr;
    }
};

// Fractions between the blocks, across midnight (18 h of the day to 6 h of the next), streamed
// through two blocks by default; a fraction of 1.0005 is used as 1.
TEST_F(Shading, FractionsInterpolatedInTime) {
    ASSERT_EQ(read_group("", false), 0);
    open_text(sun_unit, "Sun", day);
    const struct {
        double day, hour;
        double f[3];
    } cases[] = {
        {1, 9.0, {0.4, 0.75, 0.5}}, {1, 12.0, {0.6, 0.5, 1.0}}, {1, 15.0, {0.8, 0.25, 0.75}},
        {2, 0.0, {0.6, 0.5, 0.25}}, {2, 6.0, {0.2, 1.0, 0.0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(evaluate(seconds(2004, 8, c.day, c.hour)), 0);
        for (int m = 1; m <= 3; ++m) {
            EXPECT_NEAR(sun_frac(m), c.f[m - 1], 1e-7) << c.hour << " patch " << m;
        }
    }
    const Lines read = starting_with(raw_messages(), "%%% read shade");
    EXPECT_TRUE(uttest::holds_in_order(read, {"%%% read shade : date=  2004  8  1 18  0  0",
                                              "%%% read shade : date=  2004  8  2  6  0  0"}));
}

TEST_F(Shading, AbsentGroupIsEchoedWithItsDefaults) {
    ASSERT_EQ(read_group("", false), 0);
    const Lines log_lines = log();
    ASSERT_FALSE(log_lines.empty());
    EXPECT_EQ(log_lines.front(), "&TSRF_SHADE");
    EXPECT_NE(std::find(log_lines.begin(), log_lines.end(), "NSTRDT=2,"), log_lines.end());
    EXPECT_EQ(sh.series.NSTRDT, 2);
    EXPECT_EQ(sh.NITEM, 2);
    EXPECT_EQ(sh.shd_mltday, 0);
}

// The day selection of the multi-day mode is turned into flag tables; the mode itself is
// refused, this build not having it.
TEST_F(Shading, MonthsAndDaysBecomeFlagTables) {
    EXPECT_EQ(read_group("&TSRF_SHADE MONTHS=1,12,3, DAYS=1,21,10 /\n", true), 1);
    const std::array<int, 12> months{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(sh.MONTHS, months);
    std::array<int, 31> days{};
    days[0] = days[10] = days[20] = 1;
    EXPECT_EQ(sh.DAYS, days);
    EXPECT_EQ(sh.shd_mltday, 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "multi-day Sun data are not available in this build");
    EXPECT_EQ(m.back(), "(tsrf_module_shade)(inputdata)");
}

TEST_F(Shading, GroupErrors) {
    const struct {
        const char* group;
        bool lmonthly;
        Lines expected;
    } cases[] = {
        {"", true, {"### error : data error", "lack of months"}},
        {"&TSRF_SHADE DAYS=3 /", false, {"### error : data error", "days can not be specified"}},
        {"&TSRF_SHADE MONTHS=7, DAYS=7 /",
         true,
         {"### error : data error", "no. of days = 1", "it must be > 1"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=1,15 /",
         false,
         {"### error : data error", "months can not be specified"}},
        {"&TSRF_SHADE MONTHS=6,5 /",
         true,
         {"### error : data error", "months(1:2) = 6 5",
          "it must be >=1 and <=12 and months(1)<=months(2)"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=0,3 /",
         true,
         {"### error : data error", "days(1:2) = 0 3",
          "it must be >=1 and <=31 and days(1)<=days(2)"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=1,2, LDATE=3,4 /",
         true,
         {"### error : data error", "ldate = 3 4", "it must be = 4"}},
        {"&TSRF_SHADE NBIT=31 /",
         false,
         {"### error : data error", "nbit = 31", "it must be > 0 and <= 30"}},
        {"&TSRF_SHADE NITEM=0 /", false, {"### error : data error", "nitem = 0", "it must be > 0"}},
        {"&TSRF_SHADE LDATE=1,3 /",
         false,
         {"### error : data error", "ldate = 1 3",
          "ldate(1) must be <= 4 and ldate(2) must be >=4"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        sh = Shade{};
        open_text(ctl_unit, "control" + std::to_string(n++), std::string(c.group) + "\n");
        fresh_messages();
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, c.lmonthly, sh, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected = c.expected;
        expected.push_back("(tsrf_module_shade)(inputdata)");
        EXPECT_EQ(messages(), expected);
    }
}

TEST_F(Shading, ValidationErrors) {
    const std::string b1 = "6 1 21 0.2 0\n6 1 22 0.4 0\n6 1 23 0.6 0\n";
    const struct {
        std::string data;
        Lines expected;
    } cases[] = {
        {header, {"### error : lack of Sun data"}},
        // Patches are checked in table order: 21 twice comes before 22 missing.
        {header + b1 + "12 2 21 0.2 0\n12 2 21 0.4 0\n12 2 23 0.6 0\n",
         {"### error : data error", "PID in Sun data = 21", "duplicated data for this PID",
          "time no. = 2"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 23 0.4 0\n12 2 23 0.6 0\n",
         {"### error : data error", "PID in Sun data = 22", "lack of data for this PID",
          "time no. = 2"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 22 0.4 0\n12 2 22 0.6 0\n",
         {"### error : data error", "PID in Sun data = 22", "duplicated data for this PID",
          "time no. = 2"}},
        {header + b1 + "12 2 21 1.002 0\n12 2 22 0.4 0\n12 2 23 0.6 0\n",
         {"### error : data error", "sun in Sun data = 1.002", "it must be >= 0 and <= 1",
          "line no. = 4"}},
        {header + "6 1 21 0.2 0\n6 1 24 0.4 0\n6 1 23 0.6 0\n",
         {"### error : data error", "PID in Sun data = 24", "it is not defined in Patch data"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 22 0.4 0\n",
         {"### end of file : Sun data", "file = " + (dir / "Sun").string()}},
        {header + b1 + b1,
         {"### error : data error", "date in Sun data = 1 1 1 6 0 0", "it is not ascending order",
          "time no. = 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        sh = Shade{};
        open_text(sun_unit, "Sun", c.data);
        fresh_messages();
        EXPECT_EQ(evaluate(seconds(2004, 8, 1, 9.0)), 1);
        Lines expected = c.expected;
        expected.push_back("(tsrf_module_shade)(check_data)");
        expected.push_back("(tsrf_module_shade)(set_shade_oneday)");
        expected.push_back("(tsrf_module_shade)(set_shade)");
        EXPECT_EQ(messages(), expected);
        ut::io().close(sun_unit);
    }
}

// One value on each line while two are asked for: the date elements do not add up.
TEST_F(Shading, ItemCountOfTheFirstLine) {
    sh.NITEM = 1;
    open_text(sun_unit, "Sun", day);
    EXPECT_EQ(evaluate(seconds(2004, 8, 1, 9.0)), 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[1], "no. of date elements in Sun data = 2");
    EXPECT_EQ(m[2], "it must be = 1");
}

} // namespace
