// The droplets' exchange with the air: the updates of temperature and humidity by what the
// droplets gave, the implicit update of the face momenta, the deposit store and its release,
// the vapour added from outside, the listing of the exchange arrays, and the exchange with
// surface patches.
#include "mist/mst_exchange.hpp"
#include "mist/mst_moist_air.hpp"
#include "mist/tsrf_set_mist.hpp"
#include "mist_air_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class Exchange : public msttest::AirBlock {
protected:
    void SetUp() override {
        make_block(3, 2, 2, 2.0, 1.0, 0.5);
        ut::mst_alloc_exch(blk, mst.exch);
    }
    void intrct_ty(int ns = 2) {
        ut::mst_intrct_ty(blk, ns, dt, xg.cview(), yg.cview(), zg.cview(), iobs.cview(), r.cview(),
                          acps.cview(), t.view(), ys.view(), frac->geometry(), mst.exch);
    }
    void intrct_uvw() {
        ut::mst_intrct_uvw(blk, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), ru.view(),
                           rv.view(), rw.view(), frac->geometry(), mst.exch);
    }
    // Air mass per step of an open cell.
    double air_mass() const { return 2.0 * 1.0 * 0.5 * air.rho / dt; }
    double dt = 0.5;
};

// The air gains what the droplets gave, S1 - X S0 with the air value X the droplets exchanged
// with, however the temperature step has moved the air on since: a cell with droplets gains
// exactly that heat and vapour, a cell without them keeps its values; the arrays are closed
// afterwards and the ghost cells mirror the interior.
TEST_F(Exchange, HeatAndVapourAsTheDropletsGaveThem) {
    msttest::AirState a;
    a.q = 0.008;
    set_air(a);
    ut::mst_exch_air(t.cview(), ys.cview(), mst.exch); // the air of the tracking step
    auto& h = mst.exch.tmst;
    auto& y = mst.exch.ymst;
    h(2, 1, 2, 0) = 3.0;
    h(2, 1, 2, 1) = 3.0 * 285.0;
    y(2, 1, 2, 0) = 0.02;
    y(2, 1, 2, 1) = 0.02 * 0.011;
    // The temperature step warms and moistens the air before the droplets' exchange is added.
    msttest::AirState moved = a;
    moved.t = a.t + 1.5;
    moved.q = a.q + 0.001;
    set_air(moved);
    intrct_ty();
    const double cp = 1005.0 * (1.0 - moved.q) + 1850.0 * moved.q;
    const double m = air_mass();
    EXPECT_NEAR(m * cp * (t(2, 1, 2) - moved.t), 3.0 * 285.0 - a.t * 3.0, 1e-10);
    const double q = ys(2, 1, 2, 2);
    EXPECT_NEAR(m * (q - moved.q), 0.02 * 0.011 - a.q * 0.02, 1e-17);
    EXPECT_LT(t(2, 1, 2), moved.t);
    EXPECT_GT(q, moved.q);
    EXPECT_EQ(ys(2, 1, 2, 1), 1.0 - q);
    EXPECT_EQ(t(1, 1, 1), moved.t);
    EXPECT_EQ(t(3, 2, 2), moved.t);
    EXPECT_EQ(ys(1, 2, 1, 2), moved.q);
    // Ghost cells: the mirror of the interior.
    EXPECT_EQ(t(2, 1, 3), t(2, 1, 2));
    EXPECT_EQ(ys(2, 0, 2, 2), q);
    EXPECT_FALSE(mst.exch.ty_open);
    // Closed arrays add nothing.
    const auto after = t;
    intrct_ty();
    for (std::size_t n = 0; n < t.flat().size(); ++n) {
        ASSERT_EQ(t.flat()[n], after.flat()[n]);
    }
}

