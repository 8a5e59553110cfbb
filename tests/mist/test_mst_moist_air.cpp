// Moist-air properties against hand-computed values of their formulas and against published
// psychrometric tables, and the mist's random numbers.
#include "mist/mst_moist_air.hpp"
#include "mist/mst_random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

double relative(double a, double b) {
    return std::abs(a - b) / std::abs(b);
}

// Values of 611 exp(5419.234423863363 (1/273.15 - 1/T)) and of the saturation humidity
// 0.6219790084242508/(p/e_s - 0.3780209915757492), computed apart from the code.
TEST(MstMoistAir, SaturationMatchesTheFormulas) {
    const struct {
        double t;
        double esat;
        double qsat_sea;   // at 101325 Pa
        double qsat_90kpa; // at 90000 Pa
    } rows[] = {
        {273.15, 611.0, 0.0037591653755591147, 0.004233410761410603},
        {283.15, 1231.2407485462995, 0.007592793987987837, 0.008553187236881058},
        {293.15, 2365.2874464060246, 0.014648475271968307, 0.01651023790669641},
        {303.15, 4352.297360730054, 0.027157350033050663, 0.03063828369096844},
        {313.15, 7702.628603247971, 0.04868118428191948, 0.055011710450022955},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_LT(relative(ut::mst_esat(r.t), r.esat), 1e-13);
        EXPECT_LT(relative(ut::mst_qsat(101325.0, r.t), r.qsat_sea), 1e-13);
        EXPECT_LT(relative(ut::mst_qsat(90000.0, r.t), r.qsat_90kpa), 1e-13);
        // The derivatives agree with central differences of the functions.
        const double h = 1e-3;
        const double desat = (ut::mst_esat(r.t + h) - ut::mst_esat(r.t - h)) / (2 * h);
        EXPECT_LT(relative(ut::mst_desat(r.t), desat), 1e-7);
        const double dqsat =
            (ut::mst_qsat(101325.0, r.t + h) - ut::mst_qsat(101325.0, r.t - h)) / (2 * h);
        EXPECT_LT(relative(ut::mst_dqsat(101325.0, r.t), dqsat), 1e-7);
    }
    // 2.41e-5 m^2/s at 288 K and 101325 Pa, inversely proportional to the pressure.
    EXPECT_LT(relative(ut::mst_vap_diffus(101325.0, 288.0), 2.41e-5), 1e-14);
    EXPECT_LT(relative(ut::mst_vap_diffus(50662.5, 288.0), 4.82e-5), 1e-14);
}

// Saturation vapour pressure over water and saturation humidity at 101.325 kPa from the
// psychrometric tables (humidity ratio W converted to specific humidity W/(1+W)): the
// formula's constant latent heat keeps within 3 % from 0 to 30 C.
TEST(MstMoistAir, SaturationFollowsPublishedTables) {
    const struct {
        double celsius;
        double esat;  // [Pa]
        double ratio; // saturation humidity ratio [kg/kg dry air]
    } table[] = {
        {0.0, 611.2, 0.003789},
        {10.0, 1228.1, 0.007661},
        {20.0, 2339.3, 0.014758},
        {30.0, 4246.0, 0.027329},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.celsius);
        const double t = r.celsius + 273.15;
        EXPECT_LT(relative(ut::mst_esat(t), r.esat), 0.03);
        EXPECT_LT(relative(ut::mst_qsat(101325.0, t), r.ratio / (1.0 + r.ratio)), 0.03);
    }
}

// Vapour content of air at temperature t [K] and relative humidity rh from the tables'
// saturation pressure e [Pa], at p [Pa].
double specific_humidity(double e_sat, double rh, double p) {
    const double ea = rh * e_sat;
    return 0.6219790084242508 * ea / (p - 0.3780209915757492 * ea);
}

