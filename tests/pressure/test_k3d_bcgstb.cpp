#include "pressure/k3d_bcgstb.hpp"

#include "pressure/k3d_list_hypln.hpp"
#include "pressure/poisson_fixture.hpp"
#include "pressure/solver_box.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;

const ut::ProcessData one_process;
const ut::k3d_module_dc1::CellLists no_lists;
constexpr double outside = 123.0; // sentinel of the rows outside 1..n

// An implicit convection-diffusion system on a box of mx x my x mz cells in the solver
// numbering: per fluid cell a time term, diffusion with face-varying coefficients and first-order
// upwind convection with the velocity u (non-symmetric links); walls and non-fluid neighbours
// hold the value 0 (their link is dropped, the diagonal keeps it); a periodic y direction links
// (i,1,k) and (i,my,k) through the columns 9 and 1. Border and non-fluid rows are identity rows.
struct ConvDiffSetup {
    int mx = 3, my = 3, mz = 3;
    bool periodic_y = false;
    std::array<double, 3> u{0.0, 0.0, 0.0};
    std::vector<std::array<int, 3>> solid;
    double time_term = 0.5;
};

struct ConvDiff {
    ConvDiffSetup setup;
    ut::SolverBox box;
    Array<int, 3> iobs;
    Array<int, 1> icelhp;
    Array<int, 2> lhypln;
    Array<double, 2> a; // rows 1-m .. n+m, columns 1..9
    Array<double, 3> x; // the known solution over the box (0 off the fluid cells)
    int nfluid = 0;
    int nh = 0;
    int o4 = 1;
    ut::View<const int, 1> column() const { return ut::hyperplane_column(lhypln.cview(), 1); }
};

ConvDiff make_conv_diff(const ConvDiffSetup& s) {
    ConvDiff c;
    c.setup = s;
    const int mx = s.mx, my = s.my, mz = s.mz;
    c.box = ut::SolverBox::make(mx, my, mz);
    c.o4 = c.box.s5;
    c.iobs.resize(ut::BlockExtents{mx, my, mz, 1, 1, 1}.extended_box(), 0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                c.iobs(i, j, k) = 1;
            }
        }
    }
    for (const auto& q : s.solid) {
        c.iobs(q[0], q[1], q[2]) = 0;
    }
    c.nh = mx + my + mz;
    c.icelhp.resize({Extent{1, mx * my * mz}}, 0);
    c.lhypln.resize({Extent{1, c.nh}, Extent{1, 2}}, 0);
    ut::sld_list_hypln(ut::BlockExtents{mx, my, mz, 1, 1, 1}, std::min({mx * my, my * mz, mz * mx}),
                       c.iobs.cview(), c.icelhp.view(), c.lhypln.view());
    c.nfluid = c.lhypln(c.nh, 1);

    const ut::SolverBox& b = c.box;
    c.a.resize({Extent{1 - b.m, b.n + b.m}, Extent{1, 9}}, 0.0);
    for (int l = 1 - b.m; l <= b.n + b.m; ++l) {
        c.a(l, 5) = 1.0;
    }
    const auto fluid = [&](int i, int j, int k) {
        return i >= 1 && i <= mx && j >= 1 && j <= my && k >= 1 && k <= mz && c.iobs(i, j, k) >= 1;
    };
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (!fluid(i, j, k)) {
                    continue;
                }
                const int l = b.row(i, j, k);
                double diag = s.time_term;
                for (int d = 0; d < 3; ++d) {
                    const double ud = s.u[static_cast<std::size_t>(d)];
                    for (const int side : {-1, 1}) {
                        int ni = i, nj = j, nk = k;
                        (d == 0 ? ni : d == 1 ? nj : nk) += side;
                        const double diffusion =
                            (d == 1   ? 0.7
                             : d == 2 ? 1.6
                                      : 1.0) *
                            uttest::face_weight(d + 1, std::min(i, ni), std::min(j, nj),
                                                std::min(k, nk));
                        // Upwind: the inflow side carries the convective coefficient.
                        const double coefficient =
                            diffusion + (side < 0 ? std::max(ud, 0.0) : std::max(-ud, 0.0));
                        diag += coefficient;
                        int column = side < 0 ? 4 - d : 6 + d; // -o1,-o2,-o3 / +o1,+o2,+o3
                        if (d == 1 && s.periodic_y && (nj == 0 || nj == my + 1)) {
                            // (i,1,k) sees (i,my,k) at +o4, (i,my,k) sees (i,1,k) at -o4.
                            nj = nj == 0 ? my : 1;
                            column = side < 0 ? 9 : 1;
                        }
                        if (fluid(ni, nj, nk)) {
                            c.a(l, column) += -coefficient;
                        }
                    }
                }
                c.a(l, 5) = diag;
            }
        }
    }
    c.x.resize(b.box(), 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (fluid(i, j, k)) {
                    c.x(i, j, k) = std::sin(0.9 * i + 0.4) * std::cos(0.6 * j - 0.2) + 0.3 * k;
                }
            }
        }
    }
    return c;
}

