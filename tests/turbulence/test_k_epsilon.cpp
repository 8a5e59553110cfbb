// The standard k-epsilon model: eddy viscosity, shear and buoyancy production, the region wall
// function and region values, and the transport step against the analytic decay of
// homogeneous turbulence.
#include "boundary/k3d_bcr_keval.hpp"
#include "boundary/k3d_bcr_wallfn_ke.hpp"
#include "common/units.hpp"
#include "ke_block.hpp"
#include "support/log_fixture.hpp"
#include "turbulence/k3d_clkeps.hpp"
#include "turbulence_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using turbtest::ghost_width;
using turbtest::KeBlock;

// Homogeneous turbulence without mean flow decays as k = k0 (1 + t/t0)^-n,
// eps = eps0 (1 + t/t0)^-(n+1), n = 1/(C2 - 1), t0 = n k0/eps0. The step follows it to first
// order in the step size (within 2 % at 200 steps) in every cell, also in blocks with directions of
// one cell.
TEST(KEpsilonStep, HomogeneousDecayConvergesToTheAnalyticSolution) {
    const int sizes[][3] = {{1, 1, 1}, {3, 1, 2}, {2, 3, 4}};
    const double n = 1.0 / (1.92 - 1.0);
    const double t0 = n; // k0 = eps0 = 1
    const double end = 1.0;
    const double k_exact = std::pow(1.0 + end / t0, -n);
    const double e_exact = std::pow(1.0 + end / t0, -n - 1.0);
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << "x" << s[2]);
        std::vector<double> errors;
        for (const int steps : {50, 100, 200}) {
            KeBlock b(s[0], s[1], s[2]);
            for (int m = 0; m < steps; ++m) {
                b.step(end / steps);
            }
            double worst = 0.0;
            for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
                for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                    for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                        EXPECT_EQ(b.ak(i, j, k, 1), b.ak(1, 1, 1, 1));
                        EXPECT_EQ(b.ak(i, j, k, 2), b.ak(1, 1, 1, 2));
                    }
                }
            }
            worst = std::max(std::abs(b.ak(1, 1, 1, 1) / k_exact - 1.0),
                             std::abs(b.ak(1, 1, 1, 2) / e_exact - 1.0));
            errors.push_back(worst);
        }
        EXPECT_LT(errors.back(), 0.02);
        for (std::size_t m = 1; m < errors.size(); ++m) {
            const double order = std::log2(errors[m - 1] / errors[m]);
            EXPECT_NEAR(order, 1.0, 0.15);
        }
    }
}

// The update q_new = max(floor, (q + max(0, d)) / (1 - min(0, d/q))) with an increment d of
// the step: a column periodic in y (4 cells of 1 m, density 1) carries a blob of k at 4 m/s
// in a step of 1 s (first-order upwind, no diffusion, no shear, nearly no dissipation). The
// blob's cell loses 3 of its k = 1, more than it holds: its k becomes q^2 / (q + |d|), about
// 0.25, not the floor. The cell downstream gains 3: added unchanged. The cells upstream keep
// what dissipation leaves them.
TEST(KEpsilonStep, DecrementLargerThanTheValueKeepsItPositive) {
    KeBlock b(1, 4, 1);
    b.tb.bcdom = {0, 0, 1, 1, 0, 0};
    b.r.fill(1.0);
    b.rc.acrke = 2.0; // first-order upwind
    b.rc.ldifk = 0;
    const double eps = std::ldexp(1.0, -20);
    const double k0[4] = {0.25, 1.0, 0.25, 0.25};
    for (int j = -1; j <= 6; ++j) {
        b.ak(1, j, 1, 1) = k0[(j + 7) % 4];
        b.ak(1, j, 1, 2) = eps;
    }
    b.rv.fill(4.0);
    b.step(1.0);
    const double advected[4] = {0.0, -3.0, 3.0, 0.0}; // -(4 k(j) - 4 k(j-1))
    for (int j = 1; j <= 4; ++j) {
        const double q = k0[j - 1];
        const double diag = 1.0 + std::max(2.0 * 1.92 * eps / q, 0.0);
        const double d = (advected[j - 1] - eps) / diag;
        const double expected = d >= 0.0 ? q + d : q * q / (q - d);
        EXPECT_DOUBLE_EQ(b.ak(1, j, 1, 1), expected) << j;
    }
    EXPECT_NEAR(b.ak(1, 2, 1, 1), 0.25, 1e-4);
    EXPECT_NEAR(b.ak(1, 3, 1, 1), 3.25, 1e-4);
}

