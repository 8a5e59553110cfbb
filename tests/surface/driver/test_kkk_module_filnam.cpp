/*
 * Tests the file-name table, which joins a BASE directory, a two-digit month directory and a
 * two-digit day directory to each slot's name. Builders set a table's slots directly.
 * `FilnamInput` connects a file-name list and a control file before calling `inputdata`, which
 * reads the DIR_NAME and TSRF_MONTHLY groups. Each test checks the built names, the error flag,
 * the echo, and the message lines with the case directory taken out.
 */
#include "surface/driver/files/kkk_module_filnam.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fnm = ut::kkk_module_filnam;
using ut::tsrf_module_calendar::IntDateRecord;
using uttest::Lines;

// Sets only the month (item 2) and the day (item 3). The rest of the record is zero from
// value-initialisation, and a day of 0 suits the month-only names.
IntDateRecord month_day(int month, int day = 0) {
    IntDateRecord d{};
    d(2) = month;
    d(3) = day;
    return d;
}

// Fills two slots, slot 1 on unit 16 and slot 2 on unit 35, so each case can pick a slot and get a
// name with a known unit behind it.
fnm::FilNam table(const std::string& base, const std::string& mon, const std::string& day) {
    fnm::FilNam fn;
    fn.BASE = base;
    fn.MON = mon;
    fn.DAY = day;
    fnm::filnam_set(fn, 1, 16, "Sun.txt");
    fnm::filnam_set(fn, 2, 35, "SurfProp.txt");
    return fn;
}

TEST(Filnam, MonthAndDayNames) {
    struct Case {
        fnm::FilNam fn;
        int slot;
        IntDateRecord date;
        bool day;
        std::string name;
    };
    // The cases show that an empty directory part drops out with its slash, as `table("", "", "")`
    // gives the bare slot name. They also show that the month or day number is written with two
    // digits after its prefix: "m" with month 7 gives m07.
    const Case cases[] = {
        {table("data", "m", ""), 2, month_day(7), false, "data/m07/SurfProp.txt"},
        {table("data", "m", "d"), 1, month_day(7, 5), true, "data/m07/d05/Sun.txt"},
        {table("data", "m", "d"), 1, month_day(7, 5), false, "data/m07/Sun.txt"},
        {table("", "", ""), 2, month_day(7), false, "SurfProp.txt"},
        {table("", "", "d"), 1, month_day(12, 31), true, "d31/Sun.txt"},
        {table("data", "", ""), 2, month_day(1), false, "data/SurfProp.txt"},
        {table("", "mon", ""), 2, month_day(10), false, "mon10/SurfProp.txt"},
        // BASE given as data// keeps data/ and gives data//, reduced.
        {table("data/", "m", ""), 2, month_day(3), false, "data/m03/SurfProp.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The `day` flag picks the builder, so the same table with day 5 gives the name with or
        // without d05.
        EXPECT_EQ(c.day ? fnm::filnam_day_name(c.fn, c.slot, c.date)
                        : fnm::filnam_month_name(c.fn, c.slot, c.date),
                  c.name);
    }
    // `filnam_set` drops the trailing blanks but keeps the leading slash. The doubled slash this
    // makes after m07 is reduced in the built name.
    fnm::FilNam fn = table("data", "m", "");
    fnm::filnam_set(fn, 2, 35, "/SurfProp.txt   ");
    EXPECT_EQ(fn.slot_name[2], "/SurfProp.txt");
    EXPECT_EQ(fn.slot_unit[2], 35);
    EXPECT_EQ(fnm::filnam_month_name(fn, 2, month_day(7)), "data/m07/SurfProp.txt");
}

// Scanning left to right, each "//" pair becomes one slash, and the scan resumes after it. "a///b"
// loses only the first pair's extra slash, and "a////b" loses one from each of its two pairs.
TEST(Filnam, DoubleSlashesAreReducedOnceFromTheLeft) {
    EXPECT_EQ(fnm::reduce_double_slashes("a//b"), "a/b");
    EXPECT_EQ(fnm::reduce_double_slashes("a///b"), "a//b"); // a run of three loses one
    EXPECT_EQ(fnm::reduce_double_slashes("a////b"), "a//b");
    EXPECT_EQ(fnm::reduce_double_slashes("//"), "/");
    EXPECT_EQ(fnm::reduce_double_slashes("a/b/"), "a/b/");
    EXPECT_EQ(fnm::reduce_double_slashes(""), "");
}

// The file-name list and the control file of the directory groups.
struct FilnamInput : uttest::SurfaceFiles {
    // The list goes on this unit; the control, log and message units come from `SurfaceFiles`.
    static constexpr int list_unit = 33;
    // The messages come back with the case directory removed, so the expected lines do not depend
    // on where the test directory lies.
    Lines read(const std::string& list, const std::string& control, fnm::FilNam& fn, int& mode,
               int& ierr) {
        open_text(list_unit, "file_name", list);
        open_control(control);
        fnm::inputdata(list_unit, ctl_unit, log_unit, msg_unit, fn, mode, ierr);
        return uttest::without_dir(messages(), dir);
    }
};

// MONTHS=0,13 would break the range rules, yet no message comes. Without a DIR_NAME group in the
// list, the TSRF_MONTHLY group is not read, the mode stays 0 and nothing is echoed.
TEST(Filnam, WithoutDirNameTheMonthsAreNotRead) {
    FilnamInput f;
    fnm::FilNam fn;
    int mode = -1;
    int ierr = -1;
    EXPECT_TRUE(f.read("a\nb\n", "&TSRF_MONTHLY MONTHS=0,13 /\n", fn, mode, ierr).empty());
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(fn.lmonthly, 0);
    EXPECT_TRUE(f.log().empty());
}

// BASE='data//' comes back as "data/" and MON='m/' as "m", so the directory parts are stored
// reduced and without a trailing slash.
TEST(Filnam, DirNameSwitchesTheMonthlyModeOn) {
    FilnamInput f;
    fnm::FilNam fn;
    int mode = -1;
    int ierr = -1;
    EXPECT_TRUE(f.read("a\n&DIR_NAME BASE='data//', MON='m/' /\n",
                       "&TSRF_MONTHLY MONTHS=6,8, DATE0=2005,1,1,0,0,0 /\n", fn, mode, ierr)
                    .empty());
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(fn.lmonthly, 1);
    EXPECT_EQ(fn.BASE, "data/");
    EXPECT_EQ(fn.MON, "m");
    EXPECT_EQ(fn.DAY, "");
    EXPECT_EQ(fn.MONTHS[0], 6);
    EXPECT_EQ(fn.MONTHS[1], 8);
    EXPECT_EQ(fn.DATE0[0], 2005);
    const Lines log = f.log();
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log.front(), "&DIR_NAME");
}

