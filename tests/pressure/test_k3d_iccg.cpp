#include "pressure/k3d_iccg.hpp"

#include "pressure/poisson_fixture.hpp"
#include "support/bits.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using uttest::make_poisson;
using uttest::PoissonProblem;
using uttest::PoissonSetup;

const ut::ProcessData one_process;
const ut::k3d_module_dc1::CellLists no_lists;

// The matrix after scaling and factorisation, with its scale, the solver's work storage and
// the error flag of the factorisation.
struct Prepared {
    Array<double, 4> aprs;
    Array<double, 3> dscl;
    ut::IccgWork work;
    int ierr = -1;
};

Prepared prepare(const PoissonProblem& pb, double gsfcg, ut::IccgLoops loops = {},
                 const ut::IccgPreLog& log = {}) {
    Prepared p;
    p.aprs = pb.aprs;
    p.dscl.resize(pb.box.box(), -5.0);
    p.work.create(pb.box, pb.lhypln.cview(), pb.icelhp.cview(), loops);
    ut::k3d_iccg_pre(pb.box.mx, pb.box.my, pb.box.mz, p.aprs.view(), p.dscl.view(),
                     pb.lhypln.cview(), pb.icelhp.cview(), gsfcg, p.work, one_process, no_lists,
                     log, p.ierr);
    return p;
}

// The matrix planes as rows (1-m .. n+m, 1..5).
Array<double, 2> rows_of(const PoissonProblem& pb, const Array<double, 4>& aprs) {
    Array<double, 2> a({Extent{1 - pb.box.m, pb.box.n + pb.box.m}, Extent{1, 5}});
    std::copy(aprs.flat().begin(), aprs.flat().end(), a.flat().begin());
    return a;
}

// Fluid cells of hyperplane s in list order: positions lhypln(s-1,1)+1 .. lhypln(s,1).
template <typename F> void for_hyperplane(const PoissonProblem& pb, int s, F f) {
    for (int pos = pb.lhypln(s - 1, 1) + 1; pos <= pb.lhypln(s, 1); ++pos) {
        f(pb.icelhp(pos));
    }
}

// Scaling and factor computed hyperplane by hyperplane, as the factorisation is defined.
struct Factor {
    Array<double, 2> a; // rows 1-m .. n+m, planes 1..5
    Array<double, 1> d; // the scale
};

Factor reference_factor(const PoissonProblem& pb, double gsfcg) {
    const ut::SolverBox& b = pb.box;
    Factor f{rows_of(pb, pb.aprs), Array<double, 1>(b.rows(), 0.0)};
    auto& a = f.a;
    const int s[6] = {0, 0, b.s2, b.s3, b.s4, b.s5};
    for (int r = 1; r <= b.n; ++r) {
        f.d(r) = 1.0 / std::sqrt(a(r, 1));
    }
    for (int r = 1; r <= b.n + b.m; ++r) {
        for (int p = 2; p <= 5; ++p) {
            a(r, p) = a(r, p) * f.d(r) * f.d(r - s[p]);
        }
    }
    for (int r = 1 - b.m; r <= b.n + b.m; ++r) {
        a(r, 1) = 0.0;
    }
    const double alpha = std::min(std::max(gsfcg, 0.0), 1.0);
    const double d0 = std::max(1.0, gsfcg);
    for (int hp = 3; hp <= b.mx + b.my + b.mz; ++hp) {
        for_hyperplane(pb, hp, [&](int r) {
            double t[6] = {};
            for (int p = 2; p <= 5; ++p) {
                const int q = r - s[p];
                const double u = a(q + b.s2, 2) + a(q + b.s3, 3) + a(q + b.s4, 4) + a(q + b.s5, 5);
                t[p] = a(r, p) * a(q, 1) * (a(r, p) + alpha * (u - a(r, p)));
            }
            a(r, 1) = 1.0 / (d0 - (t[2] + t[3] + t[4] + t[5]));
        });
    }
    return f;
}

// Problems on small anisotropic boxes: obstacles, one-cell directions, periodic y.
std::vector<PoissonSetup> small_problems() {
    std::vector<PoissonSetup> v;
    PoissonSetup s;
    s.mx = 5, s.my = 4, s.mz = 3, s.wall = 0.8, s.vary = true;
    v.push_back(s);
    s.solid = {{2, 1, 1}, {3, 3, 2}, {5, 4, 3}, {1, 2, 3}, {4, 2, 2}};
    v.push_back(s);
    s.periodic_y = true; // x and z walls only
    v.push_back(s);
    PoissonSetup two{};
    two.mx = 3, two.my = 2, two.mz = 4, two.wall = 0.5, two.vary = true, two.periodic_y = true;
    two.solid = {{2, 2, 3}};
    v.push_back(two); // my = 2: the periodic and the interior face join the same two cells
    PoissonSetup line{};
    line.mx = 1, line.my = 1, line.mz = 7, line.wall = 1.3, line.vary = true;
    v.push_back(line);
    PoissonSetup slab{};
    slab.mx = 6, slab.my = 1, slab.mz = 4, slab.wall = 0.4, slab.vary = true;
    slab.solid = {{3, 1, 2}};
    v.push_back(slab);
    PoissonSetup flat{};
    flat.mx = 4, flat.my = 5, flat.mz = 1, flat.wall = 0.9, flat.vary = true;
    flat.periodic_y = true;
    v.push_back(flat);
    PoissonSetup deep{}; // more lines than one block of the sweep's products, the last short
    deep.mx = 4, deep.my = 11, deep.mz = 3, deep.wall = 0.4, deep.vary = true;
    deep.solid = {{2, 9, 2}, {4, 1, 3}, {1, 8, 1}};
    v.push_back(deep);
    return v;
}

std::string name_of(const PoissonSetup& s) {
    return std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" + std::to_string(s.mz) +
           (s.periodic_y ? " periodic" : "") + (s.solid.empty() ? "" : " obstacles");
}

TEST(IccgPre, OneCellPivotIsTheLeadingDiagonal) {
    struct Case {
        double gsfcg, d0;
    };
    const Case cases[] = {{-1.0, 1.0}, {0.0, 1.0}, {0.5, 1.0}, {1.0, 1.0}, {2.0, 2.0}, {3.5, 3.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gsfcg);
        PoissonProblem pb = make_poisson({});
        pb.aprs(1, 1, 1, 1) = 2.25; // fixed-correction faces only: a diagonal and no link
        const Prepared p = prepare(pb, c.gsfcg);
        EXPECT_EQ(p.aprs(1, 1, 1, 1), 1.0 / c.d0);
        EXPECT_EQ(p.dscl(1, 1, 1), 1.0 / 1.5);
        for (int pl = 2; pl <= 5; ++pl) {
            EXPECT_EQ(p.aprs(1, 1, 1, pl), 0.0);
        }
    }
}

