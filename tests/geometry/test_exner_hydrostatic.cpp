/*
 * Tests a module that forms the Exner factor (100000/p)^(R/cp) of a gas mixture, converts between
 * temperature and potential temperature, and builds a hydrostatic start under top boundary
 * regions. Small helpers set up the inputs: options fills the two switches of ExnerData, dry_air
 * gives the species coefficients, and Grid yields extents with two ghost layers in each direction
 * of more than one cell. Thermo and Hydrostatic own the fields handed to the kernels and prefill
 * them with marker values, so entries a kernel leaves alone still show those values.
 * Hydrostatic::add runs once per region before run. The InitExner fixture opens the run log on
 * unit 33 on request and closes all units after each test.
 */
#include "geometry/k3d_module_exner.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace ex = ut::k3d_module_exner;
using ut::Array;

// R/cp of dry air; the hydrostatic balance test checks that 8.314/0.028964/1005, about 287.04/1005
// = 0.2856, equals it.
constexpr double kappa = ex::kappa_dry_air;

// Every other member of ExnerData keeps its default. In these tests idrdp = 1 leaves all fields
// alone and 2 computes; with itmpt = 2 temperatures stand for potential temperatures, with 1 for
// plain temperatures.
ex::ExnerData options(int idrdp, int itmpt) {
    ex::ExnerData exner;
    exner.idrdp = idrdp;
    exner.itmpt = itmpt;
    return exner;
}

// Dry air (molar mass 0.028964 kg/mol, constant heat capacity 1005 J/(kg K)), for which the
// exponent of the Exner factor is kappa; with `cp_slope` the heat capacity varies with the
// temperature. A second species, water vapour, when asked for.
ut::SpeciesData dry_air(double cp_slope = 0.0) {
    // acpk(n, s) is the coefficient of T^(n-1) in the heat capacity of species s, as the expected
    // values below use it: species 1 has cp = 1005 + cp_slope T and species 2 has cp = 1850 +
    // 0.001 T^2. Species 2 is always filled, but only cases with ns = 2 give it a mass fraction.
    ut::SpeciesData spc;
    spc.wm(1) = 0.028964;
    spc.acpk(1, 1) = 1005.0;
    spc.acpk(2, 1) = cp_slope;
    spc.wm(2) = 0.018;
    spc.acpk(1, 2) = 1850.0;
    spc.acpk(3, 2) = 1.0e-3;
    return spc;
}

// Extents of a test block: two ghost layers in a direction of more than one cell and none in a
// one-cell direction, so Grid{3, 2, 1} has ghost widths 2, 2, 0. box(nc) adds a fourth extent of
// nc components, used for species and the three-component ak field.
struct Grid {
    int mx, my, mz;
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box();
    }
    std::array<ut::Extent, 4> box(int nc) const {
        return ut::BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box(nc);
    }
    // Calls f(i, j, k) on every cell of the extended grid.
    void each(const std::function<void(int, int, int)>& f) const {
        // k is outermost and i innermost, each running from 1 - ng to m + ng, so ghost cells are
        // visited too.
        for (int k = 1 - ngz(); k <= mz + ngz(); ++k) {
            for (int j = 1 - ngy(); j <= my + ngy(); ++j) {
                for (int i = 1 - ngx(); i <= mx + ngx(); ++i) {
                    f(i, j, k);
                }
            }
        }
    }
};

// ------------------------------------------------------------------ Exner factor

TEST(ExnerCalc, ReferencePressureOptionGivesOne) {
    const Grid g{3, 2, 2};
    Array<double, 3> t(g.box(), 300.0);
    Array<double, 4> ys(g.box(1), 1.0);
    Array<double, 3> pr(g.box(), 50000.0);
    // A zero pressure in one ghost cell, from which no finite factor can be formed; the factor
    // there must still come out exactly 1.
    pr(0, -1, 3) = 0.0;
    // Starting at -1 makes any cell the kernel skips fail the check below.
    Array<double, 3> factor(g.box(), -1.0);
    ex::exner_calc(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, 1, t.cview(),
                   ys.cview(), pr.cview(), factor.view(), options(1, 1), dry_air());
    for (const double f : factor.flat()) {
        ASSERT_EQ(f, 1.0);
    }
}

