#include "common/stop.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/write_failure.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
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

// How the files of a normal end's test fail. The limits are file-size limits, under which a write
// past the limit fails as on a full disk; a descriptor closed behind its stream, which holds
// nothing, lets the stream flush well and fails its close (and its place cannot be told), as a
// file system that reports a failed write only at the close.
enum class Fault {
    none,
    output_at_flush,       // the output's line passes the limit: it fails at the end's flush
    output_at_close,       // the output's descriptor is closed behind it: only its close fails
    log_line,              // the log's last line passes the limit
    progress_line,         // the progress file's last line passes the limit
    progress_at_close,     // after its last line the progress file's descriptor is closed behind
                           // it, while the log's long last line is partly in the log and partly
                           // in its stream
    progress_mark_unknown, // the progress file's descriptor is closed behind it before the end:
                           // its length cannot be told, and its last line fails at its close
    caught_before_end,     // a write of the output fails before the end, and the run goes on
    caught_in_last_lines,  // the progress file's last line fails, and the run goes on to the log's
    thrown_in_last_lines,  // something other than a write fails after the last lines
};

// The files of a normal end's test: an output (unit 20), a progress file (26) and a log (9),
// which hold "results", "step 1" and "echo" before the end; the standard output goes to a file.
struct EndFiles {
    std::string out, progress, log, console;
};

// The child process of the normal end's test: the files get their lines, then the normal end
// writes "end" to the progress file (flushed at once) and "normal" to the log (a line of 100000
// characters with `progress_at_close`), and "done" to the console. A failure thrown to the
// program ends the child with status 3 (4 for another exception), after "abnormal" was written
// to the log where it is still connected.
[[noreturn]] void end_normally(const EndFiles& f, Fault fault) {
    const bool long_log_line = fault == Fault::progress_at_close;
    uttest::require_file_size_limit(long_log_line ? 300000 : 200);
    if (std::freopen(f.console.c_str(), "w", stdout) == nullptr) {
        std::fputs("the standard output cannot go to a file\n", stderr);
        std::_Exit(125);
    }
    const auto close_behind = [](const std::string& file) {
        if (!uttest::close_descriptor_behind(file)) {
            std::_Exit(125);
        }
    };
    std::string why;
    const auto spec = [](const std::string& name) {
        return ut::OpenSpec{name, ut::Form::formatted, ut::Status::unknown, ut::Action::write};
    };
    ut::io().open(20, spec(f.out), why);
    ut::io().open(26, spec(f.progress), why);
    ut::io().open(9, spec(f.log), why);
    ut::io().at(20).write_line(fault == Fault::output_at_flush ? std::string(300, 'x') : "results");
    ut::io().at(26).write_line(fault == Fault::progress_line ? std::string(196, 'p') : "step 1");
    ut::io().at(9).write_line(fault == Fault::log_line ? std::string(195, 'e') : "echo");
    if (fault == Fault::output_at_close) {
        ut::io().at(20).flush();
        close_behind(f.out);
    } else if (fault == Fault::progress_mark_unknown) {
        ut::io().at(26).flush();
        close_behind(f.progress);
    } else if (fault == Fault::caught_before_end) {
        try {
            ut::io().at(20).write_line(std::string(300, 'x'));
            ut::io().at(20).flush();
        } catch (const ut::WriteFailure&) {
        }
    }
    const int last_units[] = {26, 9};
    const auto abnormal_end = [](int status) {
        ut::io().begin_ending();
        if (ut::io().connected(9)) {
            ut::io().at(9).write_line("abnormal");
        }
        ut::io().close_all();
        std::_Exit(status);
    };
    try {
        ut::normal_end(
            last_units,
            [&] {
                if (fault == Fault::caught_in_last_lines) {
                    try {
                        ut::io().at(26).write_line("end" + std::string(200, '.'));
                        ut::io().at(26).flush();
                    } catch (const ut::WriteFailure&) {
                    }
                } else {
                    ut::io().at(26).write_line("end");
                    if (fault != Fault::progress_mark_unknown) {
                        ut::io().at(26).flush();
                    }
                }
                if (fault == Fault::progress_at_close) {
                    close_behind(f.progress);
                }
                ut::io().at(9).write_line(long_log_line ? std::string(100000, 'n') : "normal");
                if (fault == Fault::thrown_in_last_lines) {
                    throw std::runtime_error("not a write");
                }
            },
            "done");
    } catch (const ut::WriteFailure&) {
        abnormal_end(3);
    } catch (const std::runtime_error&) {
        abnormal_end(4);
    }
    std::_Exit(5); // the normal end never returns
}

