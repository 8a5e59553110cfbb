#include "turbulence/base/k3d_clkdrg.hpp"

#include "support/bits.hpp"
#include "turbulence_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using ut::Array;
using ut::BlockExtents;

// Canopy sources of k and epsilon on a row of three cells: leaves and motion, leaves without
// motion, motion without leaves. The arrays start at nonzero values: the kernel adds.
class CanopyKeSources : public ::testing::Test {
protected:
    static constexpr int mx = 3, my = 1, mz = 1, ngx = 2, ngy = 0, ngz = 0;

    CanopyKeSources() {
        fv = turbtest::open_fractions(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
        fv.gmc(1, 1, 1) = 0.5;
        fv.adrg(1, 1, 1) = 2.0;
        fv.adrg(2, 1, 1) = 0.0;
        fv.adrg(3, 1, 1) = 4.0;
        for (int i = 1 - ngx; i <= mx + ngx; ++i) {
            ak(i, 1, 1, 1) = 0.5;
            ak(i, 1, 1, 2) = 0.1;
        }
        // |U| = 3 in cells 1 and 2, 0 in cell 3.
        for (int i = 1; i <= 2; ++i) {
            uc(i, 1, 1, 1) = 1.0;
            uc(i, 1, 1, 2) = -2.0;
            uc(i, 1, 1, 3) = 2.0;
        }
    }

    void run(double rho) {
        r.fill(rho);
        dkdt.fill(7.0);
        diag.fill(3.0);
        ut::k3d_clkdrg(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, fv, r.cview(), uc.cview(),
                       ak.cview(), dkdt.view(), diag.view());
    }

    ut::k3d_module_fv::FvData fv;
    Array<double, 3> r{BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 1.0};
    Array<double, 4> uc{BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.0};
    Array<double, 4> ak{BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.0};
    Array<double, 4> dkdt{BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.0};
    Array<double, 3> diag{BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 0.0};
};

TEST_F(CanopyKeSources, WorkedCellAndCellsWithoutLeavesOrMotion) {
    run(1.2);
    // S = 0.8 * 2 * 27 = 43.2; gmc*r*S = 25.92; gmc*S/k = 43.2; 1.8 * 43.2 * 0.1 * 1.2.
    EXPECT_NEAR(dkdt(1, 1, 1, 1), 7.0 + 25.92, 1e-12);
    EXPECT_NEAR(dkdt(1, 1, 1, 2), 7.0 + 9.3312, 1e-12);
    EXPECT_NEAR(diag(1, 1, 1), 3.0 + 43.2, 1e-12);
    for (int i : {2, 3}) {
        EXPECT_EQ(dkdt(i, 1, 1, 1), 7.0) << i;
        EXPECT_EQ(dkdt(i, 1, 1, 2), 7.0) << i;
        EXPECT_EQ(diag(i, 1, 1), 3.0) << i;
    }
    // Ghost cells are not interior cells.
    EXPECT_EQ(dkdt(0, 1, 1, 1), 7.0);
    EXPECT_EQ(diag(4, 1, 1), 3.0);
}

TEST_F(CanopyKeSources, DensityScalesTheTendenciesButNotTheDiagonalTerm) {
    run(1.2);
    const double dk1 = dkdt(1, 1, 1, 1) - 7.0;
    const double de1 = dkdt(1, 1, 1, 2) - 7.0;
    const double dd1 = diag(1, 1, 1) - 3.0;
    run(2.4);
    EXPECT_DOUBLE_EQ(dkdt(1, 1, 1, 1) - 7.0, 2.0 * dk1);
    EXPECT_DOUBLE_EQ(dkdt(1, 1, 1, 2) - 7.0, 2.0 * de1);
    EXPECT_DOUBLE_EQ(diag(1, 1, 1) - 3.0, dd1);
    // The epsilon source is 1.8 eps/k times the k source.
    EXPECT_NEAR(de1, 1.8 * 0.1 / 0.5 * dk1, 1e-12);
}

// Momentum drag along x on two cells with ghost cells: the ghost cell below carries leaves,
// cell 2 and the ghost above none. Widths 1, 1, 1, 3, 3, 3 for rows -1..4.
TEST(CanopyMomentumDrag, WidthWeightedRateOnTheFacesOfADirectionWithGhosts) {
    constexpr int mx = 2, my = 1, mz = 1, ngx = 2, ngy = 0, ngz = 0;
    auto fv = turbtest::open_fractions(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
    fv.adrg(0, 1, 1) = 1.0;
    fv.adrg(1, 1, 1) = 2.0;
    const auto xgrd = turbtest::grid_table(mx, {1.0, 1.0, 1.0, 3.0});
    const auto ygrd = turbtest::grid_table(my, {2.0});
    const auto zgrd = turbtest::grid_table(mz, {0.5});
    const auto box3 = BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3);
    const auto box = BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    Array<double, 4> gface(box3, 0.5);
    Array<double, 4> rface(box3, 1.2);
    Array<double, 3> ru(box, 2.0), rv(box, -1.0), rw(box, 4.0);
    Array<double, 4> uc(box3, 0.0);
    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
        uc(i, 1, 1, 1) = 3.0;
        uc(i, 1, 1, 2) = 4.0; // |U| = 5
    }
    Array<double, 4> diag(box3, 10.0), dqdt(box3, 20.0);
    ut::k3d_clvdrg(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, fv, xgrd.cview(), ygrd.cview(),
                   zgrd.cview(), ut::k3d_module_fv::face_fractions(gface.cview()), rface.cview(),
                   ru.cview(), rv.cview(), rw.cview(), uc.cview(), diag.view(), dqdt.view());

