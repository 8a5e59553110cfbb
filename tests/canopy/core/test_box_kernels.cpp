#include "canopy/core/jmk_cal_absorb.hpp"
#include "canopy/core/jmk_sundir_absorb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using Vec3 = std::array<double, 3>;

// One box: edge lengths, extinction coefficient and scattering share.
struct Box {
    Vec3 l;
    double kappa, omega;
};

// Kernel inputs of a set of boxes, declared one element longer than used so that the kernels
// must leave the extra element alone.
struct Boxes {
    explicit Boxes(const std::vector<Box>& boxes)
        : n(static_cast<int>(boxes.size())), size({Extent{1, 3}, Extent{1, n + 1}}, -1.0),
          area({Extent{1, 3}, Extent{1, n + 1}}, -1.0), coef({Extent{1, n + 1}}, -1.0),
          ratio({Extent{1, n + 1}}, -1.0) {
        for (int e = 1; e <= n; ++e) {
            const Box& b = boxes[e - 1];
            for (int k = 1; k <= 3; ++k) {
                size(k, e) = b.l[k - 1];
            }
            area(1, e) = b.l[1] * b.l[2];
            area(2, e) = b.l[0] * b.l[2];
            area(3, e) = b.l[0] * b.l[1];
            coef(e) = b.kappa;
            ratio(e) = b.omega;
        }
    }
    int n;
    Array<double, 2> size, area;
    Array<double, 1> coef, ratio;
};

constexpr double untouched = 12345.0;

struct Diffuse {
    explicit Diffuse(int ndim)
        : trn({Extent{1, ndim}, Extent{1, 3}}, untouched),
          sct({Extent{1, ndim}, Extent{1, 3}, Extent{1, 3}}, untouched),
          src({Extent{1, ndim}, Extent{1, 3}}, untouched) {}
    Array<double, 2> trn;
    Array<double, 3> sct;
    Array<double, 2> src;
};

Diffuse diffuse(const Boxes& b, int n) {
    Diffuse d(b.n + 1);
    ut::BoxKernelWork work;
    ut::jmk_cal_absorb(n, b.size.view(), b.area.view(), b.coef.view(), b.ratio.view(), d.trn.view(),
                       d.sct.view(), d.src.view(), work);
    return d;
}

struct Direct {
    explicit Direct(int ndim)
        : btrn({Extent{1, ndim}, Extent{1, 3}, Extent{1, 3}}, untouched),
          bsct({Extent{1, ndim}, Extent{1, 6}, Extent{1, 3}}, untouched) {}
    Array<double, 3> btrn, bsct;
};

Direct direct(const Boxes& b, const Vec3& sun, int n) {
    Direct d(b.n + 1);
    ut::BoxKernelWork work;
    ut::jmk_sundir_absorb(n, sun, b.size.view(), b.area.view(), b.coef.view(), b.ratio.view(),
                          d.btrn.view(), d.bsct.view(), work);
    return d;
}

Direct direct(const Box& box, const Vec3& sun) {
    return direct(Boxes({box}), sun, 1);
}

