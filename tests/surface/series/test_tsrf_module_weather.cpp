#include "surface/series/tsrf_module_weather.hpp"

#include "common/edit_format.hpp"

#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ut::tsrf_module_weather;
using uttest::Lines;
using uttest::num;

constexpr int weather_unit = 40;

// Hourly values of the test day, hour h = 1..24; hour 0 is hour 24 of the day before.
double temp_of(int h) {
    return 10.0 + (h == 0 ? 24 : h);
}
double rhum_of(int h) {
    return 40.0 + (h == 0 ? 24 : h);
}
double press_of(int h) {
    return 1000.0 + (h == 0 ? 24 : h);
}
double sunrad_of(int h) {
    return 0.1 * (h == 0 ? 24 : h);
}
double wind_of(int h) {
    return 0.5 * (h == 0 ? 24 : h);
}

// One record a line: the date elements, then Temp Rhum Press SunRad Wind SunJdn SunJsh AtmJsh.
std::string record(const std::string& date, int h) {
    return date + " " + num(temp_of(h)) + " " + num(rhum_of(h)) + " " + num(press_of(h)) + " " +
           num(sunrad_of(h)) + " " + num(wind_of(h)) + " 0 0 0\n";
}

std::string hourly_day() {
    std::string text = "hour Temp Rhum Press SunRad Wind SunJdn SunJsh AtmJsh\n";
    for (int h = 1; h <= 24; ++h) {
        text += record(std::to_string(h), h);
    }
    return text;
}

double specific_humidity(double tair, double rhum, double pres) {
    const double es = 611.0 * std::exp(19.850675545287046 - 5419.234423863364 / tair);
    const double x = rhum * 0.01 * es / pres;
    return 0.6219790084242508 * x / (1.0 - 0.3780209915757492 * x);
}

class WeatherSeries : public ::testing::Test, public uttest::SeriesFiles {
protected:
    Weather w;

    void start(const std::string& control, const std::string& data) {
        open_control(control);
        open_text(weather_unit, "Weather", data);
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, w, ierr);
        ASSERT_EQ(ierr, 0);
    }
    int evaluate(double t) {
        int ierr = 0;
        set_weather(msg_unit, weather_unit, t, cal, w, ierr);
        return ierr;
    }

    // The interpolated weather at clock hour c (0 < c <= 24) of the test day: the record at
    // or after c and the one before it (hour 0 being hour 24).
    void expect_clock(double c) {
        const int hl = static_cast<int>(std::ceil(c)) - 1;
        const int hu = hl + 1;
        const double x = c - hl;
        auto lerp = [&](double (*v)(int)) { return v(hl) + (v(hu) - v(hl)) * x; };
        const double tair = lerp(temp_of) + 273.15;
        const double pres = lerp(press_of) * 100.0;
        EXPECT_NEAR(w.wthr_tair, tair, 1e-12) << c;
        EXPECT_NEAR(w.wthr_pres, pres, 1e-9) << c;
        EXPECT_NEAR(w.wthr_wind, lerp(wind_of), 1e-12) << c;
        EXPECT_NEAR(w.wthr_qair, specific_humidity(tair, lerp(rhum_of), pres), 1e-15) << c;
        // The global radiation of an hour is that of the record ending it.
        EXPECT_NEAR(w.wthr_rad[0], sunrad_of(hu) * 277.77777777777777, 1e-9) << c;
        EXPECT_EQ(w.wthr_rad[1], rad_not_in_use);
        EXPECT_EQ(w.wthr_rad[2], rad_not_in_use);
        EXPECT_EQ(w.wthr_rad[3], rad_not_in_use);
    }
};

// The values of a run through a day and across midnight, held in memory (NSTRDT 24) or
// streamed through two blocks (NSTRDT 2); both give the same weather.
TEST_F(WeatherSeries, HourlyDayAtTimesHalfHoursAndAcrossMidnight) {
    for (const int nstrdt : {24, 2}) {
        SCOPED_TRACE(nstrdt);
        w = Weather{};
        start("&TSRF_WEATHER NSTRDT=" + std::to_string(nstrdt) + " /\n", hourly_day());
        const struct {
            double day, hour;
        } times[] = {{15, 10.0}, {15, 10.5}, {15, 23.5}, {15, 24.0},
                     {16, 0.5},  {16, 1.0},  {16, 13.25}};
        for (const auto& tm : times) {
            ASSERT_EQ(evaluate(seconds(2001, 6, tm.day, tm.hour)), 0);
            expect_clock(tm.hour > 0.0 ? tm.hour : 24.0);
        }
        ut::io().close(weather_unit);
        ut::io().close(ctl_unit);
    }
}

