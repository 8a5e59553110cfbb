/*
 * Keeps a dated series file in a buffer of block times strtim and columns strcol, and finds the
 * two blocks around a time t. A one-time check covers the first line's item count and, for keyed
 * files, blocks of one row per key with ascending valid dates, setting datelim and nblock;
 * set_buffer_mode then sizes the buffer and chooses streaming or rotation. locate searches the
 * buffer from istr. fill refills a streamed buffer, rewinding the file one period later on each
 * pass, while a cyclic buffer is rotated by whole periods. bracket_at turns the slot found into
 * two columns and a weight.
 */
#include "surface/series/tsrf_dated_series.hpp"

#include "bookkeeping/file_io.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ut::tsrf_dated_series {

namespace {

using tsrf_module_calendar::date2sec;
using tsrf_module_calendar::sec2date;

// Sentinel times: they are the lower bound for the first ascending check and, in a one-block
// buffer, the two slots that bracket every time.
constexpr double far_past = -1e20;
constexpr double far_future = 1e20;

std::array<int, 6> nearest(const DateRecord& d) {
    std::array<int, 6> e{};
    for (int k = 1; k <= 6; ++k) {
        e[static_cast<std::size_t>(k - 1)] = static_cast<int>(std::lround(d(k)));
    }
    return e;
}

// Because it is noreturn, fill and locate can end on it without returning a value.
[[noreturn]] void program_error(const char* number, const SeriesNames& names) {
    list_write(unit_stdout, std::string("### program error ") + number + " (" + names.module +
                                ")(" + names.evaluation + ")");
    stop_plain();
}

// Largest j in from..nstr with strtim(j) < t; 0 when there is none.
int lookup(const DatedSeries& s, int from, double t) {
    int k = 0;
    for (int j = from; j <= s.nstr; ++j) {
        // The test is a strict <, so a time equal to strtim(j) belongs to the interval ending at
        // j; with 10, 20, 30 and t = 20 the result is 1.
        if (s.strtim(j) < t) {
            k = j;
        }
    }
    return k;
}

// A value in 1..nstr-1 means t lies in (strtim(k), strtim(k + 1)]; 0 means before the buffer and
// nstr means after it.
bool brackets(const DatedSeries& s, int k) {
    return k > 0 && k < s.nstr;
}

// The template of the record dates: elements 1..nlead from the cycle date, the rest 0.
void build_record_date(DatedSeries& s) {
    // Elements past nlead stay zero until record_date writes the record's own elements over them.
    s.record_date = DateRecord{};
    for (int k = 1; k <= s.nlead; ++k) {
        s.record_date(k) = s.cycdate(k);
    }
}

// A round trip through seconds, so a date moved by whole periods comes back in the form sec2date
// gives.
DateRecord normalised(Calendar& cal, const DateRecord& d) {
    return sec2date(cal, date2sec(cal, d));
}

// The cycle of the time t, moved back by `back` periods.
void start_cycle(Calendar& cal, double t, long long back, DatedSeries& s) {
    DatePair cycle;
    int level = 0;
    // Column 0 is the cycle's date and column 1 its period; level is the count of leading elements
    // that the cycle date fixes.
    tsrf_module_calendar::calendar_cycle_date(cal, t, s.datelim, cycle, level);
    s.cycdate = cycle.col[0];
    s.cycper = cycle.col[1];
    s.nlead = level;
    // fill's r-th attempt passes back = r - 1, so each new attempt starts the file one more period
    // earlier.
    if (back > 0) {
        for (int k = 1; k <= 6; ++k) {
            s.cycdate(k) -= static_cast<double>(back) * s.cycper(k);
        }
        s.cycdate = normalised(cal, s.cycdate);
    }
    build_record_date(s);
}

// The next pass through the file: one period later.
void next_cycle(Calendar& cal, DatedSeries& s) {
    for (int k = 1; k <= 6; ++k) {
        s.cycdate(k) += s.cycper(k);
    }
    s.cycdate = normalised(cal, s.cycdate);
    build_record_date(s);
}

// The full date of a record of the current pass.
DateRecord record_date(const DatedSeries& s, const IntDateRecord& date) {
    DateRecord d = s.record_date;
    // Only the file's own elements LDATE[0]..LDATE[1] are taken from the record.
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        d(k) = date(k);
    }
    return d;
}