TEST(MstMoistAir, WetBulbMatchesTheFormulaAndTheTables) {
    const double p = 101325.0;
    const struct {
        double celsius;
        double e_sat;     // tabulated saturation pressure [Pa]
        double rh;        // relative humidity
        double tw_newton; // the root of the psychrometer equation, computed apart [C]
        double tw_table;  // psychrometric tables [C]
    } rows[] = {
        {20.0, 2339.3, 0.5, 13.794834534761208, 13.7},
        {25.0, 3169.9, 0.5, 17.856172059432595, 18.0},
        {30.0, 4246.0, 0.5, 21.908671175983443, 22.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.celsius);
        const auto w =
            ut::mst_wetbulb_solve(p, r.celsius + 273.15, specific_humidity(r.e_sat, r.rh, p));
        EXPECT_NEAR(w.tw - 273.15, r.tw_newton, 1e-9);
        EXPECT_EQ(w.count, 4);
        EXPECT_LT(relative(w.tw - 273.15, r.tw_table), 0.03);
    }
    // Saturated air is at its wet-bulb temperature after one correction; dry air is cooler.
    const auto sat = ut::mst_wetbulb_solve(p, 300.0, ut::mst_qsat(p, 300.0));
    EXPECT_NEAR(sat.tw, 300.0, 1e-10);
    EXPECT_EQ(sat.count, 1);
    const auto dry = ut::mst_wetbulb_solve(p, 300.0, 0.0);
    EXPECT_NEAR(dry.tw, 282.4704296076139, 1e-9);
    EXPECT_LT(dry.tw, 300.0);
    // The tabulated root satisfies the psychrometer equation.
    const double q = specific_humidity(4246.0, 0.5, p);
    const double ea = q * p / (0.6219790084242508 + 0.3780209915757492 * q);
    const double tw = ut::mst_wetbulb_solve(p, 303.15, q).tw;
    EXPECT_NEAR(ut::mst_esat(tw) - ea + 6.62e-4 * p * (tw - 303.15), 0.0, 1e-6);
}

TEST(MstMoistAir, WetBulbWritesItsIterationCount) {
    testing::internal::CaptureStdout();
    const double tw = ut::mst_wetbulb(101325.0, 300.0, ut::mst_qsat(101325.0, 300.0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(tw, 300.0, 1e-10);
    EXPECT_EQ(out, " kki/l= 1\n");
}

TEST(MstRandom, SequenceOfTheGenerator) {
    ut::MstRandom rng;
    const double unit = 1.0 / 8388608.0;
    EXPECT_EQ(ut::mst_rand(rng), 1899 * unit);
    EXPECT_EQ(ut::mst_rand(rng), ((1899LL * 1899) % 8388608) * unit);
    EXPECT_EQ(ut::mst_rand(rng), ((1899LL * 1899 * 1899) % 8388608) * unit);

    // An array takes the values that single draws would give, in order.
    ut::MstRandom a;
    ut::MstRandom b;
    std::vector<double> values(7);
    ut::mst_rand_array(a, values);
    for (double v : values) {
        EXPECT_EQ(v, ut::mst_rand(b));
    }
    ut::mst_rand_array(a, std::span<double>());
    EXPECT_EQ(ut::mst_rand(a), ut::mst_rand(b));

    // A seed starts the same sequence further on: seed 1899 is the state after one draw.
    ut::MstRandom seeded;
    ut::mst_rand_seed(seeded, 1899);
    ut::MstRandom fresh;
    ut::mst_rand(fresh);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(ut::mst_rand(seeded), ut::mst_rand(fresh));
    }
}

// Over the whole period of 2^21 values every value lies strictly between 0 and 1, the state
// comes back to its start, and the mean is 1/2.
TEST(MstRandom, FullPeriodInsideTheOpenInterval) {
    ut::MstRandom rng;
    double sum = 0.0;
    double lo = 1.0;
    double hi = 0.0;
    const int period = 1 << 21;
    for (int n = 0; n < period; ++n) {
        const double v = ut::mst_rand(rng);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(rng.state, 1);
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_NEAR(sum / period, 0.5, 1e-6);
}

TEST(MstRandom, NormalPairs) {
    ut::MstRandom rng;
    ut::MstRandom ref;
    double z1 = 0.0;
    double z2 = 0.0;
    ut::mst_rand_normal(rng, z1, z2);
    const double u1 = ut::mst_rand(ref);
    const double u2 = ut::mst_rand(ref);
    const double s = std::sqrt(-2.0 * std::log(u1));
    EXPECT_NEAR(z1, s * std::sin(2 * std::numbers::pi * u2), 1e-12);
    EXPECT_NEAR(z2, s * std::cos(2 * std::numbers::pi * u2), 1e-12);
    EXPECT_EQ(rng.state, ref.state); // two values drawn
    // Mean 0 and variance 1 over many pairs.
    double sum = 0.0;
    double sq = 0.0;
    const int pairs = 200000;
    for (int n = 0; n < pairs; ++n) {
        ut::mst_rand_normal(rng, z1, z2);
        sum += z1 + z2;
        sq += z1 * z1 + z2 * z2;
    }
    EXPECT_NEAR(sum / (2 * pairs), 0.0, 0.01);
    EXPECT_NEAR(sq / (2 * pairs), 1.0, 0.01);
}

} // namespace
