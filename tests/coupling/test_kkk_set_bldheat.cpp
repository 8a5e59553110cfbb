#include "coupling/kkk_set_bldheat.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A 3 x 2 x 2 block with cell widths 1, 2, 3 in x, 1, 2 in y and 0.5, 1 in z.
struct Grid {
    ut::BlockExtents blk{3, 2, 2, 2, 2, 2};
    ut::Array<double, 2> xgrd{{ut::Extent{-1, 5}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> ygrd{{ut::Extent{-1, 4}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> zgrd{{ut::Extent{-1, 4}, ut::Extent{1, 4}}, 1.0};

    Grid() {
        for (int i = 1; i <= 3; ++i) {
            xgrd(i, 3) = i;
        }
        ygrd(2, 3) = 2.0;
        zgrd(1, 3) = 0.5;
    }
    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }
};

TEST(SetBldheat, BuildingPatchesAddUpPerCellVolume) {
    Grid g;
    // Patches: two building patches in one cell, a tree patch, a building patch outside the
    // block (skipped), a building patch in another cell.
    const std::vector<int> type{1, 1, 2, 1, 1};
    const std::vector<std::array<int, 3>> cell{
        {{2, 2, 1}}, {{2, 2, 1}}, {{1, 1, 1}}, {{4, 1, 1}}, {{3, 1, 2}}};
    const std::vector<double> sens{1.0, 2.0, 50.0, 70.0, 6.0};
    const std::vector<double> lat{0.5, 0.25, 50.0, 70.0, 3.0};
    const int n = static_cast<int>(type.size());
    ut::Array<int, 1> t({ut::Extent{1, n}}, 0);
    ut::Array<int, 2> loc({ut::Extent{1, 3}, ut::Extent{1, n}}, 0);
    ut::Array<double, 1> w2({ut::Extent{1, n}}, 0.0);
    ut::Array<double, 1> w1({ut::Extent{1, n}}, 0.0);
    for (int p = 1; p <= n; ++p) {
        t(p) = type[p - 1];
        for (int d = 1; d <= 3; ++d) {
            loc(d, p) = cell[p - 1][d - 1];
        }
        w2(p) = sens[p - 1];
        w1(p) = lat[p - 1];
    }
    ut::Array<double, 4> heat(g.blk.extended_box(2), 99.0);
    ut::kkk_set_bldheat(g.blk, g.xgrd.cview(), g.ygrd.cview(), g.zgrd.cview(),
                        {n, t.cview(), loc.cview(), w2.cview(), w1.cview()}, heat.view());
    EXPECT_DOUBLE_EQ(heat(2, 2, 1, 1), 3.0 / g.volume(2, 2, 1));
    EXPECT_DOUBLE_EQ(heat(2, 2, 1, 2), 0.75 / g.volume(2, 2, 1));
    EXPECT_DOUBLE_EQ(heat(3, 1, 2, 1), 6.0 / g.volume(3, 1, 2));
    EXPECT_DOUBLE_EQ(heat(3, 1, 2, 2), 3.0 / g.volume(3, 1, 2));
    // Everything else is zero, ghost cells included: the tree patch and the patch outside
    // the block add nothing.
    double rest = 0.0;
    for (double v : heat.flat()) {
        rest += v;
    }
    EXPECT_DOUBLE_EQ(rest,
                     heat(2, 2, 1, 1) + heat(2, 2, 1, 2) + heat(3, 1, 2, 1) + heat(3, 1, 2, 2));
}

TEST(SetRgas, MixtureTermInFluidCells) {
    Grid g;
    const auto box = g.blk.extended_box();
    ut::Array<int, 3> iobs(box, 1);
    iobs(1, 1, 1) = 0;
    ut::Array<double, 4> c(g.blk.extended_box(2), 1000.0);
    ut::Array<double, 4> y(g.blk.extended_box(2), 0.0);
    ut::Array<double, 3> f(box, 2.0);
    ut::Array<double, 3> p(box, 1.0e5);
    ut::Array<double, 3> gmc(box, 0.5);
    // The second species has Y = 0 and adds nothing, whatever its heat capacity.
    for (double& v : ut::component(y.view(), 1).flat()) {
        v = 1.0;
    }
    c(2, 1, 1, 2) = 1.0e9;
    const std::array<double, 2> wm{0.029, 0.018};
    ut::Array<double, 3> result({ut::Extent{0, 4}, ut::Extent{0, 3}, ut::Extent{0, 3}}, 7.0);
    ut::kkk_set_rgas(g.blk, 2, 1.5, g.xgrd.cview(), g.ygrd.cview(), g.zgrd.cview(), iobs.cview(),
                     c.cview(), f.cview(), p.cview(), y.cview(), wm, gmc.cview(), result.view());
    const double cm = 1000.0;
    const double rm = 8.314 / 0.029;
    for (const auto& cell : std::vector<std::array<int, 3>>{{{2, 1, 1}}, {{3, 2, 2}}}) {
        const auto [i, j, k] = cell;
        EXPECT_DOUBLE_EQ(result(i, j, k),
                         7.0 + (cm - rm) * 2.0 * g.volume(i, j, k) * 0.5 / (cm * 1.5 * 1.0e5));
    }
    // Non-fluid cells and the outer layer keep their values.
    EXPECT_EQ(result(1, 1, 1), 7.0);
    EXPECT_EQ(result(0, 1, 1), 7.0);
    EXPECT_EQ(result(4, 3, 3), 7.0);
}

} // namespace