    // W = a|U|: 5 in ghost cell 0, 10 in cell 1, 0 elsewhere.
    // x faces 0, 1, 2: W_f = 7.5, (10 * 1 + 0 * 3) / 4 = 2.5, 0; c = 0.8 * 0.5 * W_f.
    const double cx[] = {3.0, 1.0, 0.0};
    for (int i = 0; i <= 2; ++i) {
        EXPECT_NEAR(dqdt(i, 1, 1, 1), 20.0 - cx[i] * 2.0, 1e-12) << i;
        EXPECT_NEAR(diag(i, 1, 1, 1), 10.0 + cx[i] * 1.2, 1e-12) << i;
    }
    EXPECT_EQ(dqdt(2, 1, 1, 1), 20.0); // two cells without leaves: face unchanged
    EXPECT_EQ(dqdt(-1, 1, 1, 1), 20.0);
    EXPECT_EQ(dqdt(3, 1, 1, 1), 20.0);
    // y and z (one cell each): the cell's own W on its face 1, also in the ghost row i = 0 of
    // the x direction; c = 0.8 * 0.5 * W.
    EXPECT_NEAR(dqdt(1, 1, 1, 2), 20.0 - 4.0 * -1.0, 1e-12);
    EXPECT_NEAR(dqdt(0, 1, 1, 2), 20.0 - 2.0 * -1.0, 1e-12);
    EXPECT_NEAR(dqdt(1, 1, 1, 3), 20.0 - 4.0 * 4.0, 1e-12);
    EXPECT_NEAR(diag(0, 1, 1, 3), 10.0 + 2.0 * 1.2, 1e-12);
    EXPECT_EQ(dqdt(2, 1, 1, 2), 20.0);
    EXPECT_EQ(dqdt(-1, 1, 1, 2), 20.0);
}

// Uniform leaves, velocity and fractions on grids with one-cell directions: every face of the
// box 1-c..m (c = min(1, ng)) in each direction gets c = cdrg * g * a|U|, nothing else changes.
TEST(CanopyMomentumDrag, FaceBoxOnGridsWithOneCellDirections) {
    struct Size {
        int mx, my, mz;
    };
    const Size sizes[] = {{1, 1, 1}, {3, 1, 2}, {1, 4, 1}, {2, 3, 4}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.mx << "x" << s.my << "x" << s.mz);
        const int ngx = turbtest::ghost_width(s.mx);
        const int ngy = turbtest::ghost_width(s.my);
        const int ngz = turbtest::ghost_width(s.mz);
        auto fv = turbtest::open_fractions(ut::BlockExtents{s.mx, s.my, s.mz, ngx, ngy, ngz});
        fv.adrg.fill(0.5);
        const auto xgrd = turbtest::grid_table(s.mx, {1.0, 2.0, 1.5, 0.5});
        const auto ygrd = turbtest::grid_table(s.my, {3.0, 1.0});
        const auto zgrd = turbtest::grid_table(s.mz, {0.25, 0.75, 2.0});
        const auto box3 = BlockExtents{s.mx, s.my, s.mz, ngx, ngy, ngz}.extended_box(3);
        const auto box = BlockExtents{s.mx, s.my, s.mz, ngx, ngy, ngz}.extended_box();
        Array<double, 4> gface(box3, 0.25), rface(box3, 1.0), uc(box3, 0.0);
        Array<double, 3> flux(box, 2.0);
        for (int k = 1 - ngz; k <= s.mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= s.my + ngy; ++j) {
                for (int i = 1 - ngx; i <= s.mx + ngx; ++i) {
                    uc(i, j, k, 3) = -2.0; // W = a|U| = 1
                }
            }
        }
        Array<double, 4> diag(box3, 0.0), dqdt(box3, 0.0);
        ut::k3d_clvdrg(ut::BlockExtents{s.mx, s.my, s.mz, ngx, ngy, ngz}, fv, xgrd.cview(),
                       ygrd.cview(), zgrd.cview(), ut::k3d_module_fv::face_fractions(gface.cview()),
                       rface.cview(), flux.cview(), flux.cview(), flux.cview(), uc.cview(),
                       diag.view(), dqdt.view());
        const int lo_x = 1 - std::min(1, ngx);
        const int lo_y = 1 - std::min(1, ngy);
        const int lo_z = 1 - std::min(1, ngz);
        int treated = 0;
        for (int c = 1; c <= 3; ++c) {
            for (int k = 1 - ngz; k <= s.mz + ngz; ++k) {
                for (int j = 1 - ngy; j <= s.my + ngy; ++j) {
                    for (int i = 1 - ngx; i <= s.mx + ngx; ++i) {
                        const bool in_box = i >= lo_x && i <= s.mx && j >= lo_y && j <= s.my &&
                                            k >= lo_z && k <= s.mz;
                        // c = 0.8 * 0.25 * 1 on every treated face.
                        EXPECT_NEAR(dqdt(i, j, k, c), in_box ? -0.4 : 0.0, 1e-15);
                        EXPECT_NEAR(diag(i, j, k, c), in_box ? 0.2 : 0.0, 1e-15);
                        treated += in_box ? 1 : 0;
                    }
                }
            }
        }
        EXPECT_EQ(treated, 3 * (s.mx + 1 - lo_x) * (s.my + 1 - lo_y) * (s.mz + 1 - lo_z));
    }
}

