#include "boundary/k3d_bcr_advflx.hpp"

#include "bc_text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr double untouched = -7.0;

// A 6 x 6 x 3 grid with two ghost layers, mass fluxes of two levels and a face transport of
// two components filled with a marker value.
struct InflowGrid {
    int mx = 6, my = 6, mz = 3, ngx = 2, ngy = 2, ngz = 2;
    ut::Array<double, 4> Fx, Fy, Fz;
    ut::Array<double, 5> W;
    ut::BoundaryTable tb{8};

    explicit InflowGrid(int my_cells = 6) : my(my_cells), ngy(my_cells > 1 ? 2 : 0) {
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2);
        Fx.resize(box, 0.0);
        Fy.resize(box, 0.0);
        Fz.resize(box, 0.0);
        const auto cells = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        W.resize({cells[0], cells[1], cells[2], ut::Extent{1, 2}, ut::Extent{1, 2}}, untouched);
    }
    int count_changed() const {
        int n = 0;
        for (double v : W.flat()) {
            n += v != untouched ? 1 : 0;
        }
        return n;
    }
};

TEST(InflowTemperature, PlaneAboveTakesRegionValueAtLevelTwo) {
    struct Case {
        const char* name;
        double level1, level2;
        double expected; // slice 2 of face 4
    };
    const Case cases[] = {
        {"inflow: 2.0 x 300 K", 2.0, 2.0, 600.0},
        {"outflow keeps the operator's value", 2.0, -2.0, untouched},
        {"level 1 of the opposite sign does not matter", -5.0, 2.0, 600.0},
        {"zero flux (a wall) is never inflow", 1.0, 0.0, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InflowGrid g;
        bctest::add_region(g.tb, {4, 4, 0, 6, 0, 3, 1}, {1, 2, 1, 1, 1});
        g.Fx.fill(0.0);
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 6; ++j) {
                g.Fx(4, j, k, 1) = c.level1;
                g.Fx(4, j, k, 2) = c.level2;
            }
        }
        ut::k3d_bcr_advflx_t(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 1, 1,
                             g.Fx.cview(), g.Fy.cview(), g.Fz.cview(), g.W.view(), g.tb);
        EXPECT_EQ(g.W(4, 3, 2, 2, 1), c.expected);
        EXPECT_EQ(g.W(4, 3, 2, 1, 1), untouched);
        EXPECT_EQ(g.count_changed(), c.expected == untouched ? 0 : 6 * 3);
        // The y and z passes find no face of an x plane.
        for (int d = 2; d <= 3; ++d) {
            InflowGrid h;
            bctest::add_region(h.tb, {4, 4, 0, 6, 0, 3, 1});
            h.Fy.fill(1.0);
            h.Fz.fill(1.0);
            ut::k3d_bcr_advflx_t(ut::BlockExtents{h.mx, h.my, h.mz, h.ngx, h.ngy, h.ngz}, 1, d,
                                 h.Fx.cview(), h.Fy.cview(), h.Fz.cview(), h.W.view(), h.tb);
            EXPECT_EQ(h.count_changed(), 0);
        }
    }
}

TEST(InflowSpecies, VolumeRegionTakesValueWhereFluidEnters) {
    // A box over cells j = 3..4 of the y direction: lower face 2 (fluid cell 2 below), upper
    // face 4 (fluid cell 5 above).
    InflowGrid g;
    bctest::add_region(g.tb, {1, 3, 2, 4, 0, 3, 0});
    g.tb.ysbnd(1, 1) = 0.25;
    g.tb.ysbnd(2, 1) = 0.75;
    for (int k = 1; k <= 3; ++k) {
        for (int i = 2; i <= 3; ++i) {
            g.Fy(i, 2, k, 1) = i == 2 ? -4.0 : 4.0; // down at i = 2 only: inflow
            g.Fy(i, 4, k, 1) = i == 2 ? -4.0 : 4.0; // up at i = 3 only: inflow
            g.Fy(i, 2, k, 2) = 99.0;                // level 2 is not read for species
            g.Fy(i, 4, k, 2) = -99.0;
        }
    }
    ut::k3d_bcr_advflx_y(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 2, 2,
                         g.Fx.cview(), g.Fy.cview(), g.Fz.cview(), g.W.view(), g.tb);
    EXPECT_EQ(g.W(2, 2, 1, 1, 1), -1.0);
    EXPECT_EQ(g.W(2, 2, 1, 1, 2), -3.0);
    EXPECT_EQ(g.W(3, 2, 1, 1, 1), untouched);
    EXPECT_EQ(g.W(3, 4, 3, 2, 1), 1.0);
    EXPECT_EQ(g.W(3, 4, 3, 2, 2), 3.0);
    EXPECT_EQ(g.W(2, 4, 3, 2, 1), untouched);
    EXPECT_EQ(g.count_changed(), 2 * 3 * 2); // two faces x 3 z cells x 2 species
}

