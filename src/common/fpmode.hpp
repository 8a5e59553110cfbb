// Floating-point mode of the process: results that would be denormal are flushed to zero and
// denormal operands are read as zero. Set once at start; the whole run computes in it.
#pragma once

namespace ut {

void set_flush_denormals();
// True when both flush-to-zero and denormals-are-zero are on (false on machines without them).
bool flush_denormals_on();

} // namespace ut
