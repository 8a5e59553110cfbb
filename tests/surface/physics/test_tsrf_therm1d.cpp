#include "surface/physics/tsrf_therm1d.hpp"

#include "surface/physics/columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

using uttest::Layer;

constexpr double sigma = 5.6704e-8;
constexpr double lv = 2.501e6;
constexpr double pressure = 101325.0;

// Saturation specific humidity, written out here independently of the model's routine.
double qsat(double t) {
    const double w = 611.0 * std::exp(19.850675545287046 - 5419.234423863364 / t) / pressure;
    return 0.6219790084242508 * w / (1.0 - 0.3780209915757492 * w);
}

struct Surface {
    double S, L, ta, qa, hc, alb, ems, beta, wsky, t1, lambda, dz, water;
};

// The balance the surface temperature must satisfy, evaluated as a function of Ts.
double residual(const Surface& s, double ts) {
    const double hm = s.hc / 1005.0;
    const double dq = s.qa - qsat(ts);
    const double y = std::min(0.0, (1.0 - s.beta) * lv * hm * dq);
    const double x = std::max(y, -lv * s.water);
    const double g = 2.0 * s.lambda / s.dz;
    return (1.0 - s.alb) * s.S + s.ems * s.L - s.ems * sigma * s.wsky * std::pow(ts, 4) +
           s.hc * (s.ta - ts) + s.beta * lv * hm * dq + x + g * (s.t1 - ts);
}

// Bisection of the (decreasing) balance on [150 K, 450 K].
double bisect(const Surface& s) {
    double lo = 150.0;
    double hi = 450.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (residual(s, mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class SurfaceBalance : public ::testing::Test, public uttest::Columns {
protected:
    // One single-layer patch per surface; the layer node at t1, the surface starting at 300 K.
    void set_up(const std::vector<Surface>& surfaces) {
        std::vector<std::vector<Layer>> cols;
        for (const auto& s : surfaces) {
            cols.push_back({Layer{s.dz, 2e6, s.lambda}});
        }
        build(cols, 0.0, 300.0);
        for (int p = 1; p <= mpatch; ++p) {
            const Surface& s = surfaces[static_cast<std::size_t>(p - 1)];
            alb(p) = s.alb;
            ems(p) = s.ems;
            beta(p) = s.beta;
            wemit(p) = s.wsky;
            rad_sw(p) = s.S;
            rad_lw(p) = s.L;
            d.ptch_air(1, p) = pressure;
            d.ptch_air(2, p) = s.ta;
            d.ptch_air(3, p) = s.qa;
            d.ptch_hc(p) = s.hc;
            d.ptch_hm(p) = s.hc / 1005.0;
            d.ptch_mist(1, p) = s.water;
            d.tsrf_tlyr(p, 1) = s.t1;
        }
    }
    // Latent heat of the evaporated mist water after the call [W/m2], negative.
    double mist_flux(int p) const { return -d.ptch_mist(1, p) * lv; }
};

const std::vector<Surface> surfaces{
    // S, L, Ta, qa, hc, alb, ems, beta, wsky, T1, lambda, dz, mist water
    {800.0, 350.0, 303.0, 0.012, 11.6, 0.2, 0.95, 0.0, 1.0, 305.0, 1.0, 0.05, 0.0},
    {0.0, 280.0, 278.0, 0.004, 5.0, 0.3, 0.9, 0.0, 0.6, 285.0, 1.6, 0.02, 0.0},
    {650.0, 380.0, 300.0, 0.008, 11.6, 0.1, 0.97, 0.3, 1.0, 301.0, 1.6, 0.02, 1e-5},
    {650.0, 380.0, 300.0, 0.008, 11.6, 0.1, 0.97, 0.3, 1.0, 301.0, 1.6, 0.02, 1e-2},
    {300.0, 320.0, 298.0, 0.010, 8.0, 0.06, 0.97, 1.0, 0.8, 296.0, 0.6, 0.05, 0.0},
    {0.0, 300.0, 290.0, 0.020, 11.6, 0.2, 0.95, 1.0, 1.0, 285.0, 1.0, 0.05, 0.0}, // dew
};

// Dry surfaces solve the quartic, wet ones with the saturation humidity; every surface
// temperature agrees with a bisection of the balance, and the six terms (with the latent heat
// of the mist water) close it.
TEST_F(SurfaceBalance, AgreesWithBisectionAndCloses) {
    set_up(surfaces);
    therm1d();
    for (int p = 1; p <= mpatch; ++p) {
        const Surface& s = surfaces[static_cast<std::size_t>(p - 1)];
        SCOPED_TRACE(p);
        EXPECT_NEAR(d.tsrf_tlyr(p, 0), bisect(s), 1e-9);
        double gross = 0.0;
        double sum = mist_flux(p) - d.ptch_hflx(6, p);
        for (int c = 1; c <= 5; ++c) {
            sum += d.ptch_hflx(c, p);
            gross += std::abs(d.ptch_hflx(c, p));
        }
        EXPECT_LE(std::abs(sum), 1e-8 * gross);
    }
    // Dew on the wet surface in humid air is a gain.
    EXPECT_GT(d.ptch_hflx(5, 6), 0.0);
}

// Little mist water all evaporates; much water evaporates as the air takes it.
TEST_F(SurfaceBalance, MistWaterLimitsTheEvaporation) {
    set_up(surfaces);
    therm1d();
    EXPECT_NEAR(d.ptch_mist(1, 3), 1e-5, 1e-18);
    const Surface& wet = surfaces[3];
    const double ts = d.tsrf_tlyr(4, 0);
    const double y = (1.0 - wet.beta) * lv * (wet.hc / 1005.0) * (wet.qa - qsat(ts));
    // (The model's flux is that of the last sweep's start temperature.)
    EXPECT_NEAR(d.ptch_mist(1, 4), -y / lv, 1e-8 * std::abs(y / lv));
    EXPECT_LT(d.ptch_mist(1, 4), 1e-2);
    // Column 2: the moisture conductance of the mist-wetted part, unlimited (1 - beta) hm.
    EXPECT_NEAR(d.ptch_mist(2, 4), (1.0 - wet.beta) * wet.hc / 1005.0, 1e-15);
    // Without mist water nothing evaporates there and the conductance is 0.
    EXPECT_EQ(d.ptch_mist(1, 1), 0.0);
    EXPECT_EQ(d.ptch_mist(2, 1), 0.0);
}

TEST_F(SurfaceBalance, WindowAbsorbsNoShortWaveAtItsSurface) {
    set_up({surfaces[0], surfaces[0]});
    mat_pos(2) = 3;
    therm1d();
    EXPECT_GT(d.ptch_hflx(1, 1), 0.0);
    EXPECT_EQ(d.ptch_hflx(1, 2), 0.0);
    EXPECT_LT(d.tsrf_tlyr(2, 0), d.tsrf_tlyr(1, 0));
}

// A patch that is not solved keeps its temperature and terms, but its mist columns are
// converted all the same.
TEST_F(SurfaceBalance, UnsolvedPatchOnlyConvertsItsMistColumns) {
    set_up({surfaces[0], surfaces[2]});
    d.ptch_solve(2) = 0;
    d.ptch_mist(1, 2) = lv;
    d.ptch_mist(2, 2) = 2.0 * lv;
    d.ptch_hflx.fill(7.0);
    therm1d();
    EXPECT_EQ(d.tsrf_tlyr(2, 0), 300.0);
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(d.ptch_hflx(c, 2), 7.0);
    }
    EXPECT_NEAR(d.ptch_mist(1, 2), 1.0, 1e-15);
    EXPECT_NEAR(d.ptch_mist(2, 2), 2.0, 1e-15);
}

// A surface that exchanges nothing (no emission, convection, moisture transfer or conduction)
// keeps its temperature; no NaN reaches the terms.
TEST_F(SurfaceBalance, SurfaceWithoutExchangeKeepsItsTemperature) {
    Surface s = surfaces[0];
    s.ems = 0.0;
    s.hc = 0.0;
    s.lambda = 0.0;
    set_up({s});
    therm1d();
    EXPECT_EQ(d.tsrf_tlyr(1, 0), 300.0);
    for (int c = 1; c <= 6; ++c) {
        EXPECT_TRUE(std::isfinite(d.ptch_hflx(c, 1))) << c;
    }
    EXPECT_TRUE(std::isfinite(d.ptch_mist(2, 1)));
}

using SurfaceBalanceDeathTest = SurfaceBalance;

TEST_F(SurfaceBalanceDeathTest, NoConvergenceWithinTheSweepsStops) {
    set_up(surfaces);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            therm1d(2);
        },
        ::testing::ExitedWithCode(1), "### program error -2- \\(tsrf_therm1d\\)");
}

