/*
 * Tests for the control-data reader k3d_read_cntdat, the ambient-state preparation
 * k3d_prep_ambient and the turbulence constants from k3d_prep_kecnst. The ReadCntdat fixture
 * writes a control text into a case directory and opens it together with a log and a message unit.
 * It then calls the reader and inspects four things: the echoed log lines, the message lines, the
 * fields stored in RunControl, and the line the reader left unread on the control unit. Each
 * control text is built from fixed base groups plus per-case overrides and ends with a NEXT
 * marker, so a test can see that the reader consumed exactly its groups. Loops over cases reset
 * RunControl and close all units between reads, because every read writes the file again and
 * reopens the units.
 */
#include "run/k3d_read_cntdat.hpp"

#include "common/listout.hpp"
#include "common/units.hpp"
#include "control/run_control.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Three distinct unit numbers, so that the control, log and message files can be read back
// separately; PrepAmbient sends both of its streams to unit_log.
constexpr int unit_cntl = 30;
constexpr int unit_log = 31;
constexpr int unit_msg = 32;

// Groups 3 to 21 of a valid control-data text for one species: uniform start, ten steps,
// laminar, temperature on. Text behind the last value of a group is ignored.
std::map<int, std::string> base_groups() {
    return {{3, "-1 10 100.0        iters,itere,timee"},
            {4, "5 5 10 0           trstps,trstpd,trstpe,ltrst"},
            {5, "0.5 1.0 -999 -999  dtsafe,dtmax pair 1 and pair 2"},
            {6, "1 0                ltemp,lturb"},
            {7, "1 1 0              lvisc,ldift,ldifk"},
            {8, "1 1 0              intstp,intacr,intprs"},
            {9, "0.5 0.5 0.5 0.5    acrkv,acrkt,acrky,acrke"},
            {10, "500 1.0e-8 0.95   itercg,epscg,gsfcg"},
            {11, "200 1.0e-8        itrbcg,epsbcg"},
            {12, "1                 nsx"},
            {13, "1.0               ys0"},
            {14, "300.0 101325.0    t0,pp0"},
            {15, "1.0 0.0 0.0       uini,vini,wini"},
            {16, "0.0 0.0           akini,aeini"},
            {17, "1                 nsx"},
            {18, "1.0               ysamb"},
            {19, "300.0             tamb"},
            {20, "0.0 0.0 -9.8      gx,gy,gz"},
            {21, "0.9 0.9           prturb,scturb"}};
}

using Overrides = std::vector<std::pair<int, std::string>>;

// The control text from the base groups with some groups replaced, followed by a marker line
// that shows where the reader left the unit.
std::string control_text(const Overrides& overrides) {
    // Overrides are applied in order, so a later entry for the same group wins; an override may
    // hold newlines, so that one group spans several lines, or be empty.
    auto groups = base_groups();
    for (const auto& [group, text] : overrides) {
        groups[group] = text;
    }
    std::string text;
    for (const auto& [group, line] : groups) {
        text += line + "\n";
    }
    // The marker sits after group 21, so a reader that stops exactly at the end of its groups
    // leaves "NEXT" as the next line.
    return text + "NEXT\n";
}

// Groups for two species (base values otherwise).
Overrides two_species() {
    // Sets both the initial (12, 13) and the ambient (17, 18) species count and fractions, because
    // each count is checked against the species count passed to the reader.
    return {{12, "2"}, {13, "0.99 0.01"}, {17, "2"}, {18, "0.99 0.01"}};
}