// Worked examples of the diffuse kernel: a unit cube and a flat box.
TEST(JmkCalAbsorb, WorkedExamples) {
    const struct {
        Box box;
        Vec3 trn;
        double sct[3][3]; // target k, source m
        Vec3 src;
    } cases[] = {
        {{{1.0, 1.0, 1.0}, 1.0, 0.5},
         {0.36787944, 0.36787944, 0.36787944},
         {{0.04323324, 0.03995764, 0.03995764},
          {0.03995764, 0.04323324, 0.03995764},
          {0.03995764, 0.03995764, 0.04323324}},
         {0.74511704, 0.74511704, 0.74511704}},
        {{{2.0, 1.0, 0.5}, 0.8, 0.3},
         {0.20189652, 0.44932896, 0.67032005},
         {{0.01106813, 0.00686707, 0.00493348},
          {0.02535533, 0.01995259, 0.01361589},
          {0.06071970, 0.04538630, 0.03304026}},
         {0.51644276, 0.74418100, 0.96813779}},
    };
    std::vector<Box> boxes;
    for (const auto& c : cases) {
        boxes.push_back(c.box);
    }
    const Boxes b(boxes);
    const Diffuse d = diffuse(b, b.n);
    for (int e = 1; e <= b.n; ++e) {
        const auto& c = cases[e - 1];
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(d.trn(e, k), c.trn[k - 1], 5e-9) << "box " << e << " k " << k;
            EXPECT_NEAR(d.src(e, k), c.src[k - 1], 5e-9) << "box " << e << " k " << k;
            for (int m = 1; m <= 3; ++m) {
                EXPECT_NEAR(d.sct(e, k, m), c.sct[k - 1][m - 1], 5e-9)
                    << "box " << e << " k " << k << " m " << m;
            }
        }
    }
    // The element beyond n is not written.
    EXPECT_EQ(d.trn(b.n + 1, 2), untouched);
    EXPECT_EQ(d.sct(b.n + 1, 3, 1), untouched);
    EXPECT_EQ(d.src(b.n + 1, 1), untouched);
}

// Without leaves everything crosses and the source leaves with the volume; without scattering
// nothing is exchanged and the source leaves with the mean transmittance (a thin or sparse box,
// kappa l <= 0.01, takes the series of the phi-function and keeps its accuracy).
TEST(JmkCalAbsorb, NoLeavesAndNoScattering) {
    const struct {
        Box box;
    } cases[] = {{{{2.0, 1.0, 0.5}, 0.0, 0.3}},
                 {{{2.0, 1.0, 0.5}, 0.8, 0.0}},
                 {{{0.01, 0.004, 0.002}, 0.5, 0.0}},
                 {{{2.0, 1.0, 0.5}, 1e-3, 0.0}}};
    for (const auto& c : cases) {
        const Box& box = c.box;
        const Diffuse d = diffuse(Boxes({box}), 1);
        const double volume = box.l[0] * box.l[1] * box.l[2];
        for (int k = 1; k <= 3; ++k) {
            const double depth = box.kappa * box.l[k - 1];
            const double mean = depth == 0.0 ? 1.0 : -std::expm1(-depth) / depth;
            EXPECT_DOUBLE_EQ(d.trn(1, k), std::exp(-depth));
            EXPECT_NEAR(d.src(1, k), volume * mean, 1e-15 * volume) << "k " << k;
            for (int m = 1; m <= 3; ++m) {
                EXPECT_EQ(d.sct(1, k, m), 0.0);
            }
        }
    }
}

// Per unit entering a face of axis m, what leaves the box (straight through, back through the
// entry face, through both faces of each other axis) is never negative and never more than
// what entered; it tends to all of it as the leaves thin out.
TEST(JmkCalAbsorb, LeavingNeverExceedsEntering) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> length(0.05, 5.0), unit(0.0, 1.0);
    std::vector<Box> boxes;
    for (double kappa : {0.0, 1e-9, 1e-4, 0.01, 0.3, 1.0, 4.0, 50.0}) {
        for (int t = 0; t < 40; ++t) {
            boxes.push_back({{length(rng), length(rng), length(rng)}, kappa, unit(rng)});
        }
    }
    const Boxes b(boxes);
    const Diffuse d = diffuse(b, b.n);
    for (int e = 1; e <= b.n; ++e) {
        for (int m = 1; m <= 3; ++m) {
            double leaving = d.trn(e, m) + d.sct(e, m, m);
            for (int k = 1; k <= 3; ++k) {
                EXPECT_GE(d.sct(e, k, m), 0.0);
                if (k != m) {
                    leaving += 2.0 * d.sct(e, k, m);
                }
            }
            EXPECT_LE(leaving, 1.0 + 1e-15) << "box " << e;
            const double thickness =
                b.coef(e) * std::max({b.size(1, e), b.size(2, e), b.size(3, e)});
            if (thickness < 1e-8) {
                EXPECT_NEAR(leaving, 1.0, 1e-7) << "box " << e;
            }
            EXPECT_GT(d.src(e, m), 0.0);
        }
    }
}