// Time step of the k-epsilon equations with the implicit method: the k-epsilon dtmax of the
// run control, whatever the flow's step. Homogeneous decay (no flow, no diffusion, so every
// implicit system is diagonal) with flow steps of 0.01 s follows the explicit steps of 0.5 s
// that the dtmax gives, far from its steady state; the implicit solve of each component has
// its report line.
TEST(KEpsilonStep, ImplicitStepTakesTheKEpsilonDtmax) {
    KeBlock imp(2, 3, 4);
    KeBlock exp(2, 3, 4);
    for (KeBlock* b : {&imp, &exp}) {
        b->rc.ldifk = 0;
        b->rc.dtlim(1, 5) = 0.5;
        b->rc.dtlim(2, 5) = 0.5;
        b->rc.itrbcg = 50;
        b->rc.epsbcg = 1e-14;
        b->rc.inrmbcg = 1;
    }
    imp.build_lists();
    for (int n = 0; n < 4; ++n) {
        imp.step(0.01, -1);
        exp.step(0.5);
    }
    const double k_after = imp.ak(2, 2, 2, 1);
    EXPECT_LT(k_after, 0.6); // far from the start of 1 and from steady state
    for (int k = 1; k <= 4; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 2; ++i) {
                EXPECT_NEAR(imp.ak(i, j, k, 1), exp.ak(i, j, k, 1), 1e-12) << i << j << k;
                EXPECT_NEAR(imp.ak(i, j, k, 2), exp.ak(i, j, k, 2), 1e-12) << i << j << k;
            }
        }
    }
}

class KEpsilonImplicit : public uttest::LogFileTest {};

// A solve of k that does not converge within its limit fails the step: the operator's lines,
// "(k3d_clkeps)", ierr = 1, and neither k nor eps advanced; the cells that a region fixed
// before the solve keep its values.
TEST_F(KEpsilonImplicit, SolveThatDoesNotConvergeAdvancesNothing) {
    KeBlock b(3, 3, 3);
    b.iunlog = log_unit;
    b.iunmsg = log_unit;
    b.add_region({0, 3, 0, 3, 0, 0, 1}, 4, 0.7, 0.3);
    b.rc.dtlim(1, 5) = 0.5;
    b.rc.dtlim(2, 5) = 0.5;
    b.rc.itrbcg = 1;
    b.rc.epsbcg = 1e-30;
    b.rc.inrmbcg = 1;
    for (int k = -1; k <= 5; ++k) {
        for (int j = -1; j <= 5; ++j) {
            for (int i = -1; i <= 5; ++i) {
                b.ak(i, j, k, 1) = 0.5 + 0.1 * i + 0.05 * j + 0.02 * k;
            }
        }
    }
    b.build_lists();
    const ut::Array<double, 4> before = b.ak;
    EXPECT_EQ(b.try_step(0.5, -1), 1);
    for (int k = -1; k <= 5; ++k) {
        for (int j = -1; j <= 5; ++j) {
            for (int i = -1; i <= 5; ++i) {
                const bool fixed = k == 1 && i >= 1 && i <= 3 && j >= 1 && j <= 3;
                ASSERT_EQ(b.ak(i, j, k, 1), fixed ? 0.7 : before(i, j, k, 1)) << i << j << k;
                ASSERT_EQ(b.ak(i, j, k, 2), fixed ? 0.3 : before(i, j, k, 2)) << i << j << k;
            }
        }
    }
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0].rfind("*** bcg : iterations=         2 / L2 r.&a. error=", 0), 0U)
        << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{" ### error : bcgstb (k3d_imdqdt)", " not converged",
                                        " (k3d_imdqdt)", " (k3d_clkeps)"}));
}