// A surface whose balance is no number (here its air temperature) never meets the Newton
// tolerance: the sweeps run out and the program stops, instead of ending the balance with a
// surface temperature that is no number.
TEST_F(SurfaceBalanceDeathTest, BalanceThatIsNoNumberStops) {
    set_up(surfaces);
    d.ptch_air(2, 3) = std::nan("");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            therm1d();
        },
        ::testing::ExitedWithCode(1), "### program error -2- \\(tsrf_therm1d\\)");
}

// A ground column through a day of sun, sky, air and mist water, advanced explicitly: every
// step the surface terms close, and the heat the layers gain is the conduction into them
// (adiabatic bottom).
TEST_F(SurfaceBalance, GroundColumnClosesItsEnergyBalanceEveryStep) {
    build({uttest::uniform(15, 0.75, 2e6, 1.0)}, 0.0, 293.0);
    alb(1) = 0.2;
    ems(1) = 0.95;
    beta(1) = 0.2;
    d.ptch_air(1, 1) = pressure;
    const double dt = 600.0;
    ASSERT_LT(rate(1) * dt, ut::explicit_limit);
    const double pi = 3.141592653589793;
    double worst = 0.0;
    for (int step = 0; step < 144; ++step) {
        const double hour = (step + 0.5) * dt / 3600.0;
        const double day_angle = 2.0 * pi * (hour - 6.0) / 24.0;
        rad_sw(1) = std::max(0.0, 850.0 * std::sin(day_angle));
        rad_lw(1) = 330.0 + 20.0 * std::sin(day_angle);
        d.ptch_air(2, 1) = 295.0 + 5.0 * std::sin(day_angle - 0.5);
        d.ptch_air(3, 1) = 0.010;
        d.ptch_mist(1, 1) = (hour > 12.0 && hour < 14.0) ? 2e-5 : 0.0;

        therm1d();
        double gross = std::abs(mist_flux(1));
        double surface = mist_flux(1) - d.ptch_hflx(6, 1);
        for (int c = 1; c <= 5; ++c) {
            surface += d.ptch_hflx(c, 1);
            gross += std::abs(d.ptch_hflx(c, 1));
        }
        const double before = heat_content(1);
        solid1d(dt);
        const double stored = (heat_content(1) - before) / dt;
        worst = std::max(
            {worst, std::abs(surface) / gross, std::abs(stored - d.ptch_hflx(6, 1)) / gross});
    }
    EXPECT_LE(worst, 1e-8);
}

} // namespace