// The matrix prepared for solving, its scale and the solver's storage.
struct Prepared {
    Array<double, 2> a;
    Array<double, 1> d;
    ut::BcgstbWork work;
};

void prepare_into(const ConvDiff& c, Prepared& p) {
    const ut::SolverBox& b = c.box;
    p.a = c.a;
    p.d.resize(b.rows(), -5.0);
    p.work.create(b.n, b.m, c.nh, c.column(), c.icelhp.cview());
    ut::k3d_bcgstb_pre(b.n, b.m, 1, b.s3, b.s4, c.o4, p.a.view(), p.d.view(), c.nh,
                       b.mx * b.my * b.mz, c.column(), c.icelhp.cview(), one_process, no_lists);
}

// The scaled right-hand side d * (A x) of the known solution on the rows 1..n, the sentinel
// outside.
Array<double, 1> scaled_rhs(const ConvDiff& c, const Prepared& p) {
    const ut::SolverBox& b = c.box;
    const auto xr = ut::as_rows(c.x.cview(), b);
    const int delta[10] = {0, -c.o4, -b.s4, -b.s3, -1, 0, 1, b.s3, b.s4, c.o4};
    Array<double, 1> rhs(b.rows(), outside);
    for (int l = 1; l <= b.n; ++l) {
        double sum = 0.0;
        for (int col = 1; col <= 9; ++col) {
            sum += c.a(l, col) * xr(l + delta[col]);
        }
        rhs(l) = p.d(l) * sum;
    }
    return rhs;
}

struct Outcome {
    int itr = 0;
    int iret = -1;
    double eps_abs = 0.0;
    double eps_rel = 0.0;
};

Outcome solve(const ConvDiff& c, Prepared& p, Array<double, 1>& x, double eps_abs, double eps_rel,
              double cells, int limit, int lunstdy, const std::vector<int>& received = {}) {
    const ut::SolverBox& b = c.box;
    Array<int, 1> lstrcv({Extent{1, std::max<int>(1, static_cast<int>(received.size()))}}, 0);
    for (std::size_t e = 0; e < received.size(); ++e) {
        lstrcv(static_cast<int>(e) + 1) = received[e];
    }
    Outcome o{limit, -1, eps_abs, eps_rel};
    ut::k3d_bcgstb(b.n, b.m, 1, b.s3, b.s4, c.o4, p.a.cview(), x.view(), o.eps_abs, o.eps_rel,
                   cells, o.itr, o.iret, c.nh, b.mx * b.my * b.mz, c.column(), c.icelhp.cview(),
                   lstrcv.extent(0), static_cast<int>(received.size()), lstrcv.cview(), lunstdy,
                   p.work, one_process, no_lists);
    return o;
}

std::string name_of(const ConvDiffSetup& s) {
    return std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" + std::to_string(s.mz) +
           (s.periodic_y ? " periodic" : "") + (s.solid.empty() ? "" : " obstacles") + " u=(" +
           std::to_string(s.u[0]) + "," + std::to_string(s.u[1]) + "," + std::to_string(s.u[2]) +
           ")";
}

std::vector<ConvDiffSetup> convection_cases() {
    std::vector<ConvDiffSetup> v;
    ConvDiffSetup s;
    s.mx = 6, s.my = 5, s.mz = 4, s.u = {3.0, -1.5, 0.8};
    v.push_back(s);
    s.solid = {{2, 2, 2}, {5, 1, 3}, {3, 5, 4}, {1, 3, 1}};
    v.push_back(s);
    s.periodic_y = true;
    s.u = {-2.0, 4.0, 0.0}; // strong flow across the periodic boundary
    v.push_back(s);
    ConvDiffSetup two{};
    two.mx = 3, two.my = 2, two.mz = 3, two.periodic_y = true, two.u = {1.0, 2.0, -1.0};
    v.push_back(two); // my = 2: the wrap and the interior face join the same two cells
    ConvDiffSetup line{};
    line.mx = 1, line.my = 1, line.mz = 9, line.u = {0.0, 0.0, 5.0};
    v.push_back(line);
    ConvDiffSetup flat{};
    flat.mx = 7, flat.my = 4, flat.mz = 1, flat.periodic_y = true, flat.u = {2.5, 1.0, 0.0};
    v.push_back(flat);
    ConvDiffSetup slab{};
    slab.mx = 5, slab.my = 1, slab.mz = 3, slab.u = {-6.0, 0.0, 1.0}, slab.solid = {{3, 1, 2}};
    v.push_back(slab);
    return v;
}

