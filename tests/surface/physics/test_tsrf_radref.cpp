// The radiation set-up and the reflection passes, checked against closed-form view factors and
// known radiative exchanges: enclosures of boxes, two large parallel plates, an isothermal
// enclosure, groups that see only the sky.
#include "surface/physics/tsrf_cal_radref.hpp"
#include "surface/physics/tsrf_set_rdata.hpp"

#include "surface/physics/radiation_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using uttest::Box;
using uttest::Lines;
using uttest::sigma;

class Radiation : public ::testing::Test, public uttest::RadiationCase {
protected:
    // The last "%%% sum of area (set_rdat)" line: smallest and largest ratio.
    std::array<double, 2> check_ratios() {
        for (const std::string& line : messages()) {
            const std::string head = "%%% sum of area (set_rdat)";
            if (line.rfind(head, 0) == 0) {
                std::istringstream in(line.substr(head.size()));
                std::array<double, 2> r{};
                in >> r[0] >> r[1];
                return r;
            }
        }
        ADD_FAILURE() << "no check line";
        return {0.0, 0.0};
    }
};

TEST(ClosedFormViewFactors, MatchThePublishedValues) {
    EXPECT_NEAR(uttest::parallel_view_factor(1.0, 1.0, 1.0), 0.199825, 1e-6);
    EXPECT_NEAR(uttest::parallel_view_factor(2.0, 2.0, 1.0), 0.415253, 1e-6);
    EXPECT_NEAR(uttest::perpendicular_view_factor(1.0, 1.0, 1.0), 0.200044, 1e-6);
}

// Reciprocity A_i F_ij = A_j F_ji and summation over the faces of closed boxes.
TEST(ClosedFormViewFactors, BoxFacesAreReciprocalAndSumToOne) {
    for (const Box& box : {Box{{1.0, 1.0, 1.0}}, Box{{2.0, 2.0, 1.0}}, Box{{3.0, 1.0, 0.5}}}) {
        for (int i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 6; ++j) {
                sum += box.view_factor(i, j);
                EXPECT_NEAR(box.area(i) * box.view_factor(i, j),
                            box.area(j) * box.view_factor(j, i), 1e-12)
                    << i << " " << j;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << i;
        }
    }
}

// In a closed box the view factors alone fill the hemisphere: the set-up needs no correction
// and its check ratio is 1 for every face.
TEST_F(Radiation, ClosedBoxNeedsNoCorrection) {
    for (const Box& box : {Box{{1.0, 1.0, 1.0}}, Box{{2.0, 2.0, 1.0}}}) {
        rd = ut::tsrf_module_raddat::Raddat{};
        rd.LCRADL = 1;
        ASSERT_EQ(read_box(box, {0, 1, 2, 3, 4, 5}), 0);
        set_up();
        for (int g = 1; g <= 6; ++g) {
            EXPECT_NEAR(rd.pg_vfcor(g), 1.0, 1e-6) << g;
        }
        for (int m = 1; m <= 6; ++m) {
            EXPECT_EQ(wsky(m), 0.0);
        }
    }
    const auto r = check_ratios();
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 1.0, 1e-12);
    const Lines lines = log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "%%% correction factor for view area = 1.00000E+00 1.00000E+00");
}

// A box without its top sees the sky through the opening: the view factor to the missing face
// is each face's sky factor, and view factors and sky add up to the hemisphere.
TEST_F(Radiation, OpenBoxSeesTheSkyThroughItsTop) {
    rd.LCRADL = 1;
    ASSERT_EQ(read_box(Box{{2.0, 2.0, 1.0}}, {0, 1, 2, 3, 4}), 0);
    EXPECT_NEAR(wsky(5), 0.415253, 1e-6); // the floor sees the opening
    set_up();
    for (int g = 1; g <= 5; ++g) {
        EXPECT_NEAR(rd.pg_vfcor(g), 1.0, 1e-6) << g;
    }
    const auto r = check_ratios();
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 1.0, 1e-12);
}

// Groups whose data do not fill the hemisphere: the view factors are scaled to the area not
// seen as sky; a group with a sky line only sees only sky; a group whose sky factor is 1 keeps
// no view of other surfaces.
TEST_F(Radiation, CorrectionFactorFillsTheHemisphere) {
    rd.LCRADL = 1;
    set_patches({{1, 2.0}, {2, 1.0}, {3, 3.0}, {4, 1.0}});
    const std::string form = uttest::form_factor_text({{10, 20, 0.4},
                                                       {10, 30, 0.2},
                                                       {10, 0, 0.3},
                                                       {20, 10, 0.6},
                                                       {20, 0, 0.4},
                                                       {30, 0, 0.6},
                                                       {40, 10, 0.005},
                                                       {40, 0, 1.0}});
    ASSERT_EQ(read(uttest::patch_index_text({{1, 10}, {2, 20}, {3, 30}, {4, 40}}), "a b\n", form),
              0);
    set_up();
    EXPECT_NEAR(rd.pg_vfcor(1), 0.7 / 0.6, 1e-7);
    EXPECT_NEAR(rd.pg_vfcor(2), 1.0, 1e-7);
    EXPECT_EQ(rd.pg_vfcor(3), 0.0);
    EXPECT_EQ(rd.pg_vfcor(4), 0.0);
    EXPECT_EQ(wsky(3), 1.0); // read as 0.6
    EXPECT_EQ(wsky(4), 1.0);
    EXPECT_EQ(log().back(), "%%% correction factor for view area = 0.00000E+00 1.16667E+00");
    const auto r = check_ratios();
    EXPECT_NEAR(r[0], 1.0, 1e-7);
    EXPECT_NEAR(r[1], 1.0, 1e-7);
}

