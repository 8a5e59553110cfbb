// What the dated time series of the surface model share (weather, water temperature, shading):
// the keys NSTRDT, NCYCL and LDATE, the validation of a file's item count and block dates, the
// buffer of time blocks with its two modes, and the evaluation at a time.
//
// A data file has a header line, then one record per line: the date elements LDATE(1)..LDATE(2)
// (year, month, day, hour, minute, second, as integers), the series' key items, its values. A
// time block is the set of records of one date; blocks ascend in time. The elements before
// LDATE(1) come from the cycle date, so that data without a year repeat yearly, data without a
// month monthly, data without a day daily (the repetition follows how the first and the last
// block's dates differ).
//
// The buffer holds NSTRDT blocks. With NSTRDT >= 3 (or a file of at most two blocks) it holds
// the whole file, read once and afterwards only rotated by whole periods ("in memory"); with
// NSTRDT = 2 it streams the file through a window of two blocks, re-reading from the top, one
// period later, after the last block. Every block read during the run is reported on the
// message unit as "%%% read <word> : date=" with its six date elements.
#pragma once

#include "common/array.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ut::tsrf_dated_series {

using tsrf_module_calendar::Calendar;
using tsrf_module_calendar::DatePair;
using tsrf_module_calendar::DateRecord;
using tsrf_module_calendar::IntDateRecord;

// How a series names itself in its messages.
struct SeriesNames {
    const char* module;     // "tsrf_module_weather"
    const char* evaluation; // "set_weather"
    const char* word;       // progress word: "weather"
    const char* data;       // name of the data in data-error lines: "Weather"
    const char* file;       // name in fill read errors: "Weather" ("### read error : Weather file")
};

struct DatedSeries {
    DatedSeries() = default;
    explicit DatedSeries(int nstrdt) : NSTRDT(nstrdt) {}

    // Keys of the series' group.
    int NSTRDT = 24;                // blocks held in the buffer
    int NCYCL = 100;                // limit of the cycle shifts when a time is sought
    std::array<int, 2> LDATE{4, 4}; // first and last date element of a record

    int nblock = 0;          // blocks in the file, found by the validation
    DatePair datelim;        // dates of the first and the last block (elements outside LDATE 0)
    Array<double, 1> strtim; // (nstr) time of each buffered block [s]
    Array<int, 1> strcol;    // (nstr) value column of each buffered block
    int nstr = 0;            // buffer length; 0 until the first fill
    int istr = 1;            // buffer position found by the last lookup
    bool lcycl = false;      // whole file in memory, rotated by whole periods
    DateRecord cycdate;      // cycle date of the current pass through the file
    DateRecord cycper;       // cycle period
    int nlead = 0;           // leading date elements taken from cycdate
    DateRecord record_date;  // template of the record dates of the current pass
    long records_read = 0;   // records read since the file was last rewound

    int date_items() const { return LDATE[1] - LDATE[0] + 1; }
};

// The checks of the group's common keys, first failing one reported (the where line of the
// group `at` with the key and its value, "### error : data error", the key line, the rule
// line; the caller adds its trailer): NSTRDT > 1, NCYCL >= 100.
bool report_bad_buffer_keys(int iunmsg, const GroupWhere& at, const DatedSeries& s);

// Stores LDATE into the series and checks it: 1 <= LDATE(1) <= LDATE(2) <= 6 and, for the
// keyed series (`hour_always`), LDATE(1) <= 4 <= LDATE(2). True when a check failed (reported
// after the where line of the group `at` with LDATE).
bool store_and_check_ldate(int iunmsg, const GroupWhere& at, const std::array<int, 2>& ldate,
                           bool hour_always, DatedSeries& s);

// The next data line of the unit, blank lines passed over (line().at_end() when none is left);
// `record` counts the data lines.
class RecordLine {
public:
    RecordLine(Unit& unit, long& record);
    DataLine& line() { return *line_; }

private:
    std::optional<DataLine> line_;
};

// Reads the date elements LDATE(1)..LDATE(2) of a record into `date` (the other elements 0).
void read_date_items(DataLine& line, const DatedSeries& s, IntDateRecord& date);

// Reports a data line that cannot be read: `head` ("### read error : Weather data"), "line
// no. =" with the record number, "file = " and the file, "it cannot be read : " and why.
void report_bad_record(int iunmsg, const std::string& head, long record, const DataLine& line);

