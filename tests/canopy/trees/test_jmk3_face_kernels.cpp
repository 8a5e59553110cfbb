// The six-face kernels of the crown boxes and the thin-layer coefficients.
#include "canopy/trees/jmk3_face_kernels.hpp"

#include "canopy/core/jmk_cal_absorb.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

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

// Records of one box from its transfer tables and the radiation entering through its faces
// (faces 1..6 in face order).
struct BoxRecords {
    Array<double, 2> trn = rows(1, 3);
    Array<double, 3> sct{{Extent{1, 1}, Extent{1, 3}, Extent{1, 3}}, 0.0};
    Array<double, 2> src = rows(1, 3);
    Array<double, 1> source{{Extent{1, 1}}, 0.0};
    Array<double, 2> rec[3] = {rows(1, 6), rows(1, 6), rows(1, 6)};

    // The tables of a box of edges l with extinction coefficient kappa and scattering share
    // omega.
    BoxRecords(std::array<double, 3> l, double kappa, double omega) {
        Array<double, 2> size({Extent{1, 3}, Extent{1, 1}}, 0.0);
        Array<double, 2> area({Extent{1, 3}, Extent{1, 1}}, 0.0);
        for (int a = 1; a <= 3; ++a) {
            size(a, 1) = l[static_cast<std::size_t>(a - 1)];
        }
        area(1, 1) = l[1] * l[2];
        area(2, 1) = l[0] * l[2];
        area(3, 1) = l[0] * l[1];
        Array<double, 1> coef({Extent{1, 1}}, kappa);
        Array<double, 1> ratio({Extent{1, 1}}, omega);
        ut::BoxKernelWork work;
        ut::jmk_cal_absorb(1, size.cview(), area.cview(), coef.cview(), ratio.cview(), trn.view(),
                           sct.view(), src.view(), work);
    }
    void assemble(const std::array<double, 6>& in, double density) {
        Array<double, 2> p[3] = {rows(1, 2), rows(1, 2), rows(1, 2)};
        for (std::size_t f = 0; f < 6; ++f) {
            p[f / 2](1, static_cast<int>(f % 2) + 1) = in[f];
        }
        source(1) = density;
        ut::jmk3_module_trcnpy::jmk_flux6_assemble(
            1, source.cview(), trn.cview(), sct.cview(), src.cview(), p[0].cview(), p[1].cview(),
            p[2].cview(), rec[0].view(), rec[1].view(), rec[2].view());
    }
    double entering(int f) const { return rec[(f - 1) / 2](1, f % 2 == 1 ? 1 : 6); }
    double leaving(int f) const { return rec[(f - 1) / 2](1, f % 2 == 1 ? 5 : 2); }
    std::array<double, 6> entering_all() const {
        std::array<double, 6> in{};
        for (int f = 1; f <= 6; ++f) {
            in[static_cast<std::size_t>(f - 1)] = entering(f);
        }
        return in;
    }
};