// A time moved by `sign` periods along the calendar.
double shifted(Calendar& cal, const DatedSeries& s, double time, double sign) {
    DateRecord d = sec2date(cal, time);
    for (int k = 1; k <= 6; ++k) {
        d(k) += sign * s.cycper(k);
    }
    return date2sec(cal, d);
}

// Records that carry the year fix every date of the file: a new pass through a streamed file
// gives the same times again and never reaches a time beyond them.
bool dates_fixed(const DatedSeries& s) {
    return s.LDATE[0] == 1;
}

// A time that the file's own dates do not reach: the report, with the date sought and the
// file, instead of endless passes through the file.
void report_out_of_dates(int iunmsg, Calendar& cal, const Unit& unit, const SeriesNames& names,
                         double t, bool after_last, const DatedSeries& s) {
    list_write(iunmsg, "### error : data error");
    const auto e = nearest(sec2date(cal, t));
    list_write(iunmsg, "date =", e[0], e[1], e[2], e[3], e[4], e[5]);
    // The limit shown is the last block's date when t is after the file, and the first block's
    // date when t is before it.
    const int c = after_last ? 2 : 1;
    const auto lim = nearest(s.datelim.col[static_cast<std::size_t>(c - 1)]);
    list_write(iunmsg,
               std::string(after_last ? "it is after the last date in "
                                      : "it is before the first date in ") +
                   names.data + " data =",
               lim[0], lim[1], lim[2], lim[3], lim[4], lim[5]);
    list_write(iunmsg, "file = " + unit.name());
}

void progress_line(int iunmsg, const SeriesNames& names, const DateRecord& d) {
    const auto e = nearest(d);
    write_text(iunmsg,
               format_line("(A,I6,5I3)", {std::string("%%% read ") + names.word + " : date=", e[0],
                                          e[1], e[2], e[3], e[4], e[5]}));
}

// Fill attempts of a streamed (or not yet read) buffer. Returns 1 when the time is bracketed,
// 0 when the rotation must go on (whole file in memory), -1 on failure.
int fill(Calendar& cal, Unit& unit, int iunmsg, double t, const SeriesNames& names,
         SeriesBlocks& blocks, DatedSeries& s, int& k, int& ierr) {
    // Each attempt rereads or extends the buffer once.
    const long long attempts = blocks.fill_attempts();
    for (long long r = 1; r <= attempts; ++r) {
        int n = 0;
        // With no bracketing slot (k < 1), the file restarts from its header one period further
        // back; otherwise slot k, the last one before t, is kept as slot 1 and the rest are
        // refilled after it.
        if (k < 1) {
            skip_header(unit);
            s.records_read = 0;
            start_cycle(cal, t, r - 1, s);
        } else {
            s.strtim(1) = s.strtim(k);
            blocks.copy_column(s.strcol(k), 1);
            s.strcol(1) = 1;
            n = 1;
        }
        bool just_rewound = false;
        while (n < s.NSTRDT) {
            IntDateRecord date;
            // Reads into slot n + 1; a failed read returns with the ierr that read_block set.
            const BlockRead got = blocks.read_block(n + 1, date, ierr);
            if (got == BlockRead::failed) {
                return -1;
            }
            if (got == BlockRead::end_of_file) {
                // A non-cyclic file of fixed dates has nothing after its end, so t lies after the
                // last date.
                if (!s.lcycl && dates_fixed(s)) {
                    report_out_of_dates(iunmsg, cal, unit, names, t, true, s);
                    ierr = 1;
                    return -1;
                }
                if (just_rewound) {
                    // The file holds no block any more: passing through it again would not end.
                    list_write(iunmsg, std::string("### error : lack of ") + names.data + " data");
                    list_write(iunmsg, "file = " + unit.name());
                    ierr = 1;
                    return -1;
                }
                // Otherwise the end of the file leads into its next pass one period later, and
                // reading goes on.
                skip_header(unit);
                s.records_read = 0;
                next_cycle(cal, s);
                just_rewound = true;
                continue;
            }
            // A block read after a rewind shows the file is not empty, so the next end of file may
            // rewind again.
            just_rewound = false;
            ++n;
            const DateRecord d = record_date(s, date);
            s.strtim(n) = date2sec(cal, d);
            s.strcol(n) = n;
            progress_line(iunmsg, names, d);
        }
        // With one block, the sentinels make slots 1 and 2 bracket every t and both name column 1,
        // so that block's values hold at all times.
        if (s.NSTRDT == 1) {
            s.strtim(1) = far_past;
            s.strtim(2) = far_future;
            for (int j = 1; j <= s.nstr; ++j) {
                s.strcol(j) = 1;
            }
        }
        k = lookup(s, 1, t);
        if (brackets(s, k)) {
            return 1;
        }
        if (k < 1 && !s.lcycl && dates_fixed(s)) {
            // Read from the top: the file starts at or after the time.
            if (t == s.strtim(1)) {
                k = 1; // the first block's own values
                return 1;
            }
            report_out_of_dates(iunmsg, cal, unit, names, t, false, s);
            ierr = 1;
            return -1;
        }
        // A cyclic buffer is left to locate's rotation. A streamed one goes on to the next
        // attempt, sliding forward when k >= 1 and restarting further back when k < 1.
        if (s.lcycl) {
            return 0;
        }
    }
    // If every attempt is spent without a bracket, the program ends.
    program_error("-1-", names);
}

} // namespace

