#include "transport/k3d_imdqdt.hpp"

#include "boundary/bc_text.hpp"
#include "mass_flux_box.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ut::Array;

// All inputs of one implicit step on a small box: every cell in the system, faces open,
// fractions, factors and density 1, no flux, no diffusivity, diagonal 1; uneven widths per
// direction; a tolerance tight enough to compare with direct solves.
struct Step {
    int mx, my, mz, ngx, ngy, ngz;
    int ncomp;
    Array<double, 2> xg, yg, zg;
    Array<int, 3> flag, sxf, syf, szf;
    Array<double, 3> diag, d1, d2, rho, gfx, gfy, gfz, rgmx, rgmy, rgmz, x;
    Array<double, 4> fx, fy, fz, r;
    Array<int, 1> icelhp;
    Array<int, 2> lhypln;
    ut::RunControl rc;
    ut::BoundaryTable tb{8};
    ut::ProcessData pd;
    ut::k3d_module_dc1::CellLists dc1;
    ut::ImdqdtWork work;
    int lunstdy = 0;

    Step(int nx, int ny, int nz, int nc = 1)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0),
          ncomp(nc), xg(table(nx)), yg(table(ny)), zg(table(nz)), flag(box(), 1), sxf(box(), 1),
          syf(box(), 1), szf(box(), 1), diag(box(), 1.0), d1(box(), 0.0), d2(box(), 0.0),
          rho(box(), 1.0), gfx(box(), 1.0), gfy(box(), 1.0), gfz(box(), 1.0), rgmx(box(), 1.0),
          rgmy(box(), 1.0), rgmz(box(), 1.0), x(box(), -3.0), fx(box(2), 0.0), fy(box(2), 0.0),
          fz(box(2), 0.0), r(box(nc), 0.0) {
        uttest::FlowBox::set_widths(xg, [](int i) { return 1.0 + 0.25 * ((i + 8) % 3); });
        uttest::FlowBox::set_widths(yg, [](int j) { return 0.5 + 0.125 * ((j + 8) % 4); });
        uttest::FlowBox::set_widths(zg, [](int k) { return 2.0 - 0.5 * ((k + 8) % 2); });
        for (const int kind : {2, 3, 4, 5}) {
            rc.dtlim(1, kind) = 1.0e30; // no relaxation
        }
        rc.itrbcg = 500;
        rc.epsbcg = 1.0e-14;
        rc.inrmbcg = 1;
    }

    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> box(int n) const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(n);
    }
    static Array<double, 2> table(int n) {
        return Array<double, 2>({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    }
    const Array<double, 2>& grid(int d) const { return d == 1 ? xg : d == 2 ? yg : zg; }
    Array<double, 4>& flux(int d) { return d == 1 ? fx : d == 2 ? fy : fz; }
    Array<int, 3>& faces(int d) { return d == 1 ? sxf : d == 2 ? syf : szf; }

    // Runs the step (hyperplane lists from the cell flag); returns ierr.
    int run(int unit, int kind = 3, int comp = 0, int ldif = 1, int level = 2) {
        icelhp.resize({ut::Extent{1, mx * my * mz}}, 0);
        lhypln.resize({ut::Extent{1, mx + my + mz}, ut::Extent{1, 2}}, 0);
        ut::sld_list_hypln(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                           std::min({mx * my, my * mz, mz * mx}), flag.cview(), icelhp.view(),
                           lhypln.view());
        const ut::ImdqdtContext ctx{rc,           static_cast<double>(mx * my * mz),
                                    lunstdy,      tb,
                                    rgmx.cview(), rgmy.cview(),
                                    rgmz.cview(), pd,
                                    dc1,          unit,
                                    unit};
        int ierr = -1;
        ut::k3d_imdqdt(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, level, ncomp, kind, comp, ldif,
                       flag.cview(), sxf.cview(), syf.cview(), szf.cview(), lhypln.cview(),
                       icelhp.cview(), xg.cview(), yg.cview(), zg.cview(), diag.cview(), fx.cview(),
                       fy.cview(), fz.cview(), d1.cview(), d2.cview(), rho.cview(), gfx.cview(),
                       gfy.cview(), gfz.cview(), r.view(),
                       comp >= 1 ? x.view() : ut::View<double, 3>(), work, ctx, ierr);
        return ierr;
    }

    // The interior cell of a 1-D line along direction d at position p.
    static std::array<int, 3> at(int d, int p) {
        std::array<int, 3> c{1, 1, 1};
        c[static_cast<std::size_t>(d - 1)] = p;
        return c;
    }
    double& R(const std::array<int, 3>& c, int comp = 1) { return r(c[0], c[1], c[2], comp); }
};

// Solves the tridiagonal system lo(i) u(i-1) + di(i) u(i) + up(i) u(i+1) = b(i), i = 0..n-1.
std::vector<double> tridiagonal(std::vector<double> lo, std::vector<double> di,
                                std::vector<double> up, std::vector<double> b) {
    const std::size_t n = di.size();
    for (std::size_t i = 1; i < n; ++i) {
        const double f = lo[i] / di[i - 1];
        di[i] -= f * up[i - 1];
        b[i] -= f * b[i - 1];
    }
    std::vector<double> u(n);
    u[n - 1] = b[n - 1] / di[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        u[i] = (b[i] - up[i] * u[i + 1]) / di[i];
    }
    return u;
}

// The discrete steady transport of a 1-D line along d (the other directions of one cell):
// per cell the balance diag u + [outflow-free upwind inflow + diffusive exchange] / width,
// the faces' conductances given per face 0..n (face f between cells f and f+1), the flux per
// face, the values beyond both domain faces 0. Slit faces exchange with the value 0.
struct Line {
    std::vector<double> conductance;     // faces 0..n: diffusivity / node distance x factors
    std::vector<double> flux;            // faces 0..n
    std::vector<bool> slit;              // faces 0..n
    std::vector<double> seen_from_above; // faces 0..n when the two sides differ (else empty)
};

std::vector<double> steady_line(const Step& s, int d, const Line& line) {
    const int n = d == 1 ? s.mx : d == 2 ? s.my : s.mz;
    std::vector<double> lo(static_cast<std::size_t>(n)), di(lo.size()), up(lo.size()), b(lo.size());
    for (int p = 1; p <= n; ++p) {
        const auto c = Step::at(d, p);
        const auto q = static_cast<std::size_t>(p - 1);
        const double w = s.grid(d)(p, 3);
        const double rho = s.rho(c[0], c[1], c[2]);
        const double below =
            line.seen_from_above.empty() ? line.conductance[q] : line.seen_from_above[q];
        const double west = (below / rho + std::max(0.0, line.flux[q])) / w;
        const double east = (line.conductance[q + 1] / rho + std::max(0.0, -line.flux[q + 1])) / w;
        di[q] = s.diag(c[0], c[1], c[2]) + west + east;
        lo[q] = line.slit[q] ? 0.0 : -west;
        up[q] = line.slit[q + 1] ? 0.0 : -east;
        b[q] = s.r(c[0], c[1], c[2], 1);
    }
    return tridiagonal(lo, di, up, b);
}

// A line of n cells along d with the diffusivity dif(p), a uniform flux, uneven widths,
// a right-hand side of distinct values and a diagonal decay.
Step line_step(int d, int n, double flux, double dif_scale) {
    Step s(d == 1 ? n : 1, d == 2 ? n : 1, d == 3 ? n : 1);
    for (int p = 1 - 2; p <= n + 2; ++p) {
        const auto c = Step::at(d, p);
        (d == 3 ? s.d2 : s.d1)(c[0], c[1], c[2]) = dif_scale * (1.0 + 0.3 * p);
        s.flux(d)(c[0], c[1], c[2], 1) = flux;
        s.flux(d)(c[0], c[1], c[2], 2) = flux;
    }
    for (int p = 1; p <= n; ++p) {
        s.R(Step::at(d, p)) = std::sin(1.3 * p) + 0.5;
        const auto c = Step::at(d, p);
        s.diag(c[0], c[1], c[2]) = 0.05 * p;
    }
    return s;
}

// The interpolated face conductances of a line (diffusivity at the face / node distance).
Line interpolated_line(const Step& s, int d, double factor) {
    const int n = d == 1 ? s.mx : d == 2 ? s.my : s.mz;
    const auto& g = s.grid(d);
    const auto& dif = d == 3 ? s.d2 : s.d1;
    Line line;
    for (int f = 0; f <= n; ++f) {
        const auto a = Step::at(d, f);
        const auto b = Step::at(d, f + 1);
        const double face =
            (dif(a[0], a[1], a[2]) * g(f + 1, 3) + dif(b[0], b[1], b[2]) * g(f, 3)) /
            (g(f, 3) + g(f + 1, 3));
        line.conductance.push_back(factor * face / g(f, 4));
        line.flux.push_back(0.0);
        line.slit.push_back(false);
    }
    return line;
}

void expect_line(const Step& s, int d, const std::vector<double>& expected) {
    for (int p = 1; p <= static_cast<int>(expected.size()); ++p) {
        const auto c = Step::at(d, p);
        const double got = s.r(c[0], c[1], c[2], 1);
        EXPECT_NEAR(got, expected[static_cast<std::size_t>(p - 1)],
                    1e-10 * std::abs(expected[static_cast<std::size_t>(p - 1)]) + 1e-13)
            << "cell " << p;
    }
}

class ImplicitStep : public uttest::LogFileTest {
protected:
    // The lines written so far; the log starts again empty.
    std::vector<std::string> take_log() {
        auto lines = log_lines();
        SetUp();
        return lines;
    }
    // The iteration count and the return code of the report line.
    static std::pair<int, int> report(const std::string& line) {
        return {std::stoi(line.substr(21, 10)), std::stoi(line.substr(line.size() - 5))};
    }
};

// With a very large safety factor the increment is the solution of the discrete steady
// advection-diffusion system, in each direction, for flow either way, with the density
// dividing the diffusive part and the diffusion factors of partly open faces (temperature).
TEST_F(ImplicitStep, SteadyAdvectionDiffusionLineMatchesDirectSolve) {
    struct LineCase {
        int dir;
        double flux;
        double dif;
        double rho;
        double rgm;
    };
    const std::vector<LineCase> cases{{1, 0.7, 0.4, 1.0, 1.0},   {1, -0.7, 0.4, 2.5, 1.0},
                                      {2, 1.2, 0.1, 1.0, 1.0},   {2, -0.3, 0.9, 1.0, 1.5},
                                      {3, 0.5, 0.0, 1.0, 1.0},   {3, -0.5, 1.5, 1.0, 1.0},
                                      {1, 0.0, 1.0, 1005.0, 2.0}};
    for (const auto& lc : cases) {
        SCOPED_TRACE("direction " + std::to_string(lc.dir) + " flux " + std::to_string(lc.flux));
        Step s = line_step(lc.dir, 6, lc.flux, lc.dif);
        s.rho.fill(lc.rho);
        (lc.dir == 1 ? s.rgmx : lc.dir == 2 ? s.rgmy : s.rgmz).fill(lc.rgm);
        Line line = interpolated_line(s, lc.dir, lc.rgm);
        std::fill(line.flux.begin(), line.flux.end(), lc.flux);
        const std::vector<double> expected = steady_line(s, lc.dir, line);
        ASSERT_EQ(s.run(log_unit, 3, 0, 1, 2), 0);
        expect_line(s, lc.dir, expected);
        const auto lines = take_log();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(report(lines[0]).second, 0);
    }
}

// Symmetric domain faces carry no diffusive flux for a cell-centred quantity and for a
// momentum component parallel to them, and region faces of zero flux likewise: with diffusion
// alone the balance is conserved, sum of width x diag x increment = sum of width x right-hand
// side. With wall faces (code 0) or fixed-value regions the boundary takes some of it.
TEST_F(ImplicitStep, SymmetricFacesConserveTheDiffusiveBalance) {
    struct SymCase {
        std::array<int, 2> codes;
        int comp;
        bool conserved;
        int region_it = 0; // > 0: walls at both ends as regions with this temperature flag
    };
    const std::vector<SymCase> cases{{{2, 2}, 0, true},    {{2, 2}, 2, true},
                                     {{0, 0}, 0, false},   {{2, 0}, 0, false},
                                     {{0, 0}, 0, true, 2}, {{0, 0}, 0, false, 1}};
    for (const auto& sc : cases) {
        SCOPED_TRACE("codes " + std::to_string(sc.codes[0]) + std::to_string(sc.codes[1]) +
                     " comp " + std::to_string(sc.comp) + " it " + std::to_string(sc.region_it));
        Step s = line_step(1, 5, 0.0, 2.0);
        s.tb.bcdom = {sc.codes[0], sc.codes[1], 0, 0, 0, 0};
        int kind = 2;
        if (sc.region_it > 0) {
            // Zero heat flux (it = 2) closes the faces like a symmetric face; a fixed
            // temperature (it = 1) conducts to the face value.
            kind = 3;
            bctest::add_region(s.tb, {0, 0, 0, 1, 0, 1, 1}, {2, 1, sc.region_it, 2, 2});
            bctest::add_region(s.tb, {5, 5, 0, 1, 0, 1, -1}, {2, 1, sc.region_it, 2, 2});
        }
        ASSERT_EQ(s.run(log_unit, kind, sc.comp, 1, 1), 0);
        Step ref = line_step(1, 5, 0.0, 2.0);
        double produced = 0.0, given = 0.0;
        for (int i = 1; i <= 5; ++i) {
            const double w = s.xg(i, 3);
            produced += w * s.diag(i, 1, 1) * s.r(i, 1, 1, 1);
            given += w * ref.r(i, 1, 1, 1);
        }
        if (sc.conserved) {
            EXPECT_NEAR(produced, given, 1e-11 * std::abs(given));
        } else {
            EXPECT_LT(std::abs(produced), 0.99 * std::abs(given));
        }
    }
}

// The momentum component normal to a symmetric maximum face: that face's rows are identity
// rows with zero right-hand side (increment 0, the face keeps its velocity), including the
// ghost rows of the right-hand side; face 0 keeps its diffusive coefficient (comp = direction).
TEST_F(ImplicitStep, NormalMomentumAtSymmetricMaximumFaceKeepsItsValue) {
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE("component " + std::to_string(d));
        Step s = line_step(d, 4, 0.0, 1.0);
        s.tb.bcdom[static_cast<std::size_t>(2 * d - 1)] = 2;
        const Line line = interpolated_line(s, d, 1.0);
        // Cells 1..3, the link to cell 4 (held at 0) cut, its coefficient kept on the diagonal.
        std::vector<double> lo(3), di(3), up(3), b(3);
        for (int p = 1; p <= 3; ++p) {
            const auto q = static_cast<std::size_t>(p - 1);
            const double w = s.grid(d)(p, 3);
            const double west = line.conductance[q] / w;
            const double east = line.conductance[q + 1] / w;
            const auto c = Step::at(d, p);
            di[q] = s.diag(c[0], c[1], c[2]) + west + east;
            lo[q] = -west;
            up[q] = p == 3 ? 0.0 : -east;
            b[q] = s.R(c);
        }
        ASSERT_EQ(s.run(log_unit, 2, d, 1, 1), 0);
        EXPECT_EQ(s.R(Step::at(d, 4)), 0.0);
        expect_line(s, d, tridiagonal(lo, di, up, b));
        // X = 1/(diag + S/dtsafe): 1/diag with no relaxation, 0 off the interior.
        EXPECT_EQ(s.x(1, 1, 1), 1.0 / s.diag(1, 1, 1));
        const auto ghost = Step::at(d, 0);
        EXPECT_EQ(s.x(ghost[0], ghost[1], ghost[2]), 0.0);
    }
    // The right-hand side of the face is cleared over its ghost rows too.
    Step s(4, 3, 1);
    s.tb.bcdom = {0, 2, 0, 0, 0, 0};
    for (int j = -1; j <= 5; ++j) {
        s.r(4, j, 1, 1) = 1.0;
    }
    ASSERT_EQ(s.run(log_unit, 2, 1, 1, 1), 0);
    for (int j = -1; j <= 5; ++j) {
        EXPECT_EQ(s.r(4, j, 1, 1), 0.0) << "j " << j;
    }
}

