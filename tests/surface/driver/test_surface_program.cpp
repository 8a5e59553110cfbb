// End-to-end tests of urbantherm-surface on the sample case examples/surface: two days of hourly
// steps on the grid of examples/box, the daily restart dumps and a restart after day 1, the stop
// by "EXIT", a run without steps, the abnormal end, and the flow run reading the SurfTemp and
// heat files the model writes.
#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/own_files.hpp"
#include "support/restart_dump.hpp"
#include "support/write_failure.hpp"
#include "surface/driver/tsrf_main00.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::Lines;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

std::size_t count_starting(const Lines& lines, const std::string& start) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

bool contains(const Lines& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// Iteration and time of the snapshot in a restart file of the surface model.
std::pair<int, double> snapshot(const std::filesystem::path& file) {
    const std::string bytes = uttest::read_file(file);
    if (bytes.size() < 4 + 12) {
        return {0, -1.0};
    }
    std::int32_t iter = 0;
    double time = 0.0;
    std::memcpy(&iter, bytes.data() + 4, 4);
    std::memcpy(&time, bytes.data() + 8, 8);
    return {iter, time};
}

TEST(SurfaceProgram, TwoDaysOfTheSampleCase) {
    CaseDir dir("surface");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(dir / "log");
    EXPECT_NE(r.out.find("%%% normaly terminated"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;

    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(log.front(), " control data (in)        : cntl.dat");
    EXPECT_TRUE(contains(log, "iter=       1  0.00000E+00  3.60000E+03"));
    EXPECT_TRUE(contains(log, "iter=      25  1.00000E+00  3.60000E+03"));
    EXPECT_EQ(count_starting(log, "iter="), 48U);
    EXPECT_EQ(count_starting(log, "%%% surf. temp. min&max="), 48U);
    EXPECT_EQ(count_starting(log, " %%% res="), 2U);
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_EQ(count_starting(log, " %%% file \"EXIT\""), 0U);

    // The dump of the last step: iteration 48 at the end of day 2.
    EXPECT_EQ(snapshot(dir / "restart.srf"), std::make_pair(48, 172800.0));

    // The two trees: the crown box cut at the domain's edges (its lower x and y faces), the thin
    // layer; the leaf balance and the range of leaf temperatures of every step.
    EXPECT_TRUE(contains(log, " %%% truncated Tree boundary :  1 1"));
    EXPECT_TRUE(contains(log, " %%% truncated Tree boundary :  1 3"));
    EXPECT_EQ(count_starting(log, "%%% size of tree :"), 2U);
    EXPECT_EQ(count_starting(log, " %%% loop of heat balance in tree-canopy ="), 48U);
    EXPECT_EQ(count_starting(log, "min.&max. leaf-temp."), 48U);

    // The result files hold the last cycle (one day): 20 cells (two of them the crowns') and 34
    // patches (six of them tree patches) at 24 hours.
    const Lines st = uttest::read_lines(dir / "SurfTemp.txt");
    ASSERT_EQ(st.size(), 1U + 24U * 20U);
    EXPECT_EQ(st[0], "# i,j,k,hour,tdrg(1:4),swlr(1:3)");
    EXPECT_EQ(st.back().substr(0, 24), "     3     2     2    24"); // k, j, i: i fastest
    EXPECT_EQ(uttest::read_lines(dir / "PatchSurfTemp.txt").size(), 1U + 24U * 34U);
    EXPECT_EQ(uttest::read_lines(dir / "SunSkyRad.txt").size(), 25U);
    EXPECT_EQ(uttest::read_lines(dir / "ProgressLog.txt").size(), 48U);
    // The heat released by the buildings: one row per hour and cell holding building surfaces,
    // one BldLoad row per hour and building.
    EXPECT_EQ(uttest::read_lines(dir / "heat.txt").size(), 1U + 24U * 15U);
    EXPECT_EQ(uttest::read_lines(dir / "BldLoad.txt").size(), 1U + 24U * 2U);

    // Area classes of the 14:00 rows: the roof of the first block (cell 2, 2, layer 2), the
    // west wall and the ground of cell 1, 2.
    // The crown cells (1, 1, 1) and (1, 3, 1) exchange the leaves' sensible heat without a
    // surface area of their own.
    bool roof = false;
    bool wall_and_ground = false;
    int crowns = 0;
    for (const std::string& row : st) {
        const std::string cell = row.substr(0, 24);
        const std::string areas = row.size() >= 24 + 7 * 13 ? row.substr(24 + 4 * 13) : "";
        if (cell == "     2     2     2    14") {
            roof = areas == "  0.00000E+00  0.00000E+00  4.00000E+00";
        }
        if (cell == "     1     2     0    14") {
            wall_and_ground = areas == "  2.00000E+00  4.00000E+00  0.00000E+00";
        }
        if (cell == "     1     1     1    14" || cell == "     1     3     1    14") {
            EXPECT_EQ(areas, "  0.00000E+00  0.00000E+00  0.00000E+00") << row;
            EXPECT_GT(std::stod(row.substr(24, 13)), 0.0) << row;
            ++crowns;
        }
    }
    EXPECT_TRUE(roof);
    EXPECT_TRUE(wall_and_ground);
    EXPECT_EQ(crowns, 2);
}

// A row of the BldLoad file: hour, building id and the eleven values (transmission, insolation,
// source, ventilation sensible and latent, total, released sensible and latent, room and floor
// temperature, load).
struct LoadRow {
    int hour = 0;
    int id = 0;
    std::array<double, 11> v{};
};

std::vector<LoadRow> load_rows(const std::filesystem::path& file) {
    std::vector<LoadRow> rows;
    const Lines lines = uttest::read_lines(file);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::istringstream in(lines[n]);
        LoadRow r;
        in >> r.hour >> r.id;
        for (double& v : r.v) {
            in >> v;
        }
        rows.push_back(r);
    }
    return rows;
}

// The two buildings of the sample: the low block (two walls, a roof and a window) is an office
// whose air conditioning starts at 8:30 with a 60-minute start-up and ends at 18:00 (20..26
// deg C); the first block is cooled at night from 22:00 to 6:00 (18..24 deg C). On the hot days
// of the sample the rooms are cooled while their air conditioning runs, held in their range
// once the start-up is over, and float with no load otherwise; every hour releases the load
// with its drive energy, 4/3 of it at a COP of 3, and the heat rows carry the release.
TEST(SurfaceProgram, AirConditioningOfTheTwoBuildings) {
    CaseDir dir("surface");
    ASSERT_EQ(dir.run(surface_exe).status, 0) << uttest::read_file(dir / "log");
    EXPECT_EQ(uttest::read_lines(dir / "BldLoad.txt").front(),
              "# Hr Bldid trans. insol. source vent.(sens.) vent.(lat.) total rel.(sens.) "
              "rel.(lat.) room_temp. floor_temp. load_of_aircon ");
    const std::vector<LoadRow> rows = load_rows(dir / "BldLoad.txt");
    ASSERT_EQ(rows.size(), 48U);
    double released_at_14 = 0.0;
    for (const LoadRow& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " at " + std::to_string(r.hour));
        const double load = r.v[10];
        const double room = r.v[8];
        const double released = r.v[3] + r.v[4] + r.v[6] + r.v[7];
        EXPECT_NEAR(released, 4.0 / 3.0 * load, 2e-5 * std::abs(load) + 2e-5);
        const bool office = r.id == 2;
        const bool running = office ? r.hour >= 9 && r.hour <= 18 : r.hour >= 22 || r.hour <= 6;
        const bool held = office ? r.hour >= 10 && r.hour <= 18 : r.hour >= 23 || r.hour <= 6;
        if (running) {
            EXPECT_GT(load, 0.0);
        } else {
            EXPECT_EQ(load, 0.0);
        }
        if (held) {
            EXPECT_GE(room, (office ? 20.0 : 18.0) - 1e-4);
            EXPECT_LE(room, (office ? 26.0 : 24.0) + 1e-4);
        }
        if (r.hour == 14) {
            const double floor_area = r.id == 1 ? 8.0 : 4.0;
            released_at_14 += r.v[6] * floor_area;
        }
    }
    // The sensible release of the 14:00 heat rows, over the cell volumes (2 x 2 m, layers of
    // 1, 1 and 1.5 m), is the buildings' release.
    double in_rows = 0.0;
    const Lines heat = uttest::read_lines(dir / "heat.txt");
    const double dz[] = {1.0, 1.0, 1.5, 1.5, 2.0};
    for (std::size_t n = 1; n < heat.size(); ++n) {
        std::istringstream in(heat[n]);
        int i = 0, j = 0, k = 0, hour = 0;
        double vs = 0.0, vl = 0.0, sens = 0.0;
        in >> i >> j >> k >> hour >> vs >> vl >> sens;
        if (hour == 14) {
            in_rows += sens * 4.0 * dz[k];
        }
    }
    EXPECT_NEAR(in_rows, released_at_14, 1e-3 * std::abs(released_at_14));
}

TEST(SurfaceProgram, RestartAfterDayOneContinuesBitForBit) {
    CaseDir straight("surface");
    ASSERT_EQ(straight.run(surface_exe).status, 0);

    CaseDir split("surface");
    uttest::replace_line(split / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(split.run(surface_exe).status, 0);
    EXPECT_EQ(snapshot(split / "restart.srf"), std::make_pair(24, 86400.0));
    uttest::replace_line(split / "cntl.dat", 2, "24 48 1.0e6");
    const uttest::RunResult r = split.run(surface_exe);
    ASSERT_EQ(r.status, 0) << uttest::read_file(split / "log");
    const Lines log = uttest::read_lines(split / "log");
    EXPECT_EQ(
        std::ranges::find_if(log, [](const std::string& l) { return l.rfind("iter=", 0) == 0; })
            ->substr(0, 13),
        "iter=      25");

    for (const char* file : {"restart.srf", "SurfTemp.txt", "PatchSurfTemp.txt", "SunSkyRad.txt",
                             "BldLoad.txt", "heat.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(uttest::read_file(split / file), uttest::read_file(straight / file));
    }
}

// A restart file that is a symbolic link into a store folder: the run reads the snapshot the
// link points to and writes its new snapshots there, and the link stays.
TEST(SurfaceProgram, SnapshotsThroughALinkGoToTheFileItPointsTo) {
    CaseDir dir("surface");
    std::filesystem::create_directory(dir / "store");
    std::filesystem::create_symlink("store/day.srf", dir / "restart.srf");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(dir.run(surface_exe).status, 0);
    EXPECT_EQ(snapshot(dir / "store" / "day.srf"), std::make_pair(24, 86400.0));
    uttest::replace_line(dir / "cntl.dat", 2, "24 48 1.0e6");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0) << uttest::read_file(dir / "log");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "restart.srf"));
    EXPECT_EQ(snapshot(dir / "store" / "day.srf"), std::make_pair(48, 172800.0));
    EXPECT_FALSE(std::filesystem::exists(dir / "store" / "day.srf.new"));
    EXPECT_FALSE(std::filesystem::exists(dir / "restart.srf.new"));
}

