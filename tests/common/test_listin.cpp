/*
 * Checks ListInput, a list-directed reader. Each ListInput object is one read over a StringSource,
 * filled by >> into scalars and spans or by text(). Each read starts on a new line, and once the
 * object goes away the rest of the last line read is dropped. By default a bad value or the end of
 * the file ends the process with code 2. OnError::report instead records iostat (positive for a
 * bad value, negative for end of file), message, fail_what and fail_line, and leaves later items
 * untouched.
 */
#include "common/listin.hpp"
#include "common/stop.hpp"
#include "common/text_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

using ut::ListInput;
using ut::OnError;
using ut::StringSource;

TEST(ListInput, ReadsMixedItemsAndStartsEachReadOnANewLine) {
    StringSource src(std::vector<std::string>{
        "  3, -2.5e1  T 'two words'  rest of line ignored", // extra values dropped
        "7",
        "",
        "   ",
        "8 9",
        "last",
    });
    int i = 0;
    double d = 0.0;
    bool b = false;
    std::string s;
    {
        // The read ends with this scope, which fixes where the next read starts.
        ListInput in(src);
        in >> i >> d >> b >> s;
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(d, -25.0);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "two words");
    EXPECT_EQ(src.current_line(), 1);

    // Blank lines inside a read are passed over; the rest of the line with 9 is dropped.
    int a = 0;
    int c = 0;
    int e = 0;
    {
        ListInput in(src);
        in >> a >> c >> e;
    }
    EXPECT_EQ(a, 7);
    EXPECT_EQ(c, 8);
    EXPECT_EQ(e, 9);
    EXPECT_EQ(src.current_line(), 5);

    std::string word;
    ListInput(src) >> word;
    EXPECT_EQ(word, "last");
}

// A read with no items still passes over a line.
TEST(ListInput, ReadWithoutItemsPassesOverOneLine) {
    StringSource src(std::vector<std::string>{"header line", "42"});
    { ListInput skip(src); }
    int v = 0;
    ListInput(src) >> v;
    EXPECT_EQ(v, 42);
}

// Each text is read into a double and then, after rewind, into a float. d and D work as exponent
// letters, forms such as .5 and 5. are accepted, and signbit checks that -0.0 keeps its sign.
TEST(ListInput, RealForms) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"3", 3.0},        {"-1.5", -1.5},      {".5", 0.5},    {"+.5", 0.5},
        {"2.5e3", 2500.0}, {"2.5E+03", 2500.0}, {"2.5d0", 2.5}, {"2.5D-3", 0.0025},
        {"5.", 5.0},       {"1e-2", 0.01},      {"-0.0", -0.0}, {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        StringSource src(std::string(c.text));
        double d = -99.0;
        float f = -99.0F;
        {
            ListInput in(src);
            in >> d;
        }
        src.rewind();
        {
            ListInput in(src);
            in >> f;
        }
        EXPECT_EQ(d, c.value) << c.text;
        EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text;
        EXPECT_EQ(f, static_cast<float>(c.value)) << c.text;
    }
}

// Only the first letter after an optional dot decides, so .Tx reads as true and Fine as false.
TEST(ListInput, LogicalForms) {
    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {
        {"T", true},      {"F", false},       {"t", true},   {"f", false},
        {".true.", true}, {".FALSE.", false}, {".T.", true}, {".f.", false},
        {"True", true},   {"false", false},   {".Tx", true}, {"Fine", false},
    };
    for (const auto& c : cases) {
        StringSource src(std::string(c.text));
        bool b = !c.value;
        ListInput(src) >> b;
        EXPECT_EQ(b, c.value) << c.text;
    }
}

// -2147483648 still fits an int; 9000000000 needs the long long.
TEST(ListInput, IntegerRange) {
    StringSource src(std::string("+12 -2147483648 9000000000"));
    int a = 0;
    int b = 0;
    long long c = 0;
    ListInput(src) >> a >> b >> c;
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, -2147483648);
    EXPECT_EQ(c, 9000000000LL);
}