// A fresh series evaluated on the last evening of a year and the first hour of the next: the
// daily data repeat across the year boundary.
TEST_F(WeatherSeries, DailyDataAcrossTheYearBoundary) {
    for (const int nstrdt : {24, 2}) {
        SCOPED_TRACE(nstrdt);
        w = Weather{};
        start("&TSRF_WEATHER NSTRDT=" + std::to_string(nstrdt) + " /\n", hourly_day());
        for (const double h : {23.5, 24.0}) {
            ASSERT_EQ(evaluate(seconds(2001, 12, 31, h)), 0);
            expect_clock(h);
        }
        for (const double h : {0.5, 1.0, 1.75}) {
            ASSERT_EQ(evaluate(seconds(2002, 1, 1, h)), 0);
            expect_clock(h);
        }
        ut::io().close(weather_unit);
        ut::io().close(ctl_unit);
    }
}

// Records of month, day and hour that repeat yearly: the first hours of 1 January and the last
// of 31 December. Half an hour into a new year lies between the year's last record and the
// next year's first, in memory (rotated by a year) and streamed (read again one year later).
TEST_F(WeatherSeries, YearlyDataInterpolateAcrossNewYear) {
    const std::string data = "month day hour Temp Rhum Press SunRad Wind SunJdn SunJsh AtmJsh\n" +
                             record("1 1 1", 1) + record("1 1 2", 2) + record("12 31 23", 23) +
                             record("12 31 24", 24);
    for (const int nstrdt : {24, 2}) {
        SCOPED_TRACE(nstrdt);
        w = Weather{};
        start("&TSRF_WEATHER NSTRDT=" + std::to_string(nstrdt) + ", LDATE=2,4 /\n", data);
        ASSERT_EQ(evaluate(seconds(2002, 1, 1, 0.5)), 0);
        expect_clock(0.5);
        ASSERT_EQ(evaluate(seconds(2002, 1, 1, 1.5)), 0);
        expect_clock(1.5);
        ut::io().close(weather_unit);
        ut::io().close(ctl_unit);
    }
    // Streamed, the file was read to its end and again from the top, one year later.
    const Lines read = starting_with(raw_messages(), "%%% read weather");
    const Lines expected{
        "%%% read weather : date=  2001  1  1  1  0  0",
        "%%% read weather : date=  2001  1  1  2  0  0",
        "%%% read weather : date=  2001 12 31 23  0  0",
        "%%% read weather : date=  2001 12 31 24  0  0",
        "%%% read weather : date=  2002  1  1  1  0  0",
        "%%% read weather : date=  2002  1  1  2  0  0",
    };
    EXPECT_TRUE(uttest::holds_in_order(read, expected)) << read.size();
}

// Streaming reads one block at a time as the run advances, each with its line, and after the
// last block of the day the file again from the top for the next day. In memory the file is
// read once.
TEST_F(WeatherSeries, StreamingReadsLogEveryBlock) {
    start("&TSRF_WEATHER NSTRDT=2 /\n", hourly_day());
    const double start_time = seconds(2001, 6, 15, 10.0);
    ASSERT_EQ(evaluate(start_time), 0);
    ASSERT_EQ(evaluate(start_time + 1800.0), 0);
    ASSERT_EQ(evaluate(seconds(2001, 6, 16, 0.5)), 0);
    const Lines read = starting_with(raw_messages(), "%%% read weather");
    Lines expected;
    for (int h = 1; h <= 24; ++h) {
        expected.push_back(
            ut::format_line("(A,I6,5I3)", {"%%% read weather : date=", 2001, 6, 15, h, 0, 0}));
    }
    expected.push_back("%%% read weather : date=  2001  6 16  1  0  0");
    EXPECT_EQ(read, expected);
}

