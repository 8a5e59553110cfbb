#include "coupling/kpc_prep_init.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Lets an expected log be written as echo + where line + report + trailer; a is taken by value, so
// the result is a new list.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Log and messages share unit 30 unless a test passes msg_unit, which sends messages to a separate
// file.
constexpr int log_unit = 30;
constexpr int control_unit = 31;
constexpr int msg_unit = 32;

const std::string head = "4 3 5        global cells in x, y, z\n1            number of species\n";
const std::string grid = "&DUMMYGRID NXF=1, NYF=1, DXF=2.0 /\n";
const std::string site =
    "&DATE_AND_PLACE DATE=2010,1,1,3, LAT=35.7, LNG=140.0, RANGLE=0.0, SDECL=23.4 /\n";
const std::string output =
    "&CFD_OUTPUT OUT_BINARY=.true., CYCLE=3600, OUT_START=600, OUT_INTRVL=300 /\n";

// The echo puts one key per line with a trailing comma and closes with " /"; values are passed as
// the echo prints them, so DXF=2.0 and an unset DXF of 1.0 are both given as text.
Lines grid_echo(const std::string& nxf, const std::string& nyf, const std::string& dxf) {
    return {"&DUMMYGRID", " NXF=" + nxf + ",", " NYF=" + nyf + ",", " DXF=" + dxf + ",", " /"};
}

// The echo of a site value the group did not set, as the absent, unreadable and lacking-key cases
// show.
const std::string unset = "-1.7976931348623157E+308";

// SHANGLE is echoed even when the group omits it, with 0.0 by default.
Lines site_echo(const std::string& date, const std::string& lat, const std::string& lng,
                const std::string& rangle, const std::string& sdecl,
                const std::string& shangle = "0.0") {
    return {"&DATE_AND_PLACE",           " DATE=" + date + ",",
            " LAT=" + lat + ",",         " LNG=" + lng + ",",
            " RANGLE=" + rangle + ",",   " SDECL=" + sdecl + ",",
            " SHANGLE=" + shangle + ",", " /"};
}

Lines output_echo(const std::string& binary, const std::string& cycle, const std::string& start,
                  const std::string& intrvl) {
    return {"&CFD_OUTPUT",
            " OUT_BINARY=" + binary + ",",
            " CYCLE=" + cycle + ",",
            " OUT_START=" + start + ",",
            " OUT_INTRVL=" + intrvl + ",",
            " /"};
}

// A positive iostat (1 for a bad value, 2 for an unknown key) reads as a read error; -1, from a
// group that is absent, as the end of file.
Lines read_report(int status, const std::string& group) {
    return {status > 0 ? " ### error : read error" : " ### error : end of file",
            " namelist = " + group, " iostat = " + std::to_string(status), " (k3d_nml_errmsg0)"};
}

// Grid and site failures end in the kcp_module_data reader, output failures in the
// kpc_module_output reader, both under kpc_prep_init.
const Lines kcp_trailer{" (kcp_module_data)(inputdata)", " (kpc_prep_init)"};
const Lines output_trailer{" (kpc_module_output)(inputdata)", " (kpc_prep_init)"};

class KpcPrepInit : public ::testing::Test {
protected:
    // Closing every unit keeps a unit left open by a failed assertion from making the next test's
    // open fail.
    void TearDown() override { ut::io().close_all(); }

    // Runs the set-up on a control file with `text`; the control unit stands at its end, as
    // after the earlier readers of the input phase. Returns the run log.
    Lines run(const std::string& text, const ut::LogUnits& log = {log_unit, log_unit}) {
        uttest::write_file(dir / "cntl.dat", text);
        open(control_unit, "cntl.dat", ut::Status::old, ut::Action::read);
        open(log_unit, "log", ut::Status::replace, ut::Action::write);
        if (log.iunmsg != log.iunlog) {
            open(log.iunmsg, "msg", ut::Status::replace, ut::Action::write);
        }
        std::string line;
        while (ut::io().at(control_unit).next_line(line)) {
        }
        ut::kpc_prep_init(control_unit, log, pd, kcp, out, ierr);
        // Closing flushes the log, so read_lines sees everything the set-up wrote.
        ut::io().close_all();
        // The control file named by its name alone.
        Lines lines = uttest::read_lines(dir / "log");
        // Rewriting the path makes the expected where lines independent of the temporary
        // directory; only the log is rewritten, so the msg file keeps the full path.
        const std::string path = (dir / "cntl.dat").string();
        for (std::string& l : lines) {
            if (const auto at = l.find(path); at != std::string::npos) {
                l.replace(at, path.size(), "cntl.dat");
            }
        }
        return lines;
    }

