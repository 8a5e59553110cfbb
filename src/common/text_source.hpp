// A sequential source of text lines: a formatted unit of the unit table, or a text held in
// memory (an internal read, or a test fixture). The free-format and namelist readers read
// through it, and name the file and the line in their error reports.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ut {

class TextSource {
public:
    virtual ~TextSource() = default;
    // Reads the next line, without its line end; false at the end of the text.
    virtual bool next_line(std::string& line) = 0;
    // Name shown in error reports (the file name).
    virtual std::string source_name() const = 0;
    // Number (from 1) of the line last returned by next_line; 0 before the first.
    virtual long current_line() const = 0;
};

// Lines held in memory.
class StringSource : public TextSource {
public:
    explicit StringSource(std::string text, std::string name = "(internal)");
    explicit StringSource(std::vector<std::string> lines, std::string name = "(internal)")
        : lines_(std::move(lines)), name_(std::move(name)) {}

    bool next_line(std::string& line) override;
    std::string source_name() const override { return name_; }
    long current_line() const override { return static_cast<long>(pos_); }
    void rewind() { pos_ = 0; }

private:
    std::vector<std::string> lines_;
    std::string name_;
    std::size_t pos_ = 0;
};

} // namespace ut
