/*
 * Helpers for series that cycle over a selection of calendar days. select_days validates MONTHS
 * and DAYS and turns each into a flag table. find_window and move_window locate the two selected
 * days around a time and read them into two stores, swapping the stores when time moves on by one
 * day. bracket_in_day brackets a time between a day's record times, and day_weight and
 * weights_in_range give and check interpolation weights.
 */
#include "surface/series/tsrf_multiday.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ut::tsrf_multiday {

namespace {

using tsrf_module_calendar::date2sec;
using tsrf_module_calendar::sec2date;

// Turns a (first, last, step) selection into a flag table; returns the count.
template <std::size_t N> int flag_table(std::array<int, N>& table) {
    // The first three entries are read as first, last and step before the table is overwritten
    // with flags. For example, {3, 7, 2} flags 3, 5 and 7 and returns 3. A step of 1 or less
    // counts as 1. The indices must lie in 1..N, which select_days checks first.
    const int first = table[0];
    const int last = table[1];
    const int step = table[2] > 1 ? table[2] : 1;
    table.fill(0);
    int count = 0;
    for (int v = first; v <= last; v += step) {
        table[static_cast<std::size_t>(v - 1)] = 1;
        ++count;
    }
    return count;
}

// Seconds at midnight starting the given day.
double start_of(Calendar& cal, int year, int month, int day) {
    return date2sec(cal, DateRecord{{static_cast<double>(year), static_cast<double>(month),
                                     static_cast<double>(day), 0.0, 0.0, 0.0}});
}

} // namespace

// Returns true only on a refusal. No MONTHS and no DAYS returns false and leaves multiday
// untouched. The given triples are copied before flag_table overwrites them, so the where lines
// show the input. For example, MONTHS = (1, 3) and DAYS = (1, 31, 10) select 3 months × 4 days =
// 12 days; at least 2 are required.
bool select_days(int iunmsg, const GroupWhere& at, std::array<int, 12>& m, std::array<int, 31>& d,
                 int& multiday) {
    // The selection as the group gives it, for the where line of a refusal.
    const std::vector<int> months_given{m[0], m[1], m[2]};
    const std::vector<int> days_given{d[0], d[1], d[2]};
    if (m[0] < 1) {
        if (d[0] < 1) {
            return false;
        }
        write_where(iunmsg, at, "DAYS =", days_given, "with MONTHS =", months_given);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "days can not be specified");
        return true;
    }
    multiday = 1;
    // A missing last month or day defaults to the first, giving a single month or day.
    if (m[1] < 1) {
        m[1] = m[0];
    }
    if (m[1] > 12 || m[1] < m[0]) {
        write_where(iunmsg, at, "MONTHS =", months_given);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months(1:2) =", m[0], m[1]);
        list_write(iunmsg, "it must be >=1 and <=12 and months(1)<=months(2)");
        return true;
    }
    const int selected_months = flag_table(m);
    if (d[1] < 1) {
        d[1] = d[0];
    }
    if (d[0] < 1 || d[1] > 31 || d[1] < d[0]) {
        write_where(iunmsg, at, "DAYS =", days_given, "with MONTHS =", months_given);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "days(1:2) =", d[0], d[1]);
        list_write(iunmsg, "it must be >=1 and <=31 and days(1)<=days(2)");
        return true;
    }
    const int count = selected_months * flag_table(d);
    if (count < 2) {
        write_where(iunmsg, at, "MONTHS =", months_given, "and DAYS =", days_given, "select", count,
                    "day");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "no. of days =", count);
        list_write(iunmsg, "it must be > 1");
        return true;
    }
    return false;
}

