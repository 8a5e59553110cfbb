#include "surface/series/tsrf_module_shade.hpp"

#include "common/listout.hpp"
#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
        set_shade(msg_unit, log_unit, sun_unit, t, cal, patch, open_day, sh, sun_frac.view(), ierr);
        return ierr;
    }

    // The day files of the multi-day mode: <dir>/mMM/dDD/Sun, opened on the Sun unit.
    std::string day_file(int month, int dd) const {
        char part[16];
        std::snprintf(part, sizeof part, "m%02d/d%02d", month, dd);
        return (dir / part / "Sun").string();
    }
    void write_day(int month, int dd, const std::string& text) {
        std::filesystem::create_directories(
            std::filesystem::path(day_file(month, dd)).parent_path());
        uttest::write_file(day_file(month, dd), text);
    }
    ut::tsrf_multiday::DayFileOpener open_day = [this](int month, int dd, std::string& name) {
        name = day_file(month, dd);
        std::string why;
        if (ut::io().open(sun_unit, {name, ut::Form::formatted, ut::Status::old, ut::Action::read},
                          why) != ut::OpenResult::opened) {
            ut::list_write(msg_unit, "cannot open " + name);
            return false;
        }
        return true;
    };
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

// The day selection of the multi-day mode is turned into flag tables.
TEST_F(Shading, MonthsAndDaysBecomeFlagTables) {
    EXPECT_EQ(read_group("&TSRF_SHADE MONTHS=1,12,3, DAYS=1,21,10 /\n", true), 0);
    const std::array<int, 12> months{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(sh.MONTHS, months);
    std::array<int, 31> days{};
    days[0] = days[10] = days[20] = 1;
    EXPECT_EQ(sh.DAYS, days);
    EXPECT_EQ(sh.shd_mltday, 1);
    EXPECT_TRUE(messages().empty());
    // One month alone, fifteen days.
    sh = Shade{};
    open_text(ctl_unit, "control2", "&TSRF_SHADE MONTHS=6, DAYS=1,15 /\n");
    int ierr = 0;
    inputdata(ctl_unit, log_unit, msg_unit, true, sh, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(std::count(sh.DAYS.begin(), sh.DAYS.end(), 1), 15);
    EXPECT_EQ(sh.MONTHS[5], 1);
}

// A day file of hourly blocks (hours `first`..`last`) of the patches 21, 22, 23 with the
// fractions f(hour, patch).
std::string day_text(int first, int last, double (*f)(int hour, int pid)) {
    std::string text = "hour bid PID sun x\n";
    for (int h = first; h <= last; ++h) {
        for (const int pid : {23, 21, 22}) {
            text += std::to_string(h) + " " + std::to_string(h) + " " + std::to_string(pid) + " " +
                    uttest::num(f(h, pid)) + " 0\n";
        }
    }
    return text;
}

// Selected days 1, 11 and 21 of April, fractions packed at 255 levels: patch 21 is shaded all
// day on the 1st and sunlit all day on the 11th, patch 22 is sunlit from 12:00 on both days,
// patch 23 follows 1/255 steps of the hour. At noon of the 6th the day weight is 0.5, within a
// selected day only that day counts, and within a day the fractions follow the hours.
TEST_F(Shading, MultiDayBlendOfTwoSelectedDays) {
    ASSERT_EQ(read_group("&TSRF_SHADE MONTHS=4, DAYS=1,21,10, NBIT=8 /\n", true), 0);
    write_day(4, 1, day_text(0, 23, [](int h, int pid) {
                  return pid == 21 ? 0.0 : pid == 22 ? (h >= 12 ? 1.0 : 0.0) : h / 255.0;
              }));
    for (const int d : {11, 21}) {
        write_day(4, d, day_text(0, 23, [](int h, int pid) {
                      return pid == 21 ? 1.0 : pid == 22 ? (h >= 12 ? 1.0 : 0.0) : 2.0 * h / 255.0;
                  }));
    }
    const struct {
        int day;
        double hour;
        double f[3];
    } cases[] = {
        {6, 12.0, {0.5, 1.0, 18.0 / 255.0}},  // d = 0.5 between the 1st and the 11th
        {1, 11.5, {0.0, 0.5, 11.5 / 255.0}},  // the 1st alone, between 11:00 and 12:00
        {11, 11.5, {1.0, 0.5, 23.0 / 255.0}}, // the 11th alone
        {16, 0.0, {1.0, 0.0, 0.0}},           // between the 11th and the 21st
        {3, 23.5, {0.2, 0.5, 13.8 / 255.0}},  // d = 0.2, 23:30 of the day courses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " at " + std::to_string(c.hour));
        ASSERT_EQ(evaluate(seconds(2010, 4, c.day, c.hour)), 0);
        for (int m = 1; m <= 3; ++m) {
            EXPECT_NEAR(sun_frac(m), c.f[m - 1], 1e-6) << "patch " << m;
        }
    }
}

// Hours 1 to 24: hour 24 is the packing's hour 0, and between 23:00 and 24:00 the fraction moves
// from hour 23's value to hour 24's; consecutive selected days read one new file a midnight.
TEST_F(Shading, MultiDayHour24AndConsecutiveDays) {
    ASSERT_EQ(read_group("&TSRF_SHADE MONTHS=8, DAYS=1,3 /\n", true), 0);
    auto course = [](int h, int) { return h == 24 ? 1.0 : 0.0; };
    for (const int d : {1, 2, 3}) {
        write_day(8, d, day_text(1, 24, course));
    }
    ASSERT_EQ(evaluate(seconds(2010, 8, 1, 23.0)), 0);
    EXPECT_EQ(sun_frac(1), 0.0);
    ASSERT_EQ(evaluate(seconds(2010, 8, 1, 23.5)), 0);
    EXPECT_EQ(sun_frac(1), 0.5);
    ASSERT_EQ(evaluate(seconds(2010, 8, 2, 0.0)), 0); // the window moves on: the 3rd is read
    EXPECT_EQ(sun_frac(1), 1.0);
    ASSERT_EQ(evaluate(seconds(2010, 8, 2, 0.5)), 0);
    EXPECT_EQ(sun_frac(1), 0.5);
    const Lines opened = starting_with(log(), "%%% open file =");
    EXPECT_EQ(opened,
              (Lines{"%%% open file = " + day_file(8, 1), "%%% open file = " + day_file(8, 2),
                     "%%% open file = " + day_file(8, 3)}));
}

// Before the first selected day of the year the window starts at the last selected day of the
// year before.
TEST_F(Shading, MultiDayWindowAcrossTheYear) {
    ASSERT_EQ(read_group("&TSRF_SHADE MONTHS=4, DAYS=1,11,10, NBIT=1 /\n", true), 0);
    write_day(4, 1, day_text(0, 23, [](int, int) { return 0.0; }));
    write_day(4, 11, day_text(0, 23, [](int, int) { return 1.0; }));
    ASSERT_EQ(evaluate(seconds(2010, 1, 1, 0.0)), 0);
    EXPECT_EQ(sh.shd_window[0], seconds(2009, 4, 11, 0.0));
    EXPECT_EQ(sh.shd_window[1], seconds(2010, 4, 1, 0.0));
    const double d =
        (seconds(2010, 1, 1, 0.0) - sh.shd_window[0]) / (sh.shd_window[1] - sh.shd_window[0]);
    EXPECT_NEAR(sun_frac(2), 1.0 - d, 1e-12);
}

TEST_F(Shading, MultiDayFileErrors) {
    auto zero = [](int, int) { return 0.0; };
    std::string both = day_text(0, 22, zero) + day_text(24, 24, zero).substr(19);
    const struct {
        std::string name;
        std::string day1; // the file of 1 August
        Lines tail;
    } cases[] = {
        {"25 blocks",
         day_text(0, 24, zero),
         {"### error : data error", "maximal no. of dates = 25", "it must be <= 24",
          "(tsrf_module_shade)(read_mltday)"}},
        {"hours 0 and 24",
         both,
         {"### program error -9801- (tsrf_module_shade)(read_mltday)", "line no. = 72", "file = *",
          "the hour of the block is given before", "(tsrf_module_shade)(read_mltday)"}},
        {"a bad fraction",
         day_text(0, 23, [](int h, int) { return h == 5 ? 1.5 : 0.0; }),
         {"### error : data error", "sun in Sun data = 1.5", "it must be >= 0 and <= 1",
          "line no. = 16", "(tsrf_module_shade)(check_data)", "(tsrf_module_shade)(read_mltday)"}},
        {"no file", "", {"cannot open " + day_file(8, 1), "(tsrf_module_shade)(read_mltday)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sh = Shade{};
        open_text(ctl_unit, "control-" + c.name, "&TSRF_SHADE MONTHS=8, DAYS=1,2 /\n");
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, true, sh, ierr);
        ASSERT_EQ(ierr, 0);
        std::filesystem::remove_all(dir / "m08");
        if (!c.day1.empty()) {
            write_day(8, 1, c.day1);
        }
        write_day(8, 2, day_text(0, 23, zero));
        fresh_messages();
        EXPECT_EQ(evaluate(seconds(2010, 8, 1, 12.0)), 1);
        Lines expected = c.tail;
        expected.push_back("(tsrf_module_shade)(set_shade_mltday)");
        expected.push_back("(tsrf_module_shade)(set_shade)");
        uttest::expect_report_at_end(messages(), expected, c.name);
    }
}

// Each refusal is named first with the file, the group's line (none when the group is absent)
// and the keys with their values as the group gives them.
TEST_F(Shading, GroupErrors) {
    const struct {
        const char* group;
        bool lmonthly;
        std::string where;
        Lines expected;
    } cases[] = {
        {"",
         true,
         ": TSRF_SHADE : MONTHS is not given, where DIR_NAME sets the month-by-month data",
         {"### error : data error", "lack of months"}},
        {"&TSRF_SHADE DAYS=3 /",
         false,
         " line 1: TSRF_SHADE : DAYS = 3 0 0 with MONTHS = 0 0 0",
         {"### error : data error", "days can not be specified"}},
        {"&TSRF_SHADE MONTHS=7, DAYS=7 /",
         true,
         " line 1: TSRF_SHADE : MONTHS = 7 0 0 and DAYS = 7 0 0 select 1 day",
         {"### error : data error", "no. of days = 1", "it must be > 1"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=1,15 /",
         false,
         " line 1: TSRF_SHADE : MONTHS is given without DIR_NAME",
         {"### error : data error", "months can not be specified"}},
        {"&TSRF_SHADE MONTHS=6,5 /",
         true,
         " line 1: TSRF_SHADE : MONTHS = 6 5 0",
         {"### error : data error", "months(1:2) = 6 5",
          "it must be >=1 and <=12 and months(1)<=months(2)"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=0,3 /",
         true,
         " line 1: TSRF_SHADE : DAYS = 0 3 0 with MONTHS = 6 0 0",
         {"### error : data error", "days(1:2) = 0 3",
          "it must be >=1 and <=31 and days(1)<=days(2)"}},
        {"&TSRF_SHADE MONTHS=6, DAYS=1,2, LDATE=3,4 /",
         true,
         " line 1: TSRF_SHADE : LDATE = 3 4",
         {"### error : data error", "ldate = 3 4", "it must be = 4"}},
        {"&TSRF_SHADE NBIT=31 /",
         false,
         " line 1: TSRF_SHADE : NBIT = 31",
         {"### error : data error", "nbit = 31", "it must be > 0 and <= 30"}},
        {"&TSRF_SHADE NITEM=0 /",
         false,
         " line 1: TSRF_SHADE : NITEM = 0",
         {"### error : data error", "nitem = 0", "it must be > 0"}},
        {"&TSRF_SHADE LDATE=1,3 /",
         false,
         " line 1: TSRF_SHADE : LDATE = 1 3",
         {"### error : data error", "ldate = 1 3",
          "ldate(1) must be <= 4 and ldate(2) must be >=4"}},
        {"&TSRF_SHADE NSTRDT=1 /",
         false,
         " line 1: TSRF_SHADE : NSTRDT = 1",
         {"### error : data error", "nstrdt = 1", "it must be > 1"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        sh = Shade{};
        const std::string name = "control" + std::to_string(n++);
        open_text(ctl_unit, name, std::string(c.group) + "\n");
        fresh_messages();
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, c.lmonthly, sh, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected{"file \"" + name + "\"" + c.where};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("(tsrf_module_shade)(inputdata)");
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
    }
}

// Each refusal is named first with the file and the line: of the row, or of the first row of
// the block whose rows or date are refused.
TEST_F(Shading, ValidationErrors) {
    const std::string b1 = "6 1 21 0.2 0\n6 1 22 0.4 0\n6 1 23 0.6 0\n";
    const std::string at = "file \"Sun\" line ";
    const struct {
        std::string data;
        Lines expected;
    } cases[] = {
        {header, {"file \"Sun\": no data line", "### error : lack of Sun data"}},
        // Patches are checked in table order: 21 twice comes before 22 missing.
        {header + b1 + "12 2 21 0.2 0\n12 2 21 0.4 0\n12 2 23 0.6 0\n",
         {at + "5: the block of date 12 has 2 rows of PID 21", "### error : data error",
          "PID in Sun data = 21", "duplicated data for this PID", "time no. = 2"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 23 0.4 0\n12 2 23 0.6 0\n",
         {at + "5: the block of date 12 has 0 rows of PID 22", "### error : data error",
          "PID in Sun data = 22", "lack of data for this PID", "time no. = 2"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 22 0.4 0\n12 2 22 0.6 0\n",
         {at + "5: the block of date 12 has 2 rows of PID 22", "### error : data error",
          "PID in Sun data = 22", "duplicated data for this PID", "time no. = 2"}},
        {header + b1 + "12 2 21 1.002 0\n12 2 22 0.4 0\n12 2 23 0.6 0\n",
         {at + "5: sun in Sun data = 1.002", "### error : data error", "sun in Sun data = 1.002",
          "it must be >= 0 and <= 1", "line no. = 4"}},
        {header + "6 1 21 0.2 0\n6 1 24 0.4 0\n6 1 23 0.6 0\n",
         {at + "3: PID = 24 is no patch of the Patch data", "### error : data error",
          "PID in Sun data = 24", "it is not defined in Patch data"}},
        {header + b1 + "12 2 21 0.2 0\n12 2 22 0.4 0\n",
         {"### end of file : Sun data", "file = Sun"}},
        {header + b1 + b1,
         {at + "5: date in Sun data = 1 1 1 6 0 0 : it is not ascending order",
          "### error : data error", "date in Sun data = 1 1 1 6 0 0", "it is not ascending order",
          "time no. = 2"}},
        // A row missing from the first block: the next block's first row falls into it. A line
        // before the report names the file, the line and what the block holds.
        {header + "6 1 21 0.2 0\n6 1 22 0.4 0\n12 2 21 0.2 0\n12 2 22 0.4 0\n12 2 23 0.6 0\n",
         {at + "4: a row of date 12 inside the block of date 6 that starts at line 2 and holds "
               "only 2 of its 3 rows (one per PID)",
          "### error : data error", "date in Sun data = 12", "it must be = 6", "line no. = 3"}},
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
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
        ut::io().close(sun_unit);
    }
}

// One value on each line while two are asked for: the date elements do not add up. The line
// before the report names the file and the first data line.
TEST_F(Shading, ItemCountOfTheFirstLine) {
    sh.NITEM = 1;
    open_text(sun_unit, "Sun", day);
    EXPECT_EQ(evaluate(seconds(2004, 8, 1, 9.0)), 1);
    const Lines m = uttest::without_dir(messages(), dir);
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m[0], "file \"Sun\" line 2: 2 date elements, where LDATE = 4 4 asks for 1");
    EXPECT_EQ(m[2], "no. of date elements in Sun data = 2");
    EXPECT_EQ(m[3], "it must be = 1");
}

} // namespace
