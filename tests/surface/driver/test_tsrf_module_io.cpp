/*
 * Checks how the TSRF_IO namelist group is read and how the hourly accumulators of the day behave.
 * read_io passes a control text through a fresh SurfaceFiles into inputdata and returns the
 * messages with the run directory removed. That lets the defaults, the conversions and each
 * refusal be compared as plain lines, together with ierr. The accumulator tests call io_accum_*
 * with the second of the day and check three things: whole-hour calls are summed into slots 1 to
 * 24 and counted, a mode below 1 overwrites instead, and io_reset_* clears both sums and counts.
 */
#include "surface/driver/tsrf_module_io.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tio = ut::tsrf_module_io;
using uttest::Lines;

// A new SurfaceFiles on each call keeps messages from earlier calls out of the result, while s and
// ierr carry over to the caller.
Lines read_io(const std::string& text, tio::TsrfIo& s, int& ierr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    tio::inputdata(f.ctl_unit, f.log_unit, f.msg_unit, s, ierr);
    return uttest::without_dir(f.messages(), f.dir);
}

TEST(TsrfIoInput, DefaultsWithoutTheGroup) {
    tio::TsrfIo s;
    int ierr = -1;
    // Only the TSRF_DATA group is present, so every field keeps its default and no message is
    // written.
    EXPECT_TRUE(read_io("&TSRF_DATA /\n", s, ierr).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s.CYCLEHR, 24);
    EXPECT_EQ(s.OUT_INTRVL, 3600);
    EXPECT_EQ(s.OUT_START_HR, 0);
    EXPECT_EQ(s.REWIND_OUTFILE, 1);
    EXPECT_FALSE(s.OUT_BINARY);
    EXPECT_EQ(s.ITERS, tio::iters_unset);
    EXPECT_EQ(s.TIMES, tio::times_unset);
    EXPECT_EQ(s.out_scheme, 2);
}

TEST(TsrfIoInput, StartHourBecomesSecondsAndStopsTheRewinding) {
    tio::TsrfIo s;
    int ierr = -1;
    // REWIND_OUTFILE=1 is given, yet the nonzero start hour sets it to 0, and the start hour 3
    // becomes 3 x 3600 = 10800 seconds.
    read_io("&TSRF_IO OUT_START_HR=3, REWIND_OUTFILE=1, OUT_BINARY=T, ITERS=240 /\n", s, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s.OUT_START_HR, 10800);
    EXPECT_EQ(s.REWIND_OUTFILE, 0);
    EXPECT_TRUE(s.OUT_BINARY);
    EXPECT_EQ(s.ITERS, 240);
}

