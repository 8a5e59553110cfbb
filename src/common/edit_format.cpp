#include "common/edit_format.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>

namespace ut {

namespace {

// Largest count or width accepted in a format; anything beyond is a typing error.
constexpr int max_format_number = 1'000'000;

std::string stars(int w) {
    return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*');
}

// Right-aligns `body` in w columns; a body wider than the field gives w asterisks. A width
// of 0 asks for the body as it stands.
std::string fit(const std::string& body, int w) {
    if (w <= 0) {
        return body;
    }
    const auto width = static_cast<std::size_t>(w);
    if (body.size() > width) {
        return stars(w);
    }
    return std::string(width - body.size(), ' ') + body;
}

// Correctly rounded decimal digits of the exact binary value (ties to even), as the C
// library's printf gives them; the fields are rebuilt from this text.
std::string digits_text(double a, int prec, std::chars_format form) {
    // Room for the 309 integer digits of the largest double, the point, the exponent.
    std::string s(static_cast<std::size_t>(prec) + 330, '\0');
    const auto res = std::to_chars(s.data(), s.data() + s.size(), a, form, prec);
    s.resize(static_cast<std::size_t>(res.ptr - s.data()));
    return s;
}

std::string fixed_digits(double a, int prec) {
    return digits_text(a, prec, std::chars_format::fixed);
}

std::string scientific_digits(double a, int prec) {
    return digits_text(a, prec, std::chars_format::scientific);
}

// NaN and the infinities in a real field: "Infinity" when it fits, else "Inf".
std::string non_finite(double v, int w) {
    if (std::isnan(v)) {
        return fit("NaN", w);
    }
    const std::string sign = v < 0 ? "-" : "";
    const std::string longer = sign + "Infinity";
    if (w <= 0 || longer.size() <= static_cast<std::size_t>(w)) {
        return fit(longer, w);
    }
    return fit(sign + "Inf", w);
}

// The exponent part for the written exponent x. With e > 0: the letter, the sign and e
// digits. Otherwise the letter, the sign and two digits, or for 100..999 the sign and three
// digits without the letter. Empty when the exponent cannot be written.
std::string exponent_part(int x, int e, char letter) {
    const int ax = x < 0 ? -x : x;
    const char sign = x < 0 ? '-' : '+';
    std::string digits = std::to_string(ax);
    if (e > 0) {
        if (digits.size() > static_cast<std::size_t>(e)) {
            return {};
        }
        return std::string{letter, sign} +
               std::string(static_cast<std::size_t>(e) - digits.size(), '0') + digits;
    }
    if (ax <= 99) {
        return std::string{letter, sign} + (ax < 10 ? "0" : "") + digits;
    }
    if (ax <= 999) {
        return std::string{sign} + digits;
    }
    return {};
}

// E, D and ES editing. For E and D the scale factor k sets the shape: k <= 0 writes
// 0.(-k zeros)(d+k digits), k > 0 writes k digits before the point and d-k+1 after; other
// values of k cannot be written. ES always writes one non-zero digit before the point.
std::string scientific(double v, int w, int d, int e, int scale, char letter, bool es) {
    if (w < 0 || d < 0 || e < 0) {
        throw std::invalid_argument("edit descriptor with a negative width or digit count");
    }
    if (!std::isfinite(v)) {
        return non_finite(v, w);
    }
    if (!es && (scale <= -d || scale > d + 1)) {
        return stars(w);
    }
    const int nsig = es ? d + 1 : (scale <= 0 ? d + scale : d + 1);
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);