TEST(IccgPre, NaturalOrderMatchesHyperplaneOrderBitForBit) {
    // The pivots of the lines of a sweep group advance together as the sweep does: every
    // grouping (lines side by side or trailing) gives the hyperplane order's bits.
    std::vector<ut::IccgLoops> groupings{{}};
    for (const int lines : {1, 2, 3, 4}) {
        for (const int skew : {0, 1, 2}) {
            ut::IccgLoops g;
            g.sweep_lines = lines;
            g.sweep_skew = skew;
            groupings.push_back(g);
        }
    }
    for (const auto& setup : small_problems()) {
        const PoissonProblem pb = make_poisson(setup);
        for (const double gsfcg : {-0.5, 0.0, 0.3, 1.0, 2.0}) {
            for (const auto& grouping : groupings) {
                SCOPED_TRACE(name_of(setup) + " gsfcg " + std::to_string(gsfcg) + " lines " +
                             std::to_string(grouping.sweep_lines) + " skew " +
                             std::to_string(grouping.sweep_skew));
                const Prepared p = prepare(pb, gsfcg, grouping);
                const Factor ref = reference_factor(pb, gsfcg);
                const Array<double, 2> got = rows_of(pb, p.aprs);
                EXPECT_EQ(uttest::bits_of(got), uttest::bits_of(ref.a));
                const auto d = ut::as_rows(p.dscl.cview(), pb.box);
                for (int r = 1 - pb.box.m; r <= pb.box.n + pb.box.m; ++r) {
                    ASSERT_EQ(d(r), ref.d(r)) << r; // 0 outside the span
                }
                // Non-fluid interior cells get no pivot; fluid cells a positive one.
                for (int k = 1; k <= setup.mz; ++k) {
                    for (int j = 1; j <= setup.my; ++j) {
                        for (int i = 1; i <= setup.mx; ++i) {
                            if (pb.fluid(i, j, k)) {
                                EXPECT_GT(p.aprs(i, j, k, 1), 0.0);
                            } else {
                                EXPECT_EQ(p.aprs(i, j, k, 1), 0.0);
                            }
                        }
                    }
                }
            }
        }
    }
}

// Row sums of M = (D+L) D^-1 (D+L^T) and of the scaled matrix on every fluid row, from the
// prepared planes (inverse pivots in plane 1, scaled links in planes 2 to 5).
void expect_row_sums_kept(const PoissonProblem& pb, const Prepared& prep) {
    const ut::SolverBox& b = pb.box;
    const Array<double, 2> a = rows_of(pb, prep.aprs);
    const int st[6] = {0, 0, b.s2, b.s3, b.s4, b.s5};
    const auto fluid_row = [&](int r) { return a(r, 1) != 0.0; };
    const auto upper_links = [&](int q) {
        double u = 0.0;
        for (int p = 2; p <= 5; ++p) {
            u += fluid_row(q + st[p]) ? a(q + st[p], p) : 0.0;
        }
        return u;
    };
    int checked = 0;
    for (int r = 1; r <= b.n; ++r) {
        if (!fluid_row(r)) {
            continue;
        }
        double matrix_sum = 1.0;
        double factor_sum = 1.0 / a(r, 1);
        for (int p = 2; p <= 5; ++p) {
            const int lower = r - st[p];
            const int upper = r + st[p];
            if (fluid_row(lower)) {
                matrix_sum += a(r, p);
                factor_sum += a(r, p) + a(r, p) * a(lower, 1) * upper_links(lower);
            }
            if (fluid_row(upper)) {
                matrix_sum += a(upper, p);
                factor_sum += a(upper, p);
            }
        }
        EXPECT_NEAR(factor_sum, matrix_sum, 1e-13) << r;
        ++checked;
    }
    EXPECT_EQ(checked, pb.nfluid);
}

TEST(IccgPre, WeightOfTheModifiedFactor) {
    // Weight 1 lumps every dropped entry onto the diagonal: the factor keeps the row sums.
    for (const int c : {1, 2, 3}) {
        const PoissonSetup s = small_problems()[static_cast<std::size_t>(c)];
        SCOPED_TRACE(name_of(s));
        const PoissonProblem pb = make_poisson(s);
        expect_row_sums_kept(pb, prepare(pb, 1.0));
    }

    PoissonSetup s = small_problems()[1]; // obstacles
    s.solid.push_back({1, 2, 1});
    s.solid.push_back({1, 1, 2}); // (1,1,1) now only touches the domain faces
    const PoissonProblem pb = make_poisson(s);

    // Every negative gamma is the plain factor.
    const Prepared plain = prepare(pb, 0.0);
    const Prepared negative = prepare(pb, -3.0);
    EXPECT_TRUE(std::equal(plain.aprs.flat().begin(), plain.aprs.flat().end(),
                           negative.aprs.flat().begin()));

    // gamma = 2: weight 1 and leading diagonal 2. Cells without a fluid lower neighbour keep
    // the pivot 2: (1,1,1), which has no fluid neighbour at all, and (2,2,1).
    const Prepared mic = prepare(pb, 1.0);
    const Prepared two = prepare(pb, 2.0);
    EXPECT_EQ(two.aprs(1, 1, 1, 1), 0.5);
    EXPECT_EQ(mic.aprs(1, 1, 1, 1), 1.0);
    EXPECT_EQ(two.aprs(2, 2, 1, 1), 0.5);
    EXPECT_NE(two.aprs(3, 2, 1, 1), 0.5);
}

TEST(IccgPre, RowsPastTheSpanLoseTheirLinks) {
    PoissonProblem pb = make_poisson(small_problems()[0]);
    const ut::SolverBox& b = pb.box;
    auto a = ut::as_rows(pb.aprs.view(), b);
    for (int r = b.n + 1; r <= b.n + b.m; ++r) {
        for (int p = 2; p <= 5; ++p) {
            a(r, p) = -0.3; // links as a neighbour's block would couple them
        }
    }
    const Prepared p = prepare(pb, 1.0);
    const auto got = ut::as_rows(p.aprs.cview(), b);
    for (int r = b.n + 1; r <= b.n + b.m; ++r) {
        for (int pl = 1; pl <= 5; ++pl) {
            ASSERT_EQ(got(r, pl), 0.0) << r << " " << pl;
        }
    }
}

class IccgPreFailure : public uttest::LogFileTest {};

// The values after "iter,i,j,k,pivot=" in a line: the step, the cell and the pivot.
struct PivotReport {
    int iter = 0, i = 0, j = 0, k = 0;
    double pivot = 0.0;
};
PivotReport pivot_report(const std::string& line) {
    const std::size_t at = line.find("iter,i,j,k,pivot=");
    EXPECT_NE(at, std::string::npos) << line;
    PivotReport r;
    std::string pivot;
    std::istringstream in(line.substr(at + 17));
    in >> r.iter >> r.i >> r.j >> r.k >> pivot;
    r.pivot = pivot == "NaN" ? std::nan("") : std::stod(pivot);
    return r;
}

TEST_F(IccgPreFailure, PivotOfThePlainFactorEndsTheCallWithItsStepAndCell) {
    // A closed pair of cells without a fixed point is singular: the second pivot is 0, with
    // the plain factor asked for and with the plain factor that replaces a modified one.
    PoissonSetup pair{};
    pair.mx = 1, pair.my = 1, pair.mz = 2;
    const PoissonProblem singular = make_poisson(pair);
    // A fluid cell without any open face has a zero diagonal; its pivot is not a number and
    // must end the call as well instead of spreading into the solution.
    PoissonSetup pocket = small_problems()[0];
    pocket.solid = {{2, 2, 2}, {4, 2, 2}, {3, 1, 2}, {3, 3, 2}, {3, 2, 1}, {3, 2, 3}};
    const PoissonProblem enclosed = make_poisson(pocket);
    ASSERT_EQ(enclosed.aprs(3, 2, 2, 1), 0.0);
    struct Case {
        const PoissonProblem* pb;
        double gsfcg;
        int iter;
        std::array<int, 3> cell;
        bool modified; // a modified factor was tried first (and its failure reported)
    };
    const Case cases[] = {{&singular, 0.0, 12, {1, 1, 2}, false},
                          {&singular, 1.0, 13, {1, 1, 2}, true},
                          {&enclosed, 0.0, 14, {3, 2, 2}, false}};
    for (const auto& c : cases) {
        const Prepared p = prepare(*c.pb, c.gsfcg, {}, {log_unit, c.iter});
        EXPECT_EQ(p.ierr, 1);
    }
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 10u);
    std::size_t l = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iter);
        if (c.modified) {
            EXPECT_EQ(lines[l].rfind(" %%% warning : pivot <= 0 of the modified incomplete "
                                     "factor (k3d_iccg_pre);",
                                     0),
                      0u)
                << lines[l];
            ++l;
        }
        EXPECT_EQ(lines[l], " ### error : pivot <= 0 of the incomplete factor (k3d_iccg_pre)");
        const PivotReport r = pivot_report(lines[l + 1]);
        EXPECT_EQ(r.iter, c.iter);
        EXPECT_EQ((std::array<int, 3>{r.i, r.j, r.k}), c.cell);
        if (c.pb == &singular) {
            EXPECT_EQ(r.pivot, 0.0);
        } else {
            EXPECT_TRUE(std::isnan(r.pivot));
        }
        EXPECT_EQ(lines[l + 2], " (k3d_iccg_pre)");
        l += 3;
    }
}