// Scans the selected days of the year before t through the year after. later is the first day
// found that starts after t, and earlier is the day visited just before it, which may be in the
// previous year. The result is false if no such day is found, or if the first day visited already
// starts after t.
bool find_window(Calendar& cal, double t, const std::array<int, 12>& months,
                 const std::array<int, 31>& days, SelectedDay& earlier, SelectedDay& later) {
    const int year = static_cast<int>(std::lround(sec2date(cal, t)(1)));
    bool walked = false;
    SelectedDay previous;
    for (int y = year - 1; y <= year + 1; ++y) {
        bool found = false;
        for_each_selected_day(months, days, [&](int m, int d) {
            if (found) {
                return;
            }
            const SelectedDay day{y, m, d, start_of(cal, y, m, d)};
            if (day.start > t) {
                found = true;
                later = day;
                return;
            }
            previous = day;
            walked = true;
        });
        if (found) {
            earlier = previous;
            return walked;
        }
    }
    return false;
}

// Opens each selected day's file, runs check on it and closes the unit. It stops at the first day
// that fails to open or to check.
bool check_day_files(const std::array<int, 12>& months, const std::array<int, 31>& days, int unit,
                     const DayFileOpener& open_day, const std::function<bool()>& check) {
    bool checked = true;
    for_each_selected_day(months, days, [&](int m, int d) {
        if (!checked) {
            return;
        }
        std::string name;
        if (!open_day(m, d, name)) {
            checked = false;
            return;
        }
        checked = check();
        io().close(unit);
    });
    return checked;
}

// When the new earlier day starts where the old later day started, the store numbers swap: {1, 2}
// becomes {2, 1}, so only the new later day is read, into store 1. Otherwise both days are read.
WindowMove move_window(Calendar& cal, double t, const std::array<int, 12>& months,
                       const std::array<int, 31>& days, std::array<double, 2>& window,
                       std::array<int, 2>& dayidx,
                       const std::function<bool(int store, const SelectedDay& day)>& read) {
    SelectedDay earlier;
    SelectedDay later;
    if (!find_window(cal, t, months, days, earlier, later)) {
        return WindowMove::no_window;
    }
    const bool moved_on = std::abs(earlier.start - window[1]) < 1e-20;
    window = {earlier.start, later.start};
    if (moved_on) {
        dayidx = {dayidx[1], 3 - dayidx[1]};
    } else if (!read(dayidx[0], earlier)) {
        return WindowMove::read_failed;
    }
    return read(dayidx[1], later) ? WindowMove::moved : WindowMove::read_failed;
}

// Candidate times are the last two of the previous day (or its only one when n = 1), then all of
// today's and tomorrow's. The result is false when t lies before the first candidate. Otherwise
// the fraction is (t - before) / (c - before); with before = 0, c = 3600 and t = 900 it is 0.25.
bool bracket_in_day(Calendar& cal, double t, int n,
                    const std::function<std::array<int, 3>(int j)>& time_of, DayBracket& br) {
    const DateRecord day = sec2date(cal, t);
    bool first = true;
    double before = 0.0;
    int j_before = 0;
    for (int o = -1; o <= 1; ++o) {
        for (int j = o < 0 ? std::max(n, 2) - 1 : 1; j <= n; ++j) {
            const std::array<int, 3> hms = time_of(j);
            const double c = date2sec(
                cal, DateRecord{{day(1), day(2), day(3) + o, static_cast<double>(hms[0]),
                                 static_cast<double>(hms[1]), static_cast<double>(hms[2])}});
            if (c > t) {
                if (first) {
                    return false;
                }
                br = {j_before, j, (t - before) / (c - before)};
                return true;
            }
            first = false;
            before = c;
            j_before = j;
        }
    }
    return false;
}

// Gives where the midnight of t's day lies within [start, end]; with start = 0, end = 172800 and
// midnight = 86400 the weight is 0.5.
double day_weight(Calendar& cal, double t, double start, double end) {
    const DateRecord day = sec2date(cal, t);
    const double midnight = date2sec(cal, DateRecord{{day(1), day(2), day(3), 0.0, 0.0, 0.0}});
    return (midnight - start) / (end - start);
}

// Each weight may lie outside [0, 1] by at most 1e-5.
bool weights_in_range(std::initializer_list<double> weights) {
    return std::ranges::all_of(weights, [](double w) { return w >= -1e-5 && w <= 1.00001; });
}

} // namespace ut::tsrf_multiday