// The eddy viscosity on every cell, ghost cells included; k doubled quadruples it, eps
// doubled halves it; the nonlinear model's factor applies only with the model on.
TEST(EddyViscosity, IsCmuRhoKSquaredOverEpsEverywhere) {
    KeBlock b(2, 1, 3);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
            b.ak(i, 1, k, 1) = 0.1 * (k + 3) + 0.01 * i;
            b.ak(i, 1, k, 2) = 0.05 * (i + 3);
        }
    }
    b.nlk.fnlk.fill(0.5);
    const auto r1 = ut::component(b.r.cview(), 1);
    ut::k3d_clnut(b.blk, r1, b.ak.cview(), b.amu.cview(), b.rmut.view(), b.ke, b.nlk, b.mkc);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
            const double kk = b.ak(i, 1, k, 1);
            EXPECT_DOUBLE_EQ(b.rmut(i, 1, k), 0.09 * 1.2 * kk * kk / b.ak(i, 1, k, 2));
        }
    }
    const double base = b.rmut(1, 1, 1);
    b.ak(1, 1, 1, 1) *= 2.0;
    ut::k3d_clnut(b.blk, r1, b.ak.cview(), b.amu.cview(), b.rmut.view(), b.ke, b.nlk, b.mkc);
    EXPECT_DOUBLE_EQ(b.rmut(1, 1, 1), 4.0 * base);
    b.ak(1, 1, 1, 2) *= 2.0;
    ut::k3d_clnut(b.blk, r1, b.ak.cview(), b.amu.cview(), b.rmut.view(), b.ke, b.nlk, b.mkc);
    EXPECT_DOUBLE_EQ(b.rmut(1, 1, 1), 2.0 * base);
    b.nlk.NLKMDL = 1;
    ut::k3d_clnut(b.blk, r1, b.ak.cview(), b.amu.cview(), b.rmut.view(), b.ke, b.nlk, b.mkc);
    EXPECT_DOUBLE_EQ(b.rmut(1, 1, 1), base);
}

// The shear production k3d_cldspf gives on block b for the face velocities u, v, w and the
// cell velocities uc, in an array started at -1.0 so that a cell it leaves unwritten shows.
ut::Array<double, 3> shear_production(const KeBlock& b, const ut::Array<double, 3>& u,
                                      const ut::Array<double, 3>& v, const ut::Array<double, 3>& w,
                                      const ut::Array<double, 4>& uc) {
    ut::Array<double, 3> gs(b.blk.extended_box(), -1.0);
    ut::CldspfWork work;
    work.create(b.blk);
    ut::k3d_cldspf(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(),
                   ut::component(b.r.cview(), 1), u.cview(), v.cview(), w.cview(), uc.cview(),
                   b.rmut.cview(), b.ak.cview(), gs.view(), b.fv, b.slits, b.nlk.snlk.cview(),
                   work);
    return gs;
}

// The plane shear flow u = S z of a block with one cell row in y, at the x faces (u) and the
// cell centres (uc), over the extended grid; v and w are 0.
struct PlaneShear {
    ut::Array<double, 3> u, v, w;
    ut::Array<double, 4> uc;
    PlaneShear(const KeBlock& b, double shear)
        : u(b.blk.extended_box(), 0.0), v(b.blk.extended_box(), 0.0), w(b.blk.extended_box(), 0.0),
          uc(b.blk.extended_box(3), 0.0) {
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                u(i, 1, k) = shear * b.zgrd(k, 2);
                uc(i, 1, k, 1) = shear * b.zgrd(k, 2);
            }
        }
    }
    ut::Array<double, 3> production(const KeBlock& b) const {
        return shear_production(b, u, v, w, uc);
    }
};

// Shear production of the plane shear flow u = S z on a grid of 3 x 1 x 6 cells (dz 0.5):
// mu_t S^2 in every cell, the isotropic stress doing no work; a slit face splits the
// production of its two cells in halves; a uniform flow produces nothing.
TEST(ShearProduction, PlaneShearGivesEddyViscosityTimesShearSquared) {
    const double shear = 2.0;
    const double mut = 0.01;
    for (const bool slit : {false, true}) {
        SCOPED_TRACE(slit ? "slit at z face 3" : "open");
        KeBlock b(3, 1, 6, {0.5});
        b.rmut.fill(mut);
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                b.ak(i, 1, k, 1) = 0.3 + 0.1 * k;
            }
        }
        if (slit) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                b.slits.kslt(i, 1, 3) = 0;
            }
        }
        const ut::Array<double, 3> gs = PlaneShear(b, shear).production(b);
        for (int k = 1; k <= b.mz; ++k) {
            const double factor = slit && (k == 3 || k == 4) ? 0.5 : 1.0;
            for (int i = 1; i <= b.mx; ++i) {
                EXPECT_NEAR(gs(i, 1, k), factor * mut * shear * shear, 1e-14) << i << " " << k;
            }
        }
        EXPECT_EQ(gs(0, 1, 1), 0.0);
    }

    KeBlock b(3, 2, 4, {0.5, 0.7, 0.3, 1.1, 0.6, 0.9, 0.4, 0.8});
    b.rmut.fill(mut);
    ut::Array<double, 3> u(b.blk.extended_box(), 0.7), v(b.blk.extended_box(), -0.2),
        w(b.blk.extended_box(), 0.4);
    ut::Array<double, 4> uc(b.blk.extended_box(3), 0.0);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                uc(i, j, k, 1) = 0.7;
                uc(i, j, k, 2) = -0.2;
                uc(i, j, k, 3) = 0.4;
                b.ak(i, j, k, 1) = 0.1 * (i + 2 * j + 3 * k + 10);
            }
        }
    }
    const ut::Array<double, 3> gs = shear_production(b, u, v, w, uc);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                // Zero up to the rounding of the face-by-face cancellation.
                EXPECT_NEAR(gs(i, j, k), 0.0, 1e-15);
            }
        }
    }
}