// Whether row l of the box lies on a border cell (any index 0 or m+1).
bool border_row(const ut::SolverBox& b, int l) {
    const int offset = l + b.s3 + b.s4; // counted from cell (0,0,0)
    const int i = offset % b.s3;
    const int j = (offset / b.s3) % (b.my + 2);
    const int k = offset / b.s4;
    return i == 0 || i == b.mx + 1 || j == 0 || j == b.my + 1 || k == 0 || k == b.mz + 1;
}

TEST(BcgstbPre, TwoCellScalingAndPivots) {
    ConvDiffSetup s{};
    s.mx = 2, s.my = 1, s.mz = 1;
    ConvDiff c = make_conv_diff(s);
    c.a(1, 5) = 4.0, c.a(1, 6) = -1.0; // row 1: 4 x1 - x2
    c.a(2, 5) = 9.0, c.a(2, 4) = -2.0; // row 2: -2 x1 + 9 x2
    Prepared p;
    prepare_into(c, p);
    EXPECT_DOUBLE_EQ(p.d(1), 0.5);
    EXPECT_DOUBLE_EQ(p.d(2), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.a(1, 6), -1.0 / 6.0);
    EXPECT_DOUBLE_EQ(p.a(2, 4), -1.0 / 3.0);
    EXPECT_EQ(p.a(1, 5), 1.0); // first hyperplane: pivot 1
    EXPECT_DOUBLE_EQ(p.a(2, 5), 18.0 / 17.0);
    // Column 5 is 0 and the scale 0 on every other row.
    for (int l = 1 - c.box.m; l <= c.box.n + c.box.m; ++l) {
        if (l != 1 && l != 2) {
            ASSERT_EQ(p.a(l, 5), 0.0) << l;
            ASSERT_EQ(p.d(l), 0.0) << l;
        }
    }
}

TEST(Bcgstb, SolvesConvectionDiffusionToTheKnownSolution) {
    for (const auto& setup : convection_cases()) {
        for (const bool rms : {true, false}) {
            SCOPED_TRACE(name_of(setup) + (rms ? " rms" : " max"));
            const ConvDiff c = make_conv_diff(setup);
            Prepared p;
            prepare_into(c, p);
            Array<double, 1> x = scaled_rhs(c, p);
            const double cells = rms ? c.nfluid : 0.0;
            const Outcome o = solve(c, p, x, 0.0, 1e-12, cells, 200, 0);
            EXPECT_EQ(o.iret, 0);
            EXPECT_GE(o.itr, 10); // the minimum while the hourly mode is off
            EXPECT_LE(o.itr, 200);
            EXPECT_LE(o.eps_rel, 1e-12);
            EXPECT_GT(o.eps_abs, 0.0);
            const ut::SolverBox& b = c.box;
            for (int k = 1; k <= b.mz; ++k) {
                for (int j = 1; j <= b.my; ++j) {
                    for (int i = 1; i <= b.mx; ++i) {
                        const int l = b.row(i, j, k);
                        EXPECT_NEAR(p.d(l) * x(l), c.x(i, j, k), 1e-9) << i << " " << j << " " << k;
                    }
                }
            }
            // Identity rows with a zero right-hand side keep a zero solution; rows outside the
            // span are not touched.
            for (int l = 1 - b.m; l <= b.n + b.m; ++l) {
                if (l < 1 || l > b.n) {
                    ASSERT_EQ(x(l), outside) << l;
                } else if (border_row(b, l)) {
                    ASSERT_EQ(x(l), 0.0) << l;
                }
            }
        }
    }
}

// Bi-CGSTAB written step by step as the method is defined, with the preconditioner swept
// hyperplane by hyperplane in list order (one process, no received rows). Every expression is
// written as in the solver, so the solver must reproduce it bit for bit.
struct Reference {
    Array<double, 1> x;
    Outcome o;
};

