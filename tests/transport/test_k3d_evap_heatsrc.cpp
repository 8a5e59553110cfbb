/*
 * Tests the vapour source kernels k3d_evap_heatsrc and k3d_evap_satadj on one cell and on a small
 * grid. The VapourCell fixture builds a 10 m^3 cell whose right-hand sides start at 0.5 and
 * coefficients at 0.25, so each addition shows as a difference. Each test sets the surface terms
 * in tdrg and the latent heat in heat(2), calls a kernel, and then reads the vapour gain and the
 * coefficient gain. It also checks that the carrier loses what the vapour gains, and the grid test
 * checks that ghost cells are left unchanged.
 */
#include "transport/k3d_evap_heatsrc.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One cell of 2 x 2.5 x 2 m (V = 10 m^3) with the fields of the vapour kernels; species 1 the
// carrier, 2 the vapour; the right-hand sides start from given values so that additions show.
struct VapourCell {
    uttest::FlowBox box{1, 1, 1};
    int ns = 2;
    ut::Array<double, 3> gmc, fsrf, cpmx, pr;
    ut::Array<double, 4> ys, tdrg, heat, dydt, sdgn;

    VapourCell() {
        uttest::FlowBox::set_widths(box.xgrd, [](int) { return 2.0; });
        uttest::FlowBox::set_widths(box.ygrd, [](int) { return 2.5; });
        uttest::FlowBox::set_widths(box.zgrd, [](int) { return 2.0; });
        const auto cells = box.box();
        gmc.resize(cells, 0.0); // never a divisor
        fsrf.resize(cells, 1.0);
        cpmx.resize(cells, 1000.0);
        pr.resize(cells, 101325.0);
        ys.resize(box.box(2), 0.0);
        ys(1, 1, 1, 1) = 0.99;
        ys(1, 1, 1, 2) = 0.01;
        tdrg.resize(box.box(4), 0.0);
        heat.resize(box.box(2), 0.0);
        dydt.resize(box.box(2), 0.5);
        // The species axis of sdgn runs from 0 to 2. Index 0 is the temperature's coefficient, and
        // expect_balanced checks that it stays at 0.25.
        sdgn.resize({cells[0], cells[1], cells[2], ut::Extent{0, 2}}, 0.25);
    }
    void heatsrc() {
        ut::k3d_evap_heatsrc(ut::BlockExtents{1, 1, 1, 0, 0, 0}, ns, box.xgrd.cview(),
                             box.ygrd.cview(), box.zgrd.cview(), gmc.cview(), fsrf.cview(),
                             cpmx.cview(), pr.cview(), ys.cview(), tdrg.cview(), heat.cview(),
                             dydt.view(), sdgn.view());
    }
    void satadj(double wm) {
        ut::k3d_evap_satadj(ut::BlockExtents{1, 1, 1, 0, 0, 0}, ns, box.xgrd.cview(),
                            box.ygrd.cview(), box.zgrd.cview(), gmc.cview(), fsrf.cview(),
                            cpmx.cview(), pr.cview(), ys.cview(), tdrg.cview(), heat.cview(),
                            dydt.view(), sdgn.view(), wm);
    }
    // The vapour right-hand side gained over its start of 0.5. The carrier's matching loss is
    // checked by expect_balanced.
    double moved() const { return dydt(1, 1, 1, 2) - 0.5; }
    double coefficient() const { return sdgn(1, 1, 1, 2) - 0.25; }
    void expect_balanced() const {
        // Both species start at 0.5, so a sum of 1.0 means the carrier lost exactly what the
        // vapour gained.
        EXPECT_DOUBLE_EQ(dydt(1, 1, 1, 1) + dydt(1, 1, 1, 2), 1.0);
        EXPECT_DOUBLE_EQ(sdgn(1, 1, 1, 1), sdgn(1, 1, 1, 2));
        EXPECT_EQ(sdgn(1, 1, 1, 0), 0.25); // the temperature's coefficient is not touched
    }
};

