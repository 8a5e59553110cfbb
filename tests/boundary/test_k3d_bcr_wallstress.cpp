#include "boundary/k3d_bcr_wallstress.hpp"

#include "bc_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fields of a small block with uniform cells per direction; the b.c. table is filled by hand.
struct WallCase {
    int mx, my, mz, ngx, ngy, ngz;
    std::array<double, 3> width{0.5, 1.0, 2.0};
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> mue, amu, r, uf, vf, wf, k;
    ut::Array<double, 4> wstr;
    ut::BoundaryTable tb{8};
    ut::KeConstants ke;

    WallCase(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0) {
        const auto table = [](int m, double w) {
            ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 0.0);
            for (int i = -1; i <= m + 2; ++i) {
                g(i, 1) = i * w;
                g(i, 2) = (i - 0.5) * w;
                g(i, 3) = w;
                g(i, 4) = w;
            }
            return g;
        };
        xgrd = table(mx, width[0]);
        ygrd = table(my, width[1]);
        zgrd = table(mz, width[2]);
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        mue.resize(box, 1.0e-3);
        amu.resize(box, 1.8e-5);
        r.resize(box, 1.2);
        uf.resize(box, 0.0);
        vf.resize(box, 0.0);
        wf.resize(box, 0.0);
        k.resize(box, 0.5);
        wstr.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(6), -7.0);
        ut::k3d_prep_kecnst(ke);
    }

    void run(int d) {
        ut::k3d_bcr_wallstress(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, xgrd.cview(),
                               ygrd.cview(), zgrd.cview(), mue.cview(), amu.cview(), r.cview(),
                               uf.cview(), vf.cview(), wf.cview(), k.cview(), wstr.view(), d, tb,
                               ke);
    }

    // Record part `part` of slot `slot` at (i, j, k).
    double at(int i, int j, int kk, int slot, int part) const {
        return wstr(i, j, kk, ut::wallstress_component(slot, part));
    }
};

// Expected log-law stress, written out from the wall law itself.
double loglaw(double sigma, double rho, double mu, double k, double y, double uc, double umag) {
    const double e = std::exp(0.42 * 5.5);
    const double uk = std::pow(0.09, 0.25) * std::sqrt(k);
    const double l = std::log(e * y * rho * uk / mu);
    const double ustar2 = 0.42 * uk * umag / l;
    const double g2 = ustar2 / (umag * umag);
    return sigma * rho * g2 * std::fabs(uc) * uc;
}

TEST(WallStress, NoSlipAndFreeSlipOnTheLowerXFace) {
    // Plane at x face 0, fluid above (slot 2), v = 2 m/s at the centre of cell 1,
    // mue = 1e-3 Pa s, width 0.5 m: 2*1*1e-3*2/0.5 = 8e-3.
    struct Case {
        int iv;
        double stress;
    };
    for (const Case c : {Case{1, 8.0e-3}, Case{4, 8.0e-3}, Case{2, 0.0}, Case{5, 0.0}}) {
        SCOPED_TRACE(c.iv);
        WallCase w(3, 2, 2);
        w.vf.fill(2.0);
        bctest::add_region(w.tb, {0, 0, 0, 2, 0, 2, 1}, {2, c.iv, 2, 2, 2});
        w.run(1);
        for (int kk = 1; kk <= 2; ++kk) {
            for (int j = 1; j <= 2; ++j) {
                EXPECT_DOUBLE_EQ(w.at(0, j, kk, 2, 1), c.stress);
                EXPECT_EQ(w.at(0, j, kk, 2, 2), 0.0);
                EXPECT_EQ(w.at(0, j, kk, 2, 3), 1.0);
                for (int part = 1; part <= 3; ++part) {
                    EXPECT_EQ(w.at(0, j, kk, 1, part), 0.0);
                }
            }
        }
    }
}

