#include "surface/series/tsrf_module_aircon.hpp"

#include "surface/room_files.hpp"
#include "surface/series/series_files.hpp"
#include "surface/series/tsrf_module_rmheat.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>

namespace {

namespace ta = ut::tsrf_module_aircon;
using ta::no_run;
using uttest::Lines;
using uttest::RoomHour;
using uttest::RoomKey;

constexpr int rmheat_unit = 40;

// Flags of one key by hour: hour -> (flag, ACSEMin, ACPrT).
using Flags = std::map<int, std::array<int, 3>>;

std::function<RoomHour(int, const RoomKey&)> with_flags(const Flags& flags) {
    return [flags](int hour, const RoomKey&) {
        RoomHour r;
        const auto it = flags.find(hour);
        if (it != flags.end()) {
            r.flag = it->second[0];
            r.minute = it->second[1];
            r.prerun = it->second[2];
        }
        return r;
    };
}

// One building of key (1, 1).
ut::tsrf_module_bldng::Bldng one_building() {
    ut::tsrf_module_bldng::Bldng b;
    b.nbld = b.mbld = 1;
    b.BldCD.resize({ut::Extent{1, 1}}, 1);
    b.Strct.resize({ut::Extent{1, 1}}, 1);
    return b;
}

class AirConditioning : public ::testing::Test, public uttest::SeriesFiles {
protected:
    ta::Aircon ac;
    ut::tsrf_module_bldng::Bldng b = one_building();