// The plane shear flow u = S z with a uniform nonlinear stress c in the xz component: the face
// stress is the eddy-viscosity stress mu_t S less rho c, and the production S (mu_t S - rho c)
// while the two parts keep the sign of the eddy-viscosity stress. A nonlinear part that would
// reverse that sign cuts the stress to 0, and with it the production; one of the same sign adds
// to it.
TEST(ShearProduction, NonlinearPartThatReversesTheStressCutsItToZero) {
    const double shear = 2.0;
    const double mut = 0.01;
    const double rho = 1.2;
    const double linear = mut * shear; // the eddy-viscosity stress
    for (const double c : {0.0, 0.5 * linear / rho, 2.0 * linear / rho, -linear / rho}) {
        SCOPED_TRACE(c);
        KeBlock b(3, 1, 6, {0.5});
        b.rmut.fill(mut);
        for (double& x : ut::component(b.nlk.snlk.view(), 3).flat()) {
            x = c;
        }
        const ut::Array<double, 3> gs = PlaneShear(b, shear).production(b);
        const double stress = linear * (linear - rho * c) < 0.0 ? 0.0 : linear - rho * c;
        for (int k = 1; k <= b.mz; ++k) {
            for (int i = 1; i <= b.mx; ++i) {
                EXPECT_NEAR(gs(i, 1, k), shear * stress, 1e-14) << i << " " << k;
            }
        }
    }
}

// Buoyancy factor of a linear layering on a non-uniform grid (the central gradient is exact):
// g dT/dz / (prturb T) for the temperature, (M / scturb) g sum dys_n/dz / wm_n for two
// species; a stable layering is negative; a direction of one cell and prturb <= 0 give none.
// The buoyancy factor that k3d_clbuoy gives on block b with ns species, in an array started
// at -1.0 so that a cell it leaves unwritten shows.
ut::Array<double, 3> buoyancy_of(KeBlock& b, int ns) {
    ut::ClbuoyWork work;
    work.create(b.blk);
    ut::Array<double, 3> gb(b.blk.extended_box(), -1.0);
    ut::k3d_clbuoy(b.blk, ns, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), b.t.cview(),
                   b.ys.cview(), b.pr.cview(), gb.view(),
                   ut::ClbuoyContext{b.rc, b.spc, b.exner, b.slits}, work);
    return gb;
}