// Two large parallel plates at 300 K and 280 K with emissivities 0.9 and 0.8 exchange
// sigma (T1^4 - T2^4) / (1/e1 + 1/e2 - 1) = 81.38 W/m2. One reflection pass per step refines the
// radiosities of the last step: the error falls by (1 - e1)(1 - e2) every two passes.
TEST_F(Radiation, ParallelPlatesReachTheirExchangeGeometrically) {
    rd.LCRADL = 1;
    rd.LCRADS = 1;
    set_patches({{1, 100.0, {0.0, 0.0, 1.0}}, {2, 100.0, {0.0, 0.0, -1.0}}});
    const std::string form =
        uttest::form_factor_text({{1, 2, 1.0}, {1, 0, 0.0}, {2, 1, 1.0}, {2, 0, 0.0}});
    ASSERT_EQ(read(uttest::patch_index_text({{1, 1}, {2, 2}}), "a b\n", form), 0);
    set_surfaces({0.2, 0.2}, {0.9, 0.8}, {300.0, 280.0});
    set_up();
    sun.sun_rad = {0.0, 0.0, 300.0};
    const double t1 = 300.0, t2 = 280.0;
    const double exact =
        sigma * (std::pow(t1, 4) - std::pow(t2, 4)) / (1.0 / 0.9 + 1.0 / 0.8 - 1.0);
    EXPECT_NEAR(exact, 81.38, 0.005);

    std::vector<double> error;
    for (int pass = 1; pass <= 8; ++pass) {
        ASSERT_EQ(step(), 0);
        // Net loss of plate 1: its emission less what it absorbs; plate 2 gains the same.
        const double loss1 = 0.9 * sigma * std::pow(t1, 4) - 0.9 * rad_lw(1);
        const double gain2 = 0.8 * rad_lw(2) - 0.8 * sigma * std::pow(t2, 4);
        error.push_back(std::fabs(loss1 - exact) / exact);
        if (pass >= 6) {
            EXPECT_LT(std::fabs(loss1 - exact), 0.005 * exact) << pass;
            EXPECT_LT(std::fabs(gain2 - exact), 0.005 * exact) << pass;
        }
    }
    EXPECT_GT(error[0], 0.005); // the first pass starts from the radiosities of the start
    for (std::size_t k = 2; k < 6; ++k) {
        EXPECT_NEAR(error[k] / error[k - 2], 0.1 * 0.2, 1e-6) << k;
    }
    EXPECT_EQ(wemit(1), 1.0);
}

// Every surface of a closed isothermal enclosure receives sigma T^4, whatever its emissivity;
// a fully reflecting face among them changes nothing.
TEST_F(Radiation, IsothermalEnclosureReceivesSigmaT4) {
    rd.LCRADL = 1;
    rd.LCRADS = 1;
    rd.LOPREF = 400;
    ASSERT_EQ(read_box(Box{{3.0, 1.0, 0.5}}, {0, 1, 2, 3, 4, 5}), 0);
    patch.type(4) = 6;
    const double t = 290.0;
    set_surfaces({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0.9, 0.3, 0.5, 1.0, 0.0, 0.7},
                 std::vector<double>(6, t));
    set_up();
    sun.sun_rad = {0.0, 0.0, 350.0};
    ASSERT_EQ(step(), 0);
    for (int m = 1; m <= 6; ++m) {
        EXPECT_NEAR(rad_lw(m), sigma * std::pow(t, 4), 1e-9 * sigma * std::pow(t, 4)) << m;
        EXPECT_NEAR(rd.lw_radiosity(m), sigma * std::pow(t, 4), 1e-9 * sigma * std::pow(t, 4));
        EXPECT_EQ(rad_sw(m), 0.0);
        EXPECT_EQ(wemit(m), 1.0);
    }
}