// A symbolic link or a second name of another of the user's files, planted at the snapshot's new
// copy (anyone who can write in the case folder can): the continuation does not write through it.
// The other file keeps its contents, and the snapshot is a plain file of its own, the same as an
// unbroken run's.
TEST(SurfaceProgram, ALinkPlantedAtTheSnapshotsCopyIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    CaseDir straight("surface");
    ASSERT_EQ(straight.run(surface_exe).status, 0);
    const struct {
        const char* what;
        void (*plant)(const fs::path& target, const fs::path& name);
    } cases[] = {
        {"a symbolic link", [](const fs::path& t, const fs::path& n) { fs::create_symlink(t, n); }},
        {"a hard link", [](const fs::path& t, const fs::path& n) { fs::create_hard_link(t, n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir split("surface");
        uttest::replace_line(split / "cntl.dat", 2, "-1 24 1.0e6");
        ASSERT_EQ(split.run(surface_exe).status, 0);
        uttest::write_file(split / "other.txt", "another file of the user's\n");
        c.plant(split / "other.txt", split / "restart.srf.new");
        uttest::replace_line(split / "cntl.dat", 2, "24 48 1.0e6");
        const uttest::RunResult r = split.run(surface_exe);
        ASSERT_EQ(r.status, 0) << uttest::read_file(split / "log");
        EXPECT_EQ(uttest::read_file(split / "other.txt"), "another file of the user's\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(split / "restart.srf")));
        EXPECT_EQ(fs::hard_link_count(split / "restart.srf"), 1U);
        EXPECT_EQ(uttest::read_file(split / "restart.srf"),
                  uttest::read_file(straight / "restart.srf"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(split / "restart.srf.new")));
    }
}

// Two case folders whose snapshots link to one store file: while one run writes its snapshot
// there (here a writer of the test, which holds the new copy as a run does, with a snapshot of
// its own case), a run in the other folder cannot write into that copy, also when the copy has a
// second name (a hard link made to it meanwhile). It ends abnormally (status 231), naming the copy
// and that another run is writing it, without changing the copy or the store file. The first
// writer then ends well, and the store holds its snapshot byte for byte.
TEST(SurfaceProgram, TwoRunsNeverWriteIntoOneSnapshotCopy) {
    namespace fs = std::filesystem;
    CaseDir first("surface");
    uttest::replace_line(first / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(first.run(surface_exe).status, 0);
    const std::string own = uttest::read_file(first / "restart.srf");
    const auto records = uttest::read_records((first / "restart.srf").string());
    ASSERT_GE(records.size(), 2u);

    for (const bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "a copy of two names" : "a copy of one name");
        const CaseDir store("");
        const fs::path snap = store / "snap.srf";
        CaseDir second("surface");
        fs::create_symlink(snap, second / "restart.srf");
        uttest::replace_line(second / "cntl.dat", 2, "-1 1 1.0e6");

        const auto write = [](const std::vector<char>& record) {
            ut::io().at(40).write_record(std::as_bytes(std::span(record)));
        };
        uttest::PausedWriter writer(
            [&] {
                ut::io().open_or_stop(40, {snap.string(), ut::Form::unformatted,
                                           ut::Status::replace_on_close, ut::Action::write});
                write(records[0]);
                ut::io().at(40).flush();
            },
            [&] {
                for (std::size_t r = 1; r < records.size(); ++r) {
                    write(records[r]);
                }
                ut::io().close(40);
            });
        ASSERT_TRUE(writer.waiting());
        const std::string part = uttest::read_file(snap.string() + ".new");
        if (second_name) {
            fs::create_hard_link(snap.string() + ".new", store / "link.srf");
        }

        const uttest::RunResult r = second.run(surface_exe);
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("### error : file \"" + snap.string() +
                                  ".new\" cannot be created : another run is writing it\n",
                              0),
                  0u)
            << r.err;
        EXPECT_EQ(r.out.find("%%% normaly"), std::string::npos);
        EXPECT_EQ(uttest::read_file(snap.string() + ".new"), part);

        EXPECT_EQ(writer.finish(), 0);
        EXPECT_TRUE(uttest::read_file(snap) == own);
        EXPECT_FALSE(fs::exists(snap.string() + ".new"));
    }
}

// A run started by mistake in a folder in which another run works (holds the folder's log) is kept
// out: it ends at once, naming the log, and every file of the folder, the other run's log,
// progress file and outputs among them, stays as it was, byte for byte. Once the other run has
// let its hold go, the case runs as it does alone.
TEST(SurfaceProgram, ASecondRunInAFolderWhereARunWorksIsKeptOut) {
    const CaseDir alone("surface");
    const CaseDir dir("surface");
    for (const CaseDir* c : {&alone, &dir}) {
        uttest::replace_line(*c / "cntl.dat", 2, "-1 2 1.0e6");
    }
    uttest::write_file(dir / "log", " the log of the run that works in this folder\n");
    uttest::write_file(dir / "ProgressLog.txt", "2024/05/01, 12:00:00,          0,          0\n");
    uttest::write_file(dir / "SurfTemp.txt", "# i,j,k,hour,tdrg(1:4),swlr(1:3)\n");
    uttest::expect_one_run_at_a_time(dir, alone, surface_exe, "ProgressLog.txt");
}

// The run writes its ProgressLog over from its start: a file at that name that is no progress
// file (a text file of the user's, the Building data, a link to it) is refused untouched before any
// file of the table is opened: status 2, the input error naming the list's line 20 at the end of
// the log, and no file of the folder made or changed. An earlier run's ProgressLog (its hours past
// 99 written "**"), an empty one and one cut in its first line are written over as before.
TEST(SurfaceProgram, AProgressLogThatIsNoProgressFileIsRefusedUntouched) {
    namespace fs = std::filesystem;
    const std::string earlier = "2024/05/01, 12:00:00,          0,          0\n"
                                "2024/05/05, **:00:00,     363600,          0\n";
    const struct {
        const char* what;
        const char* listed; // line 20 of the list
        std::function<void(const CaseDir&)> change;
        bool refused;
    } cases[] = {
        {"a text file", "notes.txt",
         [](const CaseDir& d) { uttest::write_file(d / "notes.txt", "the user's notes\n"); }, true},
        {"the Building data", "Building.txt", [](const CaseDir&) {}, true},
        {"a link to the Building data", "lnk",
         [](const CaseDir& d) { fs::create_symlink("Building.txt", d / "lnk"); }, true},
        {"an earlier run's", "ProgressLog.txt",
         [&earlier](const CaseDir& d) { uttest::write_file(d / "ProgressLog.txt", earlier); },
         false},
        {"an empty one", "ProgressLog.txt",
         [](const CaseDir& d) { uttest::write_file(d / "ProgressLog.txt", ""); }, false},
        {"one cut in its first line", "ProgressLog.txt",
         [&earlier](const CaseDir& d) {
             uttest::write_file(d / "ProgressLog.txt", earlier.substr(0, 30));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir("surface");
        uttest::replace_line(dir / "cntl.dat", 2, "-1 2 1.0e6");
        uttest::replace_line(dir / "file_name", 19, c.listed);
        c.change(dir);
        const uttest::FileContents before = uttest::file_contents(dir.path());
        const uttest::RunResult r = dir.run(surface_exe);
        const Lines log = uttest::read_lines(dir / "log");
        if (!c.refused) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(uttest::read_lines(dir / "ProgressLog.txt").size(), 2U);
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        const std::string report = "input error: file \"./file_name\" line 20: ProgressLog data "
                                   "(out) = " +
                                   std::string(c.listed) +
                                   " is not a progress file : a run empties only its own progress "
                                   "file";
        EXPECT_EQ(r.err, report + "\n");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), report);
        EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
        Lines made;
        for (const auto& [name, text] : uttest::file_contents(dir.path())) {
            if (!before.contains(name) && name != "log" && name != "stdout.txt" &&
                name != "stderr.txt") {
                made.push_back(name);
            }
        }
        EXPECT_EQ(made, Lines{});
    }
}

// A run started in a folder without a log while another run starts there, makes the log, holds it
// and writes it between this run's look for the log and its hold, is kept out as from a folder
// whose log is held: the other run's log stays whole, and so does every file of the folder.
TEST(SurfaceProgram, ARunWhoseLogAnotherRunMakesBeforeItsHoldIsKeptOut) {
    const CaseDir dir("surface");
    uttest::expect_kept_out_by_a_log_made_meanwhile(dir, ut::tsrf_main00);
}

// A file "EXIT" ends the run after the iteration in progress, with its output and snapshot,
// and the log says so once; the run ends normally.
TEST(SurfaceProgram, ExitFileStopsAfterTheCurrentStep) {
    CaseDir dir("surface");
    uttest::write_file(dir / "EXIT", "");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0);
    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(count_starting(log, "iter="), 1U);
    EXPECT_EQ(count_starting(log, " %%% file \"EXIT\""), 1U);
    EXPECT_TRUE(contains(log, " %%% file \"EXIT\" found : the run stops after iteration 1"));
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_TRUE(std::filesystem::exists(dir / "EXIT"));
    EXPECT_EQ(snapshot(dir / "restart.srf"), std::make_pair(1, 3600.0));
    EXPECT_EQ(uttest::read_lines(dir / "SurfTemp.txt").size(), 1U + 20U);
}

TEST(SurfaceProgram, NoStepWhenTheLastIterationIsBelowTheFirst) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 0 1.0e6");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0);
    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(count_starting(log, "iter="), 0U);
    EXPECT_TRUE(contains(log, " %%% no iteration : itere < iters, itere,iters = 0 1"));
    EXPECT_EQ(count_starting(log, "   ***** Accouunting table of the CPU-time *****"), 1U);
    EXPECT_TRUE(uttest::read_file(dir / "restart.srf").empty());
}

TEST(SurfaceProgram, FailuresEndAbnormallyWithTheChain) {
    struct Case {
        std::string name;
        void (*change)(const CaseDir&);
        Lines tail;
    };
    const Case cases[] = {
        {"missing input",
         [](const CaseDir& d) { std::filesystem::remove(d / "Building.txt"); },
         {"### error : file open error", "file = Building.txt", "unit = 25",
          "it cannot be opened : file does not exist", "(k3d_open_files_dir)",
          "(k3d_open_files_tsrf)", "(tsrf_main00)", "### abnormaly terminated"}},
        // The refusal names both files: the one opened and the other unit's.
        {"an output named as an input",
         [](const CaseDir& d) { uttest::replace_line(d / "file_name", 20, "Weather.txt"); },
         {"### error : file open error", "file = Weather.txt", "unit = 24",
          "it cannot be opened : file is already open on unit 12 as \"Weather.txt\"",
          "(k3d_open_files_tsrf)", "(tsrf_main00)", "### abnormaly terminated"}},
        {"building without room conditions",
         [](const CaseDir& d) {
             uttest::replace_line(d / "Building.txt", 2, "2 3 1 1 4.0 1 0.8 3 0");
         },
         {"### error : data error", "BldCD,Strct in Building data = 3 1",
          "it is not defined in RmHeat data", "(tsrf_module_bldng)(check_bldcd)",
          "(tsrf_prep_init)", "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"}},
        {"month-by-month data",
         [](const CaseDir& d) {
             std::ofstream(d / "file_name", std::ios::app) << "&DIR_NAME BASE='mdata', MON='m' /\n";
             std::filesystem::create_directories(d / "mdata" / "m01");
             for (const char* f :
                  {"SurfProp.txt", "TreeData.txt", "WaterTemp.txt", "Building.txt", "RmHeat.txt"}) {
                 std::filesystem::copy_file(d / f, d / "mdata" / "m01" / f);
             }
         },
         // Month-by-month data need the Sun data of selected days.
         {"### error : data error", "lack of months", "(tsrf_module_shade)(inputdata)",
          "(tsrf_prep_init)", "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"}},
        {"tree properties missing",
         [](const CaseDir& d) { std::filesystem::remove(d / "TreeProp.txt"); },
         {"### error : not exist TreeProp file = TreeProp.txt",
          "(tsrf_module_treeprp)(read_treeprp)", "(jmk3_prep_init)", "(tsrf_main01)",
          "(tsrf_main00)", "### abnormaly terminated"}},
        {"foreign restart",
         [](const CaseDir& d) {
             uttest::replace_line(d / "cntl.dat", 2, "24 48 1.0e6");
             std::filesystem::copy_file(d / "Patch.txt", d / "restart.srf");
         },
         {"### error : restart file (surface temp.)", "record no. = 1", "*", "file = restart.srf",
          "(tsrf_io_restart)", "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir("surface");
        c.change(dir);
        const uttest::RunResult r = dir.run(surface_exe);
        EXPECT_EQ(r.status, 231);
        EXPECT_NE(r.out.find("### abnormaly terminated"), std::string::npos);
        // The console sends the user to the run log before the stop.
        EXPECT_EQ(r.err, "see the run log \"log\" for the reason of the end\nSTOP 999\n");
        uttest::expect_report_at_end(uttest::squeeze(uttest::read_lines(dir / "log")), c.tail,
                                     c.name);
    }
}

// A control-data value that cannot be read ends the run through the input layer (exit status
// 2): its report on standard error ends the log as well.
TEST(SurfaceProgram, UnreadableControlDataLeavesItsReportInTheLog) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 xx 1.0e6");
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "input error: file \"cntl.dat\" line 3: expected an integer, found \"xx\"\n");
    const Lines log = uttest::read_lines(dir / "log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back() + "\n", r.err);
}

// Runs the surface model in `dir` and expects its refusal before the first iteration: status 231,
// the log ending with `report`, no iteration line, and every file of `before` as it was, byte for
// byte.
void expect_refused_before_the_first_iteration(const CaseDir& dir, const Lines& report,
                                               const uttest::FileContents& before) {
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const Lines log = uttest::read_lines(dir / "log");
    ASSERT_GE(log.size(), report.size());
    EXPECT_EQ(Lines(log.end() - static_cast<long>(report.size()), log.end()), report);
    EXPECT_EQ(count_starting(log, "iter="), 0U);
    EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
}

// Each case on the sample: refused by the file table's check before the first iteration (see
// expect_refused_before_the_first_iteration), after the lines that name its two files.
void expect_refused_as_one_file(std::span<const uttest::SharedFileCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir("surface");
        c.change(dir);
        expect_refused_before_the_first_iteration(
            dir,
            uttest::shared_file_refusal(
                c.named, {" (k3d_open_files_tsrf)", " (tsrf_main00)", " ### abnormaly terminated"}),
            uttest::file_contents(dir.path()));
    }
}

// Month-by-month data for the sample: a tree data/mMM/ of the sample's files for the months
// first..last, the Sun data of the selected days 1, 11 and 21 in data/mMM/dDD/, and data/m01/ for
// the output files of January; the groups that ask for them; a run of one step from 1 January.
void make_month_tree(const CaseDir& dir, int first, int last) {
    namespace fs = std::filesystem;
    for (int month = first; month <= last; ++month) {
        const fs::path m = dir / "data" / ((month < 10 ? "m0" : "m") + std::to_string(month));
        fs::create_directories(m);
        for (const char* f :
             {"SurfProp.txt", "TreeData.txt", "WaterTemp.txt", "Building.txt", "RmHeat.txt"}) {
            fs::copy_file(dir / f, m / f);
        }
        for (const char* d : {"d01", "d11", "d21"}) {
            fs::create_directories(m / d);
            fs::copy_file(dir / "Sun.txt", m / d / "Sun.txt");
        }
    }
    fs::create_directories(dir / "data" / "m01");
    std::ofstream(dir / "file_name", std::ios::app)
        << "&DIR_NAME BASE='data/', MON='m', DAY='d' /\n";
    const std::string range = std::to_string(first) + "," + std::to_string(last);
    std::ofstream(dir / "cntl.dat", std::ios::app)
        << "&TSRF_MONTHLY MONTHS=" << range << " /\n&TSRF_SHADE MONTHS=" << range
        << ", DAYS=1,21,10 /\n";
    uttest::replace_line(dir / "cntl.dat", 2, "-1 1 1.0e6");
}

// The outputs of a run, its month files and its snapshot (through a new copy beside it) are
// written one after the other: two of them that are one file are refused before the first
// iteration, after a line naming each and where it is given. The SurfTemp output named as the
// snapshot's new copy; in month-by-month mode, the snapshot named as July's SurfTemp file.
TEST(SurfaceProgram, TwoFilesThatTheRunWritesAreRefusedBeforeTheFirstIteration) {
    const std::string at = " file \"./file_name\" line ";
    const uttest::SharedFileCase cases[] = {
        {"the SurfTemp output named as the snapshot's new copy",
         [](const CaseDir& d) { uttest::replace_line(d / "file_name", 17, "restart.srf.new"); },
         {at + "18: SurfTemp data (out) = restart.srf.new",
          at + "24: initial/restart (in/out) = restart.srf (its new copy restart.srf.new)"}},
        {"the snapshot named as July's SurfTemp file",
         [](const CaseDir& d) {
             make_month_tree(d, 6, 8);
             uttest::replace_line(d / "file_name", 23, "data/m07/SurfTemp.txt");
         },
         {at + "18: SurfTemp data (out) = SurfTemp.txt (month 7 : data/m07/SurfTemp.txt)",
          at + "24: initial/restart (in/out) = data/m07/SurfTemp.txt"}},
    };
    expect_refused_as_one_file(cases);
}

// As a user who cannot write in its folder, the snapshot (replaced through a new copy made beside
// it) is refused before the first iteration, naming it, rather than after the iterations at the
// replacement, and every file of the case folder is as it was, byte for byte. A snapshot that the
// user cannot write in a folder that it can is replaced, and the run ends normally.
TEST(SurfaceProgram, ASnapshotInAFolderThatTheUserCannotWriteIsRefusedBeforeTheFirstIteration) {
    CaseDir dir("surface");
    std::filesystem::create_directory(dir / "rodir");
    uttest::write_file(dir / "rodir" / "restart.srf", "");
    uttest::replace_line(dir / "file_name", 23, "rodir/restart.srf");
    const uttest::FileContents before = uttest::file_contents(dir.path());
    const uttest::RunResult r = uttest::run_denied(dir, ut::tsrf_main00, {"rodir"});
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const Lines report = uttest::unwritable_folder_refusal(
        " file \"./file_name\" line 24: initial/restart (in/out) = rodir/restart.srf",
        {" (k3d_open_files_tsrf)", " (tsrf_main00)", " ### abnormaly terminated"});
    const Lines log = uttest::read_lines(dir / "log");
    ASSERT_GE(log.size(), report.size());
    EXPECT_EQ(Lines(log.end() - static_cast<long>(report.size()), log.end()), report);
    EXPECT_EQ(count_starting(log, "iter="), 0U);
    EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});

    CaseDir replaced("surface");
    uttest::replace_line(replaced / "cntl.dat", 2, "-1 2 1.0e6");
    uttest::write_file(replaced / "restart.srf", "");
    const uttest::RunResult ended = uttest::run_denied(replaced, ut::tsrf_main00, {"restart.srf"});
    EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
    EXPECT_EQ(snapshot(replaced / "restart.srf").first, 2);
}