Reference reference_bcgstb(const ConvDiff& c, const Prepared& p, const Array<double, 1>& rhs,
                           double eps_abs, double eps_rel, double cells, int limit, int lunstdy) {
    const ut::SolverBox& bx = c.box;
    const int n = bx.n, o1 = 1, o2 = bx.s3, o3 = bx.s4, o4 = c.o4;
    const auto& a = p.a;
    const auto rows = bx.rows();
    Array<double, 1> xs(rows, 0.0), r(rows, 0.0), rh(rows, 0.0), pp(rows, 0.0), ph(rows, 0.0),
        v(rows, 0.0), s(rows, 0.0), t(rows, 0.0);
    const auto t_col = c.column();
    const auto hyperplane = [&](int h, auto f) {
        for (int pos = t_col(h - 1) + 1; pos <= t_col(h); ++pos) {
            f(c.icelhp(pos));
        }
    };
    const auto forward = [&](const Array<double, 1>& q, Array<double, 1>& y, int l) {
        y(l) = (q(l) - (a(l, 1) * y(l - o4) + a(l, 4) * y(l - o1) + a(l, 2) * y(l - o3) +
                        a(l, 3) * y(l - o2))) *
               a(l, 5);
    };
    const auto backward = [&](Array<double, 1>& y, int l) {
        y(l) = y(l) - a(l, 5) * (a(l, 9) * y(l + o4) + a(l, 6) * y(l + o1) + a(l, 8) * y(l + o3) +
                                 a(l, 7) * y(l + o2));
    };
    const auto precondition = [&](const Array<double, 1>& q, Array<double, 1>& y) {
        for (int h = 3; h <= c.nh; ++h) {
            hyperplane(h, [&](int l) { forward(q, y, l); });
        }
        for (int h = c.nh; h >= 3; --h) {
            hyperplane(h, [&](int l) { backward(y, l); });
        }
    };
    const auto product = [&](const Array<double, 1>& y, Array<double, 1>& w) {
        for (int l = 1; l <= n; ++l) {
            w(l) = y(l) + a(l, 1) * y(l - o4) + a(l, 2) * y(l - o3) + a(l, 3) * y(l - o2) +
                   a(l, 4) * y(l - o1) + a(l, 6) * y(l + o1) + a(l, 7) * y(l + o2) +
                   a(l, 8) * y(l + o3) + a(l, 9) * y(l + o4);
        }
    };
    const auto dot = [&](const Array<double, 1>& u, const Array<double, 1>& w) {
        double sum = 0.0;
        for (int l = 1; l <= n; ++l) {
            sum += u(l) * w(l);
        }
        return sum;
    };
    const auto norm = [&](const Array<double, 1>& w) {
        if (cells >= 0.5) {
            return std::sqrt(dot(w, w) / cells);
        }
        double mx = 0.0;
        for (int l = 1; l <= n; ++l) {
            mx = std::max(mx, std::fabs(w(l)));
        }
        return mx;
    };
    Reference ref{rhs, {0, 0, 0.0, 0.0}};
    const double beta = norm(rhs);
    EXPECT_GT(beta, eps_abs);
    const double tau = std::max(eps_abs, eps_rel * beta);
    int N = 1, K = 0, itr = 0, iret = 0;
    bool flag = false;
    double rr = 0.0;
    for (;;) { // step 5
        product(xs, r);
        for (int l = 1; l <= n; ++l) {
            r(l) = rhs(l) - r(l);
        }
        rr = norm(r);
        if (rr <= tau && K >= 10) {
            break;
        }
        double rho = 0.0;
        for (int l = 1; l <= n; ++l) {
            pp(l) = r(l);
            rh(l) = (r(l) < 0.0 ? -1.0 : 1.0) * std::max(1.0, std::fabs(r(l)));
        }
        rho = dot(r, rh);
        if (rho == 0.0 || flag) { // step 8
            for (int l = 1; l <= n; ++l) {
                forward(r, ph, l);
            }
            for (int l = n; l >= 1; --l) {
                backward(ph, l);
            }
            for (int l = 1; l <= n; ++l) {
                xs(l) += ph(l);
            }
            itr = N + 1;
            flag = false;
            if (N >= limit) {
                iret = 1;
                break;
            }
            N = K = N + 1;
            continue;
        }
        itr = N;
        bool done = false;
        for (int k = N;; ++k) { // step 9
            precondition(pp, ph);
            product(ph, v);
            const double sigma = dot(rh, v);
            if (sigma == 0.0) {
                flag = true;
                N = K = k;
                break;
            }
            const double alpha = rho / sigma;
            for (int l = 1; l <= n; ++l) {
                s(l) = r(l) - alpha * v(l);
            }
            flag = true;
            precondition(s, r); // s-hat in the storage of r
            product(r, t);
            const double ts = dot(t, s), tt = dot(t, t);
            if (tt == 0.0) {
                N = K = k;
                break;
            }
            const double omega = ts / tt;
            for (int l = 1; l <= n; ++l) {
                xs(l) = xs(l) + alpha * ph(l) + omega * r(l);
                r(l) = s(l) - omega * t(l);
            }
            rr = norm(r);
            if (rr <= tau && (k >= 10 || lunstdy >= 1)) {
                done = true;
                break;
            }
            const double rho_new = dot(r, rh);
            if (rho * omega == 0.0) {
                N = K = k;
                break;
            }
            const double b2 = (rho_new / (rho * omega)) * alpha;
            for (int l = 1; l <= n; ++l) {
                pp(l) = r(l) + b2 * (pp(l) - omega * v(l));
            }
            rho = rho_new;
            itr = k + 1;
            if (k == limit) {
                iret = 1;
                done = true;
                break;
            }
        }
        if (done) {
            break;
        }
    }
    for (int l = 1; l <= n; ++l) {
        ref.x(l) = xs(l);
    }
    ref.o = {itr, iret, rr, rr / beta};
    return ref;
}

