#include "pressure/k3d_band_solvers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;

// A banded system in both storages: a9 (1:n, 1:9) couples row i to i-o4, i-o3, i-o2, i-1, i,
// i+1, i+o2, i+o3, i+o4; a5 (1:n, 1:5) is the lower half of a symmetric a9 (diagonal, then
// the couplings to i-1, i-o2, i-o3, i-o4).
struct BandSystem {
    int n = 0, o2 = 0, o3 = 0, o4 = 0;
    Array<double, 2> a9;
    Array<double, 2> a5;

    int offset(int column) const {
        const int d[9] = {-o4, -o3, -o2, -1, 0, 1, o2, o3, o4};
        return d[column - 1];
    }
    // y = A x with the nine columns, terms outside 1..n absent.
    std::vector<double> product(const std::vector<double>& x) const {
        std::vector<double> y(static_cast<std::size_t>(n), 0.0);
        for (int i = 1; i <= n; ++i) {
            for (int c = 1; c <= 9; ++c) {
                const int j = i + offset(c);
                if (j >= 1 && j <= n) {
                    y[static_cast<std::size_t>(i - 1)] +=
                        a9(i, c) * x[static_cast<std::size_t>(j - 1)];
                }
            }
        }
        return y;
    }
    void fill_lower_half() {
        a5.resize({Extent{1, n}, Extent{1, 5}}, 0.0);
        for (int i = 1; i <= n; ++i) {
            a5(i, 1) = a9(i, 5);
            a5(i, 2) = a9(i, 4);
            a5(i, 3) = a9(i, 3);
            a5(i, 4) = a9(i, 2);
            a5(i, 5) = a9(i, 1);
        }
    }
};

// A cell-centred Poisson operator on nx x ny x nz cells (x fastest), face coefficients 1.0,
// 0.6, 1.7 per direction (anisotropic cells), the same coefficient on the domain faces
// (fixed zero value outside), so that every row has the diagonal 2 (1.0 + 0.6 + 1.7). With
// `periodic` (ny >= 3) the y direction closes on itself through the fourth offset
// nx (ny - 1) instead. `upwind` > 0 adds a first-order upwind convection in +x (nonsymmetric).
BandSystem poisson(int nx, int ny, int nz, bool periodic, double upwind = 0.0) {
    BandSystem s;
    s.n = nx * ny * nz;
    s.o2 = nx;
    s.o3 = nx * ny;
    s.o4 = periodic ? nx * (ny - 1) : std::max(1, s.o3 - 1);
    s.a9.resize({Extent{1, s.n}, Extent{1, 9}}, 0.0);
    const double cx = 1.0, cy = 0.6, cz = 1.7;
    const auto row = [&](int i, int j, int k) { return i + nx * (j - 1) + nx * ny * (k - 1); };
    // Couples rows r and r + off through the columns of the positive and negative offset.
    const auto link = [&](int r, int column_up, int column_down, int off, double c) {
        s.a9(r, column_up) -= c;
        s.a9(r + off, column_down) -= c;
        s.a9(r, 5) += c;
        s.a9(r + off, 5) += c;
    };
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const int r = row(i, j, k);
                if (i < nx) {
                    link(r, 6, 4, 1, cx);
                }
                if (j < ny) {
                    link(r, 7, 3, s.o2, cy);
                } else if (periodic) {
                    link(row(i, 1, k), 9, 1, s.o4, cy);
                }
                if (k < nz) {
                    link(r, 8, 2, s.o3, cz);
                }
                // Domain faces: one per side in x and z, and in y unless periodic.
                s.a9(r, 5) += cx * ((i == 1) + (i == nx)) + cz * ((k == 1) + (k == nz));
                if (!periodic) {
                    s.a9(r, 5) += cy * ((j == 1) + (j == ny));
                }
                if (upwind > 0.0) {
                    s.a9(r, 5) += upwind;
                    if (i > 1) {
                        s.a9(r, 4) -= upwind;
                    }
                }
            }
        }
    }
    s.fill_lower_half();
    return s;
}

// A smooth field with values between 0.4 and 1.9.
std::vector<double> smooth_field(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        v[static_cast<std::size_t>(i - 1)] = 1.0 + 0.5 * std::sin(0.7 * i) * std::cos(0.13 * i);
    }
    return v;
}