// A bad value in report mode: status > 0, the message of the fatal report, and the items
// after it left alone.
TEST(ListInput, BadValuesAreReported) {
    struct Case {
        const char* line;
        char kind; // i: int, r: double, l: bool
        const char* what;
    };
    // The found text is the whole token, except after a repeat count, where only the value part is
    // quoted. Overflow (3000000000 for an int, 1e309 for a real) and non-finite words are bad
    // values too.
    const Case cases[] = {
        {"1.5e", 'i', "expected an integer, found \"1.5e\""},
        {"1.5", 'i', "expected an integer, found \"1.5\""},
        {"+-3", 'i', "expected an integer, found \"+-3\""},
        {"12a", 'i', "expected an integer, found \"12a\""},
        {"3000000000", 'i', "expected an integer, found \"3000000000\""},
        {"'7'", 'i', "expected an integer, found \"'7'\""},
        {"0*5", 'i', "expected an integer, found \"0*5\""},
        {"abc", 'r', "expected a real number, found \"abc\""},
        {"1.5e", 'r', "expected a real number, found \"1.5e\""},
        {"1.0.0", 'r', "expected a real number, found \"1.0.0\""},
        {"--1", 'r', "expected a real number, found \"--1\""},
        {"2*x", 'r', "expected a real number, found \"x\""},
        // No input means anything as a value that is not finite.
        {"NaN", 'r', "expected a real number, found \"NaN\""},
        {"nan(1)", 'r', "expected a real number, found \"nan(1)\""},
        {"Infinity", 'r', "expected a real number, found \"Infinity\""},
        {"-inf", 'r', "expected a real number, found \"-inf\""},
        {"+INF", 'r', "expected a real number, found \"+INF\""},
        {"1e309", 'r', "expected a real number, found \"1e309\""},
        {"-1d400", 'r', "expected a real number, found \"-1d400\""},
        {"1", 'l', "expected a logical value, found \"1\""},
        {".x.", 'l', "expected a logical value, found \".x.\""},
        {"'T'", 'l', "expected a logical value, found \"'T'\""},
    };
    for (const auto& c : cases) {
        StringSource src(std::vector<std::string>{"", c.line}, "cntl.dat");
        int i = -1;
        double r = -1.0;
        bool l = false;
        int after = -1;
        ListInput in(src, OnError::report);
        switch (c.kind) {
        case 'i':
            in >> i;
            break;
        case 'r':
            in >> r;
            break;
        default:
            in >> l;
            break;
        }
        in >> after;
        EXPECT_GT(in.iostat(), 0) << c.line;
        EXPECT_FALSE(in.ok()) << c.line;
        EXPECT_EQ(in.message(), ut::input_error_text("cntl.dat", 2, c.what)) << c.line;
        EXPECT_EQ(in.fail_what(), c.what) << c.line;
        EXPECT_EQ(in.fail_line(), 2) << c.line;
        EXPECT_EQ(i, -1) << c.line;
        EXPECT_EQ(r, -1.0) << c.line;
        EXPECT_FALSE(l) << c.line;
        // After the failure, the later >> changes nothing, so after stays -1.
        EXPECT_EQ(after, -1) << c.line;
    }
}

TEST(ListInput, EndOfFileIsReported) {
    StringSource src(std::vector<std::string>{"1 2", ""}, "grid.dat");
    int a = 0;
    int b = 0;
    double c = -1.0;
    std::string s = "keep";
    ListInput in(src, OnError::report);
    in >> a >> b >> c >> s;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -1.0);
    EXPECT_EQ(s, "keep");
    EXPECT_LT(in.iostat(), 0);
    EXPECT_EQ(in.message(), "input error: file \"grid.dat\" line 2: expected a real number, "
                            "found the end of the file");
    EXPECT_EQ(in.fail_what(), "expected a real number, found the end of the file");
    EXPECT_EQ(in.fail_line(), 2);
}

// Even a read with no items needs a line, so an empty source gives end of file.
TEST(ListInput, EmptyReadAtEndOfFileIsEndOfFile) {
    StringSource src(std::vector<std::string>{});
    ListInput in(src, OnError::report);
    in.finish();
    EXPECT_LT(in.iostat(), 0);
}