TEST(ExnerCalc, FactorOfThePressureField) {
    const Grid g{2, 1, 3};
    struct Case {
        int ns;
        double y1, p, temp;
    };
    // Each case gives the species count, the mass fraction of species 1, the pressure and the
    // temperature; the cases at 100000 Pa expect exactly 1.
    const Case cases[] = {{1, 1.0, 90000.0, 300.0},  {1, 1.0, 101325.0, 250.0},
                          {1, 1.0, 100000.0, 300.0}, {2, 0.98, 100000.0, 290.0},
                          {2, 0.98, 85000.0, 290.0}, {2, 0.5, 120000.0, 320.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ns << " " << c.y1 << " " << c.p);
        // With two species, the heat capacity of dry air also grows by 0.05 per kelvin.
        const auto spc = dry_air(c.ns == 2 ? 0.05 : 0.0);
        Array<double, 3> t(g.box(), c.temp);
        // Species 2 gets 1 - y1 everywhere, then the fill overwrites the first t.size() values,
        // which this test takes as the species-1 slab, with y1.
        Array<double, 4> ys(g.box(c.ns), 1.0 - c.y1);
        std::fill(ys.flat().begin(), ys.flat().begin() + static_cast<std::ptrdiff_t>(t.size()),
                  c.y1);
        Array<double, 3> pr(g.box(), c.p);
        Array<double, 3> factor(g.box(), -1.0);
        ex::exner_calc(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, c.ns,
                       t.cview(), ys.cview(), pr.cview(), factor.view(), options(2, 2), spc);
        // Mixture gas constant and heat capacity are mass-weighted sums. For ns = 1 at 90000 Pa
        // the exponent is 287.04/1005 = 0.2856, and the factor (100000/90000)^0.2856 is about
        // 1.0306.
        double rmix = c.y1 * 8.314 / 0.028964;
        double cpmix = c.y1 * (1005.0 + spc.acpk(2, 1) * c.temp);
        if (c.ns == 2) {
            rmix += (1.0 - c.y1) * 8.314 / 0.018;
            cpmix += (1.0 - c.y1) * (1850.0 + 1.0e-3 * c.temp * c.temp);
        }
        const double expected = std::pow(100000.0 / c.p, rmix / cpmix);
        for (const double f : factor.flat()) {
            if (c.p == 100000.0) {
                ASSERT_EQ(f, 1.0); // exactly, whatever the mixture
            } else {
                ASSERT_NEAR(f, expected, 1e-14);
            }
        }
        // log f / log(100000/p) recovers the exponent; the check is skipped at 100000 Pa, where
        // both logs are zero.
        if (c.ns == 1 && c.p != 100000.0) {
            // Dry air: the exponent is R/cp = kappa.
            EXPECT_NEAR(std::log(factor(1, 1, 1)) / std::log(100000.0 / c.p), kappa, 1e-13);
        }
    }
}

// ------------------------------------------------------ potential temperature

struct Thermo {
    // Uniform pressure p. t = 280 + i + 2j + 4k gives each cell its own temperature (cell 1,1,1
    // has 287 K), so a mixed-up index shows; pt starts at -5 to reveal whether it is written.
    explicit Thermo(const Grid& grid, double p = 90000.0)
        : g(grid), pr(g.box(), p), t(g.box(), 0.0), ys(g.box(1), 1.0), pt(g.box(), -5.0) {
        g.each([&](int i, int j, int k) { t(i, j, k) = 280.0 + i + 2.0 * j + 4.0 * k; });
    }
    // Runs the conversion for one species. The tests use mode 1 to write pt from t, and modes 0
    // and -1 to write t back from pt at the current pressure.
    void cnv(int mode, const ex::ExnerData& exner, const ut::SpeciesData& spc) {
        ex::k3d_cnv_ptmp(mode, ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, 1,
                         pr.cview(), ys.cview(), t.view(), pt.view(), exner, spc);
    }
    Grid g;
    Array<double, 3> pr, t;
    Array<double, 4> ys;
    Array<double, 3> pt;
};