// NSTRDT is checked before NCYCL and only the first fault is reported; true means a fault.
bool report_bad_buffer_keys(int iunmsg, const GroupWhere& at, const DatedSeries& s) {
    if (s.NSTRDT <= 1) {
        write_where(iunmsg, at, "NSTRDT =", s.NSTRDT);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "nstrdt =", s.NSTRDT);
        list_write(iunmsg, "it must be > 1");
        return true;
    }
    if (s.NCYCL < 100) {
        write_where(iunmsg, at, "NCYCL =", s.NCYCL);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ncycl =", s.NCYCL);
        list_write(iunmsg, "it must be >= 100");
        return true;
    }
    return false;
}

// LDATE is stored before the check, so it holds a rejected value too. Example: with hour_always,
// {2, 3} fails because element 4 lies outside it, while {1, 6} passes.
bool store_and_check_ldate(int iunmsg, const GroupWhere& at, const std::array<int, 2>& ldate,
                           bool hour_always, DatedSeries& s) {
    s.LDATE = ldate;
    const char* rule = nullptr;
    if (!(1 <= ldate[0] && ldate[0] <= ldate[1] && ldate[1] <= 6)) {
        rule = "out of range/order";
    } else if (hour_always && !(ldate[0] <= 4 && ldate[1] >= 4)) {
        rule = "ldate(1) must be <= 4 and ldate(2) must be >=4";
    }
    if (rule == nullptr) {
        return false;
    }
    write_where(iunmsg, at, "LDATE =", ldate[0], ldate[1]);
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, "ldate =", ldate[0], ldate[1]);
    list_write(iunmsg, rule);
    return true;
}

RecordLine::RecordLine(Unit& unit, long& record) {
    // record counts only the data lines found; at the end of the file it is unchanged.
    if (next_data_line(unit, line_, BlankLines::skip)) {
        ++record;
    }
}

void read_date_items(DataLine& line, const DatedSeries& s, IntDateRecord& date) {
    date = IntDateRecord{};
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        line >> date(k);
    }
}

void report_bad_record(int iunmsg, const std::string& head, long record, const DataLine& line) {
    list_write(iunmsg, head);
    list_write(iunmsg, "line no. =", record);
    list_write(iunmsg, "file = " + line.file_name());
    list_write(iunmsg, "it cannot be read : " + line.why());
}

// Only the first nonblank line after the header is counted; a file without such a line passes
// here, and its emptiness is left to the caller.
bool check_item_count(int iunmsg, Unit& unit, const DatedSeries& s, int other_items,
                      const char* data_name) {
    skip_header(unit);
    std::string text;
    while (unit.next_line(text)) {
        if (text.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        // Items that are not date elements are removed before the comparison with date_items.
        const int items =
            file_io::file_io_count_items(text, static_cast<int>(text.size())) - other_items;
        if (items == s.date_items()) {
            return true;
        }
        write_where(iunmsg, unit.name(), unit.current_line(), items,
                    "date elements, where LDATE =", s.LDATE[0], s.LDATE[1], "asks for",
                    s.date_items());
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, std::string("no. of date elements in ") + data_name + " data =", items);
        list_write(iunmsg, "it must be =", s.date_items());
        return false;
    }
    return true;
}

