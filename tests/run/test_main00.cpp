// End-to-end runs of the program in a fresh case directory.
#include "run/k3d_main00.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/own_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <regex>
#include <stdexcept>

namespace {

using uttest::CaseDir;
using uttest::read_lines;

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(GhostWidth, TwoLayersExceptForASingleCell) {
    EXPECT_EQ(ut::ghost_width(1), 0);
    EXPECT_EQ(ut::ghost_width(2), 2);
    EXPECT_EQ(ut::ghost_width(5), 2);
}

TEST(Main00, SampleCaseEndsNormally) {
    CaseDir c;
    const auto r = c.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" %%% normaly terminated\n"), std::string::npos);
    const auto log = read_lines(c / "log");
    const char* labels[] = {
        "control data (in)         : cntl.dat",     "grid data (in)            : grid.dat",
        "b.c. data (in)            : bc.dat",       "restart/initial file (in) : restart.in",
        "restart file (out)        : restart.out",  "history file (out)        : history.out",
        "domain data file (in)     : domain.dat",   "vfrac file (in)           : porous.txt",
        "source file (in)          : heat.txt",     "radiation flux file (in)  : radflux.bin",
        "SurfTemp file (in)        : surftemp.txt", "Lad file (in)             : lad.txt",
        "out1 file (out)           : out1.txt",     "surface heat flux (out)   : flux.txt",
        "ProgressLog (out)         : progress.log"};
    ASSERT_GE(log.size(), 15u);
    for (std::size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(log[k], std::string(" ") + labels[k]);
    }
    EXPECT_EQ(log[15], "&FILE_NAME");
    EXPECT_TRUE(has_line(log, " %%% normaly terminated"));
    const auto progress = read_lines(c / "progress.log");
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::regex_match(
        progress.back(), std::regex(R"(\d{4}/\d\d/\d\d, \d\d:\d\d:\d\d,         -1,         -1)")))
        << progress.back();
    // Output slots exist after the run, the restart input is created empty.
    for (const char* f : {"restart.in", "restart.out", "history.out", "out1.txt", "flux.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(c / f)) << f;
    }
}

// The checks of the sizes run in order and stop at the first failure.
TEST(Main00, BadSizesEndAbnormally) {
    const struct {
        const char* counts;
        std::vector<std::string> messages;
    } cases[] = {
        {"4 3 5\n3\n", {" ### data error (k3d_main00)", " ns(= 3 ) > ms(= 2 )"}},
        {"0 3 5\n5\n", {" ### data error (k3d_main00)", " global mx(= 0 ) < 1"}},
        {"4 -1 5\n1\n", {" ### data error (k3d_main00)", " global my(= -1 ) < 1"}},
        {"4 3 0\n1\n", {" ### data error (k3d_main00)", " global mz(= 0 ) < 1"}},
        {"4 3 5\n0\n", {" ### data error (k3d_main00)", " ns(= 0 ) < 1"}},
        // Counts whose arrays the solvers' 4-byte integers cannot number: refused before
        // anything is allocated.
        {"46341 46341 2\n1\n",
         {" ### data error (k3d_main00)",
          " global mx,my,mz(= 46341 46341 2 ) too large : 5*(mx+2)*(my+2)*(mz+2) > 2147483647"}},
        {"2147483647 3 5\n1\n",
         {" ### data error (k3d_main00)",
          " global mx,my,mz(= 2147483647 3 5 ) too large : 5*(mx+2)*(my+2)*(mz+2) > 2147483647"}},
        {"2147483647 2147483647 2147483647\n1\n",
         {" ### data error (k3d_main00)", " global mx,my,mz(= 2147483647 2147483647 2147483647 ) "
                                          "too large : 5*(mx+2)*(my+2)*(mz+2) > 2147483647"}},
    };
    for (const auto& k : cases) {
        CaseDir c;
        uttest::write_file(c / "cntl.dat", k.counts);
        const auto r = c.run();
        EXPECT_NE(r.status, 0);
        const auto log = read_lines(c / "log");
        ASSERT_GE(log.size(), 4u) << k.counts;
        std::vector<std::string> tail(log.end() - 4, log.end());
        std::vector<std::string> expected = k.messages;
        expected.push_back(" (k3d_main00)");
        expected.push_back(" ### abnormaly terminated");
        EXPECT_EQ(tail, expected) << k.counts;
        EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos);
        EXPECT_EQ(std::count(log.begin(), log.end(), " ### data error (k3d_main00)"), 1);
        EXPECT_NE(r.out.find("### mpi_abort is called by rank no. 0 ."), std::string::npos);
        // An abnormal end writes no last ProgressLog line.
        EXPECT_TRUE(read_lines(c / "progress.log").empty());
    }
}