TEST(TsrfIoInput, Checks) {
    // Each refusal is named first with the file, the group's line and the value.
    struct Case {
        std::string group;
        std::string where;
        Lines lines;
    };
    // The bound 596520 is the largest multiple of 24 whose seconds fit a 4-byte integer: 596520 x
    // 3600 = 2147472000, while 596544 x 3600 already exceeds 2147483647.
    const Case cases[] = {
        {"CYCLEHR=0, OUT_INTRVL=1800", "CYCLEHR = 0", {"cyclehr = 0", "it must be > 0"}},
        // A cycle of part of a day would part the cycle's hour from the hour of the day.
        {"CYCLEHR=36", "CYCLEHR = 36", {"cyclehr = 36", "it must be a multiple of 24"}},
        {"CYCLEHR=12", "CYCLEHR = 12", {"cyclehr = 12", "it must be a multiple of 24"}},
        {"OUT_INTRVL=1800", "OUT_INTRVL = 1800", {"out_intrvl = 1800", "it must be = 60, 3600"}},
        // Hours whose seconds would overflow a 4-byte integer: the cycle, and a first output
        // hour beyond the cycle, at which no step would write.
        {"CYCLEHR=2147483640",
         "CYCLEHR = 2147483640",
         {"cyclehr = 2147483640", "it must be <= 596520"}},
        {"OUT_START_HR=596524",
         "OUT_START_HR = 596524 with CYCLEHR = 24",
         {"out_start_hr = 596524", "it must be <= cyclehr = 24"}},
        {"CYCLEHR=48, OUT_START_HR=49",
         "OUT_START_HR = 49 with CYCLEHR = 48",
         {"out_start_hr = 49", "it must be <= cyclehr = 48"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        tio::TsrfIo s;
        int ierr = -1;
        Lines expected{"file \"control\" line 2: TSRF_IO : " + c.where, "### error : data error"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("(tsrf_module_io)(inputdata)");
        EXPECT_EQ(read_io("&TSRF_DATA /\n&TSRF_IO " + c.group + " /\n", s, ierr), expected);
        EXPECT_EQ(ierr, 1);
    }
    tio::TsrfIo s;
    int ierr = -1;
    EXPECT_TRUE(read_io("&TSRF_IO CYCLEHR=48 /\n", s, ierr).empty());
    EXPECT_EQ(ierr, 0);
    // The longest cycle, with its last hour as the first output hour.
    EXPECT_TRUE(read_io("&TSRF_IO CYCLEHR=596520, OUT_START_HR=596520 /\n", s, ierr).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s.OUT_START_HR, 596520 * 3600);
    // A value that is not an integer fails the namelist read itself, so the report is a read error
    // with iostat 1 and no file or line prefix, not a data error.
    EXPECT_EQ(read_io("&TSRF_IO CYCLEHR='a' /\n", s, ierr),
              (Lines{"### error : read error", "namelist = tsrf_io", "iostat = 1",
                     "(k3d_nml_errmsg0)", "(tsrf_module_io)(inputdata)"}));
}

TEST(TsrfIoAccumulators, HourlySlotsOfTheDay) {
    // The slot is the hour ending at or after the second: 1 to 3600 give slot 1, 3601 starts slot
    // 2, and 86400 closes slot 24.
    EXPECT_EQ(tio::hour_slot(1), 1);
    EXPECT_EQ(tio::hour_slot(1800), 1);
    EXPECT_EQ(tio::hour_slot(3600), 1);
    EXPECT_EQ(tio::hour_slot(3601), 2);
    EXPECT_EQ(tio::hour_slot(86400), 24);
}

TEST(TsrfIoAccumulators, WholeHoursAreAddedAndCounted) {
    tio::TsrfIo s;
    ut::Array<double, 1> v({ut::Extent{1, 3}}, 0.0);
    v(1) = 10.0;
    v(2) = 20.0;
    v(3) = 30.0;
    ut::Array<double, 2> hflx({ut::Extent{1, 6}, ut::Extent{1, 3}}, 0.0);
    hflx(4, 2) = 5.0;
    hflx(5, 2) = -1.0;
    // Steps of 30 minutes over two days: the whole-hour steps count, 00:30 goes nowhere.
    for (int day = 0; day < 2; ++day) {
        // Each day has 48 steps, of which the 24 at whole hours are summed, so over two days every
        // slot counts 2.
        for (int isod = 1800; isod <= 86400; isod += 1800) {
            tio::io_accum_tsrf(s, 1, isod, 3, 2, v.cview());
            tio::io_accum_rad(s, isod, 3, 2, v.cview(), v.cview(), v.cview());
            tio::io_accum_flux(s, isod, 3, 2, hflx.cview());
        }
    }
    for (int t = 1; t <= 24; ++t) {
        EXPECT_EQ(s.io_cnt24_tsrf[static_cast<std::size_t>(t)], 2);
        EXPECT_EQ(s.io_cnt24_rad[static_cast<std::size_t>(t)], 2);
    }
    EXPECT_EQ(s.io_tsrf24(2, 24), 40.0);
    EXPECT_EQ(s.io_tsrf24(3, 24), 0.0); // only np of the n values are added
    EXPECT_EQ(s.io_rad24(1, 3, 5), 20.0);
    // hflx(4,2) = 5 taken twice gives 10, and hflx(5,2) = -1 taken twice gives -2.
    EXPECT_EQ(s.io_flux24(2, 1, 1), 10.0);
    EXPECT_EQ(s.io_flux24(2, 2, 1), -2.0);

    // Mode < 1 copies every call into the slot of its hour, without counting.
    tio::TsrfIo c;
    // 5400 and 7000 both fall in slot 2 (3601 to 7200), so the second call replaces the first and
    // v(3) = 31 remains.
    tio::io_accum_tsrf(c, 0, 5400, 3, 2, v.cview());
    v(3) = 31.0;
    tio::io_accum_tsrf(c, 0, 7000, 3, 2, v.cview());
    EXPECT_EQ(c.io_tsrf24(3, 2), 31.0);
    EXPECT_EQ(c.io_cnt24_tsrf[2], 0);

    tio::io_reset_tsrf(s);
    tio::io_reset_rad(s);
    EXPECT_EQ(s.io_tsrf24(2, 24), 0.0);
    EXPECT_EQ(s.io_rad24(1, 3, 5), 0.0);
    EXPECT_EQ(s.io_cnt24_tsrf[24], 0);
}

TEST(TsrfIoAccumulators, BuildingStoresShareTheirCounters) {
    tio::TsrfIo s;
    ut::Array<double, 3> heat({ut::Extent{1, 7}, ut::Extent{1, 2}, ut::Extent{1, 1}}, 2.0);
    ut::Array<double, 2> room({ut::Extent{1, 1}, ut::Extent{1, 3}}, 300.0);
    ut::Array<double, 1> rel({ut::Extent{1, 2}}, 4.0);
    // The two whole-hour calls at 3600 are summed into slot 1, and the call at 5400 adds nothing.
    tio::io_accum_bldng(s, 3600, 2, 2, 1, 1, heat.cview(), room.cview(), rel.cview(), rel.cview());
    tio::io_accum_bldng(s, 3600, 2, 2, 1, 1, heat.cview(), room.cview(), rel.cview(), rel.cview());
    tio::io_accum_bldng(s, 5400, 2, 2, 1, 1, heat.cview(), room.cview(), rel.cview(), rel.cview());
    // One counter serves the heat, room and rel stores: 2 calls, and each stored value is twice
    // its input (2 to 4, 300 to 600, 4 to 8).
    EXPECT_EQ(s.io_cnt24_bldng[1], 2);
    EXPECT_EQ(s.io_bld24(7, 2, 1, 1), 4.0);
    EXPECT_EQ(s.io_room24(1, 2, 1), 600.0);
    EXPECT_EQ(s.io_rel24(2, 1, 1), 8.0);
    tio::io_reset_bldng(s);
    EXPECT_EQ(s.io_room24(1, 2, 1), 0.0);
    EXPECT_EQ(s.io_cnt24_bldng[1], 0);
}

} // namespace