// Item count of the first record: the items of the first data line less `other_items` must be
// the number of date elements. False with the report (the file and the line, then "no. of date
// elements in <data> data =", "it must be =") when they are not. A file without data line
// passes.
bool check_item_count(int iunmsg, Unit& unit, const DatedSeries& s, int other_items,
                      const char* data_name);

// The validation of one block's date, run for blocks 1, 2, ... in order: enters the date into
// datelim (block 1 column 1, later blocks column 2), checks that its time exceeds `last_time`
// (then updated) and that it is a valid calendar date (elements outside LDATE taken as
// 1, 1, 1, 0, 0, 0). Reports, after a line naming the file and `line` (the block's first
// line), "date in <data> data =" with the six elements and "it is not ascending order" or
// "invalid expression", followed by the label and number given for each.
// The report of the order names the data `ascending_name` when one is given (the room
// conditions spell it "Rmheat" there). With `valid_first` the date is checked for validity
// before its order.
struct NumberedLine {
    const char* label; // "line no. =", "time no. ="
    long number;
};
bool check_block_date(int iunmsg, Calendar& cal, const IntDateRecord& date, int block,
                      const std::string& file, long line, const char* data_name,
                      NumberedLine ascending, NumberedLine invalid, DatedSeries& s,
                      double& last_time, const char* ascending_name = nullptr,
                      bool valid_first = false);

// The line position of a unit that two readers share: line_position before the other reader
// takes the unit, restore_line_position after it (the unit rewound and read up to the kept
// line again), so that a series streaming through the file goes on where it stopped.
long line_position(const Unit& unit);
void restore_line_position(Unit& unit, long line);

// After the validation pass: a file of one block has its first date as its last.
void close_datelim(DatedSeries& s);

// Buffer mode and buffer allocation for the file's `nblock` blocks (NSTRDT adjusted: the
// whole file with lcycl, or a two-block window). False on an allocation failure (not reported).
bool set_buffer_mode(DatedSeries& s);

// The buffer mode and the buffers of a validated file, with a value store of `rows` values per
// block. False with "### error : allocation failed" and ierr = 1 when the memory is not there.
template <typename T>
bool set_up_buffers(int iunmsg, int rows, DatedSeries& s, Array<T, 2>& strval, int& ierr) {
    if (set_buffer_mode(s) && allocated([&] {
            strval.resize({Extent{1, rows}, Extent{1, s.nstr}}, T{});
        })) {
        return true;
    }
    list_write(iunmsg, "### error : allocation failed");
    ierr = 1;
    return false;
}

// Forgets the buffer so that the next evaluation validates and fills again, NSTRDT restored to
// `nstrdt`.
void reset_buffer(DatedSeries& s, int nstrdt);

// What the evaluation needs of a series: its set-up and the blocks of its file.
enum class BlockRead { read, end_of_file, failed };
class SeriesBlocks {
public:
    virtual ~SeriesBlocks() = default;
    // The first evaluation: validates the file, sets the buffer mode and allocates the buffers
    // (the value store included). False with ierr = 1 on failure (reported).
    virtual bool set_up(int& ierr) = 0;
    // The limit of the fill attempts.
    virtual long long fill_attempts() const = 0;
    // Reads the next block into value column `column` and its date elements into `date`.
    // end_of_file: the file ended where a block would start; failed: reported, ierr = 1.
    virtual BlockRead read_block(int column, IntDateRecord& date, int& ierr) = 0;
    // Copies value column `from` to column `to`.
    virtual void copy_column(int from, int to) = 0;
};

// Makes the buffer bracket the time t: the quick lookup from the last position; else, at the
// first evaluation, the set-up; then fill attempts (streaming, or the first reading of the
// whole file) and rotations by whole periods (whole file in memory, at most NCYCL). On return
// strtim(k) < t <= strtim(k + 1) and istr = k. False with ierr = 1 when the set-up fails or a
// block cannot be read (reported; the caller adds its trailer).
//
// A streamed file whose records carry the year cannot be passed through a second time (its
// dates stay what they are): a time beyond its last block, or before its first, is then a data
// error naming the date sought, the file's date limit and the file, never endless passes (a
// time equal to its first block's time takes that block's values). A pass through a streamed
// file that finds no block at all ("### error : lack of <data> data") is an error too.
// Exhausted fill attempts and rotations are the program errors -1- and -2-, which stop the run.
bool locate(Calendar& cal, Unit& unit, int iunmsg, double t, const SeriesNames& names,
            SeriesBlocks& blocks, DatedSeries& s, int& k, int& ierr);

