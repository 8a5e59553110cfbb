// Whole runs that cannot go on: each ends abnormally, never "normaly terminated", and leaves
// its reason in the run log as well as wherever its message goes.
#include "support/case_dir.hpp"
#include "support/own_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::read_lines;
using Lines = std::vector<std::string>;

// Line `index` (from 0) of the sample's control data.
void set_control_line(const CaseDir& c, std::size_t index, const std::string& text) {
    uttest::replace_line(c / "cntl.dat", index, text);
}

bool has_line(const Lines& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The last lines of the log equal `tail`.
void expect_log_ends_with(const Lines& log, const Lines& tail) {
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(Lines(log.end() - static_cast<long>(tail.size()), log.end()), tail);
}

// The log holds the lines of `report` one after the other.
void expect_log_holds(const Lines& log, const Lines& report) {
    EXPECT_NE(std::search(log.begin(), log.end(), report.begin(), report.end()), log.end());
}

// The stops that write to standard output or error (a solver's argument check, the multigrid
// path, a control-data file that cannot be read) leave the same lines at the end of the log.
TEST(FailingRuns, StopsLeaveTheirLinesInTheLog) {
    const struct {
        const char* what;
        std::size_t line;
        const char* text;
        int status;
        Lines console; // standard output, then standard error, as the log ends
    } cases[] = {
        {"an infinite initial momentum meets the argument check of the implicit solver's "
         "preparation",
         14,
         "1.7e308 0.0 0.0  uini,vini,wini",
         231,
         {" ### interface error -3- (k3d_bcgstb_pre)", "STOP 999"}},
        {"the multigrid path",
         29,
         "1 0.001 10.0  iamg,dumpp,veldmp",
         1,
         {" ### error : amg solver not available"}},
        {"a control-data value that cannot be read",
         2,
         "-1 ten 1.0e6  iters,itere,timee",
         2,
         {"input error: file \"cntl.dat\" line 3: expected an integer, found \"ten\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        if (c.status == 231) {
            set_control_line(dir, 7, "-1 1 1  intstp,intacr,intprs");
        }
        set_control_line(dir, c.line, c.text);
        const auto r = dir.run();
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const Lines log = read_lines(dir / "log");
        expect_log_ends_with(log, c.console);
        EXPECT_FALSE(has_line(log, " %%% normaly terminated"));
        // Standard output and error keep their lines.
        std::string console = r.out + r.err;
        for (const std::string& line : c.console) {
            EXPECT_NE(console.find(line + "\n"), std::string::npos) << line;
        }
        // The stops send the user to the run log, on standard error only; an input error's one
        // line already names the file at fault.
        const std::string see = "see the run log \"log\" for the reason of the end";
        EXPECT_EQ(r.err.find(see + "\n") != std::string::npos, c.status != 2) << r.err;
        EXPECT_FALSE(has_line(log, see));
    }
}

// A negative leaf-area density (a canopy that pushes the air, speeding the flow up step after
// step) is refused at input, naming the file, the line, the cell and the value.
TEST(FailingRuns, NegativeLeafAreaDensityIsRefused) {
    CaseDir c;
    uttest::write_file(c / "lad.txt", " i j k lad\n1 1 0 0.5\n2 2 1 -5\n");
    const auto r = c.run();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
    const Lines log = read_lines(c / "log");
    const Lines report = {" ### error : data error in Lad file",
                          " file = lad.txt, line = 3",
                          " i,j,k= 2 2 2",
                          " lad = -5.0",
                          " leaf-area density < 0",
                          " (kpc_read_lad)"};
    expect_log_holds(log, report);
    EXPECT_FALSE(has_line(log, " %%% normaly terminated"));
    EXPECT_TRUE(has_line(log, " ### abnormaly terminated"));
}

// A step size that collapses ends the run at that step, naming it and the cell that set it,
// before the step's result and restart files. Here the lid of the cavity moves at 1e10 m/s:
// the first step, from rest, takes dtmax (1 s); the second, with the air beside the lid
// dragged to that speed, is 3e-9 s, below 1e-6 of the largest step the run has taken.
TEST(FailingRuns, CollapsingStepEndsTheRun) {
    CaseDir c("cavity");
    uttest::replace_line(c / "bc.dat", 20, "1.0e10 0.0 0.0 300.0 0.0");
    const auto r = c.run();
    EXPECT_EQ(r.status, 231);
    const Lines log = read_lines(c / "log");
    ASSERT_GE(log.size(), 8u);
    const Lines tail(log.end() - 8, log.end());
    EXPECT_EQ(tail[0], " ### error : time step below its floor (k3d_chk_delt)");
    EXPECT_EQ(tail[1].rfind(" iter,delta-t =  2 3.22876", 0), 0u) << tail[1];
    const Lines rest(tail.begin() + 2, tail.end());
    EXPECT_EQ(rest, (Lines{" floor :  1.0E-06 * largest step =  1.0E-06",
                           " set by cell i,j,k =  8 1 8", " (k3d_chk_delt)", " (k3d_main01)",
                           " (k3d_main00)", " ### abnormaly terminated"}));
    EXPECT_TRUE(
        has_line(log, "*** iter=(         1), time=( 1.00000E+00), delta-t=( 1.00000E+00)"));
    EXPECT_TRUE(uttest::read_file(c / "restart.out").empty());
    EXPECT_TRUE(uttest::read_file(c / "out1.txt").empty());
}

// A solid temperature that is no longer finite ends the run at its step, naming the field and
// the cell, before the step's result, restart and history files: here the solid conduction
// starts the building at 1e308 K against walls held at 295 K, and its first step overflows.
TEST(FailingRuns, SolidTemperatureNotFiniteEndsTheRun) {
    CaseDir c;
    uttest::replace_line(c / "bc.dat", 34, "2 1 1 2 2");
    std::string cntl = uttest::read_file(c / "cntl.dat");
    cntl += "&SOLID CALSLD=T, TMP=1.0e308, RHO=2000.0, CP=800.0, RMD=1.5 /\n";
    uttest::write_file(c / "cntl.dat", cntl);
    const auto r = c.run();
    EXPECT_EQ(r.status, 231);
    const Lines log = read_lines(c / "log");
    const Lines report = {" ### error : field not finite (k3d_chk_finite)",
                          " iter =  1",
                          " field = tsld",
                          " i,j,k =  2 2 1",
                          " value =  -Infinity",
                          " (k3d_chk_finite)",
                          " (k3d_main01)",
                          " (k3d_main00)",
                          " ### abnormaly terminated"};
    expect_log_ends_with(log, report);
    for (const char* f : {"restart.out", "out1.txt", "history.out"}) {
        EXPECT_TRUE(uttest::read_file(c / f).empty()) << f;
    }
}

// With the k-epsilon model an initial epsilon of 0 (an infinite eddy viscosity) is refused at
// input with both values.
TEST(FailingRuns, KEpsilonStartWithoutDissipationIsRefused) {
    CaseDir c;
    set_control_line(c, 5, "1 1  ltemp,lturb");
    set_control_line(c, 15, "0.1 0.0  akini,aeini");
    const auto r = c.run();
    EXPECT_EQ(r.status, 231);
    const Lines log = read_lines(c / "log");
    const Lines report = {" ### data error (k3d_read_cntdat)", " akini,aeini =  0.1 0.0",
                          " (k3d_read_cntdat)"};
    expect_log_holds(log, report);
    EXPECT_TRUE(has_line(log, " ### abnormaly terminated"));
}

// A heat source of 1e300 W/m3 in the one-step box: the air of its cell heats to 8e296 K, its
// density falls accordingly and the speed there, finite, has a square beyond the largest real:
// the monitor's speed is not finite, and the run ends at that step naming it, before the
// step's result, surface-flux, restart and history files.
TEST(FailingRuns, MonitorValueNotFiniteEndsTheRun) {
    CaseDir c;
    set_control_line(c, 2, "-1 1 1.0e6  iters,itere,timee");
    uttest::replace_line(c / "heat.txt", 1, "1 1 0 14 1.0e300 0.0 0.0 0.0");
    const auto r = c.run();
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const Lines log = read_lines(c / "log");
    expect_log_ends_with(log, {" ### error : monitor value not finite (k3d_chk_monitor)",
                               " iter =  1", " monitor = max. vel.", " i,j,k =  1 1 1",
                               " value =  Infinity", " (k3d_chk_monitor)", " (k3d_main01)",
                               " (k3d_main00)", " ### abnormaly terminated"});
    // The residual line of the step is there, with the temperature's norm finite.
    const Lines resid = uttest::lines_starting(log, "resid(mean)=         1");
    ASSERT_EQ(resid.size(), 1u);
    EXPECT_EQ(resid[0].substr(38, 16), "  1.32965792+296") << resid[0];
    for (const char* f : {"restart.out", "out1.txt", "flux.txt", "history.out"}) {
        EXPECT_TRUE(uttest::read_file(c / f).empty()) << f;
    }
}

// Residuals that are finite but whose squares overflow a real print their norms, not
// "Infinity": a heat source of 1e300 W/m3 in the street canyon (temperature, implicit), and an
// initial epsilon of 1e-300 in the stable boundary layer (momentum and epsilon, explicit).
TEST(FailingRuns, HugeResidualsPrintTheirNorms) {
    const struct {
        const char* what;
        const char* sample;
        std::function<void(const CaseDir&)> edit;
        std::vector<std::pair<std::size_t, std::string>> columns; // equation index, value
    } cases[] = {
        {"a heat source of 1e300 W/m3",
         "canyon",
         [](const CaseDir& c) {
             set_control_line(c, 2, "-1 1 300.0  iters,itere,timee");
             uttest::replace_line(
                 c / "heat.txt", 1876,
                 "  25    1   0    14   1.0000E+300   0.0000E+00  -5.3377E-01  -1.9779E-02");
         },
         {{1, "1.93614687+295"}}},
        {"an initial epsilon of 1e-300",
         "stablebl",
         [](const CaseDir& c) {
             set_control_line(c, 2, "-1 1 100000.0  iters,itere,timee");
             set_control_line(c, 15, "0.3 1.0e-300  akini,aeini");
         },
         {{3, "1.35797634+298"}, {5, "2.90891663+295"}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c(k.sample,
                  std::string(k.sample) == "canyon" ? UT_EXAMPLES_DIR : uttest::test_cases_dir);
        k.edit(c);
        c.run();
        const Lines resid = uttest::lines_starting(read_lines(c / "log"), "resid(mean)=         1");
        ASSERT_EQ(resid.size(), 1u);
        for (const auto& [e, value] : k.columns) {
            EXPECT_EQ(resid[0].substr(22 + 16 * e, 16), "  " + value) << resid[0];
        }
        EXPECT_EQ(resid[0].find("Infinity"), std::string::npos) << resid[0];
    }
}

// Runs whose outputs cannot be written (a full disk; here a file-size limit, under which a write
// past the limit fails as it does on a full disk): the first write that fails ends the run
// abnormally, naming the file and the system's reason on standard error, and the run never
// reports success.

// The step of the last line "output restart file : iter,time = " of the log before its
// `skip` last such lines; -1 when there is none.
int restart_step(const Lines& log, std::size_t skip) {
    const Lines lines = uttest::lines_starting(log, " output restart file : iter,time = ");
    if (lines.size() <= skip) {
        return -1;
    }
    const std::string& line = lines[lines.size() - 1 - skip];
    return std::stoi(line.substr(std::string(" output restart file : iter,time = ").size()));
}

// examples/box run for up to 2000 steps with 64 KiB or 200 KiB per file: the first of its
// outputs to reach the limit ends the run.
TEST(OutputFailures, AWriteThatFailsEndsTheRunAndNamesTheFile) {
    const struct {
        const char* file;       // the output that reaches the limit first
        const char* schedule;   // line 4: the restart dumps
        const char* out_intrvl; // the results' interval
        std::uint64_t limit;
    } cases[] = {
        {"out1.txt", "5 5 2000 0", "5", 200 * 1024},
        {"restart.out", "1 1 2000 0", "5", 64 * 1024},
        {"log", "-999 5 -999 0", "100000", 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDir dir;
        uttest::replace_line(dir / "cntl.dat", 2, "-1 2000 1.0e6  iters,itere,timee");
        uttest::replace_line(dir / "cntl.dat", 3, std::string(c.schedule) + "  trstps,...");
        uttest::replace_line(dir / "cntl.dat", 36,
                             std::string("&CFD_OUTPUT OUT_BINARY=.false., CYCLE=86400, "
                                         "OUT_START=0, OUT_INTRVL=") +
                                 c.out_intrvl + " /");
        const auto r = dir.run_with_file_limit(c.limit);
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const std::string reason =
            std::string("### error : file \"") + c.file + "\" cannot be written : File too large";
        EXPECT_EQ(r.err.rfind(reason + "\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
        EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
        const Lines log = read_lines(dir / "log");
        EXPECT_FALSE(has_line(log, " %%% normaly terminated"));
        // No last line -1, -1 of a normal end in the progress file.
        const Lines progress = read_lines(dir / "progress.log");
        ASSERT_FALSE(progress.empty());
        EXPECT_FALSE(progress.back().ends_with("-1")) << progress.back();
        const std::string see = "see the run log \"log\" for the reason of the end";
        if (std::string(c.file) == "log") {
            // The log is the file that failed: standard error alone holds the reason.
            EXPECT_EQ(r.err.find(see), std::string::npos) << r.err;
            EXPECT_EQ(std::filesystem::file_size(dir / "log"), c.limit);
        } else {
            EXPECT_NE(r.err.find(see), std::string::npos) << r.err;
            ASSERT_GE(log.size(), 3u);
            EXPECT_EQ(Lines(log.end() - 3, log.end()),
                      (Lines{" " + reason, " (k3d_main00)", " ### abnormaly terminated"}));
        }
    }
}

// examples/box under a file-size limit 1 byte and 12 bytes below its full log, the largest file
// it writes: the log's last line " %%% normaly terminated" cannot be written whole. The run ends
// abnormally; neither the log nor the console says that it ended normally, the log ends where it
// stood before that line, and the progress file has no last line -1, -1 of a normal end.
TEST(OutputFailures, ALastLineThatCannotBeWrittenLeavesNoNormalEnd) {
    CaseDir full;
    ASSERT_EQ(full.run().status, 0);
    const std::string full_log = uttest::read_file(full / "log");
    const std::string end_line = " %%% normaly terminated\n";
    ASSERT_EQ(full_log.substr(full_log.size() - end_line.size()), end_line);
    for (const char* other :
         {"out1.txt", "flux.txt", "restart.out", "history.out", "progress.log", "stdout.txt"}) {
        ASSERT_LT(std::filesystem::file_size(full / other) + 12, full_log.size()) << other;
    }
    for (const std::uint64_t below : {1u, 12u}) {
        SCOPED_TRACE(below);
        CaseDir dir;
        const auto r = dir.run_with_file_limit(full_log.size() - below);
        uttest::expect_last_log_line_taken_back(r, dir / "log", full_log.size() - end_line.size());
        const Lines progress = read_lines(dir / "progress.log");
        ASSERT_FALSE(progress.empty());
        EXPECT_FALSE(progress.back().ends_with("-1")) << progress.back();
    }
}

// A real file-size limit (a shell's "ulimit -f", a batch system's), under which the system kills
// a process that writes past it unless the process ignores the signal: examples/box under a limit
// one byte below its full log and under 4000 bytes, with the signal at its default as a shell
// leaves it. The run is not killed: the write past the limit fails, the run ends abnormally
// naming the log, and nothing says that it ended normally.
TEST(OutputFailures, ARealFileSizeLimitFailsAWriteInsteadOfKillingTheRun) {
    CaseDir full;
    ASSERT_EQ(full.run().status, 0);
    const std::uintmax_t log_size = std::filesystem::file_size(full / "log");
    for (const std::uintmax_t limit : {log_size - 1, std::uintmax_t{4000}}) {
        SCOPED_TRACE(limit);
        CaseDir dir;
        const auto r =
            dir.run_with_file_limit(limit, UT_EXE_PATH, uttest::SizeLimitSignal::default_action);
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("### error : file \"log\" cannot be written : File too large\n", 0),
                  0u)
            << r.err;
        EXPECT_EQ(r.out.find("%%% normaly"), std::string::npos) << r.out;
        EXPECT_EQ(uttest::read_file(dir / "log").find("%%% normaly"), std::string::npos);
        // No last line -1, -1 of a normal end in the progress file (empty when the log failed
        // before the first step).
        for (const std::string& line : read_lines(dir / "progress.log")) {
            EXPECT_FALSE(line.ends_with("-1")) << line;
        }
    }
}

// A run refused at input in the folder of an earlier run that ended normally: the progress file,
// whose last line -1, -1 said that the earlier run ended normally, is emptied before any input
// can be refused, so that a script that watches it does not take the refused run for a success.
TEST(OutputFailures, ARunRefusedAtInputLeavesNoEndLineOfTheRunBefore) {
    const struct {
        const char* what;
        std::function<void(const CaseDir&)> change;
    } cases[] = {
        {"the control data's first line",
         [](const CaseDir& d) { set_control_line(d, 0, "x y z"); }},
        {"a grid file that is missing",
         [](const CaseDir& d) { std::filesystem::remove(d / "grid.dat"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        ASSERT_EQ(dir.run().status, 0);
        const Lines before = read_lines(dir / "progress.log");
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(before.back().ends_with("-1")) << before.back();
        c.change(dir);
        const auto r = dir.run();
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(uttest::read_file(dir / "progress.log"), "");
    }
}

// What the report of a refused progress file says after its name: that the file, whatever its
// name, is not a progress file; or that it is or may be another file of the run.
const std::string not_a_progress_file =
    "is not a progress file : a run empties only its own progress file";
const std::string own_file_rule =
    " : the progress file, emptied at the start of a run, must be a file of its own";

// A run whose progress file (line 15 of its list) is refused, untouched: status 2, and after the
// fifteen echo lines, the last one that of the progress file, the input error that names the
// list's line 15, the file as listed and `is`; every file of the case folder is as it was, byte
// for byte.
void expect_progress_file_refused(const CaseDir& dir, const std::string& listed,
                                  const std::string& is, const std::string& exe = UT_EXE_PATH) {
    const uttest::FileContents before = uttest::file_contents(dir.path());
    const auto r = dir.run(exe);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string report =
        "input error: file \"./file_name\" line 15: ProgressLog (out) = " + listed + " " + is;
    EXPECT_EQ(r.err, report + "\n");
    const Lines log = read_lines(dir / "log");
    EXPECT_EQ(log.size(), 16u);
    expect_log_ends_with(log, {" ProgressLog (out)         : " + listed, report});
    EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
}

// A progress file that is another file of the run (a file that the run reads and that FILE_NAME
// names, whether or not the run reads it, the mist's restart file and field output, the file-name
// list itself, the stop file) or that may be a file that the run makes by rule (a coarse dump of a
// start from a coarser mesh, a term budget's file: the switches that make them are not known yet)
// is refused without being touched (expect_progress_file_refused). One with contents of its own is
// no progress file, which is said first; an empty or absent one is refused by its name.
TEST(OutputFailures, AProgressFileThatIsAnotherFileOfTheRunIsRefusedUntouched) {
    // The file `name` with `text`.
    const auto write = [](const char* name, std::string text = std::string(4096, 'f')) {
        return [name, text](const CaseDir& d) { uttest::write_file(d / name, text); };
    };
    // The file `name` with `text`, and the list's group naming the mist's control file and `key`
    // = name.
    const auto write_named = [](const char* name, const char* key,
                                std::string text = std::string(4096, 'f')) {
        return [name, key, text](const CaseDir& d) {
            uttest::write_file(d / name, text);
            uttest::replace_line(d / "file_name", 17,
                                 std::string("  MSTCNTRL = 'mist.ctl', ") + key + " = './" + name +
                                     "',");
        };
    };
    // A start from a coarser mesh, with the coarse dump restart.in0000 holding `text`.
    const auto coarse_dump = [](std::string text) {
        return [text](const CaseDir& d) {
            uttest::write_file(d / "restart.in0000", text);
            set_control_line(d, 2, "0 3 1.0e6");
        };
    };
    // The term budget of momentum, with its file eachvel0000 holding `text` (none: absent).
    const auto budget_file = [](std::optional<std::string> text) {
        return [text](const CaseDir& d) {
            if (text) {
                uttest::write_file(d / "eachvel0000", *text);
            }
            set_control_line(d, 37, "&EACHTRM VELOUT=.true. /");
        };
    };
    const auto nothing = [](const CaseDir&) {};
    const struct {
        const char* sample;
        const char* progress; // line 15 of the list
        std::function<void(const CaseDir&)> change;
        std::string is; // what the progress file is or may be
    } cases[] = {
        {"mist", "mist.ctl", nothing, not_a_progress_file},
        {"room", "radview.bin", nothing, not_a_progress_file},
        {"room", "./radface.txt", nothing, not_a_progress_file},
        {"mist", "restart_mst_", write("restart_mst_"), not_a_progress_file},
        {"mist", "restart_mst_", write("restart_mst_", ""),
         "is one file with FILE_NAME : MSTRSTRT = ./restart_mst_ (line 17)" + own_file_rule},
        {"mist", "restart_mst_", nothing,
         "is one file with FILE_NAME : MSTRSTRT = ./restart_mst_ (line 17)" + own_file_rule},
        {"mist", "mist_start", write_named("mist_start", "MSTINIT"), not_a_progress_file},
        {"mist", "mist_start", write_named("mist_start", "MSTINIT", ""),
         "is one file with FILE_NAME : MSTINIT = ./mist_start (line 17)" + own_file_rule},
        {"mist", "file_name", nothing, not_a_progress_file},
        {"mist", "TreeProp.txt", write_named("TreeProp.txt", "TREEPROP"), not_a_progress_file},
        {"mist", "TreeProp.txt", write_named("TreeProp.txt", "TREEPROP", ""),
         "is one file with FILE_NAME : TREEPROP = ./TreeProp.txt (line 17)" + own_file_rule},
        {"mist", "out_mst_", write("out_mst_"), not_a_progress_file},
        {"mist", "out_mst_", nothing,
         "is one file with FILE_NAME : MSTOUT = ./out_mst_ (line 17)" + own_file_rule},
        {"box", "EXIT", nothing, "is one file with stop file = EXIT" + own_file_rule},
        {"box", "EXIT", write("EXIT", ""), "is one file with stop file = EXIT" + own_file_rule},
        {"box", "EXIT", write("EXIT", "stop\n"), not_a_progress_file},
        {"box", "restart.in0000", coarse_dump(std::string(4096, 'd')), not_a_progress_file},
        {"box", "restart.in0000", coarse_dump(""),
         "may be a coarse dump of restart/initial file (in) = restart.in" + own_file_rule},
        {"box", "./eachvel0000", budget_file(std::string(4096, 'v')), not_a_progress_file},
        {"box", "./eachvel0000", budget_file(std::nullopt),
         "may be a term-budget file eachvel + process number" + own_file_rule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + ", " + c.progress + ", " + c.is);
        CaseDir dir(c.sample);
        c.change(dir);
        uttest::replace_line(dir / "file_name", 14, c.progress);
        expect_progress_file_refused(dir, c.progress, c.is);
    }
}

// A list that names at line 15 a file that is no progress file, whatever its name: the surface
// model's list, whose line 15 is its building table, or a link to a coarse dump of a start from a
// coarser mesh, or a text or a record file of the user's, is refused untouched
// (expect_progress_file_refused): the run empties only a progress file of its own.
TEST(OutputFailures, AProgressFileThatIsNoProgressFileIsRefusedUntouched) {
    namespace fs = std::filesystem;
    CaseDir coarse;
    ASSERT_EQ(coarse.run().status, 0);
    // A start from the coarse run's dump restart.in0000, which `link` links to as "lnk".
    const auto link_to_coarse_dump = [&coarse](const std::function<void(const CaseDir&)>& link) {
        return [&coarse, link](const CaseDir& d) {
            fs::copy_file(coarse / "restart.out", d / "restart.in0000");
            set_control_line(d, 2, "0 3 1.0e6");
            link(d);
        };
    };
    const struct {
        const char* what;
        const char* sample;
        const char* progress; // line 15 of the list
        std::function<void(const CaseDir&)> change;
    } cases[] = {
        {"the surface model's list, whose line 15 is its Building data", "surface", "Building.txt",
         [](const CaseDir&) {}},
        {"a symbolic link to a coarse dump", "box", "lnk",
         link_to_coarse_dump(
             [](const CaseDir& d) { fs::create_symlink("restart.in0000", d / "lnk"); })},
        {"a hard link to a coarse dump", "box", "lnk", link_to_coarse_dump([](const CaseDir& d) {
             fs::create_hard_link(d / "restart.in0000", d / "lnk");
         })},
        {"a text file", "box", "notes.txt",
         [](const CaseDir& d) { uttest::write_file(d / "notes.txt", "the user's notes\n"); }},
        {"a record file", "box", "./saved/history.out",
         [&coarse](const CaseDir& d) {
             fs::create_directory(d / "saved");
             fs::copy_file(coarse / "history.out", d / "saved" / "history.out");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir(c.sample);
        c.change(dir);
        uttest::replace_line(dir / "file_name", 14, c.progress);
        expect_progress_file_refused(dir, c.progress, not_a_progress_file);
    }
}

// A progress file is emptied at the start of a run, before any input can be refused, as before:
// an earlier run's, an empty one, and one that a run ended in its first write, through a link too.
TEST(OutputFailures, AProgressFileIsEmptiedBeforeAnyInputIsRefused) {
    CaseDir earlier;
    ASSERT_EQ(earlier.run().status, 0);
    const std::string earlier_run = uttest::read_file(earlier / "progress.log");
    ASSERT_FALSE(earlier_run.empty());
    const struct {
        const char* what;
        std::string text;
        const char* progress; // line 15 of the list
    } cases[] = {
        {"an earlier run's", earlier_run, "progress.log"},
        {"an empty one", "", "progress.log"},
        {"one cut in its first line", earlier_run.substr(0, 17), "progress.log"},
        {"an earlier run's through a link", earlier_run, "progress.lnk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        uttest::write_file(dir / "progress.log", c.text);
        std::filesystem::create_symlink("progress.log", dir / "progress.lnk");
        uttest::replace_line(dir / "file_name", 14, c.progress);
        set_control_line(dir, 0, "x y z");
        const auto r = dir.run();
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("input error: file \"cntl.dat\" line 1:", 0), 0u) << r.err;
        EXPECT_EQ(uttest::read_file(dir / "progress.log"), "");
    }
}

// A run without the mist checks the files it writes before its first step too: a file of the
// table that is a coarse dump of its start from a coarser mesh (here from the sample's own dumps,
// ndv = 1), or one of the term budget's files, is refused there, after a line for each of the two
// files, and every file of the case folder is as it was, byte for byte.
TEST(OutputFailures, AnOutputThatIsAFileTheRunReadsOrWritesByRuleIsRefusedBeforeTheFirstStep) {
    CaseDir coarse;
    ASSERT_EQ(coarse.run().status, 0);
    const std::string at = " file \"./file_name\" line ";
    // Group EACHTRM `group` in the control data and line `index` (from 0) of the list `name`.
    const auto budget_and_slot = [](const char* group, std::size_t index, const char* name) {
        return [=](const CaseDir& d) {
            set_control_line(d, 37, group);
            uttest::replace_line(d / "file_name", index, name);
        };
    };
    const uttest::SharedFileCase cases[] = {
        {"the result file named as the coarse dump",
         [&coarse](const CaseDir& d) {
             std::filesystem::copy_file(coarse / "restart.out", d / "restart.in0000");
             set_control_line(d, 2, "0 3 1.0e6");
             uttest::replace_line(d / "file_name", 12, "restart.in0000");
         },
         {at + "13: out1 file (out) = restart.in0000",
          at + "4: restart/initial file (in) = restart.in (its coarse dump restart.in0000)"}},
        {"the result file named as the momentum budget's file",
         budget_and_slot("&EACHTRM VELOUT=.true. /", 12, "eachvel0000"),
         {at + "13: out1 file (out) = eachvel0000",
          " file \"cntl.dat\" line 38: EACHTRM : VELOUT = T (its file eachvel0000)"}},
        {"the history file named as the temperature budget's second file",
         budget_and_slot("&EACHTRM VELOUT=F, TMPOUT=T /", 5, "./eachaux0000"),
         {at + "6: history file (out) = ./eachaux0000",
          " file \"cntl.dat\" line 38: EACHTRM : TMPOUT = T (its file eachaux0000)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        c.change(dir);
        const uttest::FileContents before = uttest::file_contents(dir.path());
        const auto r = dir.run();
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const Lines log = read_lines(dir / "log");
        expect_log_ends_with(log,
                             uttest::shared_file_refusal(c.named, {" (k3d_main01)", " (k3d_main00)",
                                                                   " ### abnormaly terminated"}));
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.starts_with("*** iter="); }),
                  0);
        EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
    }
}

// A file-name list whose group FILE_NAME cannot be read is refused as before; the files that the
// group names are then unknown, so the progress file, which may be one of them, is left as it was,
// as is every other file of the case folder.
TEST(OutputFailures, AListThatCannotBeReadWholeEmptiesNoFile) {
    CaseDir dir;
    uttest::write_file(dir / "progress.log", "2026/03/05, 07:04:09,         -1,         -1\n");
    uttest::replace_line(dir / "file_name", 17, "  MSTRSTRT = './restart_mst_', MIST = 1,");
    const uttest::FileContents before = uttest::file_contents(dir.path());
    const auto r = dir.run();
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("input error: file \"./file_name\"", 0), 0u) << r.err;
    EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
}

// A dump cut short at the end of the restart file leaves the dumps before it usable. The log
// names every dump as it begins to write it: a restart from the last one named, here the one cut
// short, is refused with its record named, and the run continues from the one before it and ends
// normally.
TEST(OutputFailures, TheDumpsBeforeACutOneStayUsable) {
    CaseDir dir;
    uttest::replace_line(dir / "cntl.dat", 2, "-1 2000 1.0e6  iters,itere,timee");
    uttest::replace_line(dir / "cntl.dat", 3, "1 1 2000 0  trstps,trstpd,trstpe,ltrst");
    const auto cut = dir.run_with_file_limit(64 * 1024);
    ASSERT_EQ(cut.status, 231) << cut.err;
    ASSERT_NE(cut.err.find("file \"restart.out\" cannot be written"), std::string::npos);
    const Lines cut_log = read_lines(dir / "log");
    const int last = restart_step(cut_log, 0);
    const int whole = restart_step(cut_log, 1);
    ASSERT_GT(whole, 1);
    std::filesystem::copy_file(dir / "restart.out", dir / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    // Two steps from the dump of `step`.
    const auto restart_from = [&dir](int step) {
        uttest::replace_line(dir / "cntl.dat", 2,
                             std::to_string(step) + " " + std::to_string(step + 2) + " 1.0e6");
        return dir.run();
    };

    const auto refused = restart_from(last);
    EXPECT_EQ(refused.status, 231) << refused.out << refused.err;
    const Lines refused_log = read_lines(dir / "log");
    EXPECT_TRUE(has_line(refused_log, " ### error : restart file (k3d_prep_init)"));
    const std::string place = " file \"restart.in\": dump " + std::to_string(last) + " (step " +
                              std::to_string(last) + "), record ";
    EXPECT_EQ(uttest::lines_starting(refused_log, place).size(), 1u);

    const auto r = restart_from(whole);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Lines log = read_lines(dir / "log");
    EXPECT_TRUE(has_line(log, " %%% normaly terminated"));
    EXPECT_EQ(restart_step(log, 0), whole + 2);
}

} // namespace
