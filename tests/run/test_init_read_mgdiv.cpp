#include "run/init_read_mgdiv.hpp"

#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::kkk_module_init::init_read_mgdiv;
using ut::kkk_module_init::InitData;

class InitReadMgdiv : public uttest::ControlTextTest {
protected:
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, InitData& init) {
        return run_reader(text, [&] { init_read_mgdiv(cntl_unit, log_unit, init); });
    }
};

TEST_F(InitReadMgdiv, StartValuesAreOne) {
    const InitData init;
    EXPECT_EQ(init.ndv, 1);
    EXPECT_EQ(init.ipr2, 1);
    EXPECT_EQ(init.jpr2, 1);
}

TEST_F(InitReadMgdiv, ValuesBelowTwoBecomeOneAndTheLineIsEchoed) {
    struct Case {
        const char* text;
        int ndv, ipr2, jpr2;
        const char* echo;
    };
    const Case cases[] = {
        {"0 -5 1\n", 1, 1, 1, " ndv,ipr2,jpr2= 1 1 1"},
        {"2, 4, 3   ndv,ipr2,jpr2=\n", 2, 4, 3, " ndv,ipr2,jpr2= 2 4 3"},
        {"1 2 -1\n", 1, 2, 1, " ndv,ipr2,jpr2= 1 2 1"},
        // Values not given keep their start values.
        {"4 /\n", 4, 1, 1, " ndv,ipr2,jpr2= 4 1 1"},
        {"3\n2 2\n", 3, 2, 2, " ndv,ipr2,jpr2= 3 2 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InitData init;
        EXPECT_EQ(read_line(c.text, init), std::vector<std::string>{c.echo});
        EXPECT_EQ(init.ndv, c.ndv);
        EXPECT_EQ(init.ipr2, c.ipr2);
        EXPECT_EQ(init.jpr2, c.jpr2);
    }
}

using InitReadMgdivDeathTest = InitReadMgdiv;

TEST_F(InitReadMgdivDeathTest, MissingOrUnreadableLineEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"", R"(: expected an integer, found the end of the file)"},
        {"2 1\n", R"( line 1: expected an integer, found the end of the file)"},
        {"2 1.0 1\n", R"( line 1: expected an integer, found "1\.0")"},
        {"two 1 1\n", R"( line 1: expected an integer, found "two")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                InitData init;
                open_units(c.text);
                init_read_mgdiv(cntl_unit, log_unit, init);
            },
            ::testing::ExitedWithCode(2),
            std::string(R"(^input error: file "[^"]*cntl\.dat")") + c.report + "\n$");
    }
}

} // namespace