TEST(BuoyancyProduction, LinearLayeringGivesTheExactFactor) {
    const double g = -9.81;
    KeBlock b(2, 1, 5, {0.4, 0.6, 0.3, 0.8, 0.5, 0.7, 0.2, 0.9, 0.6}, 2);
    b.rc.gz = g;
    b.spc.wm(1) = 0.018;
    b.spc.wm(2) = 0.029;
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
            const double z = b.zgrd(k, 2);
            b.t(i, 1, k) = 300.0 + 0.5 * z;
            b.ys(i, 1, k, 1) = 0.01 - 0.002 * z;
            b.ys(i, 1, k, 2) = 1.0 - b.ys(i, 1, k, 1);
        }
    }
    ut::Array<double, 3> gb = buoyancy_of(b, b.ns);
    for (int k = 1; k <= b.mz; ++k) {
        const double y1 = b.ys(1, 1, k, 1);
        const double molm = 1.0 / (y1 / 0.018 + (1.0 - y1) / 0.029);
        const double species = molm / 0.9 * g * (-0.002 / 0.018 + 0.002 / 0.029);
        const double thermal = g * 0.5 / (0.9 * b.t(1, 1, k));
        EXPECT_NEAR(gb(1, 1, k), thermal + species, 1e-12) << k;
        EXPECT_LT(thermal, 0.0);
    }
    EXPECT_EQ(gb(0, 1, 1), 0.0);
    b.rc.prturb = 0.0;
    b.rc.scturb = -1.0;
    gb = buoyancy_of(b, b.ns);
    EXPECT_EQ(gb(1, 1, 3), 0.0);

    // Gravity along x, where a temperature gradient lies, but with one cell in x.
    KeBlock c(1, 1, 3);
    c.rc.gx = g;
    const ut::Array<double, 3> gc = buoyancy_of(c, 1);
    EXPECT_EQ(gc(1, 1, 2), 0.0);

    // Gravity along each direction in turn over a layering along it, on cells of unequal
    // widths; the face between cells 2 and 3 closed by its slit: each of the two cells takes
    // the gradient of its open side only, weighted by the centre distance of the closed side.
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        KeBlock e(d == 0 ? 5 : 2, d == 1 ? 5 : 2, d == 2 ? 5 : 2);
        ut::Array<double, 2>* const grids[3] = {&e.xgrd, &e.ygrd, &e.zgrd};
        ut::Array<int, 3>* const slits[3] = {&e.slits.islt, &e.slits.jslt, &e.slits.kslt};
        ut::Array<double, 2>& along = *grids[d];
        along = turbtest::grid_table(5, {0.4, 0.6, 0.3, 0.8, 0.5, 0.7, 0.2, 0.9, 0.6});
        (d == 0 ? e.rc.gx : (d == 1 ? e.rc.gy : e.rc.gz)) = g;
        const auto cells = e.blk.extended_box();
        for (int k = cells[2].lo; k <= cells[2].hi; ++k) {
            for (int j = cells[1].lo; j <= cells[1].hi; ++j) {
                for (int i = cells[0].lo; i <= cells[0].hi; ++i) {
                    const int at[3] = {i, j, k};
                    e.t(i, j, k) = 300.0 + 0.5 * along(at[d], 2);
                    if (at[d] == 2) {
                        (*slits[d])(i, j, k) = 0;
                    }
                }
            }
        }
        const ut::Array<double, 3> ge = buoyancy_of(e, 1);
        for (int p = 1; p <= 5; ++p) {
            int idx[3] = {1, 1, 1};
            idx[d] = p;
            const double dlo = along(p - 1, 4);
            const double dup = along(p, 4);
            const double weight = p == 2 ? dup / (dlo + dup) : (p == 3 ? dlo / (dlo + dup) : 1.0);
            EXPECT_NEAR(ge(idx[0], idx[1], idx[2]),
                        g * 0.5 * weight / (0.9 * e.t(idx[0], idx[1], idx[2])), 1e-14)
                << p;
        }
    }
}