// The normal end writes the run's last lines only once every other file is closed, and the
// console's line only once the files of the last lines are closed too. A write that fails on the
// way, or one that failed before and that the run went on from, is thrown to the program (whose
// abnormal end follows); whatever is thrown on the way takes back every last line that reached
// its file, or that its stream still holds: no file says that the run ended normally. A
// last-line file that is still connected takes the next lines where its last line stood, with
// nothing between; one whose own close failed is closed, and cut back by its name where its
// length before the line was known (left as it is where it was not, never cut to nothing).
TEST(StopDeathTest, NormalEndWritesItsLastLinesLastAndTakesThemBack) {
    const struct {
        const char* what;
        Fault fault;
        int status;
        const char* stderr_text;
        const char* progress_after; // nullptr: as before the end
        const char* log_after;      // nullptr: as before the end
        const char* console;
    } cases[] = {
        {"every write goes through", Fault::none, 0, "", "step 1\nend\n", "echo\nnormal\n",
         "done\n"},
        {"another output fails at its flush: no last line is written", Fault::output_at_flush, 3,
         "file \".*out.txt\" cannot be written", nullptr, "echo\nabnormal\n", ""},
        {"another output fails at its close: no last line is written", Fault::output_at_close, 3,
         "file \".*out.txt\" cannot be closed : Bad file descriptor", nullptr, "echo\nabnormal\n",
         ""},
        {"the log's last line fails: the progress file's is taken back", Fault::log_line, 3,
         "file \".*log\" cannot be written", nullptr, nullptr, ""},
        {"the progress file's last line fails: the log's is taken back", Fault::progress_line, 3,
         "file \".*progress\" cannot be written", nullptr, "echo\nabnormal\n", ""},
        {"the progress file fails at its close: the log's line, partly written, is taken back",
         Fault::progress_at_close, 3, "file \".*progress\" cannot be closed", nullptr,
         "echo\nabnormal\n", ""},
        {"the progress file's length is unknown: it is not cut", Fault::progress_mark_unknown, 3,
         "file \".*progress\" cannot be written : Bad file descriptor", nullptr, "echo\nabnormal\n",
         ""},
        {"a write failed before the end: no last line is written", Fault::caught_before_end, 3,
         "file \".*out.txt\" cannot be written", nullptr, "echo\nabnormal\n", ""},
        {"a last line failed and the writer went on: both files close, and are cut back",
         Fault::caught_in_last_lines, 3, "file \".*progress\" cannot be written", nullptr, nullptr,
         ""},
        {"something else fails after the last lines: both are taken back",
         Fault::thrown_in_last_lines, 4, "", nullptr, "echo\nabnormal\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uttest::CaseDir dir("");
        EndFiles f;
        f.out = (dir / "out.txt").string();
        f.progress = (dir / "progress").string();
        f.log = (dir / "log").string();
        f.console = (dir / "console").string();
        EXPECT_EXIT(end_normally(f, c.fault), ::testing::ExitedWithCode(c.status), c.stderr_text);
        const std::string progress_text =
            c.fault == Fault::progress_line ? std::string(196, 'p') : "step 1";
        const std::string log_text = c.fault == Fault::log_line ? std::string(195, 'e') : "echo";
        EXPECT_EQ(uttest::read_file(f.progress),
                  c.progress_after != nullptr ? c.progress_after : progress_text + "\n");
        EXPECT_EQ(uttest::read_file(f.log), c.log_after != nullptr ? c.log_after : log_text + "\n");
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
