#include "bookkeeping/progress_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ut {

namespace {

// The pieces of a stamp line, in their order: the text written as it stands, a field of the
// date or the time (digits, i4 or i2.2), or a count (i10: blanks, a sign, digits).
enum class PieceKind { text, date_time, count };
struct Piece {
    PieceKind kind;
    std::string_view text; // a text piece's characters
    std::size_t width;
};

constexpr std::array<Piece, 15> stamp_pieces{{
    {PieceKind::date_time, {}, 4},
    {PieceKind::text, "/", 1},
    {PieceKind::date_time, {}, 2},
    {PieceKind::text, "/", 1},
    {PieceKind::date_time, {}, 2},
    {PieceKind::text, ", ", 2},
    {PieceKind::date_time, {}, 2},
    {PieceKind::text, ":", 1},
    {PieceKind::date_time, {}, 2},
    {PieceKind::text, ":", 1},
    {PieceKind::date_time, {}, 2},
    {PieceKind::text, ", ", 2},
    {PieceKind::count, {}, 10},
    {PieceKind::text, ", ", 2},
    {PieceKind::count, {}, 10},
}};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `field`, the first characters of an integer edit's field (all of them when `whole`),
// are those the edit writes: all '*' when the number does not fit; else digits only (a date or
// time field), or blanks, then a '-' or not, then digits, at least one in a whole field (a count).
bool fits_integer_field(std::string_view field, PieceKind kind, bool whole) {
    if (std::all_of(field.begin(), field.end(), [](char c) { return c == '*'; })) {
        return true;
    }
    if (kind == PieceKind::date_time) {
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
    for (const Piece& piece : stamp_pieces) {
        const std::string_view part = head.substr(0, piece.width);
        const bool whole = part.size() == piece.width;
        const bool fits = piece.kind == PieceKind::text
                              ? piece.text.substr(0, part.size()) == part
                              : fits_integer_field(part, piece.kind, whole);
        if (!fits) {
            return false;
        }
        if (!whole) {
            return true; // the start of the first line
        }
        head.remove_prefix(piece.width);
    }
    return head.empty() || head.front() == '\n';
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
