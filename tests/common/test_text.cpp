/*
 * Tests ut::trim_right against a table of strings, and ut::skip_header on files that the TextFile
 * fixture opens on unit 41 in a case folder. The fixture closes every unit after each test, so
 * unit 41 is free again for the next open.
 */
#include "common/text.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, TrimRightDropsTrailingBlanksOnly) {
    // Tabs count as text, not blanks: "a \t " loses only its last space and becomes "a \t".
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""},       {"   ", ""},       {"a", "a"}, {"a  ", "a"}, {"  a b  ", "  a b"},
        {"a\t", "a\t"}, {"a \t ", "a \t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ut::trim_right(c.text), c.trimmed) << '"' << c.text << '"';
    }
}

class TextFile : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }
    uttest::CaseDir dir{""};

    ut::Unit& open_with(const char* name, const char* text) {
        std::string why;
        EXPECT_EQ(ut::io().open(41,
                                {(dir / name).string(), ut::Form::formatted, ut::Status::unknown,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
        ut::Unit& u = ut::io().at(41);
        // An empty text writes no line, so the file stays empty, which is the case
        // SkipHeaderOfAnEmptyFile needs.
        if (*text != '\0') {
            u.write_line(text);
        }
        return u;
    }
};

// From wherever the unit stands, the next line read is the one after the header.
TEST_F(TextFile, SkipHeaderRewindsAndPassesTheFirstLine) {
    ut::Unit& u = open_with("a.txt", "header");
    u.write_line("1 2");
    ASSERT_TRUE(ut::skip_header(u));
    std::string line;
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, "1 2");
    EXPECT_FALSE(u.next_line(line));
    // Called again after the last line was read, skip_header still rewinds: current_line is 1,
    // with the header counted.
    ASSERT_TRUE(ut::skip_header(u));
    EXPECT_EQ(u.current_line(), 1);
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, "1 2");
}

TEST_F(TextFile, SkipHeaderOfAnEmptyFile) {
    ut::Unit& u = open_with("empty.txt", "");
    EXPECT_FALSE(ut::skip_header(u));
}

} // namespace
