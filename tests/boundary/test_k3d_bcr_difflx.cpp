#include "boundary/k3d_bcr_difflx.hpp"

#include "bc_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double untouched = -7.0;

// An 8 x 3 x 2 grid (the y direction may have one cell) with cells 0.5 m wide in x, 0.25 m in
// y and 2 m in z, uniform fields that each case sets, and face fluxes filled with a marker.
struct DiffusionFaces {
    int mx = 8, my = 3, mz = 2, ngx = 2, ngy = 2, ngz = 2;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> t, alamt, exnr, cpmx;
    ut::Array<double, 4> htcf, sdgn, ys, dif, acps, fltx, flty, fltz, flt;
    ut::Array<double, 5> flx;
    ut::BoundaryTable tb{8};

    static ut::Array<double, 2> table(int n, double w) {
        ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
        for (int r = -1; r <= n + 2; ++r) {
            g(r, 1) = w * r;
            g(r, 2) = w * (r - 0.5);
            g(r, 3) = w;
            g(r, 4) = w;
        }
        return g;
    }

    explicit DiffusionFaces(int my_cells = 3) : my(my_cells), ngy(my_cells > 1 ? 2 : 0) {
        xgrd = table(mx, 0.5);
        ygrd = table(my, 0.25);
        zgrd = table(mz, 2.0);
        const auto cells = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        const auto comps = [&](int lo, int hi) {
            return std::array<ut::Extent, 4>{cells[0], cells[1], cells[2], ut::Extent{lo, hi}};
        };
        t.resize(cells, 310.0);
        alamt.resize(cells, 0.025);
        exnr.resize(cells, 1.0);
        cpmx.resize(cells, 1000.0);
        htcf.resize(comps(1, 3), 0.0);
        sdgn.resize(comps(0, 2), 0.0);
        ys.resize(comps(1, 2), 0.0);
        dif.resize(comps(1, 2), 0.0);
        acps.resize(comps(1, 2), 0.0);
        fltx.resize(comps(1, 2), untouched);
        flty.resize(comps(1, 2), untouched);
        fltz.resize(comps(1, 2), untouched);
        flt.resize(comps(1, 2), untouched);
        flx.resize({cells[0], cells[1], cells[2], ut::Extent{1, 2}, ut::Extent{1, 2}}, untouched);
    }

    void run_t(int d, ut::View<const double, 4> tw = {}) {
        ut::k3d_bcr_difflx_t(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, d, xgrd.cview(),
                             ygrd.cview(), zgrd.cview(), t.cview(), alamt.cview(), htcf.cview(),
                             exnr.cview(), flt.view(), sdgn.view(), tb, tw);
    }
    void run_y(int ns, int d) {
        ut::k3d_bcr_difflx_y(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, ns, d, xgrd.cview(),
                             ygrd.cview(), zgrd.cview(), ys.cview(), dif.cview(), acps.cview(),
                             cpmx.cview(), fltx.view(), flty.view(), fltz.view(), flx.view(), tb);
    }
    void run_ke(int d) {
        ut::k3d_bcr_difflx_ke(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, d, xgrd.cview(),
                              ygrd.cview(), zgrd.cview(), ys.cview(), dif.cview(), flx.view(), tb);
    }
    template <typename A> static int changed(const A& a) {
        int n = 0;
        for (double v : a.flat()) {
            n += v != untouched ? 1 : 0;
        }
        return n;
    }
};

// A plane x region at face 7 with the fluid cell 7 below it (side -1) and temperature flag it.
void add_x_plane_below(ut::BoundaryTable& tb, int it, double tbnd, double hbnd) {
    bctest::add_region(tb, {7, 7, 0, 3, 0, 2, -1}, {1, 1, it, 2, 2});
    tb.tbnd(tb.nbnd) = tbnd;
    tb.hbnd(tb.nbnd) = hbnd;
}

TEST(RegionTemperatureFlux, EachFlagOnTheFluidSlice) {
    // T = 310 K, tbnd = 300 K, K = 0.025, w = 0.5 m: the half-cell conductance 2K/w is 0.1.
    struct Case {
        const char* name;
        int it;
        double hbnd;
        double expected;
    };
    const Case cases[] = {
        {"fixed value: -2 * 0.025 * 10 / 0.5", 1, 0.0, -1.0},
        {"heat transfer limited by half a cell", 3, 5.0, -0.1 * 10.0},
        {"heat transfer by the region coefficient", 3, 0.05, -0.05 * 10.0},
        {"equal conductances", 3, 0.1, -1.0},
        {"zero flux", 2, 5.0, 0.0},
        {"an unknown flag is zero flux too", 5, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiffusionFaces g;
        add_x_plane_below(g.tb, c.it, 300.0, c.hbnd);
        g.run_t(1);
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                EXPECT_DOUBLE_EQ(g.flt(7, j, k, 1), c.expected);
                EXPECT_EQ(g.flt(7, j, k, 2), untouched);
            }
        }
        EXPECT_EQ(DiffusionFaces::changed(g.flt), 6);
        EXPECT_EQ(g.sdgn(7, 1, 1, 0), 0.0);
        // The y and z passes find no face of an x plane.
        DiffusionFaces h;
        add_x_plane_below(h.tb, c.it, 300.0, c.hbnd);
        h.run_t(2);
        h.run_t(3);
        EXPECT_EQ(DiffusionFaces::changed(h.flt), 0);
    }
}