// Outputs of one solve.
struct Outcome {
    int iter = 0;
    int icode = -1;
    double abs = 0.0;
    double rel = 0.0;
};

Outcome run_iccg(const PoissonProblem& pb, Prepared& p, Array<double, 1>& b, double abs_tol,
                 double rel_tol, double cells, int limit, const std::vector<int>& received = {}) {
    const ut::SolverBox& bx = pb.box;
    Array<int, 1> lstrcv({Extent{1, std::max<int>(1, static_cast<int>(received.size()))}}, 0);
    for (std::size_t l = 0; l < received.size(); ++l) {
        lstrcv(static_cast<int>(l) + 1) = received[l];
    }
    Outcome o;
    o.abs = abs_tol;
    o.rel = rel_tol;
    o.iter = limit;
    ut::k3d_iccg(bx.n, bx.m, bx.s2, bx.s3, bx.s4, bx.s5, ut::as_rows(p.aprs.cview(), bx), b.view(),
                 o.abs, o.rel, cells, o.iter, o.icode, bx.mx + bx.my + bx.mz, bx.mx * bx.my * bx.mz,
                 pb.lhypln.cview(), pb.icelhp.cview(), lstrcv.extent(0),
                 static_cast<int>(received.size()), lstrcv.cview(), p.work, one_process, no_lists);
    return o;
}

// A scaled right-hand side for the solution `x` (random on the fluid cells, 0 elsewhere):
// b = dscl * (A x) on the interior rows, 0 on the other rows of the span, a sentinel outside.
struct Manufactured {
    Array<double, 3> x;
    Array<double, 1> b;
};
constexpr double outside = 123.0;

Manufactured manufacture(const PoissonProblem& pb, const Prepared& p, unsigned seed) {
    const ut::SolverBox& bx = pb.box;
    Manufactured mf{Array<double, 3>(bx.box(), 0.0), Array<double, 1>(bx.rows(), outside)};
    std::mt19937_64 gen(seed);
    for (int k = 1; k <= bx.mz; ++k) {
        for (int j = 1; j <= bx.my; ++j) {
            for (int i = 1; i <= bx.mx; ++i) {
                if (pb.fluid(i, j, k)) {
                    mf.x(i, j, k) = static_cast<double>(gen() >> 11) * 0x1.0p-53 - 0.5;
                }
            }
        }
    }
    Array<double, 3> ax(bx.box(), 0.0);
    uttest::face_product(pb, mf.x, ax);
    for (int r = 1; r <= bx.n; ++r) {
        mf.b(r) = 0.0;
    }
    for (int k = 1; k <= bx.mz; ++k) {
        for (int j = 1; j <= bx.my; ++j) {
            for (int i = 1; i <= bx.mx; ++i) {
                mf.b(bx.row(i, j, k)) = p.dscl(i, j, k) * ax(i, j, k);
            }
        }
    }
    return mf;
}

// A box of fluid cells whose face coefficients differ four-fold from column to column, as
// between the wake of a building and the free stream: x and z faces 1, y faces 4 in the
// columns i = 2, 5, 8, .. and 1 in the others, and one fixed-correction face of 1 on the
// upper x face of the last cell. After the scaling to a unit diagonal the modified factor
// meets pivots <= 0 (3 x 2 x 1: -0.189 at gsfcg 0.95, -0.730 at 1.0); the plain one does not
// (every pivot of 3 x 2 x 1 at least 0.404).
PoissonProblem contrast_problem(int mx, int my, int mz) {
    PoissonSetup s{};
    s.mx = mx, s.my = my, s.mz = mz;
    PoissonProblem pb = make_poisson(s);
    for (auto* cf : {&pb.cfx, &pb.cfy, &pb.cfz}) {
        cf->fill(0.0);
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                pb.cfx(i, j, k) = i < mx ? 1.0 : 0.0;
                pb.cfy(i, j, k) = j < my ? (i % 3 == 2 ? 4.0 : 1.0) : 0.0;
                pb.cfz(i, j, k) = k < mz ? 1.0 : 0.0;
            }
        }
    }
    pb.cfx(mx, my, mz) = 1.0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                pb.aprs(i, j, k, 1) = pb.cfx(i - 1, j, k) + pb.cfx(i, j, k) + pb.cfy(i, j - 1, k) +
                                      pb.cfy(i, j, k) + pb.cfz(i, j, k - 1) + pb.cfz(i, j, k);
                pb.aprs(i, j, k, 2) = -pb.cfx(i - 1, j, k);
                pb.aprs(i, j, k, 3) = -pb.cfy(i, j - 1, k);
                pb.aprs(i, j, k, 4) = -pb.cfz(i, j, k - 1);
            }
        }
    }
    return pb;
}

class IccgPreContrast : public uttest::LogFileTest {};

TEST_F(IccgPreContrast, ModifiedFactorWithAPivotBelowZeroGivesWayToThePlainOne) {
    const PoissonProblem pb = contrast_problem(3, 2, 1);
    const Factor plain = reference_factor(pb, 0.0);
    struct Case {
        double gsfcg;
        double pivot; // the modified factor's pivot at (3, 2, 1); 0: none below zero
    };
    const Case cases[] = {{0.95, -0.189}, {1.0, -0.730}, {0.0, 0.0}};
    std::vector<std::string> warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gsfcg);
        Prepared p = prepare(pb, c.gsfcg, {}, {log_unit, 8});
        ASSERT_EQ(p.ierr, 0);
        EXPECT_EQ(uttest::bits_of(rows_of(pb, p.aprs)), uttest::bits_of(plain.a));
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                EXPECT_GT(p.aprs(i, j, 1, 1), 0.0);
                EXPECT_GE(1.0 / p.aprs(i, j, 1, 1), 0.404) << i << " " << j;
            }
        }
        // A second step of the same run takes the plain factor again without a word.
        Array<double, 4> again = pb.aprs;
        int ierr = -1;
        ut::k3d_iccg_pre(3, 2, 1, again.view(), p.dscl.view(), pb.lhypln.cview(), pb.icelhp.cview(),
                         c.gsfcg, p.work, one_process, no_lists, {log_unit, 9}, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(uttest::bits_of(again), uttest::bits_of(p.aprs));
        // The solve with it converges to the manufactured solution.
        Manufactured mf = manufacture(pb, p, 5);
        const Outcome o = run_iccg(pb, p, mf.b, 0.0, 1e-12, pb.nfluid, 50);
        EXPECT_EQ(o.icode, 0);
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                EXPECT_NEAR(mf.b(pb.row(i, j, 1)) * p.dscl(i, j, 1), mf.x(i, j, 1), 1e-10);
            }
        }
    }
    // One warning per run (each case is a run of its own here), naming the step, the first
    // cell whose pivot fell to zero or below, and that pivot.
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(
            lines[c].rfind(
                " %%% warning : pivot <= 0 of the modified incomplete factor (k3d_iccg_pre);", 0),
            0u)
            << lines[c];
        const PivotReport r = pivot_report(lines[c]);
        EXPECT_EQ(r.iter, 8);
        EXPECT_EQ((std::array<int, 3>{r.i, r.j, r.k}), (std::array<int, 3>{3, 2, 1}));
        EXPECT_NEAR(r.pivot, cases[c].pivot, 5e-4);
    }
}

