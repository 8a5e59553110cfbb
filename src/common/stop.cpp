#include "common/stop.hpp"

#include "common/messages.hpp"
#include "common/units.hpp"

#include <cstdio>
#include <cstdlib>

namespace ut {

namespace {

void close_everything() {
    io().close_all();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

void stop_code(int code) {
    io().flush_all();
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
    io().copy_console_to_run_log();
    close_everything();
    std::_Exit(1);
}

void normal_end() {
    close_everything();
    std::_Exit(0);
}

std::string input_error_text(std::string_view file, long line, std::string_view what) {
    std::string text = "input error: " + where_text(file, line) + ": ";
    text.append(what);
    return text;
}

void input_error(std::string_view file, long line, std::string_view what) {
    io().flush_all();
    io().at(unit_stderr).write_line(input_error_text(file, line, what));
    io().copy_console_to_run_log();
    close_everything();
    std::_Exit(2);
}

} // namespace ut
