// The canopy's stop on an internal inconsistency (a condition that valid data cannot produce)
// and its warnings on the console.
#pragma once

#include <initializer_list>
#include <string_view>

namespace ut {

// Writes the lines on standard output and copies them to `log_unit` when that is a connected
// unit other than standard output (the run log, so that the reason of a stop or a warning
// stays with the run's other messages).
void jmk_console_write(int log_unit, std::initializer_list<std::string_view> lines);

// Writes the lines as jmk_console_write does, then stops with code 999.
[[noreturn]] void jmk_program_stop(int log_unit, std::initializer_list<std::string_view> lines);

// The same for the inconsistencies on which the canopy stops without a stop code (exit
// status 1).
[[noreturn]] void jmk_program_stop_plain(int log_unit,
                                         std::initializer_list<std::string_view> lines);

} // namespace ut