// A group with only a sky line receives what the sky sends, long-wave and short-wave, and its
// radiosity is what it reflects of that plus what it emits.
TEST_F(Radiation, SkyOnlyGroupReceivesTheSky) {
    rd.LCRADL = 1;
    rd.LCRADS = 1;
    set_patches({{1, 2.0}, {2, 1.0}, {3, 1.0, {1.0, 0.0, 0.0}}});
    const std::string form = uttest::form_factor_text(
        {{10, 0, 0.6}, {20, 30, 0.5}, {20, 0, 0.5}, {30, 20, 0.5}, {30, 0, 0.5}});
    ASSERT_EQ(read(uttest::patch_index_text({{1, 10}, {2, 20}, {3, 30}}), "a b\n", form), 0);
    set_surfaces({0.3, 0.2, 0.2}, {0.95, 0.9, 0.9}, {290.0, 300.0, 300.0});
    set_up();
    sun.sun_vec = {0.0, 0.6, 0.8};
    sun.sun_rad = {500.0, 120.0, 330.0};
    ASSERT_EQ(step(), 0);
    EXPECT_DOUBLE_EQ(rad_lw(1), 330.0);
    EXPECT_DOUBLE_EQ(rad_sw(1), 120.0 + 0.8 * 500.0);
    EXPECT_DOUBLE_EQ(rd.lw_radiosity(1), 0.05 * 330.0 + 0.95 * sigma * std::pow(290.0, 4));
    EXPECT_DOUBLE_EQ(rd.sw_radiosity(1), 0.3 * (120.0 + 0.8 * 500.0));
    // The others see half sky and half each other.
    EXPECT_GT(rad_lw(2), 0.5 * 330.0);
}

// The J of one pass is what the next pass reflects: two steps of one pass give what one step
// of two passes gives. A PgidPrd pair swaps the radiosities of its groups after each pass.
TEST_F(Radiation, PassesChainAndPairsSwapTheirRadiosities) {
    const std::string index = uttest::patch_index_text({{1, 1}, {2, 2}});
    const std::string form =
        uttest::form_factor_text({{1, 2, 0.7}, {1, 0, 0.3}, {2, 1, 0.7}, {2, 0, 0.3}});
    struct Run {
        int lopref, steps;
        std::string prd;
        std::array<double, 2> rad, irr;
    };
    std::vector<Run> runs{{1, 2, "a b\n", {}, {}},
                          {2, 1, "a b\n", {}, {}},
                          {1, 1, "a b\n", {}, {}},
                          {1, 1, "a b\n1 2\n", {}, {}}};
    int n = 0;
    for (Run& run : runs) {
        rd = ut::tsrf_module_raddat::Raddat{};
        rd.LCRADL = 1;
        rd.LCRADS = 1;
        rd.LOPREF = run.lopref;
        set_patches({{1}, {2}});
        ASSERT_EQ(read(index, run.prd, form, std::to_string(++n)), 0);
        set_surfaces({0.2, 0.4}, {0.9, 0.6}, {300.0, 270.0});
        set_up();
        sun.sun_rad = {0.0, 100.0, 300.0};
        for (int s = 0; s < run.steps; ++s) {
            ASSERT_EQ(step(), 0);
        }
        run.rad = {rd.lw_radiosity(1), rd.lw_radiosity(2)};
        run.irr = {rad_lw(1), rad_lw(2)};
    }
    EXPECT_NEAR(runs[0].rad[0], runs[1].rad[0], 1e-12 * runs[0].rad[0]);
    EXPECT_NEAR(runs[0].rad[1], runs[1].rad[1], 1e-12 * runs[0].rad[1]);
    EXPECT_NE(runs[0].rad[0], runs[2].rad[0]);
    // With the pair the groups trade their radiosities, not their irradiances.
    EXPECT_EQ(runs[3].rad[0], runs[2].rad[1]);
    EXPECT_EQ(runs[3].rad[1], runs[2].rad[0]);
    EXPECT_EQ(runs[3].irr[0], runs[2].irr[0]);
    EXPECT_EQ(runs[3].irr[1], runs[2].irr[1]);
}

// A single group of emissivity 1 radiates its mean emission, whatever it sees.
TEST_F(Radiation, BlackGroupRadiatesItsMeanEmission) {
    rd.LCRADL = 1;
    rd.LCRADS = 1;
    set_patches({{1, 1.0}, {2, 3.0}});
    ASSERT_EQ(read(uttest::patch_index_text({{1, 5}, {2, 5}}), "a b\n",
                   uttest::form_factor_text({{5, 5, 0.4}, {5, 0, 0.6}})),
              0);
    set_surfaces({0.0, 0.0}, {1.0, 1.0}, {280.0, 300.0});
    set_up();
    sun.sun_rad = {0.0, 0.0, 300.0};
    ASSERT_EQ(step(), 0);
    const double mean = (sigma * std::pow(280.0, 4) + 3.0 * sigma * std::pow(300.0, 4)) / 4.0;
    EXPECT_NEAR(rd.lw_radiosity(1), mean, 1e-12 * mean);
    EXPECT_EQ(rd.lw_radiosity(2), rd.lw_radiosity(1));
}

} // namespace