bool check_block_date(int iunmsg, Calendar& cal, const IntDateRecord& date, int block,
                      const std::string& file, long line, const char* data_name,
                      NumberedLine ascending, NumberedLine invalid, DatedSeries& s,
                      double& last_time, const char* ascending_name, bool valid_first) {
    DateRecord d{};
    // shown fills the elements outside LDATE with 1, 1, 1, 0, 0, 0, so the calendar check and the
    // report see a whole date; d keeps 0 there.
    IntDateRecord shown{{1, 1, 1, 0, 0, 0}};
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        d(k) = date(k);
        shown(k) = date(k);
    }
    auto report = [&](const std::string& head, const char* what, NumberedLine where) {
        write_where(iunmsg, file, line, head, shown(1), shown(2), shown(3), shown(4), shown(5),
                    shown(6), ": ", what);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, head, shown(1), shown(2), shown(3), shown(4), shown(5), shown(6));
        list_write(iunmsg, what);
        list_write(iunmsg, where.label, where.number);
        return false;
    };
    const std::string head = std::string("date in ") + data_name + " data =";
    auto valid = [&] { return tsrf_module_calendar::calendar_check_date(cal, shown) == 0; };
    // valid_first sets the order of the checks, validity before or after the ascending check,
    // which decides the fault reported for a date that fails both.
    if (valid_first && !valid()) {
        return report(head, "invalid expression", invalid);
    }
    // datelim is written before the order check: block 1 sets the first date, and each later block
    // overwrites the last date.
    s.datelim.col[block == 1 ? 0 : 1] = d;
    const double t = date2sec(cal, d);
    // Dates must be strictly ascending: two blocks with the same time fail, and the negated test
    // also fails a NaN time.
    if (!(t > last_time)) {
        const std::string order_head =
            ascending_name == nullptr ? head : std::string("date in ") + ascending_name + " data =";
        return report(order_head, "it is not ascending order", ascending);
    }
    last_time = t;
    if (!valid_first && !valid()) {
        return report(head, "invalid expression", invalid);
    }
    return true;
}

long line_position(const Unit& unit) {
    return unit.current_line();
}

// Rewinds and reads line lines again, so the unit ends after that many lines, or at the end of a
// shorter file; the cost grows with line.
void restore_line_position(Unit& unit, long line) {
    unit.rewind();
    std::string text;
    for (long n = 0; n < line && unit.next_line(text); ++n) {
    }
}

void close_datelim(DatedSeries& s) {
    if (s.nblock == 1) {
        s.datelim.col[1] = s.datelim.col[0];
    }
}

bool set_buffer_mode(DatedSeries& s) {
    // Example: NSTRDT 5 with nblock 10 becomes 10, cyclic, with nstr 10; NSTRDT 2 with nblock 10
    // stays 2 and streamed; NSTRDT 2 with nblock 2 becomes cyclic.
    if (s.NSTRDT >= 3) {
        s.NSTRDT = std::max(s.NSTRDT, s.nblock);
        s.lcycl = true;
    } else if (s.NSTRDT == 2) {
        s.lcycl = s.nblock <= 2;
    }
    s.NSTRDT = std::min(s.NSTRDT, s.nblock);
    // At least 2 slots, so a one-block buffer still has room for the two sentinels that fill
    // writes.
    s.nstr = std::max(2, s.NSTRDT);
    s.istr = 1;
    // The result is allocated's report on resizing strtim and strcol to 1..nstr.
    return allocated([&] {
        s.strtim.resize({Extent{1, s.nstr}}, 0.0);
        s.strcol.resize({Extent{1, s.nstr}}, 0);
    });
}

void reset_buffer(DatedSeries& s, int nstrdt) {
    s.NSTRDT = nstrdt;
    // nstr 0 makes the next locate skip the buffer search and, unless the buffer is cyclic, set up
    // the blocks before filling.
    s.nstr = 0;
    s.istr = 1;
    s.lcycl = false;
}

