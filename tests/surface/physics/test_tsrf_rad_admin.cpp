// The radiation step: the split of the direct beam, which patches take it, the branches of the
// long-wave and short-wave exchanges, the canopy calls and the simple leaf layers.
#include "surface/physics/tsrf_rad_admin.hpp"

#include "surface/physics/radiation_case.hpp"
#include "surface/physics/tsrf_set_trinc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using uttest::Lines;
using uttest::PatchSpec;
using uttest::sigma;

TEST(SunPatch, DirectBeamIsSplitBySunlitFraction) {
    struct Case {
        std::array<double, 3> normal;
        double frac;
        double lit, shaded; // per unit direct normal radiation
    };
    const std::array<double, 3> s{0.6, 0.0, 0.8};
    const std::vector<Case> cases{{{0.0, 0.0, 1.0}, 1.0, 0.8, 0.0},
                                  {{0.0, 0.0, 1.0}, 0.0, 0.0, 0.8},
                                  {{1.0, 0.0, 0.0}, 0.25, 0.15, 0.45},
                                  {{-1.0, 0.0, 0.0}, 0.5, 0.0, 0.0}, // facing away
                                  {{0.0, 1.0, 0.0}, 0.5, 0.0, 0.0}}; // edge-on
    const int n = static_cast<int>(cases.size());
    const std::array<ut::Extent, 1> rows{ut::Extent{1, n}};
    ut::Array<double, 2> nvec({ut::Extent{1, 3}, ut::Extent{1, n}}, 0.0);
    ut::Array<double, 1> frac(rows, 0.0), sky(rows, 0.5), lw(rows), sw(rows), dir(rows),
        shaded(rows);
    for (int m = 1; m <= n; ++m) {
        const Case& c = cases[static_cast<std::size_t>(m - 1)];
        for (int k = 1; k <= 3; ++k) {
            nvec(k, m) = c.normal[static_cast<std::size_t>(k - 1)];
        }
        frac(m) = c.frac;
    }
    ut::tsrf_set_sunpatch(s, {500.0, 100.0, 300.0}, n, nvec.cview(), frac.cview(), sky.cview(),
                          lw.view(), sw.view(), dir.view(), shaded.view());
    for (int m = 1; m <= n; ++m) {
        const Case& c = cases[static_cast<std::size_t>(m - 1)];
        EXPECT_NEAR(dir(m), 500.0 * c.lit, 1e-12) << m;
        EXPECT_NEAR(shaded(m), 500.0 * c.shaded, 1e-12) << m;
        EXPECT_EQ(sw(m), 50.0);
        EXPECT_EQ(lw(m), 150.0);
    }
}

TEST(SunPatch, TreesAndReflectorsTakeNoDirectBeam) {
    const std::array<ut::Extent, 1> rows{ut::Extent{1, 7}};
    ut::Array<int, 1> type(rows, 0);
    ut::Array<double, 1> from(rows, 10.0), to(rows, 1.0);
    for (int m = 1; m <= 7; ++m) {
        type(m) = m;
    }
    ut::tsrf_add_radflux(7, type.cview(), from.cview(), to.view());
    const std::vector<double> expected{11.0, 1.0, 11.0, 11.0, 11.0, 1.0, 11.0};
    for (int m = 1; m <= 7; ++m) {
        EXPECT_EQ(to(m), expected[static_cast<std::size_t>(m - 1)]) << "type " << m;
    }
}

