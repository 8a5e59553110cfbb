/*
 * Checks how nlk_prep_init reads the NONLNRKE group on a 2x1x3 grid with two ghost cells in x and
 * z and none in y. Each read resets NlkData and ierr, runs the start-up, and returns the logged
 * echo and messages. The tests compare NLKMDL, ierr and the exact log lines. They also check that
 * snlk, a four-dimensional field, is all 0.0 and fnlk, a three-dimensional field, is all 1.0, both
 * over the extended grid. Only 0 and 1 are accepted: -1 and 3 give a range error, and 2 gives its
 * own error.
 */
#include "turbulence/base/nlk_module_data.hpp"
#include "turbulence/base/nlk_prep_init.hpp"

#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace nlk = ut::nlk_module_data;

// Reads the control text through the start-up on a grid with a one-cell direction; echo and
// messages share the log, as in a run.
class NlkInput : public uttest::ControlTextTest {
protected:
    static constexpr int mx = 2, my = 1, mz = 3, ngx = 2, ngy = 0, ngz = 2;

    Lines read(const std::string& text) {
        // Resetting here lets one fixture serve several reads inside a loop.
        data = nlk::NlkData{};
        ierr = -1;
        return run_reader(text, [&] {
            ut::nlk_prep_init(cntl_unit, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                              ut::LogUnits{log_unit, log_unit}, data, ierr);
        });
    }

    // The fields cover the extended grid with their neutral values.
    void expect_neutral_fields() const {
        // snlk's bounds are compared in all four dimensions against the box built with 6, and
        // fnlk's against its first three.
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(6);
        for (std::size_t d = 0; d < 4; ++d) {
            EXPECT_EQ(data.snlk.lbound(d), box[d].lo);
            EXPECT_EQ(data.snlk.ubound(d), box[d].hi);
        }
        for (std::size_t d = 0; d < 3; ++d) {
            EXPECT_EQ(data.fnlk.lbound(d), box[d].lo);
            EXPECT_EQ(data.fnlk.ubound(d), box[d].hi);
        }
        for (const double v : data.snlk.flat()) {
            EXPECT_EQ(v, 0.0);
        }
        for (const double v : data.fnlk.flat()) {
            EXPECT_EQ(v, 1.0);
        }
    }

    nlk::NlkData data;
    int ierr = -1;
};

// The text holds only the other model's group, which the reader passes over without an echo.
TEST_F(NlkInput, AbsentGroupLeavesTheModelOffWithNeutralFields) {
    EXPECT_TRUE(read("&MKCMODEL MKCMDL=1 /\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.NLKMDL, 0);
    expect_neutral_fields();
}

TEST_F(NlkInput, AcceptedValuesAreEchoed) {
    for (const int v : {0, 1}) {
        SCOPED_TRACE(v);
        // The group name and key are written in lower case with a trailing comment; the echo still
        // shows them in upper case.
        const std::string text =
            "&MKCMODEL /\n&nonlnrke nlkmdl=" + std::to_string(v) + " ! model\n/\n";
        EXPECT_EQ(read(text), (Lines{"&NONLNRKE", " NLKMDL=" + std::to_string(v) + ",", " /"}));
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(data.NLKMDL, v);
        expect_neutral_fields();
    }
}

TEST_F(NlkInput, ValueOutsideTheRangeIsADataError) {
    for (const int v : {-1, 3}) {
        SCOPED_TRACE(v);
        const std::string value = std::to_string(v);
        // The value is echoed first, then the error gives the value and the allowed range.
        EXPECT_EQ(read("&NONLNRKE NLKMDL=" + value + " /\n"),
                  (Lines{"&NONLNRKE", " NLKMDL=" + value + ",", " /", " ### error : data error",
                         " nlkmdl =  " + value, " it must be >= 0 & <=2",
                         " (nlk_module_data)(inputdata)", " (nlk_prep_init)"}));
        EXPECT_EQ(ierr, 1);
    }
}

// Model 2 has no stress of its own: it is refused rather than run with the velocity
// gradients standing in for a stress.
TEST_F(NlkInput, ModelTwoIsADataError) {
    // 2 lies inside the stated range but is refused with its own message.
    EXPECT_EQ(read("&NONLNRKE NLKMDL=2 /\n"),
              (Lines{"&NONLNRKE", " NLKMDL=2,", " /", " ### error : data error", " nlkmdl =  2",
                     " model 2 computes no stress : it must be 0 or 1",
                     " (nlk_module_data)(inputdata)", " (nlk_prep_init)"}));
    EXPECT_EQ(ierr, 1);
}

TEST_F(NlkInput, FaultyGroupIsReportedWithTheTrailers) {
    struct Case {
        std::string text;
        int status;
    };
    // One case gives a word instead of an integer and the other uses a key from the MKCMODEL
    // group; each gives a different iostat.
    const Case cases[] = {
        {"&NONLNRKE NLKMDL=one /\n", 1},
        {"&NONLNRKE NLKMDL=1, MKCMDL=1 /\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Lines lines = read(c.text);
        ASSERT_GE(lines.size(), 6U);
        EXPECT_EQ(lines.front(), "&NONLNRKE");
        EXPECT_EQ(Lines(lines.end() - 6, lines.end()),
                  (Lines{" ### error : read error", " namelist = nonlnrke",
                         " iostat = " + std::to_string(c.status), " (k3d_nml_errmsg0)",
                         " (nlk_module_data)(inputdata)", " (nlk_prep_init)"}));
        EXPECT_EQ(ierr, 1);
    }
}

} // namespace
