/*
 * Tests the unsteady terms on one box. unst_alloc_tmprl stores the current temperature, species,
 * momenta and k-epsilon fields in a TmprlState, and the unst_set_tmprl* calls then add terms to
 * the right-hand sides from that stored state. With lunstdy = 0 the calls leave the right-hand
 * sides unchanged and store nothing. With the mode on, a term appears only once a stored field
 * differs from the current one.
 */
#include "transport/kpc_unsteady_terms.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace uns = ut::kkk_module_unstdy;

// Fields of the four entries on one box, with distinct values so that any change shows.
struct UnsteadyBox : uttest::FlowBox {
    // Two species, so rhs_s has a second component that the species term can change.
    int ns = 2;
    ut::Array<double, 3> t, factor, rhs_t;
    ut::Array<double, 4> ys, ak, rhs_s, gm, rhs_v;
    uns::TmprlState state;

    UnsteadyBox(int nx, int ny, int nz)
        : FlowBox(nx, ny, nz), t(box(), 300.0), factor(box(), 1.0), rhs_t(box(), 0.25),
          ys(box(2), 0.01), ak(box(3), 0.3), rhs_s(box(2), -0.5), gm(box(3), 1.0),
          rhs_v(box(3), 0.75) {
        // ru = 1.5 with dt = 0.5 is the source of the 1.5 / 0.5 expected for the momentum term
        // above the face box.
        ru.fill(1.5);
        rv.fill(-0.5);
        rw.fill(0.25);
    }

    // Runs the calls in the order storage needs: store first, then add the temperature, species
    // and momentum terms, all with dt = 0.5.
    void run_all(int lunstdy, int code_q, int code_s) {
        uns::unst_alloc_tmprl(lunstdy, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, ns, t.cview(),
                              ys.cview(), ru.cview(), rv.cview(), rw.cview(), ak.cview(), state);
        uns::unst_set_tmprlq(lunstdy, state, code_q, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                             0.5, gmc.cview(), r.cview(), factor.cview(), t.cview(), rhs_t.view());
        uns::unst_set_tmprls(lunstdy, state, code_s, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                             ns, 0.5, gmc.cview(), r.cview(), ys.cview(), rhs_s.view());
        uns::unst_set_tmprlv(lunstdy, state, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 0.5,
                             xgrd.cview(), ygrd.cview(), zgrd.cview(), gm.cview(), r.cview(),
                             ru.cview(), rv.cview(), rw.cview(), rhs_v.view());
    }
};

// Flattens an array into a vector, so one EXPECT_EQ compares every element exactly.
template <typename T, std::size_t R> std::vector<double> values(const ut::Array<T, R>& a) {
    const auto f = a.cview().flat();
    return {f.begin(), f.end()};
}

// Sizes include directions of one cell and a single cell, where the ghost widths differ.
const int sizes[][3] = {{3, 2, 4}, {1, 3, 2}, {1, 1, 1}};

TEST(UnsteadyTerms, ModeOffLeavesEverythingUnchanged) {
    for (const auto& s : sizes) {
        UnsteadyBox b(s[0], s[1], s[2]);
        SCOPED_TRACE(b.name());
        const auto t0 = values(b.rhs_t);
        const auto s0 = values(b.rhs_s);
        const auto v0 = values(b.rhs_v);
        // Even bad codes pass unnoticed with the mode off.
        b.run_all(0, 7, 9);
        EXPECT_EQ(values(b.rhs_t), t0);
        EXPECT_EQ(values(b.rhs_s), s0);
        EXPECT_EQ(values(b.rhs_v), v0);
        // With the mode off, nothing is stored: each state array stays empty.
        EXPECT_EQ(b.state.t_tmprl.size(), 0U);
        EXPECT_EQ(b.state.ys_tmprl.size(), 0U);
        EXPECT_EQ(b.state.ak_tmprl.size(), 0U);
        EXPECT_EQ(b.state.ruvw_tmprl.size(), 0U);
    }
}

