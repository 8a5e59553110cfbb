// Fixed-layout output through edit descriptors, the one formatter for every fixed record
// layout of the program:
//
//   In, In.m      integer right-aligned in n columns (at least m digits)
//   Fw.d          real in fixed notation, w columns, d digits after the point
//   Ew.d, Ew.dEe  real in scientific notation 0.ddddE+xx (with kP: k digits before the point)
//   ESw.d         real in scientific notation d.dddE+xx
//   Dw.d          as E with the letter D
//   kP            scale factor for the following E, D and F descriptors (1P is the usual)
//   A, Aw         text at its own length, or in w columns (cut from the right end or padded on
//                 the left, as the edit-descriptor rules prescribe)
//   Lw            logical T/F right-aligned in w columns
//   nX            n blanks
//   'text', "text" literal text (a doubled quote stands for itself)
//   /             ends the record and starts the next
//   r(...)        a bracketed group repeated r times; a count before a descriptor repeats it
//
// A field that cannot hold its value is filled with asterisks. An exponent of three digits
// in Ew.d or Dw.d drops the letter (0.12+100); beyond three digits the field is asterisks.
// When the items outlast the format, the format starts again from its last top-level
// bracketed group (or from its start), in a new record, as the edit-descriptor rules
// prescribe; the format ends at the first descriptor that needs an item when none is left.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ut {

// One output item.
class FmtArg {
public:
    FmtArg(int v) : v_(static_cast<long long>(v)) {}
    FmtArg(long v) : v_(static_cast<long long>(v)) {}
    FmtArg(long long v) : v_(v) {}
    FmtArg(unsigned v) : v_(static_cast<long long>(v)) {}
    FmtArg(std::size_t v) : v_(static_cast<long long>(v)) {}
    FmtArg(double v) : v_(v) {}
    FmtArg(float v) : v_(static_cast<double>(v)) {}
    FmtArg(bool v) : v_(v) {}
    FmtArg(const char* s) : v_(std::string_view(s)) {}
    FmtArg(std::string_view s) : v_(s) {}
    FmtArg(const std::string& s) : v_(std::string_view(s)) {}

    const std::variant<long long, double, bool, std::string_view>& value() const { return v_; }

private:
    std::variant<long long, double, bool, std::string_view> v_;
};

// The records produced by one output statement (the format given with its outer brackets,
// as "(3x,'<',i3,'> ',a25)", or without them).
std::vector<std::string> format_records(std::string_view format,
                                        std::initializer_list<FmtArg> items);
std::vector<std::string> format_records(std::string_view format, const std::vector<FmtArg>& items);

// The single record of an output statement whose format writes one record.
std::string format_line(std::string_view format, std::initializer_list<FmtArg> items);

// The single edit descriptors, for direct use.
std::string edit_i(long long v, int w, int m = -1);
std::string edit_f(double v, int w, int d, int scale = 0);
std::string edit_e(double v, int w, int d, int e = 0, int scale = 0, char letter = 'E');
std::string edit_es(double v, int w, int d, int e = 0);
std::string edit_a(std::string_view s, int w = -1);

} // namespace ut
