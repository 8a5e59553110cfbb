// The entry points of the term budget: which accumulator element each term reaches, the
// shifted second parts, the lower layers, and the slots that do not exist (one-cell
// directions, no species), which are skipped rather than read or written out of bounds.
#include "budget/h18_eachtrm_add.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace eachtrm = ut::h18_module_eachtrm;
using ut::Array;
using ut::BlockExtents;
using ut::Extent;

// A budget switched on with its accumulators over the extended grid of blk, all cleared.
eachtrm::TermBudget budget_on(BlockExtents blk) {
    eachtrm::TermBudget tb;
    tb.eachtrm_on = true;
    const auto cells = blk.extended_box();
    const auto with = [&](std::initializer_list<int> n) {
        std::vector<Extent> e(cells.begin(), cells.end());
        for (int c : n) {
            e.push_back(Extent{1, c});
        }
        return e;
    };
    const auto box4 = [&](int a) {
        const auto e = with({a});
        return std::array<Extent, 4>{e[0], e[1], e[2], e[3]};
    };
    const auto box5 = [&](int a, int b) {
        const auto e = with({a, b});
        return std::array<Extent, 5>{e[0], e[1], e[2], e[3], e[4]};
    };
    const auto e6 = with({3, 2, 5});
    tb.eachtrm_adv.resize({e6[0], e6[1], e6[2], e6[3], e6[4], e6[5]}, 0.0f);
    tb.eachtrm_difv.resize(box5(3, 3), 0.0f);
    tb.eachtrm_vsrc.resize(box5(3, 5), 0.0f);
    tb.eachtrm_sdif1.resize(box4(3), 0.0f);
    tb.eachtrm_sdif2.resize(box4(3), 0.0f);
    tb.eachtrm_sflx.resize(box4(3), 0.0f);
    tb.eachtrm_sflx2.resize(box4(3), 0.0f);
    tb.eachtrm_ssrc1.resize(cells, 1.0e-20f);
    tb.eachtrm_ssrc2.resize(cells, 1.0e-20f);
    return tb;
}

double sum_of(const auto& a) {
    double s = 0.0;
    for (float v : a.flat()) {
        s += v;
    }
    return s;
}

// A field of n components over the extended grid whose value tells where it was read:
// 1000 c + 100 i + 10 j + k, components from 1.
Array<double, 4> tagged(BlockExtents blk, int n) {
    Array<double, 4> a(blk.extended_box(n));
    for (int c = 1; c <= n; ++c) {
        for (int k = a.lbound(2); k <= a.ubound(2); ++k) {
            for (int j = a.lbound(1); j <= a.ubound(1); ++j) {
                for (int i = a.lbound(0); i <= a.ubound(0); ++i) {
                    a(i, j, k, c) = 1000.0 * c + 100.0 * i + 10.0 * j + k;
                }
            }
        }
    }
    return a;
}

TEST(EachtrmAdd, AdvectionPartsAtTheCellAndItsLowerNeighbour) {
    const BlockExtents blk{3, 2, 2, 2, 2, 2};
    auto tb = budget_on(blk);
    // Face fluxes W with two entries per component (species 1 and 2), the field and the
    // mass fluxes of direction 2.
    Array<double, 4> W(blk.extended_box(4), 0.0);
    Array<double, 4> phi(blk.extended_box(2), 0.0);
    Array<double, 4> M(blk.extended_box(2), 0.0);
    W(2, 1, 1, 3) = 5.0; // species 2, entry 1 at the cell (2,1,1)
    W(2, 1, 1, 4) = 7.0; // species 2, entry 2 at (2,1,1), the lower neighbour of (2,2,1)
    phi(2, 1, 1, 2) = 2.0;
    phi(2, 2, 1, 2) = 3.0;
    M(2, 1, 1, 1) = 0.5;
    M(2, 1, 1, 2) = 0.25;
    eachtrm::h18_eachtrm_add_adv(tb, 4, 0, 2, blk, 1, 2, W.cview(), phi.cview(), M.cview());
    // Part 1 at (2,1,1): W1 - M1 phi(2,1,1) = 5 - 0.5 * 2.
    EXPECT_FLOAT_EQ(tb.eachtrm_adv(2, 1, 1, 2, 1, 5), 4.0f);
    // Part 2 at (2,1,1) from the cell above, (2,2,1): W2 - phi(2,2,1) M(level 1) = 7 - 3 * 0.5;
    // from the cell (2,1,1) itself onto (2,0,1): only zeros there.
    EXPECT_FLOAT_EQ(tb.eachtrm_adv(2, 1, 1, 2, 2, 5), 5.5f);
    EXPECT_FLOAT_EQ(tb.eachtrm_adv(2, 0, 1, 2, 2, 5), -0.0f);
    // Nothing reaches the temperature or the other directions.
    EXPECT_DOUBLE_EQ(sum_of(tb.eachtrm_adv), 9.5);
}