TEST(Iccg, SolvesManufacturedProblems) {
    for (const auto& setup : small_problems()) {
        for (const double gsfcg : {0.0, 1.0}) {
            SCOPED_TRACE(name_of(setup) + " gsfcg " + std::to_string(gsfcg));
            const PoissonProblem pb = make_poisson(setup);
            Prepared p = prepare(pb, gsfcg);
            Manufactured mf = manufacture(pb, p, 17);
            const Outcome o = run_iccg(pb, p, mf.b, 0.0, 1e-12, pb.nfluid, 200);
            EXPECT_EQ(o.icode, 0);
            EXPECT_GE(o.iter, 1);
            EXPECT_LE(o.iter, pb.nfluid + 1);
            EXPECT_LE(o.rel, 1e-12);
            const ut::SolverBox& bx = pb.box;
            for (int k = 1; k <= bx.mz; ++k) {
                for (int j = 1; j <= bx.my; ++j) {
                    for (int i = 1; i <= bx.mx; ++i) {
                        const double xs = mf.b(bx.row(i, j, k)) * p.dscl(i, j, k);
                        EXPECT_NEAR(xs, mf.x(i, j, k), 1e-9) << i << " " << j << " " << k;
                    }
                }
            }
            // Ghost rows of the span stay 0; rows outside the span are not touched.
            int ghost_rows = 0;
            for (int r = 1 - bx.m; r <= bx.n + bx.m; ++r) {
                const int offset = r + bx.s3 + bx.s4; // of the row from cell (0,0,0)
                const int i = offset % bx.s3;
                const int j = (offset / bx.s3) % (bx.my + 2);
                if (r < 1 || r > bx.n) {
                    EXPECT_EQ(mf.b(r), outside) << r;
                } else if (i == 0 || i == bx.mx + 1 || j == 0 || j == bx.my + 1) {
                    EXPECT_EQ(mf.b(r), 0.0) << r;
                    ++ghost_rows;
                }
            }
            EXPECT_EQ(ghost_rows, bx.n - bx.mx * bx.my * bx.mz);
        }
    }
}

// Conjugate gradients with the preconditioner swept hyperplane by hyperplane, the steps
// numbered as the method is defined; every expression is written as in the solver (the link
// sums of the sweeps from plane 5 down to plane 2).
Outcome reference_cg(const PoissonProblem& pb, const Prepared& prep, Array<double, 1>& b,
                     double abs_tol, double rel_tol, double cells, int limit) {
    const ut::SolverBox& bx = pb.box;
    const int n = bx.n, s2 = bx.s2, s3 = bx.s3, s4 = bx.s4, s5 = bx.s5;
    const int nhp = bx.mx + bx.my + bx.mz;
    const Array<double, 2> a = rows_of(pb, prep.aprs);
    Array<double, 1> x(bx.rows(), 0.0), r(bx.rows(), 0.0), p(bx.rows(), 0.0), q(bx.rows(), 0.0);
    const auto product = [&](const Array<double, 1>& v, int i) {
        return v(i) + a(i, 2) * v(i - s2) + a(i + s2, 2) * v(i + s2) + a(i, 3) * v(i - s3) +
               a(i + s3, 3) * v(i + s3) + a(i, 4) * v(i - s4) + a(i + s4, 4) * v(i + s4) +
               a(i, 5) * v(i - s5) + a(i + s5, 5) * v(i + s5);
    };
    const auto norm = [&](const Array<double, 1>& v) {
        if (cells >= 0.5) {
            double s = 0.0;
            for (int i = 1; i <= n; ++i) {
                s += v(i) * v(i);
            }
            return std::sqrt(s / cells);
        }
        double vmax = 0.0;
        for (int i = 1; i <= n; ++i) {
            vmax = std::max(vmax, std::fabs(v(i)));
        }
        return vmax;
    };
    const auto precondition = [&](const Array<double, 1>& rr, Array<double, 1>& z) {
        for (int hp = 3; hp <= nhp; ++hp) {
            for_hyperplane(pb, hp, [&](int c) {
                z(c) = (rr(c) - (a(c, 5) * z(c - s5) + a(c, 4) * z(c - s4) + a(c, 3) * z(c - s3) +
                                 a(c, 2) * z(c - s2))) *
                       a(c, 1);
            });
        }
        double rho = 0.0;
        for (int hp = nhp; hp >= 3; --hp) {
            for_hyperplane(pb, hp, [&](int c) {
                z(c) = z(c) - a(c, 1) * (a(c + s5, 5) * z(c + s5) + a(c + s4, 4) * z(c + s4) +
                                         a(c + s3, 3) * z(c + s3) + a(c + s2, 2) * z(c + s2));
                rho += z(c) * rr(c);
            });
        }
        return rho;
    };

    Outcome o;
    o.icode = 0;
    const double b0 = norm(b);
    if (b0 <= abs_tol) {
        for (int i = 1; i <= n; ++i) {
            b(i) = 0.0;
        }
        o.abs = o.rel = b0;
        return o;
    }
    const double tau = std::max(abs_tol, rel_tol * b0);
    int k = 1;
    bool breakdown = false;
    double rho = 0.0, rn = 0.0;
    int step = 4;
    while (step != 10) {
        if (step == 4) {
            for (int i = 1; i <= n; ++i) {
                r(i) = b(i) - product(x, i);
            }
            rn = norm(r);
            step = rn <= tau ? 10 : 5;
            if (step == 5) {
                rho = precondition(r, p);
            }
        } else if (step == 5) {
            if (rho != 0.0 && !breakdown) {
                step = 6;
                continue;
            }
            for (int i = 1; i <= n; ++i) {
                x(i) = x(i) + p(i);
            }
            o.iter = k + 1;
            breakdown = false;
            if (k < limit) {
                ++k;
                step = 4;
            } else {
                o.icode = 1;
                step = 10;
            }
        } else if (step == 6) {
            o.iter = k;
            for (int i = 1; i <= n; ++i) {
                q(i) = product(p, i);
            }
            double sigma = 0.0;
            for (int i = 1; i <= n; ++i) {
                sigma += q(i) * p(i);
            }
            breakdown = true;
            if (sigma == 0.0) {
                step = 4;
                continue;
            }
            const double alpha = rho / sigma;
            for (int i = 1; i <= n; ++i) {
                x(i) = x(i) + alpha * p(i);
                r(i) = r(i) - alpha * q(i);
            }
            rn = norm(r);
            if (rn <= tau) {
                step = 10;
                continue;
            }
            const double rho_new = precondition(r, q);
            if (rho_new == 0.0) {
                step = 4;
                continue;
            }
            const double beta = rho_new / rho;
            rho = rho_new;
            for (int i = 1; i <= n; ++i) {
                p(i) = q(i) + beta * p(i);
            }
            o.iter = k + 1;
            if (k == limit) {
                o.icode = 1;
                step = 10;
            } else {
                ++k;
            }
        }
    }
    o.abs = rn;
    o.rel = rn / b0;
    for (int i = 1; i <= n; ++i) {
        b(i) = x(i);
    }
    return o;
}

