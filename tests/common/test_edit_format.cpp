/*
 * Checks a formatter for Fortran-style format statements. format_line and format_records turn a
 * format text and a list of FmtArg items into one joined line or a vector of records. edit_i,
 * edit_f, edit_e, edit_es and edit_a format a single field directly. Field cases run through
 * expect_fields as one-item statements. Later tests cover literals, slashes, colons, reversion and
 * a scale factor that stays in force, pin some descriptors to snprintf output, and require
 * std::invalid_argument for malformed formats.
 */
#include "common/edit_format.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ut::FmtArg;
using ut::format_line;
using ut::format_records;

struct OneField {
    const char* format;
    FmtArg item;
    const char* want;
};

// Each case becomes a one-item statement; streaming the format names the failing case.
void expect_fields(const std::vector<OneField>& cases) {
    for (const OneField& c : cases) {
        EXPECT_EQ(format_line(c.format, {c.item}), c.want) << "format " << c.format;
    }
}

std::string c_format(const char* fmt, double v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A value that needs more than w characters, sign included, gives w asterisks: 1000 and -100 both
// need four characters in I3. Iw.m pads with zeros to m digits, and m = 0 writes zero as blanks.
// LLONG_MIN fills I20 exactly with its 19 digits and the sign.
TEST(EditFormatFields, Integers) {
    expect_fields({
        {"(I5)", 42, "   42"},
        {"(I3)", -99, "-99"},
        {"(I3)", 1000, "***"},
        {"(I3)", -100, "***"},
        {"(I5.3)", 7, "  007"},
        {"(I5.3)", -7, " -007"},
        {"(I4.0)", 0, "    "},
        {"(I2.3)", 1, "**"},
        {"(I10)", 1234567890, "1234567890"},
        {"(I0)", -12, "-12"},
        {"(I20)", LLONG_MIN, "-9223372036854775808"},
    });
}

// 999.96 rounds to 1000.0, which is six characters, so F5.1 overflows. The zero before the point
// is dropped only for lack of room: 0.5 gives 0.5 in F3.1, .5 in F2.1 and * in F1.1. kP multiplies
// by ten to the k: -3P turns 2600 into 2.6, which F6.0 rounds to 3.
TEST(EditFormatFields, Fixed) {
    expect_fields({
        {"(F5.1)", 12.345, " 12.3"},
        {"(F5.1)", -0.04, " -0.0"},
        {"(F5.1)", 123456.0, "*****"},
        {"(F5.1)", 999.96, "*****"},
        {"(F5.1)", 0.5, "  0.5"},
        {"(F3.1)", 0.5, "0.5"},
        {"(F2.1)", 0.5, ".5"},
        {"(F1.1)", 0.5, "*"},
        {"(F3.1)", -0.5, "-.5"},
        {"(F4.0)", 0.4, "  0."},
        {"(F2.0)", 0.4, "0."},
        {"(F4.0)", 12.6, " 13."},
        {"(F8.3)", -2.5, "  -2.500"},
        {"(F6.2)", 3, "  3.00"},
        {"(F25.1)", 1.0e20, "  100000000000000000000.0"},
        {"(2PF8.2)", 1.2345, "  123.45"},
        {"(1PF6.1)", -0.004, "  -0.0"},
        {"(-1PF8.3)", 12.5, "   1.250"},
        {"(-3PF8.1)", 2500.0, "     2.5"},
        {"(-3PF6.0)", 2600.0, "    3."},
        {"(F5.1)", nan, "  NaN"},
        {"(F10.2)", inf, "  Infinity"},
        {"(F5.1)", -inf, " -Inf"},
        {"(F2.1)", inf, "**"},
    });
}

// Ew.d writes 0.ddd, the letter E and a two-digit exponent. A three-digit exponent takes the
// letter's place, so 1.2e100 gives 0.120+101, while 1.2e-100 normalizes to exponent -99 and keeps
// E. 0.9996 rounds to 1.000 and is renormalized to 0.100E+01. 1e10 needs exponent 11, too wide for
// E1.
TEST(EditFormatFields, Exponential) {
    expect_fields({
        {"(E10.3)", 1234.5, " 0.123E+04"},      {"(E9.3)", 1234.5, "0.123E+04"},
        {"(E8.3)", 1234.5, ".123E+04"},         {"(E7.3)", 1234.5, "*******"},
        {"(E10.3)", -1234.5, "-0.123E+04"},     {"(E9.3)", -1234.5, "-.123E+04"},
        {"(E10.3)", 0.00012345, " 0.123E-03"},  {"(E10.3)", 0.9996, " 0.100E+01"},
        {"(E10.3)", 0.0, " 0.000E+00"},         {"(E10.3)", -0.0, "-0.000E+00"},
        {"(E10.3)", 1.2e100, " 0.120+101"},     {"(E10.3)", 1.2e-100, " 0.120E-99"},
        {"(E10.3)", 1.2e-101, " 0.120-100"},    {"(E10.3)", -1.2e-101, "-0.120-100"},
        {"(E8.3)", 1.2e100, ".120+101"},        {"(E7.3)", 1.2e100, "*******"},
        {"(E12.4E3)", 1234.56, " 0.1235E+004"}, {"(E12.3E1)", 1.0e8, "    0.100E+9"},
        {"(E12.3E1)", 1.0e10, "************"},  {"(E10.3)", 7, " 0.700E+01"},
        {"(E10.3)", nan, "       NaN"},         {"(E10.3)", -inf, " -Infinity"},
    });
}

// kP puts k digits before the point and lowers the exponent by k. For k > 0 the mantissa keeps d +
// 1 significant digits (2P gives 12.346E+02), otherwise d + k (-1P gives 0.0123E+05). A k outside
// -d < k < d + 2, as -4 and 6 are for d = 4, gives asterisks.
TEST(EditFormatFields, ScaledExponential) {
    expect_fields({
        {"(1PE9.2)", 123456.0, " 1.23E+05"},
        {"(1PE9.2)", -123456.0, "-1.23E+05"},
        {"(1PE9.2)", 1.0e-5, " 1.00E-05"},
        {"(1PE9.2)", 0.0, " 0.00E+00"},
        {"(1PE9.2)", 9.996, " 1.00E+01"},
        {"(1PE9.2)", 1.0e100, " 1.00+100"},
        {"(1PE9.2)", 1.0e-100, " 1.00-100"},
        {"(2PE12.4)", 1234.56, "  12.346E+02"},
        {"(5PE12.4)", 1234.56, "  12346.E-01"},
        {"(-1PE12.4)", 1234.56, "  0.0123E+05"},
        {"(-1PE12.4)", 0.0, "  0.0000E+00"},
        {"(-4PE12.4)", 1234.56, "************"},
        {"(6PE12.4)", 1234.56, "************"},
    });
}

// ES writes one digit before the point whatever the scale factor, as 2PES10.3 shows. D works as E
// with the letter D, and that letter is dropped the same way for a three-digit exponent.
TEST(EditFormatFields, ScientificAndDouble) {
    expect_fields({
        {"(ES10.3)", 1234.56, " 1.235E+03"},
        {"(ES10.3)", 0.0, " 0.000E+00"},
        {"(ES11.3)", -1.0e-200, " -1.000-200"},
        {"(ES12.3E3)", 1234.56, "  1.235E+003"},
        {"(2PES10.3)", 1234.56, " 1.235E+03"},
        {"(ES6.0)", 56000.0, "6.E+04"},
        {"(ES8.3)", 1234.56, "********"},
        {"(D10.3)", 1234.56, " 0.123D+04"},
        {"(1PD10.2)", 1234.56, "  1.23D+03"},
        {"(D10.3)", 1.0e100, " 0.100+101"},
        {"(d10.3)", -1.0e-5, "-0.100D-04"},
    });
}

// A keeps the left end of a text that is too long and right-justifies a short one. In a literal, a
// doubled quote of its own kind stands for one, the other kind is plain, and commas and brackets
// inside do not split the format.
TEST(EditFormatFields, TextLogicalBlanksAndLiterals) {
    expect_fields({
        {"(A)", "hello", "hello"},
        {"(A3)", "hello", "hel"},
        {"(A5)", "hello", "hello"},
        {"(A8)", "hello", "   hello"},
        {"(A4)", "", "    "},
        {"(L1)", true, "T"},
        {"(L3)", false, "  F"},
        {"(3X,I1)", 5, "   5"},
        {"(I1,3X)", 5, "5   "},
        {"(X,I1)", 5, " 5"},
        {"(A2,2X)", "a", " a  "},
        {"('it''s',I2)", 5, "it's 5"},
        {R"(("say ""hi"" 'x'",I2))", 5, R"(say "hi" 'x' 5)"},
        {"('(a, b)',I2)", 5, "(a, b) 5"},
    });
}

TEST(EditFormatFields, ItemOfTheWrongKindGivesAsterisks) {
    expect_fields({
        {"(I5)", 1.5, "*****"},
        {"(I3)", true, "***"},
        {"(F5.1)", "x", "*****"},
        {"(1PE9.2)", false, "*********"},
        {"(A3)", 12, "***"},
        {"(L2)", 1, "**"},
    });
}

// Letters may be in any case, blanks are ignored, and the outer brackets and the commas between
// descriptors are optional.
TEST(EditFormatSyntax, CaseBlanksBracketsAndCommas) {
    expect_fields({
        {"(1pe9.2)", 123456.0, " 1.23E+05"},
        {"1PE9.2", 123456.0, " 1.23E+05"},
        {"( 1P E 9 . 2 )", 123456.0, " 1.23E+05"},
        {"(es10.3)", 1234.56, " 1.235E+03"},
        {"(e12.4e3)", 1234.56, " 0.1235E+004"},
        {"i3", 5, "  5"},
        {"3x'<'i1'>'", 5, "   <5>"},
        {"(3x,'<',i1,'>')", 5, "   <5>"},
        {"((i3))", 5, "  5"},
    });
    // Without its outer brackets a format can be a list of groups.
    EXPECT_EQ(format_line("(i1),(i2)", {1, 2}), "1 2");
    // The scale factor may stand before a repeat count.
    EXPECT_EQ(format_line("1P2E9.2", {123456.0, 0.5}), " 1.23E+05 5.00E-01");
}

TEST(EditFormatSyntax, MalformedFormatsThrow) {
    for (const char* bad : {"(i3", "i3)", "(q5)", "(f5)", "(f5.)", "(e9)", "(i)", "(l)", "('abc)",
                            "(0i3)", "(-i3)", "(5)", "(2:)", "(P)"}) {
        EXPECT_THROW(format_records(bad, {1}), std::invalid_argument) << bad;
    }
    // Items that no descriptor can take.
    EXPECT_THROW(format_records("('x')", {1}), std::invalid_argument);
    // i3 takes the first item; for the second, reversion restarts at (2x), which holds no data
    // descriptor.
    EXPECT_THROW(format_records("(i3,(2x))", {1, 2}), std::invalid_argument);
    EXPECT_THROW(format_records("()", {1}), std::invalid_argument);
}

// The equivalences the output files rely on: these descriptors write what the C library
// writes for values whose fields fit.
TEST(EditFormatFields, MatchTheCLibrary) {
    const std::vector<double> values{0.0,       1.0,     -1.0,   0.5,         -0.25,
                                     3.14159,   -2.7183, 12.345, 99.95,       -99.94,
                                     123.456,   999.94,  1.0e-7, -6.02e23,    1.0 / 3.0,
                                     2.0 / 3.0, 1.0e-99, 9.9e99, 123456789.0, 4.5e-3};
    for (double v : values) {
        EXPECT_EQ(ut::edit_e(v, 9, 2, 0, 1), c_format("%9.2E", v)) << v;
        EXPECT_EQ(ut::edit_e(v, 14, 5, 0, 1), c_format("%14.5E", v)) << v;
        EXPECT_EQ(ut::edit_e(v, 25, 17, 0, 1), c_format("%25.17E", v)) << v;
        EXPECT_EQ(ut::edit_es(v, 12, 4), c_format("%12.4E", v)) << v;
        EXPECT_EQ(format_line("(1PE9.2)", {v}), c_format("%9.2E", v)) << v;
        // F5.1 is compared only where the rounded value fits: -99.95 would need -100.0 and 999.95
        // would need 1000.0.
        if (v > -99.95 && v < 999.95) {
            EXPECT_EQ(ut::edit_f(v, 5, 1), c_format("%5.1f", v)) << v;
            EXPECT_EQ(format_line("(F5.1)", {v}), c_format("%5.1f", v)) << v;
        }
    }
    for (long long v : {0LL, 7LL, -7LL, 999LL, -99LL, 1234567890LL, -123456789LL}) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%10lld", v);
        EXPECT_EQ(format_line("(I10)", {v}), buf) << v;
        if (v > -100 && v < 1000) {
            std::snprintf(buf, sizeof buf, "%3lld", v);
            EXPECT_EQ(format_line("(I3)", {v}), buf) << v;
        }
    }
}