// The value columns of the bracketing blocks k and k + 1 and the weight of the second at t.
struct Bracket {
    int first_col;
    int second_col;
    double weight;
};
Bracket bracket_at(const DatedSeries& s, int k, double t);

// A row of a value store, linear in time between the bracketing blocks.
template <typename T> double interpolated(const Array<T, 2>& strval, int row, const Bracket& b) {
    const double a = strval(row, b.first_col);
    return a + (static_cast<double>(strval(row, b.second_col)) - a) * b.weight;
}

// The record layout of the keyed series (water temperature, shading): date elements, a block
// label `bid`, a patch id `PID`, then values of which the first is used.
struct KeyedRecord {
    IntDateRecord date;
    int bid = 0;
    int pid = 0;
    double value = 0.0;
};
void read_keyed_record(DataLine& line, const DatedSeries& s, KeyedRecord& rec);

// True when the record's date elements LDATE(1)..LDATE(2) equal those of `first`.
bool same_date(const DatedSeries& s, const IntDateRecord& a, const IntDateRecord& b);

// The date elements LDATE(1)..LDATE(2) of a record, for the reports.
std::vector<int> date_elements(const DatedSeries& s, const IntDateRecord& d);

// The records of the first block of a file (those that carry the first record's date), after
// a rewind past the header: at most `limit` of them when limit > 0, each read with
// read(line, record) and handed to keep(n, record) in order. False after the report of a
// record that cannot be read (`read_error`, the record and what is wrong).
template <typename Record, typename Read, typename Keep>
bool read_first_block(int iunmsg, Unit& unit, const DatedSeries& s, const std::string& read_error,
                      int limit, Read&& read, Keep&& keep) {
    skip_header(unit);
    long record = 0;
    IntDateRecord first{};
    int n = 0;
    for (;;) {
        if (limit > 0 && n == limit) {
            return true;
        }
        RecordLine r(unit, record);
        if (r.line().at_end()) {
            return true;
        }
        Record rec;
        read(r.line(), rec);
        if (!r.line().ok()) {
            report_bad_record(iunmsg, read_error, record, r.line());
            return false;
        }
        if (n == 0) {
            first = rec.date;
        } else if (!same_date(s, rec.date, first)) {
            return true;
        }
        keep(++n, rec);
    }
}

// The validation pass of a file of room-condition blocks (RmHeat): blocks of `nkey` records,
// each read with read(line, record). Every record's key, key_of(record) (0 for a code that is
// no key), must be known ("BCD in RmHeat data =" with code_of(record), "it is not defined in
// 1st time block"), its date that of its block's first record ("date in RmHeat data =", "it
// must be = ", "line no. ="), and its values pass values_ok(record, record number, data line)
// (which reports). After each block its date is checked (check_block_date; `valid_first` as
// there) and every key must occur once ("lack of data for this BCD" or "duplicated data for
// this BCD" after the line key_line(key number) writes, "time no. ="). Each refusal is named
// first with the file and the line of the record (of the block's first record for the checks
// of a block). A file without any block is "### error : lack of RmHeat data". Sets the block
// count and the date limits; false after the report (the caller adds its trailer).
template <typename Record, typename Read, typename KeyOf, typename CodeOf, typename ValuesOk,
          typename KeyLine>