// Humidity is kept within [0, 1]; a non-fluid cell is left alone.
TEST_F(Exchange, LimitsOfTheHeatAndVapourUpdate) {
    ut::mst_exch_air(t.cview(), ys.cview(), mst.exch);
    auto& y = mst.exch.ymst;
    y(2, 1, 1, 1) = 1.0e6;  // more vapour than the air
    y(3, 1, 1, 1) = -1.0e6; // more condensation than the vapour
    y(1, 2, 1, 1) = 1.0e6;  // a non-fluid cell
    iobs(1, 2, 1) = 0;
    intrct_ty();
    EXPECT_EQ(ys(2, 1, 1, 2), 1.0);
    EXPECT_EQ(ys(2, 1, 1, 1), 0.0);
    EXPECT_EQ(ys(3, 1, 1, 2), 0.0);
    EXPECT_EQ(ys(3, 1, 1, 1), 1.0);
    EXPECT_EQ(ys(1, 2, 1, 2), air.q);
    EXPECT_EQ(t(1, 2, 1), air.t);
}

// The droplets need dry air and water vapour as the two species.
TEST_F(Exchange, HeatUpdateNeedsTwoSpecies) {
    EXPECT_EXIT(intrct_ty(3), testing::ExitedWithCode(1), "");
}

// Face momenta: backward Euler of the two cells' conductances and open volumes; a very large
// conductance gives the face the droplets' mean velocity; a face closed by a slit keeps its
// momentum; without droplets nothing changes; ghost faces follow the staggered velocity.
TEST_F(Exchange, MomentumBackwardEuler) {
    ru.fill(0.3);
    rv.fill(-0.2);
    rw.fill(0.1);
    auto& u = mst.exch.umst;
    // x face 1 between cells 1 and 2 of row (1, 1).
    u(1, 1, 1, 0) = 0.5;
    u(1, 1, 1, 1) = 0.5 * 2.0;
    u(2, 1, 1, 0) = 0.25;
    u(2, 1, 1, 1) = 0.25 * 1.0;
    // z face 1 of column (3, 2): a very large conductance.
    u(3, 2, 1, 0) = 1.0e12;
    u(3, 2, 1, 3) = 1.0e12 * -0.5;
    // y face 1 of column (1, 1) closed by a slit.
    u(1, 1, 2, 0) = 7.0;
    u(1, 1, 2, 2) = 7.0;
    frac->slits.jslt(1, 1, 2) = 0;
    intrct_uvw();
    const double vol = 2.0 * 1.0 * 0.5;
    const double a = 0.75 / air.rho;
    EXPECT_NEAR((2.0 * vol / dt) * (ru(1, 1, 1) - 0.3), 1.25 - a * ru(1, 1, 1), 1e-12);
    EXPECT_NEAR(rw(3, 2, 1), air.rho * -0.5, 1e-9);
    EXPECT_EQ(rv(1, 1, 2), -0.2);
    EXPECT_EQ(ru(2, 2, 2), 0.3);
    EXPECT_EQ(rv(3, 2, 2), -0.2);
    EXPECT_FALSE(mst.exch.uvw_open);
    // A mirrored ghost face across y of the x face momentum.
    EXPECT_EQ(ru(1, 0, 1), ru(1, 1, 1));
    // Closed arrays: a step without a mist step adds nothing.
    const double kept = ru(1, 1, 1);
    intrct_uvw();
    EXPECT_EQ(ru(1, 1, 1), kept);
}

