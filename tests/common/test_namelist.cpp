/*
 * Checks Namelist, which binds names to variables with item() and reads one &group ... / block
 * from a text source into them. read() passes over lines until it finds the group's name, then
 * assigns values by name with subscripts, sections and repeat counts. It returns 0 on success, a
 * negative status when the group is not found, or a positive one with message() for a fault.
 * line() and where() give where the group's name stood, and echo() writes the group back in a form
 * that read() accepts.
 */
#include "common/namelist.hpp"
#include "common/text_source.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace {

using ut::Namelist;
using ut::StringSource;

// The variables of a small control group, registered in one place.
struct Control {
    int nstep = 0;
    double dt = 0.0;
    bool restart = false;
    std::string title;
    std::array<int, 6> levels{};
    std::array<double, 4> coef{};
    std::array<bool, 3> flags{};
    std::array<std::string, 2> files;

    // Registers each member by name. title and files are cut to 12 and 8 characters. coef's
    // elements are numbered from 0 and the other arrays from 1, so coef(1:2) sets coef's second
    // and third elements.
    Namelist group() {
        Namelist nl("cntl");
        nl.item("nstep", nstep)
            .item("dt", dt)
            .item("restart", restart)
            .item("title", title, 12)
            .item("levels", std::span<int>(levels))
            .item("coef", std::span<double>(coef), {0})
            .item("flags", std::span<bool>(flags))
            .item("files", std::span<std::string>(files), 8);
        return nl;
    }
};