// Appends b after a, so when the result is handed to control_text the entries of b override those
// of a for the same group, as in two_species() + Overrides{{13, ...}}.
Overrides operator+(Overrides a, const Overrides& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Exact whole-line match; a line that differs only in spacing does not count as present.
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test drives one read through real files, so the state of the units matters: the fixture
// owns the case directory, the unit numbers and the output structures the reader fills.
class ReadCntdat : public ::testing::Test {
protected:
    // Closes the units so that the next test can open the same unit numbers again.
    void TearDown() override { ut::io().close_all(); }

    // The control file must be written before it is opened with Status::old; log and msg are
    // opened with replace, so each read starts from empty output files.
    void open_units(const std::string& text) {
        uttest::write_file(dir / "cntl", text);
        open(unit_cntl, "cntl", ut::Status::old);
        open(unit_log, "log", ut::Status::replace);
        open(unit_msg, "msg", ut::Status::replace);
    }
    // Because ASSERT_EQ sits in a void helper, a failed open only returns from this helper; the
    // test itself carries on and fails later on the missing output.
    void open(int unit, const std::string& name, ut::Status status) {
        std::string why;
        ASSERT_EQ(ut::io().open(
                      unit,
                      {(dir / name).string(), ut::Form::formatted, status, ut::Action::readwrite},
                      why),
                  ut::OpenResult::opened)
            << why;
    }
    // Reads the control text with `ns` species; returns ierr.
    int read(const std::string& text, int ns = 1) {
        // The ierr starting value of -1 is neither 0 nor 1, so a reader that never sets ierr fails
        // both the success and the failure checks.
        open_units(text);
        int ierr = -1;
        // rc receives the values read and ke supplies the model constants; unstdy decides whether
        // the time-step check of the unsteady module applies.
        ut::k3d_read_cntdat(unit_cntl, ns, log, unstdy, ke, rc, ierr);
        return ierr;
    }
    Lines lines(int unit, const std::string& name) {
        // The unit is flushed first so that buffered echo lines are in the file before it is read
        // back.
        ut::io().at(unit).flush();
        return uttest::read_lines(dir / name);
    }
    Lines log_lines() { return lines(unit_log, "log"); }
    Lines msg_lines() { return lines(unit_msg, "msg"); }
    // The next line of the control data after the reader has returned.
    std::string next_control_line() {
        std::string line;
        // A sentinel instead of an empty string, so that a reader which consumed too much fails a
        // comparison with "NEXT" visibly.
        return ut::io().at(unit_cntl).next_line(line) ? line : "<end of file>";
    }

    uttest::CaseDir dir{""};
    ut::LogUnits log{unit_log, unit_msg};
    ut::kkk_module_unstdy::UnstdyData unstdy;
    // Filled by k3d_prep_kecnst through an immediately invoked lambda, so that the eddy-viscosity
    // check of the k-epsilon initial values has cmu to work with.
    ut::KeConstants ke = [] {
        ut::KeConstants c;
        ut::k3d_prep_kecnst(c);
        return c;
    }();
    ut::RunControl rc;
};

// The base text must pass with ierr 0, echo every group, write no message and leave the unit at
// NEXT.
TEST_F(ReadCntdat, ValidGroupsAreEchoedAndStored) {
    ASSERT_EQ(read(control_text({})), 0);
    // The echo formats values by their kind: restart steps as integers while ltrst is 0, both
    // dtsafe/dtmax pairs as they were read (pair 2 still -999), and tolerances in exponent form.
    const Lines expected = {
        " ",
        " iteration no. start & end : iters,itere =  -1 10",
        " end time : timee =  100.0",
        " ",
        " iteration no. when output restart file",
        " start, end & interval : trstps,trstpe,trstpd =  5 10 5",
        " ",
        " safety factor of delta-t : dtsafe =  0.5 -999.0",
        " maximal delta-t : dtmax =  1.0 -999.0",
        " ",
        " calculate temp. & conc.",
        " calculate no turbulent model",
        " ",
        " calculate viscous term of momentum",
        " calculate diffusion term of temp. & conc.",
        " not calculate diffusion term of k-eps",
        " ",
        " method of time integration : intstp =  1",
        " SMAC method",
        " accuracy of time integration : intacr =  1",
        " accuracy is Euler explicit",
        " flag of pressure integration : intprs =  0",
        " clear pressure field at every time level",
        " ",
        " accuracy of spacial descritization of",
        " advective term in momentum eq. : acrkv =  0.5",
        " accuracy of spacial descritization of",
        " advective term in temp. eq. : acrkt =  0.5",
        " accuracy of spacial descritization of",
        " advective term in conc. eq. : acrky =  0.5",
        " ",
        " max. iteration counts of iccg : itercg =  500",
        " tolerance of convergence for iccg : epscg =  1.0E-08",
        " parameter of Gustafsson modification : gsfcg =  0.95",
        " max. iteration counts of bi-cgstab : itrbcg =  200",
        " tolerance of convergence for bi-cgstab : epsbcg =  1.0E-08",
        " ",
        " initial condition : uniform flow field",
        "   no. of species : nsx =  1",
        "   mass fraciton ; ys0",
        " 1 1.0",
        "   temperature [K]  =  300.0",
        "   pressure [Pa]    =  101325.0",
        "   x-velocity [m/s] =  1.0",
        "   y-velocity [m/s] =  0.0",
        "   z-velocity [m/s] =  0.0",
        " ",
        " ambient condition",
        "   no. of species : nsx =  1",
        "   mass fraciton ; ysamb",
        " 1 1.0",
        "   temperature [K]  =  300.0",
        " gravity component [m/s^2] : gx,gy,gz =  0.0 0.0 -9.8",
        " turbulent Prandtl no. : prturb =  0.9",
        " turbulent Schmidt no. : scturb =  0.9",
    };
    EXPECT_EQ(log_lines(), expected);
    EXPECT_TRUE(msg_lines().empty());
    EXPECT_EQ(next_control_line(), "NEXT");

    // Fields are stored as read; trstps, trstpd and trstpe are doubles even though they are echoed
    // as integers.
    EXPECT_EQ(rc.iters, -1);
    EXPECT_EQ(rc.itere, 10);
    EXPECT_EQ(rc.timee, 100.0);
    EXPECT_EQ(rc.trstps, 5.0);
    EXPECT_EQ(rc.trstpd, 5.0);
    EXPECT_EQ(rc.trstpe, 10.0);
    EXPECT_EQ(rc.ltrst, 0);
    EXPECT_EQ(rc.intstp, 1);
    EXPECT_EQ(rc.intacr, 1);
    EXPECT_EQ(rc.intprs, 0);
    EXPECT_EQ(rc.itercg, 500);
    EXPECT_EQ(rc.epscg, 1.0e-8);
    EXPECT_EQ(rc.gsfcg, 0.95);
    EXPECT_EQ(rc.itrbcg, 200);
    EXPECT_EQ(rc.epsbcg, 1.0e-8);
    // inrmcg and inrmbcg appear in no group of the text, yet the read leaves both at 1.
    EXPECT_EQ(rc.inrmcg, 1);
    EXPECT_EQ(rc.inrmbcg, 1);
    EXPECT_EQ(rc.ys0(1), 1.0);
    EXPECT_EQ(rc.t0, 300.0);
    EXPECT_EQ(rc.pp0, 101325.0);
    EXPECT_EQ(rc.uini, 1.0);
    EXPECT_EQ(rc.ysamb(1), 1.0);
    EXPECT_EQ(rc.tamb, 300.0);
    EXPECT_EQ(rc.gz, -9.8);
    EXPECT_EQ(rc.prturb, 0.9);
    EXPECT_EQ(rc.scturb, 0.9);
}

TEST_F(ReadCntdat, GroupsMayRunOverSeveralLines) {
    // Group 5 is spread over three lines, and group 20 uses commas as well as blanks to separate
    // values; dtpair(2, 1) is dtmax of pair 1.
    ASSERT_EQ(read(control_text({{5, "0.5\n1.0 -999\n-999"}, {20, "0.0,\n0.0, -9.8"}})), 0);
    EXPECT_EQ(rc.dtpair(2, 1), 1.0);
    EXPECT_EQ(rc.gz, -9.8);
    EXPECT_EQ(next_control_line(), "NEXT");
}

// A failed check: a line naming the file, the line of the group and the value, its data-error
// block on the message unit, nothing echoed after the line that precedes it.
TEST_F(ReadCntdat, DataErrors) {
    // Every error block is framed by this head and tail, with the case's item lines between them.
    const std::string head = " ### data error (k3d_read_cntdat)";
    const std::string tail = " (k3d_read_cntdat)";
    // Fields of each case: where is the text after the file name, items are the lines between head
    // and tail, and last_echo is the expected last log line, or nullptr to skip that check; the
    // last echo shows how far echoing went before the check refused the group.
    const struct {
        const char* what;
        int ns;
        Overrides groups;
        const char* where; // after `file "..." `
        Lines items;
        const char* last_echo;
    } cases[] = {
        {"end before start",
         1,
         {{3, "5 4 100.0"}},
         "line 1: iters,itere = 5 4",
         {" iters > itere"},
         " end time : timee =  100.0"},
        // Every step takes the next step number: none follows the largest integer.
        {"restart from the largest step number",
         1,
         {{3, "2147483647 2147483647 100.0"}},
         "line 1: iters,itere = 2147483647 2147483647",
         {" iters(= 2147483647 ) leaves no step number to run"},
         " end time : timee =  100.0"},
        {"restart start after end",
         1,
         {{4, "20 5 10 0"}},
         "line 2: trstps,trstpe = 20.0 10.0",
         {" trstps > trstpe"},
         " start, end & interval : trstps,trstpe,trstpd =  20 10 5"},
        {"restart interval 0",
         1,
         {{4, "-999 0 -999 0"}},
         "line 2: trstpd = 0.0",
         {},
         " start, end & interval : trstps,trstpe,trstpd =  -999 -999 0"},
        {"dtsafe above 1 with SMAC",
         1,
         {{5, "1.5 1.0 -999 -999"}},
         "line 3: dtsafe,dtmax of pair 1 = 1.5 1.0",
         {" dtsafe > 1"},
         " maximal delta-t : dtmax =  1.0 -999.0"},
        {"dtsafe above 1 with predictor-corrector",
         1,
         {{5, "1.5 1.0 -999 -999"}, {8, "2 1 0"}},
         "line 3: dtsafe,dtmax of pair 1 = 1.5 1.0",
         {" dtsafe > 1"},
         " maximal delta-t : dtmax =  1.0 -999.0"},
        {"dtsafe 0",
         1,
         {{5, "0.0 1.0 -999 -999"}},
         "line 3: dtsafe,dtmax of pair 1 = 0.0 1.0",
         {" dtsafe <= 0"},
         nullptr},
        {"dtmax negative",
         1,
         {{5, "0.5 -1.0 -999 -999"}},
         "line 3: dtsafe,dtmax of pair 1 = 0.5 -1.0",
         {" dtmax <= 0"},
         nullptr},
        {"pair 2 of the implicit operator",
         1,
         {{5, "0.5 1.0 0.5 0.0"}, {8, "-1 1 0"}},
         "line 3: dtsafe,dtmax of pair 2 = 0.5 0.0",
         {" dtmax <= 0"},
         nullptr},
        // No large-eddy viscosity in the step: the switch names a model the run would not
        // compute.
        {"large-eddy model",
         1,
         {{6, "1 2"}},
         "line 4: lturb = 2",
         {" lturb = 2 : this build has no large-eddy model (lturb must be 0 or 1)"},
         " calculate LES turbulent model"},
        {"intstp 0",
         1,
         {{8, "0 1 0"}},
         "line 6: intstp = 0",
         {" intstp must be 1, 2, or -1"},
         " method of time integration : intstp =  0"},
        {"intacr 3",
         1,
         {{8, "1 3 0"}},
         "line 6: intacr = 3",
         {" intacr < 1 or intacr > 2"},
         " accuracy of time integration : intacr =  3"},
        {"itercg 0",
         1,
         {{10, "0 1.0e-8 0.0"}},
         "line 8: itercg = 0",
         {" itercg < 1"},
         " not apply Gustafsson modification"},
        {"epscg 0", 1, {{10, "10 0.0 0.0"}}, "line 8: epscg = 0.0", {" epscg <= 0"}, nullptr},
        {"itrbcg 0",
         1,
         {{11, "0 1.0e-8"}},
         "line 9: itrbcg = 0",
         {" itrbcg < 1"},
         " tolerance of convergence for bi-cgstab : epsbcg =  1.0E-08"},
        {"epsbcg negative",
         1,
         {{11, "10 -1.0"}},
         "line 9: epsbcg = -1.0",
         {" epsbcg <= 0"},
         nullptr},
        {"uniform start with a different species count",
         1,
         {{12, "2"}, {13, "0.5 0.5"}},
         "line 10: nsx = 2",
         {" nsx != ns(= 1 )"},
         "   no. of species : nsx =  2"},
        {"negative ys0",
         2,
         two_species() + Overrides{{13, "-0.1 1.1"}},
         "line 11: ys0(1) = -0.1",
         {" ys0 < 0"},
         " 1 -0.1"},
        {"ys0 summing to 0",
         1,
         {{13, "0.0"}},
         "line 11: ys0 = 0.0",
         {" summation of ys0 <= 0"},
         " 1 0.0"},
        {"t0 0", 1, {{14, "0.0 101325.0"}}, "line 12: t0 = 0.0", {" t0 <= 0"}, " 1 1.0"},
        {"pp0 0", 1, {{14, "300.0 0.0"}}, "line 12: pp0 = 0.0", {" pp0 <= 0"}, " 1 1.0"},
        // With the k-epsilon model an epsilon of 0 would give an infinite eddy viscosity and a
        // step of 0 s; a negative k a run of no meaning; values whose eddy viscosity underflows
        // to 0 (or overflows) NaN and Inf in the residual lines.
        {"epsilon 0 with the k-epsilon model",
         1,
         {{6, "1 1"}, {16, "0.1 0.0"}},
         "line 14: akini,aeini = 0.1 0.0 give the eddy viscosity cmu*k**2/eps = Infinity",
         {" akini,aeini =  0.1 0.0"},
         "   dissipation of k [m^2/s^3] =  0.0"},
        {"negative k with the k-epsilon model",
         1,
         {{6, "1 1"}, {16, "-0.3 0.01"}},
         "line 14: akini,aeini = -0.3 0.01 give the eddy viscosity cmu*k**2/eps = "
         "0.8099999999999999",
         {" akini,aeini =  -0.3 0.01"},
         "   dissipation of k [m^2/s^3] =  0.01"},
        {"k so small that the eddy viscosity is 0",
         1,
         {{6, "1 1"}, {16, "1e-300 0.01"}},
         "line 14: akini,aeini = 1.0E-300 0.01 give the eddy viscosity cmu*k**2/eps = 0.0",
         {" akini,aeini =  1.0E-300 0.01"},
         "   dissipation of k [m^2/s^3] =  0.01"},
        {"epsilon so large that the eddy viscosity is 0",
         1,
         {{6, "1 1"}, {16, "1e-10 1e308"}},
         "line 14: akini,aeini = 1.0E-10 1.0E+308 give the eddy viscosity cmu*k**2/eps = 0.0",
         {" akini,aeini =  1.0E-10 1.0E+308"},
         "   dissipation of k [m^2/s^3] =  1.0E+308"},
        {"k so large that the eddy viscosity is infinite",
         1,
         {{6, "1 1"}, {16, "1e200 1.0"}},
         "line 14: akini,aeini = 1.0E+200 1.0 give the eddy viscosity cmu*k**2/eps = Infinity",
         {" akini,aeini =  1.0E+200 1.0"},
         "   dissipation of k [m^2/s^3] =  1.0"},
        {"ambient state with a different species count",
         2,
         two_species() + Overrides{{17, "1"}, {18, "1.0"}},
         "line 15: nsx = 1",
         {" nsx != ns(= 2 )"},
         "   no. of species : nsx =  1"},
        {"negative ysamb",
         2,
         two_species() + Overrides{{18, "1.0 -0.5"}},
         "line 16: ysamb(2) = -0.5",
         {" ysamb < 0"},
         " 2 -0.5"},
        {"ysamb summing to 0",
         1,
         {{18, "0.0"}},
         "line 16: ysamb = 0.0",
         {" summation of ysamb <= 0"},
         " 1 0.0"},
        {"tamb 0", 1, {{19, "0.0"}}, "line 17: tamb = 0.0", {" tamb <= 0"}, " 1 1.0"},
        {"initial species count above the table",
         2,
         two_species() + Overrides{{12, "3"}, {13, "0.2 0.3 0.5"}},
         "line 10: nsx = 3",
         {" nsx(= 3 ) > ms(= 2 )"},
         " tolerance of convergence for bi-cgstab : epsbcg =  1.0E-08"},
        {"initial species count above the table for a restart start",
         2,
         two_species() + Overrides{{3, "5 10 100.0"}, {12, "3"}, {13, "0.2 0.3 0.5"}},
         "line 10: nsx = 3",
         {" nsx(= 3 ) > ms(= 2 )"},
         " tolerance of convergence for bi-cgstab : epsbcg =  1.0E-08"},
        {"ambient species count above the table",
         2,
         two_species() + Overrides{{17, "3"}, {18, "0.2 0.3 0.5"}},
         "line 15: nsx = 3",
         {" nsx(= 3 ) > ms(= 2 )"},
         "   z-velocity [m/s] =  0.0"},
    };
    // Cases whose last_echo is the method or intacr line show that a group is echoed first and
    // checked after; the species-table cases end at the epsbcg line, so the count is refused
    // before the initial-condition header is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // rc is reset so that values stored by an earlier case cannot satisfy a later one.
        rc = ut::RunControl{};
        EXPECT_EQ(read(control_text(c.groups), c.ns), 1);
        // The first message line names the control file by its full path in the case directory,
        // then the group's line and the offending values.
        Lines expected = {" file \"" + (dir / "cntl").string() + "\" " + c.where, head};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        expected.push_back(tail);
        EXPECT_EQ(msg_lines(), expected);
        if (c.last_echo != nullptr) {
            const Lines echoed = log_lines();
            ASSERT_FALSE(echoed.empty());
            EXPECT_EQ(echoed.back(), c.last_echo);
        }
        // Closing the units here lets the next read reopen them with replace.
        ut::io().close_all();
    }
}