class RadAdmin : public ::testing::Test, public uttest::RadiationCase {
protected:
    // A roof, a wall facing it and a tree face, each its own group: the roof and the wall see
    // each other and the sky, the tree face sees the wall.
    void read_street(int lcradl, int lcrads) {
        rd.LCRADL = lcradl;
        rd.LCRADS = lcrads;
        set_patches(
            {{1, 4.0, {0.0, 0.0, 1.0}}, {2, 2.0, {1.0, 0.0, 0.0}}, {3, 1.0, {-1.0, 0.0, 0.0}, 2}});
        const std::string form = uttest::form_factor_text({{10, 20, 0.1},
                                                           {10, 0, 0.9},
                                                           {20, 10, 0.2},
                                                           {20, 30, 0.3},
                                                           {20, 0, 0.5},
                                                           {30, 20, 0.5},
                                                           {30, 0, 0.5}});
        ASSERT_EQ(read(uttest::patch_index_text({{1, 10}, {2, 20}, {3, 30}}), "a b\n", form), 0);
        set_surfaces({0.3, 0.4, 0.0}, {0.9, 0.85, 1.0}, {305.0, 295.0, 300.0});
        set_up();
        sun.sun_vec = {0.6, 0.0, 0.8};
        sun.sun_rad = {600.0, 150.0, 320.0};
        sun_frac(1) = 1.0;
        sun_frac(2) = 0.5;
        sun_frac(3) = 1.0;
    }
};

// Both exchanges: every irradiance comes from the groups, the emission weight becomes 1, the
// tree face takes no direct beam, and the canopy, being off, clears the transmitted sun.
TEST_F(RadAdmin, BothExchangesGiveEveryPatchTheGroupIrradiance) {
    read_street(1, 1);
    rd.SunTrn.fill(7.0);
    rd.sw_radiosity(2) = 100.0; // what the wall reflected in the last step
    ASSERT_EQ(step(), 0);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(rd.SunTrn(m), 0.0);
        EXPECT_EQ(wemit(m), 1.0);
    }
    EXPECT_NEAR(rad_dir(1), 0.8 * 600.0, 1e-12);
    EXPECT_NEAR(rad_dir(2), 0.6 * 600.0 * 0.5, 1e-12);
    // The roof: sky part, direct beam, and the wall's last radiosity through its view factor.
    EXPECT_NEAR(rad_sw(1), 0.9 * 150.0 + 480.0 + 0.1 * 100.0, 1e-6);
    // The tree face: its sky part and the wall, no direct beam.
    EXPECT_NEAR(rad_sw(3), 0.5 * 150.0 + 0.5 * 100.0, 1e-6);
    EXPECT_NEAR(rad_lw(1), 0.9 * 320.0 + 0.1 * 405.0, 1e-6);
    // The wall's new radiosity: what it reflects of its irradiance.
    EXPECT_NEAR(rd.sw_radiosity(2), 0.4 * rad_sw(2), 1e-9);
}

// Long-wave exchanged, short-wave not: the long-wave irradiance comes from the groups and the
// emission weight is 1, and with it every patch receives the full diffuse horizontal radiation,
// whatever its sky factor, plus the direct beam on non-tree patches.
TEST_F(RadAdmin, LongWaveExchangeGivesEveryPatchTheFullDiffuseSky) {
    read_street(1, 0);
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(rad_sw(1), 150.0 + 0.8 * 600.0);
    EXPECT_EQ(rad_sw(2), 150.0 + 0.6 * 600.0 * 0.5);
    EXPECT_EQ(rad_sw(3), 150.0);
    EXPECT_NEAR(rad_lw(1), 0.9 * 320.0 + 0.1 * 405.0, 1e-6);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(wemit(m), 1.0);
    }
}

