// The output schedule shared by the restart dumps and the history points: a start, an
// interval, an end and a mode (time-based when the mode is above 0, otherwise step-based with
// the reals rounded to step numbers).
#pragma once

#include <algorithm>
#include <cmath>

namespace ut {

// Nearest integer, halves away from zero. A schedule value far beyond any step number (an
// end of 1e30 meaning "never") is held at a large bound instead of overflowing.
inline long long schedule_nint(double x) {
    return std::llround(std::clamp(x, -4.0e18, 4.0e18));
}

// Whether the schedule makes an output due after the step that ended at step `iter` and time
// `time` (step size `dt`); when it does, `start` advances by `interval` to the next due point.
// Nothing is due past the end (a time point within 0.1 dt of the end still counts). The first
// call of the run that is not past the end aligns the schedule once (`aligned` records it):
// the start moves to the first point of the series at or after the current step or time, so
// a continued run resumes the series instead of catching up on missed points; `interval`
// becomes the interval used (at least one step in the step-based mode, never negative in the
// time-based mode). A time point is met by the first step that ends within 0.1 dt before it
// or any time after it.
inline bool scheduled_output_due(double& start, double& interval, double end, int mode,
                                 bool& aligned, double dt, double time, int iter) {
    if (mode < 1) {
        if (iter > schedule_nint(end)) {
            return false;
        }
        if (!aligned) {
            long long s = schedule_nint(start);
            const long long d = schedule_nint(std::max(1.0, interval));
            if (iter - s > 0) {
                s += (iter - s) / d * d;
                if (s < iter) {
                    s += d;
                }
            }
            start = static_cast<double>(s);
            interval = static_cast<double>(d);
            aligned = true;
        }
        if (iter < schedule_nint(start)) {
            return false;
        }
    } else {
        if (time > end + 0.1 * dt) {
            return false;
        }
        if (!aligned) {
            const double d = std::max(0.0, interval);
            if (d > 0.0 && start < time) {
                start += std::trunc((time - start) / d) * d;
                if (start < time) {
                    start += d;
                }
            }
            interval = d;
            aligned = true;
        }
        if (time < start - 0.1 * dt) {
            return false;
        }
    }
    start += interval;
    return true;
}

} // namespace ut