// With itmpt = 1 neither direction converts: t keeps its values and pt keeps -5 for both idrdp
// settings.
TEST(CnvPtmp, WithoutPotentialTemperatureNothingChanges) {
    Thermo s(Grid{3, 2, 2});
    const auto t0 = s.t;
    for (const int mode : {1, -1}) {
        for (const auto& exner : {options(1, 1), options(2, 1)}) {
            s.cnv(mode, exner, dry_air());
            for (std::size_t c = 0; c < s.t.size(); ++c) {
                ASSERT_EQ(s.t.flat()[c], t0.flat()[c]);
                ASSERT_EQ(s.pt.flat()[c], -5.0);
            }
        }
    }
}

// Grid{1,1,4} has no ghost layers in x and y. Mode 1 must give theta = T (100000/90000)^kappa, so
// 287 K becomes about 295.8 K, and mode 0 must return the original temperature.
TEST(CnvPtmp, RoundTripAndPotentialTemperature) {
    for (const Grid& g : {Grid{3, 2, 2}, Grid{1, 1, 4}}) {
        Thermo s(g);
        const auto t0 = s.t;
        s.cnv(1, options(2, 2), dry_air());
        g.each([&](int i, int j, int k) {
            const double theta = t0(i, j, k) * std::pow(100000.0 / 90000.0, kappa);
            ASSERT_NEAR(s.pt(i, j, k), theta, 1e-12 * theta);
        });
        s.cnv(0, options(2, 2), dry_air());
        g.each([&](int i, int j, int k) { ASSERT_NEAR(s.t(i, j, k), t0(i, j, k), 1e-12 * 300); });
    }
}

// The pt from mode 1 is kept and the pressure lowered to 80000 Pa; mode -1 must then give theta
// divided by the factor of the new pressure.
TEST(CnvPtmp, TemperatureFollowsThePressureAtConstantPotentialTemperature) {
    for (const double cp_slope : {0.0, 0.2}) {
        SCOPED_TRACE(cp_slope);
        const auto spc = dry_air(cp_slope);
        Thermo s(Grid{2, 3, 2});
        const auto t0 = s.t;
        s.cnv(1, options(2, 2), spc);
        const auto theta = s.pt;
        s.pr.fill(80000.0);
        s.cnv(-1, options(2, 2), spc);
        s.g.each([&](int i, int j, int k) {
            // The factor of the new pressure is formed with the old temperature.
            const double exponent = (8.314 / 0.028964) / (1005.0 + cp_slope * t0(i, j, k));
            const double expected = theta(i, j, k) / std::pow(100000.0 / 80000.0, exponent);
            ASSERT_NEAR(s.t(i, j, k), expected, 1e-12 * expected);
            if (cp_slope == 0.0) {
                // Adiabatic expansion of dry air: T2 = T1 (p2/p1)^kappa.
                ASSERT_NEAR(s.t(i, j, k), t0(i, j, k) * std::pow(80000.0 / 90000.0, kappa),
                            1e-12 * expected);
            }
        });
    }
}

// ------------------------------------------------------------ hydrostatic start

// A top region: plane on face k = mz over the columns i1+1..i2, j1+1..j2.
struct TopRegion {
    // With half-open column bounds, {0, 3, 0, 2} covers every column of a 3 x 2 grid.
    int i1, i2, j1, j2;
    // The hydrostatic start looks for regions with iv = 4; the death test shows that a region with
    // iv = 1 covers no column.
    int iv = 4;
    // Region pressure and temperature, the velocity at the top face, which the power law
    // reproduces there, and the two ak values copied into interior cells.
    double p = 90000.0, temp = 300.0, u = 5.0, v = 0.0, k = 0.2, eps = 0.03;
};

