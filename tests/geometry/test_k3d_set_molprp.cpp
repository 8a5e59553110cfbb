/*
 * Checks ut::k3d_set_molprp, which turns a temperature field t and mass fractions ys into
 * viscosity amu, conductivity alam, and per-species diffusivity adfs and heat capacity acps. Props
 * allocates all of them over the ghost-extended box of a Grid, and run hands them to the routine
 * with default-built process and exchange data. Single cells are compared with closed-form values
 * for the viscosity laws, the heat-capacity polynomial and the mixture rules. The last test varies
 * the inputs per cell and checks that each ghost cell repeats its mirror or periodic source.
 */
#include "geometry/k3d_set_molprp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ut::Array;

// Ghost width is 2 along each direction with more than one cell and 0 otherwise, so Grid{2, 1, 2}
// has no y ghosts; box(nc) adds a fourth extent for nc components.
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
    std::string name() const {
        return std::to_string(mx) + "x" + std::to_string(my) + "x" + std::to_string(mz);
    }
};

// Air with the Sutherland law, heat capacity 1005 J/(kg K), Pr 0.71, Sc 0.6; water vapour
// with 1850 J/(kg K) as the second species.
ut::SpeciesData air_and_vapour() {
    ut::SpeciesData spc;
    spc.lsuth = 1;
    spc.amu0 = 1.716e-5;
    spc.tsuth = 273.15;
    spc.csuth = 110.4;
    spc.prlmnr = 0.71;
    spc.sclmnr = 0.6;
    spc.wm(1) = 0.029;
    spc.wm(2) = 0.018;
    spc.acpk(1, 1) = 1005.0;
    spc.acpk(1, 2) = 1850.0;
    return spc;
}

// Outputs start at -1, which no check accepts, so any cell the routine leaves unwritten, ghosts
// included, makes a test fail.
struct Props {
    Props(const Grid& grid, int ns_, double temp, std::vector<double> mass_fractions)
        : g(grid), ns(ns_), t(g.box(), temp), ys(g.box(ns_), 0.0), amu(g.box(), -1.0),
          alam(g.box(), -1.0), adfs(g.box(ns_), -1.0), acps(g.box(ns_), -1.0) {
        for (int n = 1; n <= ns; ++n) {
            auto c = ut::component(ys.view(), n);
            std::fill(c.flat().begin(), c.flat().end(), mass_fractions[n - 1]);
        }
    }
    void run(const ut::SpeciesData& spc, const std::array<int, 6>& bcdom = {0, 0, 0, 0, 0, 0}) {
        ut::k3d_set_molprp(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, ns,
                           t.cview(), ys.cview(), amu.view(), alam.view(), adfs.view(), acps.view(),
                           spc, bcdom, ut::ProcessData{}, ut::k3d_module_indcmm::ExchangeBoxes{});
    }
    Grid g;
    int ns;
    Array<double, 3> t;
    Array<double, 4> ys;
    Array<double, 3> amu, alam;
    Array<double, 4> adfs, acps;
};

