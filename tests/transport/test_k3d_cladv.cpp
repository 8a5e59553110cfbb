/*
 * Tests the advection operator k3d_cladv0 and the face mask k3d_mask_gmface. AdvGrid holds the
 * fields of one call on a grid whose cell widths grow or shrink along each direction, and run
 * passes them to k3d_cladv0; results land in dqdt and, when a KeepTransports sink is given, in one
 * face-transport array per direction it reports. The tests check the face values chosen by acrk,
 * slope limiting at an extremum and a slit, that a uniform field gets no tendency, that the
 * tendency sums to the boundary transport, a front carried over many explicit steps, inflow
 * regions, and the stop on an unknown kind.
 */
#include "transport/k3d_cladv.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Fields of one advection call on an anisotropic grid: widths grow along each direction.
struct AdvGrid {
    // A direction with more than one cell gets ghost width 2; a single-cell direction gets none.
    int mx, my, mz, ngx, ngy, ngz, ncomp;
    ut::Array<int, 3> islt, jslt, kslt;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 4> Fx, Fy, Fz, q, dqdt;
    ut::BoundaryTable tb{4};
    ut::AdvectionWork work;

    // slices sets the extent of the flux arrays' fourth index, so a test can give level 1 and
    // level 2 fluxes different values.
    AdvGrid(int mx_, int my_, int mz_, int ncomp_ = 1, int slices = 1)
        : mx(mx_), my(my_), mz(mz_), ngx(mx_ > 1 ? 2 : 0), ngy(my_ > 1 ? 2 : 0),
          ngz(mz_ > 1 ? 2 : 0), ncomp(ncomp_) {
        const auto cells = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        islt.resize(cells, 1);
        jslt.resize(cells, 1);
        kslt.resize(cells, 1);
        // Only column 3, the width, is set, to w0·growth^i; for example x row 2 is 1.0·1.1² = 1.21
        // and x row -1 is about 0.909. Columns 1, 2 and 4 keep the 1.0 that resize fills in.
        const auto table = [](ut::Array<double, 2>& g, int n, double w0, double growth) {
            g.resize({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 1.0);
            for (int i = -1; i <= n + 2; ++i) {
                g(i, 3) = w0 * std::pow(growth, i);
            }
        };
        table(xgrd, mx, 1.0, 1.1);
        table(ygrd, my, 2.0, 0.9);
        table(zgrd, mz, 0.5, 1.3);
        const auto flux_box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(slices);
        Fx.resize(flux_box, 0.0);
        Fy.resize(flux_box, 0.0);
        Fz.resize(flux_box, 0.0);
        q.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(ncomp), 0.0);
        dqdt.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(ncomp), 0.0);
    }
    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }
    // The operator writes only dqdt and the sink. q, the fluxes, the grids and the slit flags are
    // passed read-only.
    void run(double acrk, int kind = 3, int level = 1, ut::AdvectionTermSink* sink = nullptr,
             int comp = 0) {
        ut::k3d_cladv0(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, level, ncomp, kind, comp,
                       islt.cview(), jslt.cview(), kslt.cview(), acrk, xgrd.cview(), ygrd.cview(),
                       zgrd.cview(), Fx.cview(), Fy.cview(), Fz.cview(), q.cview(), dqdt.view(), tb,
                       work, sink);
    }
};

// Keeps a copy of the face transports of every direction.
struct KeepTransports : ut::AdvectionTermSink {
    std::vector<int> dirs;
    std::vector<ut::Array<double, 5>> W;
    // The copy keeps w's bounds, except that the fourth index is fixed to 1..2, the two slices the
    // tests read. d is the direction, and its order in dirs matches the order of W.
    void add_adv(int, int, int d, ut::BlockExtents, int, int, ut::View<const double, 5> w,
                 ut::View<const double, 4>, ut::View<const double, 4>) override {
        dirs.push_back(d);
        ut::Array<double, 5> copy({ut::Extent{w.lbound(0), w.ubound(0)},
                                   ut::Extent{w.lbound(1), w.ubound(1)},
                                   ut::Extent{w.lbound(2), w.ubound(2)}, ut::Extent{1, 2},
                                   ut::Extent{w.lbound(4), w.ubound(4)}});
        std::copy(w.flat().begin(), w.flat().end(), copy.flat().begin());
        W.push_back(std::move(copy));
    }
};

