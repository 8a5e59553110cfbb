/*
 * Keeps CPU-time totals per named stretch in an AcpuctTable, which is the only state. acpuct pads
 * the name to 25 characters and the action to 7. "start" finds or appends the name and stores the
 * current total and user readings. "end" adds the readings' growth since then to the name's sums,
 * and "print" writes the table. Names are compared as padded fixed-width texts, so "solve" and
 * "solve  " are one name. Each "start" of a name must be followed by its "end" before it starts
 * again; any other order stops with code 900.
 */
#include "bookkeeping/acpuct.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"

#include <algorithm>

namespace ut {

namespace {

// A text compared as a fixed-length field: cut to `len`, padded with blanks.
std::string fixed_text(std::string_view s, std::size_t len) {
    // The text is cut first, then padded: "start" with len 7 becomes "start  ", the form the
    // action comparisons in acpuct expect.
    std::string t(s.substr(0, std::min(s.size(), len)));
    t.resize(len, ' ');
    return t;
}

// Writes the two error lines and stops with code 900, so callers need no check after it.
[[noreturn]] void misuse(const char* label, std::string_view value) {
    list_write(unit_stdout, "### program error (acpuct)");
    list_write(unit_stdout, label, value, ")");
    stop_code(900);
}

// Linear search over the names in use; `name` must already be padded to 25 characters, since the
// stored names are.
int find_name(const AcpuctTable& t, const std::string& name) {
    for (int i = 0; i < t.nproc_cpu; ++i) {
        if (t.names[i] == name) {
            return i;
        }
    }
    return -1;
}

void print_table(const AcpuctTable& t, int unit) {
    if (t.nproc_cpu == 0) {
        return;
    }
    // The column maxima start at 1e-6 so the percentages never divide by zero when every time is
    // 0; each percentage is relative to its own column's largest entry, so that row shows 100.0.
    double tmax = 1e-6;
    double umax = 1e-6;
    double smax = 1e-6;
    for (int i = 0; i < t.nproc_cpu; ++i) {
        tmax = std::max(tmax, t.total[i]);
        umax = std::max(umax, t.user[i]);
        smax = std::max(smax, t.total[i] - t.user[i]);
    }
    const std::string rule(86, '-');
    write_text(unit, " ");
    write_text(unit, "");
    write_text(unit, "");
    write_text(unit, "   ***** Accouunting table of the CPU-time *****");
    write_text(unit, " ");
    write_text(unit, "   " + rule);
    write_text(unit, std::string(16, ' ') + "Process" + std::string(12, ' ') + "/  Total time  " +
                         std::string(6, ' ') + "User time   " + std::string(6, ' ') +
                         "System time ");
    write_text(unit, "   " + std::string(32, '-') + "+" + std::string(53, '-'));
    // Rows are numbered from 1 in the printout.
    for (int i = 0; i < t.nproc_cpu; ++i) {
        const double sys = t.total[i] - t.user[i];
        write_text(unit,
                   format_line("(3x,'<',i3,'> ',a25,' : ',"
                               "1pe9.2,'(',0pf5.1,')',2x,1pe9.2,'(',0pf5.1,')',"
                               "2x,1pe9.2,'(',0pf5.1,')')",
                               {i + 1, t.names[i], t.total[i], t.total[i] * 100.0 / tmax, t.user[i],
                                t.user[i] * 100.0 / umax, sys, sys * 100.0 / smax}));
    }
    write_text(unit, "   " + rule);
}

} // namespace

CpuTimes acpuct_clock() {
    return process_cpu_times();
}

void acpuct(AcpuctTable& t, std::string_view name_in, std::string_view action_in, int unit) {
    const std::string name = fixed_text(name_in, AcpuctTable::name_length);
    const std::string action = fixed_text(action_in, 7);
    if (action == "start  ") {
        int i = find_name(t, name);
        if (i < 0) {
            if (t.nproc_cpu >= AcpuctTable::max_names) {
                misuse("### process name = (", name_in);
            }
            // A new name takes the next slot and starts as not running, so the check below lets
            // its first "start" pass.
            i = t.nproc_cpu++;
            t.names[i] = name;
            t.running[i] = false;
        }
        if (t.running[i]) {
            misuse("### process name = (", name_in);
        }
        t.running[i] = true;
        // The clock is read after the table work on "start" and before it on "end", so the lookups
        // fall outside the measured stretch.
        const CpuTimes c = acpuct_clock();
        t.start_total[i] = c.total;
        t.start_user[i] = c.user;
    } else if (action == "end    ") {
        const CpuTimes c = acpuct_clock();
        const int i = find_name(t, name);
        if (i < 0 || !t.running[i]) {
            misuse("### process name = (", name_in);
        }
        t.running[i] = false;
        // The single-precision readings are widened before subtracting; the stored start values
        // are already double.
        t.total[i] += static_cast<double>(c.total) - t.start_total[i];
        t.user[i] += static_cast<double>(c.user) - t.start_user[i];
    } else if (action == "print  ") {
        print_table(t, unit);
    } else {
        misuse("### operation command = (", action_in);
    }
}

} // namespace ut
