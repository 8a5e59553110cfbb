/*
 * Tests the room-conditions series. inputdata reads the TSRF_RMHEAT group from the control unit,
 * read_rmheat takes the keys of the RmHeat file's first block, set_rmheat puts the values of a
 * time into rmh_val, check_data validates the file, and rmheat_reset makes the next evaluation
 * take a new file on the unit. The fixture's start runs inputdata and calls read_rmheat only when
 * the group passed, returning the last error flag. evaluate calls set_rmheat. Data come from ramp,
 * whose values follow the hour, so interpolated results can be predicted.
 */
#include "surface/series/tsrf_module_rmheat.hpp"

#include "surface/room_files.hpp"
#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ut::tsrf_module_rmheat;
using uttest::Lines;
using uttest::RoomHour;
using uttest::RoomKey;

// Unit on which start opens the RmHeat text; read_rmheat, set_rmheat and check_data read it by
// this number.
constexpr int rmheat_unit = 40;
// Keys (1, 1) and (5, 2), given as bldcd first.
const std::vector<RoomKey> two_keys{{1, 1}, {5, 2}};

// Hourly room values that follow the hour: gain_s = hour, rmtmp = 20 + hour / 4 for key (1, 1),
// twice the gain and rmtmp + 1 for key (5, 2).
RoomHour ramp(int hour, const RoomKey& k) {
    RoomHour r;
    // f is 1 for bldcd 1 and 2 otherwise: hour 8 gives gain 8 and rmtmp 22 for (1, 1), and gain 16
    // and rmtmp 23 for (5, 2).
    const double f = k.bldcd == 1 ? 1.0 : 2.0;
    r.gain_s = f * hour;
    r.rmtmp = 20.0 + hour / 4.0 + (f - 1.0);
    return r;
}

class RoomConditions : public ::testing::Test, public uttest::SeriesFiles {
protected:
    RmHeat rm;

    // When inputdata refuses the group, ierr stays 1 and read_rmheat is not called.
    int start(const std::string& control, const std::string& data, bool buildings = true) {
        open_control(control);
        open_text(rmheat_unit, "RmHeat", data);
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, buildings, rm, ierr);
        if (ierr == 0) {
            read_rmheat(msg_unit, rmheat_unit, rm, ierr);
        }
        return ierr;
    }
    int evaluate(double t) {
        int ierr = 0;
        // t is in seconds as given by seconds(); cal belongs to the fixture.
        set_rmheat(msg_unit, rmheat_unit, t, cal, rm, ierr);
        return ierr;
    }
};

TEST_F(RoomConditions, KeysOfTheFirstBlock) {
    ASSERT_EQ(start("", uttest::rmheat_day(two_keys, ramp)), 0);
    ASSERT_EQ(rm.rmh_nkey, 2);
    // rmh_key holds one key per column, and rmh_keyrange holds the smallest and largest of each
    // component: bldcd 1 to 5, then 1 to 2.
    EXPECT_EQ(rm.rmh_key(1, 2), 5);
    EXPECT_EQ(rm.rmh_key(2, 2), 2);
    EXPECT_EQ(rm.rmh_keyrange, (std::array<int, 4>{1, 5, 1, 2}));
    EXPECT_EQ(rm.key_of(5, 2), 2);
    // key_of gives 0 for a pair that is no key, even inside the range.
    EXPECT_EQ(rm.key_of(5, 1), 0);
    EXPECT_EQ(rm.rmh_val(1, 1), 0.0); // 0 until the first evaluation
}