// Face values of face 2 along x for the profile with differences 1, 10, 1 around it, read
// through a flux of +1 at level 1 (W slice 1 = qL) and -1 at level 2 (W slice 2 = -qR).
TEST(AdvectionScheme, FaceValuesOfEachAccuracy) {
    struct Case {
        const char* name;
        double acrk;
        double ql, qr;
    };
    const double nan = std::nan("");
    // Face 2 lies between cell 2 (q 1) and cell 3 (q 11). First order gives qL = 1 and qR = 11.
    // The central value is their mean, 6.
    const Case cases[] = {
        {"first order at 1.01", 1.01, 1.0, 11.0},
        {"first order below -1.01", -2.0, 1.0, 11.0},
        {"first order for not a number", nan, 1.0, 11.0},
        {"second-order upwind, kappa -1, b 2", -1.0, 1.5, 10.5},
        {"kappa 0, b 3", 0.0, 2.0, 10.0},
        {"kappa 1/3, b 4", 1.0 / 3.0, 2.5, 9.5},
        {"kappa 0.5, b 5", 0.5, 3.0, 9.0},
        {"1.0099: kappa 1, the central value", 1.0099, 6.0, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 4×1×1 grid leaves only x active. Two flux slices let level 1 carry +1 and level 2
        // carry -1.
        AdvGrid g(4, 1, 1, 1, 2);
        const double profile[] = {0.0, 0.0, 0.0, 1.0, 11.0, 12.0, 12.0, 12.0}; // cells -1..6
        for (int i = -1; i <= 6; ++i) {
            g.q(i, 1, 1, 1) = profile[i + 1];
        }
        // With unit fluxes the transport equals the face value, so slice 1 reads qL directly and
        // slice 2 reads -qR.
        for (int i = -1; i <= 6; ++i) {
            g.Fx(i, 1, 1, 1) = 1.0;
            g.Fx(i, 1, 1, 2) = -1.0;
        }
        KeepTransports keep;
        g.run(c.acrk, 3, 2, &keep);
        // Since y and z have one cell each, the operator reports exactly one direction.
        ASSERT_EQ(keep.dirs, std::vector<int>{1});
        EXPECT_NEAR(keep.W[0](2, 1, 1, 1, 1), c.ql, 1e-12);
        EXPECT_NEAR(-keep.W[0](2, 1, 1, 2, 1), c.qr, 1e-12);
    }
}

TEST(AdvectionScheme, ExtremumAndSlitGiveUpwindCellValues) {
    AdvGrid g(6, 1, 1, 1, 2);
    for (int i = -1; i <= 8; ++i) {
        g.q(i, 1, 1, 1) = 0.1 * i * i * i; // smooth and monotone
    }
    g.q(2, 1, 1, 1) = 5.0; // a local maximum in cell 2
    g.islt(4, 1, 1) = 0;   // a thin plate on face 4
    g.Fx.fill(0.0);
    for (int i = -1; i <= 8; ++i) {
        g.Fx(i, 1, 1, 1) = 1.0;
        g.Fx(i, 1, 1, 2) = -1.0;
    }
    KeepTransports keep;
    g.run(1.0 / 3.0, 3, 2, &keep);
    const auto& W = keep.W[0];
    EXPECT_EQ(W(2, 1, 1, 1, 1), 5.0);  // qL of face 2: the maximum's own value
    EXPECT_EQ(-W(1, 1, 1, 2, 1), 5.0); // qR of face 1
    // Cells 4 and 5 beside the plate have zero slope: every face value is the cell value.
    EXPECT_EQ(W(4, 1, 1, 1, 1), g.q(4, 1, 1, 1));
    // qR of face 3 is the value at the lower face of cell 4.
    EXPECT_EQ(-W(3, 1, 1, 2, 1), g.q(4, 1, 1, 1));
    EXPECT_EQ(W(5, 1, 1, 1, 1), g.q(5, 1, 1, 1));
    EXPECT_EQ(-W(4, 1, 1, 2, 1), g.q(5, 1, 1, 1));
    // Away from the plate and the maximum the slope is kept.
    EXPECT_NE(W(6, 1, 1, 1, 1), g.q(6, 1, 1, 1));
}

// Grid sizes with one-cell directions.
struct Size {
    int mx, my, mz;
};
// Covers each pattern of one-cell directions, including the case with none active.
const Size sizes[] = {{5, 4, 3}, {5, 1, 3}, {1, 4, 3}, {3, 2, 1}, {1, 1, 4}, {1, 1, 1}};

// The fluxes have divergence, yet the test expects kind 4 to give a uniform field zero tendency.
// It also expects that tendency to be added to the 3.0 already in dqdt, not to overwrite it.
TEST(AdvectionPhysics, UniformFieldHasNoTendencyAndTendencyIsAdded) {
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" +
                     std::to_string(s.mz));
        // 2.0 selects first order and 1/3 a limited higher-order scheme, as in the face-value
        // cases.
        for (double acrk : {2.0, 1.0 / 3.0}) {
            AdvGrid g(s.mx, s.my, s.mz, 2, 2);
            g.q.fill(0.0);
            for (auto& v : ut::component(g.q.view(), 1).flat()) {
                v = 290.0;
            }
            for (auto& v : ut::component(g.q.view(), 2).flat()) {
                v = 0.01;
            }
            // A flux field that is neither uniform nor free of divergence.
            int n = 0;
            // n keeps counting across the three arrays, so Fx, Fy and Fz all differ.
            for (auto* F : {&g.Fx, &g.Fy, &g.Fz}) {
                for (auto& v : F->flat()) {
                    v = std::sin(0.7 * ++n);
                }
            }
            g.dqdt.fill(3.0);
            g.run(acrk, 4, 2);
            for (double v : g.dqdt.flat()) {
                EXPECT_NEAR(v, 3.0, 1e-9);
            }
        }
    }
}

