// The nonlinear k-epsilon model: the worked values of simple shear and of pure strain, the
// eddy-viscosity factor, neutral fields while the model is off, and grids with a direction of
// one cell.
#include "ke_block.hpp"
#include "turbulence/nlk_stress.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using turbtest::KeBlock;

template <typename Field> void set_momenta(KeBlock& b, Field field) {
    turbtest::set_face_values(b, field, b.ru, b.rv, b.rw, true);
}

// Simple shear u = gamma y.
auto simple_shear(double gamma) {
    return [gamma](double, double y, double) { return std::array<double, 3>{gamma * y, 0.0, 0.0}; };
}

// One stress update of the block's momenta; `work` is sized here.
void run_stress(KeBlock& b, ut::NlkWork& work) {
    work.create(b.blk);
    const ut::NlkContext ctx{b.ke.cmu, b.fv, b.tb.bcdom, b.pd, b.indcmm};
    ut::nlk_stress(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(),
                   ut::component(b.r.cview(), 1), b.ru.cview(), b.rv.cview(), b.rw.cview(),
                   b.ak.cview(), work, ctx, b.nlk);
}

// Simple shear u = gamma y with k = eps = 1, so S* = W* = gamma: on the cells away from the
// y walls (whose mirrored ghost cells halve the gradient) the factor is
// min(1, (2/3)/(Cmu (1.25 + 1.9 S*))) and T = k S*^2/(1000 + S*^3) diag(40/3, -29/3, -11/3),
// no shear stress; in blocks with and without a direction of one cell.
TEST(NonlinearStress, SimpleShearGivesTheWorkedValues) {
    const int sizes[][3] = {{3, 5, 1}, {3, 5, 3}, {1, 5, 2}};
    for (const auto& n : sizes) {
        for (const double gamma : {1.0, 10.0}) {
            SCOPED_TRACE(testing::Message()
                         << n[0] << "x" << n[1] << "x" << n[2] << " gamma " << gamma);
            KeBlock b(n[0], n[1], n[2]);
            b.nlk.NLKMDL = 1;
            set_momenta(b, simple_shear(gamma));
            ut::NlkWork work;
            run_stress(b, work);
            const double s = gamma;
            const double f = std::min(1.0, (2.0 / 3.0) / (0.09 * (1.25 + 1.9 * s)));
            const double q = s * s / (1000.0 + s * s * s);
            for (int k = 1; k <= b.mz; ++k) {
                for (int j = 2; j <= b.my - 1; ++j) {
                    for (int i = 1; i <= b.mx; ++i) {
                        EXPECT_NEAR(b.nlk.fnlk(i, j, k), f, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 1), 40.0 / 3.0 * q, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 2), 0.0, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 3), 0.0, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 4), -29.0 / 3.0 * q, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 5), 0.0, 1e-14);
                        EXPECT_NEAR(b.nlk.snlk(i, j, k, 6), -11.0 / 3.0 * q, 1e-14);
                    }
                }
            }
            if (gamma == 10.0) {
                EXPECT_NEAR(b.nlk.fnlk(1, 3, 1), 0.366, 5e-4);
            } else {
                EXPECT_EQ(b.nlk.fnlk(1, 3, 1), 1.0);
            }
            // The ghost cells carry the mirrored interior values, not the neutral ones.
            EXPECT_EQ(b.nlk.fnlk(1, 0, 1), b.nlk.fnlk(1, 1, 1));
            EXPECT_EQ(b.nlk.snlk(1, b.my + 1, 1, 1), b.nlk.snlk(1, b.my, 1, 1));
        }
    }
}

// Pure strain u = a x, v = -a y: no rotation, so no nonlinear shear stress at all; the
// normal stresses are (k^3/eps^2) c1 (S.S - tr(S.S)/3 I) = c1 a^2 (1/3, 1/3, -2/3).
TEST(NonlinearStress, PureStrainGivesNoShearStress) {
    const double a = 0.5;
    KeBlock b(4, 4, 2);
    b.nlk.NLKMDL = 1;
    set_momenta(b, [a](double x, double y, double) {
        return std::array<double, 3>{a * x, -a * y, 0.0};
    });
    ut::NlkWork work;
    run_stress(b, work);
    const double s = a * 2.0; // S* = sqrt(2 (a^2 + a^2))
    const double c1 = 7.0 / (1000.0 + s * s * s);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                EXPECT_NEAR(b.nlk.snlk(i, j, k, 2), 0.0, 1e-15);
                EXPECT_NEAR(b.nlk.snlk(i, j, k, 3), 0.0, 1e-15);
                EXPECT_NEAR(b.nlk.snlk(i, j, k, 5), 0.0, 1e-15);
                if (i > 1 && i < b.mx && j > 1 && j < b.my) {
                    EXPECT_NEAR(b.nlk.snlk(i, j, k, 1), c1 * a * a / 3.0, 1e-15);
                    EXPECT_NEAR(b.nlk.snlk(i, j, k, 4), c1 * a * a / 3.0, 1e-15);
                    EXPECT_NEAR(b.nlk.snlk(i, j, k, 6), -2.0 * c1 * a * a / 3.0, 1e-15);
                }
            }
        }
    }
}