// Owns every field k3d_init_exner reads or writes. Fields other than t and ys start at 7, so the
// tests see which entries the start writes.
struct Hydrostatic {
    // Faces of the z cells: z_f(k), k = 0..mz.
    Hydrostatic(const Grid& grid, const std::vector<double>& faces)
        : g(grid), zgrd({ut::Extent{-1, grid.mz + 2}, ut::Extent{1, 4}}, 1.0), pr(g.box(), 7.0),
          t(g.box(), 300.0), ys(g.box(1), 1.0), ru(g.box(), 7.0), rv(g.box(), 7.0),
          rw(g.box(), 7.0), ak(g.box(3), 7.0), tb(8) {
        // Rows run from -1 to mz+2: column 1 is the top face of cell k and column 2 its centre.
        // Rows outside 0..mz extend the faces by the width of the first cell. With
        // stretched_faces, row -1 has face -0.01 and centre -0.015, row 1 has face 0.01 and centre
        // 0.005, and row 3 has face 1.5 and centre 1.0.
        for (int k = -1; k <= g.mz + 2; ++k) {
            const int kk = std::clamp(k, 0, g.mz);
            const double dz = faces[1] - faces[0];
            zgrd(k, 1) = faces[kk] + (k - kk) * dz;
            zgrd(k, 2) = zgrd(k, 1) - 0.5 * (k >= 1 && k <= g.mz ? faces[k] - faces[k - 1] : dz);
        }
        // The temperature equation is on, and gravity points down at 9.8 m/s^2, the value
        // profile_pressure uses.
        rc.ltemp = 1;
        rc.gz = -9.8;
    }
    void add(const TopRegion& r) {
        // Regions are numbered from 1 in the order added; EachColumnTakesTheLastRegionAboveIt
        // depends on this order.
        const int n = ++tb.nbnd;
        // Both k bounds lie on the top face mz; one test later moves entry 5 below it.
        const int box[7] = {r.i1, r.i2, r.j1, r.j2, g.mz, g.mz, -1};
        for (int e = 0; e < 7; ++e) {
            tb.indbnd(e + 1, n) = box[e];
        }
        // The second flag is the region kind iv.
        const int flags[5] = {3, r.iv, 1, 1, 1};
        for (int e = 0; e < 5; ++e) {
            tb.kndbnd(e + 1, n) = flags[e];
        }
        tb.vbnd(1, n) = r.u;
        tb.vbnd(2, n) = r.v;
        // The same pressure goes to both pbnd and hbnd.
        tb.pbnd(n) = r.p;
        tb.hbnd(n) = r.p;
        tb.tbnd(n) = r.temp;
        tb.akbnd(1, n) = r.k;
        tb.akbnd(2, n) = r.eps;
    }
    // ifill goes in as 1 and comes back 0 after a hydrostatic start; with idrdp = 1 it stays 1.
    void run(const ex::ExnerData& exner) {
        ex::k3d_init_exner(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, 1, ifill,
                           zgrd.cview(), pr.view(), t.view(), ys.cview(), ru.view(), rv.view(),
                           rw.view(), ak.view(), exner, rc, dry_air(), tb, log_unit,
                           ut::ProcessData{}, ut::k3d_module_indcmm::ExchangeBoxes{});
    }
    // Pressure of the hydrostatic profile at height z under a top region.
    double profile_pressure(const TopRegion& r, double theta, double z) const {
        // Closed form for a constant potential temperature: with T = theta (p/100000)^kappa, dp/dz
        // = -p g/(R T) gives d(p^kappa)/dz = -g 100000^kappa/(cp theta), integrated down from the
        // region pressure at the top face. Under the 16 m top of stretched_faces(7), with 90000 Pa
        // and 300 K, the ground pressure is about 169 Pa higher.
        const double z_top = zgrd(g.mz, 1);
        return std::pow(std::pow(r.p, kappa) +
                            (z_top - z) / theta * 9.8 * std::pow(100000.0, kappa) / 1005.0,
                        1.0 / kappa);
    }
    // Unit number passed to the kernel for its log; open_log opens this unit.
    static constexpr int log_unit = 33;
    Grid g;
    Array<double, 2> zgrd;
    Array<double, 3> pr, t;
    Array<double, 4> ys;
    Array<double, 3> ru, rv, rw;
    Array<double, 4> ak;
    ut::BoundaryTable tb;
    ut::RunControl rc;
    int ifill = 1;
};

