// Running maxima and minima that keep a value that is not a number. std::max(a, NaN) returns a,
// so a largest change or residual gathered with it passes over a spoilt term and a convergence
// test on it may pass; with these the result is NaN as soon as one term is, and a test written
// !(largest <= tolerance) fails on it. For numbers they give exactly what std::max and std::min
// give (the first argument on a tie).
#pragma once

#include <cmath>

namespace ut {

inline double max_keep_nan(double a, double b) {
    return (a < b || std::isnan(b)) ? b : a;
}

inline double min_keep_nan(double a, double b) {
    return (b < a || std::isnan(b)) ? b : a;
}

} // namespace ut
