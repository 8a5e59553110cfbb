/*
 * Checks file opens and file names for the file tables: open_checked turns a failed open into a
 * four-line report on the message unit, and file_name_fits refuses names that are too long or hold
 * control characters.
 */
#include "surface/driver/files/checked_open.hpp"

#include "common/listout.hpp"
#include "common/text.hpp"

#include <string>

namespace ut {

bool open_checked(int iunmsg, int unit, const OpenSpec& spec) {
    std::string why;
    if (io().open(unit, spec, why) == OpenResult::opened) {
        return true;
    }
    list_write(iunmsg, "### error : file open error");
    list_write(iunmsg, "file = " + trim_right(spec.name));
    list_write(iunmsg, "unit =", unit);
    list_write(iunmsg, "it cannot be opened : " + why);
    return false;
}

// Only the characters before the trailing blanks are counted and scanned. Positions are given from
// 1, so a tab as the third character gives position 3.
bool file_name_fits(std::string_view name, std::size_t limit, std::string& why) {
    const std::size_t length = trim_right(name).size();
    if (length > limit) {
        why = "the file name is longer than " + std::to_string(limit) + " characters";
        return false;
    }
    for (std::size_t k = 0; k < length; ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        if (c < 0x20 || c == 0x7f) {
            why = "the file name holds a control character at position " + std::to_string(k + 1);
            return false;
        }
    }
    return true;
}

} // namespace ut
