/*
 * Tests the species reader, which reads the leading groups and the species groups from a control
 * file, echoes them to a log file and stores them. Each test writes control text into a case
 * directory, opens it with a log and a message file on fixed units, and calls the reader through
 * read(). It then checks the returned code, the echoed log lines, the message lines, the stored
 * values, and the next unread control line. The line helpers read the files that read() opened, so
 * they only make sense after it. The units are closed after each test, and between loop cases, so
 * the same unit numbers can be opened again.
 */
#include "run/k3d_read_spcies.hpp"

#include "common/units.hpp"
#include "control/run_control.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The three units are distinct, so the control, log and message files can all be open at once
// during a read.
constexpr int unit_cntl = 30;
constexpr int unit_log = 31;
constexpr int unit_msg = 32;

// Species data of air alone (Sutherland viscosity), followed by a marker line that shows
// where the reader left the unit.
const char* const air = "1                      lsuth\n"
                        "1.716e-5 273.15 110.4  amu0,tsuth,csuth\n"
                        "0.71 0.6               prlmnr,sclmnr\n"
                        "1                      nsx\n"
                        "0.029 1005.0 0 0 0 0   wm,acpk(1-5)\n"
                        "NEXT\n";

// The species data from its four leading groups (viscosity law, viscosity values, laminar
// numbers, species count) and the groups of the species.
std::string species_text(const std::string& s1, const std::string& s2, const std::string& s3,
                         const std::string& s4, const Lines& species) {
    // Each species group becomes its own line, and the trailing NEXT marker shows how far the
    // reader went.
    std::string text = s1 + "\n" + s2 + "\n" + s3 + "\n" + s4 + "\n";
    for (const auto& group : species) {
        text += group + "\n";
    }
    return text + "NEXT\n";
}

class ReadSpcies : public ::testing::Test {
protected:
    // Closing every unit lets the next test open the same unit numbers again.
    void TearDown() override { ut::io().close_all(); }

    // A failed open fails the test and shows the reason that the io layer gives back in `why`.
    void open(int unit, const std::string& name, ut::Status status) {
        std::string why;
        ASSERT_EQ(ut::io().open(
                      unit,
                      {(dir / name).string(), ut::Form::formatted, status, ut::Action::readwrite},
                      why),
                  ut::OpenResult::opened)
            << why;
    }
    // The control file is written before it is opened with status old, so it must already exist.
    // The log and message files are replaced on each call, so they hold only this read's output.
    // ierr starts at -1, a value no test expects, so a 0 or 1 must have been set by the reader.
    // The default ns of 1 matches the single species of `air`.
    int read(const std::string& text, int ns = 1) {
        uttest::write_file(dir / "cntl", text);
        open(unit_cntl, "cntl", ut::Status::old);
        open(unit_log, "log", ut::Status::replace);
        open(unit_msg, "msg", ut::Status::replace);
        int ierr = -1;
        ut::k3d_read_spcies(unit_cntl, ns, log, species, ierr);
        return ierr;
    }
    // Flushing first makes the buffered echo lines reach the file before it is read back.
    Lines lines(int unit, const std::string& name) {
        ut::io().at(unit).flush();
        return uttest::read_lines(dir / name);
    }
    Lines log_lines() { return lines(unit_log, "log"); }
    Lines msg_lines() { return lines(unit_msg, "msg"); }
    // Reading the next line of the control unit shows where the reader stopped: after a full read
    // this is NEXT.
    std::string next_control_line() {
        std::string line;
        return ut::io().at(unit_cntl).next_line(line) ? line : "<end of file>";
    }

    uttest::CaseDir dir{""};
    // Echoes go to the log unit and refusals to the message unit, as the expectations below show.
    ut::LogUnits log{unit_log, unit_msg};
    ut::SpeciesData species;
};