// Names match in any case, and ! starts a comment. levels(2) = 2*7, 9 sets elements 2 to 4, and
// the next line's values carry on: one empty value leaves element 5, and 4 goes to element 6. coef
// = 1 sets only coef(0).
TEST(Namelist, ReadsAGroupOverSeveralLines) {
    Control c;
    c.levels = {1, 1, 1, 1, 1, 1};
    c.coef = {-1, -1, -1, -1};
    c.flags = {true, true, false};
    Namelist nl = c.group();
    StringSource src(std::vector<std::string>{
        "  &Cntl  nStep = 120, DT=2.5d-1  ! the time step",
        "   restart = .true.,  title = 'roof ''A'' test case'",
        "   levels(2) = 2*7, 9",
        "          , ,  4",
        "   coef(1:2) = 2*0.5",
        "   coef = 1",
        "   flags(2) = F T files = run.in, \"b/c!d\"",
        "/ ignored after the slash",
        "next line",
    });
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    EXPECT_EQ(c.nstep, 120);
    EXPECT_EQ(c.dt, 0.25);
    EXPECT_TRUE(c.restart);
    // The text is cut to its registered 12 characters.
    EXPECT_EQ(c.title, "roof 'A' tes");
    EXPECT_EQ(c.levels, (std::array<int, 6>{1, 7, 7, 9, 1, 4}));
    EXPECT_EQ(c.coef, (std::array<double, 4>{1, 0.5, 0.5, -1}));
    EXPECT_EQ(c.flags, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(c.files, (std::array<std::string, 2>{"run.in", "b/c!d"}));
    // Positioned after the line holding the slash.
    std::string next;
    ASSERT_TRUE(src.next_line(next));
    EXPECT_EQ(next, "next line");
}

TEST(Namelist, FindsTheGroupPastOtherLinesAndGroups) {
    StringSource src(std::vector<std::string>{
        "some title line",
        "&CNTLX nstep = 1 /",
        "&other nstep = 2 /",
        " &other",
        "   nstep = 3",
        " /",
        "&cntl/",
        "&CNTL nstep=5 &END",
        "&cntl",
        "  nstep = 6",
        "&end",
    });
    Control c;
    Namelist nl = c.group();
    // Set after registration: the empty group must leave it at -1, while the later reads reach it
    // through the registration.
    c.nstep = -1;
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    EXPECT_EQ(c.nstep, -1);
    EXPECT_EQ(src.current_line(), 7);
    EXPECT_EQ(nl.line(), 7); // the line of the group's name
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    EXPECT_EQ(c.nstep, 5);
    EXPECT_EQ(nl.line(), 8);
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    EXPECT_EQ(c.nstep, 6);
    EXPECT_EQ(nl.line(), 9); // the group ends two lines further down
    EXPECT_EQ(src.current_line(), 11);

    EXPECT_LT(nl.read(src), 0);
    EXPECT_EQ(nl.line(), 0);
    EXPECT_NE(nl.message().find("group &CNTL not found"), std::string::npos) << nl.message();
}

// Where a group stood, for the refusal of a value it gave: the source, the group's line and
// the group's name; a group that is absent names the source alone.
TEST(Namelist, WhereTheGroupStands) {
    StringSource src(std::vector<std::string>{"title", "", "&Cntl nstep = 3 /"}, "cntl.dat");
    Control c;
    Namelist nl = c.group();
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    const ut::GroupWhere at = nl.where();
    EXPECT_EQ(at.file, "cntl.dat");
    EXPECT_EQ(at.line, 3);
    EXPECT_EQ(at.group, "CNTL");
    EXPECT_EQ(ut::where_text(at.file, at.line) + ": " + at.group, "file \"cntl.dat\" line 3: CNTL");
    EXPECT_LT(nl.read(src), 0);
    EXPECT_EQ(nl.where().file, "cntl.dat");
    EXPECT_EQ(nl.where().line, 0);
}

TEST(Namelist, TwoDimensionalArraysInFortranOrder) {
    // a(0:2, 1:2): element (i, j) at (i - 0) + 3 * (j - 1).
    std::array<int, 6> a{};
    Namelist nl("grid");
    // The last two arguments are the lower and upper bounds. a(2,1) = 8, 9 fills position 2 and
    // carries on to 3, and a(1, :) = 4 6 fills positions 1 and 4.
    nl.item("a", std::span<int>(a), {0, 1}, {2, 2});

    struct Case {
        const char* body;
        std::array<int, 6> expect;
    };
    const Case cases[] = {
        {"a = 1 2 3 4 5 6", {1, 2, 3, 4, 5, 6}},      {"a(1,2) = 8", {0, 0, 0, 0, 8, 0}},
        {"a(2,1) = 8, 9", {0, 0, 8, 9, 0, 0}},        {"a(0:1,2) = 2*5", {0, 0, 0, 5, 5, 0}},
        {"a(1, :) = 4 6", {0, 4, 0, 0, 6, 0}},        {"A( : , 1 ) = 1,2,3", {1, 2, 3, 0, 0, 0}},
        {"a(1:2,1:2) = 1 2 3 4", {0, 1, 2, 0, 3, 4}},
    };
    for (const auto& c : cases) {
        a = {};
        StringSource src(std::vector<std::string>{std::string("&grid ") + c.body + " /"});
        ASSERT_EQ(nl.read(src), 0) << c.body << ": " << nl.message();
        EXPECT_EQ(a, c.expect) << c.body;
    }
}

// Each message gives the file, the line where the fault was met, the key as written and the group
// in upper case; only an unknown name gives status 2. An open quote swallows the closing slash, so
// the file ends inside the group.
TEST(Namelist, FaultsAreReportedWithTheLineNameAndText) {
    struct Case {
        std::vector<std::string> lines;
        bool unknown; // status 2 for an unknown name, another positive status otherwise
        const char* message;
    };
    const Case cases[] = {
        {{"&cntl", " nstep=1", " FOO = 3 /"},
         true,
         R"m(file "cntl.dat" line 3: unknown name "FOO" in group &CNTL)m"},
        {{"&cntl nstep = 1.5 /"},
         false,
         R"m(file "cntl.dat" line 1: bad value for "nstep" in group &CNTL: expected an integer, )m"
         R"m(found "1.5")m"},
        {{"&cntl", "dt = 1.0", "restart = yes /"},
         false,
         R"m(file "cntl.dat" line 3: bad value for "restart" in group &CNTL: expected a logical )m"
         R"m(value, found "yes")m"},
        {{"&cntl dt = abc /"},
         false,
         R"m(file "cntl.dat" line 1: bad value for "dt" in group &CNTL: expected a real number, )m"
         R"m(found "abc")m"},
        {{"&cntl dt = NaN /"},
         false,
         R"m(file "cntl.dat" line 1: bad value for "dt" in group &CNTL: expected a real number, )m"
         R"m(found "NaN")m"},
        {{"&cntl", "dt = -Infinity /"},
         false,
         R"m(file "cntl.dat" line 2: bad value for "dt" in group &CNTL: expected a real number, )m"
         R"m(found "-Infinity")m"},
        {{"&cntl nstep = 1, 2 /"},
         false,
         R"m(file "cntl.dat" line 1: too many values for "nstep" in group &CNTL, found "2")m"},
        {{"&cntl levels(5) = 1 2 3 /"},
         false,
         R"m(file "cntl.dat" line 1: too many values for "levels" in group &CNTL, found "3")m"},
        {{"&cntl levels(7) = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: subscript out of range for "levels" in group &CNTL, )m"
         R"m(found "(7)")m"},
        {{"&cntl coef(-1:2) = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: subscript out of range for "coef" in group &CNTL, )m"
         R"m(found "(-1:2)")m"},
        {{"&cntl levels(1,1) = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: wrong number of subscripts for "levels" in group &CNTL, )m"
         R"m(found "(1,1)")m"},
        {{"&cntl levels(x) = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: bad subscript for "levels" in group &CNTL, found "(x)")m"},
        {{"&cntl nstep(1) = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: subscript for a scalar "nstep" in group &CNTL, )m"
         R"m(found "(1)")m"},
        {{"&cntl nstep 1 /"},
         false,
         R"m(file "cntl.dat" line 1: expected "=" after "nstep" in group &CNTL)m"},
        {{"&cntl 3 = 1 /"},
         false,
         R"m(file "cntl.dat" line 1: expected a name in group &CNTL, found "3")m"},
        {{"&cntl", " nstep = 4", ""},
         false,
         R"m(file "cntl.dat" line 3: end of the file inside group &CNTL)m"},
        {{"&cntl title = 'open", "/"},
         false,
         R"m(file "cntl.dat" line 2: end of the file inside group &CNTL)m"},
    };
    for (const auto& c : cases) {
        Control ctl;
        Namelist nl = ctl.group();
        StringSource src(c.lines, "cntl.dat");
        const int status = nl.read(src);
        EXPECT_GT(status, 0) << c.message;
        EXPECT_EQ(status == 2, c.unknown) << c.message;
        EXPECT_EQ(nl.message(), c.message);
    }
}

// echo writes the group and the keys in upper case, in the order registered, one key per line and
// each ending in a comma. Texts lose trailing blanks, double their quotes and are cut to their
// length; reals use the shortest form.
TEST(Namelist, EchoWritesEveryKeyInOrder) {
    Control c;
    c.nstep = 120;
    c.dt = 0.25;
    c.restart = true;
    c.title = "it's   ";
    c.levels = {1, 2, 3, 4, 5, -6};
    c.coef = {0.5, 1.0e-12, 3.0, -2.0};
    c.flags = {true, false, true};
    c.files = {"a.dat", "long name here"};
    const std::vector<std::string> expect = {
        "&CNTL",
        " NSTEP=120,",
        " DT=0.25,",
        " RESTART=T,",
        " TITLE='it''s',",
        " LEVELS=1, 2, 3, 4, 5, -6,",
        " COEF=0.5, 1.0E-12, 3.0, -2.0,",
        " FLAGS=T, F, T,",
        " FILES='a.dat', 'long nam',",
        " /",
    };
    EXPECT_EQ(c.group().echo(), expect);
}

// The values written by echo read back unchanged, including texts with commas, quotes and slashes,
// the empty text and extreme reals. restart and files are preset, so the read must overwrite them.
TEST(Namelist, EchoReadsBack) {
    Control a;
    a.nstep = -7;
    a.dt = 0.1;
    a.title = "x, 'y' / z";
    a.levels = {6, 5, 4, 3, 2, 1};
    a.coef = {1.0 / 3.0, 2e300, -1e-300, 0.0};
    a.flags = {false, true, false};
    a.files = {"p q", ""};
    StringSource src(a.group().echo());

    Control b;
    b.restart = true;
    b.files = {"old", "old"};
    Namelist nl = b.group();
    ASSERT_EQ(nl.read(src), 0) << nl.message();
    EXPECT_EQ(b.nstep, a.nstep);
    EXPECT_EQ(b.dt, a.dt);
    EXPECT_FALSE(b.restart);
    EXPECT_EQ(b.title, a.title);
    EXPECT_EQ(b.levels, a.levels);
    EXPECT_EQ(b.coef, a.coef);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.files, a.files);
}

// Keys are compared in any case, so N repeats n and the registration aborts.
TEST(NamelistDeathTest, KeyRegisteredTwiceAborts) {
    int a = 0;
    int b = 0;
    Namelist nl("g");
    nl.item("n", a);
    EXPECT_DEATH(nl.item("N", b), "N: registered twice");
}

} // namespace