// The optional arguments: edit_i takes a minimum digit count and edit_f a scale factor. edit_e
// takes exponent digits (0 for the default), a scale factor and a letter. edit_es takes exponent
// digits; with three, 1.235E+003 fills all ten characters.
TEST(EditFormatFunctions, DefaultsAndDirectUse) {
    EXPECT_EQ(ut::edit_i(42, 5), "   42");
    EXPECT_EQ(ut::edit_i(42, 5, 4), " 0042");
    EXPECT_EQ(ut::edit_f(1.25, 6, 2), "  1.25");
    EXPECT_EQ(ut::edit_f(1.25, 6, 1, 1), "  12.5");
    EXPECT_EQ(ut::edit_e(1234.56, 10, 3), " 0.123E+04");
    EXPECT_EQ(ut::edit_e(1234.56, 10, 3, 0, 0, 'D'), " 0.123D+04");
    EXPECT_EQ(ut::edit_e(1234.56, 12, 3, 3, 1, 'D'), "  1.235D+003");
    EXPECT_EQ(ut::edit_es(1234.56, 10, 3), " 1.235E+03");
    EXPECT_EQ(ut::edit_es(1234.56, 10, 3, 3), "1.235E+003");
    EXPECT_EQ(ut::edit_a("abc"), "abc");
    EXPECT_EQ(ut::edit_a("abc", 2), "ab");
    EXPECT_EQ(ut::edit_a("abc", 5), "  abc");
}

