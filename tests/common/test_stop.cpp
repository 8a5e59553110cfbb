#include "common/stop.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StopDeathTest, StopCodesGiveTheirStatusModulo256) {
    const struct {
        int code;
        int status;
    } cases[] = {{999, 231}, {9999, 15}, {900, 132}, {256, 1}};
    for (const auto& c : cases) {
        EXPECT_EXIT(ut::stop_code(c.code), ::testing::ExitedWithCode(c.status),
                    "STOP " + std::to_string(c.code));
    }
    EXPECT_EXIT(ut::stop_plain(), ::testing::ExitedWithCode(1), "");
}

TEST(StopDeathTest, InputErrorNamesFileAndLine) {
    EXPECT_EQ(ut::input_error_text("cntl.dat", 12, "expected an integer, found \"1.5e\""),
              "input error: file \"cntl.dat\" line 12: expected an integer, found \"1.5e\"");
    EXPECT_EQ(ut::input_error_text("grid.dat", 0, "cannot open"),
              "input error: file \"grid.dat\": cannot open");
    EXPECT_EXIT(ut::input_error("x.dat", 3, "bad"), ::testing::ExitedWithCode(2),
                "input error: file \"x.dat\" line 3: bad");
}

// What was written before a stop is in the file afterwards.
TEST(StopDeathTest, StopsFlushAndCloseEveryUnit) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "log").string();
    EXPECT_EXIT(
        {
            std::string why;
            ut::io().open(9, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                          why);
            ut::io().at(9).write_line("before the stop");
            ut::stop_code(999);
        },
        ::testing::ExitedWithCode(231), "STOP 999");
    EXPECT_EQ(uttest::read_file(file), "before the stop\n");
}

} // namespace
