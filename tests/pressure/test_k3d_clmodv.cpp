// Velocity and pressure update: the face mass fluxes lose the momentum factor times the face
// gradient of the pressure correction, the pressure gains the correction. The update and the
// pressure-correction matrix must describe the same discrete operator, so that solving the
// matrix makes the corrected fluxes divergence-free.
#include "pressure/k3d_clmodv.hpp"

#include "pressure/k3d_matrix.hpp"
#include "pressure/solver_box.hpp"
#include "pressure_case.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Box7 = uttest::PressureCase::Box7;

// A flow box ready for the pressure correction: uneven widths, open-area fractions and
// momentum factors with their ghost faces filled, regions and slit masks, face mass fluxes
// and pressure with consistent ghost cells, and a correction field.
struct FluxCase : uttest::PressureCase {
    FluxCase(int mx, int my, int mz, const std::array<int, 6>& codes = {})
        : PressureCase(mx, my, mz, codes), dpc(g.box(), 0.0), pr(g.box(), 0.0) {
        set_widths([](int i) { return 1.0 + 0.125 * i; }, [](int j) { return 1.5 - 0.125 * j; },
                   [](int k) { return 0.5 + 0.25 * k; });
        for (int k = g.gmx.lbound(2); k <= g.gmx.ubound(2); ++k) {
            for (int j = g.gmx.lbound(1); j <= g.gmx.ubound(1); ++j) {
                for (int i = g.gmx.lbound(0); i <= g.gmx.ubound(0); ++i) {
                    g.ru(i, j, k) = 0.25 * ((i + 2 * j + 3 * k + 30) % 7) - 0.5;
                    g.rv(i, j, k) = 0.125 * ((3 * i + j + 2 * k + 30) % 5) - 0.25;
                    g.rw(i, j, k) = 0.5 * ((2 * i + 3 * j + k + 30) % 3) - 0.5;
                    pr(i, j, k) = 1000.0 + 4.0 * ((i + j + k + 30) % 9);
                }
            }
        }
        work.create(ut::BlockExtents{mx, my, mz, g.ngx, g.ngy, g.ngz});
    }

    ut::Array<double, 3>& flux(int d) { return d == 1 ? g.ru : (d == 2 ? g.rv : g.rw); }

    // Slit masks and every ghost layer, as the flow run leaves them before the update.
    void finish() {
        finish_faces();
        velstg(1, g.ru.view(), g.rv.view(), g.rw.view());
        scalar(pr.view());
    }

    // A correction with distinct values in every interior cell and filled ghost cells, as
    // the solve hands it over.
    void random_correction(unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> dist(-50.0, 50.0);
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    dpc(i, j, k) = dist(gen);
                }
            }
        }
        scalar(dpc.view());
    }

    void update() {
        const ut::Array<double, 4> density(g.box(2), 1.0);
        ut::k3d_clmodv(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, 101325.0,
                       g.xgrd.cview(), g.ygrd.cview(), g.zgrd.cview(), density.cview(), dpc.cview(),
                       dqdt.cview(), g.ru.view(), g.rv.view(), g.rw.view(), pr.view(), work, tb, pd,
                       indcmm);
    }

    ut::Array<double, 3> dpc, pr;
    ut::ClmodvWork work;
};

bool same(const ut::Array<double, 3>& a, const ut::Array<double, 3>& b) {
    return std::equal(a.flat().begin(), a.flat().end(), b.flat().begin());
}

// Net mass outflow of a cell through its open faces: sum over the faces of open-area
// fraction x area x flux, upper faces out, lower faces in (directions with ghost cells only).
double net_outflow(FluxCase& c, int i, int j, int k) {
    const std::array<int, 3> ng{c.g.ngx, c.g.ngy, c.g.ngz};
    const std::array<int, 3> cell{i, j, k};
    double sum = 0.0;
    for (int d = 1; d <= 3; ++d) {
        const std::size_t a = static_cast<std::size_t>(d - 1);
        if (ng[a] < 1) {
            continue;
        }
        double area = 1.0;
        for (int e = 1; e <= 3; ++e) {
            if (e != d) {
                area *= c.width(e, cell[static_cast<std::size_t>(e - 1)]);
            }
        }
        std::array<int, 3> lo = cell;
        lo[a] -= 1;
        const ut::Array<double, 3>& gm = c.fraction(d);
        const ut::Array<double, 3>& f = c.flux(d);
        sum += gm(i, j, k) * area * f(i, j, k) -
               gm(lo[0], lo[1], lo[2]) * area * f(lo[0], lo[1], lo[2]);
    }
    return sum;
}

struct ConsistencyCase {
    const char* name;
    std::array<int, 3> m;
    std::array<int, 6> codes;
    std::array<bool, 3> walls;
    std::vector<std::pair<Box7, int>> regions;
    std::vector<std::array<int, 3>> solid;
    bool periodic_widths;
    bool closed;
};

// The fix-point line of a closed case goes to the log of the fixture.
using VelocityUpdateAndMatrix = uttest::LogFileTest;

