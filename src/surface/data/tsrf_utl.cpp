/*
 * Line-level helpers shared by the surface-model readers. The counts rewind a unit and read it
 * through. DataLine takes one line of a unit into a one-line text source, so a list-directed read
 * cannot reach the next line; next_data_line builds these and passes over blank lines when asked.
 * The reports write the place of an unreadable line or the first failed range check.
 * find_repeated_key finds a duplicate through IdIndex, a map from each key to its first row, and
 * tsrf_utl_bitrdt packs fractions into bit planes of integer words and unpacks them.
 */
#include "surface/data/tsrf_utl.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"

#include <cmath>

namespace ut {

// For example, a header followed by three lines, blank or not, gives 3; an empty file or a file
// with only a header gives 0.
void tsrf_utl_count_records(int unit, int& count) {
    Unit& u = io().at(unit);
    u.rewind();
    std::string line;
    int lines = 0;
    while (u.next_line(line)) {
        ++lines;
    }
    count = lines > 1 ? lines - 1 : 0;
}

// Unlike tsrf_utl_count_records, a line of only blanks, tabs or carriage returns is not counted.
// The first line is skipped as the header whatever it holds.
int tsrf_utl_count_data_lines(Unit& u) {
    u.rewind();
    std::string line;
    int count = 0;
    bool header = true;
    while (u.next_line(line)) {
        if (!header && line.find_first_not_of(" \t\r") != std::string::npos) {
            ++count;
        }
        header = false;
    }
    return count;
}

// A single pass: a value below the current minimum cannot also be above the maximum, so the else
// if misses nothing. For example, 4, 2, 9 give 2 and 9.
void tsrf_utl_minmax_int(View<const int, 1> values, int n, int& vmin, int& vmax) {
    if (n <= 0) {
        vmin = 1;
        vmax = 1;
        return;
    }
    vmin = values(1);
    vmax = values(1);
    for (int i = 2; i <= n; ++i) {
        if (values(i) < vmin) {
            vmin = values(i);
        } else if (values(i) > vmax) {
            vmax = values(i);
        }
    }
}

// Hands out its one line once and then reports an end, so a read that asks for more items than the
// line holds meets an end of file instead of reading on.
bool DataLine::OneLine::next_line(std::string& line) {
    if (taken_) {
        return false;
    }
    taken_ = true;
    line = text_;
    return true;
}

// The line number is the unit's number after the read; at the end of a 10-line file the missing
// line is numbered 11.
DataLine::OneLine DataLine::take_line(Unit& unit, bool& at_end) {
    std::string text;
    at_end = !unit.next_line(text);
    // A line missing at the end of the file is the one after the last that exists.
    return OneLine(at_end ? std::string() : text, unit.name(),
                   at_end ? unit.current_line() + 1 : unit.current_line());
}

// at_end_ is declared before source_, so its default of false is in place before take_line sets
// it. source_ is built before in_, which reads from it.
DataLine::DataLine(Unit& unit) : source_(take_line(unit, at_end_)), in_(source_, OnError::report) {}

bool next_data_line(Unit& unit, std::optional<DataLine>& line, BlankLines blanks) {
    for (;;) {
        // reset drops the previous line and emplace builds the next one in place, since DataLine
        // can be neither copied nor assigned.
        line.reset();
        line.emplace(unit);
        if (line->at_end()) {
            return false;
        }
        if (blanks == BlankLines::record || !line->blank()) {
            return true;
        }
    }
}

// Reasons in order of precedence: the end of the file, a negative iostat (the line ran out of
// values), a positive iostat (a read error), then fewer items filled than asked for.
std::string DataLine::why() const {
    if (at_end_) {
        return "the file ends before it";
    }
    if (in_.iostat() < 0) {
        return "it holds fewer than " + std::to_string(asked_) + " values";
    }
    if (in_.iostat() > 0) {
        // The reader's report names the file and the line, which the caller's report gives
        // already: keep what was expected and found.
        const std::string head = input_error_text(source_.name(), source_.current_line(), "");
        const std::string& msg = in_.message();
        // A message that starts with the file-and-line head from input_error_text is returned
        // without that head; any other message is kept whole.
        return msg.compare(0, head.size(), head) == 0 ? msg.substr(head.size()) : msg;
    }
    if (in_.filled() < asked_) {
        return "it holds an empty value or a slash among its " + std::to_string(asked_) + " values";
    }
    return {};
}

void write_data_place(int iunmsg, std::string_view caption, long line, std::string_view file) {
    list_write(iunmsg, "line no. in " + std::string(caption) + " data =", line);
    list_write(iunmsg, "file = " + std::string(file));
}

void report_unreadable_line(int iunmsg, std::string_view caption, const DataLine& line) {
    list_write(iunmsg, "### error : data error");
    write_data_place(iunmsg, caption, line.line_number(), line.file_name());
    list_write(iunmsg, "it cannot be read : " + line.why());
}

// IdIndex keeps the first row of each key, so the first nonzero return from insert gives the
// earlier row. For example, keys 4, 8, 4 give first_row 1 and second_row 3. On false both outputs
// are left untouched.
bool find_repeated_key(View<const int, 1> keys, int n, int& first_row, int& second_row) {
    IdIndex rows;
    for (int m = 1; m <= n; ++m) {
        const int first = rows.insert(keys(m), m);
        if (first != 0) {
            first_row = first;
            second_row = m;
            return true;
        }
    }
    return false;
}

namespace {

// The first failing check of the list; null when none fails.
const ValueCheck* first_failed(std::initializer_list<ValueCheck> checks) {
    // The pointer returned points into the list's backing array, which lives only as long as the
    // caller's argument, so it is used only inside the report call.
    for (const ValueCheck& c : checks) {
        if (c.bad) {
            return &c;
        }
    }
    return nullptr;
}

void report_check(int iunmsg, const ValueCheck& c) {
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, c.key, c.value);
    list_write(iunmsg, c.rule);
}

} // namespace