// A cell closed on all six faces (no open area, no flux): S = 0, the increment is R/diag and
// X = 1/diag whatever the relaxation; the system is diagonal and solved exactly, which must not
// break the iteration (it still counts at least 10 iterations while lunstdy = 0).
TEST_F(ImplicitStep, ClosedCellsGiveRightHandSideOverDiagonal) {
    Step s(3, 3, 2);
    s.gfx.fill(0.0);
    s.gfy.fill(0.0);
    s.gfz.fill(0.0);
    s.d1.fill(3.0);
    s.d2.fill(3.0);
    s.rc.dtlim(1, 2) = 0.5;
    s.tb.bcdom = {2, 2, 0, 0, 2, 2};
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 3; ++i) {
                s.diag(i, j, k) = 0.5 + i + 2.0 * j + 5.0 * k;
                s.r(i, j, k, 1) = std::cos(1.0 * i + 2.0 * j + 3.0 * k);
            }
        }
    }
    Step ref = s;
    ASSERT_EQ(s.run(log_unit, 2, 2, 1, 1), 0);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 3; ++i) {
                ASSERT_TRUE(std::isfinite(s.r(i, j, k, 1)));
                EXPECT_NEAR(s.r(i, j, k, 1), ref.r(i, j, k, 1) / ref.diag(i, j, k), 1e-14);
                EXPECT_EQ(s.x(i, j, k), 1.0 / ref.diag(i, j, k));
            }
        }
    }
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(report(lines[0]).first, 10);
    EXPECT_EQ(report(lines[0]).second, 0);
}

