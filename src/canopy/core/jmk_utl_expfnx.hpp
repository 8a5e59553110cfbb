// The exponential phi-functions of the canopy's radiation kernels, evaluated in place over an
// array:
//
//   phi1(x) = (e^x - 1)/x                  phi1(0) = 1
//   phi2(x) = (e^x - 1 - x)/x^2            phi2(0) = 1/2
//   phi3(x) = (e^x - 1 - x - x^2/2)/x^3    phi3(0) = 1/6
//
// For a layer of optical depth t, phi1(-t) = (1 - e^-t)/t is the mean of e^-s over 0 <= s <= t;
// the integral of u e^(a u) over 0 <= u <= 1 is e^a phi2(-a); and phi1 = 1 + x phi2,
// phi2 = 1/2 + x phi3.
#pragma once

#include "common/array.hpp"
#include "common/units.hpp"

namespace ut {

// Replaces x(1..n) by phi_mode(x) (mode 1, 2 or 3); nothing for n < 1, and elements after n
// are neither read nor written. Where |x| > 0.01 the closed form is taken in nested order
// (divide by x after each subtraction); elsewhere, where that form would lose its digits to
// cancellation, the Taylor series through x^6 in Horner form.
//
// Another mode is an internal inconsistency: "### program error -1- (jmk_utl_expfnx)" on
// standard output (copied to `log_unit`) and stop code 999, before x is touched.
void jmk_utl_expfnx(int mode, int n, View<double, 1> x, int log_unit = unit_stdout);

} // namespace ut