TEST(InflowTurbulence, LaterRegionDecidesAndOneCellDirectionIsLeftOut) {
    InflowGrid g;
    bctest::add_region(g.tb, {0, 0, 0, 6, 0, 3, 1});
    bctest::add_region(g.tb, {0, 0, 2, 4, 0, 3, 1});
    g.tb.akbnd(1, 1) = 1.0;
    g.tb.akbnd(2, 1) = 2.0;
    g.tb.akbnd(1, 2) = 10.0;
    g.tb.akbnd(2, 2) = 20.0;
    g.Fx.fill(0.5);
    ut::k3d_bcr_advflx_ke(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 2, 1,
                          g.Fx.cview(), g.Fy.cview(), g.Fz.cview(), g.W.view(), g.tb);
    EXPECT_EQ(g.W(0, 1, 1, 2, 1), 0.5);
    EXPECT_EQ(g.W(0, 1, 1, 2, 2), 1.0);
    EXPECT_EQ(g.W(0, 3, 1, 2, 1), 5.0);
    EXPECT_EQ(g.W(0, 4, 1, 2, 2), 10.0);
    EXPECT_EQ(g.W(0, 5, 1, 2, 1), 0.5);

    // my = 1: no ghost cells in y, so a y plane never acts.
    InflowGrid flat(1);
    bctest::add_region(flat.tb, {0, 6, 0, 0, 0, 3, 1});
    flat.Fy.fill(1.0);
    ut::k3d_bcr_advflx_ke(ut::BlockExtents{flat.mx, flat.my, flat.mz, flat.ngx, flat.ngy, flat.ngz},
                          2, 2, flat.Fx.cview(), flat.Fy.cview(), flat.Fz.cview(), flat.W.view(),
                          flat.tb);
    EXPECT_EQ(flat.count_changed(), 0);
}

