#include "surface/series/tsrf_module_rmheat_mltday.hpp"

#include "common/listout.hpp"
#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace ut::tsrf_module_rmheat_mltday;
using uttest::Lines;
using uttest::num;

constexpr int rmheat_unit = 40;

// One day of blocks at the given hours for the building codes 7 and 3 (in this order), the two
// values of each record from `value(hour, key, i)`.
std::string day_text(const std::vector<int>& hours,
                     const std::function<double(int, int, int)>& value) {
    std::string t = "BldCD hour v1 v2\n";
    for (const int h : hours) {
        for (const int key : {7, 3}) {
            t += std::to_string(key) + " " + std::to_string(h) + " " + num(value(h, key, 1)) + " " +
                 num(value(h, key, 2)) + "\n";
        }
    }
    return t;
}

class MultiDayRoomConditions : public ::testing::Test, public uttest::SeriesFiles {
protected:
    RmHeatMltday rm;

    std::string day_file(int month, int dd) const {
        char part[16];
        std::snprintf(part, sizeof part, "m%02d/d%02d", month, dd);
        return (dir / part / "RmHeat").string();
    }
    void write_day(int month, int dd, const std::string& text) {
        std::filesystem::create_directories(
            std::filesystem::path(day_file(month, dd)).parent_path());
        uttest::write_file(day_file(month, dd), text);
    }
    ut::tsrf_multiday::DayFileOpener open_day = [this](int month, int dd, std::string& name) {
        name = day_file(month, dd);
        std::string why;
        if (ut::io().open(rmheat_unit,
                          {name, ut::Form::formatted, ut::Status::old, ut::Action::read},
                          why) != ut::OpenResult::opened) {
            ut::list_write(msg_unit, "cannot open " + name);
            return false;
        }
        return true;
    };

    int read_group(const std::string& control) {
        open_control(control);
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, rm, ierr);
        return ierr;
    }
    int learn_keys() {
        int ierr = 0;
        read_rmheat(msg_unit, rmheat_unit, open_day, rm, ierr);
        return ierr;
    }
    int evaluate(double t) {
        int ierr = 0;
        set_rmheat(msg_unit, log_unit, rmheat_unit, t, cal, open_day, rm, ierr);
        return ierr;
    }
};