TEST(Iccg, NaturalOrderSweepsMatchHyperplaneOrderBitForBit) {
    for (const auto& setup : small_problems()) {
        for (const int limit : {3, 200}) {
            SCOPED_TRACE(name_of(setup) + " limit " + std::to_string(limit));
            const PoissonProblem pb = make_poisson(setup);
            Prepared p = prepare(pb, 0.97);
            Manufactured mf = manufacture(pb, p, 5);
            Array<double, 1> b_ref = mf.b;
            const Outcome got = run_iccg(pb, p, mf.b, 1e-30, 1e-13, pb.nfluid, limit);
            const Outcome ref = reference_cg(pb, p, b_ref, 1e-30, 1e-13, pb.nfluid, limit);
            EXPECT_EQ(got.iter, ref.iter);
            EXPECT_EQ(got.icode, ref.icode);
            EXPECT_EQ(got.abs, ref.abs);
            EXPECT_EQ(got.rel, ref.rel);
            int differences = 0;
            for (int r = 1; r <= pb.box.n; ++r) {
                differences += mf.b(r) != b_ref(r);
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

bool same_bits(double u, double v) {
    return std::memcmp(&u, &v, sizeof(double)) == 0;
}

// The upper ghost layers carry the links of the domain faces, as the matrix builder stores
// them (the halo exchange couples the neighbouring block through them): with a fixed
// correction on those faces (wall > 0) the ghost rows take part in the products.
void link_upper_ghost_layers(PoissonProblem& pb) {
    const int mx = pb.setup.mx, my = pb.setup.my, mz = pb.setup.mz;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            pb.aprs(mx + 1, j, k, 2) = -pb.cfx(mx, j, k);
        }
    }
    for (int k = 1; k <= mz && !pb.setup.periodic_y; ++k) {
        for (int i = 1; i <= mx; ++i) {
            pb.aprs(i, my + 1, k, 3) = -pb.cfy(i, my, k);
        }
    }
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            pb.aprs(i, j, mz + 1, 4) = -pb.cfz(i, j, mz);
        }
    }
}

// Every loop form: all rows of the span or the cell rows only, every plane or the nonzero
// planes only, the vector loops row by row or two rows at once, one to four lines per sweep,
// side by side or each trailing the one before by one or two rows. The sweeps do not depend
// on the vector loops' form, so the lines are combined with row pairs only. The forms that
// visit the cell rows with the nonzero planes run the skewed blocks where a box allows them
// (8-wide products with row pairs); two forms keep the other sweeps there.
std::vector<ut::IccgLoops> loop_forms() {
    std::vector<ut::IccgLoops> v;
    for (const bool cell_rows : {false, true}) {
        for (const bool skip : {false, true}) {
            v.push_back({cell_rows, skip, 1, 0, false, false, 1});
            v.push_back({cell_rows, skip, 1, 0, true, false, 1});
            v.push_back({cell_rows, skip, 1, 0, false, true, 1});
            for (const int lines : {2, 3, 4}) {
                for (const int skew : {0, 1, 2}) {
                    v.push_back({cell_rows, skip, lines, skew, true, true, 1});
                }
            }
            for (const int planes : {2, 3, 4}) {
                v.push_back({cell_rows, skip, 1, 0, true, true, planes});
                v.push_back({cell_rows, skip, 3, 1, false, false, planes});
            }
        }
    }
    // The other sweeps where the skewed blocks would run.
    v.push_back({true, true, 2, 1, true, true, 1, false});
    v.push_back({true, true, 1, 0, true, true, 2, false});
    return v;
}

std::string name_of(const ut::IccgLoops& f) {
    return std::string(f.cell_rows ? " cell rows" : " span") +
           (f.skip_zero_planes ? " nonzero planes" : " all planes") +
           (f.row_pairs ? " row pairs" : " single rows") +
           (f.fused_update ? " fused update" : " separate update") + " lines " +
           std::to_string(f.sweep_lines) + " skew " + std::to_string(f.sweep_skew) + " planes " +
           std::to_string(f.sweep_planes) + (f.skewed_blocks ? "" : " not skewed");
}

// Problems for the loop forms: the small ones, boxes with runs of equal length for the
// interleaved sweeps (with and without obstacles that break them), and linked ghost layers.
struct FormProblem {
    PoissonProblem pb;
    std::string name;
    std::vector<int> limits{3, 200};
    double gsfcg = 0.97;
    ut::IccgPreLog log{};
};
std::vector<FormProblem> form_problems() {
    std::vector<FormProblem> v;
    for (const auto& s : small_problems()) {
        v.push_back({make_poisson(s), name_of(s)});
    }
    PoissonSetup cube{};
    cube.mx = 6, cube.my = 5, cube.mz = 4, cube.wall = 0.7, cube.vary = true;
    v.push_back({make_poisson(cube), name_of(cube)});
    cube.solid = {{3, 2, 2}, {1, 5, 1}, {6, 1, 4}, {2, 3, 3}};
    v.push_back({make_poisson(cube), name_of(cube)});
    cube.periodic_y = true;
    v.push_back({make_poisson(cube), name_of(cube)});
    PoissonSetup cavity{}; // a two-dimensional cavity: one cell in y
    cavity.mx = 9, cavity.my = 1, cavity.mz = 7, cavity.wall = 0.6, cavity.vary = true;
    v.push_back({make_poisson(cavity), name_of(cavity)});
    PoissonSetup column{};
    column.mx = 1, column.my = 6, column.mz = 5, column.wall = 0.3, column.vary = true;
    v.push_back({make_poisson(column), name_of(column)});
    // Boxes of fluid cells only with at least eight lines in y, for the skewed blocks: one
    // full block, a full block and a part of one, lines shorter than a block's eight steps;
    // and boxes that the skewed blocks must leave to the other sweeps: with obstacles, with
    // periodic y, with linked ghost layers (below).
    for (const std::array<int, 3> n : {std::array<int, 3>{11, 8, 4}, std::array<int, 3>{10, 13, 3},
                                       std::array<int, 3>{5, 9, 3}}) {
        PoissonSetup box{};
        box.mx = n[0], box.my = n[1], box.mz = n[2], box.wall = 0.6, box.vary = true;
        v.push_back({make_poisson(box), name_of(box)});
    }
    PoissonSetup blocked{};
    blocked.mx = 9, blocked.my = 10, blocked.mz = 3, blocked.wall = 0.4, blocked.vary = true;
    blocked.solid = {{4, 9, 2}, {9, 1, 1}};
    v.push_back({make_poisson(blocked), name_of(blocked)});
    blocked.solid.clear();
    blocked.periodic_y = true;
    v.push_back({make_poisson(blocked), name_of(blocked)});
    PoissonSetup eight{};
    eight.mx = 11, eight.my = 8, eight.mz = 4, eight.wall = 0.6, eight.vary = true;
    for (const std::size_t c : {std::size_t{0}, std::size_t{5}, std::size_t{7}, std::size_t{8}}) {
        // The ghost rows are not preconditioned: a few iterations only (the solve is not
        // meant to converge on this system, and skipped rows agree only while it is finite).
        FormProblem f{make_poisson(c < 7    ? small_problems()[c]
                                   : c == 7 ? cube
                                            : eight),
                      "",
                      {1, 3, 6},
                      0.0};
        link_upper_ghost_layers(f.pb);
        f.name = name_of(f.pb.setup) + " linked ghosts";
        v.push_back(std::move(f));
    }
    return v;
}