// Interpolated in time and across midnight, in memory and streamed; the room temperature in K.
TEST_F(RoomConditions, ValuesOfATime) {
    // Each pass starts from a fresh RmHeat and reopened files, which are closed at its end.
    for (const int nstrdt : {24, 2}) {
        SCOPED_TRACE(nstrdt);
        rm = RmHeat{};
        ASSERT_EQ(start("&TSRF_RMHEAT NSTRDT=" + std::to_string(nstrdt) + " /\n",
                        uttest::rmheat_day(two_keys, ramp)),
                  0);
        const struct {
            double hour, gain;
        } cases[] = {{9.5, 9.5}, {12.0, 12.0}, {23.25, 23.25}, {24.5, 12.5}, {30.0, 6.0}};
        for (const auto& c : cases) {
            ASSERT_EQ(evaluate(seconds(2003, 7, 1, c.hour)), 0);
            EXPECT_NEAR(rm.rmh_val(1, 1), c.gain, 1e-12) << c.hour;
            EXPECT_NEAR(rm.rmh_val(1, 2), 2.0 * c.gain, 1e-12) << c.hour;
            // rmh_val(3, ·) is rmtmp in K: at 9.5 h key 1 gives 20 + 9.5 / 4 + 273.15.
            EXPECT_NEAR(rm.rmh_val(3, 1), 20.0 + c.gain / 4.0 + 273.15, 1e-9) << c.hour;
            EXPECT_NEAR(rm.rmh_val(3, 2), 21.0 + c.gain / 4.0 + 273.15, 1e-9) << c.hour;
            EXPECT_EQ(rm.rmh_val(4, 1), 50.0);
            EXPECT_EQ(rm.rmh_val(5, 2), 0.5);
        }
        ut::io().close(rmheat_unit);
        ut::io().close(ctl_unit);
    }
    // Of the log, only the read lines matter: hour 24 of July 1 must be read before hour 1 of July
    // 2.
    const Lines read = starting_with(raw_messages(), "%%% read rmheat");
    EXPECT_TRUE(uttest::holds_in_order(read, {"%%% read rmheat : date=  2003  7  1 24  0  0",
                                              "%%% read rmheat : date=  2003  7  2  1  0  0"}));
}

TEST_F(RoomConditions, SingleBlockHoldsAtEveryTime) {
    // A single block at hour 3: before it, after it and two days later the value is that of hour
    // 3.
    const std::string data = "header\n" + uttest::rmheat_line(3, {1, 1}, ramp(3, {1, 1}));
    ASSERT_EQ(start("", data), 0);
    for (const double h : {0.5, 3.0, 17.0, 50.0}) {
        ASSERT_EQ(evaluate(seconds(1, 3, 1, h)), 0);
        EXPECT_EQ(rm.rmh_val(1, 1), 3.0);
    }
}

// Values at the limits: the humidity a little above 100 passes and is stored as 100; the
// room temperature of absolute zero passes and is stored as 0 K; negative gains pass unchanged.
TEST_F(RoomConditions, LimitsOfTheValues) {
    // Gain -5, humidity 100.05 and rmtmp -273.15; the other fields keep their defaults.
    RoomHour r;
    r.gain_s = -5.0;
    r.rmhum = 100.05;
    r.rmtmp = -273.15;
    ASSERT_EQ(start("", "header\n" + uttest::rmheat_line(1, {1, 1}, r)), 0);
    ASSERT_EQ(evaluate(seconds(1, 1, 1, 5.0)), 0);
    EXPECT_EQ(rm.rmh_val(1, 1), -5.0);
    EXPECT_EQ(rm.rmh_val(3, 1), 0.0);
    EXPECT_EQ(rm.rmh_val(4, 1), 100.0);
}