// The same with simple leaf layers: the layer over a ground patch that sees a wall takes the
// full diffuse sky and the full sky long-wave from above, as a layer under the open sky does.
TEST_F(RadAdmin, LongWaveExchangeGivesLeafLayersTheFullSky) {
    set_patches({{1, 1.0, {0.0, 0.0, 1.0}}, {2, 1.0, {1.0, 0.0, 0.0}, 1}});
    rd.LCRADL = 1;
    rd.LCRADS = 0;
    ASSERT_EQ(
        read(uttest::patch_index_text({{1, 10}, {2, 20}}), "a b\n",
             uttest::form_factor_text({{10, 20, 0.2}, {10, 0, 0.8}, {20, 10, 0.4}, {20, 0, 0.6}})),
        0);
    set_surfaces({0.2, 0.3}, {0.95, 0.9}, {300.0, 305.0}, true);
    set_up();
    ASSERT_EQ(wsky(1), 0.8);
    d.lai_simpl_idx(1) = 1;
    d.lai_simpl_val(1, 1) = 1.0;
    d.lai_simpl_val(2, 1) = 3.0;
    d.lai_simpl_val(3, 1) = 300.0;
    sun.sun_vec = {0.6, 0.0, 0.8};
    sun.sun_rad = {600.0, 150.0, 320.0};
    ASSERT_EQ(step(), 0);
    // The wall: the full diffuse and the direct beam.
    EXPECT_EQ(rad_sw(2), 150.0 + 0.6 * 600.0);
    // The ground under the layer: what the layer passes of the full sky and of the beam.
    const std::array<ut::Extent, 1> rows{ut::Extent{1, 2}};
    ut::Array<double, 1> lw(rows, -1.0), sw(rows, -1.0), full_sky(rows, 1.0);
    ut::tsrf_set_trinc(ht, dbg, sun.sun_vec, sun.sun_rad, 2, d.ptch_isrf.cview(),
                       d.lai_simpl_idx.cview(), d.lai_simpl_val.cview(), patch.ptch_nvec.cview(),
                       sun.sun_frac, full_sky.cview(), d.ptch_air.cview(), srfprp.ems.cview(),
                       srfprp.alb.cview(), d.tsrf_tlyr.cview(), lw.view(), sw.view());
    EXPECT_EQ(rad_sw(1), sw(1));
    EXPECT_LT(rad_sw(1), 150.0 + 0.8 * 600.0);
}

// Short-wave exchanged, long-wave not: the long-wave is the sky's through the sky factor, which
// stays the emission weight.
TEST_F(RadAdmin, ShortWaveExchangeAloneLeavesTheLongWaveToTheSky) {
    read_street(0, 1);
    rd.sw_radiosity(2) = 100.0;
    ASSERT_EQ(step(), 0);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(rad_lw(m), wsky(m) * 320.0);
        EXPECT_EQ(wemit(m), wsky(m));
    }
    EXPECT_NEAR(rad_sw(1), 0.9 * 150.0 + 480.0 + 0.1 * 100.0, 1e-6);
}

// Neither exchange: sun and sky on the bare patches, and the patches under simple leaf layers
// get what leaves their layer.
TEST_F(RadAdmin, WithoutExchangeLeafLayersShadeTheirPatches) {
    set_patches({{1, 1.0, {0.0, 0.0, 1.0}}, {2, 1.0, {0.0, 0.0, 1.0}}});
    set_surfaces({0.2, 0.2}, {0.95, 0.95}, {300.0, 300.0}, true);
    d.lai_simpl_idx(2) = 1;
    d.lai_simpl_val(1, 2) = 1.0;
    d.lai_simpl_val(2, 2) = 3.0;
    d.lai_simpl_val(3, 2) = 300.0;
    wsky(1) = 0.8;
    wsky(2) = 0.8;
    sun.sun_vec = {0.0, 0.6, 0.8};
    sun.sun_rad = {600.0, 150.0, 320.0};
    ASSERT_EQ(step(), 0);
    EXPECT_NEAR(rad_sw(1), 0.8 * 150.0 + 0.8 * 600.0, 1e-12);
    EXPECT_NEAR(rad_lw(1), 0.8 * 320.0, 1e-12);
    EXPECT_LT(rad_sw(2), 0.5 * rad_sw(1));
    EXPECT_GT(rad_sw(2), 0.0);
    EXPECT_EQ(wemit(1), 0.8);
    EXPECT_EQ(wemit(2), 0.8);
}

} // namespace