TEST(RegionTemperatureFlux, VolumeRegionSetsBothFacesFromTheirOwnCells) {
    // A box over cells i = 3..4: lower face 2 (fluid cell 2 below, slot 1), upper face 4
    // (fluid cell 5 above, slot 2).
    DiffusionFaces g;
    bctest::add_region(g.tb, {2, 4, 0, 3, 0, 2, 0}, {1, 1, 1, 2, 2});
    g.t(2, 2, 1) = 320.0;
    g.t(5, 2, 1) = 290.0;
    g.run_t(1);
    EXPECT_DOUBLE_EQ(g.flt(2, 2, 1, 1), -2.0 * 0.025 * 20.0 / 0.5);
    EXPECT_DOUBLE_EQ(g.flt(4, 2, 1, 2), 2.0 * 0.025 * -10.0 / 0.5);
    EXPECT_EQ(g.flt(2, 2, 1, 2), untouched);
    EXPECT_EQ(g.flt(4, 2, 1, 1), untouched);
    EXPECT_EQ(DiffusionFaces::changed(g.flt), 12);
}

TEST(RegionTemperatureFlux, RadiativeWallUsesSurfaceTemperatureAndAddsTheExcessCoefficient) {
    // Cell (7, 1, 1) has a radiative wall on its upper x face and on its lower y face.
    DiffusionFaces g;
    add_x_plane_below(g.tb, 4, 0.0, 0.0);
    bctest::add_region(g.tb, {0, 8, 0, 0, 0, 2, 1}, {1, 1, 4, 2, 2});
    for (int d = 1; d <= 3; ++d) {
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                for (int i = 1; i <= 8; ++i) {
                    g.htcf(i, j, k, d) = 0.5 * d;
                }
            }
        }
    }
    g.exnr.fill(1.25);
    const auto cells = ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}.extended_box();
    const std::array<ut::Extent, 4> slots{cells[0], cells[1], cells[2], ut::Extent{1, 2}};
    ut::Array<double, 4> twx(slots, ut::no_wall_surface_temperature);
    ut::Array<double, 4> twy(slots, ut::no_wall_surface_temperature);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            twx(7, j, k, 1) = 240.0;
        }
        for (int i = 1; i <= 8; ++i) {
            twy(i, 0, k, 2) = 244.0;
        }
    }
    twy(3, 0, 2, 2) = ut::no_wall_surface_temperature; // a face the radiosity model lacks
    g.run_t(1, twx.cview());
    g.run_t(2, twy.cview());
    // x: sigma -1, h 0.5: -0.5 * (310 - 1.25 * 240) = -5; y: sigma +1, h 1.0: 310 - 305 = 5.
    EXPECT_DOUBLE_EQ(g.flt(7, 1, 1, 1), -5.0);
    EXPECT_DOUBLE_EQ(g.flt(7, 0, 1, 2), 5.0);
    // Excess over the half-cell conductances 0.1 (x) and 0.2 (y), added once per face.
    EXPECT_DOUBLE_EQ(g.sdgn(7, 1, 1, 0), 0.4 + 0.8);
    EXPECT_DOUBLE_EQ(g.sdgn(7, 2, 1, 0), 0.4);
    EXPECT_DOUBLE_EQ(g.sdgn(3, 1, 1, 0), 0.8);
    EXPECT_EQ(g.sdgn(7, 1, 1, 1), 0.0);
    // Without a surface temperature the wall face is adiabatic and adds no coefficient.
    EXPECT_EQ(g.flt(3, 0, 2, 2), 0.0);
    EXPECT_EQ(g.sdgn(3, 1, 2, 0), 0.0);
    EXPECT_TRUE(std::isfinite(g.flt(3, 0, 2, 2)));

    // The radiosity model off: no view at all.
    DiffusionFaces h;
    add_x_plane_below(h.tb, 4, 0.0, 0.0);
    h.htcf.fill(3.0);
    h.run_t(1);
    EXPECT_EQ(h.flt(7, 2, 2, 1), 0.0);
    EXPECT_EQ(h.sdgn(7, 2, 2, 0), 0.0);
}