// The checks in their order, each refusal named first with the file, the group's line and the
// value.
TEST_F(RoomConditions, GroupChecks) {
    // The cases follow the order of the checks; the last one, without the building model, accepts
    // LDATE = 3,4.
    const struct {
        std::string group;
        bool buildings;
        std::string where;
        Lines lines;
    } cases[] = {
        {"NSTRDT=1", true, "NSTRDT = 1", {"nstrdt = 1", "it must be > 1"}},
        {"NCYCL=99", true, "NCYCL = 99", {"ncycl = 99", "it must be >= 100"}},
        {"LDATE=5,4", true, "LDATE = 5 4", {"ldate = 5 4", "out of range/order"}},
        {"LDATE=5,6",
         true,
         "LDATE = 5 6",
         {"ldate = 5 6", "ldate(1) must be <= 4 and ldate(2) must be >=4"}},
        // The air-conditioning schedule reads the hour as the only date element.
        {"LDATE=3,4",
         true,
         "LDATE = 3 4",
         {"ldate = 3 4", "it must be = 4 with the building model"}},
        {"LDATE=4,5",
         true,
         "LDATE = 4 5",
         {"ldate = 4 5", "it must be = 4 with the building model"}},
        {"LDATE=3,4", false, "", {}},
    };
    // Each case uses its own SurfaceFiles and RmHeat, so no earlier refusal carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        uttest::SurfaceFiles f;
        f.open_control("&TSRF_RMHEAT " + c.group + " /\n");
        RmHeat r;
        int ierr = -1;
        inputdata(f.ctl_unit, f.log_unit, f.msg_unit, c.buildings, r, ierr);
        // An empty list of lines marks the accepted case.
        if (c.lines.empty()) {
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(r.series.LDATE, (std::array<int, 2>{3, 4}));
            continue;
        }
        Lines expected{"file \"control\" line 1: TSRF_RMHEAT : " + c.where,
                       "### error : data error"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("(tsrf_module_rmheat)(inputdata)");
        EXPECT_EQ(uttest::without_dir(f.messages(), f.dir), expected);
        EXPECT_EQ(ierr, 1);
    }
}

TEST_F(RoomConditions, ValidationErrors) {
    // Builds one RmHeat data line of the given hour and key.
    auto line = [](int hour, int bcd, int strct, const RoomHour& r = RoomHour{}) {
        return uttest::rmheat_line(hour, {bcd, strct}, r);
    };
    RoomHour wet;
    wet.rmhum = 100.2;
    RoomHour cold;
    cold.rmtmp = -273.16;
    RoomHour drafty;
    drafty.vent = -0.1;
    const struct {
        std::string name;
        std::string data;
        Lines lines; // the line naming the file and the line, the report, before the trailer
    } cases[] = {
        {"humidity",
         "h\n" + line(1, 1, 1) + line(2, 1, 1, wet),
         {"file \"RmHeat\" line 3: rmhum in RmHeat data = 100.2", "### error : data error",
          "rmhum in RmHeat data = 100.2", "it must be >= 0 and <= 100", "line no. = 2"}},
        {"below absolute zero",
         "h\n" + line(1, 1, 1, cold),
         {"file \"RmHeat\" line 2: rmtmp in RmHeat data = -273.16", "### error : data error",
          "rmtmp in RmHeat data = -273.16", "it must be >= -273.15", "line no. = 1"}},
        {"ventilation",
         "h\n" + line(1, 1, 1, drafty),
         {"file \"RmHeat\" line 2: vent in RmHeat data = -0.1", "### error : data error",
          "vent in RmHeat data = -0.1", "it must be >= 0", "line no. = 1"}},
        // A pair twice in the first block: the first of its keys has no record.
        {"pair twice",
         "h\n" + line(1, 1, 1) + line(1, 1, 1),
         {"file \"RmHeat\" line 2: the block of date 1 has 0 rows of the key named below",
          "### error : data error", "BCD in RmHeat data = 1 1", "lack of data for this BCD",
          "time no. = 1"}},
        {"pair of no key",
         "h\n" + line(1, 1, 1) + line(1, 5, 2) + line(2, 1, 1) + line(2, 5, 3),
         {"file \"RmHeat\" line 5: BCD = 5 is no key of the first block", "### error : data error",
          "BCD in RmHeat data = 5", "it is not defined in 1st time block"}},
        {"key twice",
         "h\n" + line(1, 1, 1) + line(1, 5, 2) + line(2, 5, 2) + line(2, 5, 2),
         {"file \"RmHeat\" line 4: the block of date 2 has 0 rows of the key named below",
          "### error : data error", "BCD in RmHeat data = 1 1", "lack of data for this BCD",
          "time no. = 2"}},
        {"date inside a block",
         "h\n" + line(1, 1, 1) + line(1, 5, 2) + line(2, 1, 1) + line(3, 5, 2),
         {"file \"RmHeat\" line 5: a row of date 3 inside the block of date 2 that starts at line "
          "4",
          "### error : data error", "date in RmHeat data = 3", "it must be = 2", "line no. = 4"}},
        {"order",
         "h\n" + line(3, 1, 1) + line(2, 1, 1),
         {"file \"RmHeat\" line 3: date in Rmheat data = 1 1 1 2 0 0 : it is not ascending order",
          "### error : data error", "date in Rmheat data = 1 1 1 2 0 0",
          "it is not ascending order", "time no. = 2"}},
        {"invalid hour",
         "h\n" + line(25, 1, 1),
         {"file \"RmHeat\" line 2: date in RmHeat data = 1 1 1 25 0 0 : invalid expression",
          "### error : data error", "date in RmHeat data = 1 1 1 25 0 0", "invalid expression",
          "time no. = 1"}},
        {"end inside a block",
         "h\n" + line(1, 1, 1) + line(1, 5, 2) + line(2, 1, 1),
         {"### end of file : RmHeat data", "file = *"}},
        {"twelve values after the keys",
         "h\n1 1 1 10 2 25 50 0.5 0 0 0 0 20 26 0\n",
         {"file \"RmHeat\" line 2: 2 date elements, where LDATE = 4 4 asks for 1",
          "### error : data error", "no. of date elements in RmHeat data = 2", "it must be = 1"}},
        {"unreadable",
         "h\n1 1 1 10 2 x 50 0.5 0 0 0 0 20 26\n",
         {"### read error : RmHeat data", "line no. = 1", "file = *", "it cannot be read : *"}},
    };
    // start passes for every case, and the fault is found only by check_data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rm = RmHeat{};
        fresh_messages();
        ASSERT_EQ(start("", c.data), 0);
        int ierr = -1;
        check_data(msg_unit, rmheat_unit, cal, rm, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected = c.lines;
        expected.push_back("(tsrf_module_rmheat)(check_data)");
        uttest::expect_report_at_end(uttest::without_dir(messages(), dir), expected, c.name);
        // Units are closed so the next case's start can open them again.
        ut::io().close(rmheat_unit);
        ut::io().close(ctl_unit);
    }
}