// Faces 0, 0.01, 0.5, 1.5, ... growing upward; the first cell centre lies at 0.005 m and the
// centre of cell 3 at 1 m.
std::vector<double> stretched_faces(int mz) {
    // The list is cut or extended to mz + 1 faces. For mz = 7 the top face is at 16 m; beyond that
    // each face is 1.5 times the one before, so mz = 9 adds faces at 24 and 36 m.
    std::vector<double> f{0.0, 0.01, 0.5, 1.5, 3.0, 6.0, 10.0, 16.0};
    f.resize(static_cast<std::size_t>(mz) + 1);
    for (int k = 8; k <= mz; ++k) {
        f[k] = f[k - 1] * 1.5;
    }
    return f;
}

class InitExner : public ::testing::Test {
protected:
    // Closes all units after every test, including the log opened by open_log.
    void TearDown() override { ut::io().close_all(); }
    void open_log() {
        // Replaces any earlier log file in the case directory.
        ut::io().open_or_stop(Hydrostatic::log_unit, {(dir / "log").string(), ut::Form::formatted,
                                                      ut::Status::replace, ut::Action::write});
    }
    uttest::CaseDir dir{""};
};

// idrdp = 1 must leave every field at its starting value and ifill at 1.
TEST_F(InitExner, ReferencePressureOptionChangesNothing) {
    Hydrostatic h(Grid{3, 2, 7}, stretched_faces(7));
    h.add({0, 3, 0, 2});
    h.run(options(1, 1));
    EXPECT_EQ(h.ifill, 1);
    for (const auto* a : {&h.pr, &h.ru, &h.rv, &h.rw}) {
        for (const double v : a->flat()) {
            ASSERT_EQ(v, 7.0);
        }
    }
    for (const double v : h.ak.flat()) {
        ASSERT_EQ(v, 7.0);
    }
    for (const double v : h.t.flat()) {
        ASSERT_EQ(v, 300.0);
    }
}

TEST_F(InitExner, StablyLayeredProfileUnderOneTopRegion) {
    const Grid g{3, 2, 7};
    Hydrostatic h(g, stretched_faces(7));
    const TopRegion top{0, 3, 0, 2};
    h.add(top);
    h.run(options(2, 2));
    // A completed start clears ifill.
    EXPECT_EQ(h.ifill, 0);
    const double z_top = h.zgrd(g.mz, 1);
    g.each([&](int i, int j, int k) {
        const bool interior = i >= 1 && i <= g.mx && j >= 1 && j <= g.my && k >= 1 && k <= g.mz;
        SCOPED_TRACE(testing::Message() << i << " " << j << " " << k);
        // Ghost cells receive 101325 Pa and keep their ak. Interior cells take the closed-form
        // profile, the temperature that matches a 300 K potential temperature, and the k and eps
        // of the region. ak component 3 and rw are checked in every cell.
        if (!interior) {
            ASSERT_EQ(h.pr(i, j, k), 101325.0);
            ASSERT_EQ(h.ak(i, j, k, 1), 7.0);
        } else {
            const double z = h.zgrd(k, 2);
            const double p = h.profile_pressure(top, 300.0, z);
            ASSERT_NEAR(h.pr(i, j, k), p, 1e-10 * p);
            // The temperature of a constant potential temperature of 300 K.
            ASSERT_NEAR(h.t(i, j, k), 300.0 * std::pow(h.pr(i, j, k) / 100000.0, kappa), 1e-11);
            ASSERT_EQ(h.ak(i, j, k, 1), 0.2);
            ASSERT_EQ(h.ak(i, j, k, 2), 0.03);
        }
        ASSERT_EQ(h.ak(i, j, k, 3), 7.0);
        ASSERT_EQ(h.rw(i, j, k), 0.0);
    });
    // Pressure falls and the air cools with height; the potential temperature is uniform.
    for (int k = 1; k < g.mz; ++k) {
        EXPECT_GT(h.pr(2, 1, k), h.pr(2, 1, k + 1));
        EXPECT_GT(h.t(2, 1, k), h.t(2, 1, k + 1));
    }
    // Power-law velocity: faces of one row lie at one height; ghost cells mirror the row.
    for (int k = 1; k <= g.mz; ++k) {
        // Centre heights below 0.01 m are raised to 0.01. With z_top = 16 m, cell 1 gives 5
        // (0.01/16)^(1/7), about 1.74 m/s, and cell 3 gives 5 (1/16)^(1/7), about 3.36 m/s.
        const double s = std::pow(std::max(h.zgrd(k, 2), 0.01) / z_top, 1.0 / 7.0);
        for (int j = 1; j <= g.my; ++j) {
            // x faces 0..mx all share the speed at the centre height of their row.
            for (int i = 0; i <= g.mx; ++i) {
                ASSERT_NEAR(h.ru(i, j, k), 5.0 * s, 1e-14);
            }
            for (int i = 1; i <= g.mx; ++i) {
                ASSERT_EQ(h.rv(i, 0, k), 0.0);
                ASSERT_EQ(h.rv(i, j, k), 0.0);
            }
        }
    }
    EXPECT_EQ(h.zgrd(1, 2), 0.005);
    EXPECT_EQ(h.zgrd(3, 2), 1.0);
    EXPECT_NEAR(h.ru(1, 1, 1), 5.0 * std::pow(0.01 / z_top, 1.0 / 7.0), 1e-14);
    EXPECT_NEAR(h.ru(1, 1, 3), 5.0 * std::pow(1.0 / z_top, 1.0 / 7.0), 1e-14);
    // Ghost faces of the momenta are left to the caller.
    EXPECT_EQ(h.ru(-1, 1, 1), 7.0);
    EXPECT_EQ(h.ru(1, 1, 0), 7.0);
}

