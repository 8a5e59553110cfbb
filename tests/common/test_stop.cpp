#include "common/stop.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

// The normal end flushes every unit before it ends: a write that fails there is thrown to the
// program (whose abnormal end follows), and never ends the process with status 0. Here a
// file-size limit of 200 bytes, under which a write past the limit fails as on a full disk,
// meets the first flush of a longer line; the child process reports the throw by exit status 3.
TEST(StopDeathTest, NormalEndAfterAFailedWriteIsNoSuccess) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "out.txt").string();
    EXPECT_EXIT(
        {
            uttest::require_file_size_limit(200);
            std::string why;
            ut::io().open(20, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                          why);
            ut::io().at(20).write_line(std::string(300, 'x'));
            try {
                ut::normal_end();
            } catch (const ut::WriteFailure&) {
                std::_Exit(3);
            }
        },
        ::testing::ExitedWithCode(3), "### error : file \".*out.txt\" cannot be written");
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
