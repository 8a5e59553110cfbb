#include "surface/data/tsrf_module_lyrstrct.hpp"

#include "common/physical_constants.hpp"
#include "surface/data/surface_case.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace {

using namespace ut::tsrf_module_lyrstrct;

TEST(GeometricRatio, SolvesTheSeriesSum) {
    const struct {
        double p, q;
        int n;
    } cases[] = {{0.01, 1.0, 25}, {0.02, 0.5, 20}, {1.0, 100.0, 3}, {0.5, 0.6, 2}, {1.0, 2.0, 4}};
    for (const auto& c : cases) {
        double r = 0.0;
        int flag = -1;
        tsrf_geom_ratio(r, c.p, c.q, c.n, flag);
        EXPECT_EQ(flag, 0) << c.q;
        EXPECT_NEAR(c.p * (std::pow(r, c.n) - 1.0) / (r - 1.0), c.q, 1e-12 * c.q) << c.q;
    }
    // q = n p: the ratio is 1 at once; a single term has no ratio.
    double r = -1.0;
    int flag = -1;
    tsrf_geom_ratio(r, 0.05, 0.75, 15, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(r, 1.0);
    r = -1.0;
    tsrf_geom_ratio(r, 0.05, 0.75, 1, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(r, -1.0);
}

TEST(GroundSeries, CountAndRatio) {
    const struct {
        double dz1, zl;
        int n;
        bool uniform;
    } cases[] = {
        {0.05, 0.75, 15, true}, // 20 x 0.05 >= 0.75: uniform
        {0.04, 0.75, 19, true}, // round(18.75)
        {0.01, 1.0, 25, false}, // round(ln 11 / ln 1.1)
        {0.02, 0.5, 20, false}, // round(ln 3.5 / ln 1.1) = 13, raised to 20
        {0.05, 0.02, 1, true},  // round(0.4) = 0 would leave no layer
        {0.05, 1.0, 20, true},  // 20 x 0.05 = 1.0: uniform
    };
    for (const auto& c : cases) {
        double ratio = 0.0;
        int n = 0;
        cal_gemtrc(min_ground_layers, c.dz1, c.zl, ratio, n);
        EXPECT_EQ(n, c.n) << c.dz1 << " " << c.zl;
        if (c.uniform) {
            EXPECT_EQ(ratio, 1.0);
        } else {
            EXPECT_NEAR(c.dz1 * (std::pow(ratio, n) - 1.0) / (ratio - 1.0), c.zl, 1e-12 * c.zl);
        }
    }
}

TEST(LayerStructures, KindNamesAndLayerCount) {
    EXPECT_EQ(lyrstrct_kind_name(1), "Patch");
    EXPECT_EQ(lyrstrct_kind_name(2), "BldSurf");
    EXPECT_EQ(lyrstrct_kind_name(3), "MatEleProp");
    EXPECT_EQ(lyrstrct_kind_name(0), "???");
    EXPECT_EQ(lyrstrct_kind_name(4), "???");

    LyrStrct ls;
    int mzg = 0;
    lyrstrct_max_layers(ls, mzg);
    EXPECT_EQ(mzg, 2); // no patch
    lyrstrct_alloc(3, ls);
    lyrstrct_max_layers(ls, mzg);
    EXPECT_EQ(mzg, 2); // patches without layers
    lyrstrct_free(ls);
    EXPECT_EQ(ls.lyrstrct.size(), 0U);
}

// Building elements are divided into round(thickness / DZW) equal layers, at least one.
TEST(LayerStructures, BuildingElementsDividedByDZW) {
    uttest::SurfaceCase c;
    c.control_text = "&TSRF_DATA DZW=0.05 /\n";
    c.mat_text = "header\n"
                 "10 1 1 0 0 1 0.30 1\n"
                 "20 1 1 0 0 1 0.50 2\n"
                 "30 1 1 0 0 2 0.10 3\n"
                 "30 1 1 0 0 2 0.05 4\n"
                 "40 2 1 0 0 3 0.20 3\n"
                 "40 2 1 0 0 3 0.07 4\n"
                 "40 2 1 0 0 3 0.08 3\n";
    ASSERT_EQ(c.set_up(), 0);
    const LayerStructure& s = c.lyr.lyrstrct(4); // the roof
    ASSERT_EQ(s.nele, 3);
    EXPECT_EQ(s.src_kind, src_mateleprop);
    EXPECT_EQ(s.ele_nsub(1), 4);
    EXPECT_EQ(s.ele_nsub(2), 1); // round(1.4)
    EXPECT_EQ(s.ele_nsub(3), 2); // round(1.6)
    EXPECT_EQ(c.lyr.lyr_mat(4), 4);
    EXPECT_EQ(c.lyr.lyr_bldidx(4), 1);
    const auto& d = c.data;
    ASSERT_EQ(d.tsrf_nlyr(4), 7);
    const double dz[] = {0.05, 0.05, 0.05, 0.05, 0.07, 0.04, 0.04};
    const double lambda[] = {1.6, 1.6, 1.6, 1.6, 0.04, 1.6, 1.6};
    for (int k = 1; k <= 7; ++k) {
        EXPECT_DOUBLE_EQ(d.tsrf_lyr_dz(4, k), dz[k - 1]) << k;
        EXPECT_DOUBLE_EQ(d.tsrf_lyr_lambda(4, k), lambda[k - 1]) << k;
    }
    // The wall: 0.1 m in 2 layers, 0.05 m in 1.
    EXPECT_EQ(d.tsrf_nlyr(3), 3);
    // Land keeps its ground series; the largest count sets the node extent.
    EXPECT_EQ(d.tsrf_nlyr(1), 15);
    EXPECT_EQ(d.mzg, 16);
    // The land structure names its source "Patch", the building ones "MatEleProp".
    EXPECT_EQ(c.lyr.lyrstrct(1).src_kind, src_patch);
    EXPECT_EQ(c.lyr.lyrstrct(5).nele, 0); // the panel has no layers
}

TEST(LayerThermal, SingleLayerStabilityLimitAndZeroConductance) {
    ut::tsrf_module_data::TsrfData d;
    uttest::SurfaceFiles files;
    int ierr = -1;
    ut::tsrf_module_data::allocdata01(files.msg_unit, 2, d, ierr);
    ut::tsrf_module_data::allocdata02(files.msg_unit, 2, 3, d, ierr);
    ASSERT_EQ(ierr, 0);
    // Patch 1: one layer of 0.05 m, heat capacity 2e6, conductivity 1 over an adiabatic back.
    d.ptch_solve(1) = 1;
    d.tsrf_nlyr(1) = 1;
    d.tsrf_lyr_dz(1, 1) = 0.05;
    d.tsrf_lyr_rhoc(1, 1) = 2e6;
    d.tsrf_lyr_lambda(1, 1) = 1.0;
    // Patch 2: two layers that do not conduct, over a back side that does not either.
    d.ptch_solve(2) = 1;
    d.tsrf_nlyr(2) = 2;
    for (int k = 1; k <= 2; ++k) {
        d.tsrf_lyr_dz(2, k) = 0.1;
        d.tsrf_lyr_lambda(2, k) = 0.0;
    }
    ut::tsrf_layer_conduct(files.log_unit, d);
    EXPECT_DOUBLE_EQ(d.dt_ground, 0.05 * 2e6 / 40.0);
    EXPECT_EQ(d.tsrf_lyr_cond(1, 1), 0.0);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(d.tsrf_lyr_cond(2, k), 0.0) << k; // never 0/0
    }
    ut::tsrf_layer_uvalue(d);
    EXPECT_EQ(d.tsrf_uvalue(2, 1), 0.0);
    EXPECT_DOUBLE_EQ(d.tsrf_uvalue(2, 2), 0.2);
    EXPECT_EQ(files.log(), (uttest::Lines{"%%% delta-t in ground = 2500.0"}));

    // Nothing conducts anywhere: no limit.
    d.ptch_solve(1) = 0;
    uttest::SurfaceFiles again;
    ut::tsrf_layer_conduct(again.log_unit, d);
    EXPECT_EQ(d.dt_ground, ut::no_stability_limit);
    EXPECT_EQ(again.log(), (uttest::Lines{"%%% delta-t in ground = 1.0E+30"}));
}

TEST(LayerThermal, EmissionByPatchType) {
    const int npatch = 7;
    ut::Array<int, 1> type({ut::Extent{1, npatch}}, 0);
    ut::Array<int, 1> isrf({ut::Extent{1, npatch}}, 1);
    ut::Array<double, 2> tlyr({ut::Extent{1, npatch}, ut::Extent{0, 2}}, 300.0);
    ut::Array<double, 1> ems({ut::Extent{1, 3}}, 0.0);
    ut::Array<double, 1> lw_rad({ut::Extent{1, npatch}}, 0.0);
    ut::Array<double, 1> sw_rad({ut::Extent{1, npatch}}, 0.0);
    ut::Array<double, 1> lw({ut::Extent{1, npatch}}, -1.0);
    ut::Array<double, 1> sw({ut::Extent{1, npatch}}, -1.0);
    ems(1) = 0.9;
    ems(2) = 0.5;
    for (int m = 1; m <= npatch; ++m) {
        type(m) = m;
        lw_rad(m) = 100.0 + m;
        sw_rad(m) = 10.0 + m;
    }
    isrf(3) = 2;
    tlyr(4, 0) = 280.0;
    ut::tsrf_set_lwemit(npatch, isrf.cview(), type.cview(), tlyr.cview(), ems.cview(),
                        lw_rad.cview(), sw_rad.cview(), lw.view(), sw.view());
    const double s = ut::stefan_boltzmann;
    const double expect_lw[] = {0.9 * s * std::pow(300.0, 4), 102.0,
                                0.5 * s * std::pow(300.0, 4), 0.9 * s * std::pow(280.0, 4),
                                0.9 * s * std::pow(300.0, 4), 0.0,
                                0.9 * s * std::pow(300.0, 4)};
    for (int m = 1; m <= npatch; ++m) {
        EXPECT_NEAR(lw(m), expect_lw[m - 1], 1e-12 * 500.0) << m;
        EXPECT_EQ(sw(m), m == 2 ? 12.0 : 0.0) << m;
    }
}

} // namespace

namespace {

// Layer arrays sized for fewer layers than a structure holds are an internal inconsistency of
// the set-up: the run stops before any layer is written past the arrays.
TEST(LayerThermalDeathTest, LayerArraysTooShortForTheStructures) {
    uttest::SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    int ierr = -1;
    ut::tsrf_module_data::allocdata02(c.msg_unit, c.patch.mpatch, 15, c.data, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_set_gdata(c.msg_unit, c.patch, c.lyr, c.srfprp, c.data, ierr);
        },
        ::testing::ExitedWithCode(1), "^ ### program error -1- \\(tsrf_set_gdata\\)\n$");
}

} // namespace