// A group that runs over several lines is named by the line on which its read ended.
TEST_F(ReadCntdat, AGroupOverSeveralLinesIsNamedByItsLastLine) {
    EXPECT_EQ(read(control_text({{3, "5\n4 100.0"}})), 1);
    EXPECT_EQ(msg_lines()[0],
              " file \"" + (dir / "cntl").string() + "\" line 2: iters,itere = 5 4");
}

// With ns 1 and nsx 3 the read stops after nsx: no fraction is stored (both stay 0.0), and the
// fractions line of group 13 is still the next line on the unit.
TEST_F(ReadCntdat, SpeciesCountAboveTheTableIsRefusedBeforeItsValuesAreRead) {
    EXPECT_EQ(read(control_text({{12, "3"}, {13, "0.2 0.3 0.5"}}), 1), 1);
    EXPECT_EQ(rc.ys0(1), 0.0);
    EXPECT_EQ(rc.ys0(2), 0.0);
    EXPECT_EQ(next_control_line(), "0.2 0.3 0.5");
}

// Group 4 is trstps, trstpd, trstpe, ltrst. Any ltrst other than 1, even -3, gives the iteration
// form: values rounded half away from zero and trstpd as its magnitude, so "-10.5 2.5 20 -3" is
// echoed as -11 20 3. With ltrst 1 the values are echoed as reals.
TEST_F(ReadCntdat, RestartScheduleEcho) {
    const struct {
        const char* group4;
        const char* mode_line;
        const char* values_line;
        double trstps; // as stored
    } cases[] = {
        {"-999 1 -999 0", " iteration no. when output restart file",
         " start, end & interval : trstps,trstpe,trstpd =  -999 -999 1", -999.0},
        {"10.5 1 20 0", " iteration no. when output restart file",
         " start, end & interval : trstps,trstpe,trstpd =  11 20 1", 10.5},
        {"-10.5 2.5 20 -3", " iteration no. when output restart file",
         " start, end & interval : trstps,trstpe,trstpd =  -11 20 3", -10.5},
        {"10.5 1 20 1", " time no. when output restart file",
         " start, end & interval : trstps,trstpe,trstpd =  10.5 20.0 1.0", 10.5},
        // An end of "never" is echoed as the bound the schedule holds it at.
        {"0 100 1e30 0", " iteration no. when output restart file",
         " start, end & interval : trstps,trstpe,trstpd =  0 4000000000000000000 100", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group4);
        rc = ut::RunControl{};
        ASSERT_EQ(read(control_text({{4, c.group4}})), 0);
        const Lines echoed = log_lines();
        ASSERT_GT(echoed.size(), 5u);
        EXPECT_EQ(echoed[4], c.mode_line);
        EXPECT_EQ(echoed[5], c.values_line);
        // Only the echo is rounded; the stored trstps keeps the value read, such as 10.5.
        EXPECT_EQ(rc.trstps, c.trstps);
        ut::io().close_all();
    }
}

