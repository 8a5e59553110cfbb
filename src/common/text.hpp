// Helpers for text lines and text files: a text without its trailing blanks, and the header
// line that every data file of the models begins with.
#pragma once

#include "common/units.hpp"

#include <string>
#include <string_view>

namespace ut {

// The text without its trailing blanks (an all-blank text becomes empty).
std::string trim_right(std::string_view s);

// Rewinds the text file on `unit` and passes over its header line; false when the file has no
// line at all.
bool skip_header(Unit& unit);

} // namespace ut