TEST(JmkCalAbsorb, NoBoxesLeaveTheOutputsAlone) {
    const Boxes b({{{1.0, 1.0, 1.0}, 1.0, 0.5}});
    const Diffuse d = diffuse(b, 0);
    EXPECT_EQ(d.trn(1, 1), untouched);
    EXPECT_EQ(d.sct(1, 2, 3), untouched);
    EXPECT_EQ(d.src(1, 3), untouched);
}

// Worked examples of the direct kernel on a unit cube: vertical and oblique sun, leaves dense
// enough for the depth cap, and no leaves (the pure split of the entry face).
TEST(JmkSundirAbsorb, WorkedExamples) {
    constexpr double unknown = -1.0; // no value given
    const struct {
        Vec3 sun;
        double kappa;
        int k;
        Vec3 btrn;
        std::array<double, 6> bsct;
        double tol;
    } cases[] = {
        {{0.0, 0.0, -1.0},
         1.0,
         3,
         {0.0, 0.0, 0.36787944},
         {0.03995764, 0.03995764, 0.04323324, 0.03995764, 0.03995764, 0.0},
         5e-9},
        {{0.0, 0.0, -1.0},
         1.0,
         1,
         {0.0, 0.0, 0.63212056},
         {0.03678794, 0.02325442, 0.01997882, 0.01353353, 0.02325442, 0.0},
         5e-9},
        {{0.3, 0.4, -0.8},
         1.0,
         3,
         {0.17573593, 0.24913973, 0.09609688},
         {0.02827517, 0.02766491, 0.03566659, 0.02258378, 0.01920116, 0.01281965},
         5e-9},
        {{0.3, 0.4, -0.8},
         1.0,
         1,
         {0.0, 0.17501399, 0.46862916},
         {unknown, unknown, unknown, unknown, unknown, unknown},
         5e-9},
        {{0.3, 0.4, -0.8},
         50.0,
         3,
         {0.01828125, unknown, unknown},
         {unknown, unknown, unknown, unknown, unknown, unknown},
         5e-9},
        {{0.3, 0.4, -0.8},
         0.0,
         3,
         {0.28125, 0.40625, 0.3125},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         1e-15},
        {{0.3, 0.4, -0.8}, 0.0, 1, {0.0, 0.25, 0.75}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1e-15},
    };
    for (const auto& c : cases) {
        const Direct d = direct(Box{{1.0, 1.0, 1.0}, c.kappa, 0.5}, c.sun);
        for (int m = 1; m <= 3; ++m) {
            if (c.btrn[m - 1] != unknown) {
                EXPECT_NEAR(d.btrn(1, m, c.k), c.btrn[m - 1], c.tol)
                    << "kappa " << c.kappa << " k " << c.k << " m " << m;
            }
        }
        for (int r = 1; r <= 6; ++r) {
            if (c.bsct[r - 1] != unknown) {
                EXPECT_NEAR(d.bsct(1, r, c.k), c.bsct[r - 1], c.tol)
                    << "kappa " << c.kappa << " k " << c.k << " r " << r;
            }
        }
    }
    // Leaves so dense that the chord's depth is capped at 20: the core still lets e^-20 of its
    // share through.
    const Direct dense = direct(Box{{1.0, 1.0, 1.0}, 50.0, 0.5}, {0.3, 0.4, -0.8});
    EXPECT_NEAR(dense.btrn(1, 3, 3), 6.4e-10, 0.05e-10);
}

// The vertical beam on a cube meets the same exchange as diffuse light entering the top face:
// scattered shares equal the diffuse kernel's coefficients of that cube.
TEST(JmkSundirAbsorb, VerticalBeamMatchesDiffuseExchange) {
    const Box cube{{1.0, 1.0, 1.0}, 1.0, 0.5};
    const Direct d = direct(cube, {0.0, 0.0, -1.0});
    const Diffuse f = diffuse(Boxes({cube}), 1);
    EXPECT_DOUBLE_EQ(d.btrn(1, 3, 3), f.trn(1, 3));
    EXPECT_NEAR(d.bsct(1, 3, 3), f.sct(1, 3, 3), 1e-15);
    for (int r : {1, 2, 4, 5}) {
        EXPECT_NEAR(d.bsct(1, r, 3), f.sct(1, 1, 3), 1e-15) << r;
    }
}