// The deposit store releases store/max(DELT_ADHES, dt) per second; vapour added from outside
// joins the vapour exchange of the step.
TEST_F(Exchange, DepositReleaseAndVapourAdded) {
    ut::Array<double, 3> rate(blk.extended_box(), 0.0);
    for (const double delt : {0.0, 0.25, 10.0 * dt}) {
        SCOPED_TRACE(delt);
        mst.exch.mst_deposit.fill(0.0);
        mst.exch.mst_deposit(2, 2, 1) = 0.6;
        ut::mst_deposit_release(blk, dt, delt, rate.view(), mst.exch);
        const double expected = delt <= dt ? 0.6 / dt : 0.06 / dt;
        EXPECT_NEAR(rate(2, 2, 1), expected, 1e-15);
        EXPECT_NEAR(mst.exch.mst_deposit(2, 2, 1), 0.6 - expected * dt, 1e-15);
        EXPECT_EQ(rate(1, 1, 1), 0.0);
    }
    ut::Array<double, 4> add(blk.extended_box(2), 0.0);
    mst.exch.ymst(1, 1, 1, 0) = 0.5;
    const auto before = mst.exch.ymst;
    ut::mst_exch_add(blk, add.cview(), mst.exch);
    for (std::size_t n = 0; n < before.flat().size(); ++n) {
        ASSERT_EQ(mst.exch.ymst.flat()[n], before.flat()[n]);
    }
    add(1, 1, 1, 1) = 0.25;
    add(1, 1, 1, 2) = 0.003;
    ut::mst_exch_add(blk, add.cview(), mst.exch);
    EXPECT_EQ(mst.exch.ymst(1, 1, 1, 0), 0.75);
    EXPECT_EQ(mst.exch.ymst(1, 1, 1, 1), 0.003);
}

// The listing: the smallest and largest mean droplet velocity and temperature with their
// first cells; without droplets the start values of the search.
TEST_F(Exchange, ListingOfTheExchange) {
    auto& u = mst.exch.umst;
    auto& h = mst.exch.tmst;
    u(1, 1, 1, 0) = 2.0;
    u(1, 1, 1, 1) = 2.0 * 1.5;
    u(1, 1, 1, 3) = 2.0 * -0.25;
    u(3, 2, 2, 0) = 1.0;
    u(3, 2, 2, 1) = -1.0;
    u(3, 2, 2, 3) = -0.25;
    h(2, 1, 1, 0) = 4.0;
    h(2, 1, 1, 1) = 4.0 * 291.0;
    ut::mst_print_exch_minmax(log_unit, blk, mst.exch);
    const auto line = [](const char* label, double lo, double hi, std::array<int, 6> c) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%s%13.5E%13.5E%5d%5d%5d%5d%5d%5d", label, lo, hi, c[0],
                      c[1], c[2], c[3], c[4], c[5]);
        return std::string(buf);
    };
    EXPECT_EQ(log_lines(), (Lines{line("%%% min./max. umst =", -1.0, 1.5, {3, 2, 2, 1, 1, 1}),
                                  line("%%% min./max. vmst =", 0.0, 0.0, {1, 1, 1, 1, 1, 1}),
                                  line("%%% min./max. wmst =", -0.25, -0.25, {1, 1, 1, 1, 1, 1}),
                                  line("%%% min./max. tmst =", 291.0, 291.0, {2, 1, 1, 2, 1, 1})}));
    // No droplets at all.
    open_units("");
    ut::mst_alloc_exch(blk, mst.exch);
    ut::mst_print_exch(log_unit, blk, mst.exch);
    EXPECT_EQ(log_lines()[0], line("%%% min./max. umst =", 1e20, -1e20, {0, 0, 0, 0, 0, 0}));
}

// The exchange with surface patches, on a table of three patches: two of 1 and 3 m^2 in cell
// (2, 2, 1), a tree patch alone in cell (3, 2, 1).
class Patches : public Exchange {
protected:
    void SetUp() override {
        Exchange::SetUp();
        type.resize({ut::Extent{1, 3}}, 0);
        area.resize({ut::Extent{1, 3}}, 0.0);
        ijk.resize({ut::Extent{1, 3}, ut::Extent{1, 3}}, 0);
        r8x2.resize({ut::Extent{1, 3}, ut::Extent{1, 2}}, 0.0);
        r8x4.resize({ut::Extent{1, 4}, ut::Extent{1, 3}}, 0.0);
        tlyr.resize({ut::Extent{1, 3}, ut::Extent{0, 4}}, 0.0);
        const int types[3] = {1, 3, 2};
        const double areas[3] = {1.0, 3.0, 2.0};
        const int cells[3][3] = {{2, 2, 1}, {2, 2, 1}, {3, 2, 1}};
        for (int p = 1; p <= 3; ++p) {
            type(p) = types[p - 1];
            area(p) = areas[p - 1];
            for (int c = 1; c <= 3; ++c) {
                ijk(c, p) = cells[p - 1][c - 1];
            }
            r8x4(1, p) = 100000.0;
            tlyr(p, 0) = 295.0 + p;
        }
        table = {3,           type.cview(), area.cview(), ijk.cview(),
                 r8x2.view(), r8x4.cview(), tlyr.cview()};
    }
    ut::Array<int, 1> type;
    ut::Array<double, 1> area;
    ut::Array<int, 2> ijk;
    ut::Array<double, 2> r8x2, r8x4, tlyr;
    ut::MstPatchTable table;
};

