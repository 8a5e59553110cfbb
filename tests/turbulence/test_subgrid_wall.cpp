#include "turbulence/base/k3d_clkeps_bnd.hpp"
#include "turbulence/base/subgrid_wall_law.hpp"

#include "turbulence_grid.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace {

using ut::Array;
using ut::BlockExtents;

constexpr double kappa = 0.42;
constexpr double sqrt_cmu = 0.3;
const double e_log = std::exp(0.42 * 5.5);

ut::KeConstants constants() {
    ut::KeConstants ke;
    ut::k3d_prep_kecnst(ke);
    return ke;
}

// u*^2 of the log law for density rho, viscosity mu, wall energy kw, speed u, distance y.
double log_law_ustar2(double rho, double mu, double kw, double u, double y) {
    const double uk = std::sqrt(sqrt_cmu * kw);
    return std::fabs(kappa * uk * u / std::log(e_log * rho * uk * y / mu));
}

// Fields of the wall kernels over the extended grid of given counts, with ghost widths 2 (0 in
// a direction of one cell): density 1.2, viscosity 1.8e-5, k = 0.3, eps = 0.02, k_w = 0.3,
// mask 1, no sub-grid surfaces.
struct WallCase {
    WallCase(int mx_, int my_, int mz_, std::vector<double> wx, std::vector<double> wy,
             std::vector<double> wz)
        : mx(mx_), my(my_), mz(mz_), ngx(turbtest::ghost_width(mx_)),
          ngy(turbtest::ghost_width(my_)), ngz(turbtest::ghost_width(mz_)),
          fv(turbtest::open_fractions(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz})),
          xgrd(turbtest::grid_table(mx, std::move(wx))),
          ygrd(turbtest::grid_table(my, std::move(wy))),
          zgrd(turbtest::grid_table(mz, std::move(wz))), r(box(), 1.2), amu(box(), 1.8e-5),
          gb(box(), 0.0), uc(box(3), 0.0), ak(box(3), 0.3), iobsk(box(), 1), snorm(box(3), 0.0),
          fwall(box(4), 0.0), gface(box(3), 0.5), dqdt(box(3), 0.0), diag(box(3), 0.0) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    ak(i, j, k, 2) = 0.02;
                }
            }
        }
    }
    std::array<ut::Extent, 3> box() const {
        return BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> box(int nc) const {
        return BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(nc);
    }
    void velocity(int i, int j, int k, double u, double v, double w) {
        uc(i, j, k, 1) = u;
        uc(i, j, k, 2) = v;
        uc(i, j, k, 3) = w;
    }
    void run_ke(double aklw = 1e-6, double aelw = 1e-8) {
        ut::k3d_clkeps_bnd(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, fv, constants(), aklw, aelw,
                           xgrd.cview(), ygrd.cview(), zgrd.cview(), r.cview(), amu.cview(),
                           gb.cview(), uc.cview(), ak.view(), iobsk.view(), snorm.view());
    }
    void run_momentum() {
        const std::array<int, 6> bcdom{};
        ut::k3d_clvdt_bnd(
            ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, fv, constants(), xgrd.cview(),
            ygrd.cview(), zgrd.cview(), ut::k3d_module_fv::face_fractions(gface.cview()), r.cview(),
            amu.cview(), uc.cview(), dqdt.view(), diag.view(), ak.cview(), bcdom, ut::ProcessData{},
            ut::k3d_module_indcmm::ExchangeBoxes{}, snorm.view(), fwall.view());
    }

    int mx, my, mz, ngx, ngy, ngz;
    ut::k3d_module_fv::FvData fv;
    Array<double, 2> xgrd, ygrd, zgrd;
    Array<double, 3> r, amu, gb;
    Array<double, 4> uc, ak;
    Array<int, 3> iobsk;
    Array<double, 4> snorm, fwall, gface, dqdt, diag;
};