// Only the direction of the sun matters, not its length or its signs.
TEST(JmkSundirAbsorb, DirectionScaleAndSignDoNotMatter) {
    const Boxes b({{{2.0, 1.0, 0.5}, 0.8, 0.3}, {{1.0, 1.0, 1.0}, 50.0, 0.5}});
    const Direct ref = direct(b, {0.3, 0.4, -0.8}, b.n);
    for (const Vec3& sun : {Vec3{-0.6, 0.8, 1.6}, Vec3{3e-3, -4e-3, -8e-3}}) {
        const Direct d = direct(b, sun, b.n);
        for (int e = 1; e <= b.n; ++e) {
            for (int k = 1; k <= 3; ++k) {
                for (int m = 1; m <= 3; ++m) {
                    EXPECT_NEAR(d.btrn(e, m, k), ref.btrn(e, m, k), 1e-15);
                }
                for (int r = 1; r <= 6; ++r) {
                    EXPECT_NEAR(d.bsct(e, r, k), ref.bsct(e, r, k), 1e-15);
                }
            }
        }
    }
}

// Without scattering nothing is scattered and the unscattered shares stay what they were;
// without leaves the beam only splits among the far faces, all of it, and nothing is scattered
// (not even a rounding residue).
TEST(JmkSundirAbsorb, NoScatteringOrNoLeaves) {
    const Vec3 sun{0.3, 0.4, -0.8};
    const Direct with = direct(Box{{2.0, 1.0, 0.5}, 0.8, 0.3}, sun);
    const Direct without = direct(Box{{2.0, 1.0, 0.5}, 0.8, 0.0}, sun);
    for (int k = 1; k <= 3; ++k) {
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(without.btrn(1, m, k), with.btrn(1, m, k));
        }
        for (int r = 1; r <= 6; ++r) {
            EXPECT_EQ(without.bsct(1, r, k), 0.0);
        }
    }
    for (const Vec3& dir : {sun, Vec3{0.7, -0.1, 0.2}, Vec3{0.0, 0.6, -0.6}}) {
        const Direct bare = direct(Box{{0.3, 1.7, 0.9}, 0.0, 0.6}, dir);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(bare.btrn(1, 1, k) + bare.btrn(1, 2, k) + bare.btrn(1, 3, k), 1.0, 1e-15);
            for (int r = 1; r <= 6; ++r) {
                EXPECT_EQ(bare.bsct(1, r, k), 0.0) << "k " << k << " r " << r;
            }
        }
    }
}

// A very wide, thin layer: the beam through the top leaves through the bottom with Beer's law
// along the slant path, exp(-kappa L3/|cos theta|), kappa = LAD/2 for black leaves.
TEST(JmkSundirAbsorb, WideThinLayerFollowsBeersLaw) {
    const double lad = 1.3;
    const double l3 = 2.0;
    for (const Vec3& sun : {Vec3{0.3, 0.4, -0.8}, Vec3{0.0, 0.0, -1.0}, Vec3{0.6, -0.1, -0.3}}) {
        const Direct d = direct(Box{{1e8, 1e8, l3}, 0.5 * lad, 0.0}, sun);
        const double cos_theta =
            std::fabs(sun[2]) / std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        const double beer = std::exp(-0.5 * lad * l3 / cos_theta);
        const double through = d.btrn(1, 1, 3) + d.btrn(1, 2, 3) + d.btrn(1, 3, 3);
        EXPECT_NEAR(d.btrn(1, 3, 3), beer, 1e-5 * beer) << sun[0];
        EXPECT_NEAR(through, beer, 1e-5 * beer) << sun[0];
    }
}