Array<double, 1> as_array(const std::vector<double>& v) {
    Array<double, 1> a({Extent{1, static_cast<int>(v.size())}}, 0.0);
    std::copy(v.begin(), v.end(), a.flat().begin());
    return a;
}

std::vector<double> as_vector(const Array<double, 1>& a) {
    return {a.flat().begin(), a.flat().end()};
}

// Maximum norm of b - A x with every row divided by `row_scale` of that row.
double scaled_residual(const BandSystem& s, const std::vector<double>& b,
                       const std::vector<double>& x, const std::vector<double>& row_scale) {
    const std::vector<double> ax = s.product(x);
    double m = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        m = std::max(m, std::fabs((b[i] - ax[i]) * row_scale[i]));
    }
    return m;
}

double max_difference(const std::vector<double>& u, const std::vector<double>& v) {
    double m = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        m = std::max(m, std::fabs(u[i] - v[i]));
    }
    return m;
}

// Row scales of the two solvers' scaled systems: 1/diagonal (rows) and 1/sqrt(diagonal)
// (symmetric), and the maximum norm of the scaled right-hand side.
std::vector<double> row_scale(const BandSystem& s, bool symmetric) {
    std::vector<double> d(static_cast<std::size_t>(s.n));
    for (int i = 1; i <= s.n; ++i) {
        d[static_cast<std::size_t>(i - 1)] =
            symmetric ? 1.0 / std::sqrt(s.a9(i, 5)) : 1.0 / s.a9(i, 5);
    }
    return d;
}
double scaled_norm(const std::vector<double>& b, const std::vector<double>& scale) {
    double m = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        m = std::max(m, std::fabs(b[i] * scale[i]));
    }
    return m;
}

struct Outcome {
    std::vector<double> x;
    int itr = 0, iret = -1;
    double eps_abs = 0.0, eps_rel = 0.0; // iccg: eps_rel only
};

Outcome run_bcgstb(const BandSystem& s, const std::vector<double>& b, double eps_abs,
                   double eps_rel, int limit) {
    Array<double, 1> x = as_array(b);
    Outcome o;
    o.itr = limit;
    o.eps_abs = eps_abs;
    o.eps_rel = eps_rel;
    ut::bcgstb(s.n, s.o2, s.o3, s.o4, o.itr, s.a9.cview(), x.view(), o.eps_abs, o.eps_rel, o.iret);
    o.x = as_vector(x);
    return o;
}

Outcome run_iccg(const BandSystem& s, const std::vector<double>& b, double gamma, double eps,
                 int limit) {
    Array<double, 1> x = as_array(b);
    Outcome o;
    o.itr = limit;
    o.eps_rel = eps;
    ut::iccg(s.n, s.o2, s.o3, s.o4, s.a5.cview(), x.view(), gamma, o.eps_rel, o.itr, o.iret);
    o.x = as_vector(x);
    return o;
}

struct Size {
    int nx, ny, nz;
    bool periodic;
};
// Includes one-cell directions, o3 = n (nz = 1) and o2 = o3 (ny = 1).
const Size sizes[] = {{4, 5, 3, true},  {1, 4, 3, true}, {6, 3, 1, false},
                      {5, 1, 4, false}, {3, 3, 5, true}, {7, 6, 5, false}};

