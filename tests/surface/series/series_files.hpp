// Fixture of the dated-series tests: the surface files of a fresh directory, a calendar, the
// raw lines of the message file (the progress lines have a fixed layout) and times of dates.
#pragma once

#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace uttest {

class SeriesFiles : public SurfaceFiles {
public:
    ut::tsrf_module_calendar::Calendar cal;

    double seconds(double y, double mo, double d, double h, double mi = 0.0, double s = 0.0) {
        return ut::tsrf_module_calendar::date2sec(
            cal, ut::tsrf_module_calendar::DateRecord{{y, mo, d, h, mi, s}});
    }

    // The message file as written, and the lines that start with `head` (blanks kept).
    Lines raw_messages() {
        ut::io().close(msg_unit);
        return read_lines(dir / "msg");
    }
    // Starts the message file afresh (open or closed before).
    void fresh_messages() {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    static Lines starting_with(const Lines& lines, const std::string& head) {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [&](const std::string& l) { return l.rfind(head, 0) == 0; });
        return out;
    }
};

// A patch table of the given ids and types (nothing else set).
inline ut::tsrf_module_patch::PatchTable make_patches(const std::vector<int>& pids,
                                                      const std::vector<int>& types) {
    ut::tsrf_module_patch::PatchTable t;
    t.mpatch = t.npatch = static_cast<int>(pids.size());
    t.PID.resize({ut::Extent{1, t.mpatch}}, 0);
    t.type.resize({ut::Extent{1, t.mpatch}}, 0);
    for (int m = 1; m <= t.mpatch; ++m) {
        t.PID(m) = pids[static_cast<std::size_t>(m - 1)];
        t.type(m) = types[static_cast<std::size_t>(m - 1)];
    }
    t.pid_min = *std::min_element(pids.begin(), pids.end());
    t.pid_max = *std::max_element(pids.begin(), pids.end());
    return t;
}

// A number as the data files hold it.
inline std::string num(double v) {
    std::ostringstream out;
    out << std::setprecision(17) << v;
    return out.str();
}

// True when `lines` holds `expected` as a contiguous run, in order.
inline bool holds_in_order(const Lines& lines, const Lines& expected) {
    return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
}

} // namespace uttest
