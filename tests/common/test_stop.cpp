#include "common/stop.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(StopDeathTest, StopCodesGiveTheirStatusModulo256) {
    const struct {
        int code;
        int status;
    } cases[] = {{999, 231}, {9999, 15}, {900, 132}, {256, 1}};
    for (const auto& c : cases) {
        EXPECT_EXIT(ut::stop_code(c.code), ::testing::ExitedWithCode(c.status),
                    "STOP " + std::to_string(c.code));
    }
    EXPECT_EXIT(ut::stop_plain(), ::testing::ExitedWithCode(1), "");
}

TEST(StopDeathTest, InputErrorNamesFileAndLine) {
    EXPECT_EQ(ut::input_error_text("cntl.dat", 12, "expected an integer, found \"1.5e\""),
              "input error: file \"cntl.dat\" line 12: expected an integer, found \"1.5e\"");
    EXPECT_EQ(ut::input_error_text("grid.dat", 0, "cannot open"),
              "input error: file \"grid.dat\": cannot open");
    EXPECT_EXIT(ut::input_error("x.dat", 3, "bad"), ::testing::ExitedWithCode(2),
                "input error: file \"x.dat\" line 3: bad");
}

// What was written before a stop is in the file afterwards.
TEST(StopDeathTest, StopsFlushAndCloseEveryUnit) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "log").string();
    EXPECT_EXIT(
        {
            std::string why;
            ut::io().open(9, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                          why);
            ut::io().at(9).write_line("before the stop");
            ut::stop_code(999);
        },
        ::testing::ExitedWithCode(231), "STOP 999");
    EXPECT_EQ(uttest::read_file(file), "before the stop\n");
}

// The files of a normal end's test: an output (unit 20), a progress file (26) and a log (9),
// with the lines they hold before the end; the standard output goes to a file.
struct EndFiles {
    std::string out, progress, log, console;
    std::string output_text, progress_text, log_text;
};

// The child process of the normal end's test: under a file-size limit of 200 bytes (a write past
// the limit fails as on a full disk) the files get their lines, then the normal end writes "end"
// to the progress file (flushed at once) and "normal" to the log, and "done" to the console. A
// failure thrown to the program ends the child with status 3, after "abnormal" was written to
// the log where it is still connected.
[[noreturn]] void end_normally_under_limit(const EndFiles& f) {
    uttest::require_file_size_limit(200);
    if (std::freopen(f.console.c_str(), "w", stdout) == nullptr) {
        std::fputs("the standard output cannot go to a file\n", stderr);
        std::_Exit(125);
    }
    std::string why;
    const auto spec = [](const std::string& name) {
        return ut::OpenSpec{name, ut::Form::formatted, ut::Status::unknown, ut::Action::write};
    };
    ut::io().open(20, spec(f.out), why);
    ut::io().open(26, spec(f.progress), why);
    ut::io().open(9, spec(f.log), why);
    ut::io().at(20).write_line(f.output_text);
    ut::io().at(26).write_line(f.progress_text);
    ut::io().at(9).write_line(f.log_text);
    const int last_units[] = {26, 9};
    try {
        ut::normal_end(
            last_units,
            [] {
                ut::io().at(26).write_line("end");
                ut::io().at(26).flush();
                ut::io().at(9).write_line("normal");
            },
            "done");
    } catch (const ut::WriteFailure&) {
        ut::io().begin_ending();
        if (ut::io().connected(9)) {
            ut::io().at(9).write_line("abnormal");
        }
        ut::io().close_all();
        std::_Exit(3);
    }
}

// The normal end writes the run's last lines only once every other file is closed, and the
// console's line only once the files of the last lines are closed too. A write that fails on the
// way is thrown to the program (whose abnormal end follows) and takes back every last line that
// reached its file: no file says that the run ended normally. A last-line file that is still
// connected takes the next lines where its last line stood; one whose own close failed is closed.
TEST(StopDeathTest, NormalEndWritesItsLastLinesLastAndTakesThemBack) {
    const std::string output(300, 'x');        // past the limit at its first flush
    const std::string long_log(195, 'e');      // 196 bytes: the log's last line passes the limit
    const std::string long_progress(196, 'p'); // 197 bytes: so does the progress file's
    const struct {
        const char* what;
        const char* output;
        const char* progress;
        const char* log;
        int status;
        const char* stderr_text;
        const char* progress_after; // nullptr: as before the end
        const char* log_after;      // nullptr: as before the end
        const char* console;
    } cases[] = {
        {"every write goes through", "results", "step 1", "echo", 0, "", "step 1\nend\n",
         "echo\nnormal\n", "done\n"},
        {"another output fails at its close: no last line is written", output.c_str(), "step 1",
         "echo", 3, "file \".*out.txt\" cannot be written", nullptr, "echo\nabnormal\n", ""},
        {"the log's last line fails: the progress file's is taken back", "results", "step 1",
         long_log.c_str(), 3, "file \".*log\" cannot be written", nullptr, nullptr, ""},
        {"the progress file's last line fails: the log's is taken back", "results",
         long_progress.c_str(), "echo", 3, "file \".*progress\" cannot be written", nullptr,
         "echo\nabnormal\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uttest::CaseDir dir("");
        EndFiles f;
        f.out = (dir / "out.txt").string();
        f.progress = (dir / "progress").string();
        f.log = (dir / "log").string();
        f.console = (dir / "console").string();
        f.output_text = c.output;
        f.progress_text = c.progress;
        f.log_text = c.log;
        EXPECT_EXIT(end_normally_under_limit(f), ::testing::ExitedWithCode(c.status),
                    c.stderr_text);
        EXPECT_EQ(uttest::read_file(f.progress),
                  c.progress_after != nullptr ? c.progress_after : f.progress_text + "\n");
        EXPECT_EQ(uttest::read_file(f.log),
                  c.log_after != nullptr ? c.log_after : f.log_text + "\n");
        EXPECT_EQ(uttest::read_file(f.console), c.console);
    }
}

// Connects the file to unit 9 for the tests of the run log.
void open_log(const std::string& file) {
    std::string why;
    ut::io().open(9, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite}, why);
}

