/*
 * Reads one namelist group from a text source into variables registered beforehand, and writes the
 * group back in namelist form. Each item() call checks a key and its bounds and appends an Entry
 * holding a typed pointer to the caller's storage, so those variables must outlive every read and
 * echo. read() scans lines until one opens the group; read_items() then parses each key, its
 * optional subscripts and '=', turns the subscripts into a list of element offsets, and passes
 * each value from the list scanner to a typed conversion at the next offset. Failures record a
 * message through fail() and return a status; read_group() runs rewind, read, echo and report in
 * that order.
 */
#include "common/namelist.hpp"

#include "common/list_scan.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace ut {

namespace {

// Positive statuses of read(): 1 for malformed input or the end of the source inside the group, 2
// for a key that was never registered; -1, group absent, is returned as a literal.
constexpr int bad_data = 1;
constexpr int unknown_name = 2;

// The cast to unsigned char keeps characters with the high bit set inside the range std::toupper
// accepts.
char to_upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        c = to_upper(c);
    }
    return u;
}

bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Newline is not a blank here but carriage return is, so lines ending in CR LF scan the same as
// lines ending in LF.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t skip_blanks(const std::string& line, std::size_t p) {
    while (p < line.size() && is_blank(line[p])) {
        ++p;
    }
    return p;
}

std::size_t skip_name(const std::string& line, std::size_t p) {
    while (p < line.size() && is_name_char(line[p])) {
        ++p;
    }
    return p;
}

// True when `line` holds `word` at `p` (any case), followed by the line end or a character
// that cannot continue a name.
bool word_at(const std::string& line, std::size_t p, std::string_view word) {
    if (line.size() - p < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (to_upper(line[p + i]) != to_upper(word[i])) {
            return false;
        }
    }
    // The word must end at a name boundary, so "&ENDX" does not match "&end" and a group RUN is
    // not matched by "&RUNS".
    const std::size_t q = p + word.size();
    return q == line.size() || !is_name_char(line[q]);
}

// The position just after "&GROUP" when `line` opens the group, npos otherwise.
std::size_t group_start(const std::string& line, const std::string& group) {
    const std::size_t p = skip_blanks(line, 0);
    if (p >= line.size() || line[p] != '&' || !word_at(line, p + 1, group)) {
        return std::string::npos;
    }
    const std::size_t q = p + 1 + group.size();
    // After the name only a blank, '/', '!' or the line end may follow, so "&RUN(" or "&RUN=" does
    // not open the group.
    if (q < line.size() && !is_blank(line[q]) && line[q] != '/' && line[q] != '!') {
        return std::string::npos;
    }
    return q;
}

// True when `line` holds at `p` a name, an optional subscript and '=': the start of the next
// item of the group.
bool at_key(const std::string& line, std::size_t p) {
    // Decides only where one item's values stop: in "ARR(2) = 1, 2, FLAG = T" the scan of ARR's
    // values stops at FLAG. The subscript is skipped up to its first ')' without checking what it
    // holds.
    if (p >= line.size() || !is_alpha(line[p])) {
        return false;
    }
    p = skip_blanks(line, skip_name(line, p));
    if (p < line.size() && line[p] == '(') {
        p = line.find(')', p);
        if (p == std::string::npos) {
            return false;
        }
        p = skip_blanks(line, p + 1);
    }
    return p < line.size() && line[p] == '=';
}

// The text at `p` up to the next blank, for reports.
std::string word_from(const std::string& line, std::size_t p) {
    std::size_t q = p;
    while (q < line.size() && !is_blank(line[q])) {
        ++q;
    }
    return line.substr(p, q - p);
}

// Wraps the text in apostrophes and doubles each inner apostrophe, so it's becomes 'it''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'') {
            q += '\'';
        }
        q += c;
    }
    return q + "'";
}

// Registration mistakes are faults of the program, not of the input: they print the group and key
// to standard error and abort rather than returning a status.
[[noreturn]] void misuse(const std::string& group, const std::string& key, const char* what) {
    std::fprintf(stderr, "namelist &%s, name %s: %s\n", group.c_str(), key.c_str(), what);
    std::abort();
}