TEST(WallStress, SideMovingWallAndVolumeRegion) {
    {
        // Fluid below a plane at x face mx (sigma = -1), a wall moving with v = 0.5 and
        // w = 1: the stress acts on the velocity relative to the wall.
        WallCase w(3, 2, 2);
        w.vf.fill(2.0);
        bctest::add_region(w.tb, {3, 3, 0, 2, 0, 2, -1}, {2, 1, 2, 2, 2}, {0.0, 0.5, 1.0});
        w.run(1);
        EXPECT_DOUBLE_EQ(w.at(3, 1, 1, 1, 1), -2.0 * 1.0e-3 * 1.5 / 0.5);
        EXPECT_DOUBLE_EQ(w.at(3, 1, 1, 1, 2), -2.0 * 1.0e-3 * (0.0 - 1.0) / 0.5);
        EXPECT_EQ(w.at(3, 1, 1, 1, 3), 1.0);
        EXPECT_EQ(w.at(3, 1, 1, 2, 3), 0.0);
    }
    {
        // A volume of cells 2..3 in z (faces 1 and 3): lower face from the cell below in
        // slot 1, upper face from the cell above in slot 2; u varies with z.
        WallCase w(2, 2, 4);
        for (int kk = -1; kk <= 6; ++kk) {
            for (int j = -1; j <= 4; ++j) {
                for (int i = -1; i <= 4; ++i) {
                    w.uf(i, j, kk) = kk;
                }
            }
        }
        bctest::add_region(w.tb, {0, 2, 0, 2, 1, 3, 0}, {2, 1, 2, 2, 2});
        w.run(3);
        // The two x faces of a cell carry the same u, so its centre value is its layer kk.
        EXPECT_DOUBLE_EQ(w.at(1, 1, 1, 1, 1), -2.0 * 1.0e-3 * 1.0 / 2.0);
        EXPECT_DOUBLE_EQ(w.at(1, 1, 3, 2, 1), 2.0 * 1.0e-3 * 4.0 / 2.0);
        EXPECT_EQ(w.at(1, 1, 1, 2, 3), 0.0);
        EXPECT_EQ(w.at(1, 1, 3, 1, 3), 0.0);
    }
}

TEST(WallStress, LogLaw) {
    // Flow along the first tangential component only: sigma*rho*u*^2 with
    // u*^2 = vkappa*u_k*|U1|/L.
    WallCase w(3, 2, 2);
    w.vf.fill(2.0);
    bctest::add_region(w.tb, {0, 0, 0, 2, 0, 2, 1}, {2, 3, 2, 2, 2});
    w.run(1);
    const double expected = loglaw(1.0, 1.2, 1.8e-5, 0.5, 0.25, 2.0, 2.0);
    EXPECT_GT(expected, 0.0);
    EXPECT_NEAR(w.at(0, 1, 1, 2, 1), expected, 1e-14);
    EXPECT_EQ(w.at(0, 1, 1, 2, 2), 0.0);
    EXPECT_EQ(w.at(0, 1, 1, 2, 3), 1.0);

    // Both components: each squared on its own with its sign, from the common u*.
    WallCase v(3, 2, 2);
    v.vf.fill(3.0);
    v.wf.fill(-4.0);
    bctest::add_region(v.tb, {3, 3, 0, 2, 0, 2, -1}, {2, 3, 2, 2, 2});
    v.run(1);
    EXPECT_NEAR(v.at(3, 2, 2, 1, 1), loglaw(-1.0, 1.2, 1.8e-5, 0.5, 0.25, 3.0, 5.0), 1e-14);
    EXPECT_NEAR(v.at(3, 2, 2, 1, 2), loglaw(-1.0, 1.2, 1.8e-5, 0.5, 0.25, -4.0, 5.0), 1e-14);
    EXPECT_LT(v.at(3, 2, 2, 1, 1), 0.0);
    EXPECT_GT(v.at(3, 2, 2, 1, 2), 0.0);
}

TEST(WallStress, LogLawWithoutVelocityOrTurbulenceGivesZero) {
    for (const double kval : {0.5, 0.0}) {
        for (const double vel : {0.0, 2.0}) {
            if (kval != 0.0 && vel != 0.0) {
                continue;
            }
            WallCase w(3, 2, 2);
            w.k.fill(kval);
            w.vf.fill(vel);
            bctest::add_region(w.tb, {0, 0, 0, 2, 0, 2, 1}, {2, 3, 2, 2, 2});
            w.run(1);
            EXPECT_EQ(w.at(0, 1, 1, 2, 1), 0.0);
            EXPECT_EQ(w.at(0, 1, 1, 2, 2), 0.0);
            EXPECT_EQ(w.at(0, 1, 1, 2, 3), 1.0);
        }
    }
}