TEST_F(VelocityUpdateAndMatrix, ChangeTheMassBalanceAlike) {
    // For any correction p', the change of every fluid cell's net outflow equals the row of
    // the pressure-correction matrix applied to p'. So a p' solving A p' = -(net outflow)
    // leaves every fluid cell balanced.
    const ConsistencyCase cases[] = {
        {"walls, open part of z-max, plate, solid cell",
         {4, 3, 2},
         {},
         {true, true, true},
         {{{1, 3, 1, 2, 2, 2, -1}, 3}, {{2, 2, 0, 2, 0, 2, 0}, 2}},
         {{4, 3, 1}},
         false,
         false},
        {"one cell in y, open x-min",
         {4, 1, 3},
         {},
         {true, true, true},
         {{{0, 0, 0, 1, 0, 3, 1}, 1}},
         {},
         false,
         false},
        {"one cell in x, open y-max",
         {1, 3, 2},
         {},
         {true, true, true},
         {{{0, 1, 3, 3, 0, 2, -1}, 3}},
         {},
         false,
         false},
        {"periodic y, open part of x-max",
         {3, 4, 2},
         {0, 0, 1, 1, 0, 0},
         {true, false, true},
         {{{3, 3, 1, 3, 0, 2, -1}, 3}},
         {{2, 1, 1}},
         true,
         false},
        {"symmetric x, open y-min",
         {3, 3, 3},
         {2, 2, 0, 0, 0, 0},
         {false, true, true},
         {{{0, 3, 0, 0, 0, 3, 1}, 1}},
         {},
         false,
         false},
        {"closed box with fix point", {3, 2, 2}, {}, {true, true, true}, {}, {}, false, true},
    };
    unsigned seed = 11;
    for (const ConsistencyCase& cc : cases) {
        SCOPED_TRACE(cc.name);
        const int mx = cc.m[0], my = cc.m[1], mz = cc.m[2];
        FluxCase c(mx, my, mz, cc.codes);
        if (cc.periodic_widths) {
            c.set_widths([](int i) { return 1.0 + 0.125 * i; },
                         [my](int j) { return 1.0 + 0.25 * (((j - 1) % my + my) % my); },
                         [](int k) { return 0.5 + 0.25 * k; });
        }
        c.add_walls(cc.walls[0], cc.walls[1], cc.walls[2]);
        for (const auto& r : cc.regions) {
            c.add_region(r.first, r.second);
        }
        for (const auto& s : cc.solid) {
            c.make_solid(s[0], s[1], s[2]);
        }
        c.finish();
        for (int k = c.g.ru.lbound(2); k <= c.g.ru.ubound(2); ++k) {
            for (int j = c.g.ru.lbound(1); j <= c.g.ru.ubound(1); ++j) {
                for (int i = c.g.ru.lbound(0); i <= c.g.ru.ubound(0); ++i) {
                    c.g.ru(i, j, k) = c.g.rv(i, j, k) = c.g.rw(i, j, k) = 0.0;
                }
            }
        }

        const ut::SolverBox sb = ut::SolverBox::make(mx, my, mz);
        ut::Array<double, 4> aprs(sb.box(5), 0.0);
        ut::MatrixWork mw;
        mw.create(mx, my, mz, 1);
        int ipfix = -7;
        ut::k3d_matrix(ut::BlockExtents{mx, my, mz, c.g.ngx, c.g.ngy, c.g.ngz}, ipfix,
                       c.g.iobs.cview(), c.g.xgrd.cview(), c.g.ygrd.cview(), c.g.zgrd.cview(),
                       c.dqdt.cview(), aprs.view(), mw,
                       {c.g.gmx.cview(), c.g.gmy.cview(), c.g.gmz.cview(), c.slits.islt.cview(),
                        c.slits.jslt.cview(), c.slits.kslt.cview(), c.tb, c.pd, log_unit});
        EXPECT_EQ(ipfix > 0, cc.closed);

        c.random_correction(seed++);
        // The solve holds p' = 0 at the fix point of a closed domain.
        const int fi = ipfix > 0 ? (ipfix - 1) % mx + 1 : 0;
        const int fj = ipfix > 0 ? ((ipfix - 1) / mx) % my + 1 : 0;
        const int fk = ipfix > 0 ? (ipfix - 1) / (mx * my) + 1 : 0;
        if (ipfix > 0) {
            c.dpc(fi, fj, fk) = 0.0;
            c.scalar(c.dpc.view());
        }
        c.update();

        // A p' with the correction on the interior cells and 0 on the ghost rows.
        ut::Array<double, 3> p(sb.box(), 0.0);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    p(i, j, k) = c.dpc(i, j, k);
                }
            }
        }
        const auto a = ut::as_rows(aprs.cview(), sb);
        const auto v = ut::as_rows(p.cview(), sb);
        const std::array<int, 5> s{0, sb.s2, sb.s3, sb.s4, sb.s5};
        // The fix point's row is an identity row, not its mass balance; every other row, its
        // neighbours' included (which see p' = 0 beyond their faces to it), is.
        const auto fix_row = [&](int i, int j, int k) { return i == fi && j == fj && k == fk; };
        int checked = 0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (c.g.iobs(i, j, k) < 1 || fix_row(i, j, k)) {
                        continue;
                    }
                    const int r = sb.row(i, j, k);
                    double ap = a(r, 1) * v(r);
                    double scale = std::abs(ap);
                    for (std::size_t q = 2; q <= 5; ++q) {
                        const int sq = s[q - 1];
                        const int qq = static_cast<int>(q);
                        ap += a(r, qq) * v(r - sq) + a(r + sq, qq) * v(r + sq);
                        scale +=
                            std::abs(a(r, qq) * v(r - sq)) + std::abs(a(r + sq, qq) * v(r + sq));
                    }
                    EXPECT_NEAR(net_outflow(c, i, j, k), ap, 1e-12 * scale)
                        << "cell " << i << " " << j << " " << k;
                    ++checked;
                }
            }
        }
        EXPECT_EQ(checked, mx * my * mz - static_cast<int>(cc.solid.size()) - (ipfix > 0 ? 1 : 0));
    }
}