// One subscript of an item reference: an index, or a range lo:hi.
struct Subscript {
    // For a single index lo equals hi; range marks a lo:hi form even when both ends are equal.
    long long lo = 0;
    long long hi = 0;
    bool range = false;
};

// Only blanks and tabs are stripped; a part made only of them becomes the empty string.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Parses the text between the parentheses of "KEY(...)"; a missing end of a range takes the
// bound of its dimension. False when the text is not a list of indices and ranges.
bool parse_subscripts(std::string_view text, const std::vector<int>& lower,
                      const std::vector<int>& upper, std::vector<Subscript>& subs) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // d is the dimension this part belongs to, taken as the number of subscripts parsed so
        // far, so subs must arrive empty.
        const std::size_t d = subs.size();
        Subscript s;
        const auto colon = part.find(':');
        if (colon == std::string_view::npos) {
            if (!list_scan::to_integer(trim(part), s.lo)) {
                return false;
            }
            s.hi = s.lo;
        } else {
            s.range = true;
            const std::string lo = trim(part.substr(0, colon));
            const std::string hi = trim(part.substr(colon + 1));
            // Missing range ends take the dimension's bounds: with bounds 1..6, ":3" gives 1..3
            // and "4:" gives 4..6. A dimension beyond the declared ones defaults to 0; read_items
            // refuses the extra subscript later by its count check.
            s.lo = d < lower.size() ? lower[d] : 0;
            s.hi = d < upper.size() ? upper[d] : 0;
            if ((!lo.empty() && !list_scan::to_integer(lo, s.lo)) ||
                (!hi.empty() && !list_scan::to_integer(hi, s.hi))) {
                return false;
            }
        }
        subs.push_back(s);
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

} // namespace

// The group name is stored in upper case, so echo() writes it that way; group_start compares
// without regard to case anyway.
Namelist::Namelist(std::string group) : group_(upper(group)) {}

// Linear search by exact comparison, so the caller must pass the key already in upper case.
Namelist::Entry* Namelist::find(const std::string& upper_key) {
    for (auto& e : entries_) {
        if (e.key == upper_key) {
            return &e;
        }
    }
    return nullptr;
}

void Namelist::add(Entry e) {
    // A key must be a letter followed by letters, digits or underscores, the same shape read_items
    // scans in the input; any other key could never be named there.
    if (e.key.empty() || !is_alpha(e.key[0]) || skip_name(e.key, 0) != e.key.size()) {
        misuse(group_, e.key, "not a valid name");
    }
    if (find(e.key) != nullptr) {
        misuse(group_, e.key, "registered twice");
    }
    if (e.is_array) {
        // Default bounds: a lower bound of 1 and, for one dimension, the upper bound that makes
        // the extent equal the span size, so lower {0} with 6 elements gives upper {5}.
        if (e.lower.empty()) {
            e.lower = {1};
        }
        if (e.upper.empty()) {
            if (e.lower.size() != 1) {
                misuse(group_, e.key, "upper bounds missing");
            }
            e.upper = {e.lower[0] + static_cast<int>(e.count) - 1};
        }
        if (e.lower.size() != e.upper.size()) {
            misuse(group_, e.key, "lower and upper bounds differ in number");
        }
        // The product of the extents must equal the span size, with an empty or reversed extent
        // counting as 0; lower {1,1} with upper {3,2} needs 6 elements.
        std::size_t n = 1;
        for (std::size_t d = 0; d < e.lower.size(); ++d) {
            const int extent = e.upper[d] - e.lower[d] + 1;
            n *= extent > 0 ? static_cast<std::size_t>(extent) : 0;
        }
        if (n != e.count) {
            misuse(group_, e.key, "bounds do not match the number of elements");
        }
    }
    entries_.push_back(std::move(e));
}

Namelist& Namelist::item(const std::string& key, int& v) {
    // Entry fields in order: key, pointer, count, text length, lower bounds, upper bounds,
    // is_array; a scalar has count 1 and no bounds.
    add(Entry{upper(key), &v, 1, 0, {}, {}, false});
    return *this;
}