// A cut face is a mirror: what enters through it is what leaves through it, once what it sends
// back in has crossed the box, so the records are those the box gives for these entering
// values. The cut axis then adds nothing to the net, and the radiation leaving its faces is still
// handed to them. Cases: one face, the two faces of an axis, three faces of three axes, five
// faces, and a box without leaves (and without source) cut on both x faces: nothing takes the
// radiation from between the mirrors, it stays as the faces gave it and nothing is undefined.
TEST(FaceKernels, CutFacesAreMirrors) {
    struct Case {
        const char* name;
        double kappa;
        double omega;
        double density;
        std::vector<int> cut;
    };
    const std::vector<Case> cases{{"lower y", 0.8, 0.3, 2.0, {3}},
                                  {"both x", 0.8, 0.3, 2.0, {1, 2}},
                                  {"three axes", 0.8, 0.3, 2.0, {2, 3, 5}},
                                  {"five faces", 1.5, 0.9, 2.0, {1, 2, 3, 4, 6}},
                                  {"no leaves", 0.0, 0.0, 0.0, {1, 2}}};
    const std::array<double, 6> given{5.0, 7.0, 0.0, 11.0, 13.0, 17.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecords box({2.0, 1.0, 0.5}, c.kappa, c.omega);
        std::array<double, 6> in = given;
        Array<int, 2> trunc({Extent{1, 6}, Extent{1, 1}}, 0);
        for (const int f : c.cut) {
            trunc(f, 1) = 1;
            in[static_cast<std::size_t>(f - 1)] = 0.0; // no patch on a cut face
        }
        box.assemble(in, c.density);
        ut::jmk3_face_trunc_bc(1, trunc.cview(), box.trn.cview(), box.sct.cview(),
                               box.rec[0].view(), box.rec[1].view(), box.rec[2].view());
        const Array<double, 2> mirrored[3] = {box.rec[0], box.rec[1], box.rec[2]};
        for (int f = 1; f <= 6; ++f) {
            if (trunc(f, 1) > 0) {
                EXPECT_TRUE(std::isfinite(box.entering(f))) << f;
                EXPECT_EQ(box.entering(f), box.leaving(f)) << f;
            } else {
                EXPECT_EQ(box.entering(f), in[static_cast<std::size_t>(f - 1)]) << f;
            }
        }
        box.assemble(box.entering_all(), c.density);
        for (int a = 0; a < 3; ++a) {
            for (const int k : {1, 2, 5, 6}) {
                EXPECT_NEAR(box.rec[a](1, k), mirrored[a](1, k), 1e-12 * 20.0) << a << " " << k;
            }
        }
    }

    // Both x faces cut: the x record adds nothing to the net, and both faces keep what leaves
    // them.
    BoxRecords box({2.0, 1.0, 0.5}, 0.8, 0.3);
    box.assemble({0.0, 0.0, 1.0, 2.0, 3.0, 4.0}, 0.5);
    Array<int, 2> trunc({Extent{1, 6}, Extent{1, 1}}, 0);
    trunc(1, 1) = 1;
    trunc(2, 1) = 1;
    ut::jmk3_face_trunc_bc(1, trunc.cview(), box.trn.cview(), box.sct.cview(), box.rec[0].view(),
                           box.rec[1].view(), box.rec[2].view());
    Array<double, 2> zero = rows(1, 6);
    Array<double, 1> net({Extent{1, 1}}, 0.0);
    ut::jmk3_face_net_sum(1, box.rec[0].cview(), zero.cview(), zero.cview(), net.view());
    EXPECT_EQ(net(1), 0.0);
    Array<double, 2> face = rows(1, 6);
    ut::jmk3_face_add_sides(1, box.rec[0].cview(), zero.cview(), zero.cview(), face.view());
    EXPECT_EQ(face(1, 1), box.leaving(1));
    EXPECT_EQ(face(1, 2), box.leaving(2));
    EXPECT_GT(face(1, 1), 0.0);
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

// The radiation leaving each face goes to that face: records that differ from axis to axis and
// from component to component, so that a face taking another face's or another axis's value
// shows.
TEST(FaceKernels, SidesTakeTheirOwnRecordsComponents) {
    Array<double, 2> f[3] = {rows(2, 6), rows(2, 6), rows(2, 6)};
    for (int a = 0; a < 3; ++a) {
        for (int c = 1; c <= 6; ++c) {
            f[a](1, c) = 10.0 * (a + 1) + c;
            f[a](2, c) = 1000.0; // tree 2 is not treated
        }
    }
    Array<double, 2> face = rows(2, 6, 0.5);
    ut::jmk3_face_add_sides(1, f[0].cview(), f[1].cview(), f[2].cview(), face.view());
    const double expected[6] = {15.5, 12.5, 25.5, 22.5, 35.5, 32.5};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(face(1, k), expected[k - 1]) << k;
        EXPECT_EQ(face(2, k), 0.5) << k;
    }
}