// ldif < 1: no diffusive coefficient at all, neither interpolated nor from regions nor at
// slit walls; the rows hold advection, diag and relaxation only.
TEST_F(ImplicitStep, NoDiffusionSwitchIgnoresDiffusivities) {
    for (const int comp : {0, 2}) {
        SCOPED_TRACE("comp " + std::to_string(comp));
        const auto make = [&](double dif) {
            Step s(4, 3, 2);
            s.rc.dtlim(1, 2) = s.rc.dtlim(1, 3) = 2.0;
            for (int k = 1; k <= 2; ++k) {
                for (int j = 1; j <= 3; ++j) {
                    for (int i = 1; i <= 4; ++i) {
                        s.r(i, j, k, 1) = 1.0 + 0.1 * i - 0.2 * j + 0.3 * k;
                    }
                }
            }
            s.fx.fill(0.4);
            s.fy.fill(-0.3);
            s.fz.fill(0.2);
            s.d1.fill(dif);
            s.d2.fill(dif);
            s.sxf(2, 2, 1) = 0;
            bctest::add_region(s.tb, {0, 0, 0, 3, 0, 2, 1}, {2, 1, 1, 1, 1});
            return s;
        };
        Step off = make(5.0);
        Step none = make(0.0);
        ASSERT_EQ(off.run(log_unit, 3, comp, 0, 1), 0);
        ASSERT_EQ(none.run(log_unit, 3, comp, 1, 1), 0);
        for (std::size_t e = 0; e < off.r.size(); ++e) {
            EXPECT_NEAR(off.r.flat()[e], none.r.flat()[e], 1e-12);
        }
        Step with = make(5.0);
        ASSERT_EQ(with.run(log_unit, 3, comp, 1, 1), 0);
        EXPECT_GT(std::abs(with.r(2, 2, 1, 1) - off.r(2, 2, 1, 1)), 1e-3);
    }
}