    // Learns the keys of `text` and builds the schedule; returns ierr.
    int schedule(const std::string& text) {
        open_text(rmheat_unit, "RmHeat", text);
        int ierr = 0;
        ta::read_aircon(msg_unit, rmheat_unit, ac, ierr);
        if (ierr == 0) {
            ta::set_aircon(msg_unit, rmheat_unit, b, ac, ierr);
        }
        return ierr;
    }
    std::array<double, 3> run_at(int h) const {
        return {ac.ac_sched(1, h, 1), ac.ac_sched(2, h, 1), ac.ac_sched(3, h, 1)};
    }
};

// Start at 8:30 with a start-up (pre-run) of 60 minutes, end at 18:00: hours 8 to 18 carry the
// run.
TEST_F(AirConditioning, OfficeHours) {
    ASSERT_EQ(schedule(uttest::rmheat_day({{1, 1}}, uttest::office_hour)), 0);
    for (int h = 0; h <= 24; ++h) {
        SCOPED_TRACE(h);
        const std::array<double, 3> expected = h >= 8 && h <= 18
                                                   ? std::array<double, 3>{8.5, 9.5, 18.0}
                                                   : std::array<double, 3>{no_run, no_run, no_run};
        EXPECT_EQ(run_at(h), expected);
        EXPECT_NEAR(ac.ac_sched(4, h, 1), 293.15, 1e-12);
        EXPECT_NEAR(ac.ac_sched(5, h, 1), 299.15, 1e-12);
    }
    EXPECT_EQ(ac.ac_reload, 0);
}

// Start at 22:00, end at 6:00: the evening hours end the next morning, the morning hours
// started the evening before, and hour 0 is hour 24 a day earlier.
TEST_F(AirConditioning, ScheduleAcrossMidnight) {
    ASSERT_EQ(
        schedule(uttest::rmheat_day({{1, 1}}, with_flags({{22, {1, 0, 30}}, {6, {2, 0, 0}}}))), 0);
    for (int h = 22; h <= 24; ++h) {
        EXPECT_EQ(run_at(h), (std::array<double, 3>{22.0, 22.5, 30.0})) << h;
    }
    for (int h = 1; h <= 6; ++h) {
        EXPECT_EQ(run_at(h), (std::array<double, 3>{-2.0, -1.5, 6.0})) << h;
    }
    for (int h = 7; h <= 21; ++h) {
        EXPECT_EQ(run_at(h), (std::array<double, 3>{no_run, no_run, no_run})) << h;
    }
    EXPECT_EQ(run_at(0), (std::array<double, 3>{-2.0, -1.5, 6.0}));
}

TEST_F(AirConditioning, WithoutFlagsTheAirConditioningNeverRuns) {
    ASSERT_EQ(schedule(uttest::rmheat_day({{1, 1}}, with_flags({}))), 0);
    for (int h = 0; h <= 24; ++h) {
        EXPECT_EQ(run_at(h), (std::array<double, 3>{no_run, no_run, no_run})) << h;
    }
}

// Every error of the schedule, with its lines, named first with the file and the line (the file
// and the key for the schedule of the whole day).
TEST_F(AirConditioning, ScheduleErrors) {
    const std::string key = "BCD, Strct = 1 1";
    auto day = [](const Flags& f) { return uttest::rmheat_day({{1, 1}}, with_flags(f)); };
    auto setpoints = [](double heat, double cool) {
        return uttest::rmheat_day({{1, 1}}, [=](int h, const RoomKey& k) {
            RoomHour r = uttest::office_hour(h, k);
            if (h == 12) {
                r.heat = heat;
                r.cool = cool;
            }
            return r;
        });
    };
    std::string short_day = day({});
    short_day.erase(short_day.find("\n24 "));
    short_day += "\n";
    std::string wrong_hour = day({});
    wrong_hour.replace(wrong_hour.find("\n5 "), 3, "\n7 ");
    // The line before "### error : data error": the file and the key of a schedule of the whole
    // day, the file and the line of a line's values.
    const std::string schedule_of = "file \"RmHeat\": the air-conditioning schedule of " + key;
    const std::string at = "file \"RmHeat\" line ";
    const struct {
        std::string name;
        std::string text;
        std::string where; // none for the reports that name the file and the line already
        Lines lines;       // after "### error : data error", before the trailer
    } cases[] = {
        {"nested",
         day({{8, {1, 0, 0}}, {10, {1, 0, 0}}, {18, {2, 0, 0}}}),
         schedule_of,
         {"start-end of AC is nested in Rmheat data", key}},
        {"two ends",
         day({{8, {1, 0, 0}}, {12, {2, 0, 0}}, {18, {2, 0, 0}}}),
         schedule_of,
         {"start-end of AC is nested in Rmheat data", key}},
        {"no start",
         day({{18, {2, 0, 0}}}),
         schedule_of,
         {"lack of AC start flag in Rmheat data", key}},
        {"no end", day({{8, {1, 0, 0}}}), schedule_of, {"lack of AC end flag in Rmheat data", key}},
        {"unmatched",
         day({{8, {1, 0, 0}}, {12, {2, 0, 0}}, {14, {1, 0, 0}}}),
         schedule_of,
         {"no. of AC start/end flag in Rmheat data not matched", key}},
        {"start-up beyond the end",
         day({{8, {1, 30, 600}}, {18, {2, 0, 0}}}),
         schedule_of,
         {"run-time of AC in Rmheat data is out of order",
          "time of start, startup, end = 8.5 18.5 18.0", "hour, BCD, Strct = 8 1 1"}},
        {"minute 61",
         day({{8, {1, 61, 0}}, {18, {2, 0, 0}}}),
         at + "9: ACSEMin in Rmheat data = 61",
         {"ACSEMin in Rmheat data = 61", "it must be <= 60", key}},
        {"negative pre-run",
         day({{8, {1, 0, -5}}, {18, {2, 0, 0}}}),
         at + "9: ACSEMin,ACPrT in Rmheat data = 0 -5",
         {"ACSEMin,ACPrT in Rmheat data = 0 -5", "they must be >= 0", key}},
        {"set-points",
         setpoints(27.0, 26.0),
         at + "13: heat/cool temp. in Rmheat data = 27.0 26.0",
         {"heat/cool temp. in Rmheat data = 27.0 26.0", "heat temp. must be <= cool temp.", key}},
        {"hour of another block",
         wrong_hour,
         at + "6: hour in Rmheat data = 7",
         {"hour in Rmheat data = 7", "it must be = 5", key}},
        // The decisions: a file of fewer than 24 hourly blocks and a line that cannot be read
        // are data errors with the line number.
        {"23 blocks",
         short_day,
         "",
         {"no. of hourly blocks in RmHeat data = 23", "it must be = 24", "line no. = 24",
          "file = *"}},
        {"unreadable",
         day({}).replace(day({}).find("\n3 "), 3, "\nx "),
         "",
         {"line no. in RmHeat data = 4", "file = *", "it cannot be read : *"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ac = ta::Aircon{};
        fresh_messages();
        EXPECT_EQ(schedule(c.text), 1);
        Lines expected;
        if (!c.where.empty()) {
            expected.push_back(c.where);
        }
        expected.push_back("### error : data error");
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("(tsrf_module_aircon)(set_aircon)");
        uttest::expect_report_at_end(uttest::without_dir(messages(), dir), expected, c.name);
    }
    // A minute of 60 is the end of the hour.
    ac = ta::Aircon{};
    fresh_messages();
    EXPECT_EQ(schedule(day({{8, {1, 60, 0}}, {18, {2, 60, 0}}})), 0);
    EXPECT_EQ(run_at(12), (std::array<double, 3>{9.0, 9.0, 19.0}));
}

// The schedule is built once, and again after a reset (a new month's file).
TEST_F(AirConditioning, ResetBuildsTheScheduleAgain) {
    ASSERT_EQ(schedule(uttest::rmheat_day({{1, 1}}, uttest::office_hour)), 0);
    open_text(rmheat_unit, "RmHeat-2",
              uttest::rmheat_day({{1, 1}}, with_flags({{9, {1, 0, 0}}, {17, {2, 0, 0}}})));
    int ierr = -1;
    ta::set_aircon(msg_unit, rmheat_unit, b, ac, ierr);
    EXPECT_EQ(run_at(12), (std::array<double, 3>{8.5, 9.5, 18.0})); // not asked to rebuild
    ta::aircon_reset(ac);
    ta::set_aircon(msg_unit, rmheat_unit, b, ac, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(run_at(12), (std::array<double, 3>{9.0, 9.0, 17.0}));
}

TEST_F(AirConditioning, RoomStateStartsAtTheBuildingTemperature) {
    int ierr = -1;
    ta::allocdata01(msg_unit, 2, ac, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(ac.room_temp.size(), 6U);
    ta::aircon_init(303.0, ac);
    for (const double t : ac.room_temp.flat()) {
        EXPECT_EQ(t, 303.0);
    }
    open_text(rmheat_unit, "RmHeat", "header only\n");
    ta::read_aircon(msg_unit, rmheat_unit, ac, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(uttest::without_dir(messages(), dir),
              (Lines{"file \"RmHeat\": no data line", "### error : lack of RmHeat data",
                     "(tsrf_module_aircon)(read_aircon)"}));
}

// The room-conditions series and the schedule read one file, each keeping its own place in
// it: the series streaming through the file (two blocks held) gives the same values whether or
// not the schedule has been read in between.
TEST_F(AirConditioning, SeriesAndScheduleKeepTheirOwnPlaceInTheFile) {
    const std::vector<RoomKey> keys{{1, 1}, {5, 2}};
    const std::string text = uttest::rmheat_day(keys, [](int h, const RoomKey& k) {
        RoomHour r = uttest::office_hour(h, k);
        r.gain_s = h * k.bldcd;
        return r;
    });
    auto gains = [&](bool with_schedule) {
        ut::tsrf_module_rmheat::RmHeat rm;
        rm.series.NSTRDT = rm.rmh_nstrdt0 = 2;
        ac = ta::Aircon{};
        open_text(rmheat_unit, "RmHeat", text);
        int ierr = 0;
        ut::tsrf_module_rmheat::read_rmheat(msg_unit, rmheat_unit, rm, ierr);
        ta::read_aircon(msg_unit, rmheat_unit, ac, ierr);
        std::vector<double> got;
        for (int step = 1; step <= 30; ++step) {
            const double t = seconds(1, 8, 3, 0.0) + 3600.0 * step;
            ut::tsrf_module_rmheat::set_rmheat(msg_unit, rmheat_unit, t, cal, rm, ierr);
            EXPECT_EQ(ierr, 0);
            if (with_schedule && step % 7 == 1) {
                ta::aircon_reset(ac);
                ta::set_aircon(msg_unit, rmheat_unit, b, ac, ierr);
                EXPECT_EQ(ierr, 0);
            }
            got.push_back(rm.rmh_val(1, 2));
        }
        return got;
    };
    const std::vector<double> alone = gains(false);
    EXPECT_EQ(gains(true), alone);
    EXPECT_EQ(alone[11], 5.0 * 12.0);
}

} // namespace