// The emission table: with black-body radiation on every face and the leaves at its
// temperature, every face of a crown box sends out just what arrives on it, whatever the leaves
// scatter, and the box absorbs as much as it emits. Black leaves emit the box kernel's source
// term times the extinction coefficient. A thin layer emits through the faces of its thinnest
// axis only, as much as it absorbs there.
TEST(FaceKernels, EmissionGivesBackWhatTheBoxTakesOfABlackBody) {
    const std::array<double, 3> l{2.0, 1.0, 0.5};
    Array<double, 2> facearea = rows(1, 3);
    facearea(1, 1) = l[1] * l[2];
    facearea(1, 2) = l[0] * l[2];
    facearea(1, 3) = l[0] * l[1];
    Array<double, 2> size({Extent{1, 3}, Extent{1, 1}}, 0.0);
    for (int a = 1; a <= 3; ++a) {
        size(a, 1) = l[static_cast<std::size_t>(a - 1)];
    }
    const double black = 459.3024;
    for (const double omega : {0.0, 0.05, 0.3, 0.5}) {
        SCOPED_TRACE(omega);
        BoxRecords box(l, 0.8, omega);
        Array<int, 1> flag({Extent{1, 1}}, 1);
        Array<double, 2> emis = rows(1, 3, 7.0);
        ut::jmk3_face_emission(1, size.cview(), facearea.cview(), flag.cview(), box.trn.cview(),
                               box.sct.cview(), emis.view());
        std::array<double, 6> in{};
        for (int f = 1; f <= 6; ++f) {
            in[static_cast<std::size_t>(f - 1)] = black * facearea(1, (f + 1) / 2);
        }
        box.src = emis; // the emission table in place of the source term
        box.assemble(in, black);
        double emitted = 0.0;
        for (int f = 1; f <= 6; ++f) {
            EXPECT_NEAR(box.leaving(f), in[static_cast<std::size_t>(f - 1)], 1e-12 * black) << f;
            EXPECT_GT(emis(1, (f + 1) / 2), 0.0) << f;
            emitted += black * emis(1, (f + 1) / 2);
        }
        // What the box absorbs of the black-body radiation, without emission.
        box.assemble(in, 0.0);
        Array<double, 1> absorbed({Extent{1, 1}}, 0.0);
        ut::jmk3_face_net_sum(1, box.rec[0].cview(), box.rec[1].cview(), box.rec[2].cview(),
                              absorbed.view());
        EXPECT_NEAR(absorbed(1), emitted, 1e-12 * emitted);
        if (omega == 0.0) {
            BoxRecords part(l, 0.8, 0.0);
            for (int a = 1; a <= 3; ++a) {
                EXPECT_NEAR(emis(1, a), 0.8 * part.src(1, a), 1e-15) << a;
            }
        }
    }

    // The thin layer: transmittance m = exp(-0.8 0.5) along z, scattering share 0.3.
    BoxRecords layer(l, 0.8, 0.3);
    Array<double, 1> coef({Extent{1, 1}}, 0.8), ratio({Extent{1, 1}}, 0.3);
    Array<int, 1> thin({Extent{1, 1}}, 0);
    ut::cnpy_trans_diffuse(1, size.cview(), coef.cview(), ratio.cview(), thin.cview(),
                           layer.trn.view(), layer.sct.view(), layer.src.view());
    Array<double, 2> emis = rows(1, 3, 7.0);
    ut::jmk3_face_emission(1, size.cview(), facearea.cview(), thin.cview(), layer.trn.cview(),
                           layer.sct.cview(), emis.view());
    const double m = std::exp(-0.4);
    EXPECT_EQ(emis(1, 1), 0.0);
    EXPECT_EQ(emis(1, 2), 0.0);
    EXPECT_NEAR(emis(1, 3), 0.7 * (1.0 - m) * 2.0, 1e-15);
    EXPECT_NEAR(emis(1, 3), layer.src(1, 3) / 0.5, 1e-15);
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