// A slit face between two fluid cells cuts the link both ways and keeps its coefficient on
// both diagonals: beyond the slit the increment is that of a line with a 0 value at the slit.
// For a momentum component the slit face carries one-sided wall coefficients (the
// diffusivity of each cell over half its width). The work storage, used again without the
// slit, gives the result of fresh storage.
TEST_F(ImplicitStep, SlitFaceSeparatesTheCells) {
    for (const int comp : {0, 2}) {
        SCOPED_TRACE("comp " + std::to_string(comp));
        Step s = line_step(1, 5, 0.0, 1.0);
        for (int i = 3; i <= 5; ++i) {
            s.r(i, 1, 1, 1) = 0.0; // source on the left only
        }
        s.sxf(2, 1, 1) = 0;
        Line line = interpolated_line(s, 1, 1.0);
        line.slit[2] = true;
        if (comp == 2) {
            line.seen_from_above = line.conductance;
            line.conductance[2] = s.d1(2, 1, 1) * 2.0 / s.xg(2, 3);
            line.seen_from_above[2] = s.d1(3, 1, 1) * 2.0 / s.xg(3, 3);
        }
        const auto expected = steady_line(s, 1, line);
        ASSERT_EQ(s.run(log_unit, comp == 0 ? 3 : 2, comp, 1, 1), 0);
        expect_line(s, 1, expected);
        for (int i = 3; i <= 5; ++i) {
            EXPECT_EQ(s.r(i, 1, 1, 1), 0.0);
        }
        // The same storage without the slit.
        Step again = line_step(1, 5, 0.0, 1.0);
        Step fresh = line_step(1, 5, 0.0, 1.0);
        std::swap(again.work, s.work);
        ASSERT_EQ(again.run(log_unit, 3, comp, 1, 1), 0);
        ASSERT_EQ(fresh.run(log_unit, 3, comp, 1, 1), 0);
        for (std::size_t e = 0; e < again.r.size(); ++e) {
            EXPECT_EQ(again.r.flat()[e], fresh.r.flat()[e]);
        }
    }
}