void expect_same_as_reference(const ConvDiff& c, Prepared& p, double eps_rel, double cells,
                              int limit, int lunstdy) {
    const Array<double, 1> rhs = scaled_rhs(c, p);
    const Reference ref = reference_bcgstb(c, p, rhs, 0.0, eps_rel, cells, limit, lunstdy);
    Array<double, 1> x = rhs;
    const Outcome o = solve(c, p, x, 0.0, eps_rel, cells, limit, lunstdy);
    EXPECT_EQ(o.itr, ref.o.itr);
    EXPECT_EQ(o.iret, ref.o.iret);
    EXPECT_EQ(o.eps_abs, ref.o.eps_abs);
    EXPECT_EQ(o.eps_rel, ref.o.eps_rel);
    int differences = 0;
    for (int l = 1 - c.box.m; l <= c.box.n + c.box.m; ++l) {
        differences += x(l) != ref.x(l);
    }
    EXPECT_EQ(differences, 0);
}

TEST(Bcgstb, BitForBitAsTheHyperplaneMethod) {
    for (const auto& setup : convection_cases()) {
        SCOPED_TRACE(name_of(setup));
        const ConvDiff c = make_conv_diff(setup);
        Prepared p;
        prepare_into(c, p);
        expect_same_as_reference(c, p, 1e-12, c.nfluid, 200, 0);
        expect_same_as_reference(c, p, 1e-9, 0.0, 200, 1);
        expect_same_as_reference(c, p, 1e-14, c.nfluid, 4, 0);
    }
}

// One work storage serving two callers whose lists differ (the fluid cells of one obstacle
// layout, then of another on the same box): the second solve takes its own lists, and gives
// bit for bit what a storage made for them gives.
TEST(Bcgstb, WorkStorageFollowsTheListsItIsGiven) {
    ConvDiffSetup first = convection_cases()[1];
    ConvDiffSetup second = first;
    second.solid = {{1, 1, 1}, {4, 4, 2}, {6, 2, 3}, {2, 5, 4}, {3, 3, 1}};
    const ConvDiff c1 = make_conv_diff(first);
    const ConvDiff c2 = make_conv_diff(second);
    Prepared shared;
    prepare_into(c1, shared);
    Array<double, 1> x1 = scaled_rhs(c1, shared);
    EXPECT_EQ(solve(c1, shared, x1, 0.0, 1e-12, c1.nfluid, 200, 0).iret, 0);

    Prepared own;
    prepare_into(c2, own);
    Array<double, 1> expected = scaled_rhs(c2, own);
    const Outcome o_own = solve(c2, own, expected, 0.0, 1e-12, c2.nfluid, 200, 0);
    ASSERT_EQ(o_own.iret, 0);

    // The matrix and scale of the second system with the storage of the first.
    shared.a = own.a;
    shared.d = own.d;
    Array<double, 1> x2 = scaled_rhs(c2, shared);
    const Outcome o_shared = solve(c2, shared, x2, 0.0, 1e-12, c2.nfluid, 200, 0);
    EXPECT_EQ(o_shared.itr, o_own.itr);
    EXPECT_EQ(o_shared.eps_rel, o_own.eps_rel);
    for (int l = 1 - c2.box.m; l <= c2.box.n + c2.box.m; ++l) {
        ASSERT_EQ(x2(l), expected(l)) << l;
    }
}

