/*
 * Tests the calendar module's conversions between seconds and six-element dates in a 365-day
 * calendar without leap days, where time zero is 1 January of year 1 at 00:00:00. It also covers
 * the date checks, the comparison of two dates, the month an output time belongs to, and the start
 * of a repeating data cycle. A Calendar object carries state between calls: it keeps a search
 * cache, and calendar_check_rdate records its rounded date in checked_rdate. The tests therefore
 * compare results from a reused Calendar with results from a fresh one.
 */
#include "surface/data/tsrf_module_calendar.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace ut::tsrf_module_calendar;

// Builds a year, month, day, hour, minute, second record with the time of day defaulting to
// midnight; elements are read back 1-based as d(1)..d(6).
DateRecord rec(double y, double mo, double d, double h = 0, double mi = 0, double s = 0) {
    return DateRecord{{y, mo, d, h, mi, s}};
}

// Formats the six elements for failure messages.
std::string show(const DateRecord& d) {
    std::string s;
    for (int k = 1; k <= 6; ++k) {
        s += std::to_string(d(k)) + " ";
    }
    return s;
}

constexpr double day = 86400.0;
// A year is always 365 days here, so one year is 31536000 s.
constexpr double year = 365.0 * day;

// Day of the year (1..365) of month m, day d, counted independently of the module.
int day_of_year(int m, int d) {
    // Days before each month in a no-leap year; for March this is 31 + 28 = 59.
    constexpr std::array<int, 12> before{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return before[static_cast<std::size_t>(m - 1)] + d;
}

// Year 2 starts 31536000 s after time zero. In rec(1.6, 0.6, 1.5, 0.25) the year rounds to 2 and
// the month to 1, while day 1.5 adds half a day and 0.25 h adds 900 s, giving (365 + 0.5) * 86400
// + 900.
TEST(Calendar, Date2secOfFixedDates) {
    Calendar cal;
    const struct {
        DateRecord date;
        double seconds;
    } cases[] = {
        {rec(1, 1, 1), 0.0},
        {rec(2, 1, 1), 31536000.0},
        {rec(2, 3, 1), (365.0 + 59.0) * day},
        {rec(1, 1, 1, 1, 2, 3), 3723.0},
        // Month 13 is January of the next year, month 0 December of the year before, month
        // -12 December two years back.
        {rec(2000, 13, 1), date2sec(cal, rec(2001, 1, 1))},
        {rec(2000, 0, 1), date2sec(cal, rec(1999, 12, 1))},
        {rec(2000, -12, 1), date2sec(cal, rec(1998, 12, 1))},
        {rec(2000, 25, 1), date2sec(cal, rec(2002, 1, 1))},
        {rec(2000, 12, 1), (1999.0 * 365.0 + 334.0) * day},
        // Year and month are rounded, the other elements taken as they stand.
        {rec(1.6, 0.6, 1.5, 0.25), (365.0 + 0.5) * day + 0.25 * 3600.0},
        {rec(0, 12, 31, 23, 59, 59), -1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date2sec(cal, c.date), c.seconds) << show(c.date);
    }
}

// Fractions of a second round to the nearest second, so 3723.4 s past a midnight gives 01:02:03
// and 3723.5 s gives 01:02:04; negative times fall in year 0 and earlier.
TEST(Calendar, Sec2dateOfFixedTimes) {
    const struct {
        double t;
        DateRecord date;
    } cases[] = {
        {0.0, rec(1, 1, 1)},
        {-1.0, rec(0, 12, 31, 23, 59, 59)},
        {-year, rec(0, 1, 1)},
        {-year - 1.0, rec(-1, 12, 31, 23, 59, 59)},
        {59.0 * day - 1.0, rec(1, 2, 28, 23, 59, 59)},
        {59.0 * day, rec(1, 3, 1)},
        {year - 1.0, rec(1, 12, 31, 23, 59, 59)},
        {2.0 * year + 3723.4, rec(3, 1, 1, 1, 2, 3)},
        {2.0 * year + 3723.5, rec(3, 1, 1, 1, 2, 4)},
        // Times just before the end of a month round to the first second of the next month,
        // never to a day 32 (or to 31 December of year 0 at time -0.3).
        {31.0 * day - 0.3, rec(1, 2, 1)},
        {year - 0.2, rec(2, 1, 1)},
        {-0.3, rec(1, 1, 1)},
    };
    for (const auto& c : cases) {
        // A new Calendar for each case, so no search state carries over from the case before.
        Calendar cal;
        EXPECT_EQ(sec2date(cal, c.t), c.date) << c.t << ": " << show(sec2date(cal, c.t));
    }
}

// Whole seconds over +-1000 years: time -> date -> time is exact, every date is valid, the
// days of the year follow the no-leap table, and the search cache changes nothing.
TEST(Calendar, RoundTripOverTwoThousandYears) {
    // Reused for all 20000 draws so its cache is exercised; the Calendar made inside the loop is
    // the reference.
    Calendar cached;
    std::uint64_t state = 12345;
    // A 64-bit linear congruential generator with a fixed seed, so the draws repeat on every run.
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    const double span = 2000.0 * year;
    for (int n = 0; n < 20000; ++n) {
        // t is spread over [-1000, +1000) years and floored to a whole second, so the round trip
        // can be compared exactly.
        const double t = std::floor(-1000.0 * year + static_cast<double>(next() % 1000000007ULL) /
                                                         1000000007.0 * span);
        const DateRecord d = sec2date(cached, t);
        Calendar fresh;
        ASSERT_EQ(sec2date(fresh, t), d) << t;
        ASSERT_EQ(date2sec(cached, d), t) << show(d);
        IntDateRecord id;
        for (int k = 1; k <= 6; ++k) {
            // The elements are whole numbers because t is whole seconds, so the int conversion
            // loses nothing.
            id(k) = static_cast<int>(d(k));
        }
        ASSERT_EQ(calendar_check_date(cached, id), 0) << show(d);
        ASSERT_LT(d(4), 24.0);
        ASSERT_LT(d(5), 60.0);
        ASSERT_LT(d(6), 60.0);
        const double doy =
            (d(1) - 1.0) * 365.0 + day_of_year(static_cast<int>(d(2)), static_cast<int>(d(3)));
        // floor(t / day) + 1 is the 1-based day count from time zero. For t = 59 days this is 60,
        // and the date 1 March of year 1 gives 0 * 365 + 59 + 1 = 60.
        ASSERT_EQ(std::floor(t / day) + 1.0, doy) << show(d);
    }
}

TEST(Calendar, DatesToSecondsFollowTheNoLeapDayOfYear) {
    Calendar cal;
    for (int y : {-1000, -1, 0, 1, 2, 4, 100, 400, 1900, 2000, 2024, 1000}) {
        for (int m = 1; m <= 12; ++m) {
            for (int d : {1, 15, 28}) {
                const double expect =
                    ((365.0 * (y - 1) + day_of_year(m, d) - 1.0) * 24.0 + 7.0) * 3600.0 + 8.0;
                EXPECT_EQ(date2sec(cal, rec(y, m, d, 7, 0, 8)), expect) << y << " " << m;
                EXPECT_EQ(sec2date(cal, expect), rec(y, m, d, 7, 0, 8));
            }
        }
        // February has 28 days in every year: 29 February is 1 March.
        EXPECT_EQ(date2sec(cal, rec(y, 2, 29)), date2sec(cal, rec(y, 3, 1)));
    }
}

// Times run backward and repeat, so any search state left by the previous call must not change the
// result.
TEST(Calendar, DecreasingAndRepeatedTimesGiveFreshSearchDates) {
    Calendar cal;
    for (double t : {5000.0 * year, 5000.0 * year, 3.0 * year, 3.0 * year - 1.0, -7.5 * year,
                     100.0 * year + 17.0, -1.0}) {
        Calendar fresh;
        EXPECT_EQ(sec2date(cal, t), sec2date(fresh, t)) << t;
    }
}

// Flag 0 means valid and 1 invalid. Hour 24 and minute or second 60 pass, but 25 and 61 do not; 29
// February fails in every year, including 2000; negative years pass.
TEST(Calendar, CheckDate) {
    Calendar cal;
    const struct {
        std::array<int, 6> d;
        int flag;
    } cases[] = {
        {{2001, 2, 28, 0, 0, 0}, 0},   {{2001, 2, 29, 0, 0, 0}, 1},  {{2000, 2, 29, 0, 0, 0}, 1},
        {{2001, 1, 31, 24, 0, 60}, 0}, {{2001, 1, 31, 25, 0, 0}, 1}, {{2001, 1, 1, 0, 61, 0}, 1},
        {{2001, 1, 1, -1, 0, 0}, 1},   {{2001, 1, 1, 0, 60, 0}, 0},  {{2001, 13, 1, 0, 0, 0}, 1},
        {{2001, 0, 1, 0, 0, 0}, 1},    {{2001, 4, 31, 0, 0, 0}, 1},  {{2001, 4, 0, 0, 0, 0}, 1},
        {{-5, 12, 31, 0, 0, 0}, 0},    {{2001, 1, 1, 0, 0, -1}, 1},
    };
    for (const auto& c : cases) {
        IntDateRecord d{c.d};
        EXPECT_EQ(calendar_check_date(cal, d), c.flag) << c.d[1] << "/" << c.d[2] << " " << c.d[3];
    }
    // The real form rounds every element first and keeps the rounded record.
    EXPECT_EQ(calendar_check_rdate(cal, rec(2001.4, 2.4, 28.4, 23.6, 0, 0)), 0);
    // Hour 23.6 rounds to 24, which the check accepts.
    EXPECT_EQ(cal.checked_rdate, rec(2001, 2, 28, 24, 0, 0));
    // Day 28.5 rounds up to 29 February, which is refused.
    EXPECT_EQ(calendar_check_rdate(cal, rec(2001, 2, 28.5, 0, 0, 0)), 1);
}

// A first difference in year, month or day gives level 1, 2 or 3. A difference only in the hour
// gives 4, and so does the last pair, because 2001.4 and 2000.6 both round to 2001.
TEST(Calendar, CompareDates) {
    const struct {
        DateRecord a, b;
        int level;
    } cases[] = {
        {rec(2001, 2, 3, 4), rec(2001, 2, 3, 5), 4}, {rec(2001, 2, 3), rec(2001, 2, 4), 3},
        {rec(2001, 2, 3), rec(2001, 3, 3), 2},       {rec(2001, 2, 3), rec(2002, 2, 3), 1},
        {rec(2001, 2, 3), rec(2002, 5, 9), 1},       {rec(2001.4, 2, 3), rec(2000.6, 2, 3), 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calendar_cmp_date(DatePair{{c.a, c.b}}), c.level) << show(c.a) << show(c.b);
    }
}

// A time exactly on the first second of a month belongs to the month before and sets flag 1: 1
// January 2005 00:00:00 gives month 12, and one second later gives month 1 with flag 0.
TEST(Calendar, MonthOfAnOutputTime) {
    Calendar cal;
    const struct {
        DateRecord date;
        int month, flag;
    } cases[] = {
        {rec(2005, 1, 1), 12, 1},     {rec(2005, 1, 1, 0, 0, 1), 1, 0},
        {rec(2005, 3, 1), 2, 1},      {rec(2005, 2, 28, 23, 59, 59), 2, 0},
        {rec(2005, 7, 15, 12), 7, 0}, {rec(1, 1, 1), 12, 1},
    };
    for (const auto& c : cases) {
        int month = 0;
        int flag = -1;
        calendar_sec2month(cal, date2sec(cal, c.date), month, flag);
        EXPECT_EQ(month, c.month) << show(c.date);
        EXPECT_EQ(flag, c.flag) << show(c.date);
    }
}

// From a data cycle's first and last date and a time, the call yields the current cycle's start
// and its period as a date record, plus a level. With hours of one day, a first hour of 13 lies
// after t's hour 12, so the cycle started the day before. A span from 15 May to 14 June crosses a
// month boundary, so the cycle becomes a year. In the two-year cases, 1 March 2004 lies after t =
// 1 February 2004, so the cycle started in 2002.
TEST(Calendar, CycleDate) {
    Calendar cal;
    const struct {
        const char* what;
        DateRecord first, last, time;
        int level;
        DateRecord start, period;
    } cases[] = {
        {"one day of hours, first hour before t", rec(1990, 5, 5, 1), rec(1990, 5, 5, 23),
         rec(2005, 7, 10, 12), 3, rec(2005, 7, 10), rec(0, 0, 1)},
        {"one day of hours, first hour after t", rec(1990, 5, 5, 13), rec(1990, 5, 5, 23),
         rec(2005, 7, 10, 12), 3, rec(2005, 7, 9), rec(0, 0, 1)},
        {"a month of days", rec(1990, 5, 1), rec(1990, 5, 31, 23), rec(2005, 7, 10, 12), 2,
         rec(2005, 7, 1), rec(0, 1, 0)},
        {"a month of days starting on the 15th", rec(1990, 5, 15), rec(1990, 6, 14, 23),
         rec(2005, 7, 10, 12), 1, rec(2005, 1, 1), rec(1, 0, 0)},
        {"a month of days starting after t", rec(1990, 5, 15), rec(1990, 5, 31),
         rec(2005, 7, 10, 12), 2, rec(2005, 6, 1), rec(0, 1, 0)},
        {"a year of months", rec(1990, 1, 1), rec(1990, 12, 31), rec(2005, 7, 10), 1,
         rec(2005, 1, 1), rec(1, 0, 0)},
        {"two years, cycle start before t", rec(2000, 3, 1), rec(2001, 2, 28), rec(2005, 7, 1), 1,
         rec(2004, 1, 1), rec(2, 0, 0)},
        {"two years, first date of the cycle year after t", rec(2000, 3, 1), rec(2001, 2, 28),
         rec(2004, 2, 1), 1, rec(2002, 1, 1), rec(2, 0, 0)},
        {"two years, t in the second year of the cycle", rec(2000, 3, 1), rec(2001, 2, 28),
         rec(2005, 2, 1), 1, rec(2004, 1, 1), rec(2, 0, 0)},
    };
    for (const auto& c : cases) {
        DatePair cycle;
        int level = 0;
        calendar_cycle_date(cal, date2sec(cal, c.time), DatePair{{c.first, c.last}}, cycle, level);
        EXPECT_EQ(level, c.level) << c.what;
        EXPECT_EQ(cycle.col[0], c.start) << c.what << ": " << show(cycle.col[0]);
        EXPECT_EQ(cycle.col[1], c.period) << c.what << ": " << show(cycle.col[1]);
    }
}

// The search ends before a million years past year 1, and the program exits with code 1. dup2
// sends stdout to stderr so the message can be matched.
TEST(CalendarDeathTest, TimeBeyondAMillionYearsIsAProgramError) {
    Calendar cal;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            sec2date(cal, 1.0e6 * year);
        },
        ::testing::ExitedWithCode(1),
        "^ ### program error -1- \\(tsrf_module_calendar\\)\\(sec2date\\)\n$");
    // Just inside the search: 999999 years after the start year.
    EXPECT_EQ(sec2date(cal, 999998.0 * year)(1), 999999.0);
}

} // namespace
