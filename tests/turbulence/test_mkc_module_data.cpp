/*
 * Checks the start-up reading of the MKCMODEL control group, the factor fields fbv and fbt kept in
 * MkcData, and the switch check made when the model is on. MkcInput feeds control text to
 * mkc_prep_init through run_reader and compares the logged lines, ierr and MKCMDL. MkcFactors
 * drives setfmkc, allocfmkc and deallocfmkc on a 3x1x2 grid with two ghost cells in x and z and
 * none in y. The expected order is: with the model on, setfmkc copies both fields, then each
 * consumer calls alloc and dealloc on its own field. With the model off, alloc creates a field of
 * 1.0. Setting twice, allocating a field the model did not produce, or releasing nothing stops the
 * process.
 */
#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/base/mkc_prep_init.hpp"

#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace mkc = ut::mkc_module_data;

// Reads the control text through the start-up; echo and messages share the log, as in a run.
class MkcInput : public uttest::ControlTextTest {
protected:
    // Returns every line written to the log while the start-up runs on the given text.
    Lines read(const std::string& text) {
        return run_reader(text, [&] {
            // Echo and error messages go to the same unit, so one list holds them in the order
            // they were written.
            ut::mkc_prep_init(cntl_unit, ut::LogUnits{log_unit, log_unit}, data, ierr);
        });
    }
    mkc::MkcData data;
    int ierr = -1;
};

TEST_F(MkcInput, AbsentGroupLeavesTheModelOffSilently) {
    // The first text is empty and the second has only other content, so no MKCMODEL group is found
    // in either.
    for (const std::string text : {"", "1 2 3\n&VFRAC LVFRAC=F /\n"}) {
        // data and ierr are fixture members shared across the loop, so each case resets them; ierr
        // starts at -1 so that the test can see the reader set it.
        data = mkc::MkcData{};
        ierr = -1;
        EXPECT_TRUE(read(text).empty()) << text;
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(data.MKCMDL, 0);
    }
}

