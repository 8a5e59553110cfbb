/*
 * Reads free-format values for one read at a time. Scanner walks the lines of a TextSource and
 * hands out one Value per call: a value, an empty value, a slash, a bad item or the end of the
 * file. It keeps its place in the current line, whether a value was just read (so that the next
 * comma is only its separator) and any pending repeats. The convert functions turn a Value's text
 * into an integer, real, logical or text. ListInput takes each item by asking the scanner for a
 * value and converting it. On failure it either stops the program or records a status, after which
 * later items stay unchanged.
 */
#include "common/listin.hpp"

#include "common/list_scan.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace ut {

namespace list_scan {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Splits an optional sign off `s`; false when nothing is left or a second sign follows.
bool split_sign(std::string_view& s, bool& negative) {
    // The flag is reset first so callers always get a defined sign. "-5" leaves "5" with negative
    // true; "+" leaves nothing and fails; "+-3" fails at the second sign.
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    return !s.empty() && s.front() != '+' && s.front() != '-';
}

template <typename F> bool to_floating(std::string_view s, F& v) {
    bool negative = false;
    if (!split_sign(s, negative)) {
        return false;
    }
    // The d exponent letter of double precision constants reads as e.
    std::string t(s);
    // Every d or D is replaced, wherever it stands: "2.5d0" becomes "2.5e0", while "1d2d" becomes
    // "1e2e" and is still refused below.
    for (char& c : t) {
        if (c == 'd' || c == 'D') {
            c = 'e';
        }
    }
    F x{};
    // from_chars takes no leading '+', which is why the sign was split off first. Overflow sets an
    // error code, so "1e999" is refused.
    const auto res = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
    // Requiring the whole text to be used refuses trailing characters such as "1.5x".
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
        return false;
    }
    // No input of the system means anything as "NaN" or "Infinity": such a value would change
    // results without a word, so it is not a real number here.
    if (!std::isfinite(x)) {
        return false;
    }
    // The sign is applied after parsing, so "-0" gives negative zero.
    v = negative ? -x : x;
    return true;
}

} // namespace

Scanner::Scanner(TextSource& src, bool comments) : src_(src), comments_(comments) {}

// Once the source is exhausted, at_end_ stays set and no further line is read. line_ is cleared so
// that index checks against its size see an empty line. have_line_ records that the read has
// touched a line, which finish() relies on.
bool Scanner::next_line() {
    pos_ = 0;
    if (at_end_ || !src_.next_line(line_)) {
        at_end_ = true;
        line_.clear();
        return false;
    }
    have_line_ = true;
    return true;
}

bool Scanner::ends_value(char c) const {
    return is_blank(c) || c == ',' || c == '/' || (comments_ && c == '!');
}

// Passes over blanks, blank lines and (with comments on) the rest of a line from '!'. On true,
// pos_ sits on a character that can start an item; false only at the end of the source.
bool Scanner::skip_blanks() {
    while (!at_end_) {
        while (pos_ < line_.size() && is_blank(line_[pos_])) {
            ++pos_;
        }
        if (pos_ < line_.size() && !(comments_ && line_[pos_] == '!')) {
            return true;
        }
        next_line();
    }
    return false;
}

// Consumes at most one comma, and only one that follows a value: in "1 , 2", after 1 it stops on
// "2".
bool Scanner::skip_separator() {
    if (!skip_blanks()) {
        return false;
    }
    if (after_value_ && line_[pos_] == ',') {
        ++pos_;
        after_value_ = false;
        return skip_blanks();
    }
    return true;
}

void Scanner::start_values() {
    after_value_ = false;
    repeat_left_ = 0;
}

Value Scanner::end_of_file() const {
    Value v;
    v.kind = Kind::end_of_file;
    v.line = src_.current_line();
    return v;
}

