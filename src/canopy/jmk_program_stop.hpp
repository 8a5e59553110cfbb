// The canopy's stop on an internal inconsistency (a condition that valid data cannot produce).
#pragma once

#include <initializer_list>
#include <string_view>

namespace ut {

// Writes the lines on standard output and copies them to `log_unit` when that is a connected
// unit other than standard output (the run log, so that the reason of the stop stays with the
// run's other messages), then stops with code 999.
[[noreturn]] void jmk_program_stop(int log_unit, std::initializer_list<std::string_view> lines);

} // namespace ut