bool check_room_blocks(int iunmsg, Unit& unit, Calendar& cal, DatedSeries& s, int nkey,
                       bool valid_first, Read&& read, KeyOf&& key_of, CodeOf&& code_of,
                       ValuesOk&& values_ok, KeyLine&& key_line) {
    auto data_error = [&](auto&&... lines) {
        list_write(iunmsg, "### error : data error");
        (lines(), ...);
        return false;
    };
    skip_header(unit);
    std::vector<int> count(static_cast<std::size_t>(nkey) + 1, 0);
    long record = 0;
    int block = 0;
    double last_time = -1e20;
    for (;;) {
        Record first;
        long first_line = 0; // the line of the file where the block starts
        std::fill(count.begin(), count.end(), 0);
        for (int n = 1; n <= nkey; ++n) {
            RecordLine r(unit, record);
            if (r.line().at_end()) {
                if (n > 1) {
                    list_write(iunmsg, "### end of file : RmHeat data");
                    list_write(iunmsg, "file = " + unit.name());
                    return false;
                }
                if (block == 0) {
                    write_where(iunmsg, unit.name(), 0, "no data line");
                    list_write(iunmsg, "### error : lack of RmHeat data");
                    return false;
                }
                s.nblock = block;
                close_datelim(s);
                return true;
            }
            Record rec;
            read(r.line(), rec);
            if (!r.line().ok()) {
                report_bad_record(iunmsg, "### read error : RmHeat data", record, r.line());
                return false;
            }
            if (n == 1) {
                first = rec;
                first_line = r.line().line_number();
            }
            const int key = key_of(rec);
            if (key == 0) {
                write_where(iunmsg, unit.name(), r.line().line_number(), "BCD =", code_of(rec),
                            "is no key of the first block");
                return data_error(
                    [&] { list_write(iunmsg, "BCD in RmHeat data =", code_of(rec)); },
                    [&] { list_write(iunmsg, "it is not defined in 1st time block"); });
            }
            if (!same_date(s, rec.date, first.date)) {
                write_where(iunmsg, unit.name(), r.line().line_number(), "a row of date",
                            date_elements(s, rec.date), "inside the block of date",
                            date_elements(s, first.date), "that starts at line", first_line);
                return data_error(
                    [&] {
                        list_write(iunmsg, "date in RmHeat data =", date_elements(s, rec.date));
                    },
                    [&] { list_write(iunmsg, "it must be = ", date_elements(s, first.date)); },
                    [&] { list_write(iunmsg, "line no. =", record); });
            }
            if (!values_ok(rec, record, r.line())) {
                return false;
            }
            ++count[static_cast<std::size_t>(key)];
        }
        ++block;
        if (!check_block_date(iunmsg, cal, first.date, block, unit.name(), first_line, "RmHeat",
                              {"time no. =", block}, {"time no. =", block}, s, last_time, "Rmheat",
                              valid_first)) {
            return false;
        }
        for (int k = 1; k <= nkey; ++k) {
            const int c = count[static_cast<std::size_t>(k)];
            if (c != 1) {
                write_where(iunmsg, unit.name(), first_line, "the block of date",
                            date_elements(s, first.date), "has", c, "rows of the key named below");
                return data_error([&] { key_line(k); },
                                  [&] {
                                      list_write(iunmsg, c == 0 ? "lack of data for this BCD"
                                                                : "duplicated data for this BCD");
                                  },
                                  [&] { list_write(iunmsg, "time no. =", block); });
            }
        }
    }
}

// The report of a data file that does not hold what its validation allows, on the message
// unit: "### program error -9801- (<module>)(<evaluation>)", "line no. =" with the record
// number, "file = " and the file, then `what`.
void report_file_fault(int iunmsg, const SeriesNames& names, long record, const Unit& unit,
                       const std::string& what);

// The report of a keyed record that does not fit the layout the validation accepted.
void report_layout_mismatch(int iunmsg, const SeriesNames& names, long record, const Unit& unit);

// One block of a room-condition series during a fill: `nkey` records, each read with
// read(line, record) and handed to store(key number, record). A record whose key is no key
// (key_of 0) or whose date is not its block's is reported as "### program error -9801-" with
// the file and the record; a read error or the end of the file inside a block is reported too
// (ierr = 1, failed). The block's date goes to `date`.
template <typename Record, typename Read, typename KeyOf, typename Store>
BlockRead read_room_block(int iunmsg, Unit& unit, DatedSeries& s, const SeriesNames& names,
                          int nkey, Read&& read, KeyOf&& key_of, Store&& store, IntDateRecord& date,
                          int& ierr) {
    Record first;
    for (int n = 1; n <= nkey; ++n) {
        RecordLine r(unit, s.records_read);
        if (r.line().at_end()) {
            if (n == 1) {
                return BlockRead::end_of_file;
            }
            list_write(iunmsg, "### end of file : RmHeat data");
            list_write(iunmsg, "file = " + unit.name());
            ierr = 1;
            return BlockRead::failed;
        }
        Record rec;
        read(r.line(), rec);
        if (!r.line().ok()) {
            report_bad_record(iunmsg, "### read error : RmHeat data", s.records_read, r.line());
            ierr = 1;
            return BlockRead::failed;
        }
        if (n == 1) {
            first = rec;
        }
        const int key = key_of(rec);
        if (key == 0 || !same_date(s, rec.date, first.date)) {
            report_layout_mismatch(iunmsg, names, s.records_read, unit);
            ierr = 1;
            return BlockRead::failed;
        }
        store(key, rec);
    }
    date = first.date;
    return BlockRead::read;
}

