// Fixture of tests that read what a routine writes to the run log: a fresh temporary
// directory with a log file connected to unit 31.
#pragma once

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uttest {

class LogFileTest : public ::testing::Test {
protected:
    static constexpr int log_unit = 31;
    CaseDir dir{""};

    void SetUp() override {
        std::string why;
        ASSERT_EQ(ut::io().open(log_unit,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened)
            << why;
    }
    void TearDown() override { ut::io().close_all(); }

    // Closes the log and returns its lines.
    std::vector<std::string> log_lines() {
        ut::io().close(log_unit);
        return read_lines(dir / "log");
    }
};

} // namespace uttest