TEST(EachtrmAdd, AdvectionSlotsThatDoNotExistAreSkipped) {
    // One cell in x: both parts of direction 1 land on the cell itself.
    const BlockExtents blk{1, 2, 2, 0, 2, 2};
    auto tb = budget_on(blk);
    const auto W = tagged(blk, 2);
    Array<double, 4> phi(blk.extended_box(1), 1.0);
    Array<double, 4> M(blk.extended_box(2), 0.0);
    eachtrm::h18_eachtrm_add_adv(tb, 3, 0, 1, blk, 2, 1, W.cview(), phi.cview(), M.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_adv(1, 2, 1, 1, 1, 4), static_cast<float>(W(1, 2, 1, 1)));
    EXPECT_FLOAT_EQ(tb.eachtrm_adv(1, 2, 1, 1, 2, 4), static_cast<float>(W(1, 2, 1, 2)));
    const double before = sum_of(tb.eachtrm_adv);
    // k and epsilon, no species, a direction outside x, y, z: nothing.
    eachtrm::h18_eachtrm_add_adv(tb, 5, 0, 1, blk, 1, 2, W.cview(), phi.cview(), M.cview());
    eachtrm::h18_eachtrm_add_adv(tb, 4, 0, 1, blk, 1, 0, W.cview(), phi.cview(), M.cview());
    eachtrm::h18_eachtrm_add_adv(tb, 3, 0, 4, blk, 1, 1, W.cview(), phi.cview(), M.cview());
    EXPECT_EQ(sum_of(tb.eachtrm_adv), before);
}

TEST(EachtrmAdd, ScalarDiffusionKeepsTheLowerDomainFace) {
    const BlockExtents blk{3, 2, 2, 2, 2, 2};
    auto tb = budget_on(blk);
    const auto B = tagged(blk, 2);
    const auto C = tagged(blk, 4);
    const Array<int, 3> fluid(blk.extended_box(), 1);
    eachtrm::h18_eachtrm_add_sdif(tb, 1, blk, 2, fluid.cview(), B.cview(), C.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_sdif1(2, 1, 2, 1), static_cast<float>(B(2, 1, 2, 1)));
    EXPECT_FLOAT_EQ(tb.eachtrm_sdif1(0, 2, 1, 1), static_cast<float>(B(0, 2, 1, 2)));
    EXPECT_FLOAT_EQ(tb.eachtrm_sdif2(3, 2, 2, 1), static_cast<float>(C(3, 2, 2, 3)));
    EXPECT_FLOAT_EQ(tb.eachtrm_sdif2(0, 1, 1, 1), static_cast<float>(C(0, 1, 1, 4)));
    // Directions 2 and 3 put nothing at i = 0.
    eachtrm::h18_eachtrm_add_sdif(tb, 2, blk, 2, fluid.cview(), B.cview(), C.cview());
    EXPECT_EQ(tb.eachtrm_sdif1(0, 1, 1, 2), 0.0f);
    EXPECT_FLOAT_EQ(tb.eachtrm_sdif1(1, 0, 1, 2), static_cast<float>(B(1, 0, 1, 2)));
    // Without species the species half is skipped.
    auto tb0 = budget_on(blk);
    eachtrm::h18_eachtrm_add_sdif(tb0, 3, blk, 0, fluid.cview(), B.cview(), C.cview());
    EXPECT_EQ(sum_of(tb0.eachtrm_sdif2), 0.0);
    EXPECT_NE(sum_of(tb0.eachtrm_sdif1), 0.0);
}