TEST(VelocityUpdate, ZeroCorrectionChangesNothing) {
    FluxCase c(4, 3, 2);
    c.add_walls(true, true, true);
    c.add_region({0, 0, 0, 3, 0, 2, 1}, 3);
    c.make_solid(2, 2, 1);
    c.finish();
    const auto ru = c.g.ru, rv = c.g.rv, rw = c.g.rw, pr = c.pr;
    c.update();
    EXPECT_TRUE(same(c.g.ru, ru));
    EXPECT_TRUE(same(c.g.rv, rv));
    EXPECT_TRUE(same(c.g.rw, rw));
    EXPECT_TRUE(same(c.pr, pr));
}

TEST(VelocityUpdate, RegionFacesKeepOrFixTheCorrection) {
    // Walls in y and z: those fluxes stay whatever p' is. x-min fixed pressure with the fluid
    // above, x-max with the fluid below: the flux changes by -dqdt (+-2 p'/w), the gradient to
    // a zero correction on the face.
    FluxCase c(4, 3, 2);
    c.add_walls(false, true, true);
    c.add_region({0, 0, 0, 3, 0, 2, 1}, 3);
    c.add_region({4, 4, 0, 3, 0, 2, -1}, 1);
    c.finish();
    c.random_correction(5);
    const auto ru = c.g.ru, rv = c.g.rv, rw = c.g.rw;
    c.update();
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            const double lower = -c.dqdt(0, j, k, 1) * (2.0 * c.dpc(1, j, k) / c.width(1, 1));
            const double upper = -c.dqdt(4, j, k, 1) * (-2.0 * c.dpc(4, j, k) / c.width(1, 4));
            EXPECT_NEAR(c.g.ru(0, j, k) - ru(0, j, k), lower, 1e-12 * std::abs(lower));
            EXPECT_NEAR(c.g.ru(4, j, k) - ru(4, j, k), upper, 1e-12 * std::abs(upper));
        }
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(c.g.rv(i, 0, k), rv(i, 0, k));
            EXPECT_EQ(c.g.rv(i, 3, k), rv(i, 3, k));
        }
    }
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(c.g.rw(i, j, 0), rw(i, j, 0));
            EXPECT_EQ(c.g.rw(i, j, 2), rw(i, j, 2));
        }
    }
    // Interior faces do change.
    EXPECT_NE(c.g.ru(2, 2, 1), ru(2, 2, 1));
}

TEST(VelocityUpdate, OneCellDirectionKeepsItsFluxes) {
    for (const std::array<int, 3> n : {std::array<int, 3>{4, 3, 1}, {1, 3, 2}, {3, 1, 2}}) {
        SCOPED_TRACE(std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" +
                     std::to_string(n[2]));
        FluxCase c(n[0], n[1], n[2]);
        c.add_walls(true, true, true);
        c.add_region({0, 0, 0, n[1], 0, n[2], 1}, 3);
        c.finish();
        c.random_correction(7);
        const auto ru = c.g.ru, rv = c.g.rv, rw = c.g.rw;
        c.update();
        const int d = n[0] == 1 ? 1 : (n[1] == 1 ? 2 : 3);
        EXPECT_TRUE(same(c.flux(d), d == 1 ? ru : (d == 2 ? rv : rw)));
        EXPECT_FALSE(same(c.flux(d == 3 ? 2 : 3), d == 3 ? rv : rw));
    }
}

TEST(VelocityUpdate, PressureGainsTheCorrectionEverywhere) {
    // Solid cells too; the ghost cells follow the mirror of the new interior.
    FluxCase c(4, 3, 2);
    c.add_walls(true, true, true);
    c.make_solid(3, 2, 2);
    c.finish();
    c.random_correction(9);
    const auto pr = c.pr;
    c.update();
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                EXPECT_EQ(c.pr(i, j, k), pr(i, j, k) + c.dpc(i, j, k));
            }
            EXPECT_EQ(c.pr(0, j, k), c.pr(1, j, k));
            EXPECT_EQ(c.pr(-1, j, k), c.pr(2, j, k));
            EXPECT_EQ(c.pr(5, j, k), c.pr(4, j, k));
        }
    }
}

} // namespace
