#include "surface/driver/tsrf_module_timer.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace tmr = ut::tsrf_module_timer;
using uttest::Lines;

// The readings the scripted clock returns, one per call.
std::vector<tmr::WallReading> script;
std::size_t next_reading = 0;
tmr::WallReading scripted() {
    return script.at(next_reading++);
}

struct Progress : uttest::SurfaceFiles {
    Progress(std::vector<tmr::WallReading> readings) {
        script = std::move(readings);
        next_reading = 0;
        tm.read_clock = scripted;
        tmr::timer_start(tm);
    }
    void step(int isod, double residual, int unit = log_unit) {
        tmr::timer_progress(tm, pd, unit, isod, residual, 1e-5);
    }
    tmr::Timer tm;
    ut::ProcessData pd;
};

TEST(TsrfTimer, LinesAtWholeHoursWithTheEstimateAtDayEnds) {
    Progress p({{2024, 7, 1, 13, 5, 9, 0},
                {2024, 7, 1, 13, 5, 10, 500},
                {2024, 7, 1, 13, 5, 19, 0},
                {2024, 7, 1, 13, 5, 29, 0}});
    p.step(1800, 1e20); // not a whole hour: no line, no reading
    p.step(3600, 1e20);
    p.step(86400, 1e-2); // a day's end: the large form of the first estimate
    p.step(-1, 1e20, -1);
    p.step(86400, 1e-3); // the residual fell by a factor 10: two more days at 10 s each
    EXPECT_EQ(p.log(), (Lines{"2024/07/01, 13:05:10, 2, 999", "2024/07/01, 13:05:19, 10, 86400000",
                              "2024/07/01, 13:05:29, 20, 20"}));
}

TEST(TsrfTimer, ResidualBelowTheToleranceGivesZeroAndARiseTheLargeForm) {
    Progress p({{2024, 7, 1, 0, 0, 0, 0},
                {2024, 7, 1, 0, 0, 10, 0},
                {2024, 7, 1, 0, 0, 20, 0},
                {2024, 7, 1, 0, 0, 21, 0}});
    p.step(86400, 1e-2);
    p.step(86400, 1e-6);
    p.step(86400, 1e-1);
    const Lines log = p.log();
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[1], "2024/07/01, 00:00:20, 20, 0");
    EXPECT_EQ(log[2], "2024/07/01, 00:00:21, 21, 8640000");
}

// The hour counts from midnight of the start day; a gap of several days counts them all, and
// an estimate beyond the field shows its largest value instead of an overflowed integer.
TEST(TsrfTimer, DaysCountFromTheFullDatesAndLargeValuesStayInTheirField) {
    Progress p({{2024, 12, 31, 23, 0, 0, 0}, {2025, 1, 1, 1, 0, 0, 0}, {2025, 1, 3, 2, 0, 0, 0}});
    p.step(3600, 1e20);
    p.step(86400, 1e-2);
    const Lines log = p.log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0], "2025/01/01, 25:00:00, 7200, 999");
    EXPECT_EQ(log[1], "2025/01/03, 74:00:00, 183600, 9999999999");
    EXPECT_EQ(p.tm.tm_ndays, 3);
}

TEST(TsrfTimer, OnlyProcessZeroWrites) {
    Progress p({{2024, 7, 1, 0, 0, 0, 0}, {2024, 7, 1, 0, 0, 5, 0}});
    p.pd.myrank = 1;
    p.step(3600, 1e20);
    EXPECT_TRUE(p.log().empty());
    EXPECT_EQ(p.tm.tm_elapsed, 5);
}

TEST(TsrfTimer, CivilDayNumbers) {
    EXPECT_EQ(tmr::civil_day_number(1970, 1, 1), 0);
    EXPECT_EQ(tmr::civil_day_number(2024, 3, 1) - tmr::civil_day_number(2024, 2, 28), 2);
    EXPECT_EQ(tmr::civil_day_number(2023, 3, 1) - tmr::civil_day_number(2023, 2, 28), 1);
}

} // namespace