// Beside a closed cell each face keeps the flux that the fluid cell next to it sees: the entry
// of the cell above where the cell below is closed and the cell above fluid; the entry of the
// cell below everywhere else, also where the cell above is closed or lies beyond the block.
TEST(EachtrmAdd, ScalarDiffusionTakesTheFluidSideOfAClosedCell) {
    const BlockExtents blk{3, 3, 3, 2, 2, 2};
    const auto B = tagged(blk, 2);
    const auto C = tagged(blk, 4);
    Array<int, 3> iobs(blk.extended_box(), 1);
    iobs(2, 2, 2) = 0;
    iobs(3, 1, 3) = 0;
    struct Face {
        int d, i, j, k, entry;
    };
    for (const Face& f : {
             Face{1, 2, 2, 2, 2}, // closed cell (2,2,2) below fluid (3,2,2)
             Face{2, 2, 2, 2, 2}, // below fluid (2,3,2)
             Face{3, 2, 2, 2, 2}, // below fluid (2,2,3)
             Face{1, 1, 2, 2, 1}, // fluid (1,2,2) below the closed cell
             Face{3, 2, 2, 1, 1}, // fluid (2,2,1) below the closed cell
             Face{1, 3, 1, 3, 1}, // closed (3,1,3) on the block's last x face
             Face{3, 3, 1, 3, 1}, // closed (3,1,3) on the block's last z face
             Face{2, 3, 1, 3, 2}, // closed (3,1,3) below fluid (3,2,3)
             Face{1, 1, 1, 1, 1}, // fluid on both sides
         }) {
        auto tb = budget_on(blk);
        eachtrm::h18_eachtrm_add_sdif(tb, f.d, blk, 2, iobs.cview(), B.cview(), C.cview());
        SCOPED_TRACE(testing::Message()
                     << "direction " << f.d << " face " << f.i << " " << f.j << " " << f.k);
        EXPECT_FLOAT_EQ(tb.eachtrm_sdif1(f.i, f.j, f.k, f.d),
                        static_cast<float>(B(f.i, f.j, f.k, f.entry)));
        EXPECT_FLOAT_EQ(tb.eachtrm_sdif2(f.i, f.j, f.k, f.d),
                        static_cast<float>(C(f.i, f.j, f.k, 2 + f.entry)));
    }
}

// The viscous work grid 0..m+1 in each direction, with or without two entries.
Array<double, 3> work3(BlockExtents b, double v) {
    return Array<double, 3>({Extent{0, b.mx + 1}, Extent{0, b.my + 1}, Extent{0, b.mz + 1}}, v);
}
Array<double, 4> work4(BlockExtents b, double v1, double v2) {
    Array<double, 4> a(
        {Extent{0, b.mx + 1}, Extent{0, b.my + 1}, Extent{0, b.mz + 1}, Extent{1, 2}});
    for (int k = 0; k <= b.mz + 1; ++k) {
        for (int j = 0; j <= b.my + 1; ++j) {
            for (int i = 0; i <= b.mx + 1; ++i) {
                a(i, j, k, 1) = v1;
                a(i, j, k, 2) = v2;
            }
        }
    }
    return a;
}

TEST(EachtrmAdd, ViscousFluxesOfTheUComponent) {
    const BlockExtents blk{3, 2, 2, 2, 2, 2};
    auto tb = budget_on(blk);
    Array<double, 4> W(blk.extended_box(6), 0.0);
    for (int k = 0; k <= 3; ++k) {
        for (int j = 0; j <= 3; ++j) {
            for (int i = 0; i <= 4; ++i) {
                W(i, j, k, 1) = 0.5; // weight of y, the lower-numbered other direction
                W(i, j, k, 2) = 0.25;
            }
        }
    }
    const auto n = work3(blk, 2.0);
    const auto t12 = work4(blk, 3.0, 5.0);
    const auto t13 = work4(blk, 7.0, 11.0);
    const auto zero3 = work3(blk, 0.0);
    const auto zero4 = work4(blk, 0.0, 0.0);
    const Array<int, 3> open(blk.extended_box(), 1);
    eachtrm::h18_eachtrm_add_difv(tb, 1, blk, open.cview(), W.cview(), n.cview(), t12.cview(),
                                  t13.cview(), zero3.cview(), zero4.cview(), zero4.cview(),
                                  zero3.cview(), zero4.cview(), zero4.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(4, 1, 1, 1, 1), 2.0f); // normal flux at i = mx + 1
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(0, 1, 1, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(2, 1, 1, 2, 1), 1.5f);  // 3 x 0.5
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(2, 0, 1, 2, 1), 2.5f);  // lower layer: 5 x 0.5
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(2, 1, 2, 3, 1), 1.75f); // 7 x 0.25
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(2, 1, 0, 3, 1), 2.75f); // 11 x 0.25
    // Only component 1 was touched.
    double other = 0.0;
    for (int c = 2; c <= 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
            other += std::abs(tb.eachtrm_difv(2, 1, 1, d, c));
        }
    }
    EXPECT_EQ(other, 0.0);
}