// Per unit beam entering, nothing leaves negative and no more leaves than entered; as the
// leaves thin out everything leaves unscattered. Random boxes, directions (some along axes)
// and optics, the depth cap included.
TEST(JmkSundirAbsorb, LeavingNeverExceedsEntering) {
    std::mt19937 rng(2929);
    std::uniform_real_distribution<double> length(0.05, 5.0), unit(0.0, 1.0), comp(-1.0, 1.0);
    const double kappas[] = {0.0, 1e-12, 1e-6, 1e-3, 0.1, 1.0, 5.0, 30.0, 1000.0};
    for (int t = 0; t < 60; ++t) {
        Vec3 sun{comp(rng), comp(rng), comp(rng)};
        if (t % 3 == 0) {
            sun[t % 2] = 0.0;
        }
        std::vector<Box> boxes;
        for (double kappa : kappas) {
            boxes.push_back({{length(rng), length(rng), length(rng)}, kappa, unit(rng)});
        }
        boxes.push_back({{0.1, 0.3, 1.0}, 1.0, 1.0}); // edges that do not divide evenly
        const Boxes b(boxes);
        const Direct d = direct(b, sun, b.n);
        for (int e = 1; e <= b.n; ++e) {
            for (int k = 1; k <= 3; ++k) {
                double unscattered = 0.0;
                double leaving = 0.0;
                for (int m = 1; m <= 3; ++m) {
                    EXPECT_GE(d.btrn(e, m, k), 0.0) << "box " << e << " k " << k;
                    unscattered += d.btrn(e, m, k);
                }
                leaving = unscattered;
                for (int r = 1; r <= 6; ++r) {
                    EXPECT_GE(d.bsct(e, r, k), 0.0) << "box " << e << " k " << k << " r " << r;
                    leaving += d.bsct(e, r, k);
                }
                EXPECT_LE(leaving, 1.0 + 1e-14) << "box " << e << " k " << k;
                if (b.coef(e) * (b.size(1, e) + b.size(2, e) + b.size(3, e)) < 1e-9) {
                    EXPECT_NEAR(leaving, 1.0, 1e-8) << "box " << e << " k " << k;
                }
            }
        }
    }
}

TEST(JmkSundirAbsorb, NoBoxesLeaveTheOutputsAlone) {
    const Boxes b({{{1.0, 1.0, 1.0}, 1.0, 0.5}});
    const Direct d = direct(b, {0.3, 0.4, -0.8}, 0);
    EXPECT_EQ(d.btrn(1, 1, 3), untouched);
    EXPECT_EQ(d.bsct(1, 6, 1), untouched);
    const Direct one = direct(b, {0.3, 0.4, -0.8}, 1);
    EXPECT_EQ(one.btrn(2, 2, 2), untouched);
    EXPECT_EQ(one.bsct(2, 4, 3), untouched);
}

// The model itself, integrated by the midpoint rule: rays from points of the entry face, each
// followed to its exit face; along each ray scattering points, each sending its shares to the
// five faces other than the ray's exit face, attenuated over the distance to each face's plane.
// Across the entry face the rays are placed on midpoints of the strips in which one face is
// the exit, so that no cell of the rule straddles the border between two exit faces.
struct Quadrature {
    Vec3 btrn{};                  // by exit axis
    std::array<double, 6> bsct{}; // sun-side faces 1..3, far faces 4..6
};