TEST(Bcgstb, PeriodicWrapLinksCarryTheSolution) {
    // Flow along y through the periodic boundary: dropping the wrap links gives a different
    // system, so the known solution is only reproduced when columns 1 and 9 are used.
    ConvDiffSetup s{};
    s.mx = 3, s.my = 5, s.mz = 2, s.periodic_y = true, s.u = {0.0, 6.0, 0.0};
    const ConvDiff c = make_conv_diff(s);
    const ut::SolverBox& b = c.box;
    int wrap_links = 0;
    for (int l = 1; l <= b.n; ++l) {
        wrap_links += (c.a(l, 1) != 0.0) + (c.a(l, 9) != 0.0);
    }
    EXPECT_EQ(wrap_links, 2 * b.mx * b.mz);
    Prepared p;
    prepare_into(c, p);
    Array<double, 1> x = scaled_rhs(c, p);
    const Outcome o = solve(c, p, x, 0.0, 1e-13, c.nfluid, 100, 0);
    EXPECT_EQ(o.iret, 0);
    double worst = 0.0;
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                const int l = b.row(i, j, k);
                worst = std::max(worst, std::fabs(p.d(l) * x(l) - c.x(i, j, k)));
            }
        }
    }
    EXPECT_LT(worst, 1e-10);
}

TEST(Bcgstb, LinksOutsideTheHyperplaneOrderStillSolve) {
    // A wrap-column link at a row other than j = my reaches a later hyperplane: the sweeps must
    // then follow the hyperplanes, and the solve still reaches the known solution.
    ConvDiffSetup s{};
    s.mx = 3, s.my = 4, s.mz = 3, s.u = {1.0, 0.5, -0.5};
    ConvDiff c = make_conv_diff(s);
    const ut::SolverBox& b = c.box;
    // Row (2,1,2) on hyperplane 5; l - o4 is cell (2,4,1) on hyperplane 7.
    const int l = b.row(2, 1, 2);
    ASSERT_EQ(l - c.o4, b.row(2, 4, 1));
    c.a(l, 1) = -0.3;
    const int lo = l - c.o4;
    c.a(lo, 9) = -0.2;
    c.a(l, 5) += 0.3;
    c.a(lo, 5) += 0.2;
    Prepared p;
    prepare_into(c, p);
    Array<double, 1> x = scaled_rhs(c, p);
    const Outcome o = solve(c, p, x, 0.0, 1e-12, c.nfluid, 200, 0);
    EXPECT_EQ(o.iret, 0);
    expect_same_as_reference(c, p, 1e-12, c.nfluid, 200, 0);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                const int r = b.row(i, j, k);
                EXPECT_NEAR(p.d(r) * x(r), c.x(i, j, k), 1e-9);
            }
        }
    }
}

TEST(Bcgstb, ReceivedRowsDoNotChangeTheSolution) {
    // Border rows that the halo exchange would fill are cleared after every product; with zero
    // right-hand side there, the solution is that of the solve without them.
    ConvDiffSetup s = convection_cases()[1];
    const ConvDiff c = make_conv_diff(s);
    const ut::SolverBox& b = c.box;
    Prepared p;
    prepare_into(c, p);
    Array<double, 1> plain = scaled_rhs(c, p);
    Array<double, 1> with_halo = plain;
    const Outcome o1 = solve(c, p, plain, 0.0, 1e-12, c.nfluid, 200, 0);
    const std::vector<int> received{b.row(0, 1, 1), b.row(b.mx + 1, 2, 3), b.row(3, 0, 2),
                                    b.row(2, b.my + 1, 1)};
    const Outcome o2 = solve(c, p, with_halo, 0.0, 1e-12, c.nfluid, 200, 0, received);
    EXPECT_EQ(o1.itr, o2.itr);
    EXPECT_EQ(o1.eps_abs, o2.eps_abs);
    for (int l = 1 - b.m; l <= b.n + b.m; ++l) {
        ASSERT_EQ(plain(l), with_halo(l)) << l;
    }
}

