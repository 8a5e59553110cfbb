/*
 * trim_right cuts only spaces, not tabs; skip_header reads from the file's start, whatever the
 * unit had read before.
 */
#include "common/text.hpp"

namespace ut {

std::string trim_right(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

bool skip_header(Unit& unit) {
    unit.rewind();
    std::string header;
    return unit.next_line(header);
}

} // namespace ut