TEST_F(WeatherSeries, InMemoryReadsTheFileOnce) {
    start("", hourly_day());
    for (int s = 0; s <= 48; ++s) {
        ASSERT_EQ(evaluate(seconds(2001, 6, 15, 0.5 * s)), 0);
    }
    EXPECT_EQ(starting_with(raw_messages(), "%%% read weather").size(), 24u);
}

// With SunRad in use the hour's radiation jumps to the record that ends it; SunJdn and SunJsh
// (with AtmJsh) change linearly.
TEST_F(WeatherSeries, DirectAndDiffuseColumnsAreInterpolated) {
    start("", "h T R P SunRad W Jdn Jsh Atm\n"
              "1 20 50 1000 0 1 1.0 0.2 1.2\n"
              "2 20 50 1000 0 1 2.0 0.4 1.4\n");
    ASSERT_EQ(evaluate(seconds(2001, 3, 3, 1.25)), 0);
    const double f = 277.77777777777777;
    EXPECT_EQ(w.wthr_rad[0], rad_not_in_use);
    EXPECT_NEAR(w.wthr_rad[1], 1.25 * f, 1e-9);
    EXPECT_NEAR(w.wthr_rad[2], 0.25 * f, 1e-9);
    EXPECT_NEAR(w.wthr_rad[3], 1.25 * f, 1e-9);
}

// A file of one block holds at every time.
TEST_F(WeatherSeries, OneBlockHoldsAtAllTimes) {
    start("", "h T R P SunRad W Jdn Jsh Atm\n12 25 60 1010 1.5 3 0 0 0\n");
    for (const double t : {0.0, seconds(2001, 1, 1, 5.0), seconds(1999, 7, 7, 23.9)}) {
        ASSERT_EQ(evaluate(t), 0);
        EXPECT_DOUBLE_EQ(w.wthr_tair, 298.15);
        EXPECT_DOUBLE_EQ(w.wthr_pres, 101000.0);
        EXPECT_DOUBLE_EQ(w.wthr_wind, 3.0);
    }
}