// Months 1, 4, 7, 10 and days 1, 11, 21: at noon of 6 April the values are the blend with
// d = 0.5 of the 1 April and 11 April files, each at 12:00 of its own course; within a
// selected day only that day counts; keys in the order of the first block.
TEST_F(MultiDayRoomConditions, BlendOfTwoSelectedDays) {
    ASSERT_EQ(read_group("&TSRF_RMHEAT MONTHS=1,12,3, DAYS=1,21,10, LDATE=4,4 /\n"), 0);
    EXPECT_EQ(rm.rmm_multiday, 1);
    EXPECT_EQ(rm.MONTHS, (std::array<int, 12>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
    for (const int m : {1, 4, 7, 10}) {
        for (const int d : {1, 11, 21}) {
            // value 1 follows the hour, times 1 on the 1st, 2 on the 11th, 3 on the 21st;
            // value 2 is the key plus the day.
            write_day(m, d, day_text({0, 6, 12, 18}, [d](int h, int key, int i) {
                          return i == 1 ? h * (1.0 + (d - 1) / 10) : key + d;
                      }));
        }
    }
    ASSERT_EQ(learn_keys(), 0);
    ASSERT_EQ(rm.rmm_nkey, 2);
    EXPECT_EQ(rm.rmm_key(1), 7);
    EXPECT_EQ(rm.rmm_key(2), 3);
    EXPECT_EQ(rm.rmm_keyrange, (std::array<int, 2>{3, 7}));
    const struct {
        int day;
        double hour;
        double v1_7, v2_3;
    } cases[] = {
        {6, 12.0, 0.5 * 12.0 + 0.5 * 24.0, 3.0 + 6.0}, // d = 0.5
        {1, 9.0, 9.0, 4.0},                            // the 1st alone
        {11, 21.0, 0.5 * 2.0 * 18.0, 14.0},            // between 18:00 and the next 0:00
        {16, 3.0, 0.5 * 6.0 + 0.5 * 9.0, 3.0 + 16.0},  // between the 11th and the 21st
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " at " + std::to_string(c.hour));
        ASSERT_EQ(evaluate(seconds(2010, 4, c.day, c.hour)), 0);
        EXPECT_NEAR(rm.rmm_val(1, 1), c.v1_7, 1e-5);
        EXPECT_NEAR(rm.rmm_val(2, 2), c.v2_3, 1e-5);
    }
}

// Consecutive selected days read one new file each midnight; before the first selected day of
// a year the window starts at the last one of the year before; a day file of one block gives
// that block's values all day.
TEST_F(MultiDayRoomConditions, WindowMovesAndYearTurn) {
    ASSERT_EQ(read_group("&TSRF_RMHEAT MONTHS=8, DAYS=1,3, LDATE=4,4 /\n"), 0);
    for (const int d : {1, 2, 3}) {
        write_day(8, d, day_text({10}, [d](int, int key, int i) { return i * 10.0 * d + key; }));
    }
    ASSERT_EQ(learn_keys(), 0);
    for (const double h : {0.0, 9.0, 10.0, 23.5}) {
        ASSERT_EQ(evaluate(seconds(2010, 8, 1, h)), 0);
        EXPECT_NEAR(rm.rmm_val(1, 1), 17.0, 1e-5) << h;
        EXPECT_NEAR(rm.rmm_val(2, 2), 23.0, 1e-5) << h;
    }
    ASSERT_EQ(evaluate(seconds(2010, 8, 2, 0.0)), 0);
    ASSERT_EQ(evaluate(seconds(2010, 8, 2, 12.0)), 0);
    EXPECT_NEAR(rm.rmm_val(1, 1), 27.0, 1e-5);

    // 1 January: between 3 August of the year before and 1 August; the window moves on from
    // the one of 2 August, so only the later day's file is read.
    ASSERT_EQ(evaluate(seconds(2011, 1, 1, 0.0)), 0);
    EXPECT_EQ(rm.rmm_window[0], seconds(2010, 8, 3, 0.0));
    EXPECT_EQ(rm.rmm_window[1], seconds(2011, 8, 1, 0.0));
    const double d =
        (seconds(2011, 1, 1, 0.0) - rm.rmm_window[0]) / (rm.rmm_window[1] - rm.rmm_window[0]);
    EXPECT_NEAR(rm.rmm_val(1, 1), 37.0 + (17.0 - 37.0) * d, 1e-5);
    EXPECT_EQ(starting_with(log(), "%%% open file ="),
              (Lines{"%%% open file = " + day_file(8, 1), "%%% open file = " + day_file(8, 2),
                     "%%% open file = " + day_file(8, 3), "%%% open file = " + day_file(8, 1)}));
}

// One-day mode: one RmHeat file, the values as read, interpolated in time.
TEST_F(MultiDayRoomConditions, OneDayMode) {
    ASSERT_EQ(read_group(""), 0);
    EXPECT_EQ(rm.rmm_multiday, 0);
    open_text(rmheat_unit, "RmHeat",
              day_text({0, 12}, [](int h, int key, int i) { return i == 1 ? h : key; }));
    ASSERT_EQ(learn_keys(), 0);
    ASSERT_EQ(evaluate(seconds(2003, 7, 1, 0.0) + 6 * 3600.0), 0);
    EXPECT_NEAR(rm.rmm_val(1, 1), 6.0, 1e-12);
    EXPECT_NEAR(rm.rmm_val(2, 2), 3.0, 1e-12);
}

// Each refusal is named first with the file, the group's line and the keys with their values as
// the group gives them.
TEST_F(MultiDayRoomConditions, GroupErrors) {
    const struct {
        const char* group;
        std::string where;
        Lines tail;
    } cases[] = {
        {"MONTHS=7, DAYS=7, LDATE=4,4",
         "MONTHS = 7 0 0 and DAYS = 7 0 0 select 1 day",
         {"no. of days = 1", "it must be > 1"}},
        {"DAYS=7", "DAYS = 7 0 0 with MONTHS = 0 0 0", {"days can not be specified"}},
        {"MONTHS=7, DAYS=1,2, LDATE=3,4", "LDATE = 3 4", {"ldate(1) = 3", "it must be = 4"}},
        {"MONTHS=13",
         "MONTHS = 13 0 0",
         {"months(1:2) = 13 13", "it must be >=1 and <=12 and months(1)<=months(2)"}},
        {"NCYCL=50", "NCYCL = 50", {"ncycl = 50", "it must be >= 100"}},
        {"MONTHS=7, DAYS=1,2, LDATE=5,4", "LDATE = 5 4", {"ldate = 5 4", "out of range/order"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        rm = RmHeatMltday{};
        fresh_messages();
        EXPECT_EQ(read_group(std::string("&TSRF_RMHEAT ") + c.group + " /\n"), 1);
        Lines expected{"file \"control\" line 1: TSRF_RMHEAT : " + c.where,
                       "### error : data error"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("(tsrf_module_rmheat)(inputdata)");
        uttest::expect_report_at_end(uttest::without_dir(messages(), dir), expected, c.group);
    }
}

// Validation of the day files at the first evaluation, and a file missing.
TEST_F(MultiDayRoomConditions, DayFileErrors) {
    auto one = [](int, int, int) { return 1.0; };
    const std::string good = day_text({0, 12}, one);
    const struct {
        std::string name;
        std::string day2; // the file of 2 August
        Lines tail;
    } cases[] = {
        {"three values",
         "BldCD hour v1 v2\n7 0 1 1 1\n3 0 1 1 1\n",
         {"### error : data error", "no. of date elements in RmHeat data = 2", "it must be = 1",
          "(tsrf_module_rmheat)(check_data)"}},
        {"unknown key",
         "BldCD hour v1 v2\n7 0 1 1\n4 0 1 1\n",
         {"### error : data error", "BCD in RmHeat data = 4", "it is not defined in 1st time block",
          "(tsrf_module_rmheat)(check_data)"}},
        {"duplicated key",
         "BldCD hour v1 v2\n7 0 1 1\n7 0 1 1\n",
         {"### error : data error", "BCD in RmHeat data = 7", "duplicated data for this BCD",
          "time no. = 1", "(tsrf_module_rmheat)(check_data)"}},
        {"not ascending",
         day_text({12, 6}, one),
         {"### error : data error", "date in Rmheat data = 1 1 1 6 0 0",
          "it is not ascending order", "time no. = 2", "(tsrf_module_rmheat)(check_data)"}},
        {"bad hour",
         day_text({25}, one),
         {"### error : data error", "date in RmHeat data = 1 1 1 25 0 0", "invalid expression",
          "time no. = 1", "(tsrf_module_rmheat)(check_data)"}},
        {"invalid before its order",
         day_text({12, -1}, one),
         {"### error : data error", "date in RmHeat data = 1 1 1 -1 0 0", "invalid expression",
          "time no. = 2", "(tsrf_module_rmheat)(check_data)"}},
        {"no file", "", {"cannot open " + day_file(8, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rm = RmHeatMltday{};
        ASSERT_EQ(read_group("&TSRF_RMHEAT MONTHS=8, DAYS=1,2, LDATE=4,4 /\n"), 0);
        std::filesystem::remove_all(dir / "m08");
        write_day(8, 1, good);
        if (!c.day2.empty()) {
            write_day(8, 2, c.day2);
        }
        ASSERT_EQ(learn_keys(), 0);
        fresh_messages();
        EXPECT_EQ(evaluate(seconds(2010, 8, 1, 12.0)), 1);
        Lines expected = c.tail;
        expected.push_back("(tsrf_module_rmheat)(read_mltday)");
        expected.push_back("(tsrf_module_rmheat)(set_rmheat_mltday)");
        expected.push_back("(tsrf_module_rmheat)(set_rmheat)");
        uttest::expect_report_at_end(messages(), expected, c.name);
    }
}

} // namespace