// The region wall function next to a wall plane at z face 0 over cells of height 2 (y = 1):
// a cell already in log-law equilibrium keeps its k and gets eps = u*^3/(kappa y), with only
// the velocity parallel to the wall counting; still air, k = 0 and E y+ = 1 (a zero
// logarithm) give the floors, never NaN.
TEST(RegionWallFunction, LogLawEquilibriumIsAFixedPoint) {
    const double kappa = 0.42;
    const double e_log = std::exp(kappa * 5.5);
    const double ustar = 0.3;
    KeBlock b(2, 2, 3, {2.0});
    b.add_region({0, 2, 0, 2, 0, 0, 1}, 3);
    const double y = 1.0;
    const double speed = ustar / kappa * std::log(e_log * 1.2 * ustar * y / 1.8e-5);
    ut::Array<double, 4> uc(b.blk.extended_box(3), 0.0);
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            uc(i, j, 1, 1) = 0.6 * speed;
            uc(i, j, 1, 2) = 0.8 * speed;
            uc(i, j, 1, 3) = 5.0; // normal to the wall: ignored
        }
    }
    const double k_eq = ustar * ustar / std::sqrt(0.09);
    b.ak.fill(k_eq);
    b.ak(2, 1, 1, 1) = 0.0;
    // Cell (2,2,1): the logarithm's argument r y E u_k / amu exactly 1.
    b.amu(2, 2, 1) = 1.2 * (y * e_log) * std::sqrt(k_eq * std::sqrt(0.09));
    uc(1, 2, 1, 1) = 0.0;
    uc(1, 2, 1, 2) = 0.0;
    ut::Array<int, 3> flag(b.blk.extended_box(), 1);
    ut::RegionKeWork work;
    work.create(b.blk);
    ut::k3d_bcr_wallfn_ke(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), uc.cview(),
                          ut::component(b.r.cview(), 1), b.amu.cview(), b.ak.view(), flag.view(),
                          b.tb, b.ke, 1e-6, 1e-7, work);
    EXPECT_NEAR(b.ak(1, 1, 1, 1), k_eq, 1e-12 * k_eq);
    EXPECT_NEAR(b.ak(1, 1, 1, 2), ustar * ustar * ustar / (kappa * y), 1e-12);
    for (const auto& [i, j] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        EXPECT_EQ(b.ak(i, j, 1, 1), 1e-6) << i << j;
        EXPECT_EQ(b.ak(i, j, 1, 2), 1e-7) << i << j;
    }
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(flag(i, j, 1), 0);
            EXPECT_EQ(flag(i, j, 2), 1);
            EXPECT_EQ(b.ak(i, j, 2, 1), k_eq);
        }
    }
}

// Region values: a later region of another kind clears the wall function of the cells it
// touches, but clears the given values only in its own direction; of two given-value regions
// the later stands; values below the floors are raised.
TEST(RegionValues, LaterRegionsAndFloorsDecide) {
    KeBlock b(3, 3, 3);
    ut::Array<double, 4> uc(b.blk.extended_box(3), 1.0);
    ut::Array<int, 3> flag(b.blk.extended_box(), 1);
    ut::RegionKeWork work;
    work.create(b.blk);
    // Wall function on the x face 0 plane, then an ik = 1 plane at y face 0: the corner cells
    // (1, 1, k) lose the wall function.
    b.add_region({0, 0, 0, 3, 0, 3, 1}, 3);
    b.add_region({0, 3, 0, 0, 0, 3, 1}, 1);
    b.ak.fill(0.5);
    ut::k3d_bcr_wallfn_ke(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), uc.cview(),
                          ut::component(b.r.cview(), 1), b.amu.cview(), b.ak.view(), flag.view(),
                          b.tb, b.ke, 1e-6, 1e-7, work);
    EXPECT_EQ(flag(1, 1, 2), 1);
    EXPECT_EQ(b.ak(1, 1, 2, 1), 0.5);
    EXPECT_EQ(flag(1, 2, 2), 0);
    EXPECT_NE(b.ak(1, 2, 2, 1), 0.5);

    // Given values on the z face 0 plane (below the floors), then again on x face 0 with
    // other values, then an ik = 1 plane at y face 0.
    KeBlock c(3, 3, 3);
    ut::Array<int, 3> cflag(c.blk.extended_box(), 1);
    c.add_region({0, 3, 0, 3, 0, 0, 1}, 4, 1e-9, 1e-9);
    c.add_region({0, 0, 0, 3, 0, 3, 1}, 4, 0.2, 0.3);
    c.add_region({0, 3, 0, 0, 0, 3, 1}, 1);
    c.ak.fill(0.5);
    ut::k3d_bcr_keval(c.blk, c.ak.view(), cflag.view(), c.tb, 1e-6, 1e-7, work);
    EXPECT_EQ(c.ak(2, 2, 1, 1), 1e-6); // floors
    EXPECT_EQ(c.ak(2, 2, 1, 2), 1e-7);
    EXPECT_EQ(c.ak(1, 2, 1, 1), 0.2); // the later region
    EXPECT_EQ(c.ak(1, 2, 1, 2), 0.3);
    EXPECT_EQ(c.ak(1, 1, 2, 1), 0.2); // x mark kept though y mark cleared
    EXPECT_EQ(cflag(1, 1, 2), 0);
    EXPECT_EQ(c.ak(2, 1, 2, 1), 0.5); // only the ik = 1 plane touches it
    EXPECT_EQ(cflag(2, 1, 2), 1);
    EXPECT_EQ(cflag(3, 3, 3), 1);
}

} // namespace
