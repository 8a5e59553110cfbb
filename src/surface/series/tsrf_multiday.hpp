// What the multi-day series share (the Sun data of the shading series and the multi-day room
// conditions): selected calendar days, the combinations of the selected months and the selected
// days of the month, the same in every year, each with a data file of its own holding the
// course of that day by time of day. The value at a time blends the selected day at or before
// it and the next selected day after it (the window), each taken at the time of day, linearly
// by the position of the day between them; within a selected day only that day counts.
//
// A selected day beyond the end of its month lies, as a date, in the next month (day 30 of
// February is 2 March), and its file is still the one named for its month and day.
#pragma once

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/series/tsrf_dated_series.hpp"

#include <array>
#include <functional>
#include <string>

namespace ut::tsrf_multiday {

using tsrf_module_calendar::Calendar;
using tsrf_module_calendar::DateRecord;

// Opens the data file of a selected day (month, day) on the series' unit, formatted, to be
// read; `name` receives the file's name. False after the report of a file that cannot be
// opened (the caller adds its trailer).
using DayFileOpener = std::function<bool(int month, int day, std::string& name)>;

// The selection of TSRF_SHADE and TSRF_RMHEAT: MONTHS and DAYS given as first, last and step in
// their first three elements. With MONTHS(1) < 1 nothing is selected (`multiday` 0), and DAYS
// may not be given ("days can not be specified"). Otherwise `multiday` := 1, a missing last
// value is the first, the ranges are checked ("months(1:2) =", "it must be >=1 and <=12 and
// months(1)<=months(2)"; "days(1:2) =", "it must be >=1 and <=31 and days(1)<=days(2)"), both
// become flag tables (1 selected) and at least two days must be selected ("no. of days =", "it
// must be > 1"). True when the selection is refused (reported after the where line of the group
// `at` with the keys and "### error : data error"; the caller adds its trailer).
bool select_days(int iunmsg, const GroupWhere& at, std::array<int, 12>& months,
                 std::array<int, 31>& days, int& multiday);

// A selected day and the time of its start.
struct SelectedDay {
    int year = 0;
    int month = 0;
    int day = 0;
    double start = 0.0;
};

// The window of time t: the selected days walked in calendar order through the years of t - 1,
// t and t + 1; the first whose start is later than t is `later`, the one walked before it
// `earlier`. False when no such pair exists.
bool find_window(Calendar& cal, double t, const std::array<int, 12>& months,
                 const std::array<int, 31>& days, SelectedDay& earlier, SelectedDay& later);

// Every selected day of a year, in calendar order (for the validation of all the files).
template <typename Visit>
void for_each_selected_day(const std::array<int, 12>& months, const std::array<int, 31>& days,
                           Visit&& visit) {
    for (int m = 1; m <= 12; ++m) {
        if (months[static_cast<std::size_t>(m - 1)] != 1) {
            continue;
        }
        for (int d = 1; d <= 31; ++d) {
            if (days[static_cast<std::size_t>(d - 1)] == 1) {
                visit(m, d);
            }
        }
    }
}

// Checks the file of every selected day once, in calendar order: opens it with `open_day`, runs
// `check` on it and closes `unit`. False at the first file that cannot be opened or fails its
// check (each reported by them).
bool check_day_files(const std::array<int, 12>& months, const std::array<int, 31>& days, int unit,
                     const DayFileOpener& open_day, const std::function<bool()>& check);

// Moves the window to the one of time t (find_window): `window` becomes the starts of its
// earlier and later day. When the new window starts where the old one ended (it moved on to
// the next selected day) the two day stores swap roles and only the later day is read;
// otherwise both are read. dayidx(1) and dayidx(2) name the store (1 or 2) of the earlier and
// the later day; read(store, day) loads the file of the day into that store, false after its
// report.
enum class WindowMove { moved, no_window, read_failed };
WindowMove move_window(Calendar& cal, double t, const std::array<int, 12>& months,
                       const std::array<int, 31>& days, std::array<double, 2>& window,
                       std::array<int, 2>& dayidx,
                       const std::function<bool(int store, const SelectedDay& day)>& read);

// Reads the file of a selected day (month, day) block by block: opens it with `open_day` on
// `unit_no` ("%%% open file = " and its name on the log unit), passes its header and reads
// blocks of `nkey` records until the file ends at a block start, then closes it. `day` is the
// series' own part, with
//   void start_block(int blocks)          before each block (and before the end of the file),
//                                         `blocks` complete blocks read;
//   void read(DataLine&, Record&)         the items of one record;
//   const char* first_record(const Record&, int blocks, long record)   at a block's first
//                                         record, after `blocks` complete blocks: a fault text
//                                         or nullptr;
//   bool keep(const Record&, const Record& first)   stores a record of the block whose first
//                                         record is `first`; false when its key is no key or it
//                                         does not carry its block's date (or block id);
//   const char* end_block(const Record& first, int blocks, long record)  after a block, `blocks`
//                                         complete blocks before it: a fault text or nullptr;
//   bool finish(int nblock)               stores the blocks; false when the store cannot be
//                                         allocated.
// Reports, on the message unit, a record that cannot be read ("### read error : <data> data"),
// the end of the file inside a block ("### end of file : <data> data"), the allocation failure,
// and, as "### program error -9801-" of names.module and names.evaluation with the record
// number and the file, a file without block, a record that `keep` refuses and the faults of
// `first_record` and `end_block`. False after any report (the caller adds its trailer).
template <typename Record, typename Day>
bool read_day_file(int iunmsg, int iunlog, int unit_no, int month, int day_of_month,
                   const DayFileOpener& open_day, const tsrf_dated_series::SeriesNames& names,
                   int nkey, Day& day) {
    using tsrf_dated_series::RecordLine;
    std::string name;
    if (!open_day(month, day_of_month, name)) {
        return false;
    }
    list_write(iunlog, "%%% open file = " + name);
    Unit& unit = io().at(unit_no);
    const std::string data = names.data;
    skip_header(unit);
    long record = 0;
    int blocks = 0;
    for (;;) {
        day.start_block(blocks);
        Record first;
        for (int n = 1; n <= nkey; ++n) {
            RecordLine r(unit, record);
            if (r.line().at_end()) {
                if (n > 1) {
                    list_write(iunmsg, "### end of file : " + data + " data");
                    list_write(iunmsg, "file = " + unit.name());
                    return false;
                }
                if (blocks == 0) {
                    tsrf_dated_series::report_file_fault(iunmsg, names, record, unit,
                                                         "the file holds no block");
                    return false;
                }
                io().close(unit_no);
                if (!day.finish(blocks)) {
                    list_write(iunmsg, "### error : allocation failed");
                    return false;
                }
                return true;
            }
            Record rec;
            day.read(r.line(), rec);
            if (!r.line().ok()) {
                tsrf_dated_series::report_bad_record(iunmsg, "### read error : " + data + " data",
                                                     record, r.line());
                return false;
            }
            if (n == 1) {
                first = rec;
                if (const char* fault = day.first_record(rec, blocks, record)) {
                    tsrf_dated_series::report_file_fault(iunmsg, names, record, unit, fault);
                    return false;
                }
            }
            if (!day.keep(rec, first)) {
                tsrf_dated_series::report_layout_mismatch(iunmsg, names, record, unit);
                return false;
            }
        }
        if (const char* fault = day.end_block(first, blocks, record)) {
            tsrf_dated_series::report_file_fault(iunmsg, names, record, unit, fault);
            return false;
        }
        ++blocks;
    }
}

// The place of t in the course of one day file of n blocks, whose block j has the time of day
// (hour, minute, second) time_of(j): candidate times are the block times on the day before t's
// date (blocks max(n, 2) - 1..n), on t's date (1..n) and on the day after (1..n), in this
// order; the first later than t gives j_hi, the candidate before it j_lo, and w the weight of
// j_hi. False when the first candidate is already later than t or none is.
struct DayBracket {
    int j_lo = 0;
    int j_hi = 0;
    double w = 0.0;
};
bool bracket_in_day(Calendar& cal, double t, int n,
                    const std::function<std::array<int, 3>(int j)>& time_of, DayBracket& br);

// The weight of the later day of the window [start, end) at t: the start of t's day within it.
double day_weight(Calendar& cal, double t, double start, double end);

// True when each of the weights lies in -1e-5..1.00001.
bool weights_in_range(std::initializer_list<double> weights);

} // namespace ut::tsrf_multiday
