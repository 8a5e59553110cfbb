/*
 * Both stops first echo their lines to the console and, when it is another connected unit, to the
 * log, then end the run.
 */
#include "canopy/core/jmk_program_stop.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

namespace ut {

void jmk_console_write(int log_unit, std::initializer_list<std::string_view> lines) {
    // Checked once, before the loop, so that no line goes twice to standard output.
    const bool copy = log_unit != unit_stdout && io().connected(log_unit);
    for (const std::string_view line : lines) {
        list_write(unit_stdout, line);
        if (copy) {
            list_write(log_unit, line);
        }
    }
}

void jmk_program_stop(int log_unit, std::initializer_list<std::string_view> lines) {
    jmk_console_write(log_unit, lines);
    stop_code(999);
}

void jmk_program_stop_plain(int log_unit, std::initializer_list<std::string_view> lines) {
    jmk_console_write(log_unit, lines);
    stop_plain();
}

} // namespace ut