// Periodic y: row 1 links to row my and row my to row 1, nothing leaves through the y faces.
// A uniform right-hand side and diagonal give the uniform increment R/diag despite advection
// and diffusion; with diffusion alone the balance sum of width x diag x increment = sum of
// width x R holds. Walls instead of periodic faces lose to the boundary.
TEST_F(ImplicitStep, PeriodicYLinksFirstAndLastRows) {
    const auto make = [](bool periodic, bool uniform) {
        Step s = line_step(2, 5, uniform ? 0.8 : 0.0, 0.6);
        // Widths and diffusivities repeat with the period (as the ghost cells of a periodic
        // direction hold them).
        uttest::FlowBox::set_widths(s.yg, [](int j) { return 0.5 + 0.125 * ((j + 10) % 5); });
        for (int j = -1; j <= 7; ++j) {
            s.d1(1, j, 1) = 0.6 * (1.0 + 0.3 * ((j + 9) % 5 + 1));
        }
        if (periodic) {
            s.tb.bcdom = {0, 0, 1, 1, 0, 0};
        }
        for (int j = 1; j <= 5; ++j) {
            s.diag(1, j, 1) = 0.3;
            if (uniform) {
                s.r(1, j, 1, 1) = 2.0;
            }
        }
        return s;
    };
    Step u = make(true, true);
    ASSERT_EQ(u.run(log_unit, 5, 0, 1, 1), 0);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_NEAR(u.r(1, j, 1, 1), 2.0 / 0.3, 1e-11) << "j " << j;
    }
    for (const bool periodic : {true, false}) {
        Step s = make(periodic, false);
        const Step ref = make(periodic, false);
        ASSERT_EQ(s.run(log_unit, 5, 0, 1, 1), 0);
        double produced = 0.0, given = 0.0;
        for (int j = 1; j <= 5; ++j) {
            produced += s.yg(j, 3) * 0.3 * s.r(1, j, 1, 1);
            given += s.yg(j, 3) * ref.r(1, j, 1, 1);
        }
        if (periodic) {
            EXPECT_NEAR(produced, given, 1e-11 * std::abs(given));
        } else {
            EXPECT_LT(std::abs(produced), 0.99 * std::abs(given));
        }
    }
}

