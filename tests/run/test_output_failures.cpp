// Whole runs whose outputs cannot be written (a full disk; here a file-size limit, under which
// a write past the limit fails as it does on a full disk): the first write that fails ends the
// run abnormally, naming the file and the system's reason on standard error, and the run never
// reports success.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::read_lines;
using Lines = std::vector<std::string>;

bool has_line(const Lines& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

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
        EXPECT_NE(progress.back().substr(progress.back().size() - 2), "-1") << progress.back();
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

// A dump cut short at the end of the restart file leaves the dumps before it usable: the run
// continues from the last whole one and ends normally.
TEST(OutputFailures, TheDumpsBeforeACutOneStayUsable) {
    CaseDir dir;
    uttest::replace_line(dir / "cntl.dat", 2, "-1 2000 1.0e6  iters,itere,timee");
    uttest::replace_line(dir / "cntl.dat", 3, "1 1 2000 0  trstps,trstpd,trstpe,ltrst");
    const auto cut = dir.run_with_file_limit(64 * 1024);
    ASSERT_EQ(cut.status, 231) << cut.err;
    ASSERT_NE(cut.err.find("file \"restart.out\" cannot be written"), std::string::npos);
    // The log names every dump before writing it: the last one named is the one cut short.
    const int whole = restart_step(read_lines(dir / "log"), 1);
    ASSERT_GT(whole, 1);
    std::filesystem::copy_file(dir / "restart.out", dir / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    uttest::replace_line(dir / "cntl.dat", 2,
                         std::to_string(whole) + " " + std::to_string(whole + 2) + " 1.0e6");
    const auto r = dir.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Lines log = read_lines(dir / "log");
    EXPECT_TRUE(has_line(log, " %%% normaly terminated"));
    EXPECT_EQ(restart_step(log, 0), whole + 2);
}

} // namespace
