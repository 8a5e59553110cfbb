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
    // The grid of the run: 8 x 6 x 4 cells.
    ut::ProcessData pd{0, 1, 8, 6, 4, 1, 1, 1};

    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, InitData& init) {
        int ierr = -1;
        const auto lines = run_reader(text, [&] {
            init_read_mgdiv(cntl_unit, ut::LogUnits{log_unit, log_unit}, pd, false, init, ierr);
        });
        EXPECT_EQ(ierr, 0);
        return lines;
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

// A run that starts from the coarse dumps bounds the counts where they are read: ndv*ipr2
// blocks along x and ndv*jpr2 along y must fit the cells of the grid (8 x 6 here), with the
// products formed so that none can wrap. A run that does not use the line takes it as it is.
TEST_F(InitReadMgdiv, CoarseStartBoundsTheCountsByTheGrid) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"2 4 3\n", false},
        {"6 1 1\n", false},
        {"2 4 4\n", true},
        {"3 3 1\n", true},
        {"65536 65536 1\n", true},
        {"2 2147483647 1\n", true},
        {"2147483647 2147483647 2147483647\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InitData init;
        int ierr = -1;
        const auto lines = run_reader(c.text, [&] {
            init_read_mgdiv(cntl_unit, ut::LogUnits{log_unit, log_unit}, pd, true, init, ierr);
        });
        EXPECT_EQ(ierr, c.refused ? 1 : 0);
        EXPECT_EQ(init.source_file, (dir / "cntl.dat").string());
        EXPECT_EQ(init.line, 1);
        if (!c.refused) {
            EXPECT_EQ(lines.size(), 1u);
            continue;
        }
        const std::string values = std::to_string(init.ndv) + " " + std::to_string(init.ipr2) +
                                   " " + std::to_string(init.jpr2);
        EXPECT_EQ(lines, (std::vector<std::string>{" ndv,ipr2,jpr2= " + values,
                                                   " file \"" + (dir / "cntl.dat").string() +
                                                       "\" line 1: ndv,ipr2,jpr2 = " + values,
                                                   " ### data error (init_read_mgdiv)",
                                                   " ndv*ipr2 > mx(= 8 ) or ndv*jpr2 > my(= 6 )",
                                                   " (kkk_module_init)(init_read_mgdiv)"}));
        // Not used by the run: the line is taken as it is.
        ierr = -1;
        run_reader(c.text, [&] {
            init_read_mgdiv(cntl_unit, ut::LogUnits{log_unit, log_unit}, pd, false, init, ierr);
        });
        EXPECT_EQ(ierr, 0);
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
                int ierr = -1;
                open_units(c.text);
                init_read_mgdiv(cntl_unit, ut::LogUnits{log_unit, log_unit}, pd, false, init, ierr);
            },
            ::testing::ExitedWithCode(2),
            std::string(R"(^input error: file "[^"]*cntl\.dat")") + c.report + "\n$");
    }
}

} // namespace
