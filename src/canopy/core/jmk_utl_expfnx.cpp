#include "canopy/core/jmk_utl_expfnx.hpp"

#include "canopy/core/jmk_program_stop.hpp"

#include <array>
#include <cmath>

namespace ut {

namespace {

// 1/k! for k = 0..9.
constexpr std::array<double, 10> inverse_factorial{
    1.0,         1.0,         1.0 / 2.0,    1.0 / 6.0,     1.0 / 24.0,
    1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0};

// Below this magnitude the closed forms cancel too much; the series through x^6 is then
// exact to rounding (its first omitted term is below 1e-14 of the sum).
constexpr double series_limit = 0.01;

template <int Mode> double phi(double x) {
    if (std::fabs(x) > series_limit) {
        double p = (std::exp(x) - 1.0) / x;
        if constexpr (Mode >= 2) {
            p = (p - 1.0) / x;
        }
        if constexpr (Mode == 3) {
            p = (p - 0.5) / x;
        }
        return p;
    }
    // Sum of x^k/(k+Mode)! for k = 0..6, from the highest power down.
    double r = inverse_factorial[6 + Mode];
    for (int k = 5; k >= 0; --k) {
        r = r * x + inverse_factorial[k + Mode];
    }
    return r;
}

template <int Mode> void transform(int n, View<double, 1> x) {
    for (int e = 1; e <= n; ++e) {
        x(e) = phi<Mode>(x(e));
    }
}

} // namespace

void jmk_utl_expfnx(int mode, int n, View<double, 1> x, int log_unit) {
    switch (mode) {
    case 1:
        transform<1>(n, x);
        break;
    case 2:
        transform<2>(n, x);
        break;
    case 3:
        transform<3>(n, x);
        break;
    default:
        jmk_program_stop(log_unit, {"### program error -1- (jmk_utl_expfnx)"});
    }
}

} // namespace ut