TEST(AdvectionPhysics, SumOfTendenciesEqualsBoundaryTransport) {
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" +
                     std::to_string(s.mz));
        AdvGrid g(s.mx, s.my, s.mz);
        // Uniform flux vector: free of divergence, so the sum is the net boundary inflow.
        g.Fx.fill(1.5);
        g.Fy.fill(-0.7);
        g.Fz.fill(0.4);
        int n = 0;
        for (auto& v : g.q.flat()) {
            v = 280.0 + 10.0 * std::sin(1.3 * ++n);
        }
        // Inflow through the x-min face at 300 K (only where x has ghost cells).
        g.tb.nbnd = 0;
        if (g.ngx > 0) {
            g.tb.nbnd = 1;
            // These seven entries go into indbnd rows 1..7 of region 1.
            const int box[7] = {0, 0, 0, s.my, 0, s.mz, 1};
            for (int e = 0; e < 7; ++e) {
                g.tb.indbnd(e + 1, 1) = box[e];
            }
            // At face 0 the flux is 1.5, so the expected region transport is 1.5 · 300 = 450, as
            // checked below.
            g.tb.tbnd(1) = 300.0;
        }
        KeepTransports keep;
        g.run(1.0 / 3.0, 3, 1, &keep);
        double sum = 0.0;
        for (int k = 1; k <= s.mz; ++k) {
            for (int j = 1; j <= s.my; ++j) {
                for (int i = 1; i <= s.mx; ++i) {
                    sum += g.dqdt(i, j, k, 1) * g.volume(i, j, k);
                }
            }
        }
        double boundary = 0.0;
        // For each reported direction, the transport through the lower domain face (face index 0,
        // slice 2) is added. The transport through the upper face (index m, slice 1) is
        // subtracted. Each is weighted by the face area, the cell volume divided by the width
        // along d.
        for (std::size_t p = 0; p < keep.dirs.size(); ++p) {
            const auto& W = keep.W[p];
            const int d = keep.dirs[p];
            for (int k = 1; k <= s.mz; ++k) {
                for (int j = 1; j <= s.my; ++j) {
                    for (int i = 1; i <= s.mx; ++i) {
                        const double area =
                            g.volume(i, j, k) /
                            (d == 1 ? g.xgrd(i, 3) : (d == 2 ? g.ygrd(j, 3) : g.zgrd(k, 3)));
                        const int along = d == 1 ? i : (d == 2 ? j : k);
                        const int m = d == 1 ? s.mx : (d == 2 ? s.my : s.mz);
                        if (along == 1) {
                            boundary +=
                                area * W(d == 1 ? 0 : i, d == 2 ? 0 : j, d == 3 ? 0 : k, 2, 1);
                        }
                        if (along == m) {
                            boundary -= area * W(i, j, k, 1, 1);
                        }
                    }
                }
            }
            if (d == 1) {
                EXPECT_EQ(W(0, 1, 1, 2, 1), 1.5 * 300.0); // the region's inflow
            }
        }
        // The absolute term keeps the check meaningful when the boundary sum is near zero.
        EXPECT_NEAR(sum, boundary, 1e-9 * std::fabs(boundary) + 1e-9);
    }
}