TEST(InflowVelocity, EdgesBetweenTwoRegionFacesTakeTheMeanVelocity) {
    struct Case {
        const char* name;
        std::array<int, 5> flags_a;
        double v_a, v_b; // region velocities v of the two regions (second covers cell 5)
        bool two_regions;
        double edge3, edge4; // expected W at y faces 3 and 4
    };
    const Case cases[] = {
        {"one region", {1, 1, 1, 1, 1}, 2.0, 0.0, false, 6.0, 6.0},
        {"two regions meet at face 4", {1, 1, 1, 1, 1}, 2.0, 4.0, true, 6.0, 9.0},
        {"closed log-law wall never acts", {2, 3, 1, 1, 1}, 2.0, 0.0, false, untouched, untouched},
        {"closed no-slip wall acts", {2, 1, 1, 1, 1}, 2.0, 0.0, false, 6.0, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InflowGrid g;
        // x plane at face 2 with the fluid above, over y cells 3..5.
        bctest::add_region(g.tb, {2, 2, 2, 5, 0, 3, 1}, c.flags_a, {0.0, c.v_a, 0.0});
        if (c.two_regions) {
            bctest::add_region(g.tb, {2, 2, 4, 5, 0, 3, 1}, c.flags_a, {0.0, c.v_b, 0.0});
        }
        g.Fx.fill(3.0);
        ut::RegionEdgeScratch scratch;
        ut::k3d_bcr_advflx_v(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 2, 1,
                             g.Fx.cview(), g.W.view(), g.tb, scratch);
        EXPECT_EQ(g.W(2, 3, 1, 2, 1), c.edge3);
        EXPECT_EQ(g.W(2, 4, 3, 2, 1), c.edge4);
        EXPECT_EQ(g.W(2, 2, 1, 2, 1), untouched); // one neighbour outside the box
        EXPECT_EQ(g.W(2, 5, 1, 2, 1), untouched);
        EXPECT_EQ(g.W(2, 3, 1, 1, 1), untouched); // the other slice
        EXPECT_EQ(g.count_changed(), c.edge3 == untouched ? 0 : 2 * 3);
        // The marks are left as zeros, which the next call takes as its start.
        EXPECT_TRUE(std::all_of(scratch.mark.flat().begin(), scratch.mark.flat().end(),
                                [](unsigned char m) { return m == 0; }));
    }
    // Outflow through the plane, the normal component and a one-cell direction c: no change.
    InflowGrid g;
    bctest::add_region(g.tb, {2, 2, 2, 5, 0, 3, 1}, {1, 1, 1, 1, 1}, {1.0, 2.0, 3.0});
    g.Fx.fill(-3.0);
    ut::RegionEdgeScratch scratch;
    ut::k3d_bcr_advflx_v(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 2, 1,
                         g.Fx.cview(), g.W.view(), g.tb, scratch);
    g.Fx.fill(3.0);
    ut::k3d_bcr_advflx_v(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 1, 1,
                         g.Fx.cview(), g.W.view(), g.tb, scratch);
    EXPECT_EQ(g.count_changed(), 0);
    InflowGrid flat(1);
    bctest::add_region(flat.tb, {2, 2, 0, 1, 0, 3, 1}, {1, 1, 1, 1, 1}, {1.0, 2.0, 3.0});
    flat.Fx.fill(3.0);
    ut::k3d_bcr_advflx_v(ut::BlockExtents{flat.mx, flat.my, flat.mz, flat.ngx, flat.ngy, flat.ngz},
                         2, 1, flat.Fx.cview(), flat.W.view(), flat.tb, scratch);
    EXPECT_EQ(flat.count_changed(), 0);
}

TEST(ZeroFlux, ClearsBothBoxFacesAndCopiesAcrossPeriodicSeam) {
    const int mx = 4, my = 4, mz = 2, ng = 2;
    ut::BoundaryTable tb(4);
    bctest::add_region(tb, {0, 4, 1, 3, 0, 2, 0}); // box over y cells 2..3
    tb.bcdom = {0, 0, 1, 1, 0, 0};
    ut::Array<double, 4> G({ut::Extent{-ng, mx + ng}, ut::Extent{-ng, my + ng},
                            ut::Extent{-ng, mz + ng}, ut::Extent{1, 2}},
                           1.0);
    for (int i = 1; i <= mx; ++i) {
        G(i, 3, 1, 2) = 5.0 + i; // face my-1 of component 2 (the box's upper face)
    }
    ut::k3d_bcr_zero_flux(ut::BlockExtents{mx, my, mz, ng, ng, ng}, 2, 2, G.view(), tb);
    EXPECT_EQ(G(2, 1, 1, 1), 0.0);      // lower box face
    EXPECT_EQ(G(2, 3, 2, 2), 0.0);      // upper box face
    EXPECT_EQ(G(2, 2, 1, 1), 1.0);      // between them
    EXPECT_EQ(G(0, 1, 1, 1), 1.0);      // outside the box across
    EXPECT_EQ(G(3, -1, 1, 1), 0.0);     // periodic image of face my-1
    EXPECT_EQ(G(3, my + 1, 2, 2), 0.0); // periodic image of face 1
    EXPECT_EQ(G(3, -1, 0, 1), 1.0);     // the seam copy covers the interior z cells only
    ut::Array<double, 4> H = G;
    ut::k3d_bcr_zero_flux(ut::BlockExtents{mx, my, mz, ng, ng, ng}, 0, 2, H.view(), tb);
    ut::k3d_bcr_zero_flux(ut::BlockExtents{mx, my, mz, ng, ng, ng}, 2, 4, H.view(), tb);
    EXPECT_EQ(std::vector<double>(H.flat().begin(), H.flat().end()),
              std::vector<double>(G.flat().begin(), G.flat().end()));
}

} // namespace
