#include "common/listout.hpp"

#include <charconv>
#include <cmath>

namespace ut {

std::string list_int(long long v) {
    return std::to_string(v);
}

std::string list_real(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "Infinity" : "-Infinity";
    }
    char buf[64];
    // Fixed notation for moderate magnitudes, scientific otherwise; both the shortest text
    // that reads back to the same value.
    const double a = std::fabs(v);
    const bool fixed = a == 0.0 || (a >= 1e-3 && a < 1e15);
    auto res = fixed ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                     : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const auto epos = s.find_first_of("eE");
    std::string mant = epos == std::string::npos ? s : s.substr(0, epos);
    std::string expo = epos == std::string::npos ? "" : s.substr(epos + 1);
    if (mant.find('.') == std::string::npos) {
        mant += ".0";
    }
    if (expo.empty()) {
        return mant;
    }
    return mant + "E" + expo;
}

ListRecord& ListRecord::add(std::string_view s) {
    // Adjacent texts are joined as they stand; a text after a number is set off by a blank.
    if (!empty_ && !after_text_) {
        text_ += ' ';
    }
    text_.append(s);
    after_text_ = true;
    empty_ = false;
    return *this;
}

ListRecord& ListRecord::add(bool v) {
    return add_number(v ? "T" : "F");
}

ListRecord& ListRecord::add_number(const std::string& s) {
    if (!empty_) {
        text_ += ' ';
    }
    text_ += s;
    after_text_ = false;
    empty_ = false;
    return *this;
}

void write_text(int unit, std::string_view text) {
    io().at(unit).write_line(text);
}

} // namespace ut