// The colon stops output once no items remain, so the third pass of 3(...) never starts and the
// second ends before its 2x. Under 1P, 1.25 in F5.1 prints 12.5.
TEST(EditFormatStatement, WholeRecordWithScaleColonAndGroup) {
    // 1P stays in force for the F fields too: they write ten times their value.
    const char* fmt = "(3x,'<',i3,'> ',a25,' : ',3(1pe9.2,'(',f5.1,')',:,2x))";
    EXPECT_EQ(format_line(fmt, {7, "north wall", 1234.56, 1.25, 0.001234, -2.5}),
              "   <  7>                north wall :  1.23E+03( 12.5)   1.23E-03(-25.0)");
    // No items at all: the text before the first data descriptor only.
    EXPECT_EQ(format_records(fmt, {}), std::vector<std::string>{"   <"});
}

TEST(EditFormatStatement, TextAfterTheLastItemUpToTheNextDataDescriptor) {
    EXPECT_EQ(format_line("(i3,' end')", {5}), "  5 end");
    EXPECT_EQ(format_line("(i3,' a',2x,i3,' b')", {5}), "  5 a  ");
    EXPECT_EQ(format_line("(i3,' a',:,2x,i3,' b')", {5}), "  5 a");
    EXPECT_EQ(format_line("('head',i3,'tail')", {}), "head");
    EXPECT_EQ(format_records("(i5)", {}), std::vector<std::string>{""});
}