// How the report of a block out of time order numbers the block: "line no. =" with the record
// number of its first record, or "time no. =" with the block's number.
enum class BlockNumbering { first_record, block };

// What the validation of a keyed series checks beyond the common rules.
struct KeyedRules {
    const char* data;           // "WaterTemp", "Sun"
    int nkey;                   // records per block, one per key
    const IdIndex* keys;        // key number (1..nkey) of a PID
    View<const int, 1> key_pid; // (nkey) PID of each key, in the order the checks report them
    bool report_missing;        // a key without record in a block is reported ("lack of data for
                                // this PID"); without it only repeated keys are
    BlockNumbering ascending;   // the numbering of the block in the report of its order
    const char* value_line;     // "temp. in WaterTemp data ="
    const char* value_rule;     // "it must be > -273.15"
    bool (*bad_value)(double);
};

// The validation pass of a keyed series (the item count with NITEM values, then blocks of
// nkey records with their record, date and key checks; a file without any block is "### error
// : lack of <data> data"). Sets the block count and the date limits. Failures are reported up
// to, not including, the caller's trailer; false then.
bool check_keyed_data(int iunmsg, Unit& unit, Calendar& cal, int nitem, const KeyedRules& rules,
                      DatedSeries& s);

// The blocks of a keyed series during a fill: nkey records each, stored at their key's row of
// the value column through `store`. A record that does not fit the validated layout (date or
// bid of another block, an unknown PID) is reported as "### program error -9801-" with the
// file and the record; a read error or the end of the file inside a block is reported too.
// The series adds its set-up.
template <typename T> class KeyedBlocks : public SeriesBlocks {
public:
    KeyedBlocks(Unit& unit, int iunmsg, DatedSeries& s, const SeriesNames& names,
                const KeyedRules& rules, Array<T, 2>& strval, T (*store)(double))
        : unit_(unit), iunmsg_(iunmsg), s_(s), names_(names), rules_(rules), strval_(strval),
          store_(store) {}

    long long fill_attempts() const override { return s_.NCYCL; }
    BlockRead read_block(int column, IntDateRecord& date, int& ierr) override;
    void copy_column(int from, int to) override {
        for (int i = strval_.lbound(0); i <= strval_.ubound(0); ++i) {
            strval_(i, to) = strval_(i, from);
        }
    }

private:
    // The next record of the block (`first`: its first record).
    BlockRead next(KeyedRecord& rec, bool first, int& ierr);

    Unit& unit_;
    int iunmsg_;
    DatedSeries& s_;
    const SeriesNames& names_;
    const KeyedRules& rules_;
    Array<T, 2>& strval_;
    T (*store_)(double);
};

template <typename T> BlockRead KeyedBlocks<T>::next(KeyedRecord& rec, bool first, int& ierr) {
    RecordLine r(unit_, s_.records_read);
    if (r.line().at_end()) {
        if (first) {
            return BlockRead::end_of_file;
        }
        list_write(iunmsg_, std::string("### end of file : ") + rules_.data + " data");
        list_write(iunmsg_, "file = " + unit_.name());
        ierr = 1;
        return BlockRead::failed;
    }
    read_keyed_record(r.line(), s_, rec);
    if (!r.line().ok()) {
        report_bad_record(iunmsg_, std::string("### read error : ") + names_.file + " file",
                          s_.records_read, r.line());
        ierr = 1;
        return BlockRead::failed;
    }
    return BlockRead::read;
}

template <typename T>
BlockRead KeyedBlocks<T>::read_block(int column, IntDateRecord& date, int& ierr) {
    KeyedRecord first;
    for (int n = 1; n <= rules_.nkey; ++n) {
        KeyedRecord rec;
        const BlockRead got = next(rec, n == 1, ierr);
        if (got != BlockRead::read) {
            return got;
        }
        if (n == 1) {
            first = rec;
        }
        const int key = rules_.keys->row(rec.pid);
        if (key == 0 || !same_date(s_, rec.date, first.date) || rec.bid != first.bid) {
            report_layout_mismatch(iunmsg_, names_, s_.records_read, unit_);
            ierr = 1;
            return BlockRead::failed;
        }
        strval_(key, column) = store_(rec.value);
    }
    date = first.date;
    return BlockRead::read;
}

} // namespace ut::tsrf_dated_series