// In month-by-month mode the month files of the outputs are written one month after the other, the
// month files of the inputs read: a month output that is a month input (SurfProp, the Sun data of
// a day), the file-name list itself, or a folder, and the Sun & Sky output named as the Sun data of
// a day, are refused before the first iteration, after a line naming each file and where it is
// given, and every file of the case folder is as it was, byte for byte.
TEST(SurfaceProgram, MonthOutputsNamedAsInputsOrFoldersAreRefusedBeforeTheFirstIteration) {
    const std::string at = " file \"./file_name\" line ";
    const struct {
        const char* what;
        std::size_t line; // the list's line of the output (from 0)
        const char* name;
        Lines named; // the lines that name the files: two that are one file, or a folder
    } cases[] = {
        {"the SurfTemp output named as the SurfProp data",
         17,
         "SurfProp.txt",
         {at + "10: SurfProp data (in) = SurfProp.txt (month 1 : data/m01/SurfProp.txt)",
          at + "18: SurfTemp data (out) = SurfProp.txt (month 1 : data/m01/SurfProp.txt)"}},
        {"the SurfTemp output named as the Sun data of a day",
         17,
         "d01/Sun.txt",
         {at + "8: Sun data (in) = Sun.txt (month 6 day 1 : data/m06/d01/Sun.txt)",
          at + "18: SurfTemp data (out) = d01/Sun.txt (month 6 : data/m06/d01/Sun.txt)"}},
        {"the heat output named as the file-name list",
         21,
         "../../file_name",
         {at + "22: heat (out) = ../../file_name (month 1 : data/m01/../../file_name)",
          " file-name list = ./file_name"}},
        {"the PatchSurfTemp output named as a folder",
         18,
         ".",
         {at + "19: PatchSurfTemp data (out) = . (month 1 : data/m01/.)"}},
        {"the Sun & Sky output named as the Sun data of a selected day",
         20,
         "data/m07/d11/Sun.txt",
         {at + "8: Sun data (in) = Sun.txt (month 7 day 11 : data/m07/d11/Sun.txt)",
          at + "21: Sun & Sky rad. (out) = data/m07/d11/Sun.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir("surface");
        make_month_tree(dir, 6, 8);
        uttest::replace_line(dir / "file_name", c.line, c.name);
        const Lines trailers{" (k3d_open_files_tsrf)", " (tsrf_main00)",
                             " ### abnormaly terminated"};
        const Lines report = c.named.size() == 1 ? uttest::folder_refusal(c.named[0], trailers)
                                                 : uttest::shared_file_refusal(c.named, trailers);
        expect_refused_before_the_first_iteration(dir, report, uttest::file_contents(dir.path()));
    }
}

// Group FILE_NAME of the list names files for the runs to read: the sample's tree properties
// (TreeProp.txt), and here a mist control file that the surface model never reads. An output named
// as one of them would overwrite it, whether or not this run reads it: it is refused before the
// first iteration, after a line naming the output and one naming the group's key at the group's
// line, and every file of the case folder is as it was, byte for byte. So is an output named as
// the stop file "EXIT", which the run looks for after every iteration: the run would stop after
// its first, and a user's own EXIT would be overwritten.
TEST(SurfaceProgram,
     OutputsNamedAsFilesOfGroupFileNameOrTheStopFileAreRefusedBeforeTheFirstIteration) {
    const std::string at = " file \"./file_name\" line ";
    const uttest::SharedFileCase cases[] = {
        {"the heat output named as the tree properties",
         [](const CaseDir& d) { uttest::replace_line(d / "file_name", 21, "TreeProp.txt"); },
         {at + "22: heat (out) = TreeProp.txt", at + "27: FILE_NAME : TREEPROP = TreeProp.txt"}},
        {"the SurfTemp output named as a mist control file that this run does not read",
         [](const CaseDir& d) {
             uttest::write_file(d / "MistCntl.txt", "the mist model's control data\n");
             uttest::replace_line(d / "file_name", 26,
                                  "&FILE_NAME TREEPROP='TreeProp.txt', MSTCNTRL='MistCntl.txt' /");
             uttest::replace_line(d / "file_name", 17, "MistCntl.txt");
         },
         {at + "18: SurfTemp data (out) = MistCntl.txt",
          at + "27: FILE_NAME : MSTCNTRL = MistCntl.txt"}},
        {"the SurfTemp output named as the stop file",
         [](const CaseDir& d) {
             uttest::write_file(d / "EXIT", "the user's own stop file\n");
             uttest::replace_line(d / "file_name", 17, "EXIT");
         },
         {at + "18: SurfTemp data (out) = EXIT", " stop file = EXIT"}},
        {"the Sun & Sky output named as the stop file",
         [](const CaseDir& d) {
             uttest::write_file(d / "EXIT", "the user's own stop file\n");
             uttest::replace_line(d / "file_name", 20, "EXIT");
         },
         {at + "21: Sun & Sky rad. (out) = EXIT", " stop file = EXIT"}},
    };
    expect_refused_as_one_file(cases);
}

// In month-by-month mode the outputs go into the folder of the month to which each step's end
// counts, opened as the month comes, and so does the StHeat file, which is made there when it is
// missing. The month tree of the sample has the folders of January and June to August only: a
// first run of one step from 1 January leaves a snapshot, and a second, from 31 January 23:00
// (TIMES), runs one step, which ends at midnight and counts to January, or more, the second of
// which counts to February. One step runs as before. Two steps are refused before the first
// iteration, after the line naming February's SurfTemp file, because February's folder does not
// exist, and every file of the case folder is as it was; so is a StHeat file in a folder of its
// own in each month's folder (sth/StHeat.txt) that February's folder lacks, and a run that goes on
// to 1 March 01:00, whose last step counts to March, whose folder is there, and only the steps of
// the month in the middle to February.
TEST(SurfaceProgram, AMissingMonthFolderIsRefusedBeforeTheFirstIterationWhenTheRunReachesIt) {
    namespace fs = std::filesystem;
    const std::string at = " file \"./file_name\" line ";
    const Lines trailers{" (tsrf_check_outfiles)", " (tsrf_main01)", " (tsrf_main00)",
                         " ### abnormaly terminated"};
    const Lines february = uttest::missing_folder_refusal(
        at + "18: SurfTemp data (out) = SurfTemp.txt (month 2 : data/m02/SurfTemp.txt)", trailers);
    const auto make_folders = [](std::vector<std::string> folders) {
        return [folders](const CaseDir& d) {
            for (const std::string& f : folders) {
                fs::create_directories(d / f);
            }
        };
    };
    const struct {
        const char* what;
        std::function<void(const CaseDir&)> change; // before the first run
        int steps;                                  // of the second run
        const char* never_made;                     // the folder that the second run lacks
        Lines report;                               // the refusal, or none for a run that goes on
    } cases[] = {
        {"one step, which counts to January", [](const CaseDir&) {}, 1, "data/m02", {}},
        {"two steps, the second of which counts to February", [](const CaseDir&) {}, 2, "data/m02",
         february},
        {"February's StHeat folder missing",
         [&](const CaseDir& d) {
             make_folders({"data/m01/sth", "data/m02"})(d);
             uttest::replace_line(d / "file_name", 16, "sth/StHeat.txt");
         },
         2, "data/m02/sth",
         uttest::missing_folder_refusal(at + "17: StHeat data (in) = sth/StHeat.txt (month 2 : "
                                             "data/m02/sth/StHeat.txt)",
                                        trailers)},
        {"steps to 1 March 01:00, February's folder missing and March's there",
         make_folders({"data/m03"}), 674, "data/m02", february},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir("surface");
        make_month_tree(dir, 6, 8);
        c.change(dir);
        ASSERT_EQ(dir.run(surface_exe).status, 0) << uttest::read_file(dir / "log");
        uttest::replace_line(dir / "cntl.dat", 2, "1 " + std::to_string(1 + c.steps) + " 1.0e6");
        uttest::replace_line(
            dir / "cntl.dat", 34,
            "&TSRF_IO TIMES=2674800.0, CYCLEHR=24, OUT_INTRVL=3600, REWIND_OUTFILE=1 /");
        for (const char* f : {"log", "stdout.txt", "stderr.txt"}) {
            fs::remove(dir / f);
        }
        if (c.report.empty()) {
            const uttest::RunResult r = dir.run(surface_exe);
            EXPECT_EQ(r.status, 0) << uttest::read_file(dir / "log");
            const Lines log = uttest::read_lines(dir / "log");
            EXPECT_EQ(count_starting(log, "iter="), static_cast<std::size_t>(c.steps));
            EXPECT_EQ(log.back(), " %%% normaly terminated");
        } else {
            expect_refused_before_the_first_iteration(dir, c.report,
                                                      uttest::file_contents(dir.path()));
        }
        EXPECT_FALSE(fs::exists(dir / c.never_made));
    }
}

// Month-by-month data: a tree data/mMM/ of the sample's files for June to August, the Sun data
// of the selected days 1, 11 and 21 in data/mMM/dDD/. A first run of one step from 1 January
// leaves a snapshot; the second starts from it at 30 June 00:00 (TIMES) and runs two days. The
// set-up reads June, July and August in turn; the first step goes back to June, the step that
// starts on 1 July reads July. The output files switch month with the first row of July: the
// row of hour 24 of 30 June closes June's files, July's start with their header (also when the
// files are not rewound each cycle, REWIND_OUTFILE = 0).
TEST(SurfaceProgram, MonthByMonthDataTree) {
    namespace fs = std::filesystem;
    CaseDir dir("surface");
    const fs::path data = dir / "data";
    make_month_tree(dir, 6, 8);
    uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0) << uttest::read_file(dir / "log");

    uttest::replace_line(dir / "cntl.dat", 2, "1 49 1.0e6");
    uttest::replace_line(
        dir / "cntl.dat", 34,
        "&TSRF_IO TIMES=15552000.0, CYCLEHR=24, OUT_INTRVL=3600, REWIND_OUTFILE=0 /");
    fs::remove(dir / "log");
    r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0) << uttest::read_file(dir / "log");
    const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));

    // Inputs: June, July, August at set-up; June again at the first step; July on 1 July.
    Lines opened;
    for (const std::string& l : log) {
        if (l.rfind("%%% open file=", 0) == 0 && l.rfind("%%% open file = ", 0) != 0) {
            opened.push_back(l.substr(14));
        }
    }
    Lines expected;
    for (const char* month : {"m06", "m07", "m08", "m06", "m07"}) {
        for (const char* f :
             {"SurfProp.txt", "TreeData.txt", "Building.txt", "RmHeat.txt", "WaterTemp.txt"}) {
            expected.push_back(std::string("data/") + month + "/" + f);
        }
    }
    EXPECT_EQ(opened, expected);
    // The Sun data of 21 June and 1 July for 30 June, then of 11 July from 1 July on.
    Lines sun;
    for (const std::string& l : log) {
        if (l.rfind("%%% open file = ", 0) == 0) {
            sun.push_back(l.substr(16));
        }
    }
    EXPECT_EQ(sun, (Lines{"data/m06/d21/Sun.txt", "data/m07/d01/Sun.txt", "data/m07/d11/Sun.txt"}));

    for (const char* f : {"SurfTemp.txt", "PatchSurfTemp.txt", "BldLoad.txt", "heat.txt"}) {
        SCOPED_TRACE(f);
        const Lines june = uttest::read_lines(data / "m06" / f);
        const Lines july = uttest::read_lines(data / "m07" / f);
        ASSERT_GT(june.size(), 1U);
        ASSERT_GT(july.size(), 1U);
        EXPECT_EQ(june.front()[0], '#');
        EXPECT_EQ(july.front()[0], '#');
        EXPECT_EQ(june.size(), july.size()); // one day each
        // The hour of the rows: June's last is hour 24, July's first hour 1.
        auto hour = [&](const std::string& row) {
            std::istringstream in(row);
            int v[5] = {};
            for (int& x : v) {
                in >> x;
            }
            return std::string(f) == "PatchSurfTemp.txt" ? v[4]
                   : std::string(f) == "BldLoad.txt"     ? v[0]
                                                         : v[3];
        };
        EXPECT_EQ(hour(june.back()), 24);
        EXPECT_EQ(hour(july[1]), 1);
    }
    // The sun and sky lines carry month, day and hour of the day.
    const Lines sky = uttest::read_lines(dir / "SunSkyRad.txt");
    EXPECT_EQ(sky.front(),
              "### mn, dy, hr, normal-direct-solar-rad., scattered-solar-rad, atmos.-long-rad");
    EXPECT_TRUE(std::ranges::any_of(
        sky, [](const std::string& l) { return l.rfind("  7  1  0", 0) == 0; }));
}