TEST_F(InitExner, PressureProfileSolvesTheHydrostaticBalance) {
    // dp/dz = -rho g with the ideal-gas density of dry air at the temperature of a constant
    // potential temperature, integrated from the top face down through the cell centres of a
    // stretched grid by the trapezoidal predictor-corrector. The integration converges to the
    // profile of the hydrostatic start at second order as the grid is refined.
    const double rd = 8.314 / 0.028964;
    EXPECT_NEAR(rd / 1005.0, kappa, 1e-15);
    const double theta = 300.0;
    const double g = 9.8;
    const auto dpdz = [&](double p) {
        const double temp = theta * std::pow(p / 100000.0, rd / 1005.0);
        return -p / (rd * temp) * g;
    };
    // A region over the single column, with iv 4, 90000 Pa and 300 K at the top face.
    const TopRegion top{0, 1, 0, 1, 4, 90000.0, theta};
    std::vector<double> errors;
    for (const int mz : {16, 32, 64, 128}) {
        // Faces z = H (exp(2 s) - 1)/(exp(2) - 1), s = k/mz: finer near the ground.
        const double height = 2000.0;
        std::vector<double> faces(static_cast<std::size_t>(mz) + 1);
        for (int k = 0; k <= mz; ++k) {
            // The faces run from 0 to exactly 2000 m and are finest near the ground.
            faces[k] = height * std::expm1(2.0 * k / mz) / std::expm1(2.0);
        }
        Hydrostatic h(Grid{1, 1, mz}, faces);
        h.add(top);
        h.run(options(2, 2));
        // Heun steps run from the top face at 2000 m down to each cell centre, so dz is negative.
        // For each grid the worst relative difference from the kernel's pressures is kept.
        double p = top.p;
        double z = height;
        double error = 0.0;
        for (int k = mz; k >= 1; --k) {
            const double dz = h.zgrd(k, 2) - z;
            const double p_pred = p + dz * dpdz(p);
            p = p + 0.5 * dz * (dpdz(p) + dpdz(p_pred));
            z = h.zgrd(k, 2);
            error = std::max(error, std::abs(p - h.pr(1, 1, k)) / h.pr(1, 1, k));
        }
        errors.push_back(error);
    }
    // Halving the cells should cut the error by four, for an order near 2; errors of 4e-6 and
    // 1e-6, for example, give log2 4 = 2.
    for (std::size_t n = 1; n < errors.size(); ++n) {
        const double order = std::log2(errors[n - 1] / errors[n]);
        EXPECT_GT(order, 1.85) << "refinement " << n << " errors " << errors[n - 1] << " "
                               << errors[n];
        EXPECT_LT(order, 2.15) << "refinement " << n;
    }
    EXPECT_LT(errors.back(), 1e-5);
}

