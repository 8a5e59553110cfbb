#include "bookkeeping/progress_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ut {

namespace {

// The shape of a stamp line, place by place: '#' a digit of a field of the date or the time (i4,
// i2.2), 'i' a place of a count (i10), any other character itself.
constexpr std::string_view stamp_shape = "####/##/##, ##:##:##, iiiiiiiiii, iiiiiiiiii";
static_assert(stamp_shape.size() == progress_stamp_length);

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `field`, the first characters of an integer edit's field (all of them when `whole`),
// are those the edit writes: all '*' when the number does not fit; else digits only (a field of
// the date or the time), or blanks, then a '-' or not, then digits, at least one in a whole field
// (a count).
bool fits_integer_field(std::string_view field, bool date_time, bool whole) {
    if (std::all_of(field.begin(), field.end(), [](char c) { return c == '*'; })) {
        return true;
    }
    if (date_time) {
        return std::all_of(field.begin(), field.end(), is_digit);
    }
    std::size_t at = field.find_first_not_of(' ');
    if (at == std::string_view::npos) {
        return !whole;
    }
    if (field[at] == '-') {
        ++at;
    }
    const std::string_view digits = field.substr(at);
    return (!whole || !digits.empty()) && std::all_of(digits.begin(), digits.end(), is_digit);
}

} // namespace

bool starts_as_progress_file(std::string_view head) {
    std::size_t at = 0;
    while (at < stamp_shape.size()) {
        if (at >= head.size()) {
            return true; // the start of the first line
        }
        const char place = stamp_shape[at];
        if (place != '#' && place != 'i') {
            if (head[at] != place) {
                return false;
            }
            ++at;
            continue;
        }
        const std::size_t end =
            std::min(stamp_shape.find_first_not_of(place, at), stamp_shape.size());
        const std::string_view field = head.substr(at, end - at);
        const bool whole = field.size() == end - at;
        if (!fits_integer_field(field, place == '#', whole)) {
            return false;
        }
        if (!whole) {
            return true; // the start of the first line
        }
        at = end;
    }
    return head.size() == at || head[at] == '\n';
}

bool is_progress_file(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return true;
    }
    // Non-blocking, should another file (a pipe) stand at the name by the time it is opened.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return true;
    }
    std::array<char, progress_stamp_length + 1> buffer{};
    std::size_t got = 0;
    bool read = true;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            read = false;
            break;
        }
    }
    ::close(fd);
    return read && starts_as_progress_file(std::string_view(buffer.data(), got));
}

} // namespace ut