TEST(CanopyMomentumDrag, NoLeavesNoDrag) {
    constexpr int mx = 2, my = 2, mz = 1, ngx = 2, ngy = 2, ngz = 0;
    const auto fv = turbtest::open_fractions(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
    const auto g = turbtest::grid_table(2, {1.0});
    const auto gz = turbtest::grid_table(1, {1.0});
    const auto box3 = BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3);
    const auto box = BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    Array<double, 4> ones(box3, 1.0), uc(box3, 5.0);
    Array<double, 3> flux(box, 3.0);
    Array<double, 4> diag(box3, 1.5), dqdt(box3, -2.5);
    ut::k3d_clvdrg(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, fv, g.cview(), g.cview(),
                   gz.cview(), ut::k3d_module_fv::face_fractions(ones.cview()), ones.cview(),
                   flux.cview(), flux.cview(), flux.cview(), uc.cview(), diag.view(), dqdt.view());
    for (const double v : diag.flat()) {
        EXPECT_EQ(v, 1.5);
    }
    for (const double v : dqdt.flat()) {
        EXPECT_EQ(v, -2.5);
    }
}

// Without leaves anywhere the leaf density may have been given back (empty): the drag then
// reads +0.0 for it and gives the bits of a density of +0.0 in every cell, also where the
// speed is infinite or not a number and with negative zeros in the sums.
TEST(CanopyMomentumDrag, EmptyLeafDensityGivesTheBitsOfZeroLeaves) {
    constexpr int mx = 4, my = 1, mz = 3, ngx = 2, ngy = 0, ngz = 2;
    const BlockExtents blk{mx, my, mz, ngx, ngy, ngz};
    auto fv = turbtest::open_fractions(blk);
    const auto xgrd = turbtest::grid_table(mx, {1.0, 2.0, 1.5, 0.5});
    const auto ygrd = turbtest::grid_table(my, {1.0});
    const auto zgrd = turbtest::grid_table(mz, {0.25, 0.75, 2.0});
    Array<double, 4> gface(blk.extended_box(3), 0.5), rface(blk.extended_box(3), 1.2);
    Array<double, 4> uc(blk.extended_box(3), 0.0);
    Array<double, 3> flux(blk.extended_box(), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double speeds[] = {1.5, -2.0, nan, 0.0, inf, 3.0, -0.0};
    int n = 0;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int i = 1 - ngx; i <= mx + ngx; ++i, ++n) {
            uc(i, 1, k, 1) = speeds[n % 7];
            uc(i, 1, k, 3) = speeds[(n + 3) % 7];
            flux(i, 1, k) = (n % 3 == 0) ? -0.0 : (n % 3 == 1 ? -1.25 : 0.5);
        }
    }
    // Compared as bits, so that results that are not a number compare too.
    const auto run = [&] {
        Array<double, 4> diag(blk.extended_box(3), -0.0), dqdt(blk.extended_box(3), -0.0);
        ut::k3d_clvdrg(blk, fv, xgrd.cview(), ygrd.cview(), zgrd.cview(),
                       ut::k3d_module_fv::face_fractions(gface.cview()), rface.cview(),
                       flux.cview(), flux.cview(), flux.cview(), uc.cview(), diag.view(),
                       dqdt.view());
        return uttest::bits_of(diag, dqdt);
    };
    std::fill(fv.adrg.flat().begin(), fv.adrg.flat().end(), 0.0);
    const auto no_leaves = run();
    fv.adrg = Array<double, 3>();
    EXPECT_TRUE(run() == no_leaves);
}

} // namespace