TEST(BandSolvers, SolveManufacturedPoissonProblems) {
    for (const Size& sz : sizes) {
        for (const double upwind : {0.0, 0.8}) {
            SCOPED_TRACE(testing::Message()
                         << sz.nx << "x" << sz.ny << "x" << sz.nz
                         << (sz.periodic ? " periodic" : "") << " upwind " << upwind);
            const BandSystem s = poisson(sz.nx, sz.ny, sz.nz, sz.periodic, upwind);
            const std::vector<double> exact = smooth_field(s.n);
            const std::vector<double> b = s.product(exact);
            const Array<double, 2> a9_before = s.a9;
            const Array<double, 2> a5_before = s.a5;

            // Relative and absolute targets of the row-scaled system.
            const std::vector<double> rows = row_scale(s, false);
            const double beta_rows = scaled_norm(b, rows);
            const double tol = 1e-11;
            for (const bool absolute : {false, true}) {
                const Outcome o = absolute ? run_bcgstb(s, b, tol * beta_rows, 0.0, 500)
                                           : run_bcgstb(s, b, 0.0, tol, 500);
                EXPECT_EQ(o.iret, 0);
                EXPECT_GE(o.itr, 1);
                EXPECT_LE(o.eps_abs, tol * beta_rows);
                EXPECT_DOUBLE_EQ(o.eps_rel, o.eps_abs / beta_rows);
                // The returned solution itself meets the target (up to the drift of the
                // updated residual) and is the known one.
                EXPECT_LE(scaled_residual(s, b, o.x, rows), 10.0 * tol * beta_rows);
                EXPECT_LE(max_difference(o.x, exact), 1e-8);
            }
            if (upwind == 0.0) {
                const std::vector<double> sym = row_scale(s, true);
                const double beta_sym = scaled_norm(b, sym);
                for (const double gamma : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
                    SCOPED_TRACE(gamma);
                    const Outcome o = run_iccg(s, b, gamma, tol, 500);
                    EXPECT_EQ(o.iret, 0);
                    EXPECT_GE(o.itr, 1);
                    EXPECT_LE(o.eps_rel, tol);
                    EXPECT_LE(scaled_residual(s, b, o.x, sym), 10.0 * tol * beta_sym);
                    EXPECT_LE(max_difference(o.x, exact), 1e-8);
                }
            }
            // The caller's matrix is left bit for bit as it was.
            EXPECT_TRUE(
                std::equal(s.a9.flat().begin(), s.a9.flat().end(), a9_before.flat().begin()));
            EXPECT_TRUE(
                std::equal(s.a5.flat().begin(), s.a5.flat().end(), a5_before.flat().begin()));
        }
    }
}

// Couplings past the first or the last row are absent whatever the matrix holds there.
TEST(BandSolvers, CouplingsOutsideTheRowsAreIgnored) {
    const BandSystem clean = poisson(4, 3, 2, false);
    BandSystem spoilt = poisson(4, 3, 2, false);
    for (int i = 1; i <= spoilt.n; ++i) {
        for (int c = 1; c <= 9; ++c) {
            const int j = i + spoilt.offset(c);
            if (j < 1 || j > spoilt.n) {
                spoilt.a9(i, c) = std::nan("");
            }
        }
    }
    spoilt.fill_lower_half();
    const std::vector<double> b = clean.product(smooth_field(clean.n));
    const Outcome c1 = run_bcgstb(clean, b, 0.0, 1e-10, 100);
    const Outcome s1 = run_bcgstb(spoilt, b, 0.0, 1e-10, 100);
    EXPECT_EQ(s1.itr, c1.itr);
    EXPECT_EQ(s1.x, c1.x);
    const Outcome c2 = run_iccg(clean, b, 0.5, 1e-10, 100);
    const Outcome s2 = run_iccg(spoilt, b, 0.5, 1e-10, 100);
    EXPECT_EQ(s2.itr, c2.itr);
    EXPECT_EQ(s2.x, c2.x);
}