// Pending repeats are served before anything is read. In "1,,2" the first comma only ends 1, the
// second yields an empty value, then 2 follows; a comma at the start of a read is an empty value
// at once.
Value Scanner::next() {
    if (repeat_left_ > 0) {
        --repeat_left_;
        return repeat_;
    }
    for (;;) {
        if (!skip_blanks()) {
            return end_of_file();
        }
        const char c = line_[pos_];
        if (c == ',') {
            ++pos_;
            if (after_value_) {
                // The comma that ends the value before.
                after_value_ = false;
                continue;
            }
            Value v;
            v.kind = Kind::null;
            v.line = src_.current_line();
            return v;
        }
        if (c == '/') {
            ++pos_;
            Value v;
            v.kind = Kind::slash;
            v.line = src_.current_line();
            return v;
        }
        break;
    }
    // Set before the value is scanned so that a comma right after it is taken as its separator,
    // not as an empty value.
    after_value_ = true;

    // r*value or r* (r empty values).
    std::size_t p = pos_;
    while (p < line_.size() && is_digit(line_[p])) {
        ++p;
    }
    // A repeat needs digits directly followed by '*': "3*7" repeats, while "3 *7", "*7" and "12"
    // are scanned as plain values.
    if (p == pos_ || p >= line_.size() || line_[p] != '*') {
        return scan_value();
    }
    // The count and line are copied before scan_value, which may move to a later line for a quoted
    // text and replace line_.
    const std::string count = line_.substr(pos_, p - pos_);
    const long line = src_.current_line();
    pos_ = p + 1;
    Value v;
    // "r*" followed by a separator or the line end stands for r empty values.
    if (pos_ >= line_.size() || ends_value(line_[pos_])) {
        v.kind = Kind::null;
        v.line = line;
    } else {
        v = scan_value();
    }
    int r = 0;
    const auto res = std::from_chars(count.data(), count.data() + count.size(), r);
    // "0*5" or a count too large for int, such as "99999999999*", makes a bad item whose raw text
    // shows the count as typed.
    if (res.ec != std::errc() || r < 1) {
        v.kind = Kind::bad;
        v.raw = count + "*" + v.raw;
        v.line = line;
        return v;
    }
    // Only values and empty values are repeated; a bad item or end of file is returned once. This
    // call returns the first copy, so "3*7" leaves two more 7s pending.
    if (v.kind == Kind::value || v.kind == Kind::null) {
        repeat_ = v;
        repeat_left_ = r - 1;
    }
    return v;
}

Value Scanner::scan_value() {
    Value v;
    v.kind = Kind::value;
    v.line = src_.current_line();
    const char q = line_[pos_];
    if (q != '\'' && q != '"') {
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !ends_value(line_[pos_])) {
            ++pos_;
        }
        v.text = line_.substr(start, pos_ - start);
        v.raw = v.text;
        return v;
    }

    v.quoted = true;
    v.raw += q;
    ++pos_;
    for (;;) {
        if (pos_ >= line_.size()) {
            // A quoted text goes on over the line end.
            if (!next_line()) {
                return end_of_file();
            }
            continue;
        }
        const char c = line_[pos_];
        if (c == q) {
            // A doubled quote counts only within one line; a quote at the very end of a line
            // closes the text. 'it''s' gives text it's and raw 'it''s'.
            if (pos_ + 1 < line_.size() && line_[pos_ + 1] == q) {
                v.text += q;
                v.raw.append(2, q);
                pos_ += 2;
                continue;
            }
            v.raw += q;
            ++pos_;
            break;
        }
        v.text += c;
        v.raw += c;
        ++pos_;
    }
    // 'ab'cd becomes one bad item with raw 'ab'cd; a separator right after the quote leaves the
    // value good.
    if (pos_ < line_.size() && !ends_value(line_[pos_])) {
        // Something stuck to the closing quote.
        while (pos_ < line_.size() && !ends_value(line_[pos_])) {
            v.raw += line_[pos_++];
        }
        v.kind = Kind::bad;
    }
    return v;
}

// Only a sign and digits pass, so "1.0" and "1e3" are refused. The sign is put back for
// from_chars, so "+42" is parsed as "42", and values beyond long long fail.
bool to_integer(std::string_view s, long long& v) {
    bool negative = false;
    if (!split_sign(s, negative)) {
        return false;
    }
    for (const char c : s) {
        if (!is_digit(c)) {
            return false;
        }
    }
    std::string t = negative ? "-" : "";
    t.append(s);
    long long x = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), x);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
        return false;
    }
    v = x;
    return true;
}

// A quoted "5" is text, not a number, and is refused.
bool convert(const Value& v, long long& out) {
    return v.kind == Kind::value && !v.quoted && to_integer(v.text, out);
}

bool convert(const Value& v, int& out) {
    long long x = 0;
    // Read as long long first, so "3000000000" parses but fails the int range check.
    if (!convert(v, x) || x < INT_MIN || x > INT_MAX) {
        return false;
    }
    out = static_cast<int>(x);
    return true;
}

bool convert(const Value& v, double& out) {
    return v.kind == Kind::value && !v.quoted && to_floating(v.text, out);
}

bool convert(const Value& v, float& out) {
    // Parsed as float itself, so a value beyond float's range is refused rather than narrowed.
    return v.kind == Kind::value && !v.quoted && to_floating(v.text, out);
}