// The reference solve (the whole span and the hyperplane sweeps, every plane, as the solver
// was first written) of one right-hand side.
struct Reference {
    Outcome o;
    Array<double, 1> b;
};
Reference reference_solve(const FormProblem& fp, const Array<double, 1>& rhs, int limit) {
    Prepared p = prepare(fp.pb, fp.gsfcg, {}, fp.log);
    Reference ref{{}, rhs};
    ref.o = reference_cg(fp.pb, p, ref.b, 1e-30, 1e-13, fp.pb.nfluid, limit);
    return ref;
}

// Solves with one form and expects the reference's bits everywhere.
void expect_form_matches_reference(const FormProblem& fp, const ut::IccgLoops& form,
                                   const Array<double, 1>& rhs, int limit, const Reference& ref) {
    const PoissonProblem& pb = fp.pb;
    Prepared p = prepare(pb, fp.gsfcg, form, fp.log);
    Array<double, 1> b_got = rhs;
    const Outcome got = run_iccg(pb, p, b_got, 1e-30, 1e-13, pb.nfluid, limit);
    EXPECT_EQ(got.iter, ref.o.iter);
    EXPECT_EQ(got.icode, ref.o.icode);
    EXPECT_TRUE(same_bits(got.abs, ref.o.abs)) << got.abs << " " << ref.o.abs;
    EXPECT_TRUE(same_bits(got.rel, ref.o.rel)) << got.rel << " " << ref.o.rel;
    int differences = 0;
    for (int r = 1 - pb.box.m; r <= pb.box.n + pb.box.m; ++r) {
        differences += !same_bits(b_got(r), ref.b(r));
    }
    EXPECT_EQ(differences, 0);
}

// Every form on the right-hand sides given, against one reference solve each.
void expect_forms_match_reference(const FormProblem& fp,
                                  const std::vector<const Array<double, 1>*>& rhs,
                                  const std::vector<int>& limits) {
    for (const int limit : limits) {
        for (std::size_t c = 0; c < rhs.size(); ++c) {
            const Reference ref = reference_solve(fp, *rhs[c], limit);
            for (const auto& form : loop_forms()) {
                SCOPED_TRACE(fp.name + name_of(form) + " limit " + std::to_string(limit) +
                             " right-hand side " + std::to_string(c));
                expect_form_matches_reference(fp, form, *rhs[c], limit, ref);
            }
        }
    }
}

TEST(Iccg, EveryLoopFormMatchesTheWholeSpanBitForBit) {
    for (const auto& fp : form_problems()) {
        // The scaled right-hand side of a random solution; the same with a value in a ghost
        // row of the span; signed zeros with one source, where sums of zeros meet -0.0.
        Prepared base = prepare(fp.pb, fp.gsfcg);
        const Manufactured mf = manufacture(fp.pb, base, 29);
        Array<double, 1> ghost_value = mf.b;
        const int ghost =
            fp.pb.row(0, 1, 1) > 0 ? fp.pb.row(0, 1, 1) : fp.pb.row(fp.pb.box.mx + 1, 1, 1);
        ghost_value(ghost) = 0.25;
        Array<double, 1> signed_zeros = mf.b;
        std::mt19937 gen(3);
        for (int r = 1; r <= fp.pb.box.n; ++r) {
            signed_zeros(r) = (gen() & 1u) != 0u ? -0.0 : 0.0;
        }
        signed_zeros(fp.pb.row(fp.pb.box.mx, fp.pb.box.my, fp.pb.box.mz)) = 1.0;
        expect_forms_match_reference(fp, {&mf.b, &ghost_value, &signed_zeros}, fp.limits);
    }
}

TEST_F(IccgPreContrast, PlainFactorInPlaceOfTheModifiedOneOnEveryLoopForm) {
    // Boxes of fluid cells only whose modified factor fails at gsfcg 0.95 (with eight lines
    // or more in y, so that the skewed blocks sweep them where the processor allows): every
    // loop form factors and solves with the plain factor, to the bits of the reference solve,
    // and the solve converges to the manufactured solution.
    for (const std::array<int, 3> n : {std::array<int, 3>{3, 8, 2}, std::array<int, 3>{7, 10, 3}}) {
        FormProblem fp{contrast_problem(n[0], n[1], n[2]),
                       "contrast " + std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" +
                           std::to_string(n[2]),
                       {3, 200},
                       0.95,
                       {log_unit, 1}};
        const Factor plain = reference_factor(fp.pb, 0.0);
        for (const auto& form : loop_forms()) {
            SCOPED_TRACE(fp.name + name_of(form));
            const Prepared p = prepare(fp.pb, fp.gsfcg, form, fp.log);
            ASSERT_EQ(p.ierr, 0);
            EXPECT_EQ(uttest::bits_of(rows_of(fp.pb, p.aprs)), uttest::bits_of(plain.a));
        }
        const Prepared base = prepare(fp.pb, fp.gsfcg, {}, fp.log);
        const Manufactured mf = manufacture(fp.pb, base, 31);
        const Reference ref = reference_solve(fp, mf.b, 200);
        ASSERT_EQ(ref.o.icode, 0);
        const ut::SolverBox& bx = fp.pb.box;
        for (int k = 1; k <= bx.mz; ++k) {
            for (int j = 1; j <= bx.my; ++j) {
                for (int i = 1; i <= bx.mx; ++i) {
                    EXPECT_NEAR(ref.b(bx.row(i, j, k)) * base.dscl(i, j, k), mf.x(i, j, k), 1e-9);
                }
            }
        }
        expect_forms_match_reference(fp, {&mf.b}, fp.limits);
    }
    const auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) {
        EXPECT_EQ(
            l.rfind(" %%% warning : pivot <= 0 of the modified incomplete factor (k3d_iccg_pre);",
                    0),
            0u)
            << l;
    }
}

TEST(Iccg, SignedZerosOfARegionWithoutSourceMatchTheWholeSpan) {
    // A plane of obstacles cuts the box in two; the source lies in the upper part. In the
    // lower part every value stays a zero whose sign comes from sums of zeros only (a cell
    // with a right-hand side of -0.0 and its lower neighbours at +0.0: the sum without the
    // zero planes gives -0.0 where the full sum gives +0.0, and the row is formed again with
    // every plane). Every form gives the reference's bits there too.
    PoissonSetup s{};
    s.mx = 3, s.my = 3, s.mz = 6, s.wall = 0.5, s.vary = true;
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            s.solid.push_back({i, j, 4});
        }
    }
    for (const bool periodic : {false, true}) {
        s.periodic_y = periodic;
        const FormProblem fp{make_poisson(s), name_of(s)};
        const PoissonProblem& pb = fp.pb;
        Array<double, 1> rhs(pb.box.rows(), 0.0);
        rhs(pb.row(2, 2, 2)) = -0.0;
        rhs(pb.row(2, 2, 6)) = 1.0;
        Array<double, 1> mixed = rhs;
        std::mt19937 gen(7);
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) {
                for (int i = 1; i <= 3; ++i) {
                    mixed(pb.row(i, j, k)) = (gen() & 1u) != 0u ? -0.0 : 0.0;
                }
            }
        }
        expect_forms_match_reference(fp, {&rhs, &mixed}, {1, 2, 50});
    }
}

