/*
 * Tests two routines. k3d_cldens fills density level 1 over the whole extended grid from pressure,
 * temperature and species mass fractions, and gives each boundary region a density.
 * k3d_set_obscell writes placeholder values into non-fluid interior cells and clears momenta on
 * some faces. Grid supplies the block extents, with two ghost layers in every direction of more
 * than one cell. State and ObsFields fill uniform, recognisable fields, build BlockExtents from
 * the same Grid and call the routine once. Each test then checks every cell of the extended box,
 * including cells that must stay untouched.
 */
#include "geometry/k3d_cldens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::BlockExtents;
using ut::k3d_module_exner::ExnerData;

struct Grid {
    int mx, my, mz;
    // A direction of one cell gets no ghost layers. For example, Grid{1, 3, 1} gives 0, 2, 0, so
    // its box spans i = 1..1, j = -1..5 and k = 1..1.
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    std::array<ut::Extent, 3> box() const {
        return BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box();
    }
    // Same three indices as box(), plus a fourth component index sized by nc.
    std::array<ut::Extent, 4> box(int nc) const {
        return BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box(nc);
    }
    std::string name() const {
        return std::to_string(mx) + "x" + std::to_string(my) + "x" + std::to_string(mz);
    }
};

// Molar masses go to 1-based species indices, so the first vector entry becomes wm(1).
ut::SpeciesData species(std::vector<double> molar_masses) {
    ut::SpeciesData spc;
    for (std::size_t n = 0; n < molar_masses.size(); ++n) {
        spc.wm(static_cast<int>(n) + 1) = molar_masses[n];
    }
    return spc;
}

// itmpt is fixed at 1, so only the pressure option varies between cases.
ExnerData pressure_option(int idrdp) {
    ExnerData exner;
    exner.idrdp = idrdp;
    exner.itmpt = 1;
    return exner;
}

// The thermodynamic fields of a small grid filled with one uniform state.
struct State {
    // Both levels of r start at -1. A missing write to level 1, or a stray write to level 2, then
    // shows. Each ys component n takes mass_fractions[n - 1], so the vector must hold at least ns
    // entries.
    State(const Grid& grid, int ns_, double p, double temp, std::vector<double> mass_fractions)
        : g(grid), ns(ns_), pr(g.box(), p), t(g.box(), temp), ys(g.box(ns_), 0.0),
          r(g.box(2), -1.0) {
        for (int n = 1; n <= ns; ++n) {
            auto c = ut::component(ys.view(), n);
            std::fill(c.flat().begin(), c.flat().end(), mass_fractions[n - 1]);
        }
    }
    void cldens(double ppref, const ut::SpeciesData& spc, const ExnerData& exner,
                ut::BoundaryTable& tb) {
        // Only component 1 of r is passed, so level 1 is the one the routine can write.
        ut::k3d_cldens(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, ns, ppref,
                       pr.cview(), t.cview(), ys.cview(), ut::component(r.view(), 1), spc, exner,
                       tb);
    }
    Grid g;
    int ns;
    Array<double, 3> pr, t;
    Array<double, 4> ys, r;
};