// Without a Weather file the air keeps its start values.
TEST_F(WeatherSeries, NoWeatherFileKeepsTheStartValues) {
    int ierr = 1;
    set_weather(msg_unit, -1, 1e6, cal, w, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(w.wthr_tair, 300.0);
    EXPECT_EQ(w.wthr_pres, 100000.0);
    EXPECT_EQ(w.wthr_wind, 1.0);
    EXPECT_EQ(w.wthr_vap, 0.0);
    EXPECT_EQ(w.wthr_qair, 0.0);
    EXPECT_EQ(w.wthr_rad, (std::array<double, 4>{0.0, 0.0, 0.0, 0.0}));
}

// Every rejected file: a line naming the file and the line of the refused record (the file
// alone for what the file as a whole lacks), the lines of the first failing check, then the
// trailers of the validation and of the evaluation.
TEST_F(WeatherSeries, ValidationErrors) {
    const std::string head = "h T R P SunRad W Jdn Jsh Atm\n";
    const std::string ok1 = "1 20 50 1000 1 1 0 0 0\n";
    const std::string ok2 = "2 20 50 1000 1 1 0 0 0\n";
    const struct {
        std::string data;
        std::string where; // after the file's name
        Lines expected;
    } cases[] = {
        {head + "1 -273 50 1000 1 1 0 0 0\n",
         " line 2: Temp in Weather data = -273.0",
         {"### error : data error", "Temp in Weather data = -273.0", "it must be > -273",
          "line no. = 1"}},
        {head + ok1 + "2 20 100.002 1000 1 1 0 0 0\n",
         " line 3: Rhum in Weather data = 100.002",
         {"### error : data error", "Rhum in Weather data = 100.002", "it must be >= 0 and <= 100",
          "line no. = 2"}},
        {head + "1 20 50 0 1 1 0 0 0\n",
         " line 2: Press in Weather data = 0.0",
         {"### error : data error", "Press in Weather data = 0.0", "it must be > 0",
          "line no. = 1"}},
        {head + "1 20 50 1000 1 -1 0 0 0\n",
         " line 2: Wind in Weather data = -1.0",
         {"### error : data error", "Wind in Weather data = -1.0", "it must be >= 0",
          "line no. = 1"}},
        {head + "1 20 50 1000 0 1 0 0 0\n2 20 50 1000 0 1 0 0 0\n",
         ": lack of SunRad in Weather data",
         {"### error : data error", "lack of SunRad in Weather data"}},
        {head + "1 20 50 1000 0 1 2 0 0\n",
         ": lack of SunJsh in Weather data",
         {"### error : data error", "lack of SunJsh in Weather data"}},
        {head + "1 20 50 1000 0 1 0 2 0\n",
         ": lack of SunJdn in Weather data",
         {"### error : data error", "lack of SunJdn in Weather data"}},
        {head + "1 20 50 1000 1 1 2 2 0\n",
         ": SunJdn in Weather data can not be specified",
         {"### error : data error", "SunJdn in Weather data can not be specified"}},
        {head + "1 20 50 1000 1 1 0 0 0\n2 20 50 1000 1 1 0 0 1\n3 20 50 1000 1 1 0 0 0\n"
                "4 20 50 1000 1 1 0 0 1\n",
         " line 4: AtmJsh = 0.0 where other records give AtmJsh > 0",
         {"### error : data error", "AtmJsh in Weather data = 0.0", "it must be > 0",
          "line no. = 3"}},
        {head, ": no data line", {"### error : lack of Weather data"}},
        {head + "1 1 20 50 1000 1 1 0 0 0\n",
         " line 2: 2 date elements, where LDATE = 4 4 asks for 1",
         {"### error : data error", "no. of date elements in Weather data = 2", "it must be = 1"}},
        {head + ok2 + ok1,
         " line 3: date in Weather data = 1 1 1 1 0 0 : it is not ascending order",
         {"### error : data error", "date in Weather data = 1 1 1 1 0 0",
          "it is not ascending order", "line no. = 2"}},
        {head + ok1 + "25 20 50 1000 1 1 0 0 0\n",
         " line 3: date in Weather data = 1 1 1 25 0 0 : invalid expression",
         {"### error : data error", "date in Weather data = 1 1 1 25 0 0", "invalid expression",
          "time no. = 2"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        w = Weather{};
        const std::string name = "Weather" + std::to_string(n++);
        open_text(weather_unit, name, c.data);
        fresh_messages();
        EXPECT_EQ(evaluate(3600.0), 1);
        Lines expected;
        if (!c.where.empty()) {
            expected.push_back("file \"" + name + "\"" + c.where);
        }
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("(tsrf_module_weather)(check_data)");
        expected.push_back("(tsrf_module_weather)(set_weather)");
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
        ut::io().close(weather_unit);
    }
}

// A relative humidity a little above 100 is accepted; an unreadable record names the file and
// the record.
TEST_F(WeatherSeries, HumidityToleranceAndUnreadableRecord) {
    start("", "h T R P SunRad W Jdn Jsh Atm\n1 20 100.0005 1000 1 1 0 0 0\n"
              "2 20 50 1000 1 1 0 0 0\n3 20 50 1000 x 1 0 0 0\n");
    EXPECT_EQ(evaluate(3600.0), 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 5u);
    EXPECT_EQ(m[0], "### read error : Weather data");
    EXPECT_EQ(m[1], "line no. = 3");
    EXPECT_EQ(m[2], "file = " + (dir / "Weather").string());
    EXPECT_EQ(m[3].rfind("it cannot be read :", 0), 0u) << m[3];
    EXPECT_EQ(m.back(), "(tsrf_module_weather)(set_weather)");
}

// Records that carry the year fix their dates: a streamed file that ends before the time of the
// run is reported with the date sought, the file's last date and the file.
TEST_F(WeatherSeries, StreamedDatedFileEndingBeforeTheRunIsAnError) {
    start("&TSRF_WEATHER NSTRDT=2, LDATE=1,4 /\n",
          "y m d h T R P SunRad W Jdn Jsh Atm\n" + record("2001 3 1 1", 1) +
              record("2001 3 1 2", 2) + record("2001 3 1 3", 3));
    ASSERT_EQ(evaluate(seconds(2001, 3, 1, 1.5)), 0);
    expect_clock(1.5);
    EXPECT_EQ(evaluate(seconds(2001, 3, 1, 3.5)), 1);
    const Lines m = messages();
    const Lines expected{"### error : data error", "date = 2001 3 1 3 30 0",
                         "it is after the last date in Weather data = 2001 3 1 3 0 0",
                         "file = " + (dir / "Weather").string(),
                         "(tsrf_module_weather)(set_weather)"};
    ASSERT_GE(m.size(), expected.size());
    EXPECT_EQ(Lines(m.end() - static_cast<long>(expected.size()), m.end()), expected);
}

// A streamed file that has lost its records since it was checked is reported when a pass
// through it finds nothing, instead of being passed through again and again.
TEST_F(WeatherSeries, StreamedFileWithoutRecordsIsAnError) {
    start("&TSRF_WEATHER NSTRDT=2 /\n", hourly_day());
    ASSERT_EQ(evaluate(seconds(2001, 6, 15, 23.5)), 0);
    ut::io().close(weather_unit);
    open_text(weather_unit, "Weather", "hour Temp Rhum Press SunRad Wind SunJdn SunJsh AtmJsh\n");
    std::string header;
    ut::io().at(weather_unit).next_line(header); // where the reading stood
    EXPECT_EQ(evaluate(seconds(2001, 6, 16, 0.5)), 1);
    const Lines m = messages();
    const Lines expected{"### error : lack of Weather data", "file = " + (dir / "Weather").string(),
                         "(tsrf_module_weather)(set_weather)"};
    ASSERT_GE(m.size(), expected.size());
    EXPECT_EQ(Lines(m.end() - static_cast<long>(expected.size()), m.end()), expected);
}

TEST_F(WeatherSeries, FirstBlockOfADatedFileAndATimeBeforeIt) {
    start("&TSRF_WEATHER NSTRDT=2, LDATE=1,4 /\n",
          "y m d h T R P SunRad W Jdn Jsh Atm\n" + record("2001 3 1 1", 1) +
              record("2001 3 1 2", 2) + record("2001 3 1 3", 3));
    // At the first record's own time its values hold.
    ASSERT_EQ(evaluate(seconds(2001, 3, 1, 1.0)), 0);
    EXPECT_DOUBLE_EQ(w.wthr_tair, temp_of(1) + 273.15);
    w = Weather{};
    w.series.NSTRDT = 2;
    w.series.LDATE = {1, 4};
    EXPECT_EQ(evaluate(seconds(2001, 3, 1, 0.5)), 1);
    const Lines m = messages();
    EXPECT_TRUE(uttest::holds_in_order(
        m, {"date = 2001 3 1 0 30 0",
            "it is before the first date in Weather data = 2001 3 1 1 0 0"}));
}

// Each refusal is named first with the file, the group's line and the value.
TEST_F(WeatherSeries, GroupKeyErrors) {
    const struct {
        const char* group;
        Lines expected;
    } cases[] = {
        {"&TSRF_WEATHER NSTRDT=1 /",
         {"line 1: TSRF_WEATHER : NSTRDT = 1", "### error : data error", "nstrdt = 1",
          "it must be > 1"}},
        {"&TSRF_WEATHER NCYCL=99 /",
         {"line 1: TSRF_WEATHER : NCYCL = 99", "### error : data error", "ncycl = 99",
          "it must be >= 100"}},
        {"&TSRF_WEATHER LDATE=5,4 /",
         {"line 1: TSRF_WEATHER : LDATE = 5 4", "### error : data error", "ldate = 5 4",
          "out of range/order"}},
        {"&TSRF_WEATHER LDATE=0,4 /",
         {"line 1: TSRF_WEATHER : LDATE = 0 4", "### error : data error", "ldate = 0 4",
          "out of range/order"}},
        {"&TSRF_WEATHER LDATE=5,6 /", {}}, // the hour rule is not the weather's
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        w = Weather{};
        const std::string name = "control" + std::to_string(n++);
        open_text(ctl_unit, name, std::string(c.group) + "\n");
        fresh_messages();
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, w, ierr);
        Lines expected = c.expected;
        if (!expected.empty()) {
            expected.front() = "file \"" + name + "\" " + expected.front();
            expected.push_back("(tsrf_module_weather)(inputdata)");
        }
        EXPECT_EQ(ierr, expected.empty() ? 0 : 1);
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
        ut::io().close(ctl_unit);
    }
}

} // namespace