// A step in x carried by a uniform flow on a stretched grid, several explicit steps.
std::vector<double> transported_step(double acrk, int steps) {
    // The step covers x cells 1..6 of 24. y and z have 2 and 3 cells so that their ghost handling
    // is exercised without any flow in them.
    AdvGrid g(24, 2, 3);
    g.Fx.fill(1.0);
    // Upstream x ghosts are held at 0 as inflow, and downstream x ghosts copy the last cell. Ghost
    // rows in y and z copy the nearest interior row through the clamps.
    const auto set_ghosts = [&] {
        for (int k = 1 - g.ngz; k <= g.mz + g.ngz; ++k) {
            for (int j = 1 - g.ngy; j <= g.my + g.ngy; ++j) {
                for (int l = 1; l <= 2; ++l) {
                    g.q(1 - l, j, k, 1) = 0.0;
                    g.q(g.mx + l, j, k, 1) = g.q(g.mx, j, k, 1);
                }
                for (int i = 1; i <= g.mx; ++i) {
                    g.q(i, j, k, 1) = g.q(i, std::clamp(j, 1, g.my), std::clamp(k, 1, g.mz), 1);
                }
            }
        }
    };
    for (int i = 1; i <= g.mx; ++i) {
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                g.q(i, j, k, 1) = i <= 6 ? 1.0 : 0.0;
            }
        }
    }
    // dt = 0.25 · 1.1 = 0.275. With flux 1 and widths 1.1^i for i ≥ 1, every interior Courant
    // number is at most 0.25.
    const double dt = 0.25 * g.xgrd(1, 3); // Courant number at most 0.25
    for (int n = 0; n < steps; ++n) {
        set_ghosts();
        g.dqdt.fill(0.0);
        // dqdt is cleared first because the operator adds to it. The update that follows is a
        // forward Euler step.
        g.run(acrk);
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    g.q(i, j, k, 1) += dt * g.dqdt(i, j, k, 1);
                }
            }
        }
    }
    std::vector<double> line;
    for (int i = 1; i <= g.mx; ++i) {
        line.push_back(g.q(i, 2, 3, 1));
        // There is no flux across y or z, and the ghosts copy their neighbours, so every row along
        // x must evolve identically.
        EXPECT_EQ(g.q(i, 1, 1, 1), g.q(i, 2, 3, 1)); // rows across the flow stay alike
    }
    return line;
}

TEST(AdvectionPhysics, LimitedStepStaysInBoundsAndUpwindSmears) {
    const auto muscl = transported_step(1.0 / 3.0, 20);
    const auto upwind = transported_step(2.0, 20);
    // Counts cells that are neither near 0 nor near 1, i.e. the width of the front.
    const auto smeared = [](const std::vector<double>& v) {
        int n = 0;
        for (double x : v) {
            n += (x > 0.01 && x < 0.99) ? 1 : 0;
        }
        return n;
    };
    for (const auto& line : {muscl, upwind}) {
        for (double x : line) {
            EXPECT_GE(x, -1e-12);
            EXPECT_LE(x, 1.0 + 1e-12);
        }
    }
    EXPECT_LT(smeared(muscl), smeared(upwind));
    // Index 6 is cell 7, the first cell beyond the initial step.
    EXPECT_GT(muscl[6], 0.1); // the front has moved downstream
}