// Each slash ends a record, n/ ends n of them, and a trailing slash leaves an empty last record;
// format_line joins the records with newlines.
TEST(EditFormatStatement, SlashEndsTheRecord) {
    using Records = std::vector<std::string>;
    EXPECT_EQ(format_records("(a/i3,2x,a)", {"x", 5, "y"}), (Records{"x", "  5  y"}));
    EXPECT_EQ(format_records("(i2//i2)", {1, 2}), (Records{" 1", "", " 2"}));
    EXPECT_EQ(format_records("(a,2/,a)", {"x", "y"}), (Records{"x", "", "y"}));
    EXPECT_EQ(format_records("(a/)", {"x"}), (Records{"x", ""}));
    EXPECT_EQ(format_records("('title'/)", {}), (Records{"title", ""}));
    EXPECT_EQ(format_line("(i1/i1)", {1, 2}), "1\n2");
}

// Trace for seven items: 'hdr', i2 and two passes of the group put 1, 2 and 3 in the first record.
// Reversion then runs the group twice per record, taking 4 and 5, then 6 and 7.
TEST(EditFormatStatement, ReversionRestartsAtTheLastTopLevelGroup) {
    using Records = std::vector<std::string>;
    // No group: the whole format again, in a new record each time.
    EXPECT_EQ(format_records("(i3,i3)", {1, 2, 3, 4, 5}), (Records{"  1  2", "  3  4", "  5"}));
    // The last top-level group with its repeat count; the X before the missing item is kept.
    EXPECT_EQ(format_records("('hdr',i2,2(1x,i3))", {1, 2, 3, 4, 5, 6, 7}),
              (Records{"hdr 1   2   3", "   4   5", "   6   7"}));
    // With six items, the 1x of the group's second pass is written before output stops at the i3
    // that has no item.
    EXPECT_EQ(format_records("('hdr',i2,2(1x,i3))", {1, 2, 3, 4, 5, 6}),
              (Records{"hdr 1   2   3", "   4   5", "   6 "}));
    // Of two top-level groups the last one; the nested group inside it is not a restart point.
    EXPECT_EQ(format_records("((i1),'|',(i1,'-',(i1)))", {1, 2, 3, 4, 5}),
              (Records{"1|2-3", "4-5"}));
    // The scale factor stays in force across reversion.
    const std::vector<FmtArg> items{1, "x", 1.0, 0.1, 2.0, 0.2, 3.0, 0.3, 4.0, 0.4};
    // The 1p set in the first record still applies after reversion: 0.4 in f5.1 prints 4.0.
    EXPECT_EQ(format_records("(1p,i1,1x,a,3(e9.2,f5.1,:,1x))", items),
              (Records{"1 x 1.00E+00  1.0  2.00E+00  2.0  3.00E+00  3.0 ", " 4.00E+00  4.0"}));
}

} // namespace