    // ASSERT_EQ here returns from this helper only, and the reason from why is printed with the
    // failure.
    void open(int unit, const std::string& name, ut::Status status, ut::Action action) {
        std::string why;
        ASSERT_EQ(
            ut::io().open(unit, {(dir / name).string(), ut::Form::formatted, status, action}, why),
            ut::OpenResult::opened)
            << why;
    }

    uttest::CaseDir dir{""};
    // These sizes must match the head: the margin checks compare NXF and NYF with them, and a
    // refusal prints them as "mx,my = 4 3".
    ut::ProcessData pd = [] {
        ut::ProcessData p; // the 4 x 3 x 5 cells of `head`
        p.mxglb = 4;
        p.myglb = 3;
        p.mzglb = 5;
        return p;
    }();
    ut::kcp_module_data::CouplingSetup kcp;
    ut::kpc_module_output::OutputSchedule out;
    int ierr = -1;
};

TEST_F(KpcPrepInit, ReadsEchoesAndStoresTheThreeGroups) {
    const Lines log = run(head + grid + site + output);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(log, grid_echo("1", "1", "2.0") +
                       site_echo("2010, 1, 1, 3", "35.7", "140.0", "0.0", "23.4") +
                       output_echo("T", "3600", "600", "300"));
    EXPECT_EQ(kcp.nxf, 1);
    EXPECT_EQ(kcp.nyf, 1);
    EXPECT_EQ(kcp.dxf, 2.0);
    EXPECT_EQ(kcp.date, (std::array<int, 4>{2010, 1, 1, 3}));
    EXPECT_EQ(kcp.lat, 35.7);
    EXPECT_EQ(kcp.lng, 5.0); // counted from the meridian at 135 degrees east
    EXPECT_EQ(kcp.rangle, 0.0);
    EXPECT_EQ(kcp.sdecl, 23.4);
    EXPECT_TRUE(out.out_binary);
    EXPECT_EQ(out.cycle, 3600);
    EXPECT_EQ(out.out_start, 600);
    EXPECT_EQ(out.out_intrvl, 300);
}

// Lowercase group and key names are accepted, and LNG = 135 becomes 0 after the shift to the
// 135-degree meridian.
TEST_F(KpcPrepInit, AbsentOutputGroupKeepsDefaultsSilently) {
    const Lines log = run(head + "&dummygrid dxf=0.5 /\n" +
                          "&date_and_place lat=1, lng=135, rangle=2, sdecl=3, shangle=9 /\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(log, grid_echo("0", "0", "0.5") +
                       site_echo("2005, 7, 31, 14", "1.0", "135.0", "2.0", "3.0", "9.0"));
    EXPECT_EQ(kcp.nxf, 0);
    EXPECT_EQ(kcp.date[3], 14);
    EXPECT_EQ(kcp.lng, 0.0);
    // The missing output group writes no echo and no message, unlike a missing grid or site group,
    // and its defaults stay.
    EXPECT_FALSE(out.out_binary);
    EXPECT_EQ(out.cycle, 86400);
    EXPECT_EQ(out.out_start, 0);
    EXPECT_EQ(out.out_intrvl, 3600);
}

TEST_F(KpcPrepInit, EchoGoesToTheLogAndMessagesToTheMessageUnit) {
    // With distinct units the echo goes to the log while the where line and the error report go to
    // the msg file.
    const Lines log = run(head + "&DUMMYGRID NXF=-1 /\n", {log_unit, msg_unit});
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(log, grid_echo("-1", "0", "1.0"));
    EXPECT_EQ(
        uttest::read_lines(dir / "msg"),
        (Lines{" file \"" + (dir / "cntl.dat").string() + "\" line 3: DUMMYGRID : NXF,NYF = -1 0",
               " ### error : data error", " nxf,nyf = -1 0", " they must be >= 0"} +
         kcp_trailer));
}

struct FailureCase {
    const char* name;
    std::string text;
    Lines log;
};

// Lets gtest show a failing case by its name rather than by its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class KpcPrepInitFailure : public KpcPrepInit, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KpcPrepInitFailure, ReportsAndFails) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(run(c.text), c.log);
    EXPECT_EQ(ierr, 1);
}

