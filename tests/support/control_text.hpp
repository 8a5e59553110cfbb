// Fixture of the reader tests: a control-data text on one unit and an empty run log on
// another, in a fresh temporary directory.
#pragma once

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uttest {

class ControlTextTest : public ::testing::Test {
protected:
    static constexpr int cntl_unit = 30;
    static constexpr int log_unit = 31;

    void TearDown() override { ut::io().close_all(); }

    // Connects the control file holding `text` and an empty log.
    void open_units(const std::string& text) {
        write_file(dir / "cntl.dat", text);
        ut::io().open_or_stop(cntl_unit, {(dir / "cntl.dat").string(), ut::Form::formatted,
                                          ut::Status::old, ut::Action::read});
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }

    // Runs `read` on a control file holding `text`; returns the lines it wrote to the log.
    template <typename Read>
    std::vector<std::string> run_reader(const std::string& text, Read read) {
        open_units(text);
        read();
        ut::io().close(cntl_unit);
        ut::io().close(log_unit);
        return read_lines(dir / "log");
    }

    CaseDir dir{""};
};

} // namespace uttest