// Horizontal surfaces only: the log layer k = u*^2/sqrt(Cmu), eps = u*^3/(kappa y) with
// y = dz/2 and U = |(u, v)|, whatever the buoyancy production.
TEST(SubgridWallKe, HorizontalSurfacesGiveTheLogLayerAndIgnoreBuoyancy) {
    for (const double gb : {0.0, 100.0, -100.0}) {
        SCOPED_TRACE(gb);
        WallCase c(1, 1, 1, {2.0}, {2.0}, {1.0});
        c.fv.swlr(1, 1, 1, 2) = 3.0;
        c.fv.swlr(1, 1, 1, 3) = 1.0;
        c.velocity(1, 1, 1, 3.0, 4.0, 0.5);
        c.gb.fill(gb);
        c.run_ke();
        const double us2 = log_law_ustar2(1.2, 1.8e-5, 0.3, 5.0, 0.5);
        EXPECT_NEAR(c.ak(1, 1, 1, 1), us2 / sqrt_cmu, 1e-12);
        EXPECT_NEAR(c.ak(1, 1, 1, 2), us2 * std::sqrt(us2) / (kappa * 0.5), 1e-12);
        EXPECT_NEAR(c.ak(1, 1, 1, 3), us2 / sqrt_cmu, 1e-12);
        EXPECT_EQ(c.iobsk(1, 1, 1), 0);
    }
}

// Vertical surfaces of a one-cell column (no horizontal normal: the whole velocity is
// tangential): y = 0.5 * clamp(dx dy dz / A, 1, 3) = 0.75, and the buoyancy production adds to
// the shear production, the sum clamped at 0.
TEST(SubgridWallKe, VerticalSurfacesAddBuoyancyClampedAtZero) {
    const double y = 0.75;
    const double ky2 = (kappa * y) * (kappa * y);
    const double us2 = log_law_ustar2(1.2, 1.8e-5, 0.3, std::sqrt(25.25), y);
    for (const double gb : {0.0, 2.0, -1.0e6}) {
        SCOPED_TRACE(gb);
        WallCase c(1, 1, 1, {1.0}, {3.0}, {1.0});
        c.fv.swlr(1, 1, 1, 1) = 2.0;
        c.velocity(1, 1, 1, 3.0, 4.0, 0.5);
        c.gb.fill(gb);
        c.run_ke(1e-6, 1e-8);
        const double g = std::max(0.0, us2 / ky2 + gb);
        EXPECT_NEAR(c.ak(1, 1, 1, 1), std::max(1e-6, ky2 * g / sqrt_cmu), 1e-12);
        EXPECT_NEAR(c.ak(1, 1, 1, 2), std::max(1e-8, ky2 * g * std::sqrt(g)), 1e-12);
        EXPECT_NEAR(c.ak(1, 1, 1, 3), us2 / sqrt_cmu, 1e-12);
        EXPECT_EQ(c.iobsk(1, 1, 1), 0);
    }
}

// Still air: no friction velocity; k comes from the buoyancy at the vertical surfaces only,
// weighted by their share of the area, and every value is floored.
TEST(SubgridWallKe, StillAirLeavesBuoyancyAndTheFloors) {
    const double y = 0.75;
    const double ky2 = (kappa * y) * (kappa * y);
    struct Case {
        double gb, k, eps;
    };
    const Case cases[] = {
        {4.0, ky2 * 4.0 * 2.0 / (sqrt_cmu * 4.0), ky2 * 8.0 * 2.0 / 4.0},
        {0.0, 1e-6, 1e-8},
        {-3.0, 1e-6, 1e-8},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.gb);
        WallCase c(1, 1, 1, {1.0}, {3.0}, {1.0});
        c.fv.swlr(1, 1, 1, 1) = 2.0;
        c.fv.swlr(1, 1, 1, 2) = 2.0;
        c.gb.fill(t.gb);
        c.run_ke(1e-6, 1e-8);
        EXPECT_NEAR(c.ak(1, 1, 1, 1), t.k, 1e-14);
        EXPECT_NEAR(c.ak(1, 1, 1, 2), t.eps, 1e-14);
        EXPECT_EQ(c.ak(1, 1, 1, 3), 1e-6);
    }
}