// The tree data of a month: with the range of months June to July the set-up opens June's files,
// then the roll-over reads June's and July's in turn, July's staying in force (the step, on 1
// January, lies outside the range). A July file that gives tree 1 a denser crown changes the
// leaf temperatures of the step; a June file that does so changes nothing. A July file of the
// trees in another order ends the run.
TEST(SurfaceProgram, MonthTreeDataGiveTheLeafAreaDensities) {
    namespace fs = std::filesystem;
    const std::string denser = "TreeID lad a b c afact TreeCD\n1 6.0 2.0 2.0 1.0 1.0 1\n"
                               "2 2.0 2.0 2.0 0.3 0.8 2\n";
    const std::string swapped = "TreeID lad a b c afact TreeCD\n2 2.0 2.0 2.0 0.3 0.8 2\n"
                                "1 1.5 2.0 2.0 1.0 1.0 1\n";
    struct Run {
        int status;
        Lines log;
        Lines leaves; // the leaf-temperature lines
    };
    // One step from 1 January; June's and July's TreeData the sample's unless given.
    auto run = [&](const std::string* june, const std::string* july) {
        CaseDir dir("surface");
        make_month_tree(dir, 6, 7);
        if (june != nullptr) {
            uttest::write_file(dir / "data" / "m06" / "TreeData.txt", *june);
        }
        if (july != nullptr) {
            uttest::write_file(dir / "data" / "m07" / "TreeData.txt", *july);
        }
        Run r;
        r.status = dir.run(surface_exe).status;
        r.log = uttest::squeeze(uttest::read_lines(dir / "log"));
        for (const std::string& l : r.log) {
            if (l.rfind("min.&max. leaf-temp.", 0) == 0) {
                r.leaves.push_back(l);
            }
        }
        return r;
    };
    const Run sample = run(nullptr, nullptr);
    ASSERT_EQ(sample.status, 0);
    ASSERT_EQ(sample.leaves.size(), 1U);
    EXPECT_TRUE(contains(sample.log, "%%% open file=data/m07/TreeData.txt"));
    const Run dense_july = run(nullptr, &denser);
    ASSERT_EQ(dense_july.status, 0);
    EXPECT_NE(dense_july.leaves, sample.leaves);
    const Run dense_june = run(&denser, nullptr);
    ASSERT_EQ(dense_june.status, 0);
    EXPECT_EQ(dense_june.leaves, sample.leaves);

    const Run other_order = run(nullptr, &swapped);
    EXPECT_EQ(other_order.status, 231);
    uttest::expect_report_at_end(other_order.log,
                                 {"### error : invalid multi-day data",
                                  "(jmk3_module_treedat)(read_treedat)", "(tsrf_prep_monthly)",
                                  "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"},
                                 "other order");
}

