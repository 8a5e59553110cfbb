// Helpers of the boundary tests: b.c. file texts, a log unit on a temporary file, and a
// boundary-region table filled by hand.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <array>
#include <string>
#include <vector>

namespace bctest {

// One condition of a b.c. file: the five groups as text lines.
inline std::string condition(const std::string& box, const std::string& flags,
                             const std::string& values, const std::string& ys = "1.0",
                             const std::string& ke = "0.0 0.0") {
    return box + "\n" + flags + "\n" + values + "\n" + ys + "\n" + ke + "\n";
}

// A b.c. file: the codes, the species count, the number of conditions and the conditions.
inline std::string bc_file(const std::string& codes, int nsx,
                           const std::vector<std::string>& conditions) {
    std::string text =
        codes + "\n" + std::to_string(nsx) + "\n" + std::to_string(conditions.size()) + "\n";
    for (const auto& c : conditions) {
        text += c;
    }
    return text;
}

// A no-slip wall without heat or species flux (ip 2, iv 1, it 2, iy 2, ik 2) on a box.
inline std::string wall(const std::string& box, const std::string& ys = "1.0") {
    return condition(box, "2 1 2 2 2", "0.0 0.0 0.0 300.0 0.0", ys);
}

// The six walls of a closed mx x my x mz box.
inline std::vector<std::string> closed_box(int mx, int my, int mz, const std::string& ys = "1.0") {
    const auto s = [](int v) { return std::to_string(v); };
    return {wall("0 0 0 " + s(my) + " 0 " + s(mz) + " 0", ys),
            wall(s(mx) + " " + s(mx) + " 0 " + s(my) + " 0 " + s(mz) + " 0", ys),
            wall("0 " + s(mx) + " 0 0 0 " + s(mz) + " 0", ys),
            wall("0 " + s(mx) + " " + s(my) + " " + s(my) + " 0 " + s(mz) + " 0", ys),
            wall("0 " + s(mx) + " 0 " + s(my) + " 0 0 0", ys),
            wall("0 " + s(mx) + " 0 " + s(my) + " " + s(mz) + " " + s(mz) + " 0", ys)};
}

// Appends a region to a table by hand: box (local face indices) and side, flags, velocity.
inline void add_region(ut::BoundaryTable& tb, const std::array<int, 7>& box,
                       const std::array<int, 5>& flags = {2, 1, 2, 2, 2},
                       const std::array<double, 3>& vel = {0.0, 0.0, 0.0}) {
    const int n = ++tb.nbnd;
    for (int e = 0; e < 7; ++e) {
        tb.indbnd(e + 1, n) = box[e];
    }
    for (int e = 0; e < 5; ++e) {
        tb.kndbnd(e + 1, n) = flags[e];
    }
    for (int e = 0; e < 3; ++e) {
        tb.vbnd(e + 1, n) = vel[e];
    }
    tb.tbnd(n) = 300.0;
}

// The six walls of a closed box, by hand (sides pointing into the domain).
inline void add_closed_box(ut::BoundaryTable& tb, int mx, int my, int mz) {
    add_region(tb, {0, 0, 0, my, 0, mz, 1});
    add_region(tb, {mx, mx, 0, my, 0, mz, -1});
    add_region(tb, {0, mx, 0, 0, 0, mz, 1});
    add_region(tb, {0, mx, my, my, 0, mz, -1});
    add_region(tb, {0, mx, 0, my, 0, 0, 1});
    add_region(tb, {0, mx, 0, my, mz, mz, -1});
}

// A unit on a new text file of the test directory.
inline void open_unit(int unit, const std::filesystem::path& path, ut::Status status) {
    std::string why;
    const ut::OpenResult rc = ut::io().open(
        unit, {path.string(), ut::Form::formatted, status, ut::Action::readwrite}, why);
    if (rc != ut::OpenResult::opened) {
        throw std::runtime_error(why);
    }
}

} // namespace bctest