TEST(Bcgstb, ImmediateReturnForSmallRightHandSides) {
    const ConvDiff c = make_conv_diff(convection_cases()[0]);
    const ut::SolverBox& b = c.box;
    Prepared p;
    prepare_into(c, p);
    struct Case {
        double scale, eps_abs, expected;
    };
    // A zero right-hand side (eps_abs = 0) and one whose norm (max norm 1e-3) is below eps_abs.
    const Case cases[] = {{0.0, 0.0, 0.0}, {1e-3, 2e-3, 1e-3}, {1e-3, 1e-3, 1e-3}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.scale);
        Array<double, 1> x(b.rows(), outside);
        for (int l = 1; l <= b.n; ++l) {
            x(l) = 0.0;
        }
        x(b.row(2, 3, 2)) = cs.scale;
        x(b.row(4, 1, 3)) = -0.5 * cs.scale;
        const Outcome o = solve(c, p, x, cs.eps_abs, 1e-8, 0.0, 50, 0);
        EXPECT_EQ(o.itr, 0);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.eps_abs, cs.expected);
        EXPECT_EQ(o.eps_rel, cs.expected);
        for (int l = 1 - b.m; l <= b.n + b.m; ++l) {
            ASSERT_EQ(x(l), l < 1 || l > b.n ? outside : 0.0) << l;
        }
    }
    // A zero right-hand side under a negative absolute tolerance iterates (the norm 0 is not
    // below it) and must not report 0/0 as its relative error.
    Array<double, 1> x(b.rows(), 0.0);
    const Outcome o = solve(c, p, x, -1.0, 1e-8, c.nfluid, 50, 0);
    EXPECT_EQ(o.iret, 0);
    EXPECT_EQ(o.itr, 10);
    EXPECT_EQ(o.eps_abs, 0.0);
    EXPECT_EQ(o.eps_rel, 0.0);
}

TEST(Bcgstb, IterationLimitAndHourlyMode) {
    const ConvDiff c = make_conv_diff(convection_cases()[2]);
    const ut::SolverBox& b = c.box;
    Prepared p;
    prepare_into(c, p);
    const Array<double, 1> rhs = scaled_rhs(c, p);
    const auto beta = [&] {
        double sum = 0.0;
        for (int l = 1; l <= b.n; ++l) {
            sum += rhs(l) * rhs(l);
        }
        return std::sqrt(sum / c.nfluid);
    }();
    struct Case {
        int limit, lunstdy;
        double eps_rel;
        int itr, iret;
    };
    const Case cases[] = {
        {1, 0, 0.9, 2, 1},   // below the minimum of 10: the limit is reached
        {9, 0, 0.9, 10, 1},  // likewise
        {9, 1, 0.9, 1, 0},   // the hourly mode accepts the first iteration
        {40, 0, 0.9, 10, 0}, // a loose tolerance still runs 10 iterations
        {3, 0, 1e-14, 4, 1}, // a tight tolerance runs out of iterations
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(std::to_string(cs.limit) + " " + std::to_string(cs.lunstdy));
        Array<double, 1> x = rhs;
        const Outcome o = solve(c, p, x, 0.0, cs.eps_rel, c.nfluid, cs.limit, cs.lunstdy);
        EXPECT_EQ(o.itr, cs.itr);
        EXPECT_EQ(o.iret, cs.iret);
        EXPECT_TRUE(std::isfinite(o.eps_abs));
        EXPECT_DOUBLE_EQ(o.eps_rel, o.eps_abs / beta);
        if (cs.iret == 0) {
            EXPECT_LE(o.eps_rel, cs.eps_rel);
        }
    }
}

TEST(Bcgstb, DiagonalSystemSolvedExactlyWithoutNaN) {
    // No links: the preconditioner is exact, the first iteration's t is 0 and the Richardson
    // step of the restart solves the system exactly; the following restarts meet a zero
    // residual and a zero rho until the tenth.
    for (const int lunstdy : {0, 1}) {
        SCOPED_TRACE(lunstdy);
        ConvDiffSetup s{};
        s.mx = 3, s.my = 2, s.mz = 2;
        ConvDiff c = make_conv_diff(s);
        const ut::SolverBox& b = c.box;
        for (int l = 1; l <= b.n; ++l) {
            for (const int col : {1, 2, 3, 4, 6, 7, 8, 9}) {
                c.a(l, col) = 0.0;
            }
        }
        Prepared p;
        prepare_into(c, p);
        Array<double, 1> x = scaled_rhs(c, p);
        const Outcome o = solve(c, p, x, 0.0, 1e-10, c.nfluid, 30, lunstdy);
        EXPECT_EQ(o.iret, 0);
        EXPECT_EQ(o.itr, 10);
        EXPECT_EQ(o.eps_abs, 0.0);
        EXPECT_EQ(o.eps_rel, 0.0);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    const int l = b.row(i, j, k);
                    ASSERT_TRUE(std::isfinite(x(l)));
                    EXPECT_NEAR(p.d(l) * x(l), c.x(i, j, k), 1e-14);
                }
            }
        }
    }
}

// Death tests: the interface errors go to standard output (redirected to standard error so
// that the matcher sees them) and stop with code 999 (exit status 231).
using BcgstbDeathTest = ::testing::Test;