bool report_first_failed_check(int iunmsg, std::initializer_list<ValueCheck> checks) {
    const ValueCheck* c = first_failed(checks);
    if (c != nullptr) {
        report_check(iunmsg, *c);
    }
    return c != nullptr;
}

bool report_first_failed_check(int iunmsg, const GroupWhere& at,
                               std::initializer_list<ValueCheck> checks) {
    const ValueCheck* c = first_failed(checks);
    if (c != nullptr) {
        // The where line names the namelist key that group_key_of_label derives from the check's
        // label.
        write_where(iunmsg, at, group_key_of_label(c->key), c->value);
        report_check(iunmsg, *c);
    }
    return c != nullptr;
}

bool report_first_failed_check(int iunmsg, const DataLine& line,
                               std::initializer_list<ValueCheck> checks) {
    const ValueCheck* c = first_failed(checks);
    if (c != nullptr) {
        write_where(iunmsg, line.file_name(), line.line_number(), c->key, c->value);
        report_check(iunmsg, *c);
    }
    return c != nullptr;
}

// try_emplace leaves an existing entry untouched, so the first row given for a key is the one
// kept.
int IdIndex::insert(int key, int row) {
    const auto [it, inserted] = rows_.try_emplace(key, row);
    return inserted ? 0 : it->second;
}

// 0 stands for no row, which is why the rows given to insert must be 1 or more.
int IdIndex::row(int key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? 0 : it->second;
}

void tsrf_utl_bitrdt(int direction, int n, int m, int nbit, int item, View<int, 2> words,
                     View<float, 1> fractions) {
    // Keeping nbit and item at 30 or below keeps the level count and the item's bit 1 << (item -
    // 1) within a positive int.
    if (nbit > 30 || item < 1 || item > 30) {
        list_write(unit_stdout, "### program error -1- (tsrf_utl_bitrdt)");
        stop_plain();
    }
    // For example, nbit 4 gives 15 levels. A fraction of 0.6 packs to level 9 (binary 1001), which
    // sets the item's bit in words 1 and 4. Unpacking gives 9 / 15 = 0.6.
    const double levels = std::ldexp(1.0, nbit) - 1.0;
    const int bit = 1 << (item - 1);
    if (direction < 0) {
        for (int i = 1; i <= m; ++i) {
            long q = std::lround(static_cast<double>(fractions(i)) * levels);
            for (int l = 1; l <= nbit; ++l) {
                // The bit is added, not or-ed in, so the item's bit must be 0 beforehand, or the
                // sum carries into other items.
                words(i, l) += static_cast<int>(q % 2) * bit;
                q /= 2;
            }
        }
        return;
    }
    // Rows m+1..n get 0 here and are not touched by the loop below.
    for (int i = 1; i <= n; ++i) {
        fractions(i) = 0.0F;
    }
    for (int i = 1; i <= m; ++i) {
        long r = 0;
        for (int l = 1; l <= nbit; ++l) {
            // (words(i, l) / bit) % 2 takes bit item - 1 of word l, which becomes bit l - 1 of the
            // level.
            r += static_cast<long>((words(i, l) / bit) % 2) << (l - 1);
        }
        fractions(i) = static_cast<float>(r) / static_cast<float>(levels);
    }
}

} // namespace ut
