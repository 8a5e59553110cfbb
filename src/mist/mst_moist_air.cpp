/*
 * Implements the saturation and wet-bulb formulas of the header, with their constants folded in
 * beforehand so that each function needs a single exponential and no division by 273.15. mst_dqsat
 * and the wet-bulb Newton step inline that exponential rather than calling mst_esat and mst_desat.
 */
#include "mist/mst_moist_air.hpp"

#include "common/listout.hpp"
#include "common/moist_air.hpp"
#include "common/units.hpp"

#include <cmath>

namespace ut {

namespace {

constexpr double e0 = 611.0;                    // saturation pressure at 273.15 K [Pa]
constexpr double l_over_rv = 5419.234423863363; // latent heat over the gas constant of vapour
constexpr double a0 = 19.839774570248448;       // l_over_rv / 273.15
constexpr double de0 = 3311152.232980515;       // e0 l_over_rv
constexpr double eps = vapour_molar_ratio;      // molar mass of water over that of dry air
constexpr double one_minus_eps = vapour_molar_ratio_complement;
constexpr double dq0 = 2059467.1826109644; // eps de0
constexpr double e0_one_minus_eps = 230.97082585278275;
constexpr double gamma_psychro = 6.62e-4; // psychrometer coefficient [1/K]

} // namespace

double mst_vap_diffus(double p, double t) {
    return 2.4419325 * std::pow(t * 0.003472222222222222, 1.75) / p;
}

double mst_esat(double t) {
    return e0 * std::exp(a0 - l_over_rv / t);
}

double mst_desat(double t) {
    return de0 * std::exp(a0 - l_over_rv / t) / (t * t);
}

double mst_qsat(double p, double t) {
    return eps / (p / mst_esat(t) - one_minus_eps);
}

double mst_dqsat(double p, double t) {
    // The quotient rule on eps e_s/(p - (1-eps) e_s) gives eps p e_s'/(p - (1-eps) e_s)^2. With
    // e_s' = de0 e/T^2, moving the T into the squared denominator gives this form.
    const double e = std::exp(a0 - l_over_rv / t);
    const double d = (p - e0_one_minus_eps * e) * t;
    return dq0 * p * e / (d * d);
}

WetBulb mst_wetbulb_solve(double p, double t, double q) {
    const double gp = gamma_psychro * p;
    // The vapour pressure of the air, from q = eps e/(p - (1-eps) e) solved for e.
    const double ea = q * p / (eps + one_minus_eps * q);
    WetBulb r{t, 1};
    for (;;) {
        const double e = std::exp(a0 - l_over_rv / r.tw);
        // Newton correction f/f' for f = gamma p (Tw - T) - ea + e_s(Tw) and f' = de_s/dTw + gamma
        // p. The one exponential serves both.
        const double h = (gp * (r.tw - t) - ea + e0 * e) / (de0 * e / (r.tw * r.tw) + gp);
        r.tw -= h;
        if (std::abs(h) < 1.0e-6 * r.tw) {
            return r;
        }
        ++r.count;
        if (r.count == 21) {
            return r;
        }
    }
}

double mst_wetbulb(double p, double t, double q) {
    const WetBulb r = mst_wetbulb_solve(p, t, q);
    list_write(unit_stdout, "kki/l=", r.count);
    return r.tw;
}

} // namespace ut