TEST_F(ReadCntdat, StartAtTheEndStepIsAccepted) {
    // A start step equal to the end step is accepted, because only iters > itere is refused.
    EXPECT_EQ(read(control_text({{3, "7 7 100.0"}, {4, "5 5 10 0"}})), 0);
}

// dtpair(i, p) holds dtsafe (i 1) or dtmax (i 2) of pair p. In dtlim, row 0 is the elementwise
// minimum of the two pairs, kind 1 stays 0, kinds 2 and 5 take pair 1, and kinds 3 and 4 take pair
// 2.
TEST_F(ReadCntdat, TimeStepPairsAndTheTablePerVariableKind) {
    const struct {
        const char* what;
        const char* intstp_group;
        const char* pairs;
        std::pair<double, double> pair1, pair2, row0;
        const char* dtsafe_echo;
    } cases[] = {
        {"explicit methods take pair 1 for both",
         "1 1 0",
         "0.5 2.0 0.2 5.0",
         {0.5, 2.0},
         {0.5, 2.0},
         {0.5, 2.0},
         " safety factor of delta-t : dtsafe =  0.5 0.2"},
        {"an unchecked pair 2 is replaced",
         "2 1 0",
         "0.5 2.0 5.0 -1.0",
         {0.5, 2.0},
         {0.5, 2.0},
         {0.5, 2.0},
         " safety factor of delta-t : dtsafe =  0.5 5.0"},
        {"the implicit operator keeps pair 2",
         "-1 1 0",
         "0.5 2.0 0.3 4.0",
         {0.5, 2.0},
         {0.3, 4.0},
         {0.3, 2.0},
         " safety factor of delta-t : dtsafe =  0.5 0.3"},
        {"-999 stands for the pair-1 value",
         "-1 1 0",
         "0.5 2.0 -999 -999",
         {0.5, 2.0},
         {0.5, 2.0},
         {0.5, 2.0},
         " safety factor of delta-t : dtsafe =  0.5 -999.0"},
        {"-999 element by element",
         "-1 1 0",
         "0.5 2.0 -999.000001 4.0",
         {0.5, 2.0},
         {0.5, 4.0},
         {0.5, 2.0},
         " safety factor of delta-t : dtsafe =  0.5 -999.000001"},
        {"dtsafe above 1 with the implicit operator",
         "-1 1 0",
         "1.5 2.0 0.3 1.0",
         {1.5, 2.0},
         {0.3, 1.0},
         {0.3, 1.0},
         " safety factor of delta-t : dtsafe =  1.5 0.3"},
        {"dtsafe 1 with SMAC",
         "1 1 0",
         "1.0 2.0 -999 -999",
         {1.0, 2.0},
         {1.0, 2.0},
         {1.0, 2.0},
         " safety factor of delta-t : dtsafe =  1.0 -999.0"},
        {"dtsafe 1 with predictor-corrector",
         "2 1 0",
         "1.0 2.0 -999 -999",
         {1.0, 2.0},
         {1.0, 2.0},
         {1.0, 2.0},
         " safety factor of delta-t : dtsafe =  1.0 -999.0"},
        {"dtsafe 1 with the implicit operator",
         "-1 1 0",
         "1.0 2.0 1.0 3.0",
         {1.0, 2.0},
         {1.0, 3.0},
         {1.0, 2.0},
         " safety factor of delta-t : dtsafe =  1.0 1.0"},
    };
    // For the implicit case with pair 1 = 0.5, 2.0 and pair 2 = 0.3, 4.0, row 0 is min(0.5, 0.3) =
    // 0.3 and min(2.0, 4.0) = 2.0. A value such as -999.000001 counts as -999 and takes the pair-1
    // value, here dtsafe 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rc = ut::RunControl{};
        ASSERT_EQ(read(control_text({{5, c.pairs}, {8, c.intstp_group}})), 0);
        // Log index 7 is the dtsafe echo, which shows both pairs as read and not as stored.
        EXPECT_EQ(log_lines()[7], c.dtsafe_echo);
        EXPECT_EQ(rc.dtpair(1, 1), c.pair1.first);
        EXPECT_EQ(rc.dtpair(2, 1), c.pair1.second);
        EXPECT_EQ(rc.dtpair(1, 2), c.pair2.first);
        EXPECT_EQ(rc.dtpair(2, 2), c.pair2.second);
        EXPECT_EQ(rc.dtlim(1, 0), c.row0.first);
        EXPECT_EQ(rc.dtlim(2, 0), c.row0.second);
        EXPECT_EQ(rc.dtlim(1, 1), 0.0);
        EXPECT_EQ(rc.dtlim(2, 1), 0.0);
        for (const int kind : {2, 5}) {
            EXPECT_EQ(rc.dtlim(1, kind), c.pair1.first) << kind;
            EXPECT_EQ(rc.dtlim(2, kind), c.pair1.second) << kind;
        }
        for (const int kind : {3, 4}) {
            EXPECT_EQ(rc.dtlim(1, kind), c.pair2.first) << kind;
            EXPECT_EQ(rc.dtlim(2, kind), c.pair2.second) << kind;
        }
        ut::io().close_all();
    }
}