// With a run log named, what a failure wrote to standard output and error since the log's last
// line is copied into the log by every stop, the stop's own line included; lines written before
// the log's last line are not copied again.
TEST(StopDeathTest, StopsCopyTheFailureLinesIntoTheRunLog) {
    const struct {
        const char* name;
        void (*stop)();
        int status;
        const char* stderr_text;
        const char* log;
    } cases[] = {
        {"stop with a code", [] { ut::stop_code(999); }, 231, "STOP 999",
         "echo\nstep line\n### interface error -4- (k3d_iccg)\nvalues 1 2\nSTOP 999\n"},
        {"stop without a code", [] { ut::stop_plain(); }, 1, "",
         "echo\nstep line\n### interface error -4- (k3d_iccg)\nvalues 1 2\n"},
        {"input error", [] { ut::input_error("cntl.dat", 7, "expected a real"); }, 2,
         "input error: file \"cntl.dat\" line 7: expected a real",
         "echo\nstep line\n### interface error -4- (k3d_iccg)\nvalues 1 2\n"
         "input error: file \"cntl.dat\" line 7: expected a real\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uttest::CaseDir dir("");
        const std::string file = (dir / "log").string();
        EXPECT_EXIT(
            {
                open_log(file);
                ut::io().set_run_log(9);
                ut::io().at(9).write_line("echo");
                ut::io().at(ut::unit_stdout).write_line("shown before the step line");
                ut::io().at(9).write_line("step line");
                ut::io().at(ut::unit_stdout).write_line("### interface error -4- (k3d_iccg)");
                ut::io().at(ut::unit_stderr).write_line("values 1 2");
                c.stop();
            },
            ::testing::ExitedWithCode(c.status), c.stderr_text);
        EXPECT_EQ(uttest::read_file(file), c.log);
    }
}

// Without a run log (none named, or the abnormal end has written the log's last line) nothing
// is copied.
TEST(StopDeathTest, NothingIsCopiedWithoutARunLog) {
    for (const bool named_then_ended : {false, true}) {
        uttest::CaseDir dir("");
        const std::string file = (dir / "log").string();
        EXPECT_EXIT(
            {
                open_log(file);
                if (named_then_ended) {
                    ut::io().set_run_log(9);
                }
                ut::io().at(9).write_line("### abnormaly terminated");
                if (named_then_ended) {
                    ut::io().set_run_log(-1);
                }
                ut::io().at(ut::unit_stdout).write_line("### abnormaly terminated");
                ut::stop_code(999);
            },
            ::testing::ExitedWithCode(231), "STOP 999");
        EXPECT_EQ(uttest::read_file(file), "### abnormaly terminated\n");
    }
}

// Once a run log has been named, the stops but the normal end and the input errors send the
// user to it with one line on standard error before their own, also after the abnormal end has
// written the log's last line; the log does not receive that line. Without a run log named no
// such line is written.
TEST(StopDeathTest, StopsNameTheRunLogOnStandardError) {
    const struct {
        const char* name;
        bool named;
        void (*stop)();
        int status;
        const char* stderr_text;
    } cases[] = {
        {"stop with a code", true, [] { ut::stop_code(999); }, 231,
         "^see the run log \"[^\"]*/log\" for the reason of the end\nSTOP 999\n$"},
        {"stop without a code", true, [] { ut::stop_plain(); }, 1,
         "^see the run log \"[^\"]*/log\" for the reason of the end\n$"},
        {"stop with a code, no run log", false, [] { ut::stop_code(999); }, 231, "^STOP 999\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uttest::CaseDir dir("");
        const std::string file = (dir / "log").string();
        const bool named = c.named;
        EXPECT_EXIT(
            {
                open_log(file);
                if (named) {
                    ut::io().set_run_log(9);
                }
                ut::io().at(9).write_line("### abnormaly terminated");
                ut::io().set_run_log(-1);
                c.stop();
            },
            ::testing::ExitedWithCode(c.status), c.stderr_text);
        EXPECT_EQ(uttest::read_file(file), "### abnormaly terminated\n");
    }
}

// Only the newest lines are held: a console that runs on for long keeps no more than the table
// holds.
TEST(StopDeathTest, OnlyTheNewestConsoleLinesAreHeld) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "log").string();
    const std::size_t held = ut::UnitTable::console_lines_held;
    EXPECT_EXIT(
        {
            open_log(file);
            ut::io().set_run_log(9);
            for (std::size_t n = 1; n <= held + 5; ++n) {
                ut::io().at(ut::unit_stdout).write_line("line " + std::to_string(n));
            }
            ut::stop_plain();
        },
        ::testing::ExitedWithCode(1), "");
    const auto lines = uttest::read_lines(file);
    ASSERT_EQ(lines.size(), held);
    EXPECT_EQ(lines.front(), "line 6");
    EXPECT_EQ(lines.back(), "line " + std::to_string(held + 5));
}

} // namespace