// Cell 1 has an open upper and a nearly closed lower x face (normal +x): the velocity along x
// is not tangential to its walls, so it behaves as cell 2 (no horizontal normal) moving only
// along y and z. Cell 3 has no sub-grid surfaces and is left alone.
TEST(SubgridWallKe, NormalVelocityIsNotTangentialAndBareCellsAreUntouched) {
    WallCase c(3, 1, 1, {1.0}, {3.0}, {1.0});
    c.fv.gmx(0, 1, 1) = 0.2;
    for (int i = 1; i <= 2; ++i) {
        c.fv.swlr(i, 1, 1, 1) = 2.0;
    }
    c.velocity(1, 1, 1, 3.0, 4.0, 0.5);
    c.velocity(2, 1, 1, 0.0, 4.0, 0.5);
    c.velocity(3, 1, 1, 3.0, 4.0, 0.5);
    c.gb.fill(0.5);
    c.run_ke();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NEAR(c.ak(1, 1, 1, n), c.ak(2, 1, 1, n), 1e-12 * c.ak(2, 1, 1, n)) << n;
    }
    EXPECT_NE(c.ak(1, 1, 1, 1), 0.3); // a real change, not the entry value
    EXPECT_EQ(c.ak(3, 1, 1, 1), 0.3);
    EXPECT_EQ(c.ak(3, 1, 1, 2), 0.02);
    EXPECT_EQ(c.ak(3, 1, 1, 3), 0.3);
    EXPECT_EQ(c.iobsk(1, 1, 1), 0);
    EXPECT_EQ(c.iobsk(3, 1, 1), 1);
}

// Horizontal surfaces in cell 1 of two cells along x (widths 1 and 3, ghosts 1 below and 3
// above): only face 1 gets a term, phi * (F(1) * 1 + 0 * 3) / 4 with phi = gface / (2 * dy dz);
// the lower domain face 0 gets none although its ghost cell mirrors cell 1.
TEST(SubgridWallMomentum, WorkedFaceTermAlongX) {
    WallCase c(2, 1, 1, {1.0, 1.0, 1.0, 3.0}, {2.0}, {0.5});
    c.fv.swlr(1, 1, 1, 2) = 4.0;
    c.velocity(1, 1, 1, 3.0, 4.0, 0.5);
    c.dqdt.fill(1.0);
    c.diag.fill(2.0);
    c.run_momentum();
    const double us2 = log_law_ustar2(1.2, 1.8e-5, 0.3, 5.0, 0.25);
    const double ch = 1.2 * us2 * 4.0 / (5.0 + 1e-20);
    const double phi = 0.5 / (2.0 * 2.0 * 0.5);
    EXPECT_NEAR(c.dqdt(1, 1, 1, 1), 1.0 + phi * (-ch * 3.0) / 4.0, 1e-12);
    EXPECT_NEAR(c.diag(1, 1, 1, 1), 2.0 + phi * ch / 4.0, 1e-12);
    EXPECT_EQ(c.fwall(0, 1, 1, 1), c.fwall(1, 1, 1, 1)); // ghost filled by the mirror
    EXPECT_EQ(c.fwall(1, 1, 1, 3), 0.0);                 // horizontal walls: no z force
    for (int i = -1; i <= 4; ++i) {
        if (i != 1) {
            EXPECT_EQ(c.dqdt(i, 1, 1, 1), 1.0) << i;
            EXPECT_EQ(c.diag(i, 1, 1, 1), 2.0) << i;
        }
        // y and z have one cell each: no wall term.
        EXPECT_EQ(c.dqdt(i, 1, 1, 2), 1.0) << i;
        EXPECT_EQ(c.diag(i, 1, 1, 3), 2.0) << i;
    }
}

// With one cell along x no x face gets a wall term, while the y and z faces of the cell do;
// the force opposes the velocity and the diagonal grows.
TEST(SubgridWallMomentum, OneCellDirectionGetsNoFaceTerm) {
    WallCase c(1, 2, 2, {1.0}, {1.0, 1.0, 2.0}, {0.5, 0.5, 1.0});
    c.fv.swlr(1, 1, 1, 1) = 1.5;
    c.velocity(1, 1, 1, 1.0, 2.0, 3.0);
    c.run_momentum();
    for (const auto& [i, j, k] : std::vector<std::array<int, 3>>{{1, 0, 1}, {1, 1, 0}}) {
        EXPECT_EQ(c.dqdt(i, j, k, 2), 0.0);
        EXPECT_EQ(c.dqdt(i, j, k, 3), 0.0);
    }
    for (int k = 1 - c.ngz; k <= c.mz + c.ngz; ++k) {
        for (int j = 1 - c.ngy; j <= c.my + c.ngy; ++j) {
            EXPECT_EQ(c.dqdt(1, j, k, 1), 0.0);
            EXPECT_EQ(c.diag(1, j, k, 1), 0.0);
        }
    }
    EXPECT_LT(c.dqdt(1, 1, 1, 2), 0.0);
    EXPECT_LT(c.dqdt(1, 1, 1, 3), 0.0);
    EXPECT_GT(c.diag(1, 1, 1, 2), 0.0);
    EXPECT_GT(c.diag(1, 1, 1, 3), 0.0);
    // Force along the tangential velocity (the whole velocity here) with coefficient F4.
    EXPECT_NEAR(c.fwall(1, 1, 1, 2), -c.fwall(1, 1, 1, 4) * 2.0, 1e-15);
}