TEST(Iccg, SignedZerosInSkewedBlocksMatchTheWholeSpan) {
    // Boxes of fluid cells only, swept in skewed blocks of eight lines: signed zeros fill the
    // right-hand side apart from a single source at the top or at the bottom, so that the
    // lanes of the vector steps and of the steps taken lane by lane meet sums of zeros.
    for (const std::array<int, 3> n :
         {std::array<int, 3>{12, 9, 5}, std::array<int, 3>{6, 16, 4}}) {
        PoissonSetup s{};
        s.mx = n[0], s.my = n[1], s.mz = n[2], s.wall = 0.5, s.vary = true;
        const FormProblem fp{make_poisson(s), name_of(s)};
        const PoissonProblem& pb = fp.pb;
        std::vector<Array<double, 1>> rhs;
        for (const bool source_on_top : {true, false}) {
            Array<double, 1> b(pb.box.rows(), 0.0);
            std::mt19937 gen(source_on_top ? 5 : 11);
            for (int k = 1; k <= s.mz; ++k) {
                for (int j = 1; j <= s.my; ++j) {
                    for (int i = 1; i <= s.mx; ++i) {
                        b(pb.row(i, j, k)) = (gen() & 1u) != 0u ? -0.0 : 0.0;
                    }
                }
            }
            b(source_on_top ? pb.row(s.mx, s.my, s.mz) : pb.row(1, 1, 1)) = 1.0;
            rhs.push_back(b);
        }
        expect_forms_match_reference(fp, {&rhs[0], &rhs[1]}, {1, 2, 50});
    }
}

TEST(Iccg, SweepLinesChosenBySize) {
    // Four lines per sweep, each two rows behind the one before, in small boxes, two lines
    // side by side up to 400000 rows, one line beyond, there with lines of two planes together
    // in a box of more than one cell in y and z; a box on either side of each choice solves to
    // the same bits as one line over the whole span.
    struct Case {
        int mx, my, mz, lines, skew, plane_groups;
    };
    // Two-dimensional boxes (about three rows per cell) on either side of 100000 and of
    // 400000 rows; three-dimensional ones on either side of 400000 rows.
    const Case cases[] = {{130, 1, 250, 4, 2, 0},  {130, 1, 260, 2, 0, 0}, {130, 1, 1010, 2, 0, 0},
                          {130, 1, 1030, 1, 0, 0}, {78, 78, 62, 2, 0, 0},  {78, 78, 66, 1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mx) + "x" + std::to_string(c.my) + "x" +
                     std::to_string(c.mz));
        PoissonSetup s{};
        s.mx = c.mx, s.my = c.my, s.mz = c.mz, s.vary = true, s.fix = {1, 1, 1};
        const PoissonProblem pb = make_poisson(s);
        Prepared by_size = prepare(pb, 0.0);
        EXPECT_EQ(
            *std::max_element(by_size.work.groups.count.begin(), by_size.work.groups.count.end()),
            c.lines);
        EXPECT_EQ(by_size.work.groups.skew, c.skew);
        const auto& planes = by_size.work.plane_lines.count;
        EXPECT_EQ(planes.empty() ? 0 : *std::max_element(planes.begin(), planes.end()),
                  c.plane_groups);
        Prepared whole = prepare(pb, 0.0, {false, false, 1, 0, false, false, 1});
        const Manufactured mf = manufacture(pb, by_size, 41);
        Array<double, 1> b1 = mf.b, b2 = mf.b;
        const Outcome o1 = run_iccg(pb, by_size, b1, 0.0, 1e-12, pb.nfluid, 2);
        const Outcome o2 = run_iccg(pb, whole, b2, 0.0, 1e-12, pb.nfluid, 2);
        EXPECT_EQ(o1.iter, o2.iter);
        EXPECT_TRUE(same_bits(o1.abs, o2.abs));
        EXPECT_EQ(std::memcmp(b1.flat().data(), b2.flat().data(), b1.size() * sizeof(double)), 0);
    }
}

TEST(Iccg, ZeroRightHandSideReturnsAtOnce) {
    const PoissonProblem pb = make_poisson(small_problems()[1]);
    Prepared p = prepare(pb, 1.0);
    Array<double, 1> b(pb.box.rows(), outside);
    for (int r = 1; r <= pb.box.n; ++r) {
        b(r) = 0.0;
    }
    const Outcome o = run_iccg(pb, p, b, 0.0, 1e-8, pb.nfluid, 50);
    EXPECT_EQ(o.iter, 0);
    EXPECT_EQ(o.icode, 0);
    EXPECT_EQ(o.abs, 0.0);
    EXPECT_EQ(o.rel, 0.0);
    for (int r = 1 - pb.box.m; r <= pb.box.n + pb.box.m; ++r) {
        ASSERT_EQ(b(r), r >= 1 && r <= pb.box.n ? 0.0 : outside) << r;
    }
}

