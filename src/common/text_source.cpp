/*
 * StringSource splits its text at each newline into lines served in order; a final newline adds no
 * empty line, so "a\nb\n" gives two lines, and an empty text gives none.
 */
#include "common/text_source.hpp"

namespace ut {

StringSource::StringSource(std::string text, std::string name) : name_(std::move(name)) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines_.push_back(text.substr(start));
            break;
        }
        lines_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool StringSource::next_line(std::string& line) {
    if (pos_ >= lines_.size()) {
        return false;
    }
    line = lines_[pos_++];
    return true;
}

} // namespace ut