Namelist& Namelist::item(const std::string& key, double& v) {
    add(Entry{upper(key), &v, 1, 0, {}, {}, false});
    return *this;
}

Namelist& Namelist::item(const std::string& key, bool& v) {
    add(Entry{upper(key), &v, 1, 0, {}, {}, false});
    return *this;
}

Namelist& Namelist::item(const std::string& key, std::string& v, std::size_t len) {
    // len limits the text both when a value is converted on reading and when echo() cuts it for
    // writing.
    add(Entry{upper(key), &v, 1, len, {}, {}, false});
    return *this;
}

Namelist& Namelist::item(const std::string& key, std::span<int> v, std::vector<int> lower,
                         std::vector<int> upper_bounds) {
    add(Entry{upper(key), v.data(), v.size(), 0, std::move(lower), std::move(upper_bounds), true});
    return *this;
}

Namelist& Namelist::item(const std::string& key, std::span<double> v, std::vector<int> lower,
                         std::vector<int> upper_bounds) {
    add(Entry{upper(key), v.data(), v.size(), 0, std::move(lower), std::move(upper_bounds), true});
    return *this;
}

Namelist& Namelist::item(const std::string& key, std::span<bool> v, std::vector<int> lower,
                         std::vector<int> upper_bounds) {
    add(Entry{upper(key), v.data(), v.size(), 0, std::move(lower), std::move(upper_bounds), true});
    return *this;
}

Namelist& Namelist::item(const std::string& key, std::span<std::string> v, std::size_t len,
                         std::vector<int> lower, std::vector<int> upper_bounds) {
    add(Entry{upper(key), v.data(), v.size(), len, std::move(lower), std::move(upper_bounds),
              true});
    return *this;
}

int Namelist::fail(int status, const TextSource& src, long line, const std::string& what) {
    message_ = "file \"" + src.source_name() + "\"";
    if (line > 0) {
        message_ += " line " + std::to_string(line);
    }
    message_ += ": " + what;
    return status;
}

int Namelist::read(TextSource& src) {
    // State left by an earlier read is cleared first, so line() is 0 and message() is empty unless
    // this read sets them.
    message_.clear();
    line_ = 0;
    source_ = src.source_name();
    list_scan::Scanner scan(src, true);
    for (;;) {
        // The search starts wherever the source stands; lines before the group, and any other
        // groups, are skipped whole.
        if (!scan.next_line()) {
            return fail(-1, src, 0, "group &" + group_ + " not found");
        }
        const std::size_t p = group_start(scan.line(), group_);
        if (p != std::string::npos) {
            line_ = src.current_line();
            // The scanner resumes just after the group name, so items may follow it on the same
            // line.
            scan.set_pos(p);
            return read_items(scan);
        }
    }
}

