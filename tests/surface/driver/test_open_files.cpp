/*
 * Tests how the file-name list on unit 10 is turned into open files, for a surface run
 * (`k3d_open_files_tsrf`) and for a coupled run (`k3d_open_files_cpl`). The `FileTable` fixture
 * makes a case directory, opens the log and message units in `SetUp` and closes every unit in
 * `TearDown`. `write_list` writes one absolute name per line, creates each named file unless it is
 * listed as absent, and reconnects the list. Each test then checks the echo on the log, the
 * messages, the error flag and which units are connected.
 */
#include "surface/driver/coupled/k3d_open_files_cpl.hpp"
#include "surface/driver/files/k3d_open_files_tsrf.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using uttest::Lines;

// A case directory whose file-name list (unit 10) names files in it; the run log on unit 8 and
// the messages on unit 7.
class FileTable : public ::testing::Test {
protected:
    // The log and message units are opened with replace status in `SetUp`, so each test starts
    // with empty files.
    static constexpr int log_unit = 8;
    static constexpr int msg_unit = 7;

    void SetUp() override {
        open(log_unit, "log", ut::Status::replace, ut::Action::write);
        open(msg_unit, "msg", ut::Status::replace, ut::Action::write);
    }
    // The units live in the shared `ut::io()` table, so closing them all keeps one test's
    // connections from reaching the next.
    void TearDown() override { ut::io().close_all(); }

    // Writes `names` (each an input file created empty unless listed in `absent`) as the
    // list, followed by `groups`, and connects it to unit 10.
    void write_list(const std::vector<std::string>& names, const std::string& groups = "",
                    const std::vector<std::string>& absent = {}) {
        // Each list line is the file's full path. The control text goes only into the file named
        // "cntl", and the other files are created empty.
        std::string text;
        for (const auto& n : names) {
            text += (dir / n).string() + "\n";
            if (std::find(absent.begin(), absent.end(), n) == absent.end()) {
                uttest::write_file(dir / n, n == "cntl" ? control : "");
            }
        }
        // Any group text follows the names, as the list's last lines.
        uttest::write_file(dir / "file_name", text + groups);
        open(10, "file_name", ut::Status::old, ut::Action::read);
    }

    // Closing the unit first puts every written line on disk before it is read back.
    Lines log() {
        ut::io().close(log_unit);
        return uttest::squeeze(uttest::read_lines(dir / "log"));
    }
    Lines messages() {
        ut::io().close(msg_unit);
        return uttest::squeeze(uttest::read_lines(dir / "msg"));
    }

    // `ASSERT_EQ` inside a void helper ends only the helper. The reason given by `open` is printed
    // when the result is not `opened`.
    void open(int unit, const std::string& name, ut::Status status, ut::Action action) {
        std::string why;
        ASSERT_EQ(
            ut::io().open(unit, {(dir / name).string(), ut::Form::formatted, status, action}, why),
            ut::OpenResult::opened)
            << why;
    }

    // Tests add groups to `control` and must do so before `write_list`, which is the call that
    // writes it into cntl.
    ut::LogUnits units{log_unit, msg_unit};
    std::string control = "4 3 5\n2\n";
    uttest::CaseDir dir{""};
};

// There are 26 names in list order, one per line, so a list index plus 1 is the line number used
// in the reports.
const std::vector<std::string> tsrf_names = {
    "cntl",     "Grid",    "Weather",  "Patch",    "PatchIndex",    "TreePatch", "FormFactor",
    "Sun",      "BldSurf", "SurfProp", "LAD_s",    "LAD",           "WaterTemp", "MatEleProp",
    "Building", "RmHeat",  "StHeat",   "SurfTemp", "PatchSurfTemp", "Progress",  "SunSky",
    "heat",     "PgidPrd", "restart",  "Porous",   "BldLoad"};