// A solve that converges in iteration K: with the limit K it ends the same, bit for bit;
// with a smaller limit L it stops with the count L + 1, return code 1 and the last iterate.
TEST(BandSolvers, IterationLimit) {
    const BandSystem s = poisson(5, 4, 3, true);
    const std::vector<double> b = s.product(smooth_field(s.n));
    const double tol = 1e-12;
    const double beta_rows = scaled_norm(b, row_scale(s, false));
    struct Case {
        const char* solver;
        double gamma;
    };
    for (const Case c : {Case{"bcgstb", 0.0}, Case{"iccg", 0.0}, Case{"iccg", 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.solver << " " << c.gamma);
        const bool bicg = std::string(c.solver) == "bcgstb";
        const auto run = [&](int limit) {
            return bicg ? run_bcgstb(s, b, 0.0, tol, limit) : run_iccg(s, b, c.gamma, tol, limit);
        };
        const Outcome full = run(1000);
        ASSERT_EQ(full.iret, 0);
        const int k = full.itr;
        ASSERT_GE(k, 3);
        const Outcome at_k = run(k);
        EXPECT_EQ(at_k.iret, 0);
        EXPECT_EQ(at_k.itr, k);
        EXPECT_EQ(at_k.x, full.x);
        for (const int limit : {1, 2, k - 1}) {
            SCOPED_TRACE(limit);
            const Outcome o = run(limit);
            EXPECT_EQ(o.iret, 1);
            EXPECT_EQ(o.itr, limit + 1);
            EXPECT_GT(o.eps_rel, tol);
            if (bicg) {
                EXPECT_DOUBLE_EQ(o.eps_rel, o.eps_abs / beta_rows);
            }
        }
    }
}

// Conjugate gradients lower the energy norm of the error in every iteration.
TEST(BandSolvers, IccgEnergyErrorFallsWithEveryIteration) {
    const BandSystem s = poisson(6, 5, 4, false);
    const std::vector<double> exact = smooth_field(s.n);
    const std::vector<double> b = s.product(exact);
    for (const double gamma : {0.0, 1.0}) {
        SCOPED_TRACE(gamma);
        double previous = HUGE_VAL;
        for (int limit = 1; limit <= 5; ++limit) {
            const Outcome o = run_iccg(s, b, gamma, 1e-14, limit);
            ASSERT_EQ(o.iret, 1);
            std::vector<double> err(o.x);
            for (std::size_t i = 0; i < err.size(); ++i) {
                err[i] -= exact[i];
            }
            const std::vector<double> a_err = s.product(err);
            double energy = 0.0;
            for (std::size_t i = 0; i < err.size(); ++i) {
                energy += err[i] * a_err[i];
            }
            EXPECT_LT(energy, previous);
            previous = energy;
        }
    }
}

// Returns before any iteration: a zero right-hand side, or a target the right-hand side meets.
TEST(BandSolvers, ImmediateReturns) {
    const BandSystem s = poisson(3, 4, 2, true);
    const std::vector<double> zero(static_cast<std::size_t>(s.n), 0.0);
    const std::vector<double> b = s.product(smooth_field(s.n));
    const double beta_rows = scaled_norm(b, row_scale(s, false));
    {
        const Outcome o = run_bcgstb(s, zero, 0.0, 1e-8, 10);
        EXPECT_EQ(o.x, zero);
        EXPECT_EQ(o.itr, 0);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.eps_abs, 0.0);
        EXPECT_EQ(o.eps_rel, 0.0);
    }
    {
        // An absolute tolerance the scaled right-hand side meets: both report its norm.
        const Outcome o = run_bcgstb(s, b, 1e30, 1e-8, 10);
        EXPECT_EQ(o.x, zero);
        EXPECT_EQ(o.itr, 0);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.eps_abs, beta_rows);
        EXPECT_EQ(o.eps_rel, beta_rows);
    }
    {
        // A relative tolerance of 1: the first residual test is met.
        const Outcome o = run_bcgstb(s, b, 0.0, 1.0, 10);
        EXPECT_EQ(o.x, zero);
        EXPECT_EQ(o.itr, 0);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.eps_abs, beta_rows);
        EXPECT_EQ(o.eps_rel, 1.0);
    }
    for (const double gamma : {0.0, 1.0}) {
        const Outcome o = run_iccg(s, zero, gamma, 1e-8, 10);
        EXPECT_EQ(o.x, zero);
        EXPECT_EQ(o.itr, 0);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.eps_rel, 0.0);
        const Outcome big = run_iccg(s, b, gamma, 1.5, 10);
        EXPECT_EQ(big.x, zero);
        EXPECT_EQ(big.itr, 0);
        EXPECT_EQ(big.iret, 0);
        EXPECT_EQ(big.eps_rel, 1.0);
    }
}