TEST(UnsteadyTerms, StoredStateEqualToTheFlowAddsNothing) {
    for (const auto& s : sizes) {
        UnsteadyBox b(s[0], s[1], s[2]);
        SCOPED_TRACE(b.name());
        // A nonzero density everywhere, so any difference between the stored and current fields
        // would give a nonzero term.
        b.r.fill(1.1);
        const auto t0 = values(b.rhs_t);
        const auto s0 = values(b.rhs_s);
        b.run_all(1, uns::unst_code_temperature, uns::unst_code_species);
        EXPECT_EQ(values(b.rhs_t), t0);
        EXPECT_EQ(values(b.rhs_s), s0);
        // Inside the face box the momentum term vanishes; above it m is 0.
        EXPECT_DOUBLE_EQ(b.rhs_v(b.mx, b.my, b.mz, 1), 0.75);
        // Above the face box the stored momentum counts as 0, so the term adds ru / dt = 3. This
        // applies only where that row exists (ngx > 0).
        EXPECT_DOUBLE_EQ(b.rhs_v(b.mx + b.ngx, b.my, b.mz, 1),
                         0.75 + (b.ngx > 0 ? 1.5 / 0.5 : 0.0));
    }
}

TEST(UnsteadyTermsDeath, BadCodeWithTheModeOnStops) {
    UnsteadyBox b(1, 1, 1);
    // With the mode on, codes 2 and then 1 given to both calls each make the process exit with
    // code 1.
    EXPECT_EXIT(b.run_all(1, 2, 2), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(b.run_all(1, 1, 1), ::testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// The mode on in a harness: the terms add nothing before a state is stored, nothing for a
// uniform field that has not changed, and gmc r(previous) / dt (stored - current) for a field
// stored one step earlier.
TEST(UnsteadyTerms, TermOfAFieldStoredOneStepEarlier) {
    for (const auto& s : sizes) {
        UnsteadyBox b(s[0], s[1], s[2]);
        SCOPED_TRACE(b.name());
        const double dt = 0.5;
        b.gmc.fill(0.8);
        for (int k = b.r.lbound(2); k <= b.r.ubound(2); ++k) {
            for (int j = b.r.lbound(1); j <= b.r.ubound(1); ++j) {
                for (int i = b.r.lbound(0); i <= b.r.ubound(0); ++i) {
                    b.r(i, j, k, 1) = 1.2;
                    // The second density component varies with i, so the expected weight differs
                    // from cell to cell.
                    b.r(i, j, k, 2) = 1.1 + 0.01 * i;
                }
            }
        }
        const auto t0 = values(b.rhs_t);
        const auto s0 = values(b.rhs_s);
        // Adds the temperature and species terms with the mode on, using the same dt that the
        // expected values use.
        const auto q = [&](int code) {
            uns::unst_set_tmprlq(
                1, b.state, code, ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, dt,
                b.gmc.cview(), b.r.cview(), b.factor.cview(), b.t.cview(), b.rhs_t.view());
            uns::unst_set_tmprls(1, b.state, uns::unst_code_species,
                                 ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, b.ns, dt,
                                 b.gmc.cview(), b.r.cview(), b.ys.cview(), b.rhs_s.view());
        };
        // Nothing stored yet: nothing added.
        q(uns::unst_code_temperature);
        EXPECT_EQ(values(b.rhs_t), t0);
        EXPECT_EQ(values(b.rhs_s), s0);

        // Stored, then unchanged: nothing added.
        uns::unst_alloc_tmprl(1, ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, b.ns,
                              b.t.cview(), b.ys.cview(), b.ru.cview(), b.rv.cview(), b.rw.cview(),
                              b.ak.cview(), b.state);
        q(uns::unst_code_temperature);
        EXPECT_EQ(values(b.rhs_t), t0);
        EXPECT_EQ(values(b.rhs_s), s0);

        // One step later the fields have moved on.
        b.t.fill(303.0);
        b.ys.fill(0.04);
        q(uns::unst_code_temperature);
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    // For example, at i = 1 w = 0.8 * 1.11 / 0.5 = 1.776, so rhs_t = 0.25 - 3 *
                    // 1.776 = -5.078.
                    const double w = 0.8 * (1.1 + 0.01 * i) / dt;
                    EXPECT_NEAR(b.rhs_t(i, j, k), 0.25 + w * (300.0 - 303.0), 1e-12);
                    EXPECT_NEAR(b.rhs_s(i, j, k, 2), -0.5 + w * (0.01 - 0.04), 1e-14);
                }
            }
        }
    }
}

} // namespace