// Without simple leaf layers the trees take their radiation from the exchange between patch
// groups, long-wave and short-wave: a case without the short-wave exchange stops at set-up.
TEST(SurfaceProgram, TreesWithoutRadiationExchangeStopTheSetUp) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 35, "&TSRF_RADDAT LCRADL=1 /"); // the sample's
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("### program error -1- (tsrf_prep_init)"), std::string::npos) << r.out;
}

// The flow run of examples/box takes the model's SurfTemp rows of its case hour (14:00) as its
// surface data and the heat file (empty without buildings) as its heat sources.
TEST(SurfaceProgram, FlowRunReadsTheSurfaceFiles) {
    CaseDir surface("surface");
    ASSERT_EQ(surface.run(surface_exe).status, 0);
    CaseDir flow("box");
    std::filesystem::copy_file(surface / "SurfTemp.txt", flow / "surftemp.txt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(surface / "heat.txt", flow / "heat.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const uttest::RunResult r = flow.run();
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(flow / "log");
    const Lines log = uttest::read_lines(flow / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_TRUE(contains(log, " SurfTemp file (in)        : surftemp.txt"));
    // The surface-flux file lists the cells whose surfaces exchange heat: every cell with a
    // SurfTemp row of 14:00 outside the building.
    const Lines flux = uttest::read_lines(flow / "flux.txt");
    ASSERT_FALSE(flux.empty());
    EXPECT_GT(count_starting(flux, "    1    2    0"), 0U);
    // The crowns of the two trees.
    EXPECT_GT(count_starting(flux, "    1    1    1"), 0U);
    EXPECT_GT(count_starting(flux, "    1    3    1"), 0U);
}

// The rows of building `id` in a BldLoad file.
std::vector<LoadRow> rows_of(const std::filesystem::path& file, int id) {
    std::vector<LoadRow> rows;
    for (const LoadRow& r : load_rows(file)) {
        if (r.id == id) {
            rows.push_back(r);
        }
    }
    return rows;
}

// Month-by-month Building data that change the air-conditioned fraction of both buildings, now
// of 100 m2 each: June 0, July 0.5, August 1. A run from 30 June 18:00 to 1 July 07:00 and one
// from 31 July 18:00 to 1 August 07:00 (each continuing the snapshot of the one before, TIMES
// setting its start) cross each month's first midnight. The night air conditioning of the
// first block holds 18..30 deg C here, a range that its rooms lie in at night, so that over
// each midnight both rooms keep their temperature (within 0.5 K) and no hour of these warm
// nights asks for heating.
TEST(SurfaceProgram, ANewConditionedFractionKeepsTheRoomTemperature) {
    CaseDir dir("surface");
    make_month_tree(dir, 6, 8);
    const char* const fraction[] = {"0", "0.5", "1"};
    for (int k = 0; k < 3; ++k) {
        const std::filesystem::path month = dir / "data" / ("m0" + std::to_string(6 + k));
        const std::string f = fraction[k];
        uttest::write_file(month / "Building.txt",
                           "BldID BldCD Strct floor area acflr shf cop noexch\n1 1 2 1 100.0 " + f +
                               " 0.8 3.0 0\n2 1 1 1 100.0 " + f + " 0.8 3.0 0\n");
        // The cooling set-point of the first block's key (1, 2), the last item, 30 deg C.
        std::string rmheat;
        for (const std::string& line : uttest::read_lines(month / "RmHeat.txt")) {
            std::istringstream in(line);
            int hour = 0, code = 0, strct = 0;
            const bool first_block = in >> hour >> code >> strct && strct == 2;
            rmheat +=
                (first_block ? line.substr(0, line.find_last_of(' ')) + " 30.0" : line) + "\n";
        }
        uttest::write_file(month / "RmHeat.txt", rmheat);
    }
    ASSERT_EQ(dir.run(surface_exe).status, 0) << uttest::read_file(dir / "log");

    const struct {
        const char* iterations;
        const char* start; // [s]: 30 June and 31 July, 18:00
        const char* before;
        const char* after;
    } runs[] = {{"1 13 1.0e6", "15616800.0", "m06", "m07"},
                {"13 26 1.0e6", "18295200.0", "m07", "m08"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.after);
        uttest::replace_line(dir / "cntl.dat", 2, run.iterations);
        uttest::replace_line(dir / "cntl.dat", 34,
                             std::string("&TSRF_IO TIMES=") + run.start +
                                 ", CYCLEHR=24, OUT_INTRVL=3600, REWIND_OUTFILE=0 /");
        const uttest::RunResult r = dir.run(surface_exe);
        ASSERT_EQ(r.status, 0) << uttest::read_file(dir / "log");
        for (const int id : {1, 2}) {
            SCOPED_TRACE(id);
            const std::vector<LoadRow> before =
                rows_of(dir / "data" / run.before / "BldLoad.txt", id);
            const std::vector<LoadRow> after =
                rows_of(dir / "data" / run.after / "BldLoad.txt", id);
            ASSERT_FALSE(before.empty());
            ASSERT_FALSE(after.empty());
            ASSERT_EQ(before.back().hour, 24);
            ASSERT_EQ(after.front().hour, 1);
            EXPECT_NEAR(after.front().v[8], before.back().v[8], 0.5);
        }
        for (const char* month : {run.before, run.after}) {
            for (const LoadRow& row : load_rows(dir / "data" / month / "BldLoad.txt")) {
                SCOPED_TRACE(std::string(month) + " " + std::to_string(row.id) + " at " +
                             std::to_string(row.hour));
                EXPECT_TRUE(std::isfinite(row.v[10]));
                EXPECT_GE(row.v[10], 0.0);
                EXPECT_GT(row.v[8], 20.0);
                EXPECT_LT(row.v[8], 40.0);
            }
        }
    }
}

// The sample with simple leaf layers in place of the trees: a layer of a = 1.5 m2/m3, 1 m thick
// over the ground of column (1, 1) and one of a = 2, 0.3 m thick over column (1, 3), the
// long-wave exchanged between the patch groups and the short-wave not. Every step solves the
// leaf balance of both layers; at 13:00 the ground under them is cooler than without them, the
// more so under the denser layer, while the bare ground of the other columns is nearly as warm
// as without the layers.
TEST(SurfaceProgram, SimpleLeafLayersShadeTheirGround) {
    // Surface temperature [deg C] of every patch at 13:00 on day 2, and the console output.
    auto run = [](const std::string& layers, std::string& out) {
        CaseDir dir("surface");
        auto keep = [&](const char* file, auto&& wanted) {
            const Lines lines = uttest::read_lines(dir / file);
            std::string text;
            for (std::size_t n = 0; n < lines.size(); ++n) {
                if (n == 0 || wanted(lines[n])) {
                    text += lines[n] + "\n";
                }
            }
            uttest::write_file(dir / file, text);
        };
        // No trees: the tree patches go, with their groups and their shading, and so does
        // the ground patch 128, whose sunlit fractions count the crown of tree 1 as opaque.
        auto number = [](const std::string& line, int item) {
            std::istringstream in(line);
            int v = 0;
            for (int k = 0; k < item; ++k) {
                in >> v;
            }
            return v;
        };
        auto kept = [](int pid) { return pid < 200 && pid != 128; };
        keep("Patch.txt", [&](const std::string& l) { return kept(number(l, 2)); });
        keep("TreePatch.txt", [](const std::string&) { return false; });
        keep("PatchIndex.txt", [&](const std::string& l) { return kept(number(l, 2)); });
        keep("FormFactor.txt",
             [&](const std::string& l) { return kept(number(l, 2)) && kept(number(l, 4)); });
        keep("Sun.txt", [&](const std::string& l) { return kept(number(l, 3)); });
        uttest::write_file(dir / "TreeData.txt", "i j lad thick\n" + layers);
        uttest::replace_line(dir / "cntl.dat", 31,
                             "&TSRF_DATA LTRSMPL=.true., TMP_INIT_LAND=300.0, "
                             "TMP_INIT_BLDNG=303.0, HTRNS=11.6 /");
        uttest::replace_line(dir / "cntl.dat", 35, "&TSRF_RADDAT LCRADL=1, LCRADS=0 /");
        uttest::replace_line(dir / "cntl.dat", 36, "");
        const uttest::RunResult r = dir.run(surface_exe);
        EXPECT_EQ(r.status, 0) << uttest::read_file(dir / "log");
        out = r.out;
        std::map<int, double> temp;
        for (const std::string& row : uttest::read_lines(dir / "PatchSurfTemp.txt")) {
            std::istringstream in(row);
            int pid = 0, i = 0, j = 0, k = 0, hour = 0;
            double t = 0.0;
            if (in >> pid >> i >> j >> k >> hour >> t && hour == 13) {
                temp[pid] = t;
            }
        }
        return temp;
    };
    std::string out;
    const auto shaded = run("1 1 1.5 1.0\n1 3 2.0 0.3\n", out);
    EXPECT_NE(out.find("%%% normaly terminated"), std::string::npos);
    std::size_t balances = 0;
    for (std::size_t at = out.find(" loop of heat balance ="); at != std::string::npos;
         at = out.find(" loop of heat balance =", at + 1)) {
        ++balances;
    }
    EXPECT_EQ(balances, 2U * 48U); // one per layer and step
    const auto bare = run("", out);
    EXPECT_EQ(out.find("loop of heat balance"), std::string::npos);
    ASSERT_EQ(shaded.size(), 27U);
    ASSERT_EQ(bare.size(), 27U);
    EXPECT_LT(shaded.at(101), bare.at(101) - 3.0);
    EXPECT_LT(shaded.at(103), bare.at(103) - 1.0);
    EXPECT_LT(shaded.at(101), shaded.at(103));
    for (const int pid : {102, 104, 105, 106, 107, 108}) {
        EXPECT_NEAR(shaded.at(pid), bare.at(pid), 0.2) << pid;
    }
}

// The columns of the PatchSurfTemp rows of one hour, by PID: Temp, Rad_L, Rad_S, Sens, Lant,
// Area, SunTrn, Mist.
std::map<int, std::array<double, 8>> patch_rows(const std::filesystem::path& file, int hour) {
    std::map<int, std::array<double, 8>> rows;
    const Lines lines = uttest::read_lines(file);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::istringstream in(lines[n]);
        int pid = 0, i = 0, j = 0, k = 0, h = 0;
        std::array<double, 8> v{};
        in >> pid >> i >> j >> k >> h;
        for (double& x : v) {
            in >> x;
        }
        if (in && h == hour) {
            rows[pid] = v;
        }
    }
    return rows;
}

// Ground in a crown's shadow. The crown of tree 1 fills cell (1, 1, 1), 1 to 2 m above the
// ground of cell (1, 1), which two patches of one material share: 101, its southern half,
// whose sunlit fractions leave the crown out, and 128, its northern half, whose fractions count
// the crown as opaque (at solar noon its shadow covers all of 128). The canopy gives the shaded
// part of a patch the beam that passes the crown, never more than that part would get without
// the crown: 101 takes the whole beam, as if the crown cast no shadow; 128 takes the part of it
// that passes the crown. The step from 12:00 to 13:00 takes the noon sun (its rows are those of
// 13:00): the short-wave irradiance of the two patches (each a group of its own: Rad_S over the
// albedo 0.2) differs by more than a tenth of the beam on the ground, but by less than nine
// tenths of it, and 128 is the cooler. SunTrn is the beam that leaves the crown through its
// bottom face; ground patches show none.
TEST(SurfaceProgram, GroundInACrownsShadowTakesTheBeamThroughTheCrown) {
    CaseDir dir("surface");
    ASSERT_EQ(dir.run(surface_exe).status, 0) << uttest::read_file(dir / "log");
    const auto rows = patch_rows(dir / "PatchSurfTemp.txt", 13);
    ASSERT_EQ(rows.count(101), 1U);
    ASSERT_EQ(rows.count(128), 1U);
    ASSERT_EQ(rows.count(205), 1U);

    // The beam on the ground: the direct normal radiation of the step times the sine of the
    // sun's altitude at noon, 90 degrees - (LAT - SDECL) with the sample's LAT 35.7, SDECL 18.2.
    double direct = 0.0;
    for (const std::string& line : uttest::read_lines(dir / "SunSkyRad.txt")) {
        std::istringstream in(line);
        int hour = 0;
        if (in >> hour >> direct && hour == 13) {
            break;
        }
        direct = 0.0;
    }
    ASSERT_GT(direct, 100.0);
    const double pi = std::acos(-1.0);
    const double beam = direct * std::cos((35.7 - 18.2) * pi / 180.0);

    const auto& open = rows.at(101);
    const auto& shaded = rows.at(128);
    const double albedo = 0.2;
    const double less = (open[2] - shaded[2]) / albedo;
    EXPECT_GT(less, 0.1 * beam) << "the crown shades 128";
    EXPECT_LT(less, 0.9 * beam) << "128 takes the beam that passes the crown";
    EXPECT_LT(shaded[0], open[0] - 2.0);

    EXPECT_GT(rows.at(205)[6], 0.0);
    EXPECT_EQ(open[6], 0.0);
    EXPECT_EQ(shaded[6], 0.0);
}

} // namespace
