// Fixture of the surface-model reader tests: small text files written into a fresh temporary
// directory and connected to units, a control file, and a message file whose lines the tests
// read back.
#pragma once

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace uttest {

using Lines = std::vector<std::string>;

// A free-format line with its blanks squeezed: one blank between items, none at the ends.
// Tests compare the texts and the order of values of free-format lines, not their spacing.
inline std::string squeeze(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    std::string out;
    while (in >> word) {
        if (!out.empty()) {
            out += ' ';
        }
        out += word;
    }
    return out;
}

inline Lines squeeze(const Lines& lines) {
    Lines out;
    for (const auto& l : lines) {
        out.push_back(squeeze(l));
    }
    return out;
}

// The message lines must end with `expected`; a line of `expected` ending in '*' matches any
// line that starts with the rest of it.
inline void expect_report_at_end(const Lines& got, const Lines& expected, const std::string& what) {
    ASSERT_GE(got.size(), expected.size()) << what;
    const std::size_t first = got.size() - expected.size();
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const std::string& e = expected[n];
        const std::string& g = got[first + n];
        if (!e.empty() && e.back() == '*') {
            EXPECT_EQ(g.substr(0, e.size() - 1), e.substr(0, e.size() - 1)) << what;
        } else {
            EXPECT_EQ(g, e) << what;
        }
    }
}

// The lines with the case directory dropped from the file names they give: a where line
// "file \"<dir>/control\" line 3: ..." reads "file \"control\" line 3: ...".
inline Lines without_dir(Lines lines, const CaseDir& dir) {
    const std::string prefix = dir.path().string() + "/";
    for (std::string& line : lines) {
        for (std::size_t p = line.find(prefix); p != std::string::npos; p = line.find(prefix)) {
            line.erase(p, prefix.size());
        }
    }
    return lines;
}

// A fresh directory with a log on unit 31 and a message file on unit 32; every unit is closed
// when it goes.
class SurfaceFiles {
public:
    static constexpr int ctl_unit = 30;
    static constexpr int log_unit = 31;
    static constexpr int msg_unit = 32;

    SurfaceFiles() {
        open(log_unit, "log", ut::Status::replace, ut::Action::write);
        open(msg_unit, "msg", ut::Status::replace, ut::Action::write);
    }
    ~SurfaceFiles() { ut::io().close_all(); }
    SurfaceFiles(const SurfaceFiles&) = delete;
    SurfaceFiles& operator=(const SurfaceFiles&) = delete;

    // Writes a text file and connects it for reading on `unit`.
    void open_text(int unit, const std::string& name, const std::string& text) {
        write_file(dir / name, text);
        open(unit, name, ut::Status::old, ut::Action::read);
    }
    void open_control(const std::string& text) { open_text(ctl_unit, "control", text); }

    // Closes the log or the message file and returns its lines, blanks squeezed.
    Lines log() {
        ut::io().close(log_unit);
        return squeeze(read_lines(dir / "log"));
    }
    Lines messages() {
        ut::io().close(msg_unit);
        return squeeze(read_lines(dir / "msg"));
    }

    CaseDir dir{""};

private:
    void open(int unit, const std::string& name, ut::Status status, ut::Action action) {
        std::string why;
        ASSERT_EQ(
            ut::io().open(unit, {(dir / name).string(), ut::Form::formatted, status, action}, why),
            ut::OpenResult::opened)
            << why;
    }
};

} // namespace uttest