// A right-hand side whose norm is not finite returns at once as not converged, with that norm as
// both errors and the right-hand side as it came: an infinite norm must not make the tolerance
// infinite and pass the zero start as the solution.
TEST(Iccg, RightHandSideNotFiniteIsNotConverged) {
    const PoissonProblem pb = make_poisson(small_problems()[1]);
    Prepared p = prepare(pb, 1.0);
    const Manufactured mf = manufacture(pb, p, 5);
    for (const double bad : {std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        SCOPED_TRACE(bad);
        Array<double, 1> b = mf.b;
        for (int r = 1; r <= pb.box.n; ++r) {
            b(r) = bad; // 1e300 overflows the sum of squares
        }
        const Array<double, 1> before = b;
        const Outcome o = run_iccg(pb, p, b, 1e-8, 1e-8, pb.nfluid, 50);
        EXPECT_EQ(o.icode, 1);
        EXPECT_EQ(o.iter, 0);
        EXPECT_FALSE(std::isfinite(o.abs));
        EXPECT_FALSE(std::isfinite(o.rel));
        EXPECT_EQ(std::memcmp(b.flat().data(), before.flat().data(), b.size() * sizeof(double)), 0);
    }
}

TEST(Iccg, NormOfTheCellCountPassedIn) {
    // A right-hand side below the absolute tolerance returns the zero solution; both results
    // are then the initial norm: the root mean square over the cells passed in, or the
    // maximum norm for a count below 0.5.
    const PoissonProblem pb = make_poisson(small_problems()[1]);
    Prepared p = prepare(pb, 1.0);
    const Manufactured mf = manufacture(pb, p, 3);
    double sum = 0.0, vmax = 0.0;
    for (int r = 1; r <= pb.box.n; ++r) {
        sum += mf.b(r) * mf.b(r);
        vmax = std::max(vmax, std::fabs(mf.b(r)));
    }
    for (const double cells : {static_cast<double>(pb.nfluid), 7.0, 0.5, 0.49, 0.0}) {
        SCOPED_TRACE(cells);
        Array<double, 1> b = mf.b;
        const Outcome o = run_iccg(pb, p, b, 1e10, 1e-8, cells, 50);
        const double expected = cells >= 0.5 ? std::sqrt(sum / cells) : vmax;
        EXPECT_EQ(o.abs, expected);
        EXPECT_EQ(o.rel, expected);
        EXPECT_EQ(o.iter, 0);
        EXPECT_EQ(o.icode, 0);
        for (int r = 1; r <= pb.box.n; ++r) {
            ASSERT_EQ(b(r), 0.0);
        }
    }
    // The count scales the absolute result only; the iterations and the solution stay.
    Array<double, 1> b1 = mf.b, b4 = mf.b;
    const Outcome o1 = run_iccg(pb, p, b1, 0.0, 1e-10, pb.nfluid, 100);
    const Outcome o4 = run_iccg(pb, p, b4, 0.0, 1e-10, 4.0 * pb.nfluid, 100);
    EXPECT_EQ(o4.iter, o1.iter);
    EXPECT_EQ(o4.abs, o1.abs / 2.0);
    EXPECT_EQ(o4.rel, o1.rel);
    EXPECT_TRUE(std::equal(b1.flat().begin(), b1.flat().end(), b4.flat().begin()));
}

TEST(Iccg, IterationCountAndLimit) {
    const PoissonProblem pb = make_poisson(small_problems()[2]);
    Prepared p = prepare(pb, 0.0);
    const Manufactured mf = manufacture(pb, p, 11);
    const double tol = 1e-9; // purely relative: the absolute tolerance is 0
    double sum = 0.0;
    for (int r = 1; r <= pb.box.n; ++r) {
        sum += mf.b(r) * mf.b(r);
    }
    const double b0 = std::sqrt(sum / pb.nfluid);
    Array<double, 1> b = mf.b;
    const Outcome full = run_iccg(pb, p, b, 0.0, tol, pb.nfluid, 1000);
    ASSERT_EQ(full.icode, 0);
    const int n_it = full.iter;
    ASSERT_GE(n_it, 4);
    EXPECT_LE(full.rel, tol);
    struct Case {
        int limit, iter, icode;
    };
    const Case cases[] = {{n_it, n_it, 0}, {n_it - 1, n_it, 1}, {2, 3, 1}, {1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Array<double, 1> bl = mf.b;
        const Outcome o = run_iccg(pb, p, bl, 0.0, tol, pb.nfluid, c.limit);
        EXPECT_EQ(o.iter, c.iter);
        EXPECT_EQ(o.icode, c.icode);
        if (c.icode == 0) {
            EXPECT_EQ(o.rel, full.rel);
        } else {
            EXPECT_GT(o.rel, tol);
        }
        EXPECT_EQ(o.rel, o.abs / b0);
    }
}

TEST(Iccg, ReceivedRowsStayOutOfTheIteration) {
    // One process has no neighbour, but the receive list works the same: a value in a listed
    // ghost row enters neither the residual nor the solution.
    const PoissonProblem pb = make_poisson(small_problems()[0]);
    Prepared p = prepare(pb, 1.0);
    const Manufactured mf = manufacture(pb, p, 23);
    Array<double, 1> plain = mf.b;
    const Outcome o_plain = run_iccg(pb, p, plain, 0.0, 1e-10, pb.nfluid, 100);
    const std::vector<int> received{pb.row(pb.box.mx + 1, 1, 1), pb.row(0, 2, 3)};
    Array<double, 1> with_ghosts = mf.b;
    for (const int r : received) {
        with_ghosts(r) = 5.0;
    }
    const Outcome o = run_iccg(pb, p, with_ghosts, 0.0, 1e-10, pb.nfluid, 100, received);
    EXPECT_EQ(o.icode, 0);
    EXPECT_EQ(o.iter, o_plain.iter);
    EXPECT_EQ(o.abs, o_plain.abs);
    EXPECT_TRUE(std::equal(plain.flat().begin(), plain.flat().end(), with_ghosts.flat().begin()));
}

TEST(Iccg, BreakdownTakesOnePlainStepPerIteration) {
    // Two cells joined by a unit link on the unit diagonal: A = [1 -1; -1 1] is singular, and
    // with unit pivots the source (0, 1) is preconditioned to the null vector (1, 1). Every
    // conjugate-gradient step meets sigma = 0, restarts and takes one plain step x += (1, 1),
    // counted as an iteration, until the limit.
    PoissonSetup s{};
    s.mx = 1, s.my = 1, s.mz = 2;
    const PoissonProblem pb = make_poisson(s);
    Prepared p;
    p.aprs.resize(pb.box.box(5), 0.0);
    p.work.create(pb.box, pb.lhypln.cview(), pb.icelhp.cview());
    const int r1 = pb.row(1, 1, 1), r2 = pb.row(1, 1, 2);
    p.aprs(1, 1, 1, 1) = 1.0;
    p.aprs(1, 1, 2, 1) = 1.0;
    p.aprs(1, 1, 2, 4) = -1.0;
    for (const int limit : {1, 3}) {
        SCOPED_TRACE(limit);
        Array<double, 1> b(pb.box.rows(), 0.0);
        b(r2) = 1.0;
        const Outcome o = run_iccg(pb, p, b, 0.0, 1e-8, 2.0, limit);
        EXPECT_EQ(o.iter, limit + 1);
        EXPECT_EQ(o.icode, 1);
        EXPECT_EQ(b(r1), limit);
        EXPECT_EQ(b(r2), limit);
        EXPECT_EQ(o.abs, std::sqrt(0.5)); // the residual stays (0, 1)
    }
    // A source on a non-fluid row only: nothing reaches the fluid cells, rho = 0 at once,
    // and the plain steps change nothing.
    const PoissonProblem obst = make_poisson(small_problems()[1]);
    Prepared q = prepare(obst, 1.0);
    Array<double, 1> b(obst.box.rows(), 0.0);
    b(obst.row(2, 1, 1)) = 1.0; // an obstacle
    const Outcome o = run_iccg(obst, q, b, 0.0, 1e-8, obst.nfluid, 4);
    EXPECT_EQ(o.iter, 5);
    EXPECT_EQ(o.icode, 1);
    EXPECT_EQ(o.rel, 1.0);
    for (int r = 1; r <= obst.box.n; ++r) {
        ASSERT_EQ(b(r), 0.0);
    }
}

using IccgDeathTest = ::testing::Test;

TEST_F(IccgDeathTest, InterfaceErrorsStop999) {
    const PoissonProblem pb = make_poisson(small_problems()[0]);
    const ut::SolverBox& bx = pb.box;
    struct Case {
        int s2, s3, s4, s5, m;
        double abs, rel;
        int limit;
        const char* number;
    };
    const Case cases[] = {
        {2, 1, bx.s4, bx.s5, bx.m, 0.0, 1e-8, 10, "-1-"},         // s2 > s3
        {1, bx.s4 + 1, bx.s4, bx.s5, bx.m, 0.0, 1e-8, 10, "-1-"}, // s3 > s4
        {1, bx.s3, bx.m + 1, bx.s5, bx.m, 0.0, 1e-8, 10, "-1-"},  // s4 > m
        {1, bx.s3, bx.s4, 0, bx.m, 0.0, 1e-8, 10, "-2-"},
        {1, bx.s3, bx.s4, bx.s4, bx.m, 0.0, 1e-8, 10, "-2-"},
        {1, bx.s3, bx.s4, bx.s5, bx.m, 0.0, 0.0, 10, "-3-"},
        {1, bx.s3, bx.s4, bx.s5, bx.m, -1.0, -1e-8, 10, "-3-"},
        {1, bx.s3, bx.s4, bx.s5, bx.m, 0.0, 1e-8, 0, "-4-"},
        {2, 1, bx.s4, 0, bx.m, 0.0, 0.0, 0, "-1-"}, // the first failing check is reported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Prepared p;
        p.aprs = pb.aprs;
        p.work.create(bx, pb.lhypln.cview(), pb.icelhp.cview());
        Array<double, 1> b(bx.rows(), 1.0);
        Array<int, 1> lstrcv({Extent{1, 1}}, 0);
        const auto call = [&] {
            double abs_tol = c.abs;
            double rel_tol = c.rel;
            int iter = c.limit;
            int icode = 0;
            ut::k3d_iccg(bx.n, c.m, c.s2, c.s3, c.s4, c.s5, ut::as_rows(p.aprs.cview(), bx),
                         b.view(), abs_tol, rel_tol, 1.0, iter, icode, bx.mx + bx.my + bx.mz, 0,
                         pb.lhypln.cview(), pb.icelhp.cview(), 1, 0, lstrcv.cview(), p.work,
                         one_process, no_lists);
        };
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                call();
            },
            ::testing::ExitedWithCode(231),
            std::string(" ### interface error ") + c.number + " \\(k3d_iccg\\)\n(.|\n)*STOP 999");
    }
}

} // namespace
