/*
 * Tests the starting values of UnstdyData and unst_chk_deltt, which checks the two time-step pairs
 * against the unsteady interval deltt_ts. With lunstdy 0 it returns without touching ierr or
 * writing anything, and a negative lunstdy stops the run. With lunstdy 1 it requires dtmax2 to
 * equal dtmax1, and dtmax1 to be a whole multiple of deltt_ts. A failure sets ierr to 1 and writes
 * a four-line report to the message unit, which the fixture opens fresh and flushes before reading
 * back.
 */
#include "coupling/kkk_module_unstdy.hpp"

#include "common/array.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace unstdy = ut::kkk_module_unstdy;
using Lines = std::vector<std::string>;

constexpr int unit_msg = 32;

// The two time-step pairs: (dtsafe, dtmax) of pair 1 and of pair 2.
ut::Array<double, 2> pairs(double dtmax1, double dtmax2) {
    // Row 1 holds dtsafe and row 2 holds dtmax, one column per pair; dtsafe stays at 0.5 and 0.4
    // because the cases vary only dtmax.
    ut::Array<double, 2> dt(std::array<ut::Extent, 2>{ut::Extent{1, 2}, ut::Extent{1, 2}});
    dt(1, 1) = 0.5;
    dt(2, 1) = dtmax1;
    dt(1, 2) = 0.4;
    dt(2, 2) = dtmax2;
    return dt;
}

class UnstChkDeltt : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(ut::io().open(unit_msg,
                                {(dir / "msg").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
    }
    void TearDown() override { ut::io().close_all(); }
    Lines msg_lines() {
        // Flushes the unit so everything written reaches the file before it is read.
        ut::io().at(unit_msg).flush();
        return uttest::read_lines(dir / "msg");
    }

    uttest::CaseDir dir{""};
    unstdy::UnstdyData data;
};

TEST(UnstdyData, ModeIsOffAtStart) {
    const unstdy::UnstdyData data;
    EXPECT_EQ(data.lunstdy, 0);
    EXPECT_EQ(data.check_data, 1);
    EXPECT_EQ(data.nsimpl, 1);
    // deltt_ts starts at the largest double, and every hours slot, including the one beyond
    // mhours, starts at the largest int.
    EXPECT_EQ(data.deltt_ts, std::numeric_limits<double>::max());
    EXPECT_EQ(data.dir_input, "");
    EXPECT_EQ(data.nhours, 0);
    EXPECT_EQ(data.cyclehr, 24);
    EXPECT_EQ(data.digits_hr, "2 ");
    ASSERT_EQ(data.hours.lbound(0), 1);
    ASSERT_EQ(data.hours.ubound(0), unstdy::mhours + 1);
    for (int i = 1; i <= unstdy::mhours + 1; ++i) {
        ASSERT_EQ(data.hours(i), 2147483647) << i;
    }
}

TEST_F(UnstChkDeltt, ModeOffReturnsAtOnce) {
    // Even pairs that the mode would refuse pass untouched.
    const auto dt = pairs(1.0, 7.0);
    // A nonzero ierr on entry shows that the call leaves it as it was.
    int ierr = 5;
    unstdy::unst_chk_deltt(unit_msg, dt.cview(), data, ierr);
    EXPECT_EQ(ierr, 5);
    EXPECT_TRUE(msg_lines().empty());
}

TEST_F(UnstChkDeltt, NegativeSwitchIsAnInternalInconsistency) {
    data.lunstdy = -1;
    const auto dt = pairs(1.0, 1.0);
    int ierr = 0;
    EXPECT_EXIT(unstdy::unst_chk_deltt(unit_msg, dt.cview(), data, ierr),
                ::testing::ExitedWithCode(999 % 256), "STOP 999");
}

TEST_F(UnstChkDeltt, ModeOn) {
    const std::string trailer = " (kkk_module_unstdy)(unst_chk_deltt)";
    const Lines unequal = {" ### error : data error", " dtmax1,dtmax2= 2.0 3.0",
                           " dtmax2 must be = dtmax1", trailer};
    // The accepted pairs 0.3 with 0.1 and 1.0 with 0.1 have ratios that are not exact in binary,
    // so the multiple test allows rounding. NaN fails the equality test. An unset deltt_ts prints
    // as list_real formats it.
    const struct {
        const char* what;
        double dtmax1, dtmax2, deltt_ts;
        Lines report; // empty: accepted
    } cases[] = {
        {"equal to the interval", 2.0, 2.0, 2.0, {}},
        {"twice the interval", 2.0, 2.0, 1.0, {}},
        {"a whole multiple not exact in binary", 0.3, 0.3, 0.1, {}},
        {"ten times a tenth", 1.0, 1.0, 0.1, {}},
        {"half the interval",
         1.0,
         1.0,
         2.0,
         {" ### error : data error", " dtmax1,deltt_ts = 1.0 2.0",
          " dtmax1 must be = n*deltt_ts (n=1,2,...)", trailer}},
        {"one and a half intervals",
         3.0,
         3.0,
         2.0,
         {" ### error : data error", " dtmax1,deltt_ts = 3.0 2.0",
          " dtmax1 must be = n*deltt_ts (n=1,2,...)", trailer}},
        // The pairs are compared before the remainder is formed.
        {"unequal pairs", 2.0, 3.0, 0.7, unequal},
        {"a NaN counts as unequal",
         std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::quiet_NaN(),
         1.0,
         {" ### error : data error", " dtmax1,dtmax2= NaN NaN", " dtmax2 must be = dtmax1",
          trailer}},
        {"interval not given",
         2.0,
         2.0,
         unstdy::deltt_ts_unset,
         {" ### error : data error",
          " dtmax1,deltt_ts = 2.0 " + ut::list_real(unstdy::deltt_ts_unset),
          " dtmax1 must be = n*deltt_ts (n=1,2,...)", trailer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing and reopening with replace empties the message file, so each case reads only its
        // own report.
        ut::io().close_all();
        SetUp();
        // data carries over between cases, so both fields the check reads are set each time.
        data.lunstdy = 1;
        data.deltt_ts = c.deltt_ts;
        const auto dt = pairs(c.dtmax1, c.dtmax2);
        int ierr = 0;
        unstdy::unst_chk_deltt(unit_msg, dt.cview(), data, ierr);
        EXPECT_EQ(ierr, c.report.empty() ? 0 : 1);
        EXPECT_EQ(msg_lines(), c.report);
    }
}

} // namespace