TEST_F(ReadCntdat, HourlyModeTestOfTheTimeStep) {
    // With unsteady mode on, dtmax of pair 1 must be a whole multiple of deltt_ts. 1.0 is not a
    // multiple of 0.3, so the unsteady module writes its own error block and the reader adds its
    // tail line.
    unstdy.lunstdy = 1;
    unstdy.deltt_ts = 0.3;
    EXPECT_EQ(read(control_text({{5, "0.5 1.0 -999 -999"}})), 1);
    EXPECT_EQ(msg_lines(), (Lines{" ### error : data error", " dtmax1,deltt_ts = 1.0 0.3",
                                  " dtmax1 must be = n*deltt_ts (n=1,2,...)",
                                  " (kkk_module_unstdy)(unst_chk_deltt)", " (k3d_read_cntdat)"}));
    // On that failure the dtlim table is not filled (row 0 stays 0.0), and the echo ends at the
    // dtmax line.
    EXPECT_EQ(rc.dtlim(2, 0), 0.0);
    EXPECT_EQ(log_lines().back(), " maximal delta-t : dtmax =  1.0 -999.0");

    // Units are closed and rc reset before the second read; with deltt_ts 0.5, dtmax 1.0 is two
    // steps and the read succeeds.
    ut::io().close_all();
    rc = ut::RunControl{};
    unstdy.deltt_ts = 0.5;
    EXPECT_EQ(read(control_text({{5, "0.5 1.0 -999 -999"}})), 0);
    EXPECT_EQ(rc.dtlim(2, 0), 1.0);
}

