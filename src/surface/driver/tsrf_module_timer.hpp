// The wall-clock progress line of the surface model: while the model runs with its daily
// convergence test, one line per simulated hour goes to its ProgressLog file with the wall-clock
// date and time, the wall time used so far [s] and an estimate of the wall time still needed
// until the daily convergence test is met [s]. The estimate changes only at the end of a
// simulated day: from the wall time of the last day and the fall of the logarithm of the day's
// residual towards the tolerance.
//
// The clock hour is counted from midnight of the day the timer started, so it reads 24 and more
// on later days; the days are counted from the full dates, however long the gap between two
// lines. Times are held in 64-bit integers: a day's wall time of more than about four minutes
// makes the first estimate exceed 32 bits; an estimate beyond the ten digits of its field is
// shown as 9999999999.
#pragma once

#include "parallel/k3d_mpi.hpp"

namespace ut::tsrf_module_timer {

// A reading of the wall clock, local time, with milliseconds.
struct WallReading {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The platform's wall clock.
WallReading wall_reading();

struct Timer {
    double tm_start = 0.0;          // wall seconds since midnight of the start day, at the start
    double tm_last = 0.0;           // wall seconds at the last estimate update
    int tm_day = 0;                 // day of the month seen at the last call
    long long tm_ndays = 0;         // days since the start day
    double tm_lres = -1e20;         // log of the residual at the last estimate update
    long long tm_est = 999;         // last estimate of the remaining wall time [s]
    long long tm_elapsed = 0;       // wall time since the start [s]
    long long start_day_number = 0; // day number of the start date
    WallReading (*read_clock)() = wall_reading;
};

// The largest value the line's integer fields show.
constexpr long long largest_shown = 9999999999LL;

void timer_start(Timer& tm);

// Nothing when the unit is negative or isod (second of the day at the end of the step) is not a
// whole hour. Otherwise updates the day count and the elapsed time, at a day's end (residual
// below e^19) the estimate, and on process 0 writes the line and flushes the unit.
void timer_progress(Timer& tm, const ProcessData& pd, int unit, int isod, double residual,
                    double tolerance);

// Day number of a calendar date (days since 1970-01-01 on the Gregorian calendar).
long long civil_day_number(int year, int month, int day);

} // namespace ut::tsrf_module_timer