TEST(Cldens, IdealGasDensityOfAirAndOfAMixture) {
    struct Case {
        std::vector<double> wm, ys;
        double p, temp, rho;
    };
    // Mixture density is p / (R T sum(y/W)). Here sum(y/W) is 34.138 + 0.556 = 34.694, so rho is
    // 101325 / (8.314 * 300 * 34.694), about 1.171. That is below the 1.1781 of dry air.
    const double rho_mix = 101325.0 / (8.314 * (0.99 / 0.029 + 0.01 / 0.018) * 300.0);
    const Case cases[] = {
        {{0.029}, {1.0}, 101325.0, 300.0, 1.1781},
        {{0.02896}, {1.0}, 101325.0, 300.0, 101325.0 / (8.314 * (1.0 / 0.02896) * 300.0)},
        // Moist air: the lighter vapour lowers the density below that of dry air.
        {{0.029, 0.018}, {0.99, 0.01}, 101325.0, 300.0, rho_mix},
        {{0.029}, {1.0}, 90000.0, 250.0, 90000.0 * 0.029 / (8.314 * 250.0)},
    };
    for (const auto& c : cases) {
        const int ns = static_cast<int>(c.wm.size());
        SCOPED_TRACE(testing::Message() << "ns " << ns << " p " << c.p << " T " << c.temp);
        // One grid has ghost layers in all three directions; the other (1x3x1) has them only along
        // j.
        for (const Grid& g : {Grid{3, 2, 4}, Grid{1, 3, 1}}) {
            State s(g, ns, c.p, c.temp, c.ys);
            ut::BoundaryTable tb(4);
            // ppref equals the field pressure, so idrdp 2 gives the same density as the reference
            // pressure would. The relative tolerance of 5e-5 absorbs the rounding in the 1.1781
            // literal.
            s.cldens(c.p, species(c.wm), pressure_option(2), tb);
            // The loop runs over ghost cells as well, so density is expected there too.
            for (int k = 1 - g.ngz(); k <= g.mz + g.ngz(); ++k) {
                for (int j = 1 - g.ngy(); j <= g.my + g.ngy(); ++j) {
                    for (int i = 1 - g.ngx(); i <= g.mx + g.ngx(); ++i) {
                        ASSERT_NEAR(s.r(i, j, k, 1), c.rho, 5e-5 * c.rho) << g.name();
                        // The previous level is not touched.
                        ASSERT_EQ(s.r(i, j, k, 2), -1.0);
                    }
                }
            }
        }
    }
    EXPECT_LT(rho_mix, 1.1781);
}

TEST(Cldens, PressureOptionSelectsFieldOrReferencePressure) {
    const Grid g{3, 2, 2};
    struct Case {
        int idrdp;
        double ratio; // density of the 2e5 cell over that of the 1e5 cell
    };
    // With idrdp 1 every cell uses ppref, so the 2e5 cell gets the same density (ratio 1). With
    // idrdp 2 the field pressure doubles it.
    for (const Case c : {Case{1, 1.0}, Case{2, 2.0}}) {
        SCOPED_TRACE(c.idrdp);
        State s(g, 1, 1.0e5, 300.0, {1.0});
        s.pr(2, 1, 2) = 2.0e5;
        // A ghost cell takes its density from whatever it holds.
        s.pr(0, 3, -1) = 2.0e5;
        // At the ghost cell, idrdp 2 gives 2e5 at 600 K, which is the density of 1e5 at 300 K.
        // idrdp 1 gives 1e5 at 600 K, half of it. In both cases that is 0.5 * ratio * rho.
        s.t(0, 3, -1) = 600.0;
        ut::BoundaryTable tb(4);
        s.cldens(1.0e5, species({0.029}), pressure_option(c.idrdp), tb);
        // 1e5 / (286.69 * 300), about 1.1627.
        const double rho = 1.0e5 / (8.314 * (1.0 / 0.029) * 300.0);
        EXPECT_DOUBLE_EQ(s.r(1, 1, 2, 1), rho);
        EXPECT_DOUBLE_EQ(s.r(2, 1, 2, 1), c.ratio * rho);
        EXPECT_DOUBLE_EQ(s.r(0, 3, -1, 1), 0.5 * c.ratio * rho);
    }
}

TEST(Cldens, RegionDensityAtTheReferencePressure) {
    const Grid g{2, 2, 2};
    struct Case {
        double tbnd, rgbnd, rbnd;
    };
    const double rg = 8.314 / 0.029;
    // Region density is ppref / (tbnd * rgbnd), e.g. 101325 / (300 * 286.69) = 1.1781. A tbnd of
    // zero or below yields 0.
    const Case cases[] = {
        {300.0, rg, 101325.0 / (300.0 * rg)},
        {280.0, 8.314 * (0.99 / 0.029 + 0.01 / 0.018),
         101325.0 / (280.0 * 8.314 * (0.99 / 0.029 + 0.01 / 0.018))},
        // A radiative wall may carry no temperature: no division by it.
        {0.0, rg, 0.0},
        {-5.0, rg, 0.0},
    };
    // Region densities use the reference pressure whatever idrdp says, so both options expect the
    // same values.
    for (const int idrdp : {1, 2}) {
        State s(g, 1, 2.0e5, 300.0, {1.0});
        ut::BoundaryTable tb(8);
        for (const auto& c : cases) {
            // nbnd is raised before use, so regions are numbered from 1.
            ++tb.nbnd;
            tb.tbnd(tb.nbnd) = c.tbnd;
            tb.rgbnd(tb.nbnd) = c.rgbnd;
        }
        // A sentinel just past the last region detects writes beyond nbnd.
        tb.rbnd(tb.nbnd + 1) = -7.0;
        s.cldens(101325.0, species({0.029}), pressure_option(idrdp), tb);
        for (int n = 1; n <= tb.nbnd; ++n) {
            EXPECT_DOUBLE_EQ(tb.rbnd(n), cases[n - 1].rbnd) << "region " << n;
        }
        // Regions beyond nbnd keep what they hold.
        EXPECT_EQ(tb.rbnd(tb.nbnd + 1), -7.0);
    }
}