TEST(EachtrmAdd, ViscousLowerLayerOfAOneCellDirectionIsSkipped) {
    // One cell in y: index 0 along y is outside the accumulator and the weights; with bounds
    // checks on, any access there would stop the test.
    const BlockExtents blk{3, 1, 2, 2, 0, 2};
    auto tb = budget_on(blk);
    Array<double, 4> W(blk.extended_box(6), 1.0);
    const auto n = work3(blk, 2.0);
    const auto t = work4(blk, 3.0, 5.0);
    const Array<int, 3> open(blk.extended_box(), 1);
    eachtrm::h18_eachtrm_add_difv(tb, 1, blk, open.cview(), W.cview(), n.cview(), t.cview(),
                                  t.cview(), n.cview(), t.cview(), t.cview(), n.cview(), t.cview(),
                                  t.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(1, 1, 1, 2, 1), 3.0f);
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(1, 1, 0, 3, 1), 5.0f);
    // Component 2 along the one-cell direction: the normal flux stays within 1..my.
    eachtrm::h18_eachtrm_add_difv(tb, 2, blk, open.cview(), W.cview(), n.cview(), t.cview(),
                                  t.cview(), n.cview(), t.cview(), t.cview(), n.cview(), t.cview(),
                                  t.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(1, 1, 1, 2, 2), 2.0f);
    EXPECT_FLOAT_EQ(tb.eachtrm_difv(0, 1, 1, 1, 2), 5.0f);
}

// A tangential viscous flux over the work grid whose value tells where it was read:
// 1000 entry + 100 i + 10 j + k.
Array<double, 4> tagged_work(BlockExtents b) {
    Array<double, 4> a(
        {Extent{0, b.mx + 1}, Extent{0, b.my + 1}, Extent{0, b.mz + 1}, Extent{1, 2}});
    for (int e = 1; e <= 2; ++e) {
        for (int k = 0; k <= b.mz + 1; ++k) {
            for (int j = 0; j <= b.my + 1; ++j) {
                for (int i = 0; i <= b.mx + 1; ++i) {
                    a(i, j, k, e) = 1000.0 * e + 100.0 * i + 10.0 * j + k;
                }
            }
        }
    }
    return a;
}

// Beside a closed momentum control volume each face keeps the stress that the open control
// volume next to it takes: the entry of the one above where the one below is closed and the
// one above open (a wall with the air above or beside it); the entry of the one below
// everywhere else, also where the one above is closed or lies beyond the block. The normal
// stress, one value for both, is kept as it is.
TEST(EachtrmAdd, ViscousFluxTakesTheOpenSideOfAClosedControlVolume) {
    const BlockExtents blk{3, 3, 3, 2, 2, 2};
    const Array<double, 4> W(blk.extended_box(6), 1.0);
    const auto n = work3(blk, 2.0);
    const auto t = tagged_work(blk);
    // The faces of the component: (2, 2, 2) and (3, 1, 3) closed.
    Array<int, 3> open(blk.extended_box(), 1);
    open(2, 2, 2) = 0;
    open(3, 1, 3) = 0;
    struct Face {
        int c, d, i, j, k, entry;
    };
    for (const Face& f : {
             Face{1, 2, 2, 1, 2, 1}, // open (2,1,2) below the closed (2,2,2)
             Face{1, 2, 2, 2, 2, 2}, // closed (2,2,2) below the open (2,3,2)
             Face{1, 3, 2, 2, 2, 2}, // closed below the open (2,2,3)
             Face{1, 3, 2, 2, 1, 1}, // open (2,2,1) below the closed one
             Face{2, 1, 2, 2, 2, 2}, // component 2: closed below the open (3,2,2)
             Face{2, 1, 1, 2, 2, 1}, // open (1,2,2) below the closed one
             Face{3, 2, 3, 1, 3, 2}, // component 3: closed (3,1,3) below the open (3,2,3)
             Face{3, 1, 3, 1, 3, 1}, // closed (3,1,3) on the block's last x face
             Face{2, 3, 3, 1, 3, 1}, // closed (3,1,3) on the block's last z face
             Face{1, 2, 1, 1, 1, 1}, // open on both sides
         }) {
        SCOPED_TRACE(testing::Message() << "component " << f.c << " direction " << f.d << " face "
                                        << f.i << " " << f.j << " " << f.k);
        auto tb = budget_on(blk);
        eachtrm::h18_eachtrm_add_difv(tb, f.c, blk, open.cview(), W.cview(), n.cview(), t.cview(),
                                      t.cview(), n.cview(), t.cview(), t.cview(), n.cview(),
                                      t.cview(), t.cview());
        EXPECT_FLOAT_EQ(tb.eachtrm_difv(f.i, f.j, f.k, f.d, f.c),
                        static_cast<float>(t(f.i, f.j, f.k, f.entry)));
        EXPECT_FLOAT_EQ(tb.eachtrm_difv(2, 2, 2, f.c, f.c), 2.0f);
    }
}