// The echo is always three lines: the group name in upper case, the value followed by a comma, and
// a closing slash. The group and key may be written in lower case, may follow other groups, and
// may carry a trailing comment. Negative values are taken as they are, and an empty group leaves
// the default of 0.
TEST_F(MkcInput, GroupIsEchoedAndTakenWithoutRangeCheck) {
    struct Case {
        std::string text;
        int mkcmdl;
    };
    const Case cases[] = {
        {"&MKCMODEL MKCMDL=1 /\n", 1},
        {"&VFRAC /\n&mkcmodel mkcmdl = 5 ! any value from 1 on\n/\n", 5},
        {"&MKCMODEL MKCMDL=-3 /\n", -3},
        {"&MKCMODEL /\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data = mkc::MkcData{};
        ierr = -1;
        EXPECT_EQ(read(c.text),
                  (Lines{"&MKCMODEL", " MKCMDL=" + std::to_string(c.mkcmdl) + ",", " /"}));
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(data.MKCMDL, c.mkcmdl);
    }
}

// Three faults are covered: a real number for an integer, a key that belongs to the other group,
// and a missing terminator. Each one ends the log with the same six lines: the read error, the
// group name, the iostat value, and the chain of routines that reported it.
TEST_F(MkcInput, FaultyGroupIsReportedWithTheTrailers) {
    struct Case {
        std::string text;
        int status;
    };
    const Case cases[] = {
        {"&MKCMODEL MKCMDL=1.5 /\n", 1},
        {"&MKCMODEL MKCMDL=1, NLKMDL=1 /\n", 2},
        {"&MKCMODEL MKCMDL=1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data = mkc::MkcData{};
        ierr = -1;
        const Lines lines = read(c.text);
        ASSERT_GE(lines.size(), 6U);
        EXPECT_EQ(Lines(lines.end() - 6, lines.end()),
                  (Lines{" ### error : read error", " namelist = mkcmodel",
                         " iostat = " + std::to_string(c.status), " (k3d_nml_errmsg0)",
                         " (mkc_module_data)(inputdata)", " (mkc_prep_init)"}));
        // The group name is echoed before the error is reported.
        EXPECT_EQ(lines.front(), "&MKCMODEL");
        EXPECT_EQ(ierr, 1);
    }
}

// The factor fields over the extended grid of a grid with a one-cell direction.
class MkcFactors : public ::testing::Test {
protected:
    // ngy = 0 with my = 1 gives the one-cell direction, which has no ghost cells.
    static constexpr int mx = 3, my = 1, mz = 2, ngx = 2, ngy = 0, ngz = 2;
    static constexpr int msg_unit = 6;

    // Checks every element of the field, ghost cells included.
    static bool holds_only(const ut::Array<double, 3>& f, double v) {
        for (const double x : f.flat()) {
            if (x != v) {
                return false;
            }
        }
        return true;
    }
    static bool has_extended_box(const ut::Array<double, 3>& f) {
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        for (std::size_t d = 0; d < 3; ++d) {
            if (f.lbound(d) != box[d].lo || f.ubound(d) != box[d].hi) {
                return false;
            }
        }
        return true;
    }
    void set(const ut::Array<double, 4>& f) {
        mkc::setfmkc(msg_unit, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, f.cview(), data, ierr);
    }
    void alloc(int index) {
        mkc::allocfmkc(index, msg_unit, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, data, ierr);
    }

    mkc::MkcData data;
    int ierr = -1;
};

// MKCMDL keeps its default of 0 here, so alloc creates the field filled with 1.0 rather than
// expecting the model to have produced it.
TEST_F(MkcFactors, ModelOffGivesFieldsOfOneOnRequest) {
    alloc(1);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(data.fbv_present);
    EXPECT_FALSE(data.fbt_present);
    EXPECT_TRUE(has_extended_box(data.fbv));
    EXPECT_TRUE(holds_only(data.fbv, 1.0));
    // A second request while the field is present gives no error and changes nothing.
    alloc(1); // present already: kept as it is
    EXPECT_TRUE(data.fbv_present);
    mkc::deallocfmkc(1, data);
    EXPECT_FALSE(data.fbv_present);
    // Every index other than 1 selects fbt.
    for (const int index : {2, 0, 7}) {
        ierr = -1;
        alloc(index);
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(data.fbt_present) << index;
        EXPECT_TRUE(holds_only(data.fbt, 1.0));
        mkc::deallocfmkc(index, data);
        EXPECT_FALSE(data.fbt_present);
    }
}

// Running two steps shows that a full set/alloc/dealloc cycle leaves the data ready for the next
// set.
TEST_F(MkcFactors, ModelFieldsAreCopiedAndReleasedStepByStep) {
    data.MKCMDL = 5; // any value from 1 on switches the model on
    ut::Array<double, 4> f(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.0);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        const double v = 0.1 * step;
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                // Component 1 of f becomes fbv and component 2 becomes fbt, so each value shows
                // where it was copied from.
                f(i, 1, k, 1) = v + 0.01 * i;
                f(i, 1, k, 2) = v + 0.02 * k;
            }
        }
        ierr = -1;
        set(f);
        EXPECT_EQ(ierr, 0);
        ASSERT_TRUE(data.fbv_present && data.fbt_present);
        EXPECT_TRUE(has_extended_box(data.fbv));
        // At i = -1 the fbv value is v + 0.01 * (-1) = v - 0.01, which shows that the ghost cells
        // are copied too.
        EXPECT_EQ(data.fbv(-1, 1, 4), v - 0.01);
        EXPECT_EQ(data.fbt(5, 1, -1), v - 0.02);
        // The consumers: the temperature step takes fbt, the viscous term fbv.
        alloc(2);
        EXPECT_EQ(ierr, 0);
        mkc::deallocfmkc(2, data);
        alloc(1);
        // At i = 3 the value is v + 0.03, so alloc with the model on keeps the copied values
        // rather than filling the field with 1.0.
        EXPECT_EQ(data.fbv(3, 1, 2), v + 0.03);
        mkc::deallocfmkc(1, data);
        // After both consumers have released their fields, neither is present, so the next step's
        // setfmkc is allowed.
        EXPECT_FALSE(data.fbv_present || data.fbt_present);
    }
}

