// The opens of the surface model's file tables: every open is checked, and a file that cannot
// be opened is reported on the message unit, never left for a later read to stumble on.
#pragma once

#include "common/units.hpp"

#include <string_view>

namespace ut {

// Connects the file to `unit`. On failure writes "### error : file open error", "file = " and
// the name, "unit =" and the unit, "it cannot be opened : " and the reason, and returns false;
// the caller adds its trailer.
bool open_checked(int iunmsg, int unit, const OpenSpec& spec);

// A name fit for a file table: at most `limit` characters (trailing blanks not counted) and no
// control character. Otherwise false with the reason in `why`.
bool file_name_fits(std::string_view name, std::size_t limit, std::string& why);

} // namespace ut