TEST(WallStress, LogLawFloorKeepsTheStressFinite) {
    const ut::KeConstants ke = [] {
        ut::KeConstants c;
        ut::k3d_prep_kecnst(c);
        return c;
    }();
    const double e = std::exp(0.42 * 5.5);
    const double uk = std::pow(0.09, 0.25) * std::sqrt(0.5);
    // Viscosities that put E*y+ at 1 (L would be 0), inside the sublayer, and at the floor.
    for (const double arg : {1.0, 0.5, 2.0, std::exp(1.0)}) {
        SCOPED_TRACE(arg);
        const double mu = e * 0.25 * 1.2 * uk / arg;
        const double tau = ut::loglaw_wall_stress(1.0, 1.2, mu, 0.5, 0.25, 2.0, 2.0, ke);
        EXPECT_TRUE(std::isfinite(tau));
        EXPECT_NEAR(tau, 1.2 * 0.42 * uk * 2.0 / ut::loglaw_min_log, 1e-12);
    }
    // No viscosity and no turbulence: no NaN.
    EXPECT_EQ(ut::loglaw_wall_stress(1.0, 1.2, 0.0, 0.0, 0.25, 2.0, 2.0, ke), 0.0);
    // Above the floor the log law itself.
    EXPECT_NEAR(ut::loglaw_wall_stress(-1.0, 1.2, 1.8e-5, 0.5, 0.25, 2.0, 2.0, ke),
                loglaw(-1.0, 1.2, 1.8e-5, 0.5, 0.25, 2.0, 2.0), 1e-14);
}

TEST(WallStress, ClearsAndLeavesOtherFacesAndDirectionsAlone) {
    WallCase w(3, 2, 2);
    w.vf.fill(2.0);
    bctest::add_region(w.tb, {0, 0, 0, 2, 0, 2, 1});
    // The plane is normal to x: a pass in y finds nothing to set.
    w.run(2);
    for (const double v : w.wstr.flat()) {
        EXPECT_EQ(v, 0.0);
    }
    w.run(1);
    int marked = 0;
    for (int kk = -1; kk <= 4; ++kk) {
        for (int j = -1; j <= 4; ++j) {
            for (int i = -1; i <= 5; ++i) {
                marked += w.at(i, j, kk, 2, 3) != 0.0 ? 1 : 0;
                if (i != 0) {
                    EXPECT_EQ(w.at(i, j, kk, 2, 1), 0.0);
                }
            }
        }
    }
    EXPECT_EQ(marked, 4);
}

TEST(WallStress, OneCellDirections) {
    // A single cell in y: the centre value of v is its only face; no face 0 is read.
    WallCase w(3, 1, 2);
    w.vf.fill(2.0);
    bctest::add_region(w.tb, {0, 0, 0, 1, 0, 2, 1}, {2, 1, 2, 2, 2});
    w.run(1);
    EXPECT_DOUBLE_EQ(w.at(0, 1, 2, 2, 1), 8.0e-3);
    // No pass in the direction of the single cell.
    WallCase z(2, 2, 1);
    bctest::add_region(z.tb, {0, 2, 0, 2, 0, 1, 0});
    z.run(3);
    for (const double v : z.wstr.flat()) {
        EXPECT_EQ(v, 0.0);
    }
    // A single cell in every direction but x.
    WallCase x(3, 1, 1);
    x.vf.fill(1.0);
    x.wf.fill(3.0);
    bctest::add_region(x.tb, {3, 3, 0, 1, 0, 1, -1}, {2, 1, 2, 2, 2});
    x.run(1);
    EXPECT_DOUBLE_EQ(x.at(3, 1, 1, 1, 1), -2.0 * 1.0e-3 * 1.0 / 0.5);
    EXPECT_DOUBLE_EQ(x.at(3, 1, 1, 1, 2), -2.0 * 1.0e-3 * 3.0 / 0.5);
}

} // namespace