TEST_F(FileTable, SurfaceRunOpensItsTwentyFiveFiles) {
    // The four absent files do not make the run fail, so none of them is opened as an input.
    write_list(tsrf_names, "", {"Porous", "StHeat", "SurfTemp", "restart"});
    ut::TsrfFileTable table;
    ut::kkk_module_filnam::FilNam fn;
    int ierr = -1;
    ut::k3d_open_files_tsrf(units, "    ", table, fn, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(messages().empty());
    const Lines echo = log();
    // There is one echo line for each of the 26 list lines, including Porous at index 24, even
    // though its unit is left closed.
    ASSERT_EQ(echo.size(), 26U);
    EXPECT_EQ(echo[0], "control data (in) : " + (dir / "cntl").string());
    EXPECT_EQ(echo[20], "Sun & Sky rad. (out) : " + (dir / "SunSky").string());
    EXPECT_EQ(echo[24], "Porous data file (in) : " + (dir / "Porous").string());
    for (int u = 11; u <= 37; ++u) {
        SCOPED_TRACE(u);
        // Unit 18 belongs to no slot; the Porous file of unit 36 is named but never opened.
        EXPECT_EQ(ut::io().connected(u), u != 18 && u != 36);
    }
    // Unit 34 belongs to the restart file and is opened unformatted.
    EXPECT_EQ(ut::io().at(34).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(21).name(), (dir / "SurfTemp").string());
    EXPECT_EQ(fn.lmonthly, 0);

    const ut::TsrfUnits u = ut::tsrf_units(table);
    // Each comparison becomes 0 or 1, so one loop checks every mapped unit. SurfProp maps to 35
    // rather than the unused 18, and the spare entry is -1.
    const int expected[] = {
        u.control == 11,     u.weather == 12, u.patch == 13,    u.patch_index == 14,
        u.form_factor == 15, u.sun == 16,     u.bldsurf == 17,  u.srfprp == 35,
        u.lad_simple == 19,  u.wtrtmp == 20,  u.surftemp == 21, u.patchsurftemp == 22,
        u.progresslog == 23, u.sunsky == 24,  u.building == 25, u.mateleprop == 26,
        u.grid == 27,        u.pgidprd == 28, u.rmheat == 29,   u.treepatch == 30,
        u.lad == 31,         u.stheat == 32,  u.heat == 33,     u.restart == 34,
        u.bldload == 37,     u.spare == -1};
    for (const int ok : expected) {
        EXPECT_TRUE(ok);
    }
}

TEST_F(FileTable, WithDirNameOnlyTheFirstMonthsInputsJoinTheFixedFiles) {
    namespace fs = std::filesystem;
    std::vector<std::string> names = tsrf_names;
    // The names of the month inputs are listed but not created in the case directory, so any of
    // them that opened would have to come from the month directory.
    write_list(names, "&DIR_NAME BASE='" + (dir / "data").string() + "', MON='m' /\n",
               {"Sun", "SurfProp", "LAD_s", "WaterTemp", "Building", "RmHeat"});
    control += "&TSRF_MONTHLY MONTHS=6,8 /\n";
    // `write_list` has already written cntl with the earlier control text, so it is written again
    // with the TSRF_MONTHLY group.
    uttest::write_file(dir / "cntl", control);
    fs::create_directories(dir / "data" / "m06");
    // The month files are the slots' names below the month directory: the list's names are
    // absolute, so the reduction of "//" leaves them under it.
    for (const char* n : {"SurfProp", "LAD_s", "WaterTemp", "Building", "RmHeat"}) {
        // The month directory string is joined to the absolute list name, so the file sits under
        // m06 followed by the whole case path.
        const fs::path p = fs::path((dir / "data" / "m06").string() + (dir / n).string());
        fs::create_directories(p.parent_path());
        uttest::write_file(p, "");
    }
    ut::TsrfFileTable table;
    ut::kkk_module_filnam::FilNam fn;
    int ierr = -1;
    ut::k3d_open_files_tsrf(units, "    ", table, fn, ierr);
    EXPECT_EQ(ierr, 0) << uttest::read_file(dir / "msg");
    EXPECT_EQ(fn.lmonthly, 1);
    EXPECT_EQ(fn.MONTHS[0], 6);
    // These units are SurfProp, LAD_s, WaterTemp, Building and RmHeat, opened from the first
    // month.
    for (const int u : {35, 19, 20, 25, 29}) {
        EXPECT_TRUE(ut::io().connected(u)) << u;
    }
    // Sun, StHeat and the four month-named outputs wait for the month roll-over.
    for (const int u : {16, 32, 21, 22, 37, 33}) {
        EXPECT_FALSE(ut::io().connected(u)) << u;
    }
    // Slots that are not opened still keep the unit and the name from the list.
    EXPECT_EQ(fn.slot_unit[ut::kkk_module_filnam::slot_heat], 33);
    EXPECT_EQ(fn.slot_name[ut::kkk_module_filnam::slot_bldload], (dir / "BldLoad").string());
}

TEST_F(FileTable, BadListLinesAreDataErrorsNamingTheLine) {
    struct Case {
        std::size_t line; // 0-based line to change
        std::string text; // its new text ("" drops the lines from it on)
        Lines report;
    };
    const Case cases[] = {
        {25, "", {"lack of the file name of BldLoad data file (out) :"}},
        {2, std::string(261, 'w'), {"the file name is longer than 260 characters"}},
        {3, "Pat\tch", {"the file name holds a control character at position 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The previous case left unit 10 connected, and `write_list` connects it again.
        ut::io().close(10);
        write_list(tsrf_names);
        std::vector<std::string> lines = uttest::read_lines(dir / "file_name");
        if (c.text.empty()) {
            lines.resize(c.line);
        } else {
            lines[c.line] = c.text;
        }
        std::string text;
        for (const auto& l : lines) {
            text += l + "\n";
        }
        // The list is rewritten with the changed lines, so it is closed and then reopened.
        ut::io().close(10);
        uttest::write_file(dir / "file_name", text);
        open(10, "file_name", ut::Status::old, ut::Action::read);
        ut::TsrfFileTable table;
        ut::kkk_module_filnam::FilNam fn;
        int ierr = -1;
        ut::k3d_open_files_tsrf(units, "    ", table, fn, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected{"### error : data error", "line no. in " + (dir / "file_name").string() +
                                                     " = " + std::to_string(c.line + 1)};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back("(k3d_open_files_tsrf)");
        EXPECT_EQ(messages(), expected);
        // `messages()` closed the message unit, so it is reopened for the next case.
        open(msg_unit, "msg", ut::Status::replace, ut::Action::write);
        EXPECT_FALSE(ut::io().connected(11)); // nothing is opened from a bad list
    }
}

TEST_F(FileTable, MissingInputFilesAreReportedWithTheChain) {
    struct Case {
        std::string absent;
        int unit;
        Lines trailers;
    };
    // A missing Grid is reported by the surface opener itself. A missing Sun comes through
    // `k3d_open_files_dir`, which adds its own name before the surface trailer.
    const Case cases[] = {
        {"Grid", 27, {"(k3d_open_files_tsrf)"}},
        {"Sun", 16, {"(k3d_open_files_dir)", "(k3d_open_files_tsrf)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.absent);
        // Closing all units and running `SetUp` again gives each case fresh log and message files.
        ut::io().close_all();
        SetUp();
        // `write_list` never deletes a file, and the previous case may have created this one, so
        // it is removed before listing it as absent.
        std::filesystem::remove(dir / c.absent);
        write_list(tsrf_names, "", {c.absent});
        ut::TsrfFileTable table;
        ut::kkk_module_filnam::FilNam fn;
        int ierr = -1;
        ut::k3d_open_files_tsrf(units, "    ", table, fn, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected{"### error : file open error", "file = " + (dir / c.absent).string(),
                       "unit = " + std::to_string(c.unit),
                       "it cannot be opened : file does not exist"};
        expected.insert(expected.end(), c.trailers.begin(), c.trailers.end());
        EXPECT_EQ(messages(), expected);
    }
}

// The coupled list has 33 names, starting with the flow run's files.
const std::vector<std::string> cpl_names = {
    "cntl",          "grid",     "bc",      "rst_in",     "rst_out",   "history",    "domain",
    "vfrac",         "source",   "Patch",   "PatchIndex", "TreePatch", "FormFactor", "Sun",
    "BldSurf",       "SurfProp", "LAD_s",   "LAD",        "WaterTemp", "MatEleProp", "Building",
    "RmHeat",        "StHeat",   "PgidPrd", "out1",       "flux",      "Progress",   "restart",
    "PatchSurfTemp", "SunSky",   "heat",    "BldLoad",    "Weather"};

TEST_F(FileTable, CoupledRunOpensItsFilesAndReadsTheHourlyMode) {
    // HOURS=0,12 gives two hours.
    control += "&UNSTEADY LUNSTDY=1, DELTT_TS=600.0, DIR_INPUT='h', HOURS=0,12 /\n";
    write_list(cpl_names, "", {"BldSurf"});
    ut::TsrfFileTable table;
    ut::kkk_module_unstdy::UnstdyData unstdy;
    int ierr = -1;
    ut::k3d_open_files_cpl(units, "    ", 11, table, unstdy, ierr);
    EXPECT_EQ(ierr, 0) << uttest::read_file(dir / "msg");
    EXPECT_EQ(unstdy.lunstdy, 1);
    EXPECT_EQ(unstdy.nhours, 2);
    const Lines echo = log();
    ASSERT_GE(echo.size(), 33U);
    EXPECT_EQ(echo[14], "BldSurf data (in) : " + (dir / "BldSurf").string());
    // Table entries 21 and 22 have no unit (-1), while entry 23 uses unit 23.
    EXPECT_EQ(table.iunit[21], -1);
    EXPECT_EQ(table.iunit[22], -1);
    EXPECT_EQ(table.iunit[23], 23);
    // The surface model's LAD data on the flow run's Lad unit; its own slot unit stays closed,
    // and so does the BldSurf slot's.
    EXPECT_EQ(ut::io().at(23).name(), (dir / "LAD").string());
    EXPECT_FALSE(ut::io().connected(35));
    EXPECT_FALSE(ut::io().connected(32));
    EXPECT_TRUE(ut::io().connected(47));
    EXPECT_EQ(ut::io().at(17).name(), (dir / "history").string());
}

// The UNSTEADY group without DELTT_TS fails after the files are opened, as unit 47 shows. The
// error carries the unsteady module's trailer and then the coupled opener's.
TEST_F(FileTable, CoupledRunReportsTheHourlyGroupAfterOpeningItsFiles) {
    control += "&UNSTEADY LUNSTDY=1 /\n";
    write_list(cpl_names);
    ut::TsrfFileTable table;
    ut::kkk_module_unstdy::UnstdyData unstdy;
    int ierr = -1;
    ut::k3d_open_files_cpl(units, "    ", 11, table, unstdy, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(messages(), (Lines{"### error : data error", "lack of deltt_ts",
                                 "(kkk_module_unstdy)(inputdata)", "(k3d_open_files_cpl)"}));
    EXPECT_TRUE(ut::io().connected(47));
}

TEST_F(FileTable, FlowRunListFailsInTheFirstPass) {
    write_list({"cntl", "grid", "bc", "rst_in", "rst_out", "history", "domain", "vfrac", "source",
                "radflux", "surftemp", "lad", "out1", "flux", "progress"});
    ut::TsrfFileTable table;
    ut::kkk_module_unstdy::UnstdyData unstdy;
    int ierr = -1;
    ut::k3d_open_files_cpl(units, "    ", 11, table, unstdy, ierr);
    EXPECT_EQ(ierr, 1);
    const Lines msg = messages();
    ASSERT_EQ(msg.size(), 4U);
    EXPECT_EQ(msg[1], "line no. in " + (dir / "file_name").string() + " = 16");
    EXPECT_FALSE(ut::io().connected(11));
}

} // namespace
