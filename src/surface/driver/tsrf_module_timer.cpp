/*
 * Reads the local wall clock and keeps the progress timer. timer_start must run first, because it
 * sets the start day number and the start seconds that every timer_progress call measures from.
 * timer_progress then recomputes the day count and the elapsed time and, when the residual allows,
 * the estimate of the remaining time. Every clock read goes through the Timer's read_clock
 * pointer.
 */
#include "surface/driver/tsrf_module_timer.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace ut::tsrf_module_timer {

namespace {

// Hours come in apart from the reading so they can pass 23: hour 26, 5 min, 3 s and 250 ms give
// 93903.25 s.
double seconds_of(const WallReading& w, long long hours) {
    return static_cast<double>(hours) * 3600.0 + w.minute * 60.0 + w.second + w.millisecond * 0.001;
}

// The value is rounded and held to -999999999..9999999999, the widths of the i10 fields.
long long shown(double v) {
    return std::clamp(std::llround(v), -999999999LL, largest_shown);
}

} // namespace

WallReading wall_reading() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

// Years are counted from March so the leap day falls at a year's end. 1970-01-01 gives 0, and
// 2000-03-01 gives 11017.
long long civil_day_number(int year, int month, int day) {
    // Days from civil (proleptic Gregorian), after H. Hinnant.
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void timer_start(Timer& tm) {
    const WallReading w = tm.read_clock();
    tm.tm_day = w.day;
    tm.tm_ndays = 0;
    tm.start_day_number = civil_day_number(w.year, w.month, w.day);
    tm.tm_start = seconds_of(w, w.hour);
    tm.tm_last = tm.tm_start;
}

void timer_progress(Timer& tm, const ProcessData& pd, int unit, int isod, double residual,
                    double tolerance) {
    if (unit < 0 || isod % 3600 != 0) {
        return;
    }
    const WallReading w = tm.read_clock();
    // Days since the start from the full dates, so that a gap of several days counts them all.
    tm.tm_ndays = civil_day_number(w.year, w.month, w.day) - tm.start_day_number;
    tm.tm_day = w.day;
    const long long hour = tm.tm_ndays * 24 + w.hour;
    const double t = seconds_of(w, hour);

    // The residual is floored at the tolerance. When its log fell since the last update, the
    // span's wall time is scaled by the log distance left over the log fall. For example, 300 s,
    // ln 1e-2 to ln 1e-3 and a tolerance of 1e-5 give 600 s. Without a fall, 300 s gives
    // 2592000000 s.
    const double u = std::log(std::max(residual, tolerance));
    double b = 0.0;
    if (u < tm.tm_lres) {
        b = (t - tm.tm_last) * (std::log(tolerance) - u) / (u - tm.tm_lres);
    } else {
        b = (t - tm.tm_last) * 8640000.0;
    }
    tm.tm_elapsed = shown(t - tm.tm_start);
    // At e^19 or more, tm_lres, the estimate and tm_last stay, so the next update's span runs from
    // the last update.
    if (u < 19.0) {
        tm.tm_lres = u;
        tm.tm_est = shown(b);
        tm.tm_last = t;
    }
    // Every rank updates its state; only rank 0 writes. On later days the hour field reads 24 and
    // more, e.g. 51 at 03h two days on.
    if (pd.myrank == 0) {
        write_text(unit, format_line("(i4,'/',i2.2,'/',i2.2,', ',i2.2,':',i2.2,':',i2.2,', ',i10,"
                                     "', ',i10)",
                                     {w.year, w.month, w.day, hour, w.minute, w.second,
                                      tm.tm_elapsed, tm.tm_est}));
        io().at(unit).flush();
    }
}

} // namespace ut::tsrf_module_timer
