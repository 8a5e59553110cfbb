#include "surface/data/tsrf_module_calendar.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"

#include <algorithm>
#include <cmath>

namespace ut::tsrf_module_calendar {

namespace {

constexpr double seconds_per_year = 365.0 * seconds_per_day; // 31536000

// Double steps of the year search before it gives up (about a million years).
constexpr int max_double_steps = 499999;
static_assert(calendar_end == 365.0 * (2.0 * max_double_steps + 1.0) * seconds_per_day);

[[noreturn]] void program_error(const char* number) {
    list_write(unit_stdout, std::string("### program error ") + number + " ",
               "(tsrf_module_calendar)(sec2date)");
    stop_plain();
}

// Nearest whole number, halves away from zero.
double nint(double x) {
    return std::round(x);
}

// Days of the months 1..m-1 (at most the twelve months of a year).
double days_before_month(const Calendar& cal, double m) {
    double days = 0.0;
    for (int k = 1; k < m && k <= 12; ++k) {
        days += cal.days_of_month(k);
    }
    return days;
}

// Any year is valid.
bool valid_date(const Calendar& cal, double month, double day, double hour, double minute,
                double second) {
    if (month < 1 || month > 12 || hour < 0 || hour > 24 || minute < 0 || minute > 60 ||
        second < 0 || second > 60) {
        return false;
    }
    return day >= 1 && day <= cal.days_of_month(static_cast<int>(month));
}

} // namespace

void calendar_set_mdays(Calendar& cal) {
    cal.mdays[1] = 28;
    cal.mdays[12] = 365;
}

double date2sec(Calendar& cal, const DateRecord& date) {
    calendar_set_mdays(cal);
    double y = nint(date(1));
    double m = nint(date(2));
    if (m < 1 || m > 12) {
        // Whole years in the month count: division truncating toward zero, remainder with the
        // sign of the month, so that month 0 is December and month -12 December two years back.
        double n = std::trunc(m / 12.0);
        if (std::fmod(m, 12.0) < 1.0) {
            n -= 1.0;
        }
        m -= 12.0 * n;
        y += n;
    }
    cal.carried_year = y;
    cal.carried_month = m;
    const double days = 365.0 * (y - 1.0) + days_before_month(cal, m);
    return (((days - 1.0 + date(3)) * 24.0 + date(4)) * 60.0 + date(5)) * 60.0 + date(6);
}

DateRecord sec2date(Calendar& cal, double time) {
    calendar_set_mdays(cal);
    // The date is that of the nearest whole second: rounding the time before the year and the
    // month are searched keeps a time just before midnight at the end of a month from becoming
    // day 32 of that month.
    const double t = std::floor(time + 0.5);

    double year = 1.0;
    double first_day = 0.0;
    if (t >= cal.cached_first_day * seconds_per_day) {
        year = cal.cached_year;
        first_day = cal.cached_first_day;
    } else if (t < 0.0) {
        double y0 = std::trunc(t / seconds_per_year);
        if (t < (y0 - 1.0) * seconds_per_year) {
            y0 -= 1.0;
        }
        year = y0;
        first_day = 365.0 * (y0 - 1.0);
    }

    bool found = false;
    for (int step = 0; step < max_double_steps && !found; ++step) {
        if (t < (first_day + 365.0) * seconds_per_day) {
            found = true;
        } else if (t < (first_day + 730.0) * seconds_per_day) {
            year += 1.0;
            first_day += 365.0;
            found = true;
        } else {
            year += 2.0;
            first_day += 730.0;
        }
    }
    if (!found && !(t < (first_day + 365.0) * seconds_per_day)) {
        program_error("-1-");
    }
    cal.cached_year = year;
    cal.cached_first_day = first_day;

    DateRecord date;
    date(1) = year;
    int month = 0;
    double month_first_day = first_day;
    for (int m = 1; m <= 12; ++m) {
        const double month_end = month_first_day + cal.days_of_month(m);
        if (t < month_end * seconds_per_day) {
            month = m;
            break;
        }
        month_first_day = month_end;
    }
    if (month == 0) {
        program_error("-2-");
    }
    date(2) = month;

    double r = t - month_first_day * seconds_per_day;
    const double day = std::trunc(r / seconds_per_day) + 1.0;
    r -= seconds_per_day * (day - 1.0);
    const double hour = std::trunc(r / seconds_per_hour);
    r -= seconds_per_hour * hour;
    const double minute = std::trunc(r / seconds_per_minute);
    date(3) = day;
    date(4) = hour;
    date(5) = minute;
    date(6) = std::trunc(r - seconds_per_minute * minute);
    return date;
}

int calendar_check_date(const Calendar& cal, const IntDateRecord& date) {
    Calendar table = cal;
    calendar_set_mdays(table);
    return valid_date(table, date(2), date(3), date(4), date(5), date(6)) ? 0 : 1;
}

int calendar_check_time_date(const Calendar& cal, const IntDateRecord& date) {
    if (date(1) < first_time_year || date(1) > last_time_year) {
        return 1;
    }
    return calendar_check_date(cal, date);
}

int calendar_check_rdate(Calendar& cal, const DateRecord& date) {
    calendar_set_mdays(cal);
    for (int k = 1; k <= 6; ++k) {
        cal.checked_rdate(k) = nint(date(k));
    }
    const DateRecord& d = cal.checked_rdate;
    return valid_date(cal, d(2), d(3), d(4), d(5), d(6)) ? 0 : 1;
}

int calendar_cmp_date(const DatePair& pair) {
    int level = 4;
    for (int k = 3; k >= 1; --k) {
        if (nint(pair(k, 1)) != nint(pair(k, 2))) {
            level = k;
        }
    }
    return level;
}

void calendar_cycle_date(Calendar& cal, double time, const DatePair& first_last, DatePair& cycle,
                         int& level) {
    cycle = DatePair{};
    cycle.col[0] = sec2date(cal, time);
    const double c = cycle(1, 1);

    // The first date, normalised.
    DateRecord w = sec2date(cal, date2sec(cal, first_last.col[0]));

    const int lev = calendar_cmp_date(first_last);

    // Column 1 becomes the start of the current year, month or day.
    for (int k = lev; k <= 6; ++k) {
        cycle(k, 1) = 0.0;
    }
    if (lev < 4) {
        if (lev <= 2) {
            cycle(2, 1) = 1.0;
        }
        if (lev <= 3) {
            cycle(3, 1) = 1.0;
        }
    }

    int leading = 0;
    if (lev == 1) {
        // The data span several years: the period is the whole span of years.
        const double first_year = nint(first_last(1, 1));
        const double span = (nint(first_last(1, 2)) - first_year) + 1.0;
        double y = first_year + std::trunc((c - first_year) / span) * span;
        if (nint(c) < nint(y)) {
            y -= span;
        }
        cycle(1, 1) = nint(y);
        cycle(1, 2) = nint(span);
        level = 1;
        leading = 1;
    } else {
        level = lev - 1;
        cycle(lev - 1, 2) = 1.0;
        leading = lev - 1;
    }

    // When the first date's instant within the period lies after the time, the cycle started
    // one period earlier.
    for (int k = 1; k <= leading; ++k) {
        w(k) = cycle(k, 1);
    }
    if (date2sec(cal, w) > time) {
        for (int k = 1; k <= 6; ++k) {
            cycle(k, 1) -= cycle(k, 2);
        }
    }
}

void calendar_sec2month(Calendar& cal, double time, int& month, int& flag) {
    const DateRecord d = sec2date(cal, time);
    month = static_cast<int>(d(2));
    flag = 0;
    if (d(3) == 1.0 && d(4) == 0.0 && d(5) == 0.0 && d(6) == 0.0) {
        month -= 1;
        flag = 1;
        if (month < 1) {
            month = 12;
        }
    }
}

} // namespace ut::tsrf_module_calendar
