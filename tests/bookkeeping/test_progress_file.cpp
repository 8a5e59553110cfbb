/*
 * These tests check two functions. `ut::starts_as_progress_file` judges a run of leading bytes
 * against the fixed-width shape of a stamp line, where a field overflowed with '*' still fits.
 * `ut::is_progress_file` judges a path by the kind of file found there and, for a regular file, by
 * its first bytes. Each table pairs an input with the expected verdict.
 */
#include "bookkeeping/progress_file.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// A stamp line as both programs write it, with its line end.
const std::string stamp = "2026/03/05, 07:04:09,         12,       5000\n";

// The first bytes of a file: those of a progress file, or not.
TEST(ProgressFile, TheFirstBytesOfAProgressFileHaveTheShapeOfAStamp) {
    // The stamp is 44 characters before its line end. Cases built with `substr` depend on this
    // length matching `ut::progress_stamp_length`.
    ASSERT_EQ(stamp.size(), ut::progress_stamp_length + 1);
    // The heads judged true are an empty head and any head that is still a prefix of a stamp's
    // shape, such as a count cut after its blanks or its sign. A first line that goes past the
    // stamp's length, or a malformed field, is judged false.
    const struct {
        const char* what;
        std::string head;
        bool progress;
    } cases[] = {
        {"an empty file", "", true},
        {"a stamp line", stamp, true},
        {"a stamp line without its line end", stamp.substr(0, stamp.size() - 1), true},
        {"a stamp line and the next", stamp + stamp, true},
        {"the end line of a normal end", "2026/03/05, 07:04:09,         -1,         -1\n", true},
        {"an hour past 99 (the surface model's hours since its start)",
         "2026/03/07, **:04:09,     172800,          0\n", true},
        {"a year past 9999", "****/03/05, 07:04:09,         12,       5000\n", true},
        {"a count past its field", "2026/03/05, 07:04:09, **********,       5000\n", true},
        {"a negative count that fills its field", "2026/03/05, 07:04:09, -999999999,       5000\n",
         true},
        {"a count cut after its blanks", "2026/03/05, 07:04:09,    ", true},
        {"a count cut after its sign", "2026/03/05, 07:04:09,        -", true},
        {"dashes in the date", "2026-03-05, 07:04:09,         12,       5000\n", false},
        {"no comma after the date", "2026/03/05  07:04:09,         12,       5000\n", false},
        {"no blank after a comma", "2026/03/05, 07:04:09,-999999999,       5000\n", false},
        {"a dot between hour and minute", "2026/03/05, 07.04:09,         12,       5000\n", false},
        {"a count of blanks", "2026/03/05, 07:04:09,          ,       5000\n", false},
        {"a count left-adjusted", "2026/03/05, 07:04:09, 12       ,       5000\n", false},
        {"a sign inside a count", "2026/03/05, 07:04:09,      1-2,       5000\n", false},
        {"a date field of digits and '*'", "2*26/03/05, 07:04:09,         12,       5000\n", false},
        {"a blank in a time field", "2026/03/05,  7:04:09,         12,       5000\n", false},
        {"a longer first line", stamp.substr(0, stamp.size() - 1) + ", 3\n", false},
        {"a first line with a blank at its end", stamp.substr(0, stamp.size() - 1) + " \n", false},
        {"a text line", "1    1   2   3   1   1   1   0.  BldID\n", false},
        {"a line of the file-name list", "cntl.dat\n", false},
        {"the record marker of a record file", "\x10\0\0\0"s, false},
        {"binary bytes after a date", "2026/03/05\0\0\0\0"s, false},
        {"a line end at once", "\n", false},
    };
    for (const auto& c : cases) {
        // Names the failing case in the report, since several heads print alike or hold NUL bytes.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ut::starts_as_progress_file(c.head), c.progress) << c.head;
    }
    // Every start of a stamp line: a run ended in its first write.
    for (std::size_t n = 0; n <= stamp.size(); ++n) {
        // n runs from 0 through 45, so the empty head and the full line with its end are both
        // included. Every cut that a run killed mid-write could leave must be accepted.
        EXPECT_TRUE(ut::starts_as_progress_file(stamp.substr(0, n))) << stamp.substr(0, n);
    }
}

// A file at the progress file's name: what is no regular file, or cannot be told, is left to its
// open; a regular file is judged by its first bytes, whatever follows them; a link by the file it
// points to.
TEST(ProgressFile, AFileIsAProgressFileByItsFirstLine) {
    namespace fs = std::filesystem;
    // Each name below is joined onto this directory, so the relative targets of the links resolve
    // inside it.
    const uttest::CaseDir dir("");
    uttest::write_file(dir / "earlier",
                       stamp + stamp + "2026/03/05, 07:04:10,         -1,         -1\n");
    uttest::write_file(dir / "empty", "");
    uttest::write_file(dir / "cut", stamp.substr(0, 17));
    uttest::write_file(dir / "text", "1    1   2   3   1   1   1   0.  BldID\n" + stamp);
    // A 4-byte marker, 16 zero bytes, then the marker again. Its first byte already fails the date
    // shape.
    uttest::write_file(dir / "record", "\x10\0\0\0"s + std::string(16, '\0') + "\x10\0\0\0"s);
    // This starts as a whole stamp, but its first line runs on with 4096 blanks. It is refused
    // because the line is longer than a stamp.
    uttest::write_file(dir / "long", stamp.substr(0, stamp.size() - 1) + std::string(4096, ' '));
    // "text" begins with a text line and holds a stamp only on its second line, so the link must
    // be judged false.
    fs::create_symlink("text", dir / "link-to-text");
    fs::create_symlink("earlier", dir / "link-to-earlier");
    fs::create_hard_link(dir / "record", dir / "hard-link-to-record");
    // The link's target is never created, so this path leads to no file.
    fs::create_symlink("absent", dir / "dangling");
    // The fifo has no writer. Its expected true verdict requires the check to avoid a blocking
    // open.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    // Paths that are absent, special or unreadable as regular files are expected true, leaving the
    // judgment to whatever opens them later. Regular files and links are judged by their first
    // bytes.
    const struct {
        std::string name;
        bool progress;
    } cases[] = {
        {(dir / "absent").string(), true},
        {(dir / "earlier").string(), true},
        {(dir / "empty").string(), true},
        {(dir / "cut").string(), true},
        {(dir / "link-to-earlier").string(), true},
        {(dir / "dangling").string(), true},
        {(dir / "fifo").string(), true}, // no writer: a blocking open would wait for ever
        {(dir / "folder").string(), true},
        {"/dev/null", true},
        {(dir / "text").string(), false},
        {(dir / "record").string(), false},
        {(dir / "long").string(), false},
        {(dir / "link-to-text").string(), false},
        {(dir / "hard-link-to-record").string(), false},
    };
    for (const auto& c : cases) {
        // Streams the path so a failing case is named in the report.
        EXPECT_EQ(ut::is_progress_file(c.name), c.progress) << c.name;
    }
}

} // namespace
