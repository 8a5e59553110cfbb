// The six-face kernels of the crown boxes and the thin-layer coefficients.
#include "canopy/trees/jmk3_face_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ut::Array;
using ut::Extent;

Array<double, 2> rows(int n, int cols, double v = 0.0) {
    return Array<double, 2>({Extent{1, n}, Extent{1, cols}}, v);
}

TEST(FaceKernels, NetSumAddsWhatEntersLessWhatLeaves) {
    Array<double, 2> fx = rows(2, 6);
    Array<double, 2> fy = rows(2, 6);
    Array<double, 2> fz = rows(2, 6);
    const double x[6] = {1.0, 0.2, 0.0, 0.0, 0.3, 0.5};
    for (int c = 1; c <= 6; ++c) {
        fx(1, c) = x[c - 1];
        fz(2, c) = 9.0; // tree 2 is not treated
    }
    Array<double, 1> net({Extent{1, 2}}, 0.5);
    ut::jmk3_face_net_sum(1, fx.cview(), fy.cview(), fz.cview(), net.view());
    EXPECT_DOUBLE_EQ(net(1), 0.5 + 1.0);
    EXPECT_EQ(net(2), 0.5);
}

// A cut face passes back what leaves through it: the axis adds nothing to the net, while the
// radiation leaving its faces is still handed to them.
TEST(FaceKernels, CutFacesAddNothingToTheNet) {
    Array<double, 2> fx = rows(1, 6);
    Array<double, 2> fy = rows(1, 6);
    Array<double, 2> fz = rows(1, 6);
    const double x[6] = {1.0, 0.2, 0.0, 0.0, 0.3, 0.5};
    for (int c = 1; c <= 6; ++c) {
        fx(1, c) = x[c - 1];
    }
    Array<int, 2> trunc({Extent{1, 6}, Extent{1, 1}}, 0);
    trunc(1, 1) = 1;
    trunc(2, 1) = 1;
    ut::jmk3_face_trunc_bc(1, trunc.cview(), fx.view(), fy.view(), fz.view());
    Array<double, 1> net({Extent{1, 1}}, 0.0);
    ut::jmk3_face_net_sum(1, fx.cview(), fy.cview(), fz.cview(), net.view());
    EXPECT_EQ(net(1), 0.0);
    Array<double, 2> face = rows(1, 6);
    ut::jmk3_face_add_sides(1, fx.cview(), fy.cview(), fz.cview(), face.view());
    EXPECT_EQ(face(1, 1), 0.3);
    EXPECT_EQ(face(1, 2), 0.2);
}

// The absorbed beam is what enters through the sun-side faces less what leaves through the far
// faces and what is scattered out. Ray signs (-1, +1, -1): the beam enters through the upper x,
// the lower y and the upper z face. The lower y face is cut: nothing enters there, while the
// beam that entered along x and z leaves through the upper y face.
TEST(FaceKernels, AbsorbedBeamAndScatteredLightPerFace) {
    Array<double, 2> px = rows(1, 2);
    Array<double, 2> py = rows(1, 2);
    Array<double, 2> pz = rows(1, 2);
    Array<double, 2> q[3] = {rows(1, 2), rows(1, 2), rows(1, 2)};
    px(1, 2) = 10.0;
    px(1, 1) = 4.0;
    py(1, 2) = 3.0;
    pz(1, 2) = 20.0;
    pz(1, 1) = 5.0;
    double v = 0.5;
    for (auto& a : q) {
        a(1, 1) = v;
        a(1, 2) = 2.0 * v;
        v += 0.5;
    }
    Array<double, 1> acc({Extent{1, 1}}, 1.0);
    ut::jmk3_face_absorb_sum(1, {-1, 1, -1}, px.cview(), py.cview(), pz.cview(), q[0].cview(),
                             q[1].cview(), q[2].cview(), acc.view());
    EXPECT_DOUBLE_EQ(acc(1), 1.0 + (10.0 - 4.0) + (0.0 - 3.0) + (20.0 - 5.0) - 9.0);
    // The sign of an axis tells which of its faces the beam enters by.
    Array<double, 1> again({Extent{1, 1}}, 1.0);
    ut::jmk3_face_absorb_sum(1, {1, 1, -1}, px.cview(), py.cview(), pz.cview(), q[0].cview(),
                             q[1].cview(), q[2].cview(), again.view());
    EXPECT_DOUBLE_EQ(again(1), 1.0 + (4.0 - 10.0) + (0.0 - 3.0) + (20.0 - 5.0) - 9.0);
    // Light leaving through the upper face (component 1) goes to the upper face.
    Array<double, 2> face = rows(1, 6);
    ut::jmk3_face_add_pairs(1, q[0].cview(), q[1].cview(), q[2].cview(), face.view());
    const double expected[6] = {1.0, 0.5, 2.0, 1.0, 3.0, 1.5};
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(face(1, f), expected[f - 1]) << f;
    }
}