TEST(VapourSources, SurfaceEvaporationAndLatentHeat) {
    struct Case {
        const char* name;
        double t3, t4, heat2, yd, yv;
        double moved, coefficient;
    };
    const double q = 2.501e3 / 2.501e6; // heat(2) = 2501 W/m^3 gives 1e-3 kg/(m^3 s)
    // The surface term is (t4 - yv * t3) / V and its coefficient is t3 / V. For example, (0.5 -
    // 0.01 * 20) / 10 = 0.03 with coefficient 20 / 10 = 2.0, and with t3 = 10 the result is 0.04
    // with coefficient 1.0. A negative difference such as 0.1 - 0.2 moves nothing, yet the
    // coefficient is still added.
    const Case cases[] = {
        {"evaporating surface: (0.5 - 0.01 * 20) / 10", 20.0, 0.5, 0.0, 0.99, 0.01, 0.03, 2.0},
        {"humid air takes no vapour but keeps the coefficient", 20.0, 0.1, 0.0, 0.99, 0.01, 0.0,
         2.0},
        {"balanced surface", 20.0, 0.2, 0.0, 0.99, 0.01, 0.0, 2.0},
        {"no surface: latent heat only", 0.0, 0.5, 2501.0, 0.99, 0.01, q, 2.0 * q},
        {"negative conductance: latent heat only", -1.0, 0.5, 2501.0, 0.99, 0.01, q, 2.0 * q},
        {"condensing latent source uses |q|", 0.0, 0.0, -2501.0, 0.99, 0.01, -q, 2.0 * q},
        {"vapour the larger fraction: divisor 0.5", 0.0, 0.0, 2501.0, 0.3, 0.7, q, 2.0 * q},
        {"equal fractions: divisor 0.5", 0.0, 0.0, 2501.0, 0.5, 0.5, q, 2.0 * q},
        {"both terms", 10.0, 0.5, 2501.0, 0.99, 0.01, 0.04 + q, 1.0 + 2.0 * q},
    };
    // Each case builds a fresh cell, so its gains are measured from the untouched 0.5 and 0.25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VapourCell v;
        v.tdrg(1, 1, 1, 3) = c.t3;
        v.tdrg(1, 1, 1, 4) = c.t4;
        v.heat(1, 1, 1, 2) = c.heat2;
        v.ys(1, 1, 1, 1) = c.yd;
        v.ys(1, 1, 1, 2) = c.yv;
        v.heatsrc();
        EXPECT_NEAR(v.moved(), c.moved, 1e-15);
        EXPECT_NEAR(v.coefficient(), c.coefficient, 1e-15);
        v.expect_balanced();
    }
}

TEST(VapourSources, OneSpeciesAddsNothing) {
    VapourCell v;
    // With a single species there is no vapour. Both kernels must leave every value at its start,
    // even though surface, temperature and latent inputs are all set.
    v.ns = 1;
    v.tdrg(1, 1, 1, 1) = 1.0;
    v.tdrg(1, 1, 1, 2) = 300.0;
    v.tdrg(1, 1, 1, 3) = 20.0;
    v.tdrg(1, 1, 1, 4) = 0.5;
    v.heat(1, 1, 1, 2) = 2501.0;
    v.heatsrc();
    v.satadj(0.018);
    EXPECT_EQ(v.dydt(1, 1, 1, 1), 0.5);
    EXPECT_EQ(v.dydt(1, 1, 1, 2), 0.5);
    EXPECT_EQ(v.sdgn(1, 1, 1, 1), 0.25);
}