// A grid that the solvers can number but whose field arrays need more memory than the process
// can have (2 x 2 x 26000000 cells, about 150 GB): the run says so after the input echo, and
// never fills the machine's memory. Outside the sanitizer build the address space is limited
// too, so that the run is refused by the limit whatever the machine.
TEST(Main00, FieldArraysLargerThanTheMemoryAreReportedNotAttempted) {
    CaseDir c;
    uttest::write_file(c / "cntl.dat", "2 2 26000000\n1\n");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 4000000 && ";
#endif
    const auto r = c.run(UT_EXE_PATH, limit);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out << r.err;
    const auto log = read_lines(c / "log");
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(log[0], " control data (in)         : cntl.dat"); // the echo stands
    const std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail[0], " ### error : allocation failed");
    EXPECT_TRUE(
        std::regex_match(tail[1], std::regex(R"( field arrays of the flow run : \d+ bytes)")))
        << tail[1];
    EXPECT_EQ(
        std::vector<std::string>(tail.begin() + 2, tail.end()),
        (std::vector<std::string>{" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}));
}

// What an exception that escaped the run leaves in the log.
TEST(Main00, ExceptionsThatEscapeTheRunAreReported) {
    CaseDir dir("");
    std::string why;
    ASSERT_EQ(ut::io().open(41,
                            {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                             ut::Action::write},
                            why),
              ut::OpenResult::opened);
    ut::k3d_report_exception(41, std::make_exception_ptr(std::bad_alloc()));
    ut::k3d_report_exception(41, std::make_exception_ptr(std::logic_error("bad edit descriptor")));
    ut::k3d_report_exception(41, std::make_exception_ptr(7));
    ut::io().close(41);
    EXPECT_EQ(read_lines(dir / "log"), (std::vector<std::string>{" ### error : allocation failed",
                                                                 " storage of the flow run",
                                                                 " ### error : bad edit descriptor",
                                                                 " ### error : unknown failure"}));
}

TEST(Main00, FixedInputsThatCannotBeReadEndThroughTheInputLayer) {
    const struct {
        const char* what;
        std::string file;
        const char* content; // nullptr: remove the file
        const char* message;
    } cases[] = {
        {"missing grid file", "grid.dat", nullptr,
         R"(input error: file "grid.dat": cannot open on unit 13 with status old: file does not exist)"},
        {"missing file-name list", "file_name", nullptr,
         R"(input error: file "./file_name": cannot open on unit 10)"},
        {"short file-name list", "file_name", "cntl.dat\ngrid.dat\n",
         R"(input error: file "./file_name" line 3: expected the file name of slot "b.c. data (in)            :")"},
        {"cell count not an integer", "cntl.dat", "4 3.5 5\n1\n",
         R"(input error: file "cntl.dat" line 1: expected an integer, found "3.5")"},
        {"species count missing", "cntl.dat", "4 3 5\n",
         R"(input error: file "cntl.dat" line 1: expected an integer, found the end of the file)"},
    };
    for (const auto& k : cases) {
        CaseDir c;
        if (k.content == nullptr) {
            std::filesystem::remove(c / k.file);
        } else {
            uttest::write_file(c / k.file, k.content);
        }
        const auto r = c.run();
        EXPECT_EQ(r.status, 2) << k.what;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.what;
    }
}

TEST(Main00, OneFileForTwoSlotsIsRefused) {
    CaseDir c;
    auto lines = read_lines(c / "file_name");
    lines[4] = "restart.in"; // restart output named like the restart input
    std::string text;
    for (const auto& l : lines) {
        text += l + "\n";
    }
    uttest::write_file(c / "file_name", text);
    const auto r = c.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find(
            R"(input error: file "restart.in": cannot open on unit 16 with status unknown: file is already open on unit 15 as "restart.in")"),
        std::string::npos)
        << r.err;
}

// The file table stops at the missing file through the input layer (exit status 2): the log
// keeps the echo of the names read before it and ends with the report of standard error.
TEST(Main00, MissingGridFileStillLeavesTheEchoInTheLog) {
    CaseDir c;
    std::filesystem::remove(c / "grid.dat");
    const auto r = c.run();
    EXPECT_EQ(r.status, 2);
    const auto log = read_lines(c / "log");
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log.back() + "\n", r.err);
    EXPECT_NE(log.back().find("input error: file \"grid.dat\": cannot open"), std::string::npos)
        << log.back();
}

// A run started by mistake in a folder in which another run works (holds the folder's log) is kept
// out: it ends at once, naming the log, and every file of the folder, the other run's log,
// progress file and outputs among them, stays as it was, byte for byte. Once the other run has
// let its hold go, the case runs as it does alone.
TEST(Main00, ASecondRunInAFolderWhereARunWorksIsKeptOut) {
    const CaseDir alone;
    const CaseDir c;
    uttest::write_file(c / "log", " the log of the run that works in this folder\n");
    uttest::write_file(c / "progress.log", "2024/05/01, 12:00:00,          3,         10\n");
    uttest::write_file(c / "out1.txt", " a row of the run at work\n");
    uttest::expect_one_run_at_a_time(c, alone, UT_EXE_PATH, "progress.log");
}

// A run started in a folder without a log while another run starts there, makes the log, holds it
// and writes it between this run's look for the log and its hold, is kept out as from a folder
// whose log is held: the other run's log stays whole, and so does every file of the folder.
TEST(Main00, ARunWhoseLogAnotherRunMakesBeforeItsHoldIsKeptOut) {
    const CaseDir c;
    uttest::expect_kept_out_by_a_log_made_meanwhile(c, ut::k3d_main00);
}

} // namespace