TEST_F(ReadSpcies, AirIsEchoedAndStored) {
    ASSERT_EQ(read(air), 0);
    // The echo writes numbers in its own format: 1.716e-5 becomes 1.716E-05, and the integer 0
    // becomes 0.0.
    EXPECT_EQ(log_lines(),
              (Lines{" ", " Sutherland formula is applied for viscosity",
                     "   viscosity       : mu =  1.716E-05", "   reference temp. : T  =  273.15",
                     "   coeffcient      : C  =  110.4", " ", " Prandtl no. : prlmnr =  0.71",
                     " Schmidt no. : sclmnr =  0.6", " ", " no. of species : nsx =  1",
                     " molecular weight [kg/mol] & Cp [J/kg/K] ; wm, acpk(1-5)",
                     " no. of component : n =  1", " 0.029 1005.0 0.0 0.0 0.0 0.0"}));
    EXPECT_TRUE(msg_lines().empty());
    EXPECT_EQ(next_control_line(), "NEXT");
    EXPECT_EQ(species.lsuth, 1);
    EXPECT_EQ(species.amu0, 1.716e-5);
    EXPECT_EQ(species.tsuth, 273.15);
    EXPECT_EQ(species.csuth, 110.4);
    EXPECT_EQ(species.prlmnr, 0.71);
    EXPECT_EQ(species.sclmnr, 0.6);
    EXPECT_EQ(species.wm(1), 0.029);
    // acpk is indexed (coefficient, species): (1, 1) is the first coefficient of species 1, which
    // is 1005.0.
    EXPECT_EQ(species.acpk(1, 1), 1005.0);
    EXPECT_EQ(species.acpk(5, 1), 0.0);
}

// Flags 0 and -3 both choose constant viscosity, and flags 1 and 2 choose Sutherland. Under
// constant viscosity the T and C values of -1 are accepted because they are not checked.
TEST_F(ReadSpcies, ViscosityLaws) {
    const struct {
        const char* s1;
        const char* s2;
        Lines echo; // the lines after the first blank line
    } cases[] = {
        // Constant viscosity: the Sutherland values are neither echoed nor checked.
        {"0", "1.8e-5 0 0", {" Constant viscosity : mu =  1.8E-05"}},
        {"-3", "0.0 -1 -1", {" Constant viscosity : mu =  0.0"}},
        {"2",
         "1.8e-5 300 120",
         {" Sutherland formula is applied for viscosity", "   viscosity       : mu =  1.8E-05",
          "   reference temp. : T  =  300.0", "   coeffcient      : C  =  120.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s1);
        // Resetting the stored data keeps values from the previous case from hiding a field that
        // was not stored.
        species = ut::SpeciesData{};
        ASSERT_EQ(read(species_text(c.s1, c.s2, "0.71 0.6", "1", {"0.029 1005 0 0 0 0"})), 0);
        const Lines echoed = log_lines();
        // echoed[0] is the leading blank line, so the echo of the viscosity law starts at index 1
        // and is followed by the blank line.
        ASSERT_GT(echoed.size(), c.echo.size());
        EXPECT_EQ(Lines(echoed.begin() + 1, echoed.begin() + 1 + c.echo.size()), c.echo);
        EXPECT_EQ(echoed[1 + c.echo.size()], " ");
        EXPECT_EQ(next_control_line(), "NEXT");
        ut::io().close_all();
    }
    // After the loop the data holds the last case, flag 2 with T = 300.
    EXPECT_EQ(species.lsuth, 2);
    EXPECT_EQ(species.tsuth, 300.0);
}

TEST_F(ReadSpcies, DataErrors) {
    const struct {
        const char* what;
        int ns;
        std::string text;
        const char* item;
        const char* last_echo;
        const char* next_line; // where the reader has left the unit
        const char* where;     // the line naming the file, after `file "..." `
    } cases[] = {
        {"zero Sutherland temperature", 1,
         species_text("1", "1.8e-5 0 110.4", "0.71 0.6", "1", {"0.029 1005 0 0 0 0"}), " T <= 0",
         "   coeffcient      : C  =  110.4", "0.71 0.6", "line 2: T = 0.0"},
        {"negative Sutherland constant", 1,
         species_text("1", "1.8e-5 273.15 -1", "0.71 0.6", "1", {"0.029 1005 0 0 0 0"}), " C <= 0",
         "   coeffcient      : C  =  -1.0", "0.71 0.6", "line 2: C = -1.0"},
        {"negative constant viscosity", 1,
         species_text("0", "-1e-5 0 0", "0.71 0.6", "1", {"0.029 1005 0 0 0 0"}), " mu < 0",
         " Constant viscosity : mu =  -1.0E-05", "0.71 0.6", "line 2: mu = -1.0E-05"},
        {"negative Sutherland viscosity", 1,
         species_text("1", "-1e-5 273.15 110.4", "0.71 0.6", "1", {"0.029 1005 0 0 0 0"}),
         " mu < 0", "   coeffcient      : C  =  110.4", "0.71 0.6", "line 2: mu = -1.0E-05"},
        {"zero Prandtl number", 1,
         species_text("1", "1.8e-5 273.15 110.4", "0 0.6", "1", {"0.029 1005 0 0 0 0"}),
         " prlmnr <= 0", " Schmidt no. : sclmnr =  0.6", "1", "line 3: prlmnr = 0.0"},
        {"negative Schmidt number", 1,
         species_text("1", "1.8e-5 273.15 110.4", "0.71 -0.6", "1", {"0.029 1005 0 0 0 0"}),
         " sclmnr <= 0", " Schmidt no. : sclmnr =  -0.6", "1", "line 3: sclmnr = -0.6"},
        {"fewer species than the run", 2,
         species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "1", {"0.029 1005 0 0 0 0"}),
         " nsx != ns(= 2 )", " no. of species : nsx =  1", "0.029 1005 0 0 0 0", "line 4: nsx = 1"},
        {"second molar mass 0", 2,
         species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "2",
                      {"0.029 1005 0 0 0 0", "0 1850 0.1 0 0 0"}),
         " wm <= 0", " 0.0 1850.0 0.1 0.0 0.0 0.0", "NEXT", "line 6: wm = 0.0"},
        {"first molar mass negative: the second species is not read", 2,
         species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "2",
                      {"-0.029 1005 0 0 0 0", "0.018 1850 0 0 0 0"}),
         " wm <= 0", " -0.029 1005.0 0.0 0.0 0.0 0.0", "0.018 1850 0 0 0 0", "line 5: wm = -0.029"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        species = ut::SpeciesData{};
        EXPECT_EQ(read(c.text, c.ns), 1);
        EXPECT_EQ(msg_lines(),
                  (Lines{" file \"" + (dir / "cntl").string() + "\" " + c.where,
                         " ### data error (k3d_read_spcies)", c.item, " (k3d_read_spcies)"}));
        // The last log line is the last value echoed before the refusal.
        const Lines echoed = log_lines();
        ASSERT_FALSE(echoed.empty());
        EXPECT_EQ(echoed.back(), c.last_echo);
        EXPECT_EQ(next_control_line(), c.next_line);
        ut::io().close_all();
    }
}