bool locate(Calendar& cal, Unit& unit, int iunmsg, double t, const SeriesNames& names,
            SeriesBlocks& blocks, DatedSeries& s, int& k, int& ierr) {
    ierr = 0;
    k = 0;
    // Searching from istr, the last bracket, is enough while time moves forward; an earlier t
    // falls through to fill or rotation.
    if (s.istr <= s.nstr) {
        k = lookup(s, s.istr, t);
        if (brackets(s, k)) {
            s.istr = k;
            return true;
        }
    }
    if (!s.lcycl) {
        if (s.nstr == 0 && !blocks.set_up(ierr)) {
            return false;
        }
        const int filled = fill(cal, unit, iunmsg, t, names, blocks, s, k, ierr);
        if (filled < 0) {
            return false;
        }
        if (filled > 0) {
            s.istr = k;
            return true;
        }
    }
    // Up to NCYCL rotations, each moving the window one period towards t.
    for (int r = 1; r <= s.NCYCL; ++r) {
        if (k < 1) {
            // The window moves back by one period: every entry but the first one period
            // earlier, the old first entry last.
            const double first_time = s.strtim(1);
            const int first_col = s.strcol(1);
            // Example: times 10, 20, 30, a period that adds 30, and t = 5 give -10, 0, 10, so k =
            // 2.
            for (int j = 1; j <= s.nstr - 1; ++j) {
                s.strtim(j) = shifted(cal, s, s.strtim(j + 1), -1.0);
                s.strcol(j) = s.strcol(j + 1);
            }
            s.strtim(s.nstr) = first_time;
            s.strcol(s.nstr) = first_col;
        } else {
            const double last_time = s.strtim(s.nstr);
            const int last_col = s.strcol(s.nstr);
            // Example: times 10, 20, 30, a period that adds 30, and t = 35 give 30, 40, 50, so k =
            // 1; each column moves with its time.
            for (int j = s.nstr; j >= 2; --j) {
                s.strtim(j) = shifted(cal, s, s.strtim(j - 1), 1.0);
                s.strcol(j) = s.strcol(j - 1);
            }
            s.strtim(1) = last_time;
            s.strcol(1) = last_col;
        }
        k = lookup(s, 1, t);
        if (brackets(s, k)) {
            s.istr = k;
            return true;
        }
    }
    program_error("-2-", names);
}

Bracket bracket_at(const DatedSeries& s, int k, double t) {
    // Example: times 10 and 20 with t = 15 give a weight of 0.5 between columns strcol(k) and
    // strcol(k + 1).
    return {s.strcol(k), s.strcol(k + 1), (t - s.strtim(k)) / (s.strtim(k + 1) - s.strtim(k))};
}

void read_keyed_record(DataLine& line, const DatedSeries& s, KeyedRecord& rec) {
    read_date_items(line, s, rec.date);
    line >> rec.bid >> rec.pid >> rec.value;
}

bool same_date(const DatedSeries& s, const IntDateRecord& a, const IntDateRecord& b) {
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        if (a(k) != b(k)) {
            return false;
        }
    }
    return true;
}

std::vector<int> date_elements(const DatedSeries& s, const IntDateRecord& d) {
    std::vector<int> e;
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        e.push_back(d(k));
    }
    return e;
}

void report_file_fault(int iunmsg, const SeriesNames& names, long record, const Unit& unit,
                       const std::string& what) {
    // Written to iunmsg rather than standard output, and without stopping, unlike program_error.
    list_write(iunmsg, std::string("### program error -9801- (") + names.module + ")(" +
                           names.evaluation + ")");
    list_write(iunmsg, "line no. =", record);
    list_write(iunmsg, "file = " + unit.name());
    list_write(iunmsg, what);
}

void report_layout_mismatch(int iunmsg, const SeriesNames& names, long record, const Unit& unit) {
    report_file_fault(iunmsg, names, record, unit,
                      "it does not match the data checked at the start");
}