// A single cell (every direction of one cell): no diffusion whatever the diffusivity; the
// lower-face flux and slit flag are read at the cell's own index, so the fluxes entering
// through the own-index faces (slice 1 outward-negative, slice L inward-positive) load the
// diagonal only.
TEST_F(ImplicitStep, DirectionOfOneCellReadsItsOwnFaces) {
    Step s(1, 1, 1);
    s.d1.fill(10.0);
    s.d2.fill(10.0);
    s.diag(1, 1, 1) = 0.25;
    s.fx(1, 1, 1, 1) = -0.5; // inflow through the upper face
    s.fx(1, 1, 1, 2) = 0.75; // inflow through the lower face (slice L = 2)
    s.fy(1, 1, 1, 1) = 0.5;  // outflow: no coefficient
    s.fz(1, 1, 1, 2) = 0.125;
    s.r(1, 1, 1, 1) = 3.0;
    ASSERT_EQ(s.run(log_unit, 3, 0, 1, 2), 0);
    const double sum = (0.5 + 0.75) / s.xg(1, 3) + 0.125 / s.zg(1, 3);
    EXPECT_NEAR(s.r(1, 1, 1, 1), 3.0 / (0.25 + sum), 1e-14);
}

// A right-hand side of zero: the solver returns at once, the report line shows 0 iterations,
// errors 0 and code 0, in the L2 or the maximum-norm wording.
TEST_F(ImplicitStep, ZeroRightHandSideReportLine) {
    for (const int norm : {1, 0}) {
        Step s(3, 2, 2);
        s.d1.fill(1.0);
        s.rc.inrmbcg = norm;
        ASSERT_EQ(s.run(log_unit, 4, 0, 1, 1), 0);
        for (const double v : s.r.flat()) {
            EXPECT_EQ(v, 0.0);
        }
        EXPECT_EQ(take_log(),
                  std::vector<std::string>{
                      std::string("*** bcg : iterations=         0 / ") +
                      (norm > 0 ? "L2" : "maximal") +
                      " r.&a. error=  0.0000000E+00 &  0.0000000E+00 / return code=    0"});
    }
}