TEST_F(BcgstbDeathTest, InterfaceErrorsOfTheSolve) {
    const ConvDiff c = make_conv_diff(convection_cases()[0]);
    const ut::SolverBox& b = c.box;
    Prepared p;
    prepare_into(c, p);
    struct Case {
        int m, o3, o4;
        double eps_abs, eps_rel;
        int limit;
        const char* line;
    };
    const Case cases[] = {
        {b.s4 - 1, b.s4, c.o4, 0.0, 1e-8, 10, "-1-"}, // margin below o3
        {b.m, b.s3 - 1, 1, 0.0, 1e-8, 10, "-1-"},     // o3 below o2
        {b.m, b.s4, b.s4, 0.0, 1e-8, 10, "-2-"},      // o4 equal to o3
        {b.m, b.s4, 0, 0.0, 1e-8, 10, "-2-"},         // o4 below 1
        {b.m, b.s4, c.o4, 0.0, 0.0, 10, "-3-"},       // no positive tolerance
        {b.m, b.s4, c.o4, -1.0, -1.0, 10, "-3-"},
        {b.m, b.s4, c.o4, 0.0, 1e-8, 0, "-4-"}, // limit 0
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.line);
        Array<double, 1> x = scaled_rhs(c, p);
        Array<int, 1> lstrcv({Extent{1, 1}}, 0);
        double ea = cs.eps_abs, er = cs.eps_rel;
        int itr = cs.limit, iret = 0;
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                ut::k3d_bcgstb(b.n, cs.m, 1, b.s3, cs.o3, cs.o4, p.a.cview(), x.view(), ea, er,
                               c.nfluid, itr, iret, c.nh, b.mx * b.my * b.mz, c.column(),
                               c.icelhp.cview(), 1, 0, lstrcv.cview(), 0, p.work, one_process,
                               no_lists);
            },
            ::testing::ExitedWithCode(231),
            std::string(" ### interface error ") + cs.line + " \\(k3d_bcgstb\\)\n(.|\n)*STOP 999");
    }
}

TEST_F(BcgstbDeathTest, InterfaceErrorsOfThePreparation) {
    const ConvDiff base = make_conv_diff(convection_cases()[0]);
    const ut::SolverBox& b = base.box;
    const auto expect_stop = [&](const ConvDiff& c, int m, int o3, int o4, const char* code) {
        Array<double, 2> a = c.a;
        Array<double, 1> d(b.rows(), 0.0);
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                ut::k3d_bcgstb_pre(b.n, m, 1, b.s3, o3, o4, a.view(), d.view(), c.nh,
                                   b.mx * b.my * b.mz, c.column(), c.icelhp.cview(), one_process,
                                   no_lists);
            },
            ::testing::ExitedWithCode(231),
            std::string(" ### interface error ") + code + " \\(k3d_bcgstb_pre\\)\n(.|\n)*STOP 999");
    };
    expect_stop(base, b.s4 - 1, b.s4, base.o4, "-1-");
    expect_stop(base, b.m, b.s4, b.s4, "-2-");

    const int l = b.row(3, 2, 2);
    struct Case {
        const char* what;
        double diagonal;
        int row;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"singular pair: pivot 0", 0.0, 0},
        {"negative diagonal of a listed row", -2.0, l},
        {"NaN diagonal of a listed row", nan, l},
        {"NaN diagonal of an unlisted border row", nan, b.row(0, 2, 2)},
        {"zero diagonal of a listed row", 0.0, l},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        if (cs.row == 0) {
            // Two cells x1 - x2 and -x1 + x2: the second pivot is 1 - 1 = 0.
            ConvDiffSetup s{};
            s.mx = 2, s.my = 1, s.mz = 1;
            ConvDiff pair = make_conv_diff(s);
            pair.a(1, 5) = 1.0, pair.a(1, 6) = -1.0;
            pair.a(2, 5) = 1.0, pair.a(2, 4) = -1.0;
            const ut::SolverBox& pb = pair.box;
            Array<double, 1> d(pb.rows(), 0.0);
            EXPECT_EXIT(
                {
                    ::dup2(2, 1);
                    ut::k3d_bcgstb_pre(pb.n, pb.m, 1, pb.s3, pb.s4, pair.o4, pair.a.view(),
                                       d.view(), pair.nh, 2, pair.column(), pair.icelhp.cview(),
                                       one_process, no_lists);
                },
                ::testing::ExitedWithCode(231),
                " ### interface error -3- \\(k3d_bcgstb_pre\\)\n(.|\n)*STOP 999");
            continue;
        }
        ConvDiff c = base;
        c.a(cs.row, 5) = cs.diagonal;
        expect_stop(c, b.m, b.s4, c.o4, "-3-");
    }
}

} // namespace
