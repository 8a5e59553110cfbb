/*
 * Tests the CPU-time accounting: start and end pairs per name, the printed table, room for 50
 * names, and exit code 900 on misuse. A table is printed to unit 41 in a temporary case directory
 * and read back line by line.
 */
#include "bookkeeping/acpuct.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::vector<std::string> print_to_file(const ut::AcpuctTable& t) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "table").string();
    std::string why;
    EXPECT_EQ(
        ut::io().open(41, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::write}, why),
        ut::OpenResult::opened);
    // acpuct gets a copy, so the print call cannot change the caller's table.
    ut::AcpuctTable copy = t;
    ut::acpuct(copy, "", "print", 41);
    ut::io().close(41);
    return uttest::read_lines(file);
}

TEST(Acpuct, StartEndAccumulatesPerName) {
    ut::AcpuctTable t;
    ut::acpuct(t, "total", "start", 0);
    ut::acpuct(t, "mist", "start", 0);
    // volatile keeps the loop from being optimized away, so some CPU time passes between start and
    // end.
    volatile double x = 0;
    for (int i = 0; i < 2000000; ++i) {
        x = x + 1e-9 * i;
    }
    ut::acpuct(t, "mist", "end", 0);
    ut::acpuct(t, "total", "end", 0);
    ut::acpuct(t, "total", "start", 0);
    ut::acpuct(t, "total", "end", 0);
    // Restarting "total" reuses its entry, so only two names exist; names are padded to 25
    // characters.
    EXPECT_EQ(t.nproc_cpu, 2);
    EXPECT_EQ(t.names[0], "total                    ");
    // "total" encloses "mist", so its accumulated time is not smaller.
    EXPECT_GE(t.total[0], t.total[1]);
    EXPECT_GE(t.total[0], 0.0);
    EXPECT_FALSE(t.running[0]);
    // Names are compared as 25-character texts.
    ut::acpuct(t, "a-name-longer-than-25-characters-1", "start", 0);
    ut::acpuct(t, "a-name-longer-than-25-characters-2", "end", 0);
    EXPECT_EQ(t.nproc_cpu, 3);
}

TEST(Acpuct, PrintedTable) {
    ut::AcpuctTable empty;
    EXPECT_TRUE(print_to_file(empty).empty());

    ut::AcpuctTable t;
    t.nproc_cpu = 2;
    t.names[0] = "total                    ";
    t.names[1] = "mist                     ";
    // Percentages are taken against the first row: 2.5 / 12.5 gives the 20.0 of the second row.
    t.total = {};
    t.total[0] = 12.5;
    t.user[0] = 12.5;
    t.total[1] = 2.5;
    t.user[1] = 2.5;
    const auto lines = print_to_file(t);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "   ***** Accouunting table of the CPU-time *****");
    EXPECT_EQ(lines[5], "   " + std::string(86, '-'));
    EXPECT_EQ(lines[6], "                Process            /  Total time        User time         "
                        "System time ");
    EXPECT_EQ(lines[7], "   " + std::string(32, '-') + "+" + std::string(53, '-'));
    EXPECT_EQ(lines[8], "   <  1> total                     :  1.25E+01(100.0)   1.25E+01(100.0)  "
                        " 0.00E+00(  0.0)");
    EXPECT_EQ(lines[9], "   <  2> mist                      :  2.50E+00( 20.0)   2.50E+00( 20.0)  "
                        " 0.00E+00(  0.0)");
    EXPECT_EQ(lines[10], lines[5]);
}

TEST(Acpuct, FiftyNamesFit) {
    ut::AcpuctTable t;
    for (int i = 0; i < 50; ++i) {
        ut::acpuct(t, "name" + std::to_string(i), "start", 0);
    }
    EXPECT_EQ(t.nproc_cpu, 50);
}

TEST(AcpuctDeathTest, MisuseStopsWith900) {
    const auto run = [](const std::function<void(ut::AcpuctTable&)>& f) {
        ::dup2(2, 1);
        ut::AcpuctTable t;
        f(t);
    };
    // Exit statuses keep only 8 bits, so 900 arrives as 900 % 256 = 132.
    const auto code = ::testing::ExitedWithCode(900 % 256);
    EXPECT_EXIT(run([](auto& t) { ut::acpuct(t, "total", "end", 0); }), code,
                "### program error \\(acpuct\\)\n ### process name = \\(total\\)");
    EXPECT_EXIT(run([](auto& t) {
                    ut::acpuct(t, "total", "start", 0);
                    ut::acpuct(t, "total", "start", 0);
                }),
                code, "process name = \\(total\\)");
    EXPECT_EXIT(run([](auto& t) {
                    ut::acpuct(t, "total", "start", 0);
                    ut::acpuct(t, "total", "end", 0);
                    ut::acpuct(t, "total", "end", 0);
                }),
                code, "process name = \\(total\\)");
    // The 51st name, n50, finds no room in a table of 50 entries.
    EXPECT_EXIT(run([](auto& t) {
                    for (int i = 0; i < 51; ++i) {
                        ut::acpuct(t, "n" + std::to_string(i), "start", 0);
                    }
                }),
                code, "process name = \\(n50\\)");
    // An unknown operation command stops the run as well.
    EXPECT_EXIT(run([](auto& t) { ut::acpuct(t, "total", "stop", 0); }), code,
                "### operation command = \\(stop\\)");
}

} // namespace