const Lines data_error{" ### error : data error"};

// The log of a case whose site group (line 4) lacks a required key (the other groups sound):
// the where line names the key as the group writes it.
Lines site_lacking(const std::string& lat, const std::string& lng, const std::string& rangle,
                   const std::string& sdecl, const std::string& lack) {
    // The where line names the key in upper case while the lack-of-data line keeps it lower-case,
    // so "sdecl" gives "SDECL is not given" and " lack of data : sdecl".
    std::string key = lack;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return grid_echo("1", "1", "2.0") + site_echo("2005, 7, 31, 14", lat, lng, rangle, sdecl) +
           Lines{" file \"cntl.dat\" line 4: DATE_AND_PLACE : " + key + " is not given"} +
           data_error + Lines{" lack of data : " + lack} + kcp_trailer;
}

// The where line of a refusal of a value of the grid group, which stands on line 3.
Lines grid_where(const std::string& items) {
    return {" file \"cntl.dat\" line 3: DUMMYGRID : " + items};
}

// The same for the output group, on line 5 after the grid and the site.
Lines output_where(const std::string& items) {
    return {" file \"cntl.dat\" line 5: CFD_OUTPUT : " + items};
}

// A grid group (`keys`, at `line` after `before`) whose margins leave no cell of the 4 x 3
// cells.
FailureCase margins_without_an_area(const char* name, const std::string& before,
                                    const std::string& keys, const std::string& nxf,
                                    const std::string& nyf, int line) {
    // The margins leave mx - 2 * nxf cells in x and my - 2 * nyf in y: with 4 x 3 cells NXF = 2
    // leaves 4 - 4 = 0 and NYF = 2 leaves 3 - 4 < 0, while NYF = 1 leaves one. A blank `before`
    // line moves the group down, so `line` gives its line in the where line.
    return {name, head + before + "&DUMMYGRID " + keys + " /\n" + site + output,
            grid_echo(nxf, nyf, "1.0") +
                Lines{" file \"cntl.dat\" line " + std::to_string(line) + ": NXF,NYF = " + nxf +
                      " " + nyf +
                      " leave no cell of the surface model's area in the 4 x 3 cells of the grid"} +
                data_error +
                Lines{" nxf,nyf = " + nxf + " " + nyf,
                      " they must be < mx/2 and < my/2 : mx,my = 4 3"} +
                kcp_trailer};
}

// A site group whose DATE (as written, echoed and shown) is off the calendar.
FailureCase date_off_the_calendar(const char* name, const std::string& written,
                                  const std::string& echoed, const std::string& shown) {
    // DATE is written with commas, echoed with ", " between items and shown space-separated in the
    // report.
    return {name,
            head + grid + "&DATE_AND_PLACE DATE=" + written +
                ", LAT=1, LNG=2, RANGLE=3, SDECL=4 /\n" + output,
            grid_echo("1", "1", "2.0") + site_echo(echoed, "1.0", "2.0", "3.0", "4.0") +
                Lines{" file \"cntl.dat\" line 4: DATE = " + shown +
                      " is not a date of the calendar (year, month 1..12, day of the month, "
                      "February 28 days, hour 0..24)"} +
                data_error + Lines{" date = " + shown, " it must be a date of the calendar"} +
                kcp_trailer};
}