TEST_F(InitExner, TopTemperatureOfTheTemperatureOption) {
    // itmpt = 1: the region temperature is a temperature at the region pressure.
    const Grid g{2, 1, 7};
    Hydrostatic h(g, stretched_faces(7));
    TopRegion top{0, 2, 0, 1};
    top.temp = 290.0;
    top.p = 95000.0;
    h.add(top);
    h.run(options(2, 1));
    // The region's 290 K at 95000 Pa is a potential temperature of 290 (100000/95000)^kappa, about
    // 294.3 K, which drives the profile; the temperature then follows 290 (p/95000)^kappa.
    const double theta = 290.0 * std::pow(100000.0 / 95000.0, kappa);
    for (int k = 1; k <= g.mz; ++k) {
        const double p = h.profile_pressure(top, theta, h.zgrd(k, 2));
        EXPECT_NEAR(h.pr(1, 1, k), p, 1e-10 * p);
        EXPECT_NEAR(h.t(2, 1, k), 290.0 * std::pow(h.pr(2, 1, k) / 95000.0, kappa), 1e-11);
    }
}

TEST_F(InitExner, EachColumnTakesTheLastRegionAboveIt) {
    const Grid g{4, 2, 7};
    Hydrostatic h(g, stretched_faces(7));
    // Region a covers all eight columns, and b, added later, covers columns 2..3 of row 2. ignored
    // has iv 1 and too_low has its lower k bound moved below the top face, so neither counts
    // although both come last. Columns in b take its 95000 Pa and k 0.5; the rest take the values
    // of a.
    TopRegion a{0, 4, 0, 2};
    TopRegion b{1, 3, 1, 2};
    b.p = 95000.0;
    b.k = 0.5;
    TopRegion ignored{0, 4, 0, 2};
    ignored.iv = 1;
    ignored.p = 80000.0;
    TopRegion too_low{0, 4, 0, 2};
    h.add(a);
    h.add(b);
    h.add(ignored);
    h.add(too_low);
    h.tb.indbnd(5, 4) = g.mz - 1; // not on the top face
    h.tb.pbnd(4) = 70000.0;
    h.run(options(2, 2));
    for (int j = 1; j <= g.my; ++j) {
        for (int i = 1; i <= g.mx; ++i) {
            const bool in_b = i >= 2 && i <= 3 && j == 2;
            const TopRegion& r = in_b ? b : a;
            const double p = h.profile_pressure(r, 300.0, h.zgrd(3, 2));
            EXPECT_NEAR(h.pr(i, j, 3), p, 1e-10 * p) << i << " " << j;
            EXPECT_EQ(h.ak(i, j, 3, 1), in_b ? 0.5 : 0.2);
        }
    }
}

TEST_F(InitExner, TemperatureKeptWithoutTemperatureEquation) {
    const Grid g{2, 2, 7};
    for (const int itmpt : {1, 2}) {
        SCOPED_TRACE(itmpt);
        Hydrostatic h(g, stretched_faces(7));
        // Without the temperature equation, t is kept as a temperature with itmpt 1; with itmpt 2
        // it is taken as a potential temperature and turned into a temperature.
        h.rc.ltemp = 0;
        h.add({0, 2, 0, 2});
        h.run(options(2, itmpt));
        g.each([&](int i, int j, int k) {
            // As a potential temperature, the uniform 300 K becomes 300 K over the factor of
            // the new pressure (101325 Pa in the ghost cells).
            const double expected =
                itmpt == 1 ? 300.0 : 300.0 / std::pow(100000.0 / h.pr(i, j, k), kappa);
            ASSERT_NEAR(h.t(i, j, k), expected, 1e-12 * expected) << i << " " << j << " " << k;
        });
        if (itmpt == 2) {
            // Interior pressures lie near 90000 Pa, so a 300 K potential temperature becomes about
            // 291 K.
            EXPECT_LT(h.t(1, 1, 1), 300.0);
        }
    }
}