TEST(SubgridWallMomentum, StillAirGivesNoForceAndNoDiagonal) {
    WallCase c(2, 2, 2, {1.0}, {1.0}, {1.0});
    c.fv.swlr.fill(1.0);
    c.dqdt.fill(0.5);
    c.diag.fill(0.25);
    c.run_momentum();
    for (const double v : c.dqdt.flat()) {
        EXPECT_EQ(v, 0.5);
    }
    for (const double v : c.diag.flat()) {
        EXPECT_EQ(v, 0.25);
    }
}

// Where E rho u_k y / mu is exactly 1 the log law has no finite stress; none is applied.
TEST(SubgridWallLaw, LogarithmOfZeroGivesNoStress) {
    const auto law = ut::subgrid_wall_law::make_log_law(constants());
    const double rho = 1.2, y = 0.5, kw = 0.3;
    const double uk = std::sqrt(law.sqrt_cmu * kw);
    const double mu = law.e_log * rho * uk * y;
    EXPECT_EQ(ut::subgrid_wall_law::ustar_squared(law, rho, mu, kw, 3.0, y), 0.0);
    EXPECT_NEAR(law.e_log, 10.0744, 1e-4);
}

TEST(FrictionVelocity, NewtonSolutionOfTheLogLaw) {
    const double threshold = std::exp((1.0 - 5.5) * kappa);
    EXPECT_NEAR(threshold, 0.1511, 1e-4);
    {
        double u = threshold; // y = nu = 1: Re = u exactly at the limit
        ut::k3d_clustr(u, 1.0, 1.0, kappa, 5.5);
        EXPECT_EQ(u, threshold);
    }
    {
        const double u0 = threshold * (1.0 + 1e-6);
        double u = u0;
        ut::k3d_clustr(u, 1.0, 1.0, kappa, 5.5);
        EXPECT_GT(u0 / u, 1.0);
        EXPECT_LT(u0 / u, 1.001);
    }
    for (const double u0 : {10.0, -3.0}) {
        double u = u0;
        const double y = 0.1, nu = 1.5e-5;
        ut::k3d_clustr(u, y, nu, kappa, 5.5);
        const double uplus = u0 / u;
        EXPECT_GT(uplus, 1.0);
        EXPECT_NEAR(uplus, 5.5 + std::log(std::fabs(y * u0 / nu) / uplus) / kappa, 1e-6);
    }
}

TEST(FrictionVelocity, ClosedFormWithTheVelocityScaleOfK) {
    const double y = 0.5, nu = 1.5e-5;
    double u = -2.0;
    ut::k3d_clustr_ke(u, y, nu, 0.3, kappa, 0.09, e_log, ut::ProcessData{});
    EXPECT_NEAR(u, -std::sqrt(0.3 * 2.0 * kappa / std::log(y * e_log * 0.3 / nu)), 1e-14);
    u = 2.0; // k = 0: b = 0, the logarithm is minus infinity
    ut::k3d_clustr_ke(u, y, nu, 0.0, kappa, 0.09, e_log, ut::ProcessData{});
    EXPECT_EQ(u, 0.0);
    u = 2.0; // b = 1 exactly: no finite value, none applied
    const double uk = std::sqrt(std::sqrt(0.09) * 0.3);
    ut::k3d_clustr_ke(u, y, y * e_log * uk, 0.3, kappa, 0.09, e_log, ut::ProcessData{});
    EXPECT_EQ(u, 0.0);
}

TEST(FrictionVelocityDeathTest, NegativeLogArgumentAborts) {
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            double u = 1.0;
            ut::k3d_clustr_ke(u, 0.5, -1.5e-5, 0.3, kappa, 0.09, e_log, ut::ProcessData{});
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_clustr\\)\n ### mpi_abort is called by rank no. 0 .\n"
        "(.|\n)*STOP 999");
}

} // namespace
