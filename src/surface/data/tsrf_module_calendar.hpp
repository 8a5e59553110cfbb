// The surface model's calendar: simulated time is a number of seconds since 00:00:00 on
// 1 January of year 1, dates are six-element records (year, month, day, hour, minute, second)
// on a calendar without leap years (every year 365 days, February always 28). Negative times
// lie in year 0 and earlier years.
//
// Besides the two conversions the module checks date records, finds the level at which two
// dates differ, gives the start and length of the repetition period (a year, a month or a day)
// that lets dated input repeat, and the month to which an output time counts.
#pragma once

#include <array>

namespace ut::tsrf_module_calendar {

// Date record with elements 1..6: year, month, day, hour, minute, second.
template <typename T> struct DateElements {
    std::array<T, 6> e{};

    T& operator()(int k) { return e[static_cast<std::size_t>(k - 1)]; }
    const T& operator()(int k) const { return e[static_cast<std::size_t>(k - 1)]; }
    bool operator==(const DateElements&) const = default;
};

using DateRecord = DateElements<double>;
using IntDateRecord = DateElements<int>;

// Two date records side by side, element (k, c) with c = 1 or 2: the first and last date of a
// data set, or a cycle date and its period.
struct DatePair {
    std::array<DateRecord, 2> col{};

    double& operator()(int k, int c) { return col[static_cast<std::size_t>(c - 1)](k); }
    double operator()(int k, int c) const { return col[static_cast<std::size_t>(c - 1)](k); }
};

constexpr double seconds_per_day = 86400.0;
constexpr double seconds_per_hour = 3600.0;
constexpr double seconds_per_minute = 60.0;
// The end of the calendar, 00:00:00 on 1 January of year 1000000: sec2date dates every time
// from 0 up to it, and a search that starts at year 1 gives up there.
constexpr double calendar_end = 365.0 * 999999.0 * seconds_per_day;
// The years that the model's time covers, from time 0 to the end of the calendar.
constexpr int first_time_year = 1;
constexpr int last_time_year = 999999;

struct Calendar {
    // Days of January to December, and in entry 13 the days of the year (index 1..13).
    std::array<int, 13> mdays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365};
    // Year and month of the last date2sec after the months were carried into the year.
    double carried_year = 0.0;
    double carried_month = 0.0;
    // The rounded elements of the last calendar_check_rdate.
    DateRecord checked_rdate{};
    // Year found by the last sec2date and the day number of its 1 January: only the start of
    // the next search, results do not depend on it.
    double cached_year = 1.0;
    double cached_first_day = 0.0;

    int days_of_month(int m) const { return mdays[static_cast<std::size_t>(m - 1)]; }
};

// Sets the days of February to 28 and of the year to 365.
void calendar_set_mdays(Calendar& cal);

// Seconds of the date. Months outside 1..12 are carried into the year (month 13 is January of
// the next year, month 0 December of the previous one); day, hour, minute and second are taken
// as they stand.
double date2sec(Calendar& cal, const DateRecord& date);

// Date of the time, in whole numbers, rounded to the nearest second. A time beyond about a
// million years from the start of the search is a program error that stops the run.
DateRecord sec2date(Calendar& cal, double time);

// 0 when the record is a valid date (month 1..12, day within the month, hour 0..24, minute and
// second 0..60; the year is not checked), 1 otherwise.
int calendar_check_date(const Calendar& cal, const IntDateRecord& date);
// 0 when the record is a valid date (as calendar_check_date) in a year that the model's time
// covers (first_time_year..last_time_year), 1 otherwise.
int calendar_check_time_date(const Calendar& cal, const IntDateRecord& date);
// The same as calendar_check_date for a record of reals, after rounding every element to the
// nearest whole number (the rounded record is kept in the calendar).
int calendar_check_rdate(Calendar& cal, const DateRecord& date);

// Level of the first element at which the two dates of the pair differ: 1 year, 2 month,
// 3 day, 4 none of these (hours and smaller are not compared).
int calendar_cmp_date(const DatePair& pair);

// The repetition period that holds `time` for a data set with first and last date `first_last`:
// column 1 of `cycle` is the start of the period, column 2 its length (one year, one month or
// one day, or several years when the data span several years), and `level` the element of the
// period (1 year, 2 month, 3 day).
void calendar_cycle_date(Calendar& cal, double time, const DatePair& first_last, DatePair& cycle,
                         int& level);

// Month to which an output time counts: the month of its date, except that the first instant
// of a month counts to the month before (flag 1).
void calendar_sec2month(Calendar& cal, double time, int& month, int& flag);

} // namespace ut::tsrf_module_calendar
