/*
 * Tests inputdata, which reads the UNSTEADY group from the control unit into UnstdyData, echoes it
 * to the log unit and checks it. It reports the first failed check to the message unit and sets
 * ierr to 1. read_unsteady writes the given text as a control file, runs inputdata and returns the
 * message lines, and the log lines when asked. Without the group the mode is off and ierr is 0. A
 * group with lunstdy 1 switches the mode on and stores the hours in ascending order.
 */
#include "coupling/kkk_module_unstdy.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace unstdy = ut::kkk_module_unstdy;
using uttest::Lines;

Lines read_unsteady(const std::string& text, unstdy::UnstdyData& data, int& ierr,
                    Lines* log = nullptr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    unstdy::inputdata(f.log_unit, f.msg_unit, f.ctl_unit, data, ierr);
    if (log != nullptr) {
        *log = f.log();
    }
    return f.messages();
}

const std::string good = "LUNSTDY=1, DELTT_TS=600.0, DIR_INPUT='hours/h', HOURS=18,0,6,12";

TEST(UnsteadyInput, AbsentGroupLeavesTheModeOff) {
    unstdy::UnstdyData data;
    // Preset to 1 to show that a missing group sets lunstdy back to 0.
    data.lunstdy = 1;
    int ierr = -1;
    Lines log;
    EXPECT_TRUE(read_unsteady("&OTHER /\n", data, ierr, &log).empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.lunstdy, 0);
}

TEST(UnsteadyInput, GroupSwitchesTheModeOnWithSortedHours) {
    unstdy::UnstdyData data;
    int ierr = -1;
    Lines log;
    EXPECT_TRUE(read_unsteady("&UNSTEADY " + good + ", DIGITS_HR=3 /\n", data, ierr, &log).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.lunstdy, 1);
    EXPECT_EQ(data.nhours, 4);
    EXPECT_EQ(data.hours(1), 0);
    EXPECT_EQ(data.hours(2), 6);
    EXPECT_EQ(data.hours(3), 12);
    EXPECT_EQ(data.hours(4), 18);
    // Slots past nhours stay hours_unset.
    EXPECT_EQ(data.hours(5), unstdy::hours_unset);
    EXPECT_EQ(data.deltt_ts, 600.0);
    EXPECT_EQ(data.dir_input, "hours/h");
    // digits_hr is kept as text, padded to two characters like its default.
    EXPECT_EQ(data.digits_hr, "3 ");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "&UNSTEADY");
}

TEST(UnsteadyInput, NonPositiveSwitchEndsTheChecks) {
    unstdy::UnstdyData data;
    int ierr = -1;
    // NSIMPL=-3 would fail the nsimpl check, but lunstdy 0 stops the checks before it, so ierr is
    // 0.
    EXPECT_TRUE(read_unsteady("&UNSTEADY LUNSTDY=0, NSIMPL=-3 /\n", data, ierr).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.lunstdy, 0);
}

// The first and the last listed hour may fall on the same time of the cycle.
TEST(UnsteadyInput, CycleEqualToTheSpanIsAccepted) {
    unstdy::UnstdyData data;
    int ierr = -1;
    // Hours 0 to 18 span 18, which equals CYCLEHR=18 and is accepted.
    read_unsteady("&UNSTEADY " + good + ", CYCLEHR=18 /\n", data, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.digits_hr, "2 ");
}

// Every check in its order; the first failure is reported.
TEST(UnsteadyInput, ChecksReportTheFirstFailure) {
    struct Case {
        std::string group;
        Lines lines;
    };
    const std::string base = "LUNSTDY=1, DELTT_TS=600.0, DIR_INPUT='h', ";
    // lunstdy is checked first, so NSIMPL=0 alone reports the missing lunstdy. The hours index 2
    // is the listed position, so that check runs before sorting. 1001 repeated hours exceed mhours
    // before duplicates are looked at. With the default cyclehr of 24, hours 0 and 30 span too
    // much.
    const Case cases[] = {
        {"NSIMPL=0", {"lack of lunstdy"}},
        {"LUNSTDY=1, NSIMPL=0", {"nsimpl = 0", "it must be > 0"}},
        {"LUNSTDY=1", {"lack of deltt_ts"}},
        {"LUNSTDY=1, DELTT_TS=0.0", {"deltt_ts = 0.0", "it must be > 0"}},
        {"LUNSTDY=1, DELTT_TS=60.0", {"lack of dir_input"}},
        {"LUNSTDY=1, DELTT_TS=60.0, DIR_INPUT='h/'",
         {"last chr. of dir_input = \"/\"", "it must be /= \"/\""}},
        {"LUNSTDY=1, DELTT_TS=60.0, DIR_INPUT='" + std::string(301, 'd') + "'",
         {"length of dir_input = 301", "it must be <= 300"}},
        {base, {"lack of hours"}},
        {base + "HOURS=3,-1", {"i,hours(i) = 2 -1", "hours must be >=0"}},
        {base + "HOURS=1001*1", {"mhours too small"}},
        {base + "HOURS=3,6,3", {"duplicated hours = 3"}},
        {base + "HOURS=0,6, CYCLEHR=0", {"cyclehr = 0", "it must be > 0"}},
        {base + "HOURS=0,30", {"cyclehr = 24", "it must be >= hours(max)-hours(1)"}},
        {base + "HOURS=0, DIGITS_HR=7", {"digits_hr = 7", "it must be >= 1 and <= 6"}},
        {base + "HOURS=0, DIGITS_HR=0", {"digits_hr = 0", "it must be >= 1 and <= 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        unstdy::UnstdyData data;
        int ierr = -1;
        // The same first and last line frame every report.
        Lines expected{"### error : data error"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("(kkk_module_unstdy)(inputdata)");
        EXPECT_EQ(read_unsteady("&UNSTEADY " + c.group + " /\n", data, ierr), expected);
        EXPECT_EQ(ierr, 1);
    }
}

TEST(UnsteadyInput, ReadErrorIsReported) {
    unstdy::UnstdyData data;
    int ierr = -1;
    // An unreadable value ends the read with iostat 1 and a report that names the group in lower
    // case.
    EXPECT_EQ(read_unsteady("&UNSTEADY LUNSTDY=x /\n", data, ierr),
              (Lines{"### error : read error", "namelist = unsteady", "iostat = 1",
                     "(k3d_nml_errmsg0)", "(kkk_module_unstdy)(inputdata)"}));
    EXPECT_EQ(ierr, 1);
}

} // namespace