    std::string digits;
    int written = 0;
    if (a == 0.0) {
        digits.assign(static_cast<std::size_t>(nsig), '0');
    } else {
        // "d.ddde+xx": the leading digit, the others, then the exponent of d.ddd.
        const std::string s = scientific_digits(a, nsig - 1);
        const std::size_t epos = s.find('e');
        digits = s.substr(0, 1);
        if (epos > 2) {
            digits += s.substr(2, epos - 2);
        }
        int x = 0;
        for (std::size_t i = epos + 2; i < s.size(); ++i) {
            x = x * 10 + (s[i] - '0');
        }
        if (s[epos + 1] == '-') {
            x = -x;
        }
        // For E and D the value is 0.ddd times ten to x + 1, less the scale factor.
        written = es ? x : x + 1 - scale;
    }

    std::string mantissa;
    bool zero_allowed = false;
    if (es) {
        mantissa = digits.substr(0, 1) + "." + digits.substr(1);
    } else if (scale <= 0) {
        mantissa = "." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
        zero_allowed = true;
    } else {
        const auto k = static_cast<std::size_t>(scale);
        mantissa = digits.substr(0, k) + "." + digits.substr(k);
    }

    const std::string expo = exponent_part(written, e, letter);
    if (expo.empty()) {
        return stars(w);
    }
    std::string body = (neg ? "-" : "") + mantissa + expo;
    // The zero before the point is written only where the field has room for it.
    if (zero_allowed && (w == 0 || body.size() < static_cast<std::size_t>(w))) {
        body.insert(neg ? 1 : 0, "0");
    }
    return fit(body, w);
}

// One node of a parsed format.
enum class Kind { Integer, Real, Alpha, Logical, Blanks, Text, Slash, Colon, Scale, Group };

struct Node {
    Kind kind = Kind::Text;
    int repeat = 1;
    char form = 0; // real descriptors: 'F', 'E', 'D', or 'S' for ES
    int w = -1;    // width; the count of X; the factor of P
    int d = -1;
    int e = 0;
    int m = -1;
    std::string text;
    std::vector<Node> body;
};

// Turns the text of a format into its node tree. Blanks outside quoted text carry no
// meaning and are dropped first; a malformed format throws std::invalid_argument.
class Parser {
public:
    explicit Parser(std::string_view format) : original_(format) {}

    std::vector<Node> parse() {
        strip_blanks();
        pos_ = 0;
        end_ = src_.size();
        if (!src_.empty() && src_.front() == '(' && matching_close(0) == src_.size() - 1) {
            pos_ = 1;
            end_ = src_.size() - 1;
        }
        return parse_list(false);
    }

private:
    [[noreturn]] void fail(std::string_view why) const {
        std::string msg = "edit format \"" + std::string(original_) + "\": " + std::string(why);
        if (pos_ < src_.size()) {
            msg += " at \"" + src_.substr(pos_) + "\"";
        }
        throw std::invalid_argument(msg);
    }

