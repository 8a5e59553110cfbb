// The check sums of the coupling inputs that the flow run can write at a step, and the hook of
// the temperature increments.
#include "bookkeeping/k3d_dummy_hook.hpp"
#include "run/k3d_main01.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Two cells in x of widths 0.1 and 0.7 m, one cell of 0.1 m in y and of 0.3 m in z; the first
// cell is fluid, the second is not.
class Main01Sums : public uttest::LogFileTest {
protected:
    void SetUp() override {
        LogFileTest::SetUp();
        ctx.main.log = {log_unit, log_unit};
        st->f.create(ut::BlockExtents{2, 1, 1, 2, 0, 0}, 1);
        for (auto [g, i, w] : {std::tuple{&st->f.xgrd, 1, 0.1}, std::tuple{&st->f.xgrd, 2, 0.7},
                               std::tuple{&st->f.ygrd, 1, 0.1}, std::tuple{&st->f.zgrd, 1, 0.3}}) {
            (*g)(i, 3) = w;
        }
        st->f.iobs(1, 1, 1) = 1;
        ASSERT_TRUE(ut::k3d_module_fv::allocate_fields(st->fv, ut::BlockExtents{2, 1, 1, 2, 0, 0}));
        st->fv.heat(1, 1, 1, 1) = 100.0;
        st->fv.heat(2, 1, 1, 1) = 10.0;
        st->fv.heat(2, 1, 1, 2) = 1.0;
        for (int c = 1; c <= 4; ++c) {
            st->fv.tdrg(1, 1, 1, c) = c;
            st->fv.tdrg(2, 1, 1, c) = 10.0 * c;
        }
        for (int c = 1; c <= 3; ++c) {
            st->fv.swlr(1, 1, 1, c) = 0.5 * c;
        }
    }

    ut::RunContext ctx;
    std::unique_ptr<ut::FlowRunState> st = std::make_unique<ut::FlowRunState>();
};

TEST_F(Main01Sums, FluidCellsOnlyWithLowerBoundZero) {
    ut::k3d_main01_sums(ctx, *st, 2, 1, 1, 0, 7);
    // The heat is weighted by ((heat dx) dy) dz: 0.3 exactly, where heat (dx dy dz) would
    // give 0.30000000000000004.
    const std::vector<std::string> expected{
        "%%% sum of heat (       7) :   2.99999999999999989E-01  0.00000000000000000E+00",
        "%%% sum of tdrg (       7) :   1.00000000000000000E+00  2.00000000000000000E+00"
        "  3.00000000000000000E+00",
        "  4.00000000000000000E+00",
        "%%% sum of swlr (       7) :   5.00000000000000000E-01  1.00000000000000000E+00"
        "  1.50000000000000000E+00"};
    EXPECT_EQ(log_lines(), expected);
}

TEST_F(Main01Sums, EveryInteriorCellWithLowerBoundOne) {
    ut::k3d_main01_sums(ctx, *st, 2, 1, 1, 1, 12345678);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    // 0.3 + ((10 x 0.7) x 0.1) x 0.3 and ((1 x 0.7) x 0.1) x 0.3.
    const double heat1 = 0.3 + 10.0 * 0.7 * 0.1 * 0.3;
    const double heat2 = 1.0 * 0.7 * 0.1 * 0.3;
    char expected[200];
    std::snprintf(expected, sizeof expected, "%%%%%% sum of heat (12345678) : %25.17E%25.17E",
                  heat1, heat2);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1], "%%% sum of tdrg (12345678) :   1.10000000000000000E+01"
                        "  2.20000000000000000E+01  3.30000000000000000E+01");
    EXPECT_EQ(lines[2], "  4.40000000000000000E+01");
}

TEST(DummyHook, LeavesTheIncrementsAsTheyAre) {
    ut::Array<int, 3> iobs(ut::BlockExtents{2, 1, 1, 2, 0, 0}.extended_box(), 1);
    ut::Array<double, 4> q(ut::BlockExtents{2, 1, 1, 2, 0, 0}.extended_box(2), 0.25);
    ut::k3d_dummy_hook("dydt", ut::BlockExtents{2, 1, 1, 2, 0, 0}, 2, iobs.cview(), q.cview());
    for (const double v : q.flat()) {
        EXPECT_EQ(v, 0.25);
    }
}

} // namespace
