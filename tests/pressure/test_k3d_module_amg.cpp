#include "pressure/k3d_module_amg.hpp"

#include "common/listin.hpp"
#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ut::k3d_module_amg::AmgData;
using ut::k3d_module_amg::k3d_amg_input;

class AmgInput : public uttest::ControlTextTest {
protected:
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, AmgData& amg) {
        return run_reader(text, [&] { k3d_amg_input(cntl_unit, log_unit, amg); });
    }
};

TEST_F(AmgInput, StartValuesKeepTheMultigridPathOn) {
    const AmgData amg;
    EXPECT_TRUE(amg.iamg);
    EXPECT_EQ(amg.dumpp, 0.001);
    EXPECT_EQ(amg.veldmp, 10.0);
}

TEST_F(AmgInput, ControlLineSetsSwitchBoundsValuesAndEchoes) {
    struct Case {
        bool iamg_before;
        const char* text;
        bool iamg;
        double dumpp;
        double veldmp;
        const char* echo;
    };
    const Case cases[] = {
        {true, "0, 0.5, 20.0\n", false, 0.5, 20.0, " iamg,dumpp,veldmp= 0 0.5 20.0"},
        {true, "1 -3.0 0.0\n", true, 0.0, 1.0e-20, " iamg,dumpp,veldmp= 1 0.0 1.0E-20"},
        {true, "-2 0.002 1.0e-30  iamg,dumpp,veldmp=\n", false, 0.002, 1.0e-20,
         " iamg,dumpp,veldmp= -2 0.002 1.0E-20"},
        // A positive integer leaves the switch as it is, also when it is already off.
        {false, "3 0.1 1.0\n", false, 0.1, 1.0, " iamg,dumpp,veldmp= 3 0.1 1.0"},
        // An early slash keeps the start values of the reals.
        {true, "5 /\n", true, 0.001, 10.0, " iamg,dumpp,veldmp= 5 0.001 10.0"},
        // A line without its integer leaves the switch as it stands.
        {true, ", 0.5, 20.0\n", true, 0.5, 20.0, " iamg,dumpp,veldmp= 1 0.5 20.0"},
        {false, ", 0.5, 20.0\n", false, 0.5, 20.0, " iamg,dumpp,veldmp= 0 0.5 20.0"},
        // The read goes on over the line end like every free-format read.
        {true, "0\n0.25 2.5\n", false, 0.25, 2.5, " iamg,dumpp,veldmp= 0 0.25 2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AmgData amg;
        amg.iamg = c.iamg_before;
        const auto log = read_line(c.text, amg);
        EXPECT_EQ(amg.iamg, c.iamg);
        EXPECT_EQ(amg.dumpp, c.dumpp);
        EXPECT_EQ(amg.veldmp, c.veldmp);
        EXPECT_EQ(log, std::vector<std::string>{c.echo});
    }
}

TEST_F(AmgInput, EndOfFileKeepsTheSwitchAndEchoesNothing) {
    {
        // No control line at all.
        AmgData amg;
        EXPECT_TRUE(read_line("", amg).empty());
        EXPECT_TRUE(amg.iamg);
        EXPECT_EQ(amg.dumpp, 0.001);
        EXPECT_EQ(amg.veldmp, 10.0);
    }
    {
        // The file ends inside the line: the real read before the end stays as read, unbounded.
        AmgData amg;
        EXPECT_TRUE(read_line("0 -2.0\n", amg).empty());
        EXPECT_TRUE(amg.iamg);
        EXPECT_EQ(amg.dumpp, -2.0);
        EXPECT_EQ(amg.veldmp, 10.0);
    }
}

TEST_F(AmgInput, ReadsTheNextLineWithoutRewind) {
    open_units("1 2 3   last group before the control line\n"
               "0 0.5 20.0\n"
               "4\n");
    int skipped = 0;
    ut::ListInput(ut::io().at(cntl_unit)) >> skipped;
    AmgData amg;
    k3d_amg_input(cntl_unit, log_unit, amg);
    EXPECT_FALSE(amg.iamg);
    int next = 0;
    ut::ListInput(ut::io().at(cntl_unit)) >> next;
    EXPECT_EQ(next, 4);
}

using AmgInputDeathTest = AmgInput;

TEST_F(AmgInputDeathTest, UnreadableValueEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"x 0.5 20.0\n", R"(cntl\.dat" line 1: expected an integer, found "x")"},
        {"1.5 0.5 20.0\n", R"(cntl\.dat" line 1: expected an integer, found "1\.5")"},
        {"0\n0.5 fast\n", R"(cntl\.dat" line 2: expected a real number, found "fast")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                AmgData amg;
                open_units(c.text);
                k3d_amg_input(cntl_unit, log_unit, amg);
            },
            ::testing::ExitedWithCode(2),
            std::string("^input error: file \"[^\"]*") + c.report + "\n$");
    }
}

} // namespace
