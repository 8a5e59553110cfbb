// The simple leaf layers: Beer's law for the beams that cross the layer, the thin limit, the
// sun below the horizon, the leaf temperature as the root of the layer's heat balance, and the
// stop of a balance that cannot converge.
#include "surface/physics/tsrf_set_trinc.hpp"

#include "common/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unistd.h>

namespace {

constexpr double sigma = 5.6704e-8;

struct Air {
    double u = 1.5, ta = 300.0, p = 101325.0, q = 0.012;
};

struct LayerOut {
    double sb, sd, ld, tl;
};

class LeafLayer : public ::testing::Test {
protected:
    ut::jmk_module_htrans::JmkHtrans ht;
    ut::jmk_module_debug::JmkDebug dbg;
    Air air;

    // A leaf heat-transfer coefficient that depends on the wind alone, no evaporation, and
    // Newton steps to round-off: the leaf balance is then one quartic in the leaf temperature.
    void fixed_heat_transfer_without_evaporation() {
        ht.UNITH = 1;
        ht.BETA = 0.0;
        ht.REPSHB = 1e-14;
        ht.AEPSHB = 1e-11;
    }

    LayerOut run(const std::array<double, 3>& s, double mu, double a, double h, double sb,
                 double sd, double ld, double lg = 400.0, double eg = 0.95, double ag = 0.2) {
        LayerOut o{sb, sd, ld, 300.0};
        ut::jumoku(ht, dbg, s, mu, lg, a, h, eg, ag, ut::leaf_layer_cp, air.u, air.ta, air.p, air.q,
                   o.sb, o.sd, o.ld, o.tl);
        return o;
    }
};

// Beams cross the layer by Beer's law in each band: the diffuse along the thickness, the direct
// along the slant path h / s_z.
TEST_F(LeafLayer, BeamsAreTransmittedByBeersLaw) {
    const double a = 2.0, h = 1.5;
    auto transmitted = [&](double share1, double path) {
        return share1 * std::exp(-0.45 * a * path) + (1.0 - share1) * std::exp(-0.3 * a * path);
    };
    for (const std::array<double, 3>& s :
         {std::array<double, 3>{0.0, 0.0, 1.0}, std::array<double, 3>{0.6, 0.0, 0.8},
          std::array<double, 3>{0.48, -0.6, 0.64}}) {
        const LayerOut o = run(s, 0.7, a, h, 800.0, 200.0, 350.0);
        EXPECT_NEAR(o.sb, 800.0 * transmitted(0.425, h / s[2]), 1e-10) << s[2];
        EXPECT_NEAR(o.sd, 200.0 * transmitted(0.7, h), 1e-10);
    }
}

// A very thin or sparse layer passes the radiation nearly unchanged, the departure falling
// with a h; a layer with a h = 0 passes it exactly and solves no balance.
TEST_F(LeafLayer, ThinLayerPassesTheRadiation) {
    const std::array<double, 3> s{0.3, 0.2, std::sqrt(1.0 - 0.13)};
    const double mu = 0.7;
    auto departure = [&](double a) {
        const LayerOut o = run(s, mu, a, 1.0, 800.0, 200.0, 350.0);
        return std::fabs((mu * o.sb + o.sd) - (mu * 800.0 + 200.0)) + std::fabs(o.ld - 350.0);
    };
    const double d3 = departure(1e-3);
    const double d4 = departure(1e-4);
    const double d5 = departure(1e-5);
    EXPECT_LT(d5, 0.05);
    EXPECT_NEAR(d4 / d3, 0.1, 0.01);
    EXPECT_NEAR(d5 / d4, 0.1, 0.01);

    testing::internal::CaptureStdout();
    for (const auto& [a, h] : {std::pair{0.0, 1.0}, std::pair{2.0, 0.0}}) {
        const LayerOut o = run(s, mu, a, h, 800.0, 200.0, 350.0);
        EXPECT_EQ(o.sb, 800.0);
        EXPECT_EQ(o.sd, 200.0);
        EXPECT_EQ(o.ld, 350.0);
        EXPECT_EQ(o.tl, 300.0);
    }
    ut::io().flush_all();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// With the sun below the horizon no direct beam reaches or warms the layer, whatever the
// incidence the patch reports: the result is that of no direct beam at all.
TEST_F(LeafLayer, SunBelowTheHorizonSendsNoDirectBeam) {
    const std::array<double, 3> below{0.995, 0.0, -0.0998};
    const LayerOut with_sun = run(below, 0.6, 1.2, 2.0, 800.0, 150.0, 330.0);
    const LayerOut without = run(below, 0.6, 1.2, 2.0, 0.0, 150.0, 330.0);
    EXPECT_EQ(with_sun.sb, 0.0);
    EXPECT_EQ(with_sun.sd, without.sd);
    EXPECT_EQ(with_sun.ld, without.ld);
    EXPECT_EQ(with_sun.tl, without.tl);
    EXPECT_GT(with_sun.sd, 0.0);
}

// The leaf balance without its short-wave terms, with a fixed heat-transfer coefficient and no
// evaporation: long-wave from above and below, the leaves' emission, the ground's reflection of
// long-wave, and the sensible heat from the air.
struct LongWaveBalance {
    double a, h, lg, ld, eg, hh, ta;

    double x() const { return a * h; }
    double tau() const { return std::exp(-x() / 2.0); }
    double phi1() const { return (1.0 - std::exp(-x())) / x(); }
    double up0() const { return 0.1 * (x() / 2.0) * ld * phi1() + tau() * lg; }
    double dn0() const { return 0.1 * (x() / 2.0) * lg * phi1() + tau() * ld; }
    double emission(double t) const {
        const double phi2 = (1.0 - std::exp(-x() / 2.0)) / (x() / 2.0);
        const double side = h * phi2 * (1.0 + 0.1 * (1.0 - tau()) / 2.0);
        return 0.45 * sigma * a * std::pow(t, 4) * side;
    }
    double operator()(double t) const {
        const double e = emission(t);
        const double reflected =
            (e + tau() * ld) * (1.0 - (0.1 * (x() / 2.0) * phi1() + tau())) * (1 - eg);
        return (lg + ld) - (2.0 * e + up0() + dn0()) + reflected + 2.0 * a * h * hh * (ta - t);
    }
};

// Without short-wave, with a fixed heat-transfer coefficient and no evaporation, the leaf
// balance is one quartic in the leaf temperature: its Newton root matches a bisection of it.
TEST_F(LeafLayer, LeafTemperatureIsTheRootOfTheLayerBalance) {
    fixed_heat_transfer_without_evaporation();
    const double a = 1.5, h = 2.0, lg = 420.0, ld = 320.0, eg = 0.9;
    const LayerOut o = run({0.0, 0.0, 1.0}, 1.0, a, h, 0.0, 0.0, ld, lg, eg, 0.2);

    const LongWaveBalance balance{a, h, lg, ld, eg, ht.HTRA0 + ht.HTRA1 * air.u, air.ta};
    double lo = 200.0, hi = 400.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (balance(mid) > 0.0 ? lo : hi) = mid;
    }
    EXPECT_NEAR(o.tl, 0.5 * (lo + hi), 1e-9);
    EXPECT_NEAR(o.ld, balance.dn0() + balance.emission(o.tl), 1e-9);
}

// The short-wave terms of the leaf balance against values worked by hand, for a layer of
// a = 1 m2/m3 and h = 1 m. Sun from the zenith, 1000 W/m2: band 1 takes 425 W/m2 (k = 0.45):
// 425 exp(-0.45) = 270.9920 pass, 0.1 x 1/2 x 425 x phi(-0.9) = 14.0116 are reflected out of
// the top and 139.9965 absorbed; band 2 takes 575 W/m2 (k = 0.3): 425.9705 pass, 0.5 x 1/2 x
// 575 x phi(-0.6) = 108.0972 are reflected and 40.9323 absorbed. Of the beam that the ground
// sends back up, per unit albedo, 89.2657 + 30.3234 = 119.5891 are absorbed. The slant sun
// (0.6, 0, 0.8) on a horizontal patch (mu 0.8) takes the path 1.25 m: per unit mu, 166.1390 +
// 49.1443 absorbed from above, 94.6631 + 33.7763 of the ground's reflection. The diffuse
// 200 W/m2 (140 and 60 W/m2) crosses the thickness: 89.2679 + 44.4491 pass, 4.6156 + 11.2797
// are reflected, 46.1165 + 4.2712 absorbed, and 29.4052 + 3.1642 of the ground's reflection.
// With the heat transfer fixed and no evaporation the short-wave absorbed is what the rest of
// the balance leaves at the converged leaf temperature.
TEST_F(LeafLayer, ShortWaveTermsOfTheBalanceByHand) {
    fixed_heat_transfer_without_evaporation();
    const double a = 1.0, h = 1.0, lg = 420.0, ld = 320.0, eg = 0.9;
    const struct {
        const char* name;
        std::array<double, 3> s;
        double mu, sb, sd, ag;
        double absorbed;    // by the leaves [W/m2]
        double transmitted; // short-wave reaching the patch, mu sb + sd out of the layer
    } cases[] = {
        {"zenith sun", {0.0, 0.0, 1.0}, 1.0, 1000.0, 0.0, 0.0, 180.9288, 696.9624},
        {"zenith sun, albedo 0.5",
         {0.0, 0.0, 1.0},
         1.0,
         1000.0,
         0.0,
         0.5,
         180.9288 + 0.5 * 119.5891,
         696.9624},
        {"slant sun, albedo 0.5",
         {0.6, 0.0, 0.8},
         0.8,
         1000.0,
         0.0,
         0.5,
         0.8 * (215.2833 + 0.5 * 128.4395),
         0.8 * 637.3490},
        {"diffuse, albedo 0.2",
         {0.0, 0.0, 1.0},
         1.0,
         0.0,
         200.0,
         0.2,
         50.3877 + 0.2 * 32.5694,
         133.7170},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerOut o = run(c.s, c.mu, a, h, c.sb, c.sd, ld, lg, eg, c.ag);
        EXPECT_NEAR(c.mu * o.sb + o.sd, c.transmitted, 1e-4);
        const LongWaveBalance rest{a, h, lg, ld, eg, ht.HTRA0 + ht.HTRA1 * air.u, air.ta};
        EXPECT_NEAR(-rest(o.tl), c.absorbed, 1e-4);
        // What is neither absorbed nor transmitted is reflected out of the top.
        if (c.ag == 0.0) {
            EXPECT_NEAR(c.mu * c.sb + c.sd - c.transmitted - c.absorbed, 14.0116 + 108.0972, 1e-4);
        }
    }
}

// Each patch with a leaf layer gets the short-wave and long-wave leaving its layer; a patch
// without one keeps its entries. Every balance writes its Newton steps.
TEST_F(LeafLayer, PatchesUnderLayersReceiveWhatLeavesThem) {
    const int n = 2;
    const std::array<ut::Extent, 1> rows{ut::Extent{1, n}};
    ut::Array<int, 1> isrf(rows, 1);
    ut::Array<int, 1> idx(rows, 0);
    idx(1) = 1;
    ut::Array<double, 2> lai({ut::Extent{1, 3}, ut::Extent{1, n}}, 0.0);
    lai(1, 1) = 1.2;
    lai(2, 1) = 2.0;
    lai(3, 1) = 300.0;
    ut::Array<double, 2> nvec({ut::Extent{1, 3}, ut::Extent{1, n}}, 0.0);
    nvec(3, 1) = 1.0;
    nvec(3, 2) = 1.0;
    ut::Array<double, 1> frac(rows, 0.5);
    ut::Array<double, 1> fsky(rows, 0.8);
    ut::Array<double, 2> pair({ut::Extent{1, 4}, ut::Extent{1, n}}, 0.0);
    for (int m = 1; m <= n; ++m) {
        pair(1, m) = air.p;
        pair(2, m) = air.ta;
        pair(3, m) = air.q;
        pair(4, m) = air.u;
    }
    ut::Array<double, 1> ems({ut::Extent{1, 1}}, 0.95);
    ut::Array<double, 1> alb({ut::Extent{1, 1}}, 0.2);
    ut::Array<double, 2> tlyr({ut::Extent{1, n}, ut::Extent{0, 2}}, 295.0);
    ut::Array<double, 1> lw(rows, -1.0);
    ut::Array<double, 1> sw(rows, -1.0);
    const std::array<double, 3> s{0.0, 0.6, 0.8};
    const std::array<double, 3> rad{700.0, 150.0, 330.0};

    testing::internal::CaptureStdout();
    ut::tsrf_set_trinc(ht, dbg, s, rad, n, isrf.cview(), idx.cview(), lai.cview(), nvec.cview(),
                       frac.cview(), fsky.cview(), pair.cview(), ems.cview(), alb.cview(),
                       tlyr.cview(), lw.view(), sw.view());
    ut::io().flush_all();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(" loop of heat balance = ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

    const LayerOut o = run(s, 0.8, 1.2, 2.0, 0.5 * 700.0, 0.8 * 150.0, 0.8 * 330.0,
                           0.95 * sigma * std::pow(295.0, 4), 0.95, 0.2);
    EXPECT_EQ(sw(1), 0.8 * o.sb + o.sd);
    EXPECT_EQ(lw(1), o.ld);
    EXPECT_EQ(sw(2), -1.0);
    EXPECT_EQ(lw(2), -1.0);
}

using LeafLayerDeathTest = LeafLayer;

TEST_F(LeafLayerDeathTest, BalanceWithoutNewtonStepsStops) {
    ht.LOPHBL = 0;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            run({0.0, 0.0, 1.0}, 1.0, 1.0, 1.0, 500.0, 100.0, 300.0);
        },
        ::testing::ExitedWithCode(231), "### program error -1- \\(jumoku\\)");
}

} // namespace