TEST(VapourSources, SaturationAtTheSurfaceTemperature) {
    // Surface at 273 K: 611 Pa over 101325 Pa; g = 1 * 50 / (10 * 1000) = 0.005.
    VapourCell v;
    // With tdrg(2) / tdrg(1) = 546 / 2 = 273, this matches the 273 K surface of the comment above.
    // fsrf = 1, tdrg(3) = 50, V = 10 and cpmx = 1000 give g.
    v.tdrg(1, 1, 1, 1) = 2.0;
    v.tdrg(1, 1, 1, 2) = 546.0;
    v.tdrg(1, 1, 1, 3) = 50.0;
    v.ys(1, 1, 1, 2) = 0.001;
    v.satadj(0.018);
    const double x = 611.0 / 101325.0;
    const double qs = 0.622 * x / (1.0 - 0.378 * x);
    // The vapour gains g times the gap between the saturation humidity qs and the present fraction
    // 0.001.
    EXPECT_NEAR(v.moved(), 0.005 * (qs - 0.001), 1e-16);
    EXPECT_NEAR(v.coefficient(), 0.005, 1e-16);
    v.expect_balanced();

    // Boiling for the pressure: x capped at 1, qs = 1.
    VapourCell b;
    b.tdrg(1, 1, 1, 1) = 1.0;
    b.tdrg(1, 1, 1, 2) = 400.0;
    b.tdrg(1, 1, 1, 3) = 50.0;
    // At 500 Pa ambient the vapour pressure at 400 K exceeds the pressure, so x = 1 and qs = 0.622
    // / (1 - 0.378) = 1. The gap to the default fraction 0.01 is 0.99.
    b.pr.fill(500.0);
    b.satadj(0.018);
    EXPECT_NEAR(b.moved(), 0.005 * (1.0 - 0.01), 1e-15);
    b.expect_balanced();

    // No surface conductance: the latent-heat term only.
    VapourCell n;
    n.tdrg(1, 1, 1, 2) = 300.0;
    n.tdrg(1, 1, 1, 3) = 50.0;
    n.heat(1, 1, 1, 2) = 2501.0;
    n.satadj(0.018);
    // 2501 / 2.501e6 = 1e-3 is moved, and the coefficient is twice that, as in the first test.
    EXPECT_NEAR(n.moved(), 1e-3, 1e-15);
    EXPECT_NEAR(n.coefficient(), 2e-3, 1e-15);
    n.expect_balanced();
}

TEST(VapourSources, MassMovesFromCarrierToVapourOnAGrid) {
    // Every interior cell of a 3 x 2 x 2 box with distinct values: the sum of the species
    // right-hand sides is unchanged cell by cell, and ghost cells receive nothing.
    uttest::FlowBox box(3, 2, 2);
    const auto cells = box.box();
    ut::Array<double, 3> one(cells, 1.0);
    ut::Array<double, 4> ys(box.box(2), 0.0), tdrg(box.box(4), 0.0), heat(box.box(2), 0.0),
        dydt(box.box(2), 0.0);
    ut::Array<double, 4> sdgn({cells[0], cells[1], cells[2], ut::Extent{0, 2}}, 0.0);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                ys(i, j, k, 2) = 0.005 * (i + j);
                ys(i, j, k, 1) = 1.0 - ys(i, j, k, 2);
                tdrg(i, j, k, 3) = i - 1.5;
                tdrg(i, j, k, 4) = 0.1 * k;
                heat(i, j, k, 2) = 1000.0 * (j - 1.5);
                dydt(i, j, k, 1) = 0.125 * i;
                dydt(i, j, k, 2) = -0.25 * k;
            }
        }
    }
    ut::Array<double, 4> before = dydt;
    // There are two ghost layers per side. gmc, fsrf, cpmx and pr all share the unit field.
    ut::k3d_evap_heatsrc(ut::BlockExtents{3, 2, 2, 2, 2, 2}, 2, box.xgrd.cview(), box.ygrd.cview(),
                         box.zgrd.cview(), one.cview(), one.cview(), one.cview(), one.cview(),
                         ys.cview(), tdrg.cview(), heat.cview(), dydt.view(), sdgn.view());
    int changed = 0;
    for (int k = -1; k <= 4; ++k) {
        for (int j = -1; j <= 4; ++j) {
            for (int i = -1; i <= 5; ++i) {
                // Only indices 1..3, 1..2 and 1..2 belong to the block; the rest are ghost layers.
                const bool interior = i >= 1 && i <= 3 && j >= 1 && j <= 2 && k >= 1 && k <= 2;
                EXPECT_NEAR(dydt(i, j, k, 1) + dydt(i, j, k, 2),
                            before(i, j, k, 1) + before(i, j, k, 2), 1e-15);
                // heat(2) = 1000 * (j - 1.5) is ±500 in every interior cell, so all 3 * 2 * 2 = 12
                // interior cells change. This includes i = 1, where tdrg(3) = -0.5 leaves only the
                // latent term.
                changed += dydt(i, j, k, 2) != before(i, j, k, 2) ? 1 : 0;
                if (!interior) {
                    EXPECT_EQ(sdgn(i, j, k, 2), 0.0);
                    EXPECT_EQ(dydt(i, j, k, 2), before(i, j, k, 2));
                } else {
                    // The coefficient is positive even where heat(2) is negative, as in the
                    // condensing case of the first test.
                    EXPECT_GT(sdgn(i, j, k, 2), 0.0);
                }
            }
        }
    }
    EXPECT_EQ(changed, 12);
}

} // namespace