TEST(FaceKernels, ThinnestAxis) {
    EXPECT_EQ(ut::thinnest_axis(1.0, 1.0, 1.0), 3);
    EXPECT_EQ(ut::thinnest_axis(1.0, 1.0, 2.0), 2);
    EXPECT_EQ(ut::thinnest_axis(1.0, 2.0, 3.0), 1);
    EXPECT_EQ(ut::thinnest_axis(2.0, 1.0, 0.5), 3);
}

// A thin layer of 2 x 1 x 0.5 m passes radiation along z only; a crown box keeps what the box
// kernel gave it.
TEST(ThinLayer, DiffuseCoefficients) {
    Array<double, 2> size({Extent{1, 3}, Extent{1, 2}}, 0.0);
    for (int e = 1; e <= 2; ++e) {
        size(1, e) = 2.0;
        size(2, e) = 1.0;
        size(3, e) = 0.5;
    }
    Array<double, 1> coef({Extent{1, 2}}, 0.8);
    Array<double, 1> ratio({Extent{1, 2}}, 0.3);
    Array<int, 1> flag({Extent{1, 2}}, 0);
    flag(2) = 1;
    Array<double, 2> trn = rows(2, 3, 7.0);
    Array<double, 3> sct({Extent{1, 2}, Extent{1, 3}, Extent{1, 3}}, 7.0);
    Array<double, 2> src = rows(2, 3, 7.0);
    ut::cnpy_trans_diffuse(2, size.cview(), coef.cview(), ratio.cview(), flag.cview(), trn.view(),
                           sct.view(), src.view());
    EXPECT_NEAR(trn(1, 3), 0.67032005, 1e-8);
    EXPECT_NEAR(sct(1, 3, 3), 0.09890399, 1e-8);
    EXPECT_NEAR(src(1, 3), 0.23077597, 1e-8);
    for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= 3; ++b) {
            if (a != 3 || b != 3) {
                EXPECT_EQ(sct(1, a, b), 0.0);
            }
        }
        if (a != 3) {
            EXPECT_EQ(trn(1, a), 0.0);
            EXPECT_EQ(src(1, a), 0.0);
        }
        EXPECT_EQ(trn(2, a), 7.0);
    }
    // A scattering share above 1 is taken as 1: nothing is left to emit.
    ratio(1) = 1.2;
    ut::cnpy_trans_diffuse(1, size.cview(), coef.cview(), ratio.cview(), flag.cview(), trn.view(),
                           sct.view(), src.view());
    EXPECT_EQ(src(1, 3), 0.0);
    EXPECT_NEAR(sct(1, 3, 3), 1.0 - 0.67032005, 1e-8);
}

TEST(ThinLayer, DirectCoefficients) {
    Array<double, 2> size({Extent{1, 3}, Extent{1, 1}}, 0.0);
    size(1, 1) = 2.0;
    size(2, 1) = 1.0;
    size(3, 1) = 0.5;
    Array<double, 1> coef({Extent{1, 1}}, 1.0);
    Array<double, 1> ratio({Extent{1, 1}}, 0.4);
    Array<int, 1> flag({Extent{1, 1}}, 0);
    Array<double, 3> btrn({Extent{1, 1}, Extent{1, 3}, Extent{1, 3}}, 7.0);
    Array<double, 3> bsct({Extent{1, 1}, Extent{1, 6}, Extent{1, 3}}, 7.0);
    // The length and sign of the direction do not matter.
    ut::cnpy_trans_direct(1, {1.2, 0.0, -1.6}, size.cview(), coef.cview(), ratio.cview(),
                          flag.cview(), btrn.view(), bsct.view());
    EXPECT_NEAR(btrn(1, 3, 3), std::exp(-0.625), 1e-15);
    EXPECT_NEAR(btrn(1, 3, 3), 0.53526143, 1e-8);
    EXPECT_NEAR(bsct(1, 3, 3), 0.18589543, 1e-8);
    double others = 0.0;
    for (int k = 1; k <= 3; ++k) {
        for (int r = 1; r <= 6; ++r) {
            others += std::abs(bsct(1, r, k));
        }
        for (int m = 1; m <= 3; ++m) {
            others += std::abs(btrn(1, m, k));
        }
    }
    EXPECT_NEAR(others, btrn(1, 3, 3) + bsct(1, 3, 3), 1e-15);
    // A horizontal beam does not cross a horizontal layer; its scattering share is not clipped.
    ratio(1) = 1.2;
    ut::cnpy_trans_direct(1, {0.6, 0.8, 0.0}, size.cview(), coef.cview(), ratio.cview(),
                          flag.cview(), btrn.view(), bsct.view());
    EXPECT_EQ(btrn(1, 3, 3), 0.0);
    EXPECT_EQ(bsct(1, 3, 3), 1.2);
}

} // namespace