TEST(RegionSpeciesFlux, FixedMassFractionsAndTheirHeatCorrection) {
    DiffusionFaces g;
    // A plane z region at face 2 (the top) with the fluid cell 2 below; a y plane at face 0
    // with zero flux.
    bctest::add_region(g.tb, {0, 8, 0, 3, 2, 2, -1}, {1, 1, 2, 1, 2});
    g.tb.ysbnd(1, 1) = 0.99;
    g.tb.ysbnd(2, 1) = 0.01;
    bctest::add_region(g.tb, {0, 8, 0, 0, 0, 2, 1}, {1, 1, 2, 2, 2});
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 8; ++i) {
                g.ys(i, j, k, 1) = 0.98;
                g.ys(i, j, k, 2) = 0.02;
                g.dif(i, j, k, 1) = 2.0e-5;
                g.dif(i, j, k, 2) = 3.0e-5;
                g.acps(i, j, k, 1) = 1000.0;
                g.acps(i, j, k, 2) = 1850.0;
            }
        }
    }
    g.run_y(2, 3);
    // w = 2 m, sigma = -1: F = -2 D (ys - ysbnd) / 2.
    const double f1 = -2.0e-5 * (0.98 - 0.99);
    const double f2 = -3.0e-5 * (0.02 - 0.01);
    EXPECT_DOUBLE_EQ(g.flx(4, 2, 2, 1, 1), f1);
    EXPECT_DOUBLE_EQ(g.flx(4, 2, 2, 1, 2), f2);
    EXPECT_DOUBLE_EQ(g.fltz(4, 2, 2, 1), (f1 * 1000.0 + f2 * 1850.0) / 1000.0);
    EXPECT_EQ(g.flx(4, 2, 2, 2, 1), untouched);
    EXPECT_EQ(g.fltz(4, 2, 2, 2), untouched);
    EXPECT_EQ(DiffusionFaces::changed(g.fltx) + DiffusionFaces::changed(g.flty), 0);
    EXPECT_EQ(DiffusionFaces::changed(g.fltz), 24);

    // iy = 2: zero species fluxes and a zero correction on the fluid slice only.
    g.run_y(2, 2);
    EXPECT_EQ(g.flx(5, 0, 1, 2, 1), 0.0);
    EXPECT_EQ(g.flx(5, 0, 1, 2, 2), 0.0);
    EXPECT_EQ(g.flty(5, 0, 1, 2), 0.0);
    EXPECT_EQ(g.flty(5, 0, 1, 1), untouched);
    EXPECT_EQ(DiffusionFaces::changed(g.flty), 16);

    // Without species only the correction is cleared.
    DiffusionFaces h;
    bctest::add_region(h.tb, {0, 8, 0, 3, 2, 2, -1}, {1, 1, 2, 1, 2});
    h.run_y(0, 3);
    EXPECT_EQ(h.fltz(4, 2, 2, 1), 0.0);
    EXPECT_EQ(DiffusionFaces::changed(h.flx), 0);
}

TEST(RegionTurbulenceFlux, FixedValueOnBothFacesOfAVolumeOtherFlagsZero) {
    struct Case {
        const char* name;
        int ik;
    };
    for (const Case& c : {Case{"fixed value", 1}, Case{"wall function", 3}, Case{"other", 4}}) {
        SCOPED_TRACE(c.name);
        DiffusionFaces g;
        // A box over rows j = 2..2: lower face 1 (fluid row 1), upper face 2 (fluid row 3).
        bctest::add_region(g.tb, {0, 8, 1, 2, 0, 2, 0}, {1, 1, 2, 2, c.ik});
        g.tb.akbnd(1, 1) = 0.5;
        g.tb.akbnd(2, 1) = 0.25;
        g.ys.fill(1.0);
        g.dif.fill(0.1);
        g.run_ke(2);
        // w = 0.25 m: 2 sigma 0.1 (q - akbnd) / 0.25.
        const bool fixed = c.ik == 1;
        EXPECT_DOUBLE_EQ(g.flx(3, 1, 1, 1, 1), fixed ? -0.8 * 0.5 : 0.0);
        EXPECT_DOUBLE_EQ(g.flx(3, 1, 1, 1, 2), fixed ? -0.8 * 0.75 : 0.0);
        EXPECT_DOUBLE_EQ(g.flx(3, 2, 1, 2, 1), fixed ? 0.8 * 0.5 : 0.0);
        EXPECT_DOUBLE_EQ(g.flx(3, 2, 1, 2, 2), fixed ? 0.8 * 0.75 : 0.0);
        EXPECT_EQ(DiffusionFaces::changed(g.flx), 2 * 16 * 2);
    }
}

TEST(RegionDiffusiveFluxes, OneCellDirectionHasNoRegionFaces) {
    DiffusionFaces g(1);
    bctest::add_region(g.tb, {0, 8, 0, 0, 0, 2, 1}, {1, 1, 1, 1, 1});
    g.run_t(2);
    g.run_y(2, 2);
    g.run_ke(2);
    EXPECT_EQ(DiffusionFaces::changed(g.flt), 0);
    EXPECT_EQ(DiffusionFaces::changed(g.flx), 0);
    EXPECT_EQ(DiffusionFaces::changed(g.flty), 0);
}

} // namespace