// Switches and the echo lines that depend on them; every case is a valid control text.
TEST_F(ReadCntdat, SwitchesDecideWhatIsEchoed) {
    const struct {
        const char* what;
        Overrides groups;
        Lines present;
        Lines absent;
        int ldifk;
    } cases[] = {
        {"no turbulence model switches k-eps diffusion off",
         {{6, "1 0"}, {7, "1 1 1"}},
         {" calculate no turbulent model", " not calculate diffusion term of k-eps"},
         {" advective term in k-eps eq. : acrke =  0.5", "   turb. energy [m^2/s^2]     =  0.0"},
         0},
        {"an unknown model counts as none but echoes the k-eps values",
         {{6, "1 3"}, {7, "1 1 1"}, {16, "0.01 0.001"}},
         {" calculate no turbulent model", " not calculate diffusion term of k-eps",
          " advective term in k-eps eq. : acrke =  0.5", "   turb. energy [m^2/s^2]     =  0.01",
          "   dissipation of k [m^2/s^3] =  0.001"},
         {},
         0},
        {"no temperature",
         {{6, "0 0"}, {9, "0.1 0.2 0.3 0.4"}},
         {" not calculate temp. & conc.", " advective term in momentum eq. : acrkv =  0.1"},
         {" advective term in temp. eq. : acrkt =  0.2",
          " advective term in conc. eq. : acrky =  0.3"},
         0},
        {"methods and pressure integration",
         {{5, "0.5 1.0 -999 -999"}, {8, "-1 2 1"}},
         {" implicit operator", " accuracy is Abams-Bashforth", " accumulate pressure field"},
         {},
         0},
        {"predictor-corrector", {{8, "2 1 0"}}, {" predictor-corrector method"}, {}, 0},
        {"no Gustafsson modification",
         {{10, "500 1.0e-8 0"}},
         {" not apply Gustafsson modification"},
         {" parameter of Gustafsson modification : gsfcg =  0.0"},
         0},
        {"a restart start skips the uniform state",
         {{3, "5 10 100.0"}, {12, "2"}, {13, "-1.0 0.0"}, {14, "0.0 0.0"}},
         {" initial condition : restart file, iter =  5"},
         {" initial condition : uniform flow field", "   mass fraciton ; ys0"},
         0},
        {"a start from a coarser mesh skips the uniform state",
         {{3, "0 10 100.0"}, {12, "0"}, {13, ""}},
         {" initial condition : restart file, iter =  0", " ambient condition"},
         {" initial condition : uniform flow field"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rc = ut::RunControl{};
        ASSERT_EQ(read(control_text(c.groups)), 0);
        const Lines echoed = log_lines();
        for (const auto& line : c.present) {
            EXPECT_TRUE(contains(echoed, line)) << line;
        }
        for (const auto& line : c.absent) {
            EXPECT_FALSE(contains(echoed, line)) << line;
        }
        // Every case expects ldifk 0; only the k-epsilon test stores 1.
        EXPECT_EQ(rc.ldifk, c.ldifk);
        EXPECT_TRUE(msg_lines().empty());
        // Even when the uniform state is skipped, its groups are consumed, so the unit still ends
        // at NEXT.
        EXPECT_EQ(next_control_line(), "NEXT");
        ut::io().close_all();
    }
}

// The k-epsilon model: its switches and values are echoed and kept.
TEST_F(ReadCntdat, KEpsilonModelIsEchoed) {
    // lturb 1 selects the k-epsilon model; with k 0.1 and eps 0.01 the eddy viscosity is finite,
    // so the read passes.
    EXPECT_EQ(read(control_text({{6, "1 1"}, {7, "1 1 1"}, {16, "0.1 0.01"}})), 0);
    const Lines echoed = log_lines();
    for (const char* line :
         {" calculate k-eps. turbulent model", " calculate diffusion term of k-eps",
          " advective term in k-eps eq. : acrke =  0.5",
          " turbulent Schmidt no. : scturb =  0.9"}) {
        EXPECT_TRUE(contains(echoed, line)) << line;
    }
    EXPECT_EQ(rc.ldifk, 1);
    EXPECT_EQ(rc.lturb, 1);
    EXPECT_TRUE(msg_lines().empty());
}

TEST_F(ReadCntdat, ValuesNotEchoedAreStillStored) {
    // With temperature off, acrkt, acrky and acrke are not echoed but are still stored; acrke is
    // stored even though lturb is 0.
    ASSERT_EQ(read(control_text({{6, "0 0"}, {9, "0.1 0.2 0.3 0.4"}})), 0);
    EXPECT_EQ(rc.acrkt, 0.2);
    EXPECT_EQ(rc.acrky, 0.3);
    EXPECT_EQ(rc.acrke, 0.4);
}

TEST_F(ReadCntdat, RestartStartWithNonsenseInTheUniformState) {
    // A restart start stores the uniform-state values without checking them: the fraction -1.0, t0
    // 0.0 and pp0 -5.0 give no error.
    ASSERT_EQ(
        read(control_text(two_species() +
                          Overrides{{3, "5 10 100.0"}, {12, "1"}, {13, "-1.0"}, {14, "0.0 -5.0"}}),
             2),
        0);
    const Lines echoed = log_lines();
    const auto at =
        std::find(echoed.begin(), echoed.end(), " initial condition : restart file, iter =  5");
    ASSERT_NE(at, echoed.end());
    // After the restart header, the echo goes straight to a blank line and the ambient condition;
    // the uniform-state lines are left out.
    EXPECT_EQ(Lines(at + 1, at + 4),
              (Lines{" ", " ambient condition", "   no. of species : nsx =  2"}));
    EXPECT_EQ(rc.ys0(1), -1.0);
    EXPECT_EQ(rc.t0, 0.0);
}

TEST_F(ReadCntdat, UnreadableValueEndsTheProgram) {
    // EXPECT_EXIT runs the read in a death-test child. An unreadable integer ends that process
    // with exit code 2 and a message naming the file, the line and the text found.
    EXPECT_EXIT(read(control_text({{3, "1.5e 10 100.0"}})), ::testing::ExitedWithCode(2),
                "input error: file \".*cntl\" line 1: expected an integer, found \"1.5e\"");
    // A text that ends after group 4 makes the reader run out of data, which also ends the process
    // with code 2.
    EXPECT_EXIT(read("-1 10 100.0\n5 5 10 0\n"), ::testing::ExitedWithCode(2),
                "input error: file \".*cntl\".*end of the file");
}

// Both log streams go to unit_log, so an error block from k3d_prep_ambient follows the echo lines
// in the same file.
class PrepAmbient : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(ut::io().open(unit_log,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
        // ke gets its model constants first; cmu 0.09 enters the k and eps floors.
        ut::k3d_prep_kecnst(ke);
    }
    void TearDown() override { ut::io().close_all(); }
    Lines log_lines() {
        ut::io().at(unit_log).flush();
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::LogUnits log{unit_log, unit_log};
    ut::KeConstants ke;
    ut::SpeciesData species;
    ut::RunControl rc;
};

TEST_F(PrepAmbient, AirAtStandardPressure) {
    species.wm(1) = 0.029;
    species.amu0 = 1.8e-5;
    rc.ysamb(1) = 1.0;
    rc.pp0 = 101325.0;
    rc.tamb = 300.0;
    int ierr = -1;
    ut::k3d_prep_ambient(1, log, species, ke, rc, ierr);
    EXPECT_EQ(ierr, 0);

    // Ideal gas with R = 8.314 / 0.029 = 286.69 J/(kg K).
    EXPECT_NEAR(rc.ramb, 1.1781, 5e-5);
    EXPECT_NEAR(101325.0 / (rc.ramb * 300.0), 286.69, 5e-3);
    // Both floors come from the molecular viscosity: 1.8e-5 / 30 / (0.09 × 1.1781) ≈ 5.66e-6.
    EXPECT_DOUBLE_EQ(rc.aklw, 1.8e-5 / 30.0 / (0.09 * rc.ramb));
    EXPECT_EQ(rc.aelw, rc.aklw);
    EXPECT_EQ(rc.ysamb(1), 1.0);
    // The echo is a blank, the density, a blank, then the two floors, each printed with list_real.
    EXPECT_EQ(log_lines(),
              (Lines{" ", " ambient density [kg/m^3] : ramb =  " + ut::list_real(rc.ramb), " ",
                     " lower limit of k [m^2/s^2] : aklw =  " + ut::list_real(rc.aklw),
                     " lower limit of eps. [m^2/s^3] : aelw =  " + ut::list_real(rc.aelw)}));
}

TEST_F(PrepAmbient, MixtureIsNormalisedAndWeighedByMolarMass) {
    species.wm(1) = 0.029;
    species.wm(2) = 0.018;
    species.amu0 = 1.8e-5;
    // Fractions 2 and 2 are divided by their sum of 4, so each becomes 0.5.
    rc.ysamb(1) = 2.0;
    rc.ysamb(2) = 2.0;
    rc.pp0 = 100000.0;
    rc.tamb = 290.0;
    int ierr = -1;
    ut::k3d_prep_ambient(2, log, species, ke, rc, ierr);
    EXPECT_EQ(ierr, 0);

    EXPECT_EQ(rc.ysamb(1), 0.5);
    EXPECT_EQ(rc.ysamb(2), 0.5);
    // Gas constant of the mixture: R = 8.314 (y1/wm1 + y2/wm2) for normalised fractions.
    const double rgas = 8.314 * (0.5 / 0.029 + 0.5 / 0.018);
    EXPECT_NEAR(rc.ramb, 100000.0 / (rgas * 290.0), 1e-12);
    EXPECT_DOUBLE_EQ(rc.aelw, 1.8e-5 / 30.0 / (0.09 * rc.ramb));
}

TEST_F(PrepAmbient, AmbientFractionsAreEchoedAsReadAndStoredNormalised) {
    std::string why;
    // Group 18 gives unnormalised fractions 2 and 2, which the reader accepts because only
    // negative values or a sum of 0 or less are refused.
    uttest::write_file(dir / "cntl", control_text(two_species() + Overrides{{18, "2 2"}}));
    ASSERT_EQ(ut::io().open(
                  unit_cntl,
                  {(dir / "cntl").string(), ut::Form::formatted, ut::Status::old, ut::Action::read},
                  why),
              ut::OpenResult::opened);
    ut::kkk_module_unstdy::UnstdyData unstdy;
    int ierr = -1;
    ut::k3d_read_cntdat(unit_cntl, 2, log, unstdy, ke, rc, ierr);
    ASSERT_EQ(ierr, 0);
    const Lines echoed = log_lines();
    const auto at = std::find(echoed.begin(), echoed.end(), "   mass fraciton ; ysamb");
    ASSERT_NE(at, echoed.end());
    // The reader echoes and stores the fractions as read; normalising happens only in
    // k3d_prep_ambient.
    EXPECT_EQ(Lines(at + 1, at + 3), (Lines{" 1 2.0", " 2 2.0"}));
    EXPECT_EQ(rc.ysamb(1), 2.0);

    species.wm(1) = 0.029;
    species.wm(2) = 0.018;
    species.amu0 = 1.8e-5;
    ut::k3d_prep_ambient(2, log, species, ke, rc, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rc.ysamb(1), 0.5);
    EXPECT_EQ(rc.ysamb(2), 0.5);
}

// Finite inputs whose products overflow: no ambient density or floors to run with.
TEST_F(PrepAmbient, DensityOrFloorsThatAreNotFiniteAreRefused) {
    // With tamb 1e308, R × tamb overflows and the density becomes 0, so the floor divides by 0.
    // With pp0 1e-308 and tamb 1e10, the density is subnormal and the floor overflows. Both cases
    // give an infinite aklw.
    const struct { double pp0, tamb; } cases[] = {{101325.0, 1e308}, {1e-308, 1e10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tamb);
        rc = ut::RunControl{};
        species.wm(1) = 0.029;
        species.amu0 = 1.8e-5;
        rc.ysamb(1) = 1.0;
        rc.pp0 = c.pp0;
        rc.tamb = c.tamb;
        int ierr = -1;
        ut::k3d_prep_ambient(1, log, species, ke, rc, ierr);
        EXPECT_EQ(ierr, 1);
        const Lines lines = log_lines();
        // Five echo lines come first, then the four-line error block, which shows pp0 and tamb as
        // given and ramb and aklw as computed.
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[5], " ### data error (k3d_prep_ambient)");
        EXPECT_EQ(lines[6], " pp0,tamb =  " + ut::list_real(c.pp0) + " " + ut::list_real(c.tamb));
        EXPECT_EQ(lines[7], " ramb,aklw =  " + ut::list_real(rc.ramb) + " Infinity");
        EXPECT_EQ(lines[8], " (k3d_prep_ambient)");
        ut::io().close_all();
        // The loop reuses one fixture, so after close_all the log unit is reopened and ke prepared
        // again for the next case.
        SetUp();
    }
}

// The constants come from k3d_prep_kecnst alone, without any control text.
TEST(KeConstants, ValuesOfTheTurbulenceModels) {
    ut::KeConstants ke;
    ut::k3d_prep_kecnst(ke);
    EXPECT_EQ(ke.vkappa, 0.42);
    EXPECT_EQ(ke.logb, 5.5);
    EXPECT_EQ(ke.ce1, 1.44);
    EXPECT_EQ(ke.ce2, 1.92);
    EXPECT_EQ(ke.ce3, 1.44);
    EXPECT_EQ(ke.cmu, 0.09);
    EXPECT_EQ(ke.sigk, 1.0);
    EXPECT_EQ(ke.sige, 1.3);
    EXPECT_EQ(ke.csmag, 0.1);
}

} // namespace