int Namelist::read_items(list_scan::Scanner& scan) {
    TextSource& src = scan.source();
    const std::string in_group = " in group &" + group_;
    const std::string end_inside = "end of the file inside group &" + group_;
    // Each pass handles one item: its key, its subscripts, '=' and then its values, up to the next
    // key, '/' or '&'.
    for (;;) {
        if (!scan.skip_blanks()) {
            return fail(bad_data, src, src.current_line(), end_inside);
        }
        const std::string& line = scan.line();
        const std::size_t p = scan.pos();
        const long line_no = src.current_line();
        if (line[p] == '/' || word_at(line, p, "&end")) {
            return 0;
        }
        // Commas standing between items are allowed and skipped.
        if (line[p] == ',') {
            scan.set_pos(p + 1);
            continue;
        }
        if (!is_alpha(line[p])) {
            return fail(bad_data, src, line_no,
                        "expected a name" + in_group + ", found \"" + word_from(line, p) + "\"");
        }

        // KEY, KEY(i), KEY(lo:hi), KEY(i,j) ... then '='.
        const std::size_t name_end = skip_name(line, p);
        const std::string key = line.substr(p, name_end - p);
        const std::string named = "\"" + key + "\"" + in_group;
        // Keys are matched in upper case, while the input's own spelling is kept for messages.
        Entry* e = find(upper(key));
        if (e == nullptr) {
            return fail(unknown_name, src, line_no, "unknown name " + named);
        }
        std::size_t q = skip_blanks(line, name_end);
        std::string sub_text;
        std::vector<Subscript> subs;
        if (q < line.size() && line[q] == '(') {
            const std::size_t close = line.find(')', q);
            // sub_text keeps the parentheses for reports; with no ')' it runs to the end of the
            // line.
            sub_text = line.substr(q, close == std::string::npos ? close : close - q + 1);
            if (close == std::string::npos ||
                !parse_subscripts(std::string_view(line).substr(q + 1, close - q - 1), e->lower,
                                  e->upper, subs)) {
                return fail(bad_data, src, line_no,
                            "bad subscript for " + named + ", found \"" + sub_text + "\"");
            }
            q = skip_blanks(line, close + 1);
        }
        if (q >= line.size() || line[q] != '=') {
            return fail(bad_data, src, line_no, "expected \"=\" after " + named);
        }
        scan.set_pos(q + 1);

        // The elements the values go to, in order.
        std::vector<std::size_t> targets;
        // An unsubscripted key targets every element starting from the first; a scalar has only
        // one.
        if (sub_text.empty()) {
            for (std::size_t i = 0; i < e->count; ++i) {
                targets.push_back(i);
            }
        } else {
            if (!e->is_array) {
                return fail(bad_data, src, line_no,
                            "subscript for a scalar " + named + ", found \"" + sub_text + "\"");
            }
            const std::size_t dims = e->lower.size();
            if (subs.size() != dims) {
                return fail(bad_data, src, line_no,
                            "wrong number of subscripts for " + named + ", found \"" + sub_text +
                                "\"");
            }
            bool section = false;
            // Strides follow Fortran order, first dimension fastest: stride[d] is the product of
            // the extents before d. With bounds 1..3 and 1..2 the strides are 1 and 3, so ARR(2,2)
            // lands at offset 1*1 + 1*3 = 4.
            std::vector<std::size_t> stride(dims, 1);
            for (std::size_t d = 0; d < dims; ++d) {
                const Subscript& s = subs[d];
                // A reversed range such as 5:3 is refused, as is any index outside the bounds.
                if (s.lo < e->lower[d] || s.hi > e->upper[d] || s.lo > s.hi) {
                    return fail(bad_data, src, line_no,
                                "subscript out of range for " + named + ", found \"" + sub_text +
                                    "\"");
                }
                // Any range makes the reference a section, and then only the listed elements take
                // values; a reference of plain indices runs on to the array's end instead.
                section = section || s.range;
                if (d > 0) {
                    stride[d] = stride[d - 1] *
                                static_cast<std::size_t>(e->upper[d - 1] - e->lower[d - 1] + 1);
                }
            }
            std::vector<long long> idx(dims);
            for (std::size_t d = 0; d < dims; ++d) {
                idx[d] = subs[d].lo;
            }
            // Walks the section like an odometer, first dimension fastest, collecting each
            // element's offset; with bounds 1..3 by 1..2, ARR(1:2,2) yields offsets 3 and then 4.
            for (;;) {
                std::size_t offset = 0;
                for (std::size_t d = 0; d < dims; ++d) {
                    offset += static_cast<std::size_t>(idx[d] - e->lower[d]) * stride[d];
                }
                if (!section) {
                    // One element: the values fill it and the elements after it.
                    for (std::size_t i = offset; i < e->count; ++i) {
                        targets.push_back(i);
                    }
                    break;
                }
                targets.push_back(offset);
                // Each exhausted dimension is reset to its low end and the step carries into the
                // next; once every dimension has carried, the section is complete.
                std::size_t d = 0;
                for (; d < dims; ++d) {
                    if (idx[d] < subs[d].hi) {
                        ++idx[d];
                        break;
                    }
                    idx[d] = subs[d].lo;
                }
                if (d == dims) {
                    break;
                }
            }
        }

        // The values, up to the next item or the end of the group.
        scan.start_values();
        // k counts the values taken, empty ones included, and indexes into targets.
        std::size_t k = 0;
        for (;;) {
            // The end-of-item checks are skipped while an r*value repeat still has copies left, so
            // the next key cannot cut a repeat short.
            if (!scan.repeat_pending()) {
                if (!scan.skip_separator()) {
                    return fail(bad_data, src, src.current_line(), end_inside);
                }
                const std::size_t r = scan.pos();
                // Each of these ends the item and leaves the scanner on that text: the outer loop
                // then ends the group at '/' or "&end", refuses any other '&', or starts the next
                // key.
                if (scan.line()[r] == '/' || scan.line()[r] == '&' || at_key(scan.line(), r)) {
                    break;
                }
            }
            const list_scan::Value v = scan.next();
            if (v.kind == list_scan::Kind::end_of_file) {
                return fail(bad_data, src, v.line, end_inside);
            }
            // A slash that comes back as a value ends the group at once, with success.
            if (v.kind == list_scan::Kind::slash) {
                return 0;
            }
            // An empty value uses up its element but leaves it unchanged.
            if (v.kind == list_scan::Kind::null) {
                ++k;
                continue;
            }
            // A single-element reference counts from that element to the array's end, so
            // ARR(5)=1,2,3 on six elements fails at the value 3.
            if (k >= targets.size()) {
                return fail(bad_data, src, v.line,
                            "too many values for " + named + ", found \"" + v.raw + "\"");
            }
            const std::size_t i = targets[k++];
            std::string what;
            // Dispatches on the stored pointer type; a text conversion also gets the length limit,
            // and what names the expected type for the error message.
            const bool good = std::visit(
                [&](auto* data) {
                    using T = std::remove_pointer_t<decltype(data)>;
                    what = list_scan::expected_name<T>();
                    if constexpr (std::is_same_v<T, std::string>) {
                        return list_scan::convert(v, data[i], e->len);
                    } else {
                        return list_scan::convert(v, data[i]);
                    }
                },
                e->data);
            if (!good) {
                return fail(bad_data, src, v.line,
                            "bad value for " + named + ": " + list_scan::expected_found(what, v));
            }
        }
    }
}

