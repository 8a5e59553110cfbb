// Free-format (list-directed) input. One ListInput is one read: it starts on a new line of
// its source, takes values as items are asked for, continues over further lines as needed,
// and ignores the rest of the last line it touched when it ends (destructor or finish()).
//
// Rules:
//  - values are separated by blanks, commas or line ends; blank lines are passed over;
//  - r*value repeats a value r times; r* alone gives r empty values;
//  - an empty value (two commas with nothing but blanks between them, or a comma at the start
//    of the read) leaves its item unchanged;
//  - a slash ends the read: the item asked for and all later ones keep their values;
//  - texts may be quoted with ' or " (a doubled quote stands for itself) and then may hold
//    blanks, commas and slashes; an unquoted text ends at a blank, comma, slash or line end;
//  - integers take an optional sign and digits only; reals take the forms 3, -1.5, .5,
//    2.5e3, 2.5E+03, 2.5d0, 2.5D-3; logicals T, F, .true., .false. (any case; a value whose
//    first letter after an optional point is t or f);
//  - reaching the end of the source before every item is filled is end of file.
//
// Failure modes: with OnError::stop (the default, for fixed inputs that have no error branch
// of their own) a bad value or a premature end ends the program through input_error, naming
// the file, the line and what was expected. With OnError::report the read records a status,
// iostat() > 0 for a bad value and < 0 for end of file, with message(), and every later item
// of that read is left unchanged.
#pragma once

#include "common/list_scan.hpp"
#include "common/text_source.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace ut {

enum class OnError { stop, report };

class ListInput {
public:
    explicit ListInput(TextSource& src, OnError mode = OnError::stop);
    ~ListInput();
    ListInput(const ListInput&) = delete;
    ListInput& operator=(const ListInput&) = delete;

    ListInput& operator>>(int& v);
    ListInput& operator>>(long long& v);
    ListInput& operator>>(double& v);
    ListInput& operator>>(float& v);
    ListInput& operator>>(bool& v);
    // A text item with no length limit.
    ListInput& operator>>(std::string& v);
    // A text item of at most `len` characters: a longer value is cut, and trailing blanks
    // are dropped (texts are held without their blank padding).
    ListInput& text(std::string& v, std::size_t len);

    template <typename T> ListInput& operator>>(std::span<T> values) {
        for (auto& v : values) {
            *this >> v;
        }
        return *this;
    }

    // Ends the read now (the rest of the current line is ignored). Called by the destructor.
    void finish();

    int iostat() const { return iostat_; }
    bool ok() const { return iostat_ == 0; }
    const std::string& message() const { return message_; }
    // The failure recorded in report mode without its "input error: " and file: its line
    // and what was expected and found, for a caller that names the file in its own words.
    long failure_line() const { return fail_line_; }
    const std::string& failure() const { return fail_what_; }
    // True once a slash has ended the read.
    bool terminated() const { return terminated_; }
    // Number of items that received a value (items left unchanged by an empty value, a slash
    // or a failure are not counted).
    int filled() const { return filled_; }
    // Ends the program through the input layer with the report of the failure recorded in
    // report mode (for a caller that tolerates only some failures, such as an absent line).
    [[noreturn]] void stop_with_report() const;

private:
    // Fetches the next value for an item; returns false when the item stays unchanged
    // (empty value, slash, end of the read, earlier failure). `expected` names the item kind
    // for the end-of-file report.
    bool next_value(list_scan::Value& value, const char* expected);
    void fail(int status, long line, const std::string& what);
    // Reads one item (`len` limits a text item).
    template <typename T> ListInput& take(T& v, std::size_t len = std::string::npos);

    list_scan::Scanner scan_;
    OnError mode_;
    bool finished_ = false;
    bool terminated_ = false;
    int iostat_ = 0;
    int filled_ = 0;
    std::string message_;
    long fail_line_ = 0;
    std::string fail_what_;
};

} // namespace ut