// The deposit released in a cell goes to its non-tree patches in proportion to their areas,
// per unit area; a cell whose only patch is a tree patch gives nothing to it.
TEST_F(Patches, DepositToPatches) {
    mst.exch.mst_deposit(2, 2, 1) = 0.004 * dt;
    mst.exch.mst_deposit(3, 2, 1) = 0.002 * dt;
    r8x2(1, 2) = 9.0;
    ut::tsrf_set_mist(0, blk, dt, table, mst);
    EXPECT_NEAR(r8x2(1, 1), 0.001, 1e-15);
    EXPECT_NEAR(r8x2(2, 1), 0.001, 1e-15);
    EXPECT_EQ(r8x2(3, 1), 0.0);
    EXPECT_EQ(r8x2(1, 2), 0.0);
    EXPECT_NEAR(mst.exch.mst_deposit(2, 2, 1), 0.0, 1e-18);
    EXPECT_NEAR(mst.exch.mst_deposit(3, 2, 1), 0.0, 1e-18);
}

// The evaporation of non-tree patches joins the vapour exchange at the saturation humidity of
// their surfaces; a patch that evaporates nothing adds nothing, nor does a tree patch.
TEST_F(Patches, PatchEvaporationToTheVapourExchange) {
    r8x2(1, 2) = 2.0e-5;
    r8x2(2, 2) = 0.0;
    r8x2(3, 2) = 5.0e-5;
    ut::tsrf_set_mist(1, blk, dt, table, mst);
    const auto& y = mst.exch.ymst;
    EXPECT_EQ(y(2, 2, 1, 0), 2.0e-5);
    EXPECT_EQ(y(2, 2, 1, 1), 2.0e-5 * ut::mst_qsat(100000.0, 296.0));
    EXPECT_EQ(y(3, 2, 1, 0), 0.0);
    EXPECT_EQ(y(3, 2, 1, 1), 0.0);
}

// Without patches (the flow run) the vapour exchange is left as it is; with the mist off
// nothing is touched.
TEST_F(Patches, NoPatchesOrNoMist) {
    mst.exch.ymst(1, 1, 1, 0) = 0.3;
    mst.exch.ymst(1, 1, 1, 1) = 0.004;
    const auto before = mst.exch.ymst;
    ut::tsrf_set_mist(1, blk, dt, ut::MstPatchTable{}, mst);
    for (std::size_t n = 0; n < before.flat().size(); ++n) {
        ASSERT_EQ(mst.exch.ymst.flat()[n], before.flat()[n]);
    }
    mst.data.mst_on = false;
    mst.exch.mst_deposit(2, 2, 1) = 1.0;
    r8x2(1, 2) = 1.0;
    ut::tsrf_set_mist(0, blk, dt, table, mst);
    ut::tsrf_set_mist(1, blk, dt, table, mst);
    EXPECT_EQ(mst.exch.mst_deposit(2, 2, 1), 1.0);
    EXPECT_EQ(r8x2(1, 2), 1.0);
    EXPECT_EQ(r8x2(1, 1), 0.0);
    for (std::size_t n = 0; n < before.flat().size(); ++n) {
        ASSERT_EQ(mst.exch.ymst.flat()[n], before.flat()[n]);
    }
}

} // namespace
