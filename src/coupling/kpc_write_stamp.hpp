// The ProgressLog line: the wall-clock date and time of the moment of writing, the step
// number and the end step number, flushed at once so that the line can be read while the
// run goes on.
#pragma once

#include "common/clocks.hpp"

#include <string>

namespace ut {

// "2026/03/05, 07:04:09, " then the step and the end step, each right-aligned in 10 columns
// and separated by ", ".
std::string kpc_stamp_line(const DateTime& now, int step, int end_step);

void kpc_write_stamp(int unit, int step, int end_step, const WallClock& clock = WallClock());

} // namespace ut