TEST(EachtrmAdd, CellForceMovedToTheFacesByWidth) {
    const BlockExtents blk{3, 1, 1, 2, 0, 0};
    auto tb = budget_on(blk);
    Array<double, 2> xgrd({Extent{-1, 5}, Extent{1, 4}}, 1.0);
    Array<double, 2> ygrd({Extent{-1, 3}, Extent{1, 4}}, 1.0);
    Array<double, 2> zgrd({Extent{-1, 3}, Extent{1, 4}}, 1.0);
    xgrd(3, 3) = 3.0; // cell 3 three times as wide as cell 2
    Array<double, 4> A(blk.extended_box(3), 0.0);
    Array<double, 4> Q(blk.extended_box(3), 2.0);
    for (int i = -1; i <= 5; ++i) {
        A(i, 1, 1, 1) = i;
    }
    eachtrm::h18_eachtrm_add_vsrc1(tb, blk, xgrd.cview(), ygrd.cview(), zgrd.cview(), A.cview(),
                                   Q.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_vsrc(1, 1, 1, 1, 1), 2.0f * (1 + 2) / 2);     // uniform
    EXPECT_FLOAT_EQ(tb.eachtrm_vsrc(2, 1, 1, 1, 1), 2.0f * (2 + 3 * 3) / 4); // 1:3 widths
    EXPECT_FLOAT_EQ(tb.eachtrm_vsrc(0, 1, 1, 1, 1), 2.0f * (0 + 1) / 2);     // lower face
}

TEST(EachtrmAdd, StagesAndCellFactors) {
    const BlockExtents blk{2, 2, 1, 2, 2, 0};
    auto tb = budget_on(blk);
    const auto S = tagged(blk, 3);
    const ut::View<const double, 3> s1 = ut::component(S.cview(), 1);
    eachtrm::h18_eachtrm_add_vsrc2(tb, 4, blk, S.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_vsrc(0, 2, 1, 2, 4), static_cast<float>(S(0, 2, 1, 2)));
    eachtrm::h18_eachtrm_add_sflx(tb, 3, blk, s1);
    EXPECT_FLOAT_EQ(tb.eachtrm_sflx(2, 1, 1, 3), static_cast<float>(S(2, 1, 1, 1)));
    // Species stage: species min(ns, 2) = 2 of three.
    eachtrm::h18_eachtrm_add_sflx2(tb, 2, blk, 3, S.cview());
    EXPECT_FLOAT_EQ(tb.eachtrm_sflx2(1, 2, 1, 2), static_cast<float>(S(1, 2, 1, 2)));
    eachtrm::h18_eachtrm_add_ssrc(tb, 1, blk, s1);
    eachtrm::h18_eachtrm_add_ssrc(tb, 1, blk, s1);
    EXPECT_FLOAT_EQ(tb.eachtrm_ssrc1(1, 1, 1), static_cast<float>(1.0e-20 + 2 * S(1, 1, 1, 1)));
    // Slots no caller fills, and no species: nothing.
    const auto before =
        sum_of(tb.eachtrm_ssrc1) + sum_of(tb.eachtrm_ssrc2) + sum_of(tb.eachtrm_sflx2);
    eachtrm::h18_eachtrm_add_ssrc(tb, 3, blk, s1);
    eachtrm::h18_eachtrm_add_sflx2(tb, 3, blk, 0, S.cview());
    EXPECT_EQ(sum_of(tb.eachtrm_ssrc1) + sum_of(tb.eachtrm_ssrc2) + sum_of(tb.eachtrm_sflx2),
              before);
}

} // namespace