// Solid-body rotation u = -W y, v = W x: S = 0, the factor from the rotation alone and
// T = (k^3/eps^2) c3 (W.W - tr(W.W)/3 I) with c3 = -15/1000.
TEST(NonlinearStress, SolidBodyRotationGivesTheRotationTerm) {
    const double om = 8.0;
    KeBlock b(4, 4, 1);
    b.nlk.NLKMDL = 1;
    set_momenta(b, [om](double x, double y, double) {
        return std::array<double, 3>{-om * y, om * x, 0.0};
    });
    ut::NlkWork work;
    run_stress(b, work);
    // W12 = -om, so W.W = -om^2 diag(1, 1, 0) and W* = 2 om.
    const double w2 = om * om;
    const double c3 = -15.0 / 1000.0;
    for (int j = 2; j <= 3; ++j) {
        for (int i = 2; i <= 3; ++i) {
            EXPECT_NEAR(b.nlk.fnlk(i, j, 1), (2.0 / 3.0) / (0.09 * (1.25 + 0.9 * 2.0 * om)), 1e-14);
            EXPECT_NEAR(b.nlk.snlk(i, j, 1, 1), c3 * (-w2 + 2.0 * w2 / 3.0), 1e-13);
            EXPECT_NEAR(b.nlk.snlk(i, j, 1, 4), c3 * (-w2 + 2.0 * w2 / 3.0), 1e-13);
            EXPECT_NEAR(b.nlk.snlk(i, j, 1, 6), c3 * (2.0 * w2 / 3.0), 1e-13);
            EXPECT_NEAR(b.nlk.snlk(i, j, 1, 2), 0.0, 1e-13);
        }
    }
}

// Closed faces on both sides of a cell in x leave no gradient across x there: the
// off-diagonal components formed across x (dv/dx, dw/dx) are 0.
TEST(NonlinearStress, GradientAcrossClosedFacesIsZero) {
    KeBlock b(4, 4, 3);
    b.nlk.NLKMDL = 1;
    set_momenta(b, [](double x, double y, double z) {
        return std::array<double, 3>{0.0, 0.3 * x + 0.1 * z, 0.2 * x + 0.4 * y};
    });
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            b.fv.gmx(1, j, k) = 0.0;
            b.fv.gmx(2, j, k) = 0.0;
        }
    }
    ut::NlkWork work;
    work.create(b.blk);
    const ut::NlkContext ctx{b.ke.cmu, b.fv, b.tb.bcdom, b.pd, b.indcmm};
    ut::nlk_clvgrd(b.blk, 1e-20, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(),
                   ut::component(b.r.cview(), 1), b.ru.cview(), b.rv.cview(), b.rw.cview(),
                   work.g.view(), work, ctx);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            EXPECT_EQ(work.g(2, j, k, 2), 0.0);
            EXPECT_EQ(work.g(2, j, k, 3), 0.0);
            EXPECT_NEAR(work.g(3, j, k, 2), 0.3, 1e-14);
        }
    }
}

// With the model off the stress step does nothing: fnlk stays 1.0, snlk 0.0.
TEST(NonlinearStress, ModelOffLeavesTheNeutralFields) {
    KeBlock b(3, 4, 2);
    set_momenta(b, simple_shear(5.0));
    ut::NlkWork work;
    run_stress(b, work);
    for (const double x : b.nlk.fnlk.flat()) {
        ASSERT_EQ(x, 1.0);
    }
    for (const double x : b.nlk.snlk.flat()) {
        ASSERT_EQ(x, 0.0);
    }
}

// Simple shear: the nonlinear stress has no shear component, so the shear production with it
// equals the standard model's, mu_t gamma^2, in the cells away from the walls.
TEST(NonlinearStress, SimpleShearKeepsTheStandardProduction) {
    const double gamma = 10.0;
    KeBlock b(3, 6, 1);
    b.nlk.NLKMDL = 1;
    set_momenta(b, simple_shear(gamma));
    ut::NlkWork work;
    run_stress(b, work);
    b.rmut.fill(0.01);
    ut::Array<double, 3> gs_linear(b.blk.extended_box(), 0.0), gs(b.blk.extended_box(), 0.0);
    ut::CldspfWork sp;
    sp.create(b.blk);
    const ut::Array<double, 4> none(b.blk.extended_box(6), 0.0);
    const auto r1 = ut::component(b.r.cview(), 1);
    ut::k3d_cldspf(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), r1, work.u.cview(),
                   work.v.cview(), work.w.cview(), work.uc.cview(), b.rmut.cview(), b.ak.cview(),
                   gs_linear.view(), b.fv, b.slits, none.cview(), sp);
    ut::k3d_cldspf(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), r1, work.u.cview(),
                   work.v.cview(), work.w.cview(), work.uc.cview(), b.rmut.cview(), b.ak.cview(),
                   gs.view(), b.fv, b.slits, b.nlk.snlk.cview(), sp);
    for (int j = 3; j <= b.my - 2; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            EXPECT_NEAR(gs_linear(i, j, 1), 0.01 * gamma * gamma, 1e-12);
            EXPECT_NEAR(gs(i, j, 1), gs_linear(i, j, 1), 1e-12);
        }
    }
}

} // namespace
