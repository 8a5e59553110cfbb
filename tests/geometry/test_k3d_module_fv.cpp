#include "geometry/k3d_module_fv.hpp"

#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::k3d_module_fv::fv_input_clim;
using ut::k3d_module_fv::FvData;

class FvInputClim : public uttest::ControlTextTest {
protected:
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, FvData& fv) {
        return run_reader(text, [&] { fv_input_clim(cntl_unit, log_unit, fv); });
    }
};

TEST_F(FvInputClim, StartValues) {
    const FvData fv;
    EXPECT_EQ(fv.clim, 0.05);
    EXPECT_EQ(fv.xlim, 0.05);
}

TEST_F(FvInputClim, ReadsClimThenXlimUntestedAndEchoes) {
    struct Case {
        const char* text;
        double clim, xlim;
        const char* echo;
    };
    const Case cases[] = {
        {"0.1 0.02   clim,xlim=\n", 0.1, 0.02, " clim,xlim= 0.1 0.02"},
        {"0, 0\n", 0.0, 0.0, " clim,xlim= 0.0 0.0"},
        // The values are not tested: a limit above 1 or below 0 passes as read.
        {"1.5 -1e-30\n", 1.5, -1e-30, " clim,xlim= 1.5 -1.0E-30"},
        // A value not given keeps its start value.
        {"0.2 /\n", 0.2, 0.05, " clim,xlim= 0.2 0.05"},
        {"0.01\n0.03\n", 0.01, 0.03, " clim,xlim= 0.01 0.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FvData fv;
        EXPECT_EQ(read_line(c.text, fv), std::vector<std::string>{c.echo});
        EXPECT_EQ(fv.clim, c.clim);
        EXPECT_EQ(fv.xlim, c.xlim);
    }
}

using FvInputClimDeathTest = FvInputClim;

TEST_F(FvInputClimDeathTest, MissingOrUnreadableLineEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"", R"(: expected a real number, found the end of the file)"},
        {"0.05\n", R"( line 1: expected a real number, found the end of the file)"},
        {"0.05 5%\n", R"( line 1: expected a real number, found "5%")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                FvData fv;
                open_units(c.text);
                fv_input_clim(cntl_unit, log_unit, fv);
            },
            ::testing::ExitedWithCode(2),
            std::string(R"(^input error: file "[^"]*cntl\.dat")") + c.report + "\n$");
    }
}

} // namespace