using MkcFactorsDeathTest = MkcFactors;

// Each block first redirects standard output onto standard error, the stream that EXPECT_EXIT
// matches against.
TEST_F(MkcFactorsDeathTest, BrokenProtocolStops999) {
    ut::Array<double, 4> f(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.5);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            data.MKCMDL = 1;
            set(f);
            set(f); // no release in between
        },
        ::testing::ExitedWithCode(231),
        " ### proagram error -1-\\(mkc_module_data\\)\\(setfmkc\\)\n(.|\n)*STOP 999");
    // Fresh data with the model on and no setfmkc call, so fbt was never produced.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            data.MKCMDL = 1;
            alloc(2); // the model did not produce fbt
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(mkc_module_data\\)\\(allocfmkc\\)\n(.|\n)*STOP 999");
    // With nothing present, release is treated as a broken order of calls, not ignored.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            mkc::deallocfmkc(1, data); // nothing to release
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(mkc_module_data\\)\\(deallocfmkc\\)\n(.|\n)*STOP 999");
}

} // namespace

namespace {

// The model on needs the k-epsilon model that makes its factors, the temperature step with
// its diffusion and the viscous term that take them; any other combination is a data error
// naming the switches. With the model off every combination passes.
TEST_F(MkcInput, ModelOnNeedsItsProducerAndConsumers) {
    // The first case is the only accepted combination. Each of the others changes one switch, with
    // lturb set to 0 or 2 and the rest set to 0.
    struct Case {
        int lturb, ltemp, ldift, lvisc;
        bool accepted;
    };
    const Case cases[] = {{1, 1, 1, 1, true},  {0, 1, 1, 1, false}, {2, 1, 1, 1, false},
                          {1, 0, 1, 1, false}, {1, 1, 0, 1, false}, {1, 1, 1, 0, false}};
    for (const auto& c : cases) {
        for (const int mkcmdl : {0, 1, 5}) {
            SCOPED_TRACE(testing::Message()
                         << c.lturb << c.ltemp << c.ldift << c.lvisc << " " << mkcmdl);
            ut::RunControl rc;
            rc.lturb = c.lturb;
            rc.ltemp = c.ltemp;
            rc.ldift = c.ldift;
            rc.lvisc = c.lvisc;
            data = mkc::MkcData{};
            data.MKCMDL = mkcmdl;
            // The control text is empty; the reader only collects what the check writes to the
            // log.
            const Lines lines =
                run_reader("", [&] { ut::mkc_check_switches(data, rc, log_unit, ierr); });
            if (c.accepted || mkcmdl == 0) {
                EXPECT_EQ(ierr, 0);
                EXPECT_TRUE(lines.empty());
                continue;
            }
            EXPECT_EQ(ierr, 1);
            // The message reports every switch value, so a single line tells the user which one is
            // wrong.
            EXPECT_EQ(lines,
                      (Lines{" ### error : data error",
                             " mkc model needs lturb = 1, ltemp > 0, ldift > 0 and lvisc > 0 : "
                             "mkcmdl = " +
                                 std::to_string(mkcmdl) + ", lturb = " + std::to_string(c.lturb) +
                                 ", ltemp = " + std::to_string(c.ltemp) + ", ldift = " +
                                 std::to_string(c.ldift) + ", lvisc = " + std::to_string(c.lvisc),
                             " (mkc_prep_init)"}));
        }
    }
}

} // namespace