// Fields of k3d_set_obscell with recognisable values: every real field 7.0 (ak component 3 at
// 3.0), every face fraction 1.0, every cell fluid.
struct ObsFields {
    // iobs 1 marks every cell fluid. Component 3 of ak holds 3.0 apart from the 7.0 elsewhere, so
    // a write to it would show.
    ObsFields(const Grid& grid, int ns_)
        : g(grid), ns(ns_), iobs(g.box(), 1), r(g.box(2), 7.0), pr(g.box(), 7.0), t(g.box(), 7.0),
          ys(g.box(ns_), 7.0), ru(g.box(), 7.0), rv(g.box(), 7.0), rw(g.box(), 7.0),
          ak(g.box(3), 7.0), gmx(g.box(), 1.0), gmy(g.box(), 1.0), gmz(g.box(), 1.0) {
        auto third = ut::component(ak.view(), 3);
        std::fill(third.flat().begin(), third.flat().end(), 3.0);
    }
    void run() {
        // iobs and the three face fractions go in read-only; every other field can be overwritten.
        ut::k3d_set_obscell(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, ns,
                            iobs.cview(), ut::component(r.view(), 1), pr.view(), t.view(),
                            ys.view(), ru.view(), rv.view(), rw.view(), ak.view(), gmx.cview(),
                            gmy.cview(), gmz.cview());
    }
    Grid g;
    int ns;
    Array<int, 3> iobs;
    Array<double, 4> r;
    Array<double, 3> pr, t;
    Array<double, 4> ys;
    Array<double, 3> ru, rv, rw;
    Array<double, 4> ak;
    Array<double, 3> gmx, gmy, gmz;
};

TEST(SetObscell, NonFluidCellsTakePlaceholderValues) {
    for (const Grid& g : {Grid{3, 2, 2}, Grid{1, 1, 3}}) {
        SCOPED_TRACE(g.name());
        ObsFields f(g, 2);
        // Both 0 and -3 count as non-fluid, since any iobs below 1 does.
        f.iobs(1, 1, 2) = 0;
        f.iobs(1, g.my, 1) = -3;
        // Ghost cells are not interior cells and keep their values.
        f.iobs(1, 1, 1 - g.ngz()) = 0;
        f.run();
        for (int k = 1 - g.ngz(); k <= g.mz + g.ngz(); ++k) {
            for (int j = 1 - g.ngy(); j <= g.my + g.ngy(); ++j) {
                for (int i = 1 - g.ngx(); i <= g.mx + g.ngx(); ++i) {
                    const bool interior =
                        i >= 1 && i <= g.mx && j >= 1 && j <= g.my && k >= 1 && k <= g.mz;
                    // A non-fluid mark in a ghost cell does not make it solid here, matching the
                    // routine's interior-only treatment.
                    const bool solid = interior && f.iobs(i, j, k) < 1;
                    SCOPED_TRACE(testing::Message() << i << " " << j << " " << k);
                    EXPECT_EQ(f.r(i, j, k, 1), solid ? 1.0 : 7.0);
                    EXPECT_EQ(f.r(i, j, k, 2), 7.0);
                    EXPECT_EQ(f.pr(i, j, k), solid ? 100000.0 : 7.0);
                    EXPECT_EQ(f.t(i, j, k), solid ? 1.0 : 7.0);
                    EXPECT_EQ(f.ak(i, j, k, 1), solid ? 1.0e-8 : 7.0);
                    EXPECT_EQ(f.ak(i, j, k, 2), solid ? 1.0 : 7.0);
                    EXPECT_EQ(f.ak(i, j, k, 3), 3.0);
                    // Every species at 1.0: the fractions of a non-fluid cell add up to ns.
                    EXPECT_EQ(f.ys(i, j, k, 1), solid ? 1.0 : 7.0);
                    EXPECT_EQ(f.ys(i, j, k, 2), solid ? 1.0 : 7.0);
                }
            }
        }
    }
}

