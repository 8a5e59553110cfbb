// Small utilities that the data readers of the surface model (and of the tree canopy) share:
// the record count of a data file, the range of an integer list, the values of one data line,
// and the rows of sparse integer keys.
#pragma once

#include "common/array.hpp"
#include "common/listin.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"

#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ut {

// Number of records of the open text file on `unit` after its header line: the number of
// lines less one, 0 for a file of at most one line (blank lines count). The unit is rewound
// first and left at its end; callers rewind before reading the records.
void tsrf_utl_count_records(int unit, int& count);

// Number of data lines of an open text file: the lines after its header that hold more than
// blanks. The unit is rewound first and left at its end.
int tsrf_utl_count_data_lines(Unit& u);

// Smallest and largest of values(1..n); both 1 when n <= 0.
void tsrf_utl_minmax_int(View<const int, 1> values, int n, int& vmin, int& vmax);

// One data line of a text file, read list-directed but from that line alone: every item asked
// for must receive a value from it. A short line, an empty value or a slash is a fault of the
// line, so that no item keeps a value from elsewhere.
//
//   DataLine line(unit);
//   if (line.at_end()) ...;
//   line >> pid >> area;
//   if (!line.ok()) { report_unreadable_line(iunmsg, "Patch", line); ... }
class DataLine {
public:
    // Reads the next line of the unit.
    explicit DataLine(Unit& unit);
    DataLine(const DataLine&) = delete;
    DataLine& operator=(const DataLine&) = delete;

    // True when the file had no line left.
    bool at_end() const { return at_end_; }
    // True when the line holds nothing but blanks (free-format reads pass over such lines).
    bool blank() const { return source_.text().find_first_not_of(" \t") == std::string::npos; }
    // Number of the line in its file (at the end of the file, the number the missing line
    // would have), and the file's name.
    long line_number() const { return source_.current_line(); }
    const std::string& file_name() const { return source_.name(); }
    const std::string& text() const { return source_.text(); }

    template <typename T> DataLine& operator>>(T& v) {
        ++asked_;
        in_ >> v;
        return *this;
    }

    // True when every item asked for so far received a value from the line.
    bool ok() const { return !at_end_ && in_.ok() && in_.filled() == asked_; }
    // What is wrong with the line, for the report (empty when ok()).
    std::string why() const;

private:
    // The one line as a text source that names its file and its line number.
    class OneLine : public TextSource {
    public:
        OneLine(std::string text, std::string name, long number)
            : text_(std::move(text)), name_(std::move(name)), number_(number) {}
        bool next_line(std::string& line) override;
        std::string source_name() const override { return name_; }
        long current_line() const override { return number_; }
        const std::string& name() const { return name_; }
        const std::string& text() const { return text_; }

    private:
        std::string text_;
        std::string name_;
        long number_;
        bool taken_ = false;
    };
    static OneLine take_line(Unit& unit, bool& at_end);

    bool at_end_ = false;
    OneLine source_;
    ListInput in_;
    int asked_ = 0;
};

// What a reader makes of a data line that holds nothing but blanks.
enum class BlankLines {
    // Passed over, as a free-format read passes over it (MatEleProp, Building, the dated series
    // and the other files read to their end).
    skip,
    // A record like any other, which then cannot be read: the files whose records are counted
    // as their lines after the header, blank ones included (Patch, TreePatch, SurfProp).
    record,
};

// Reads the next data line of the unit into `line` (a line it held before is dropped), passing
// over blank lines with BlankLines::skip. False at the end of the file; `line` then holds the
// missing line (at_end(), the line number it would have).
bool next_data_line(Unit& unit, std::optional<DataLine>& line, BlankLines blanks);

// The two lines that say where a value of a data file stands, on the message unit: "line no.
// in <caption> data =" and the line number, "file = " and the file's name.
void write_data_place(int iunmsg, std::string_view caption, long line, std::string_view file);

// The report of a data line that cannot be read, on the message unit:
//   "### error : data error", "line no. in <caption> data =" and the line number, "file = " and
//   the file's name, "it cannot be read : " and what is wrong.
// The caller adds its trailer.
void report_unreadable_line(int iunmsg, std::string_view caption, const DataLine& line);

// The row of each key of a table whose integer keys may be sparse or far apart (patch ids,
// material keys, surface codes, building ids): a lookup whose size follows the number of keys,
// never their range.
class IdIndex {
public:
    // Enters `row` (>= 1) for `key` when the key is new and returns 0; a key met before keeps
    // its row, which is returned.
    int insert(int key, int row);
    // The row of `key`, 0 when no row has it.
    int row(int key) const;
    bool contains(int key) const { return row(key) != 0; }
    void clear() { rows_.clear(); }

private:
    std::unordered_map<int, int> rows_;
};

// Bit-plane packing of fractions 0..1 at 2^nbit - 1 levels: item c (1..30) of row i is held in
// bit c - 1 of the nbit words(i, 1..nbit), word l carrying bit l - 1 of the level, least
// significant first. direction < 0 packs: the level of fractions(i), the nearest whole number
// of fraction x (2^nbit - 1), is added into the words of rows 1..m (their bits of the item must
// be 0 beforehand); otherwise the levels of rows 1..m are unpacked into fractions (level over
// 2^nbit - 1), the rows m+1..n of fractions set to 0. words is (n, nbit), fractions (n). nbit
// above 30, or an item outside 1..30, stops the run ("### program error -1- (tsrf_utl_bitrdt)"
// on standard output).
void tsrf_utl_bitrdt(int direction, int n, int m, int nbit, int item, View<int, 2> words,
                     View<float, 1> fractions);

// Runs the allocations of `make`; false when the memory is not there, so that the caller
// reports "### error : allocation failed" instead of the program ending without a message.
template <typename Make> bool allocated(Make&& make) {
    try {
        make();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// The first key of keys(1..n) met twice: true with the rows of its first and second place.
bool find_repeated_key(View<const int, 1> keys, int n, int& first_row, int& second_row);

// One range check of an input value: `bad` when the value breaks the rule.
struct ValueCheck {
    bool bad;
    const char* key; // "dzg = "
    double value;
    const char* rule; // "it must be > 0"
};

// Reports the first failing check of the list, in order: "### error : data error", the key
// with the value, the rule. True when one failed (the caller adds its own lines).
bool report_first_failed_check(int iunmsg, std::initializer_list<ValueCheck> checks);

// The same, for the values of a namelist group, with a where line first that names the file,
// the group's line, the group and the key with the value ("dzg = " names the key DZG: a
// group's labels are its keys in lower case).
bool report_first_failed_check(int iunmsg, const GroupWhere& at,
                               std::initializer_list<ValueCheck> checks);

// The same, for the values of a data line, with a where line first that names the file, the
// line and the label with the value.
bool report_first_failed_check(int iunmsg, const DataLine& line,
                               std::initializer_list<ValueCheck> checks);

} // namespace ut
