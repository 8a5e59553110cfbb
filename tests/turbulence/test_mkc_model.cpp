// The "mkc" correction: the damping factor of the eddy viscosity at low turbulent Reynolds
// number, and the factors fbv and fbt of a stably stratified, a neutral and an unstable layer.
#include "ke_block.hpp"
#include "turbulence/base/mkc_prep_init.hpp"
#include "turbulence/mkc_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using turbtest::KeBlock;

// The factors of the block's state (work sized here); returns the error flag.
int run_factors(KeBlock& b, ut::MkcWork& work) {
    work.create(b.blk, b.ns);
    const ut::MkcContext ctx{
        b.rc,       b.spc, b.exner,  b.fv,           b.slits, b.nlk.snlk.cview(),
        b.tb.bcdom, b.pd,  b.indcmm, ut::unit_stdout};
    int ierr = -1;
    ut::mkc_clfbvt(b.blk, b.ns, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), b.ru.cview(),
                   b.rv.cview(), b.rw.cview(), ut::component(b.r.cview(), 1), b.t.cview(),
                   b.pr.cview(), b.rmut.cview(), b.ak.cview(), work, ctx, b.mkc, ierr);
    return ierr;
}

// R = r k^2 / (amu eps) with r = amu = eps = 1, k = sqrt(R): rmut is multiplied by
// min(1, f(R)), about 0.852 at R = 1 and 0.903 at R = 5, unchanged at R = 0.4 and 20; the
// ghost cells keep their values and the model off changes nothing.
TEST(MkcDamping, FactorOfTheTurbulentReynoldsNumber) {
    struct Case {
        double rt, factor, tol;
    };
    const Case cases[] = {
        {0.4, 1.0, 0.0}, {1.0, 0.852, 5e-4}, {5.0, 0.903, 5e-4}, {20.0, 1.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rt);
        KeBlock b(3, 1, 2);
        b.r.fill(1.0);
        b.amu.fill(1.0);
        b.ak.fill(1.0);
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                b.ak(i, 1, k, 1) = std::sqrt(c.rt);
            }
        }
        b.rmut.fill(2.0);
        b.mkc.MKCMDL = 0;
        ut::mkc_damp_eddyvis(b.blk, ut::component(b.r.cview(), 1), b.amu.cview(), b.ak.cview(),
                             b.rmut.view(), b.mkc);
        EXPECT_EQ(b.rmut(1, 1, 1), 2.0);
        b.mkc.MKCMDL = 1;
        ut::mkc_damp_eddyvis(b.blk, ut::component(b.r.cview(), 1), b.amu.cview(), b.ak.cview(),
                             b.rmut.view(), b.mkc);
        for (int k = 1; k <= b.mz; ++k) {
            for (int i = 1; i <= b.mx; ++i) {
                EXPECT_NEAR(b.rmut(i, 1, k), 2.0 * c.factor, 2.0 * c.tol);
            }
        }
        EXPECT_EQ(b.rmut(0, 1, 1), 2.0);
        EXPECT_EQ(b.rmut(1, 1, b.mz + 1), 2.0);
    }
}

// A layer of temperature t = 300 + slope z under gravity -9.81 in z, still air, k = 0.01 and
// eps = 1e-4: mkc_clfbvt produces both fields; the stable layer gives the formula values from
// the buoyancy term B (below 1, above the floor 0.1 where B is weak, at the floor where it is
// strong), the neutral and the unstable layers give 1.0 everywhere.
TEST(MkcLayerFactors, StableLayerLowersBothFactorsNeutralLeavesOne) {
    struct Case {
        double slope;
        const char* what;
    };
    const Case cases[] = {
        {0.01, "weakly stable"}, {1.0, "strongly stable"}, {0.0, "neutral"}, {-0.01, "unstable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeBlock b(2, 3, 6, {0.5});
        b.rc.gz = -9.81;
        b.mkc.MKCMDL = 1;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    b.t(i, j, k) = 300.0 + c.slope * b.zgrd(k, 2);
                    b.ak(i, j, k, 1) = 0.01;
                    b.ak(i, j, k, 2) = 1e-4;
                }
            }
        }
        const auto r1 = ut::component(b.r.cview(), 1);
        ut::k3d_clnut(b.blk, r1, b.ak.cview(), b.amu.cview(), b.rmut.view(), b.ke, b.nlk, b.mkc);
        ut::MkcWork work;
        ASSERT_EQ(run_factors(b, work), 0);
        ASSERT_TRUE(b.mkc.fbv_present);
        ASSERT_TRUE(b.mkc.fbt_present);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    const double bb = work.gb(i, j, k);
                    const double fv = b.mkc.fbv(i, j, k);
                    const double ft = b.mkc.fbt(i, j, k);
                    if (c.slope <= 0.0) {
                        EXPECT_GE(bb, c.slope < 0.0 ? 1e-6 : 0.0);
                        EXPECT_EQ(fv, 1.0);
                        EXPECT_EQ(ft, 1.0);
                        continue;
                    }
                    ASSERT_LT(bb, 0.0);
                    // Still air: the shear production is raised to eps.
                    const double re = 1e-4 * b.r(i, j, k, 1);
                    const double bt = bb * b.rmut(i, j, k);
                    const double ev = 1.36 + (0.72 * bt - 0.36 * 1e-4) / re;
                    const double et = 1.37 + (1.6 * bt - 0.37 * 1e-4) / re;
                    EXPECT_DOUBLE_EQ(fv, std::clamp(ev, 0.1, 1.0));
                    EXPECT_DOUBLE_EQ(ft, std::clamp(et, 0.1, 1.0));
                    if (c.slope < 0.5) {
                        EXPECT_LT(fv, 1.0);
                        EXPECT_GT(fv, 0.1);
                        EXPECT_LT(ft, 1.0);
                    } else {
                        EXPECT_EQ(fv, 0.1);
                        EXPECT_EQ(ft, 0.1);
                    }
                }
            }
        }
        // Ghost cells carry the mirrored interior values.
        EXPECT_EQ(b.mkc.fbv(1, 1, 0), b.mkc.fbv(1, 1, 1));
        ut::mkc_module_data::deallocfmkc(ut::mkc_module_data::index_fbv, b.mkc);
        ut::mkc_module_data::deallocfmkc(ut::mkc_module_data::index_fbt, b.mkc);
    }
}

// With the model off no field is produced (the consumers then get fields of 1.0).
TEST(MkcLayerFactors, ModelOffProducesNothing) {
    KeBlock b(2, 1, 3);
    ut::MkcWork work;
    EXPECT_EQ(run_factors(b, work), 0);
    EXPECT_FALSE(b.mkc.fbv_present);
    EXPECT_FALSE(b.mkc.fbt_present);
}

} // namespace