// Each case is one range rule. A month outside 1..12 is refused before the order check, so "8,3"
// reaches only the order rule.
TEST(Filnam, MonthRangeChecks) {
    struct Case {
        std::string months;
        std::string rule;
    };
    const Case cases[] = {
        {"0,12", "it must be >=1 and <=12"},
        {"3,13", "it must be >=1 and <=12"},
        {"8,3", "months(1) must be <= months(2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.months);
        FilnamInput f;
        fnm::FilNam fn;
        int mode = -1;
        int ierr = -1;
        const Lines msg = f.read("&DIR_NAME BASE='d' /\n",
                                 "&TSRF_MONTHLY MONTHS=" + c.months + " /\n", fn, mode, ierr);
        // The echo writes the two months separated by a blank, so the comma in the case text is
        // swapped before comparing.
        std::string shown = c.months;
        shown[shown.find(',')] = ' ';
        EXPECT_EQ(msg, (Lines{"file \"control\" line 1: TSRF_MONTHLY : MONTHS = " + shown,
                              "### error : data error", "months = " + shown, c.rule,
                              "(kkk_module_filnam)(inputdata)"}));
        EXPECT_EQ(ierr, 1);
    }
}

// The date of time 0 is read and echoed only, but it must be a date of the calendar.
TEST(Filnam, DateOfTimeZeroIsADate) {
    // The three dates are refused for different reasons: 29 February of 2005, an hour of -1, and a
    // year above 999999.
    for (const char* date : {"2005,2,29,0,0,0", "2005,7,1,-1,0,0", "1000000,1,1,0,0,0"}) {
        SCOPED_TRACE(date);
        FilnamInput f;
        fnm::FilNam fn;
        int mode = -1;
        int ierr = -1;
        const Lines msg =
            f.read("&DIR_NAME BASE='d' /\n",
                   std::string("&TSRF_DATA /\n&TSRF_MONTHLY MONTHS=6,8, DATE0=") + date + " /\n",
                   fn, mode, ierr);
        std::string shown = date;
        std::ranges::replace(shown, ',', ' ');
        EXPECT_EQ(msg, (Lines{"file \"control\" line 2: TSRF_MONTHLY : DATE0 = " + shown,
                              "### error : data error", "date0 = " + shown,
                              "it must be a date of the calendar : year 1..999999, month 1..12, "
                              "day of the month, hour 0..24, minute and second 0..60",
                              "(kkk_module_filnam)(inputdata)"}));
        EXPECT_EQ(ierr, 1);
    }
}

// A BASE of 301 characters is reported with its length and the limit of 300, and ierr is set,
// instead of the name being shortened.
TEST(Filnam, OverlongDirectoryIsRefusedNotCut) {
    FilnamInput f;
    fnm::FilNam fn;
    int mode = -1;
    int ierr = -1;
    const Lines msg =
        f.read("a\n&DIR_NAME BASE='" + std::string(301, 'b') + "' /\n", "", fn, mode, ierr);
    EXPECT_EQ(msg, (Lines{"file \"file_name\" line 2: DIR_NAME : BASE is a name of 301 characters",
                          "### error : data error", "length of base = 301", "it must be <= 300",
                          "(kkk_module_filnam)(inputdata)"}));
    EXPECT_EQ(ierr, 1);
}

TEST(Filnam, FirstMonthFilesAreOpenedAndAMissingOneReported) {
    uttest::SurfaceFiles f;
    namespace fs = std::filesystem;
    fnm::FilNam fn;
    fn.BASE = (f.dir / "data").string();
    fn.MON = "m";
    fn.MONTHS = {6, 8};
    const char* names[] = {"", "Sun", "SurfProp", "Lad", "WaterTemp", "Building", "RmHeat"};
    // Slots 2 to 6 take units 42 to 46.
    for (int n = 2; n <= 6; ++n) {
        fnm::filnam_set(fn, n, 40 + n, names[n]);
    }
    fs::create_directories(f.dir / "data" / "m06");
    // Only the first month's directory, m06 for MONTHS 6..8, is made. RmHeat is left out so that
    // the last slot fails.
    for (int n = 2; n <= 5; ++n) {
        uttest::write_file(f.dir / "data" / "m06" / names[n], "x\n");
    }
    int ierr = -1;
    fnm::filnam_open_monthly(f.msg_unit, fn, ierr);
    // The files before the missing one stay connected after the failure, while unit 46 is not.
    EXPECT_EQ(ierr, 1);
    const Lines msg = f.messages();
    ASSERT_EQ(msg.size(), 5U);
    EXPECT_EQ(msg[0], "### error : file open error");
    EXPECT_EQ(msg[1], "file = " + (f.dir / "data/m06/RmHeat").string());
    EXPECT_EQ(msg[2], "unit = 46");
    EXPECT_EQ(msg[4], "(kkk_module_filnam)(filnam_open_monthly)");
    EXPECT_TRUE(ut::io().connected(42));
    EXPECT_TRUE(ut::io().connected(45));
    EXPECT_FALSE(ut::io().connected(46));

    // Once the missing file exists, a second call sets ierr to 0 and connects unit 46.
    uttest::write_file(f.dir / "data" / "m06" / "RmHeat", "x\n");
    fnm::filnam_open_monthly(f.msg_unit, fn, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(ut::io().connected(46));
}

// Day files are opened to be read, month outputs to be written (created when absent); a name
// beyond 300 characters is refused, never cut.
TEST(Filnam, NamedFilesOfADayAndOfAMonth) {
    uttest::SurfaceFiles f;
    namespace fs = std::filesystem;
    fnm::FilNam fn;
    fn.BASE = (f.dir / "data").string();
    fn.MON = "m";
    fn.DAY = "d";
    fnm::filnam_set(fn, fnm::slot_sun, 41, "Sun.txt");
    fnm::filnam_set(fn, fnm::slot_surftemp, 42, "SurfTemp.txt");
    fs::create_directories(f.dir / "data" / "m07" / "d05");
    uttest::write_file(f.dir / "data" / "m07" / "d05" / "Sun.txt", "x\n");
    std::string name;
    // The day file is found under m07/d05, and the unit holds the full name that is returned.
    EXPECT_TRUE(fnm::filnam_open_named(f.msg_unit, fn, fnm::slot_sun, 7, 5, true, name));
    EXPECT_EQ(name, (f.dir / "data/m07/d05/Sun.txt").string());
    EXPECT_EQ(ut::io().at(41).name(), name);
    // With day false and no file yet, the month output is created under m07.
    EXPECT_TRUE(fnm::filnam_open_named(f.msg_unit, fn, fnm::slot_surftemp, 7, 0, false, name));
    EXPECT_TRUE(fs::exists(f.dir / "data/m07/SurfTemp.txt"));
    // No d06 directory exists, so the day-6 read fails and gives the open error that heads the
    // messages.
    EXPECT_FALSE(fnm::filnam_open_named(f.msg_unit, fn, fnm::slot_sun, 7, 6, true, name));

    // A 300-character MON makes the full name too long, so it is refused as a data error. The
    // message lines that follow the open error show this.
    fn.MON = std::string(300, 'm');
    EXPECT_FALSE(fnm::filnam_open_named(f.msg_unit, fn, fnm::slot_sun, 7, 5, true, name));
    const Lines msg = f.messages();
    ASSERT_EQ(msg.size(), 7U);
    EXPECT_EQ(msg[0], "### error : file open error");
    EXPECT_EQ(msg[4], "### error : data error");
    EXPECT_EQ(msg[6], "the file name is longer than 300 characters");
}

} // namespace