    void strip_blanks() {
        src_.clear();
        for (std::size_t i = 0; i < original_.size(); ++i) {
            const char c = original_[i];
            if (c == '\'' || c == '"') {
                // Copy the quoted text as it stands, doubled quotes included.
                src_ += c;
                ++i;
                while (true) {
                    if (i >= original_.size()) {
                        fail("quoted text without its closing quote");
                    }
                    src_ += original_[i];
                    if (original_[i] == c) {
                        if (i + 1 < original_.size() && original_[i + 1] == c) {
                            src_ += c;
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
            } else if (c != ' ' && c != '\t') {
                src_ += c;
            }
        }
    }

    // The position of the bracket closing the one at `open`, or npos.
    std::size_t matching_close(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < src_.size(); ++i) {
            const char c = src_[i];
            if (c == '\'' || c == '"') {
                ++i;
                while (i < src_.size()) {
                    if (src_[i] == c) {
                        if (i + 1 < src_.size() && src_[i + 1] == c) {
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) {
                    return i;
                }
            }
        }
        return std::string::npos;
    }

    bool at_end() const { return pos_ >= end_; }

    char peek_upper() const {
        return at_end() ? '\0'
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(src_[pos_])));
    }

    std::optional<int> number() {
        if (at_end() || !std::isdigit(static_cast<unsigned char>(src_[pos_]))) {
            return std::nullopt;
        }
        long long n = 0;
        while (!at_end() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) {
            n = n * 10 + (src_[pos_] - '0');
            if (n > max_format_number) {
                fail("number too large");
            }
            ++pos_;
        }
        return static_cast<int>(n);
    }

    int required_number(std::string_view what) {
        const std::optional<int> n = number();
        if (!n) {
            fail(std::string("missing ") + std::string(what));
        }
        return *n;
    }

    std::vector<Node> parse_list(bool in_group) {
        std::vector<Node> out;
        while (true) {
            while (!at_end() && src_[pos_] == ',') {
                ++pos_;
            }
            if (at_end()) {
                if (in_group) {
                    fail("missing ')'");
                }
                return out;
            }
            if (src_[pos_] == ')') {
                if (!in_group) {
                    fail("unbalanced ')'");
                }
                ++pos_;
                return out;
            }
            out.push_back(parse_item());
        }
    }

    Node parse_item() {
        int sign = 1;
        bool has_sign = false;
        if (src_[pos_] == '+' || src_[pos_] == '-') {
            sign = src_[pos_] == '-' ? -1 : 1;
            has_sign = true;
            ++pos_;
        }
        const std::optional<int> count = number();
        if (has_sign && !count) {
            fail("sign without a scale factor");
        }
        const char c = peek_upper();
        if (c == '\0') {
            fail("count without a descriptor");
        }
        Node n;
        if (c == 'P') {
            if (!count) {
                fail("P without its factor");
            }
            ++pos_;
            n.kind = Kind::Scale;
            n.w = sign * *count;
            return n;
        }
        if (has_sign) {
            fail("sign before a descriptor other than P");
        }
        if (count && *count == 0) {
            fail("zero count");
        }
        n.repeat = count.value_or(1);
        ++pos_;
        switch (c) {
        case '(':
            n.kind = Kind::Group;
            n.body = parse_list(true);
            break;
        case '\'':
        case '"':
            n.kind = Kind::Text;
            n.text = quoted(src_[pos_ - 1]);
            break;
        case '/':
            n.kind = Kind::Slash;
            break;
        case ':':
            if (count) {
                fail("count before ':'");
            }
            n.kind = Kind::Colon;
            break;
        case 'X':
            // The count of X is the number of blanks, not a repeat.
            n.kind = Kind::Blanks;
            n.w = n.repeat;
            n.repeat = 1;
            break;
        case 'I':
            n.kind = Kind::Integer;
            n.w = required_number("width");
            if (!at_end() && src_[pos_] == '.') {
                ++pos_;
                n.m = required_number("minimum digit count");
            }
            break;
        case 'F':
        case 'E':
        case 'D':
            n.kind = Kind::Real;
            n.form = c;
            if (c == 'E' && peek_upper() == 'S') {
                n.form = 'S';
                ++pos_;
            }
            n.w = required_number("width");
            if (at_end() || src_[pos_] != '.') {
                fail("missing '.' and digit count");
            }
            ++pos_;
            n.d = required_number("digit count");
            if (n.form != 'F' && n.form != 'D' && peek_upper() == 'E' && pos_ + 1 < end_ &&
                std::isdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
                ++pos_;
                n.e = required_number("exponent digit count");
                if (n.e == 0) {
                    fail("zero exponent digit count");
                }
            }
            break;
        case 'A':
            n.kind = Kind::Alpha;
            n.w = number().value_or(-1);
            break;
        case 'L':
            n.kind = Kind::Logical;
            n.w = required_number("width");
            break;
        default:
            --pos_;
            fail("unknown edit descriptor");
        }
        return n;
    }

    // The quoted text after its opening quote, a doubled quote standing for one.
    std::string quoted(char q) {
        std::string text;
        while (true) {
            // strip_blanks has made sure the closing quote exists.
            if (src_[pos_] == q) {
                if (pos_ + 1 < src_.size() && src_[pos_ + 1] == q) {
                    text += q;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return text;
            }
            text += src_[pos_++];
        }
    }

    std::string_view original_;
    std::string src_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The state of one output statement: the items, the records written so far and the scale
// factor (which stays in force across format reversion, as the edit-descriptor rules say).
class Statement {
public:
    explicit Statement(std::span<const FmtArg> items) : items_(items) {}

    // Runs list[from..]; stops early when a data descriptor finds no item left.
    void run(const std::vector<Node>& list, std::size_t from) {
        for (std::size_t i = from; i < list.size() && !done_; ++i) {
            for (int r = 0; r < list[i].repeat && !done_; ++r) {
                exec(list[i]);
            }
        }
    }

    bool done() const { return done_; }
    bool items_left() const { return next_ < items_.size(); }
    std::size_t consumed() const { return next_; }

    void end_record() {
        records_.push_back(std::move(record_));
        record_.clear();
    }

    std::vector<std::string> finish() {
        end_record();
        return std::move(records_);
    }

private:
    void exec(const Node& n) {
        switch (n.kind) {
        case Kind::Group:
            run(n.body, 0);
            return;
        case Kind::Text:
            record_ += n.text;
            return;
        case Kind::Blanks:
            record_.append(static_cast<std::size_t>(n.w), ' ');
            return;
        case Kind::Slash:
            end_record();
            return;
        case Kind::Colon:
            done_ = !items_left();
            return;
        case Kind::Scale:
            scale_ = n.w;
            return;
        default:
            break;
        }
        if (!items_left()) {
            done_ = true;
            return;
        }
        record_ += edit_item(n, items_[next_++].value());
    }

    // One item through one data descriptor; an item of the wrong kind fills the field with
    // asterisks, so that the mistake shows in the output.
    std::string edit_item(const Node& n,
                          const std::variant<long long, double, bool, std::string_view>& v) const {
        switch (n.kind) {
        case Kind::Integer:
            if (const auto* i = std::get_if<long long>(&v)) {
                return edit_i(*i, n.w, n.m);
            }
            return stars(n.w);
        case Kind::Real: {
            double x = 0.0;
            if (const auto* r = std::get_if<double>(&v)) {
                x = *r;
            } else if (const auto* i = std::get_if<long long>(&v)) {
                x = static_cast<double>(*i);
            } else {
                return stars(n.w);
            }
            switch (n.form) {
            case 'F':
                return edit_f(x, n.w, n.d, scale_);
            case 'S':
                return edit_es(x, n.w, n.d, n.e);
            default:
                return edit_e(x, n.w, n.d, n.e, scale_, n.form);
            }
        }
        case Kind::Alpha:
            if (const auto* s = std::get_if<std::string_view>(&v)) {
                return edit_a(*s, n.w);
            }
            return stars(n.w);
        case Kind::Logical:
            if (const auto* b = std::get_if<bool>(&v)) {
                return fit(*b ? "T" : "F", n.w);
            }
            return stars(n.w);
        default:
            return {};
        }
    }

    std::span<const FmtArg> items_;
    std::size_t next_ = 0;
    int scale_ = 0;
    bool done_ = false;
    std::vector<std::string> records_;
    std::string record_;
};

std::vector<std::string> run_statement(std::string_view format, std::span<const FmtArg> items) {
    const std::vector<Node> top = Parser(format).parse();
    // Reversion restarts at the last top-level group, with its repeat count, or at the start.
    std::size_t revert = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (top[i].kind == Kind::Group) {
            revert = i;
        }
    }
    Statement st(items);
    std::size_t mark = 0;
    st.run(top, 0);
    while (!st.done() && st.items_left()) {
        if (st.consumed() == mark) {
            throw std::invalid_argument("edit format \"" + std::string(format) +
                                        "\": no data descriptor for the remaining items");
        }
        mark = st.consumed();
        st.end_record();
        st.run(top, revert);
    }
    return st.finish();
}

} // namespace

std::vector<std::string> format_records(std::string_view format,
                                        std::initializer_list<FmtArg> items) {
    return run_statement(format, std::span<const FmtArg>(items.begin(), items.size()));
}

std::vector<std::string> format_records(std::string_view format, const std::vector<FmtArg>& items) {
    return run_statement(format, std::span<const FmtArg>(items));
}

// A format that writes several records gives them joined by '\n'.
std::string format_line(std::string_view format, std::initializer_list<FmtArg> items) {
    const std::vector<std::string> records = format_records(format, items);
    std::string line;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            line += '\n';
        }
        line += records[i];
    }
    return line;
}

std::string edit_i(long long v, int w, int m) {
    if (w < 0) {
        throw std::invalid_argument("I edit descriptor with a negative width");
    }
    const unsigned long long mag =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Iw.0 writes a zero value as blanks only.
    std::string digits = (m == 0 && v == 0) ? std::string() : std::to_string(mag);
    if (m > 0 && digits.size() < static_cast<std::size_t>(m)) {
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    }
    std::string body = (v < 0 ? "-" : "") + digits;
    if (w == 0 && body.empty()) {
        body = " ";
    }
    return fit(body, w);
}

// Fixed notation of the value times ten to the scale factor. The digits come from the
// unscaled value with d + scale decimals, the point then moved, so that scaling adds no
// rounding of its own.
std::string edit_f(double v, int w, int d, int scale) {
    if (w < 0 || d < 0) {
        throw std::invalid_argument("F edit descriptor with a negative width or digit count");
    }
    if (!std::isfinite(v)) {
        return non_finite(v, w);
    }
    // A negative value keeps its sign even when it rounds to zero ("-0.0").
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    std::string digits;
    long long point = 0; // number of digits before the point
    if (d + scale >= 0) {
        const std::string s = fixed_digits(a, d + scale);
        const std::size_t dot = s.find('.');
        digits = dot == std::string::npos ? s : s.substr(0, dot) + s.substr(dot + 1);
        point = static_cast<long long>(dot == std::string::npos ? s.size() : dot) + scale;
        if (point < 0) {
            digits.insert(0, static_cast<std::size_t>(-point), '0');
            point = 0;
        }
    } else {
        // Rounding to a place before the units of the scaled value: scale first.
        const std::string s = fixed_digits(a * std::pow(10.0, scale), d);
        const std::size_t dot = s.find('.');
        digits = dot == std::string::npos ? s : s.substr(0, dot) + s.substr(dot + 1);
        point = static_cast<long long>(dot == std::string::npos ? s.size() : dot);
    }
    std::string ip = digits.substr(0, static_cast<std::size_t>(point));
    const std::string fp = digits.substr(static_cast<std::size_t>(point));
    const std::size_t first = ip.find_first_not_of('0');
    ip = first == std::string::npos ? std::string() : ip.substr(first);

    std::string body = (neg ? "-" : "") + ip + "." + fp;
    // The zero before the point is written where the field has room, and always when the
    // field would otherwise hold no digit.
    if (ip.empty() && (d == 0 || w == 0 || body.size() < static_cast<std::size_t>(w))) {
        body.insert(neg ? 1 : 0, "0");
    }
    return fit(body, w);
}

std::string edit_e(double v, int w, int d, int e, int scale, char letter) {
    return scientific(v, w, d, e, scale, letter, false);
}

std::string edit_es(double v, int w, int d, int e) {
    return scientific(v, w, d, e, 0, 'E', true);
}

std::string edit_a(std::string_view s, int w) {
    if (w < 0) {
        return std::string(s);
    }
    const auto width = static_cast<std::size_t>(w);
    if (s.size() >= width) {
        return std::string(s.substr(0, width));
    }
    return std::string(width - s.size(), ' ') + std::string(s);
}

} // namespace ut