// kind 2 with component 2. The region's kndbnd rows 1 and 2 are set to 1, and vbnd row 2 holds 4,
// so the expected transport is flux 2 × 4 = 8.
TEST(AdvectionKinds, VelocityRegionEntersThroughItsEdges) {
    // Momentum component 2 in the x pass: an inflow plane at face 0 over y cells 1..3.
    AdvGrid g(3, 3, 2);
    g.tb.nbnd = 1;
    const int box[7] = {0, 0, 0, 3, 0, 2, 1};
    for (int e = 0; e < 7; ++e) {
        g.tb.indbnd(e + 1, 1) = box[e];
    }
    g.tb.kndbnd(1, 1) = 1;
    g.tb.kndbnd(2, 1) = 1;
    g.tb.vbnd(2, 1) = 4.0;
    g.Fx.fill(2.0);
    KeepTransports keep;
    g.run(2.0, 2, 1, &keep, 2);
    EXPECT_EQ(keep.W[0](0, 1, 1, 2, 1), 8.0);
    EXPECT_EQ(keep.W[0](0, 2, 2, 2, 1), 8.0);
    // Row j = 3 is inside the region but gets 0, which the test accepts as the operator's own
    // value.
    EXPECT_EQ(keep.W[0](0, 3, 1, 2, 1), 0.0); // the rim edge keeps the operator's value
    // Cell 1 next to the plane: q is 0, so the tendency is the inflow over the width.
    EXPECT_DOUBLE_EQ(g.dqdt(1, 1, 1, 1), 8.0 / g.xgrd(1, 3));
}

// Runs the operator with an unknown kind with standard output on a file.
void run_unknown_kind(int mx, const std::string& out) {
    // Redirecting descriptor 1 sends the operator's error line to the file. This runs inside the
    // EXPECT_EXIT child, so the test process's standard output is unaffected.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    AdvGrid g(mx, 2, 2);
    g.run(2.0, 7);
}

// With mx = 3 the x pass runs first and reports error -1. With mx = 1 x is inactive and the y pass
// (my = 2) reports error -2. Either way the exit code is 231 and the output includes STOP 999.
TEST(AdvectionKinds, UnknownKindStopsInFirstActiveDirection) {
    uttest::CaseDir dir("");
    struct Case {
        int mx;
        const char* line;
    };
    for (const Case& c : {Case{3, " ### program error -1- (k3d_cladv0)"},
                          Case{1, " ### program error -2- (k3d_cladv0)"}}) {
        const std::string out = (dir.path() / ("out" + std::to_string(c.mx))).string();
        EXPECT_EXIT(run_unknown_kind(c.mx, out), ::testing::ExitedWithCode(231), "STOP 999");
        EXPECT_EQ(uttest::read_lines(out), std::vector<std::string>{c.line});
    }
    // No active direction: no check.
    AdvGrid g(1, 1, 1);
    g.run(2.0, 7);
    EXPECT_EQ(g.dqdt(1, 1, 1, 1), 0.0);
}

} // namespace

namespace {

// Closing x face (2,2,1) is expected to zero e9 at (2,1,1) and (2,2,1) and e10 at (2,2,0) and
// (2,2,1), leaving e8 untouched.
TEST(MaskGmface, ClearsNeighbourEntriesOfAClosedFace) {
    const int mx = 3, my = 3, mz = 2, ng = 2;
    const auto box = ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box();
    ut::Array<double, 3> gmx(box, 1.0), gmy(box, 1.0), gmz(box, 1.0);
    ut::Array<double, 3> e8(box, 1.0), e9(box, 1.0), e10(box, 1.0);
    gmx(2, 2, 1) = 0.0; // a closed x face
    ut::k3d_mask_gmface(ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, e8.view(), e9.view(),
                        e10.view(), gmx.cview(), gmy.cview(), gmz.cview());
    const auto zeros = [](const ut::Array<double, 3>& a) {
        return std::count(a.flat().begin(), a.flat().end(), 0.0);
    };
    EXPECT_EQ(zeros(e8), 0);
    EXPECT_EQ(zeros(e9), 2);
    EXPECT_EQ(e9(2, 1, 1), 0.0);
    EXPECT_EQ(e9(2, 2, 1), 0.0);
    EXPECT_EQ(zeros(e10), 2);
    EXPECT_EQ(e10(2, 2, 0), 0.0);
    EXPECT_EQ(e10(2, 2, 1), 0.0);
    ut::k3d_mask_gmface(ut::BlockExtents{mx, my, mz, ng, ng, ng}, 4, e8.view(), e9.view(),
                        e10.view(), gmx.cview(), gmy.cview(), gmz.cview());
    // The first call leaves four zeros, and the call with 4 must not add any.
    EXPECT_EQ(zeros(e8) + zeros(e9) + zeros(e10), 4);
}

} // namespace
