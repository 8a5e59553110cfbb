// Free-format (list-directed) output: one record per call, one leading blank, items separated
// by one blank, except that adjacent texts are joined as they stand (so "namelist = " followed
// by a name reads "namelist = name"). Integers in their shortest form; reals in the shortest
// form that reads back to the same value, always with a decimal point and an upper-case
// exponent letter (1.0, 0.25, 1.0E-12); logicals as T or F.
//
//   list_write(iunmsg, "ns(=", ns, ") > ms(=", 2, ")");
//
// The same layout is used by every echo line and message of the program.
#pragma once

#include "common/units.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ut {

std::string list_real(double v);
std::string list_int(long long v);

// Builds one free-format record from its items.
class ListRecord {
public:
    ListRecord() : text_(" ") {}

    ListRecord& add(std::string_view s);
    ListRecord& add(const char* s) { return add(std::string_view(s)); }
    ListRecord& add(const std::string& s) { return add(std::string_view(s)); }
    ListRecord& add(bool v);
    ListRecord& add(char c) { return add(std::string_view(&c, 1)); }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char>) ListRecord& add(T v) {
        return add_number(list_int(static_cast<long long>(v)));
    }
    template <typename T>
    requires std::is_floating_point_v<T> ListRecord& add(T v) {
        return add_number(list_real(static_cast<double>(v)));
    }
    template <typename T> ListRecord& add(std::span<T> values) {
        for (const auto& v : values) {
            add(v);
        }
        return *this;
    }
    template <typename T> ListRecord& add(const std::vector<T>& values) {
        for (const auto& v : values) {
            add(v);
        }
        return *this;
    }

    const std::string& str() const { return text_; }

private:
    ListRecord& add_number(const std::string& s);
    std::string text_;
    bool after_text_ = false;
    bool empty_ = true;
};

template <typename... Items> std::string list_record(const Items&... items) {
    ListRecord rec;
    (rec.add(items), ...);
    return rec.str();
}

// The items as list_record joins them, without the record's leading blank: a part of a
// record, such as the value a where line names ("iters,itere = 5 4").
template <typename... Items> std::string list_items(const Items&... items) {
    return list_record(items...).substr(1);
}

// Writes one free-format record to a connected unit.
template <typename... Items> void list_write(int unit, const Items&... items) {
    io().at(unit).write_line(list_record(items...));
}

// Writes a line of text to a unit as it stands (for fixed layouts built by the formatter).
void write_text(int unit, std::string_view text);

} // namespace ut