bool check_keyed_data(int iunmsg, Unit& unit, Calendar& cal, int nitem, const KeyedRules& rules,
                      DatedSeries& s) {
    if (!check_item_count(iunmsg, unit, s, nitem + 2, rules.data)) {
        return false;
    }
    const std::string data = rules.data;
    skip_header(unit);
    // Indexed by key 1..nkey; slot 0 is unused.
    std::vector<int> count(static_cast<std::size_t>(rules.nkey) + 1, 0);
    long record = 0;
    int block = 0;
    // far_past lets the first block pass the ascending check.
    double last_time = far_past;
    for (;;) {
        KeyedRecord first;
        long first_record = 0;
        long first_line = 0; // the line of the file where the block starts
        std::fill(count.begin(), count.end(), 0);
        // Each block is nkey consecutive rows; its first row sets the date and bid that all its
        // rows must share.
        for (int n = 1; n <= rules.nkey; ++n) {
            RecordLine r(unit, record);
            // An end of file is normal only before a block's first row and after at least one
            // block.
            if (r.line().at_end()) {
                if (n > 1) {
                    list_write(iunmsg, "### end of file : " + data + " data");
                    list_write(iunmsg, "file = " + unit.name());
                    return false;
                }
                if (block == 0) {
                    write_where(iunmsg, unit.name(), 0, "no data line");
                    list_write(iunmsg, "### error : lack of " + data + " data");
                    return false;
                }
                // nblock is the count of complete blocks read.
                s.nblock = block;
                close_datelim(s);
                return true;
            }
            KeyedRecord rec;
            read_keyed_record(r.line(), s, rec);
            if (!r.line().ok()) {
                report_bad_record(iunmsg, "### read error : " + data + " data", record, r.line());
                return false;
            }
            if (n == 1) {
                first = rec;
                first_record = record;
                first_line = r.line().line_number();
            }
            // row gives 0 for a PID that is no key.
            const int key = rules.keys->row(rec.pid);
            if (key == 0) {
                write_where(iunmsg, unit.name(), r.line().line_number(), "PID =", rec.pid,
                            "is no patch of the Patch data");
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "PID in " + data + " data =", rec.pid);
                list_write(iunmsg, "it is not defined in Patch data");
                return false;
            }
            if (!same_date(s, rec.date, first.date)) {
                // A block holds one row per key: a row of another date inside it most often
                // means that a row of the block is missing.
                write_where(iunmsg, unit.name(), r.line().line_number(), "a row of date",
                            date_elements(s, rec.date), "inside the block of date",
                            date_elements(s, first.date), "that starts at line", first_line,
                            "and holds only", n - 1, "of its", rules.nkey, "rows (one per PID)");
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "date in " + data + " data =", date_elements(s, rec.date));
                list_write(iunmsg, "it must be = ", date_elements(s, first.date));
                list_write(iunmsg, "line no. =", record);
                return false;
            }
            if (rec.bid != first.bid) {
                write_where(iunmsg, unit.name(), r.line().line_number(), "bid =", rec.bid,
                            "but bid =", first.bid, "in the block's first row at line", first_line);
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "bid in " + data + " data =", rec.bid);
                list_write(iunmsg, "it must be = ", first.bid);
                list_write(iunmsg, "line no. =", record);
                return false;
            }
            if (rules.bad_value(rec.value)) {
                write_where(iunmsg, unit.name(), r.line().line_number(), rules.value_line,
                            rec.value);
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, rules.value_line, rec.value);
                list_write(iunmsg, rules.value_rule);
                list_write(iunmsg, "line no. =", record);
                return false;
            }
            // In a block of nkey rows, a key seen twice leaves another key at 0.
            ++count[static_cast<std::size_t>(key)];
        }
        ++block;
        // Order faults cite the first row's line or the block's number, as the rules ask.
        const NumberedLine ascending = rules.ascending == BlockNumbering::first_record
                                           ? NumberedLine{"line no. =", first_record}
                                           : NumberedLine{"time no. =", block};
        if (!check_block_date(iunmsg, cal, first.date, block, unit.name(), first_line, rules.data,
                              ascending, {"time no. =", block}, s, last_time)) {
            return false;
        }
        // The first key found faulty is reported; since nkey rows cover nkey keys, a missing key
        // always comes with a duplicate, which is reported even when report_missing is off.
        for (int i = 1; i <= rules.nkey; ++i) {
            const int c = count[static_cast<std::size_t>(i)];
            const char* what = nullptr;
            if (c == 0 && rules.report_missing) {
                what = "lack of data for this PID";
            } else if (c > 1) {
                what = "duplicated data for this PID";
            }
            if (what != nullptr) {
                write_where(iunmsg, unit.name(), first_line, "the block of date",
                            date_elements(s, first.date), "has", c, "rows of PID",
                            rules.key_pid(i));
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "PID in " + data + " data =", rules.key_pid(i));
                list_write(iunmsg, what);
                list_write(iunmsg, "time no. =", block);
                return false;
            }
        }
    }
}

} // namespace ut::tsrf_dated_series