// A three-dimensional system with every feature at once: while lunstdy = 0 the converged
// solve reports at least 10 iterations; with all domain faces symmetric, slits, partly open
// faces and no flux, the diffusive balance sum of volume x diag x increment = sum of volume x
// R holds; a second component solved with the same matrix equals its own solve.
TEST_F(ImplicitStep, ThreeDimensionalDiffusionConservesAndCountsIterations) {
    const auto make = [](int nc) {
        Step s(4, 3, 3, nc);
        s.tb.bcdom = {2, 2, 2, 2, 2, 2};
        for (int k = -1; k <= 5; ++k) {
            for (int j = -1; j <= 5; ++j) {
                for (int i = -1; i <= 6; ++i) {
                    s.d1(i, j, k) = 0.5 + 0.1 * ((i + 2 * j + 3 * k + 30) % 5);
                    s.d2(i, j, k) = 0.2 + 0.05 * ((2 * i + j + 30) % 3);
                    s.gfx(i, j, k) = 0.5 + 0.125 * ((i + j + 30) % 4);
                }
            }
        }
        // Slits and a cell outside the system, each closed in the geometry too (no open
        // area), so that nothing leaves through them.
        s.sxf(2, 2, 2) = 0;
        s.gfx(2, 2, 2) = 0.0;
        s.syf(3, 1, 1) = 0;
        s.gfy(3, 1, 1) = 0.0;
        s.szf(1, 3, 2) = 0;
        s.gfz(1, 3, 2) = 0.0;
        s.flag(4, 3, 3) = 0;
        s.gfx(3, 3, 3) = s.gfy(4, 2, 3) = s.gfz(4, 3, 2) = 0.0;
        for (int c = 1; c <= nc; ++c) {
            for (int k = 1; k <= 3; ++k) {
                for (int j = 1; j <= 3; ++j) {
                    for (int i = 1; i <= 4; ++i) {
                        s.diag(i, j, k) = 0.01 * (1 + i);
                        s.r(i, j, k, c) = std::sin(1.0 * i * c + 0.7 * j - 0.3 * k);
                    }
                }
            }
        }
        s.r(4, 3, 3, 1) = 0.0;
        return s;
    };
    Step s = make(2);
    const Step ref = make(2);
    ASSERT_EQ(s.run(log_unit, 3, 0, 1, 1), 0);
    double produced = 0.0, given = 0.0;
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                const double vol = s.xg(i, 3) * s.yg(j, 3) * s.zg(k, 3);
                produced += vol * s.diag(i, j, k) * s.r(i, j, k, 1);
                given += vol * ref.r(i, j, k, 1);
            }
        }
    }
    EXPECT_NEAR(produced, given, 1e-9 * std::abs(given));
    EXPECT_EQ(s.r(4, 3, 3, 1), 0.0); // not in the system
    // Component 2 alone, as a one-component step.
    Step second = make(1);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                second.r(i, j, k, 1) = ref.r(i, j, k, 2);
            }
        }
    }
    ASSERT_EQ(second.run(log_unit, 3, 0, 1, 1), 0);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                EXPECT_EQ(s.r(i, j, k, 2), second.r(i, j, k, 1));
            }
        }
    }
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_GE(report(line).first, 10);
        EXPECT_EQ(report(line).second, 0);
    }
}

// Iteration limit 1: the report line with return code 1, then the failure messages, ierr = 1
// and the right-hand sides of every component left in place.
TEST_F(ImplicitStep, IterationLimitReportsFailureAndKeepsRightHandSide) {
    Step s = line_step(1, 6, 0.3, 1.0);
    s.ncomp = 2;
    s.r.resize(s.box(2), 0.0);
    for (int i = 1; i <= 6; ++i) {
        s.r(i, 1, 1, 1) = 1.0 + i;
        s.r(i, 1, 1, 2) = -2.0 * i;
    }
    const Array<double, 4> before = s.r;
    s.rc.itrbcg = 1;
    EXPECT_EQ(s.run(log_unit, 3, 0, 1, 1), 1);
    for (std::size_t e = 0; e < s.r.size(); ++e) {
        EXPECT_EQ(s.r.flat()[e], before.flat()[e]);
    }
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 31), "*** bcg : iterations=         2");
    EXPECT_EQ(report(lines[0]).second, 1);
    EXPECT_EQ(lines[1], " ### error : bcgstb (k3d_imdqdt)");
    EXPECT_EQ(lines[2], " not converged");
    EXPECT_EQ(lines[3], " (k3d_imdqdt)");
}

} // namespace