// A file without data lines is named with the refusal.
TEST_F(RoomConditions, KeyReaderErrors) {
    // With no data line read_rmheat refuses, and start returns its 1.
    ASSERT_EQ(start("", "header only\n"), 1);
    EXPECT_EQ(uttest::without_dir(messages(), dir),
              (Lines{"file \"RmHeat\": no data line", "### error : lack of RmHeat data",
                     "(tsrf_module_rmheat)(read_rmheat)"}));
}

// A reset (a new month's file on the unit) validates and reads the new file at the next
// evaluation.
TEST_F(RoomConditions, ResetTakesTheNewFile) {
    ASSERT_EQ(start("", uttest::rmheat_day(two_keys, ramp)), 0);
    ASSERT_EQ(evaluate(seconds(1, 6, 30, 12.0)), 0);
    EXPECT_NEAR(rm.rmh_val(1, 1), 12.0, 1e-12);
    // A second text on the same unit, with each gain raised by 100.
    open_text(rmheat_unit, "RmHeat-July", uttest::rmheat_day(two_keys, [](int h, const RoomKey& k) {
                  RoomHour r = ramp(h, k);
                  r.gain_s += 100.0;
                  return r;
              }));
    rmheat_reset(rm);
    // At noon the gain is 12 + 100 = 112, so the new file was taken.
    ASSERT_EQ(evaluate(seconds(1, 7, 1, 12.0)), 0);
    EXPECT_NEAR(rm.rmh_val(1, 1), 112.0, 1e-12);
}

} // namespace
