/*
 * Tests exner_input, which reads the control line idrdp, itmpt, ifcro, replaces out-of-range
 * values and echoes the result to the log. Also tests chk_bc_exnr, which clears the ambient
 * density when the pressure field is chosen and stops the run for a reference pressure combined
 * with a potential temperature. The ExnerInput fixture writes the text to a control file, runs the
 * reader on the control and log units and returns the log lines. Death tests check the exit code
 * and standard error of a child process for unreadable input and for the stop.
 */
#include "geometry/k3d_module_exner.hpp"

#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ut::k3d_module_exner::chk_bc_exnr;
using ut::k3d_module_exner::exner_input;
using ut::k3d_module_exner::ExnerData;

class ExnerInput : public uttest::ControlTextTest {
protected:
    std::string skipped;
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, ExnerData& exner) {
        return run_reader(text, [&] { exner_input(cntl_unit, log_unit, exner); });
    }
};

TEST_F(ExnerInput, StartValues) {
    const ExnerData exner;
    EXPECT_EQ(exner.idrdp, 2);
    EXPECT_EQ(exner.itmpt, 2);
    EXPECT_EQ(exner.ifcro, 1);
}

TEST_F(ExnerInput, OptionsAreNormalisedAndEchoed) {
    struct Case {
        const char* text;
        int idrdp, itmpt, ifcro;
        const char* echo;
    };
    // idrdp and itmpt outside 1..2 become 2, as with 3, 0 and -1. ifcro 5 becomes 1 and -1 becomes
    // 0. The echo always shows all three final values.
    const Case cases[] = {
        {"1 1 0   idrdp,itmpt,ifcro=\n", 1, 1, 0, " idrdp,itmpt,ifcro= 1 1 0"},
        {"3 0 5\n", 2, 2, 1, " idrdp,itmpt,ifcro= 2 2 1"},
        {"2, 1, -1\n", 2, 1, 0, " idrdp,itmpt,ifcro= 2 1 0"},
        {"-1 -1 1\n", 2, 2, 1, " idrdp,itmpt,ifcro= 2 2 1"},
        // Values not given keep their start values.
        {", , /\n", 2, 2, 1, " idrdp,itmpt,ifcro= 2 2 1"},
        {"1 /\n", 1, 2, 1, " idrdp,itmpt,ifcro= 1 2 1"},
        {"1\n1 0\n", 1, 1, 0, " idrdp,itmpt,ifcro= 1 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExnerData exner;
        EXPECT_EQ(read_line(c.text, exner), std::vector<std::string>{c.echo});
        EXPECT_EQ(exner.idrdp, c.idrdp);
        EXPECT_EQ(exner.itmpt, c.itmpt);
        EXPECT_EQ(exner.ifcro, c.ifcro);
    }
}

TEST(ChkBcExnr, PressureFieldOptionClearsTheAmbientDensity) {
    struct Case {
        int idrdp, itmpt;
        double ramb;
    };
    // Choosing the pressure field (idrdp 2) sets ramb to 0. idrdp 1 with itmpt 1 leaves it alone,
    // and ierr becomes 0 in every case.
    const Case cases[] = {{1, 1, 1.1781}, {2, 1, 0.0}, {2, 2, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idrdp << "," << c.itmpt);
        ExnerData exner;
        exner.idrdp = c.idrdp;
        exner.itmpt = c.itmpt;
        double ramb = 1.1781;
        int ierr = -1;
        chk_bc_exnr(7, 4, 3, 1, exner, ramb, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(ramb, c.ramb);
    }
}

using ExnerInputDeathTest = ExnerInput;

TEST_F(ExnerInputDeathTest, MissingOrUnreadableLineEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    // The integer reader refuses a real such as 1.0. A short line runs on to the end of the file
    // and fails there.
    const Case cases[] = {
        {"", R"(: expected an integer, found the end of the file)"},
        {"2 2\n", R"( line 1: expected an integer, found the end of the file)"},
        {"2 x 1\n", R"( line 1: expected an integer, found "x")"},
        {"1.0 1 1\n", R"( line 1: expected an integer, found "1\.0")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                ExnerData exner;
                open_units(c.text);
                exner_input(cntl_unit, log_unit, exner);
            },
            ::testing::ExitedWithCode(2),
            std::string(R"(^input error: file "[^"]*cntl\.dat")") + c.report + "\n$");
    }
}

// The stop names, in the run log, the file, the line and the values as the line gave them.
TEST_F(ExnerInputDeathTest, ReferencePressureWithPotentialTemperatureStops999) {
    // itmpt 5 would be replaced by 2 after reading, yet the stop message shows 5 as it was
    // written.
    for (const char* text : {"1 2 1\n", "1 5 1\n"}) {
        SCOPED_TRACE(text);
        // Standard output goes to standard error, where the death test sees it.
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                ExnerData exner;
                open_units(std::string("\n") + text);
                ut::io().at(cntl_unit).next_line(skipped);
                exner_input(cntl_unit, log_unit, exner);
                double ramb = 1.2;
                int ierr = 0;
                chk_bc_exnr(log_unit, 4, 3, 1, exner, ramb, ierr);
            },
            ::testing::ExitedWithCode(999 % 256),
            "^ ### program error -1- \\(k3d_module_exner\\)\\(chk_bc_exnr\\)\nSTOP 999\n$");
        const std::vector<std::string> log = uttest::read_lines(dir / "log");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], " file \"" + (dir / "cntl.dat").string() +
                              "\" line 2: idrdp,itmpt,ifcro = 1 " + text[2] +
                              " 1 : a potential temperature (itmpt other than 1) needs the "
                              "pressure field (idrdp other than 1)");
    }
}

} // namespace
