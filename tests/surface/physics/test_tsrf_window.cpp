#include "surface/physics/tsrf_window.hpp"

#include "surface/physics/columns.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using uttest::Layer;

class Windows : public ::testing::Test, public uttest::Columns {
protected:
    ut::Array<double, 1> bld_insol;

    void window() {
        bld_insol.resize({ut::Extent{1, mpatch}}, -1.0);
        ut::tsrf_window(mpatch, mpatch, d.ptch_isrf.cview(), alb.cview(), lyr_mat.cview(),
                        mat_pos.cview(), d.tsrf_nlyr.cview(), d.tsrf_lyr_dz.cview(),
                        d.tsrf_lyr_wext.cview(), rad_sw.cview(), lyr_swabs.view(),
                        bld_insol.view());
    }
};

// Clear glass passes what it does not reflect; two absorbing layers pass exp(-2 k d) of it and
// heat with the rest, per unit volume; a wall (position class 1) keeps its sources and passes
// nothing into the room.
TEST_F(Windows, BeamThroughTheGlazing) {
    const double k = 30.0;
    const double dz = 0.006;
    build({{Layer{0.004, 2e6, 1.0, 0.0}},
           {Layer{dz, 2e6, 1.0, k}, Layer{dz, 2e6, 1.0, k}},
           {Layer{0.1, 2e6, 1.0, 5.0}}},
          0.0, 293.0);
    for (int p = 1; p <= 3; ++p) {
        alb(p) = 0.1;
        rad_sw(p) = 500.0;
    }
    mat_pos(1) = mat_pos(2) = 3;
    lyr_swabs(3, 1) = 7.0;
    window();

    EXPECT_EQ(bld_insol(1), 450.0);
    EXPECT_EQ(lyr_swabs(1, 1), 0.0);

    EXPECT_NEAR(bld_insol(2), 450.0 * std::exp(-2.0 * k * dz), 1e-12);
    double absorbed = 0.0;
    for (int j = 1; j <= 2; ++j) {
        EXPECT_GT(lyr_swabs(2, j), 0.0);
        absorbed += lyr_swabs(2, j) * dz;
    }
    EXPECT_GT(lyr_swabs(2, 1), lyr_swabs(2, 2)); // the outer pane takes more
    EXPECT_NEAR(absorbed + bld_insol(2), 450.0, 1e-12);

    EXPECT_EQ(bld_insol(3), 0.0);
    EXPECT_EQ(lyr_swabs(3, 1), 7.0);
}

// The short-wave a pane absorbs heats it through the conduction step: with the outer surface
// held and an adiabatic back, the pane gains what it absorbed plus what enters at the surface.
TEST_F(Windows, AbsorbedShortWaveHeatsThePane) {
    build({{Layer{0.006, 2e6, 1.0, 40.0}}}, 0.0, 293.0);
    alb(1) = 0.08;
    rad_sw(1) = 600.0;
    mat_pos(1) = 3;
    window();
    const double before = heat_content(1);
    const double t1 = d.tsrf_tlyr(1, 1);
    solid1d(1.0);
    const double absorbed = 0.92 * 600.0 - bld_insol(1);
    const double entering = d.tsrf_lyr_cond(1, 0) * (d.tsrf_tlyr(1, 0) - t1);
    EXPECT_NEAR(heat_content(1) - before, absorbed + entering, 1e-9 * absorbed);
    EXPECT_GT(absorbed, 0.0);
}

} // namespace