// Cases in which the preconditioner inverts the matrix exactly, so that one iteration solves:
// a diagonal matrix; a tridiagonal one (no fill-in is dropped) for every gamma up to 1, but
// not with the pivot constant 2; and, with the whole dropped fill-in lumped (gamma = 1), any
// matrix with a constant diagonal applied to a constant vector (the modified factor keeps the
// row sums).
TEST(BandSolvers, IccgOneIterationWhereTheFactorIsExact) {
    BandSystem diagonal;
    diagonal.n = 7;
    diagonal.o2 = 2;
    diagonal.o3 = 3;
    diagonal.o4 = 1;
    diagonal.a9.resize({Extent{1, 7}, Extent{1, 9}}, 0.0);
    for (int i = 1; i <= 7; ++i) {
        diagonal.a9(i, 5) = 0.5 + i;
    }
    diagonal.fill_lower_half();
    BandSystem tridiagonal = poisson(9, 1, 1, false);
    tridiagonal.o2 = 2; // the other offsets carry no coupling
    tridiagonal.o3 = 3;
    tridiagonal.o4 = 2;
    const BandSystem box = poisson(5, 4, 3, false);
    const BandSystem ring = poisson(4, 5, 3, true);

    struct Case {
        const BandSystem* system;
        double gamma;
        bool constant_solution;
        bool one_iteration;
    };
    const Case cases[] = {
        {&diagonal, 0.0, false, true},     {&diagonal, 2.0, false, true},
        {&tridiagonal, -1.0, false, true}, {&tridiagonal, 0.0, false, true},
        {&tridiagonal, 0.5, false, true},  {&tridiagonal, 1.0, false, true},
        {&tridiagonal, 2.0, false, false}, {&box, 1.0, true, true},
        {&ring, 1.0, true, true},          {&box, 0.0, true, false},
        {&box, 0.5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.system->n << " gamma " << c.gamma);
        const BandSystem& s = *c.system;
        const std::vector<double> exact =
            c.constant_solution ? std::vector<double>(static_cast<std::size_t>(s.n), 1.0)
                                : smooth_field(s.n);
        const Outcome o = run_iccg(s, s.product(exact), c.gamma, 1e-10, 50);
        EXPECT_EQ(o.iret, 0);
        if (c.one_iteration) {
            EXPECT_EQ(o.itr, 1);
        } else {
            EXPECT_GT(o.itr, 1);
        }
        EXPECT_LE(max_difference(o.x, exact), 1e-9);
    }
}

// Bi-CGSTAB on a diagonal system breaks down in its first iteration (s = 0, so t = 0): the
// restart applies one plain preconditioned correction, which solves; with the limit 1 that
// correction ends the solve with the count 2, return code 1, the corrected iterate and the
// residual norm from before the correction.
TEST(BandSolvers, BicgstabBreakdownLeadsToTheRestartCorrection) {
    BandSystem s;
    s.n = 6;
    s.o2 = 2;
    s.o3 = 4;
    s.o4 = 3;
    s.a9.resize({Extent{1, 6}, Extent{1, 9}}, 0.0);
    std::vector<double> b(6), exact(6);
    for (int i = 1; i <= 6; ++i) {
        s.a9(i, 5) = 2.0 + i;
        b[static_cast<std::size_t>(i - 1)] = (2.0 + i) * (i % 2 == 0 ? 1.5 : -0.25);
        exact[static_cast<std::size_t>(i - 1)] = i % 2 == 0 ? 1.5 : -0.25;
    }
    const Outcome solved = run_bcgstb(s, b, 0.0, 1e-12, 5);
    EXPECT_EQ(solved.iret, 0);
    EXPECT_EQ(solved.itr, 2);
    EXPECT_EQ(solved.x, exact);
    EXPECT_EQ(solved.eps_abs, 0.0);

    const Outcome limited = run_bcgstb(s, b, 0.0, 1e-12, 1);
    EXPECT_EQ(limited.iret, 1);
    EXPECT_EQ(limited.itr, 2);
    EXPECT_EQ(limited.x, exact);
    EXPECT_EQ(limited.eps_abs, 1.5);
    EXPECT_EQ(limited.eps_rel, 1.0);
}