bool convert(const Value& v, bool& out) {
    if (v.kind != Kind::value || v.quoted) {
        return false;
    }
    std::size_t i = 0;
    // Only the first letter after an optional point decides: ".true." and "tomato" give true,
    // while "." or ".x" are refused.
    if (i < v.text.size() && v.text[i] == '.') {
        ++i;
    }
    if (i >= v.text.size()) {
        return false;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(v.text[i])));
    if (c != 't' && c != 'f') {
        return false;
    }
    out = c == 't';
    return true;
}

bool convert(const Value& v, std::string& out, std::size_t len) {
    if (v.kind != Kind::value) {
        return false;
    }
    // Quoted and unquoted values are both accepted; with no limit the text is kept whole, trailing
    // blanks included.
    out = len == std::string::npos ? v.text : cut_text(v.text, len);
    return true;
}

std::string expected_found(std::string_view expected, const Value& v) {
    std::string s = "expected ";
    s.append(expected);
    if (v.kind == Kind::end_of_file) {
        return s + ", found the end of the file";
    }
    // The raw text shows the item as typed, quotes included: expected integer, found "'5'".
    return s + ", found \"" + v.raw + "\"";
}

std::string cut_text(std::string s, std::size_t len) {
    if (s.size() > len) {
        s.resize(len);
    }
    return trim_right(s);
}

} // namespace list_scan

ListInput::ListInput(TextSource& src, OnError mode) : scan_(src), mode_(mode) {}

ListInput::~ListInput() {
    finish();
}

// Repeated calls do nothing. A read that never reached a line still consumes one; if the source is
// already exhausted, that counts as end of file (status -1). An earlier failure skips this step.
void ListInput::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (!scan_.has_line() && iostat_ == 0 && !scan_.next_line()) {
        // A read that took no value still passes over one line.
        fail(-1, scan_.source().current_line(), "expected a line, found the end of the file");
    }
}

// In stop mode input_error ends the program before anything is recorded. In report mode the
// nonzero iostat_ makes next_value refuse every later item.
void ListInput::fail(int status, long line, const std::string& what) {
    const std::string name = scan_.source().source_name();
    if (mode_ == OnError::stop) {
        input_error(name, line, what);
    }
    iostat_ = status;
    message_ = input_error_text(name, line, what);
    fail_line_ = line;
    fail_what_ = what;
}

// Uses the line and text recorded by fail, so it reports only what a report-mode failure left
// behind.
void ListInput::stop_with_report() const {
    input_error(scan_.source().source_name(), fail_line_, fail_what_);
}

// A finished, ended or failed read returns before the scanner is touched, so no further input is
// consumed. An empty value returns false without failing, leaving the item unchanged.
bool ListInput::next_value(list_scan::Value& value, const char* expected) {
    if (finished_ || terminated_ || iostat_ != 0) {
        return false;
    }
    value = scan_.next();
    switch (value.kind) {
    case list_scan::Kind::value:
        return true;
    case list_scan::Kind::null:
        return false;
    case list_scan::Kind::slash:
        terminated_ = true;
        return false;
    case list_scan::Kind::end_of_file:
        fail(-1, value.line, list_scan::expected_found(expected, value));
        return false;
    case list_scan::Kind::bad:
        fail(1, value.line, list_scan::expected_found(expected, value));
        return false;
    }
    return false;
}

// The value is consumed even when its conversion fails. filled_ counts only converted items, and a
// refused conversion has status 1 with the same expected name.
template <typename T> ListInput& ListInput::take(T& v, std::size_t len) {
    constexpr const char* expected = list_scan::expected_name<T>();
    list_scan::Value value;
    if (!next_value(value, expected)) {
        return *this;
    }
    bool good = false;
    if constexpr (std::is_same_v<T, std::string>) {
        good = list_scan::convert(value, v, len);
    } else {
        good = list_scan::convert(value, v);
    }
    if (!good) {
        fail(1, value.line, list_scan::expected_found(expected, value));
        return *this;
    }
    ++filled_;
    return *this;
}

ListInput& ListInput::operator>>(int& v) {
    return take(v);
}
ListInput& ListInput::operator>>(long long& v) {
    return take(v);
}
ListInput& ListInput::operator>>(double& v) {
    return take(v);
}
ListInput& ListInput::operator>>(float& v) {
    return take(v);
}
ListInput& ListInput::operator>>(bool& v) {
    return take(v);
}
ListInput& ListInput::operator>>(std::string& v) {
    return take(v);
}
ListInput& ListInput::text(std::string& v, std::size_t len) {
    return take(v, len);
}

} // namespace ut