// Each case's name field names its test. With NXF=-1 and DXF=0 only the margin is reported, while
// the output group reports both CYCLE and OUT_INTRVL. A DATE of two items keeps the default day
// and hour. Items read before a bad one, such as NXF=2 or OUT_START=60, still show in the echo. A
// margin equal to the largest int is still refused.
INSTANTIATE_TEST_SUITE_P(
    Groups, KpcPrepInitFailure,
    ::testing::Values(
        FailureCase{"GridGroupAbsent", head + site + output,
                    grid_echo("0", "0", "1.0") +
                        Lines{" file \"cntl.dat\": DUMMYGRID : the group is not given"} +
                        read_report(-1, "dummygrid") + kcp_trailer},
        FailureCase{"GridGroupBadValue", head + "&DUMMYGRID NXF=abc /\n" + site,
                    grid_echo("0", "0", "1.0") + read_report(1, "dummygrid") + kcp_trailer},
        FailureCase{"GridGroupUnknownKey", head + "&DUMMYGRID NXF=2, NZF=3 /\n" + site,
                    grid_echo("2", "0", "1.0") + read_report(2, "dummygrid") + kcp_trailer},
        FailureCase{"NegativeMarginHidesBadWidth", head + "&DUMMYGRID NXF=-1, DXF=0 /\n" + site,
                    grid_echo("-1", "0", "0.0") + grid_where("NXF,NYF = -1 0") + data_error +
                        Lines{" nxf,nyf = -1 0", " they must be >= 0"} + kcp_trailer},
        FailureCase{"NegativeMarginInY", head + "&DUMMYGRID NYF=-2 /\n" + site,
                    grid_echo("0", "-2", "1.0") + grid_where("NXF,NYF = 0 -2") + data_error +
                        Lines{" nxf,nyf = 0 -2", " they must be >= 0"} + kcp_trailer},
        FailureCase{"ZeroWidth", head + "&DUMMYGRID DXF=0.0 /\n" + site,
                    grid_echo("0", "0", "0.0") + grid_where("DXF = 0.0") + data_error +
                        Lines{" dxf = 0.0", " it must be > 0"} + kcp_trailer},
        FailureCase{"NegativeWidth", head + "&DUMMYGRID DXF=-0.5 /\n" + site,
                    grid_echo("0", "0", "-0.5") + grid_where("DXF = -0.5") + data_error +
                        Lines{" dxf = -0.5", " it must be > 0"} + kcp_trailer},
        FailureCase{"SiteGroupAbsent", head + grid + output,
                    grid_echo("1", "1", "2.0") +
                        site_echo("2005, 7, 31, 14", unset, unset, unset, unset) +
                        Lines{" file \"cntl.dat\": DATE_AND_PLACE : the group is not given"} +
                        read_report(-1, "date_and_place") + kcp_trailer},
        FailureCase{
            "SiteGroupUnreadable", head + grid + "&DATE_AND_PLACE DATE=2010,1, LAT=x /\n" + output,
            grid_echo("1", "1", "2.0") + site_echo("2010, 1, 31, 14", unset, unset, unset, unset) +
                read_report(1, "date_and_place") + kcp_trailer},
        FailureCase{"SdeclMissing",
                    head + grid + "&DATE_AND_PLACE LAT=1, LNG=2, RANGLE=3 /\n" + output,
                    site_lacking("1.0", "2.0", "3.0", unset, "sdecl")},
        FailureCase{"AllFourMissingReportsSdeclOnly", head + grid + "&DATE_AND_PLACE /\n" + output,
                    site_lacking(unset, unset, unset, unset, "sdecl")},
        FailureCase{"LatMissing",
                    head + grid + "&DATE_AND_PLACE LNG=2, RANGLE=3, SDECL=4 /\n" + output,
                    site_lacking(unset, "2.0", "3.0", "4.0", "lat")},
        FailureCase{"LngMissing",
                    head + grid + "&DATE_AND_PLACE LAT=1, RANGLE=3, SDECL=4 /\n" + output,
                    site_lacking("1.0", unset, "3.0", "4.0", "lng")},
        FailureCase{"RangleMissing",
                    head + grid + "&DATE_AND_PLACE LAT=1, LNG=2, SDECL=4 /\n" + output,
                    site_lacking("1.0", "2.0", unset, "4.0", "rangle")},
        FailureCase{"CycleAndIntervalBothReported",
                    head + grid + site + "&CFD_OUTPUT CYCLE=0, OUT_INTRVL=0 /\n",
                    grid_echo("1", "1", "2.0") +
                        site_echo("2010, 1, 1, 3", "35.7", "140.0", "0.0", "23.4") +
                        output_echo("F", "0", "0", "0") + output_where("CYCLE = 0") + data_error +
                        Lines{" cycle = 0", " it must be > 0"} + output_where("OUT_INTRVL = 0") +
                        data_error + Lines{" out_intrvl = 0", " it must be > 0"} + output_trailer},
        FailureCase{"NegativeCycle", head + grid + site + "&CFD_OUTPUT CYCLE=-5 /\n",
                    grid_echo("1", "1", "2.0") +
                        site_echo("2010, 1, 1, 3", "35.7", "140.0", "0.0", "23.4") +
                        output_echo("F", "-5", "0", "3600") + output_where("CYCLE = -5") +
                        data_error + Lines{" cycle = -5", " it must be > 0"} + output_trailer},
        margins_without_an_area("MarginsLeaveNoCellInX", "", "NXF=2, NYF=1", "2", "1", 3),
        margins_without_an_area("MarginsLeaveNoCellInY", "\n", "NYF=2", "0", "2", 4),
        margins_without_an_area("LargestMargin", "", "NXF=2147483647", "2147483647", "0", 3),
        date_off_the_calendar("NegativeHour", "2005,7,31,-10", "2005, 7, 31, -10", "2005 7 31 -10"),
        date_off_the_calendar("TwentyNinthOfFebruary", "2004,2,29,12", "2004, 2, 29, 12",
                              "2004 2 29 12"),
        FailureCase{"OutputGroupUnreadable",
                    head + grid + site + "&CFD_OUTPUT OUT_START=60, OUT_BINARY=7 /\n",
                    grid_echo("1", "1", "2.0") +
                        site_echo("2010, 1, 1, 3", "35.7", "140.0", "0.0", "23.4") +
                        output_echo("F", "86400", "60", "3600") + read_report(1, "cfd_output") +
                        output_trailer}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(KpcPrepInit, FailedGridGroupLeavesTheRestUnread) {
    run(head + "&DUMMYGRID NXF=3, NYF=-1 /\n" + site + output);
    EXPECT_EQ(ierr, 1);
    // The values read so far stay; the later groups are not read.
    EXPECT_EQ(kcp.nxf, 3);
    EXPECT_EQ(kcp.nyf, -1);
    // The site group is sound but unread: DATE keeps its default.
    EXPECT_EQ(kcp.date, (std::array<int, 4>{2005, 7, 31, 14}));
    EXPECT_EQ(out.cycle, 86400);
    EXPECT_FALSE(out.out_binary);
}

TEST_F(KpcPrepInit, LackingSiteValueStoresNoneOfThem) {
    run(head + grid + "&DATE_AND_PLACE DATE=2010,1,1,3, LAT=1, LNG=140, RANGLE=3 /\n" + output);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kcp.date, (std::array<int, 4>{2010, 1, 1, 3})); // read straight into the module
    // LAT and LNG are given but not stored, because the group lacks SDECL.
    EXPECT_EQ(kcp.lat, 0.0);
    EXPECT_EQ(kcp.lng, 0.0);
    EXPECT_EQ(out.cycle, 86400);
}

// Dates off the calendar are refused, naming the file, the line of the group and the date;
// the hour 24 (the end of the day) and the last day of every month are dates.
TEST_F(KpcPrepInit, DateMustBeADateOfTheCalendar) {
    struct Case {
        const char* date;
        bool taken;
    };
    // Years 1 and -50 pass, so the year is not limited; month 0 and 13 fail, as do day 31 in month
    // 4, day 0 and day 29 in month 2.
    const Case cases[] = {
        {"2005,7,31,14", true},  {"2005,7,31,0", true},   {"2005,7,31,24", true},
        {"2005,2,28,3", true},   {"1,12,31,23", true},    {"-50,1,1,0", true},
        {"2005,7,31,25", false}, {"2005,7,31,-1", false}, {"2005,0,1,0", false},
        {"2005,13,1,0", false},  {"2005,4,31,0", false},  {"2005,6,0,0", false},
        {"2005,2,29,0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const Lines log = run(head + grid + "&DATE_AND_PLACE DATE=" + c.date +
                              ", LAT=1, LNG=2, RANGLE=3, SDECL=4 /\n" + output);
        EXPECT_EQ(ierr, c.taken ? 0 : 1);
        const bool refused = std::ranges::any_of(
            log, [](const std::string& l) { return l.find("is not a date of") != l.npos; });
        EXPECT_EQ(refused, !c.taken);
        EXPECT_EQ(kcp.lat, c.taken ? 1.0 : 0.0); // nothing of the group stored when refused
        // Resetting kcp lets a refused case show lat 0 rather than the 1.0 stored by the case
        // before it.
        kcp = {};
    }
}

// The largest margins that leave the area one cell in each direction are taken.
TEST_F(KpcPrepInit, MarginsMayLeaveASingleCell) {
    // With 5 x 1 cells, NXF = 2 leaves 5 - 4 = 1 cell and NYF = 0 leaves 1; NYF = 1 would leave 1
    // - 2 = -1 and is refused.
    pd.mxglb = 5;
    pd.myglb = 1;
    run(head + "&DUMMYGRID NXF=2, NYF=0 /\n" + site + output);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(kcp.nxf, 2);
    run(head + "&DUMMYGRID NXF=2, NYF=1 /\n" + site + output);
    EXPECT_EQ(ierr, 1);
}

} // namespace