// On a nonsymmetric tridiagonal matrix the diagonal incomplete LU factor is the exact one:
// the first preconditioned direction is the solution, and the solve ends in the first
// iteration (or, when rounding leaves s exactly 0, at the restart correction after it).
TEST(BandSolvers, BicgstabExactFactorOnATridiagonalMatrix) {
    BandSystem s = poisson(9, 1, 1, false, 0.8);
    s.o2 = 2; // the other offsets carry no coupling
    s.o3 = 3;
    s.o4 = 2;
    const std::vector<double> exact = smooth_field(s.n);
    const Outcome o = run_bcgstb(s, s.product(exact), 0.0, 1e-10, 50);
    EXPECT_EQ(o.iret, 0);
    EXPECT_LE(o.itr, 2);
    EXPECT_LE(max_difference(o.x, exact), 1e-9);
}

using BandSolversDeathTest = ::testing::Test;

TEST_F(BandSolversDeathTest, InterfaceErrorsStop999) {
    const BandSystem good = poisson(3, 3, 2, false); // n 18, o2 3, o3 9, o4 8
    // A matrix whose second pivot is 1 - 2 * 2 < 0 (n 2, o2 2, o3 2, o4 1).
    BandSystem weak;
    weak.n = 2;
    weak.o2 = 2;
    weak.o3 = 2;
    weak.o4 = 1;
    weak.a9.resize({Extent{1, 2}, Extent{1, 9}}, 0.0);
    weak.a9(1, 5) = 1.0;
    weak.a9(2, 5) = 1.0;
    weak.a9(1, 6) = 2.0;
    weak.a9(2, 4) = 2.0;
    weak.fill_lower_half();
    BandSystem zero_diagonal = poisson(3, 3, 2, false);
    zero_diagonal.a9(7, 5) = 0.0;
    zero_diagonal.fill_lower_half();
    BandSystem negative_diagonal = poisson(3, 3, 2, false);
    negative_diagonal.a9(18, 5) = -1.0;
    negative_diagonal.fill_lower_half();

    struct Case {
        const BandSystem* system;
        int o2, o3, o4;
        double tolerance; // bcgstb: both tolerances; iccg: the relative tolerance
        int limit;
        const char* number;
    };
    const Case cases[] = {
        {&good, 0, 9, 8, 1e-8, 10, "-1-"},              // o2 < 1
        {&good, 4, 3, 2, 1e-8, 10, "-1-"},              // o3 < o2
        {&good, 3, 19, 8, 1e-8, 10, "-1-"},             // o3 = n + 1
        {&good, 3, 9, 0, 1e-8, 10, "-2-"},              // o4 < 1
        {&good, 3, 9, 9, 1e-8, 10, "-2-"},              // o4 = o3
        {&good, 3, 9, 8, 0.0, 10, "-3-"},               // tolerance 0
        {&good, 3, 9, 8, -1e-8, 10, "-3-"},             // tolerance < 0
        {&good, 3, 9, 8, 1e-8, 0, "-4-"},               // limit 0
        {&zero_diagonal, 3, 9, 8, 1e-8, 10, "-5-"},     // diagonal 0
        {&negative_diagonal, 3, 9, 8, 1e-8, 10, "-5-"}, // diagonal < 0
        {&weak, 2, 2, 1, 1e-8, 10, "-6-"},              // pivot < 0
        {&good, 0, 9, 9, 0.0, 0, "-1-"},                // the first failing check is reported
    };
    for (const Case& c : cases) {
        for (const std::string routine : {"bcgstb", "iccg"}) {
            SCOPED_TRACE(routine + " " + c.number);
            const BandSystem& s = *c.system;
            const auto call = [&] {
                Array<double, 1> x({Extent{1, s.n}}, 1.0);
                int itr = c.limit;
                int iret = 0;
                double eps = c.tolerance;
                double eps_abs = c.tolerance;
                if (routine == "bcgstb") {
                    ut::bcgstb(s.n, c.o2, c.o3, c.o4, itr, s.a9.cview(), x.view(), eps_abs, eps,
                               iret);
                } else {
                    ut::iccg(s.n, c.o2, c.o3, c.o4, s.a5.cview(), x.view(), 0.0, eps, itr, iret);
                }
            };
            EXPECT_EXIT(
                {
                    ::dup2(2, 1);
                    call();
                },
                ::testing::ExitedWithCode(231),
                " ### interface error " + std::string(c.number) + " \\(" + routine +
                    "\\)\n(.|\n)*STOP 999");
        }
    }
}

} // namespace
