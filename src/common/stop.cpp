#include "common/stop.hpp"

#include "common/messages.hpp"
#include "common/units.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ut {

namespace {

void close_everything() {
    io().close_all();
    std::fflush(stdout);
    std::fflush(stderr);
}

// The console of a failed run shows only the last lines of the failure; one line on standard
// error sends the user to the run log, which holds the reason. It goes straight to the stream,
// so that the log itself does not receive it with the console lines it keeps.
void point_to_run_log() {
    const std::string& log = io().run_log_name();
    if (!log.empty() && !io().run_log_write_failed()) {
        io().flush_all();
        std::fputs(("see the run log \"" + log + "\" for the reason of the end\n").c_str(), stderr);
    }
}

} // namespace

void stop_code(int code) {
    io().begin_ending();
    io().flush_all();
    point_to_run_log();
    io().at(unit_stderr).write_line("STOP " + std::to_string(code));
    io().copy_console_to_run_log();
    close_everything();
    int status = code % 256;
    if (status == 0) {
        // A code that is a multiple of 256 must still report failure.
        status = 1;
    }
    std::_Exit(status);
}

void stop_plain() {
    io().begin_ending();
    point_to_run_log();
    io().copy_console_to_run_log();
    close_everything();
    std::_Exit(1);
}

void normal_end(std::span<const int> last_units, const std::function<void()>& write_last_lines,
                std::string_view console_line) {
    // A write that failed while something went on from it still ends the run abnormally.
    if (io().write_has_failed()) {
        throw WriteFailure(io().first_write_failure());
    }
    // Every other file is complete and closed before a line says that the run ended normally
    // (some systems report a full disk or a quota only at the close).
    io().flush_all();
    io().close_all_except(last_units);

    io().begin_last_lines(last_units);
    try {
        write_last_lines();
        for (const int unit : last_units) {
            io().close(unit);
        }
        if (io().write_has_failed()) {
            throw WriteFailure(io().first_write_failure());
        }
    } catch (...) {
        // A last line that reached its file while another, or its own, failed (or anything else
        // went wrong) would tell a script that reads the file's last line that the run ended well.
        io().take_back_last_lines();
        throw;
    }
    if (!console_line.empty()) {
        io().at(unit_stdout).write_line(console_line);
    }
    io().begin_ending();
    close_everything();
    std::_Exit(0);
}

std::string input_error_text(std::string_view file, long line, std::string_view what) {
    std::string text = "input error: " + where_text(file, line) + ": ";
    text.append(what);
    return text;
}

void input_error(std::string_view file, long line, std::string_view what) {
    io().begin_ending();
    io().flush_all();
    io().at(unit_stderr).write_line(input_error_text(file, line, what));
    io().copy_console_to_run_log();
    close_everything();
    std::_Exit(2);
}

} // namespace ut