TEST(SetObscell, FacesBetweenNonFluidCellsOrClosedFacesLoseTheirMomentum) {
    // Row of four cells along each direction in turn: cells 2 and 3 non-fluid.
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        // Four cells along direction d and two across it. The cells across it form rows 1 and 2.
        const Grid g{d == 0 ? 4 : 2, d == 1 ? 4 : 2, d == 2 ? 4 : 2};
        ObsFields f(g, 1);
        // Maps a position a along d and a row b across it to (i, j, k).
        const auto cell = [d](int a, int b) {
            return d == 0 ? std::array<int, 3>{a, b, 1}
                          : (d == 1 ? std::array<int, 3>{b, a, 1} : std::array<int, 3>{1, b, a});
        };
        // mom(a) belongs to the face between cells a and a+1 along d, so face 2 lies between the
        // two non-fluid cells.
        auto& mom = d == 0 ? f.ru : (d == 1 ? f.rv : f.rw);
        auto& frac = d == 0 ? f.gmx : (d == 1 ? f.gmy : f.gmz);
        for (int a : {2, 3}) {
            const auto c = cell(a, 1);
            f.iobs(c[0], c[1], c[2]) = 0;
        }
        // In the second row, face 0 and face 4 are closed, face 1 just open.
        const auto c0 = cell(0, 2);
        const auto c1 = cell(1, 2);
        const auto c4 = cell(4, 2);
        // Fractions below 1.0e-20 close a face. 0.9e-20 and 0.0 clear the momentum, while exactly
        // 1.0e-20 keeps it.
        frac(c0[0], c0[1], c0[2]) = 0.9e-20;
        frac(c1[0], c1[1], c1[2]) = 1.0e-20;
        frac(c4[0], c4[1], c4[2]) = 0.0;
        f.run();
        // Row 1: face 1 fluid/solid and face 3 solid/fluid keep, face 2 solid/solid cleared.
        const double row1[5] = {7.0, 7.0, 0.0, 7.0, 7.0};
        const double row2[5] = {0.0, 7.0, 7.0, 7.0, 0.0};
        for (int a = 0; a <= 4; ++a) {
            const auto p = cell(a, 1);
            const auto q = cell(a, 2);
            EXPECT_EQ(mom(p[0], p[1], p[2]), row1[a]) << "face " << a;
            EXPECT_EQ(mom(q[0], q[1], q[2]), row2[a]) << "face " << a;
        }
        // Ghost faces beyond the interior rows are not touched.
        const auto gh = cell(-1, 1);
        EXPECT_EQ(mom(gh[0], gh[1], gh[2]), 7.0);
    }
}

// The grids in these cases have no ghost layers in a one-cell direction, so no face index 0 exists
// there.
TEST(SetObscell, DirectionOfOneCellKeepsItsMomenta) {
    // No face 0 exists without ghost layers; the momenta of that direction stay as they are.
    struct Case {
        Grid g;
        bool ru_kept, rv_kept, rw_kept;
    };
    const Case cases[] = {
        {{1, 2, 2}, true, false, false},
        {{2, 1, 2}, false, true, false},
        {{2, 2, 1}, false, false, true},
        {{1, 1, 1}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.g.name());
        ObsFields f(c.g, 1);
        // Every cell, ghosts included, is marked non-fluid. At (1,1,1), a direction of more than
        // one cell has face 1 between two non-fluid cells, which is cleared; a one-cell direction
        // keeps 7.0.
        std::fill(f.iobs.flat().begin(), f.iobs.flat().end(), 0);
        f.run();
        EXPECT_EQ(f.ru(1, 1, 1), c.ru_kept ? 7.0 : 0.0);
        EXPECT_EQ(f.rv(1, 1, 1), c.rv_kept ? 7.0 : 0.0);
        EXPECT_EQ(f.rw(1, 1, 1), c.rw_kept ? 7.0 : 0.0);
    }
}

} // namespace