// r*v assigns v r times. r* alone, an empty value between commas or a leading comma leave items
// unchanged, and a slash ends the read early. 9*4 with five items fills all five without error,
// and filled() counts only the items that were given a value.
TEST(ListInput, RepeatsAndEmptyValues) {
    struct Case {
        const char* text;
        std::array<double, 5> expect; // 0 marks an item left unchanged (all start at 0)
    };
    const Case cases[] = {
        {"3*1.5 2 /", {1.5, 1.5, 1.5, 2, 0}}, {"2* 7 8 9", {0, 0, 7, 8, 9}},
        {"2*,7 8 9", {0, 0, 7, 8, 9}},        {"1,,3,,5", {1, 0, 3, 0, 5}},
        {",2 3 4 5", {0, 2, 3, 4, 5}},        {" , , 3 4 5", {0, 0, 3, 4, 5}},
        {"1 , 2 ,3 ,4, 5", {1, 2, 3, 4, 5}},  {"1,\n2,\n3\n,4,5", {1, 2, 3, 4, 5}},
        {"1,\n,3 4 5", {1, 0, 3, 4, 5}},      {"1 2*\n4 5", {1, 0, 0, 4, 5}},
        {"2*3 3*", {3, 3, 0, 0, 0}},          {"1 2 /", {1, 2, 0, 0, 0}},
        {"1,2,/ 3", {1, 2, 0, 0, 0}},         {"9*4 /", {4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        StringSource src(std::string(c.text));
        std::array<double, 5> v{};
        ListInput in(src, OnError::report);
        in >> std::span<double>(v);
        EXPECT_TRUE(in.ok()) << c.text << ": " << in.message();
        EXPECT_EQ(v, c.expect) << c.text;
        // Only the items that received a value are counted (no case gives a value of 0).
        EXPECT_EQ(in.filled(), std::count_if(v.begin(), v.end(), [](double x) { return x != 0; }))
            << c.text;
    }
}

// The slash ends the read with ok() still true; b and c keep -1, and the 2 3 after the slash are
// dropped.
TEST(ListInput, SlashEndsTheRead) {
    StringSource src(std::vector<std::string>{"1 / 2 3", "4 5"});
    int a = 0;
    int b = -1;
    int c = -1;
    {
        ListInput in(src);
        in >> a >> b >> c;
        EXPECT_TRUE(in.terminated());
        EXPECT_TRUE(in.ok());
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    // The next read starts on the next line.
    ListInput(src) >> a >> b;
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
}

// Texts may be quoted with either mark, and a doubled mark stands for one. Inside quotes, commas
// and slashes are kept. Unquoted text ends at a blank, comma or slash, and ! is an ordinary
// character. The slash after next ends the first read, so d keeps its value.
TEST(ListInput, Texts) {
    StringSource src(std::vector<std::string>{
        R"('it''s, a / b'  "say ""hi"""  no!comment,next/)",
        R"('padded    '  'abcdefgh'  3*'x y' '')",
        R"('split)",
        R"(over lines' tail)",
    });
    std::string a;
    std::string b;
    std::string c;
    std::string n;
    std::string d = "keep";
    {
        ListInput in(src);
        in >> a >> b >> c >> n >> d;
        EXPECT_TRUE(in.terminated());
    }
    EXPECT_EQ(a, "it's, a / b");
    EXPECT_EQ(b, "say \"hi\"");
    EXPECT_EQ(c, "no!comment");
    EXPECT_EQ(n, "next");
    EXPECT_EQ(d, "keep");

    std::string p;
    std::string q;
    std::array<std::string, 3> r;
    std::string e = "set";
    {
        ListInput in(src);
        // text(p, 20) drops the trailing blanks, text(q, 4) keeps the first four characters, 3*'x
        // y' fills the span, and '' sets e to an empty text.
        in.text(p, 20).text(q, 4) >> std::span<std::string>(r) >> e;
    }
    EXPECT_EQ(p, "padded");
    EXPECT_EQ(q, "abcd");
    EXPECT_EQ(r, (std::array<std::string, 3>{"x y", "x y", "x y"}));
    EXPECT_EQ(e, "");

    std::string f;
    ListInput(src) >> f;
    // A quoted text runs on over a line break, with nothing put between the parts.
    EXPECT_EQ(f, "splitover lines");
}

// A closing quote must be followed by a separator; the message quotes the whole token.
TEST(ListInput, TextStuckToItsClosingQuoteIsBad) {
    StringSource src(std::string("'abc'def 1"));
    std::string s = "keep";
    ListInput in(src, OnError::report);
    in >> s;
    EXPECT_GT(in.iostat(), 0);
    EXPECT_EQ(s, "keep");
    EXPECT_NE(in.message().find("expected a text, found \"'abc'def\""), std::string::npos);
}

// In the default mode the message goes to standard error with the file and line, and the exit code
// is 2.
TEST(ListInputDeathTest, BadValueStopsWithTheFileAndLine) {
    EXPECT_EXIT(
        {
            StringSource src(std::vector<std::string>{"1", "2 1.5e"}, "cntl.dat");
            int a = 0;
            int b = 0;
            int c = 0;
            ListInput(src) >> a;
            ListInput(src) >> b >> c;
        },
        ::testing::ExitedWithCode(2),
        R"(input error: file "cntl\.dat" line 2: expected an integer, found "1\.5e")");
}

TEST(ListInputDeathTest, EndOfFileStops) {
    EXPECT_EXIT(
        {
            StringSource src(std::vector<std::string>{"T"}, "flags.dat");
            bool a = false;
            bool b = false;
            ListInput(src) >> a >> b;
        },
        ::testing::ExitedWithCode(2),
        R"(input error: file "flags\.dat" line 1: expected a logical value, found the end of )"
        R"(the file)");
}

} // namespace
