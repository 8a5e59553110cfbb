// Value scanning shared by the free-format reader (listin) and the namelist reader: value
// separators, r*value repeats, empty values, quoted texts, the ending slash, and the
// conversion of a value text to an integer, a real, a logical or a text. Internal to the
// two readers.
#pragma once

#include "common/text_source.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace ut::list_scan {

enum class Kind {
    value,       // a value to convert
    null,        // an empty value: the item stays unchanged
    slash,       // a slash: the read (or the group) ends
    end_of_file, // the source ended first
    bad,         // a malformed value (text stuck to a closing quote, zero repeat count)
};

struct Value {
    Kind kind = Kind::null;
    std::string text; // the value, quotes removed and doubled quotes undone
    std::string raw;  // the value as it stood in the line, for reports
    bool quoted = false;
    long line = 0; // line of the source the value started on
};

// Scans values from successive lines of a source. Scanning starts on the next line of the
// source: the first value fetches it. A line end separates values like a blank.
class Scanner {
public:
    // With `comments`, '!' outside quotes starts a comment to the end of the line.
    explicit Scanner(TextSource& src, bool comments = false);

    TextSource& source() const { return src_; }

    // Reads the next line of the source and scans from its start; false at the end of the
    // source.
    bool next_line();
    // True once a line has been read.
    bool has_line() const { return have_line_; }
    const std::string& line() const { return line_; }
    std::size_t pos() const { return pos_; }
    void set_pos(std::size_t p) { pos_ = p; }

    // Moves past blanks, line ends and comments to the next character that matters; false
    // at the end of the source.
    bool skip_blanks();
    // As skip_blanks, and also past the comma that separates the last value from the next
    // one (a further comma is then an empty value).
    bool skip_separator();

    // The next value (after the rest of a pending repeat).
    Value next();

    // Starts a fresh list of values (after "KEY =" in a namelist): a comma first is then an
    // empty value, and a pending repeat is dropped.
    void start_values();
    bool repeat_pending() const { return repeat_left_ > 0; }

    bool is_blank(char c) const { return c == ' ' || c == '\t' || c == '\r'; }
    // A character that ends an unquoted value.
    bool ends_value(char c) const;

private:
    Value scan_value();
    Value end_of_file() const;

    TextSource& src_;
    bool comments_;
    std::string line_;
    std::size_t pos_ = 0;
    bool have_line_ = false;
    bool at_end_ = false;
    bool after_value_ = false; // a value was taken since the last separating comma
    int repeat_left_ = 0;
    Value repeat_;
};

// Conversions of a value; false when the value is not of the kind asked for. Numbers and
// logicals must not be quoted.
bool convert(const Value& v, int& out);
bool convert(const Value& v, long long& out);
bool convert(const Value& v, double& out);
bool convert(const Value& v, float& out);
bool convert(const Value& v, bool& out);
// A text of at most `len` characters: cut if longer, trailing blanks dropped. With
// len == npos the text is taken as it stands.
bool convert(const Value& v, std::string& out, std::size_t len = std::string::npos);

// What an item of each kind expects, for reports ("an integer", ...).
template <typename T> constexpr const char* expected_name() {
    if constexpr (std::is_same_v<T, bool>) {
        return "a logical value";
    } else if constexpr (std::is_integral_v<T>) {
        return "an integer";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "a real number";
    } else {
        return "a text";
    }
}

// `expected an integer, found "1.5e"`, or `... found the end of the file`.
std::string expected_found(std::string_view expected, const Value& v);

// An optional sign and digits only.
bool to_integer(std::string_view s, long long& v);

// Cuts a text to `len` characters and drops its trailing blanks.
std::string cut_text(std::string s, std::size_t len);

} // namespace ut::list_scan