TEST(SetMolprp, ViscosityLaws) {
    struct Case {
        int lsuth;
        double temp;
    };
    // lsuth 0 expects the constant amu0, and lsuth 1 and 2 expect the Sutherland formula; at
    // 273.15 K that formula reduces to amu0, because the temperature ratio and the last quotient
    // are both 1.
    const Case cases[] = {{0, 200.0}, {0, 300.0}, {0, 1000.0}, {1, 273.15},
                          {1, 300.0}, {1, 400.0}, {2, 250.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lsuth " << c.lsuth << " T " << c.temp);
        auto spc = air_and_vapour();
        spc.lsuth = c.lsuth;
        Props p(Grid{2, 1, 2}, 1, c.temp, {1.0});
        p.run(spc);
        const double expected = c.lsuth < 1 ? spc.amu0
                                            : spc.amu0 * std::pow(c.temp / spc.tsuth, 1.5) *
                                                  (spc.tsuth + spc.csuth) / (c.temp + spc.csuth);
        for (const double v : p.amu.flat()) {
            ASSERT_NEAR(v, expected, 1e-14 * expected);
        }
    }
    // The Sutherland law reproduces the viscosity of air at 400 K, 2.30e-5 Pa s, within 1 %.
    Props hot(Grid{1, 1, 1}, 1, 400.0, {1.0});
    hot.run(air_and_vapour());
    // Traced: 1.716e-5 * (400/273.15)^1.5 * 383.55/510.4 is 1.716e-5 * 1.772 * 0.7515, about
    // 2.29e-5, inside the band 2.277e-5 to 2.323e-5.
    EXPECT_NEAR(hot.amu(1, 1, 1), 2.30e-5, 0.01 * 2.30e-5);
}

TEST(SetMolprp, PureGasHasNoDiffusionAndItsOwnHeatCapacity) {
    auto spc = air_and_vapour();
    spc.lsuth = 0;
    Props p(Grid{3, 2, 1}, 1, 300.0, {1.0});
    p.run(spc);
    for (std::size_t c = 0; c < p.amu.size(); ++c) {
        ASSERT_EQ(p.acps.flat()[c], 1005.0);
        ASSERT_DOUBLE_EQ(p.alam.flat()[c], 1005.0 * spc.amu0 / 0.71);
        // S - x_1 is exactly 0: the floor keeps the divisor finite and 1 - Y = 0 gives 0.
        ASSERT_EQ(p.adfs.flat()[c], 0.0);
    }
}

TEST(SetMolprp, HeatCapacityPolynomial) {
    auto spc = air_and_vapour();
    // acpk(m, 1) multiplies T^(m-1); at 1200 K the last term alone is 3.0e-10 * 1200^4, about 622.
    const double a[5] = {1000.0, 0.1, 1.0e-4, -2.0e-7, 3.0e-10};
    for (int m = 1; m <= 5; ++m) {
        spc.acpk(m, 1) = a[m - 1];
    }
    for (const double temp : {250.0, 350.0, 1200.0}) {
        Props p(Grid{1, 1, 1}, 1, temp, {1.0});
        p.run(spc);
        double cp = 0.0;
        for (int m = 0; m < 5; ++m) {
            cp += a[m] * std::pow(temp, m);
        }
        EXPECT_NEAR(p.acps(1, 1, 1, 1), cp, 1e-12 * cp) << temp;
        EXPECT_NEAR(p.alam(1, 1, 1), cp * p.amu(1, 1, 1) / 0.71, 1e-12 * cp * 1e-5) << temp;
    }
}

TEST(SetMolprp, MoistAirMixture) {
    const auto spc = air_and_vapour();
    Props p(Grid{2, 2, 2}, 2, 300.0, {0.99, 0.01});
    p.run(spc);
    const double amu = p.amu(1, 1, 1);
    // x_n = Y_n / W_n gives about 34.14 and 0.556, so s is about 34.69.
    const double x1 = 0.99 / 0.029;
    const double x2 = 0.01 / 0.018;
    const double s = x1 + x2;
    const double d0 = amu / 0.6;
    EXPECT_DOUBLE_EQ(p.acps(2, 2, 2, 1), 1005.0);
    EXPECT_DOUBLE_EQ(p.acps(2, 2, 2, 2), 1850.0);
    // Conductivity uses the mass-weighted cp, 0.99*1005 + 0.01*1850 = 1013.45, while acps above
    // stays per species.
    EXPECT_DOUBLE_EQ(p.alam(2, 1, 2), (0.99 * 1005.0 + 0.01 * 1850.0) * amu / 0.71);
    // The expected value is d0 (1 - Y_n) s / (s - x_n); for species 1 that is d0 * 0.01 * 34.69 /
    // 0.556, about 0.62 d0.
    EXPECT_NEAR(p.adfs(1, 2, 1, 1), d0 * 0.01 * s / (s - x1), 1e-14 * d0);
    EXPECT_NEAR(p.adfs(1, 2, 1, 2), d0 * 0.99 * s / (s - x2), 1e-14 * d0);
    // The same through the mole fraction X_n: (amu/Sc)(1 - Y_n)/(1 - X_n).
    EXPECT_NEAR(p.adfs(1, 1, 1, 2), d0 * 0.99 / (1.0 - x2 / s), 1e-14 * d0);
    // The vapour's factor is 0.99 * 34.69 / 34.14, about 1.006, so its diffusivity ends up above
    // amu/Sc.
    EXPECT_GT(p.adfs(1, 1, 1, 2), d0);
}

// Source cell of a ghost cell along one direction: the even mirror, or the periodic image.
int source(int i, int m, bool periodic) {
    // With m = 3 the mirror maps 0 to 1, -1 to 2, 4 to 3 and 5 to 2; with m = 4 the periodic image
    // maps 0 to 4, -1 to 3 and 5 to 1.
    if (i < 1) {
        return periodic ? i + m : 1 - i;
    }
    if (i > m) {
        return periodic ? i - m : 2 * m + 1 - i;
    }
    return i;
}

TEST(SetMolprp, GhostCellsMirrorOrCopyTheInterior) {
    struct Case {
        Grid g;
        bool periodic_y;
    };
    // Single-cell directions have no ghosts, so {3, 1, 2} skips y and {1, 3, 1} tests only the
    // periodic y image.
    const Case cases[] = {{{3, 4, 2}, false},
                          {{3, 4, 2}, true},
                          {{3, 1, 2}, false},
                          {{1, 3, 1}, true},
                          {{2, 2, 3}, false}};
    for (const auto& c : cases) {
        const Grid& g = c.g;
        SCOPED_TRACE(g.name() + (c.periodic_y ? " periodic" : ""));
        Props p(g, 2, 300.0, {0.99, 0.01});
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    // Ghost inputs keep the constructor's uniform 300 K and 0.99/0.01, so ghost
                    // outputs that match their varying interior sources point to values taken from
                    // the interior.
                    p.t(i, j, k) = 280.0 + i + 10.0 * j + 100.0 * k;
                    p.ys(i, j, k, 2) = 0.001 * (i + 2 * j + 3 * k);
                    p.ys(i, j, k, 1) = 1.0 - p.ys(i, j, k, 2);
                }
            }
        }
        auto spc = air_and_vapour();
        // Heat capacities that vary with the temperature.
        spc.acpk(2, 1) = 0.5;
        spc.acpk(2, 2) = 0.3;
        // Only the y codes change; the expected values treat x and z, coded 2 and 0, as mirrors.
        const int code = c.periodic_y ? 1 : 0;
        p.run(spc, {2, 0, code, code, 0, 2});
        const auto fields =
            std::vector<ut::View<const double, 3>>{p.amu.cview(),
                                                   p.alam.cview(),
                                                   ut::component(p.adfs.cview(), 1),
                                                   ut::component(p.adfs.cview(), 2),
                                                   ut::component(p.acps.cview(), 1),
                                                   ut::component(p.acps.cview(), 2)};
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const auto q = fields[f];
            // A uniform field would pass the copy check below trivially.
            EXPECT_NE(q(1, 1, 1), q(g.mx, g.my, g.mz));
            for (int k = 1 - g.ngz(); k <= g.mz + g.ngz(); ++k) {
                for (int j = 1 - g.ngy(); j <= g.my + g.ngy(); ++j) {
                    for (int i = 1 - g.ngx(); i <= g.mx + g.ngx(); ++i) {
                        ASSERT_EQ(q(i, j, k),
                                  q(source(i, g.mx, false), source(j, g.my, c.periodic_y),
                                    source(k, g.mz, false)))
                            << "field " << f << " cell " << i << " " << j << " " << k;
                    }
                }
            }
        }
    }
}

} // namespace