Quadrature integrate(const Box& box, const Vec3& sun, int k, int rays, int steps) {
    const Vec3& l = box.l;
    const double norm = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    const Vec3 dir{std::fabs(sun[0]) / norm, std::fabs(sun[1]) / norm, std::fabs(sun[2]) / norm};
    const Vec3 face_area{l[1] * l[2], l[0] * l[2], l[0] * l[1]};
    const double surface = 2.0 * (face_area[0] + face_area[1] + face_area[2]);
    const int kk = k - 1;
    const int i = kk == 0 ? 1 : 0;
    const int j = kk == 2 ? 1 : 2;
    const double kappa = box.kappa;
    const double sigma = kappa * box.omega;
    // Path from a point to the far plane of axis m.
    auto far_path = [&](const Vec3& p, int m) {
        return dir[m] > 0.0 ? (l[m] - p[m]) / dir[m] : 1e300;
    };
    Quadrature q;
    // One ray standing for the area `weight` of the entry face (as a share of the face).
    auto follow = [&](const Vec3& start, double weight) {
        int exit = 0;
        for (int m = 1; m < 3; ++m) {
            if (far_path(start, m) < far_path(start, exit)) {
                exit = m;
            }
        }
        const double path = far_path(start, exit);
        q.btrn[exit] += weight * std::exp(-kappa * path);
        const double ds = path / steps;
        for (int t = 0; t < steps; ++t) {
            const double x = (t + 0.5) * ds;
            const double scattered = weight * sigma * ds * std::exp(-kappa * x);
            for (int m = 0; m < 3; ++m) {
                const double p = start[m] + x * dir[m];
                const double share = face_area[m] / (surface - face_area[exit]);
                q.bsct[m] += scattered * share * std::exp(-kappa * p);
                if (m != exit) {
                    q.bsct[m + 3] += scattered * share * std::exp(-kappa * (l[m] - p));
                }
            }
        }
    };
    // Along axis i the rays below `border_i` would meet the far face of k before that of i.
    const double depth_k = dir[kk] > 0.0 ? l[kk] / dir[kk] : 1e300;
    const double border_i = dir[i] > 0.0 ? std::max(0.0, l[i] - dir[i] * depth_k) : l[i];
    for (const auto& [lo_i, hi_i] : {std::pair{0.0, border_i}, std::pair{border_i, l[i]}}) {
        const double di = (hi_i - lo_i) / rays;
        for (int a = 0; a < rays; ++a) {
            Vec3 start{};
            start[i] = lo_i + (a + 0.5) * di;
            // Along axis j the rays below `border_j` leave through the nearer of the far faces
            // of i and k, those above through the far face of j.
            const double other = std::min(far_path(start, i), depth_k);
            const double border_j = dir[j] > 0.0 ? std::max(0.0, l[j] - dir[j] * other) : l[j];
            for (const auto& [lo, hi] : {std::pair{0.0, border_j}, std::pair{border_j, l[j]}}) {
                const double dj = (hi - lo) / rays;
                for (int b = 0; b < rays; ++b) {
                    start[j] = lo + (b + 0.5) * dj;
                    follow(start, di * dj / (l[i] * l[j]));
                }
            }
        }
    }
    return q;
}

// Oblique beams through a cube and a flat box: the kernel's closed forms against the model
// integrated by quadrature, which closes in on every one of them with the second order of the
// midpoint rule (btrn(1,3) of the cube tends to 0.17574).
TEST(JmkSundirAbsorb, AgreesWithQuadratureOfTheModel) {
    const Vec3 sun{0.3, 0.4, -0.8};
    for (const Box& box : {Box{{1.0, 1.0, 1.0}, 1.0, 0.5}, Box{{2.0, 1.0, 0.5}, 0.8, 0.3}}) {
        const Direct d = direct(box, sun);
        for (int k = 1; k <= 3; ++k) {
            double previous = 0.0;
            for (int rays : {10, 20, 40}) {
                const Quadrature q = integrate(box, sun, k, rays, rays);
                double error = 0.0;
                for (int m = 1; m <= 3; ++m) {
                    error = std::max(error, std::fabs(q.btrn[m - 1] - d.btrn(1, m, k)));
                }
                for (int r = 1; r <= 6; ++r) {
                    error = std::max(error, std::fabs(q.bsct[r - 1] - d.bsct(1, r, k)));
                }
                if (previous > 0.0) {
                    EXPECT_GT(previous / error, 3.5) << "k " << k << " rays " << rays;
                }
                previous = error;
            }
            EXPECT_LT(previous, 2e-4) << "k " << k;
        }
    }
    EXPECT_NEAR(integrate({{1.0, 1.0, 1.0}, 1.0, 0.5}, sun, 3, 100, 1).btrn[0], 0.17573593, 5e-6);
}

} // namespace