std::vector<std::string> Namelist::echo() const {
    // Lists the current value of every element of every registered variable, in registration
    // order, whatever the last read left in them.
    std::vector<std::string> lines;
    lines.push_back("&" + group_);
    for (const auto& e : entries_) {
        std::string s = " " + e.key + "=";
        for (std::size_t i = 0; i < e.count; ++i) {
            if (i > 0) {
                s += ", ";
            }
            std::visit(
                [&](const auto* data) {
                    using T = std::remove_cv_t<std::remove_pointer_t<decltype(data)>>;
                    if constexpr (std::is_same_v<T, int>) {
                        s += list_int(data[i]);
                    } else if constexpr (std::is_same_v<T, double>) {
                        s += list_real(data[i]);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        // Logicals are written as T or F; texts are cut to their length and
                        // quoted.
                        s += data[i] ? "T" : "F";
                    } else {
                        s += quoted(list_scan::cut_text(data[i], e.len));
                    }
                },
                e.data);
        }
        lines.push_back(s + ",");
    }
    lines.push_back(" /");
    return lines;
}

int read_group(Namelist& nml, int unit, int echo_unit) {
    Unit& u = io().at(unit);
    // The rewind makes the search cover the whole file, whatever earlier reads of the unit left
    // behind.
    u.rewind();
    const int status = nml.read(u);
    // A faulty group, with a positive status, is still echoed: values read before the fault show,
    // the rest are unchanged. A missing group, with a negative status, is not echoed.
    if (status >= 0) {
        for (const auto& line : nml.echo()) {
            write_text(echo_unit, line);
        }
    }
    report_faulty_group(nml, status);
    return status;
}

void report_faulty_group(const Namelist& nml, int status) {
    // The group's reporter writes the read status to the run log; what was wrong goes to
    // standard error, as the input layer's reports do.
    if (status > 0) {
        write_text(unit_stderr, "input error: " + nml.message());
    }
}

} // namespace ut