TEST_F(InitExner, SymmetricSideFacesStopTheFlowAcrossThem) {
    const Grid g{3, 2, 7};
    Hydrostatic h(g, stretched_faces(7));
    // Code 2 sits on both x ends and 0 elsewhere. The x faces on the domain boundary, i = 0 and i
    // = mx, must carry no flow, while inner faces keep the profile.
    h.tb.bcdom = {2, 2, 0, 0, 0, 0};
    TopRegion top{0, 3, 0, 2};
    top.v = 2.0;
    h.add(top);
    h.run(options(2, 2));
    const double z_top = h.zgrd(g.mz, 1);
    for (int k = 1; k <= g.mz; ++k) {
        const double s = std::pow(std::max(h.zgrd(k, 2), 0.01) / z_top, 1.0 / 7.0);
        EXPECT_EQ(h.ru(0, 1, k), 0.0);
        EXPECT_EQ(h.ru(g.mx, 2, k), 0.0);
        EXPECT_NEAR(h.ru(1, 2, k), 5.0 * s, 1e-14);
        // y faces with code 0: the even mirror carries the velocity onto the domain face.
        EXPECT_NEAR(h.rv(2, 0, k), 2.0 * s, 1e-14);
        EXPECT_NEAR(h.rv(2, g.my, k), 2.0 * s, 1e-14);
    }
}

TEST_F(InitExner, OneCellDirectionsKeepTheirFaceVelocities) {
    const Grid g{1, 1, 7};
    Hydrostatic h(g, stretched_faces(7));
    h.add({0, 1, 0, 1});
    h.run(options(2, 2));
    // In a one-cell direction the face velocity stays at 7 over the whole column, ghost layers
    // included, while rw is zeroed.
    for (int k = 1 - g.ngz(); k <= g.mz + g.ngz(); ++k) {
        EXPECT_EQ(h.ru(1, 1, k), 7.0);
        EXPECT_EQ(h.rv(1, 1, k), 7.0);
        EXPECT_EQ(h.rw(1, 1, k), 0.0);
    }
}

using InitExnerDeathTest = InitExner;

// The stop names, in the run log, the line of the options that asked for the hydrostatic start
// (as the line gave them), the boundary-condition file and the first column without a top
// region in j-then-i order, before the program error.
TEST_F(InitExnerDeathTest, ColumnWithoutTopRegionStops999) {
    // EXPECT_EXIT runs each case in a child process that opens the log; the file stays on disk,
    // and the parent reads it back afterwards.
    struct Case {
        const char* what;
        Grid g;
        std::vector<TopRegion> regions;
        const char* column;
    };
    TopRegion wall{0, 3, 0, 2};
    wall.iv = 1;
    // The second region of case three misses column 3 of row 2. A grid of one z layer fails even
    // with a full region. The first uncovered column is reported as i j.
    const Case cases[] = {
        {"no region", {3, 2, 7}, {}, "1 1"},
        {"only a region with iv = 1", {3, 2, 7}, {wall}, "1 1"},
        {"column 3 of row 2 uncovered", {3, 2, 7}, {{0, 3, 0, 1}, {0, 2, 1, 2}}, "3 2"},
        {"one cell layer in z", {3, 2, 1}, {{0, 3, 0, 2}}, "1 1"},
    };
    ex::ExnerData exner = options(2, 2);
    exner.source_file = "cntl.dat";
    exner.line = 32;
    // given is printed as it stands, so the log shows 3 0 1 while idrdp is 2.
    exner.given = {3, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                open_log();
                Hydrostatic h(c.g, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
                h.tb.source_file = "bc.dat";
                for (const auto& r : c.regions) {
                    h.add(r);
                }
                h.run(exner);
            },
            ::testing::ExitedWithCode(999 % 256), "^STOP 999\n$");
        EXPECT_EQ(uttest::read_lines(dir / "log"),
                  (std::vector<std::string>{
                      std::string(" file \"cntl.dat\" line 32: idrdp,itmpt,ifcro = 3 0 1 : idrdp "
                                  "other than 1 builds the hydrostatic start, but no region of "
                                  "file \"bc.dat\" with iv = 4 on the top face covers column "
                                  "i,j = ") +
                          c.column,
                      " ### program error -1- (k3d_init_exner)"}));
    }
}

} // namespace