// The second group is echoed as component 2 before its molar mass of 0 is refused, so the log ends
// with both groups.
TEST_F(ReadSpcies, SecondSpeciesIsEchoedBeforeItsMolarMassIsRefused) {
    EXPECT_EQ(read(species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "2",
                                {"0.029 1005 0 0 0 0", "0 1850 0 0 0 0"}),
                   2),
              1);
    const Lines echoed = log_lines();
    ASSERT_GE(echoed.size(), 5u);
    EXPECT_EQ(Lines(echoed.end() - 5, echoed.end()),
              (Lines{" molecular weight [kg/mol] & Cp [J/kg/K] ; wm, acpk(1-5)",
                     " no. of component : n =  1", " 0.029 1005.0 0.0 0.0 0.0 0.0",
                     " no. of component : n =  2", " 0.0 1850.0 0.0 0.0 0.0 0.0"}));
}

TEST_F(ReadSpcies, SpeciesGroupMaySpanTwoLines) {
    ASSERT_EQ(read(species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "2",
                                {"0.029", "1005 0.1 0.2 0.3 0.4", "0.018 1850 1 2 3 4 ignored"}),
                   2),
              0);
    EXPECT_EQ(species.wm(1), 0.029);
    EXPECT_EQ(species.acpk(1, 1), 1005.0);
    EXPECT_EQ(species.acpk(5, 1), 0.4);
    EXPECT_EQ(species.wm(2), 0.018);
    EXPECT_EQ(species.acpk(1, 2), 1850.0);
    EXPECT_EQ(species.acpk(5, 2), 4.0);
    EXPECT_EQ(next_control_line(), "NEXT");
}

// The species count sizes the reads into the tables of two species; a caller's species
// count above that is refused before a species group is read.
TEST_F(ReadSpcies, SpeciesCountAboveTheTableIsRefused) {
    EXPECT_EQ(read(species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "3",
                                {"0.029 1005 0 0 0 0", "0.018 1850 0 0 0 0", "0.044 800 0 0 0 0"}),
                   3),
              1);
    EXPECT_EQ(msg_lines(), (Lines{" file \"" + (dir / "cntl").string() + "\" line 4: nsx = 3",
                                  " ### data error (k3d_read_spcies)", " nsx(= 3 ) > ms(= 2 )",
                                  " (k3d_read_spcies)"}));
    EXPECT_EQ(next_control_line(), "0.029 1005 0 0 0 0");
}

TEST_F(ReadSpcies, MissingSpeciesGroupEndsTheProgram) {
    EXPECT_EXIT(read(species_text("1", "1.8e-5 273.15 110.4", "0.71 0.6", "2",
                                  {"0.029 1005 0 0 0 0", "0.018 1850 0 0"}),
                     2),
                ::testing::ExitedWithCode(2),
                "input error: file \".*cntl\" line 7: expected a real");
}

} // namespace
