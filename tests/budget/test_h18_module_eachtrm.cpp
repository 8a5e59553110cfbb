/*
 * Tests the per-term budget: the constructor reads an EACHTRM namelist group from a control unit,
 * echoes it to a log unit and allocates the accumulators over the extended grid.
 * h18_eachtrm_chktime then counts samples and returns 1 when output is due, -1 when it is not, and
 * -999 while the budget is off. h18_eachtrm_reset with 1 divides the sums by the sample count, and
 * with 0 clears them. The fixture tests go through real control and log files. The schedule tests
 * build a switched-on TermBudget directly with scheduled() and skip the reader.
 */
#include "budget/h18_module_eachtrm.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace eachtrm = ut::h18_module_eachtrm;
using Lines = std::vector<std::string>;

// Both unit numbers are reopened by each fixture test, which works only because TearDown closes
// every unit afterwards.
constexpr int log_unit = 30;
constexpr int control_unit = 31;

// Leading lines of the control file, standing before any namelist group as a real control file
// would have them.
const std::string head = "4 3 5        global cells in x, y, z\n1            number of species\n";

struct Sizes {
    int mx, my, mz, ngx, ngy, ngz;
};

// Fixture for the reader tests: each test writes its own control file, opens both units, and calls
// construct on the shared TermBudget and ierr.
class EachtrmSetup : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Opens a control file with `text` (its unit left at the end, as after the earlier
    // readers) and a fresh run log.
    void open_case(const std::string& text) {
        uttest::write_file(dir / "cntl.dat", text);
        std::string why;
        ASSERT_EQ(ut::io().open(control_unit,
                                {(dir / "cntl.dat").string(), ut::Form::formatted, ut::Status::old,
                                 ut::Action::read},
                                why),
                  ut::OpenResult::opened);
        ASSERT_EQ(ut::io().open(log_unit,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened);
        // Drains the control unit to its end, so the constructor passes only if it repositions the
        // unit itself to find the group.
        std::string line;
        while (ut::io().at(control_unit).next_line(line)) {
        }
    }

    // The default extents are 4x3x5 interior cells with two ghost cells on every side, matching
    // the cell counts in head.
    void construct(const Sizes& s = {4, 3, 5, 2, 2, 2}) {
        eachtrm::h18_eachtrm_cnstrctr(control_unit, {log_unit, log_unit},
                                      ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, tb,
                                      ierr);
    }

    // Flushes before reading the file back, otherwise echoed lines could still sit in the unit's
    // buffer.
    Lines log() {
        ut::io().at(log_unit).flush();
        return uttest::read_lines(dir / "log");
    }

    // True when none of the nine accumulators holds storage, which is how a switched-off budget is
    // expected to look.
    bool nothing_allocated() const {
        return tb.eachtrm_adv.size() == 0 && tb.eachtrm_difv.size() == 0 &&
               tb.eachtrm_vsrc.size() == 0 && tb.eachtrm_sdif1.size() == 0 &&
               tb.eachtrm_sdif2.size() == 0 && tb.eachtrm_sflx.size() == 0 &&
               tb.eachtrm_sflx2.size() == 0 && tb.eachtrm_ssrc1.size() == 0 &&
               tb.eachtrm_ssrc2.size() == 0;
    }

    uttest::CaseDir dir{""};
    eachtrm::TermBudget tb;
    // Starts at -1 so that a constructor which never sets the status fails the ierr checks.
    int ierr = -1;
};

// Builds the log echo of one group: every value is written with one decimal and logicals as T or
// F, with the last three defaulting to T.
Lines group_echo(const std::string& start, const std::string& end, const std::string& interval,
                 const std::string& type, const std::string& vel = "T",
                 const std::string& tmp = "T", const std::string& sph = "T") {
    return {"&EACHTRM",
            " START=" + start + ",",
            " END=" + end + ",",
            " INTERVAL=" + interval + ",",
            " TYPE=" + type + ",",
            " VELOUT=" + vel + ",",
            " TMPOUT=" + tmp + ",",
            " SPHOUT=" + sph + ",",
            " /"};
}

// With no EACHTRM group the set-up still succeeds and marks itself built, but writes nothing,
// allocates nothing, and each schedule check returns -999 without counting a sample.
TEST_F(EachtrmSetup, AbsentGroupLeavesTheBudgetOff) {
    open_case(head + "&DUMMYGRID NXF=1 /\n");
    construct();
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(tb.eachtrm_built);
    EXPECT_FALSE(tb.eachtrm_on);
    EXPECT_TRUE(nothing_allocated());
    EXPECT_TRUE(log().empty());
    for (int iter = 1; iter <= 3; ++iter) {
        EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, iter, 10.0 * iter, 10.0), -999);
    }
    EXPECT_EQ(tb.eachtrm_nsmpl, 0);
    eachtrm::h18_eachtrm_reset(tb, 1); // nothing to average, nothing to clear
    eachtrm::h18_eachtrm_reset(tb, 0);
    EXPECT_TRUE(nothing_allocated());
}

// The defaults are START 999, END -999, INTERVAL 0 and TYPE -1. The end lies before the start, so
// no step is ever due, yet each new iteration still counts as a sample: four steps give nsmpl 4.
TEST_F(EachtrmSetup, GroupWithDefaultsOnlyAccumulatesButNeverWrites) {
    open_case(head + "&EACHTRM /\n");
    construct();
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(tb.eachtrm_on);
    EXPECT_EQ(log(), group_echo("999.0", "-999.0", "0.0", "-1"));
    for (int iter = 1; iter <= 4; ++iter) {
        EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, iter, 0.5 * iter, 0.5), -1);
    }
    EXPECT_EQ(tb.eachtrm_nsmpl, 4);
}

TEST_F(EachtrmSetup, GroupValuesBecomeTheSchedule) {
    // Lower-case names, an integer START, a real END and .false. are all accepted. A following
    // group is left alone, and TMPOUT keeps its default of T.
    open_case(head + "&eachtrm start=10, end=100., interval=5, type=0, velout=F, sphout=.false. /\n"
                     "&CFD_OUTPUT /\n");
    construct();
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(log(), group_echo("10.0", "100.0", "5.0", "0", "F", "T", "F"));
    EXPECT_TRUE(tb.eachtrm_on);
    // START becomes the first output point directly, with no alignment done yet, and the
    // last-sampled iteration begins at the sentinel -999999.
    EXPECT_EQ(tb.eachtrm_next, 10.0);
    EXPECT_EQ(tb.eachtrm_end, 100.0);
    EXPECT_EQ(tb.eachtrm_intrvl, 5.0);
    EXPECT_EQ(tb.eachtrm_type, 0);
    EXPECT_FALSE(tb.velout);
    EXPECT_TRUE(tb.tmpout);
    EXPECT_FALSE(tb.sphout);
    EXPECT_FALSE(tb.eachtrm_aligned);
    EXPECT_EQ(tb.eachtrm_nsmpl, 0);
    EXPECT_EQ(tb.eachtrm_itlast, -999999);
}

// One malformed group: the iostat the reader should report, and the echo lines that come before
// the error report.
struct ReadErrorCase {
    const char* name;
    std::string group;
    int status;
    Lines echo;
};

// Lets gtest print a case by its name instead of a byte dump of the struct.
void PrintTo(const ReadErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class EachtrmReadError : public EachtrmSetup,
                         public ::testing::WithParamInterface<ReadErrorCase> {};

// A failed read sets ierr to 1 and echoes the group as far as it was read. It then writes the
// five-line error report, leaves the budget off and unallocated, and does not apply the echoed
// values to the schedule.
TEST_P(EachtrmReadError, EchoesReportsAndStaysOff) {
    const ReadErrorCase& c = GetParam();
    open_case(head + c.group);
    construct();
    EXPECT_EQ(ierr, 1);
    Lines expected = c.echo;
    for (const std::string& line :
         {std::string(" ### error : read error"), std::string(" namelist = eachtrm"),
          " iostat = " + std::to_string(c.status), std::string(" (jmk_nml_errmsg0)"),
          std::string(" (h18_module_eachtrm)(h18_eachtrm_cnstrctr)")}) {
        expected.push_back(line);
    }
    EXPECT_EQ(log(), expected);
    EXPECT_FALSE(tb.eachtrm_on);
    EXPECT_TRUE(nothing_allocated());
    EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, 1, 1.0, 1.0), -999);
    // The working schedule keeps its defaults.
    EXPECT_EQ(tb.eachtrm_next, 999.0);
    EXPECT_EQ(tb.eachtrm_type, -1);
}

// In UnknownKeyAfterAGoodOne the echo already shows START=5.0 read before the bad key. In
// GroupNotClosed it shows TYPE=1 with iostat 1, yet the checks above still find eachtrm_next 999
// and eachtrm_type -1.
INSTANTIATE_TEST_SUITE_P(
    Group, EachtrmReadError,
    ::testing::Values(ReadErrorCase{"BadValue", "&EACHTRM START=abc /\n", 1,
                                    group_echo("999.0", "-999.0", "0.0", "-1")},
                      ReadErrorCase{"UnknownKeyAfterAGoodOne", "&EACHTRM START=5, STEP=1 /\n", 2,
                                    group_echo("5.0", "-999.0", "0.0", "-1")},
                      ReadErrorCase{"GroupNotClosed", "&EACHTRM TYPE=1\n", 1,
                                    group_echo("999.0", "-999.0", "0.0", "1")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each accumulator spans 1-ng to m+ng in every direction. With 4x3x5 and two ghosts a side that is
// 8*7*9 = 504 cells. The cases include zero ghost widths and a single cell.
TEST_F(EachtrmSetup, AccumulatorsCoverTheExtendedGrid) {
    const std::vector<Sizes> sizes{
        {4, 3, 5, 2, 2, 2}, {1, 3, 5, 0, 2, 2}, {1, 1, 1, 0, 0, 0}, {2, 1, 3, 2, 0, 2}};
    open_case(head + "&EACHTRM TYPE=1 /\n");
    for (const Sizes& s : sizes) {
        SCOPED_TRACE(std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" +
                     std::to_string(s.mz));
        // Resets the budget before each case, because a second construct on a built budget stops
        // the program.
        tb = eachtrm::TermBudget{};
        construct(s);
        ASSERT_EQ(ierr, 0);
        const auto check_cells = [&](const auto& a) {
            EXPECT_EQ(a.lbound(0), 1 - s.ngx);
            EXPECT_EQ(a.ubound(0), s.mx + s.ngx);
            EXPECT_EQ(a.lbound(1), 1 - s.ngy);
            EXPECT_EQ(a.ubound(1), s.my + s.ngy);
            EXPECT_EQ(a.lbound(2), 1 - s.ngz);
            EXPECT_EQ(a.ubound(2), s.mz + s.ngz);
        };
        const std::size_t n =
            static_cast<std::size_t>((s.mx + 2 * s.ngx) * (s.my + 2 * s.ngy) * (s.mz + 2 * s.ngz));
        check_cells(tb.eachtrm_adv);
        check_cells(tb.eachtrm_difv);
        check_cells(tb.eachtrm_vsrc);
        check_cells(tb.eachtrm_sdif1);
        check_cells(tb.eachtrm_sdif2);
        check_cells(tb.eachtrm_sflx);
        check_cells(tb.eachtrm_sflx2);
        check_cells(tb.eachtrm_ssrc1);
        check_cells(tb.eachtrm_ssrc2);
        // The trailing extents are 3x2x5 for adv (30 per cell), 9 for difv, 3x5 for vsrc (15), and
        // 3 for each of the four flux and diffusion arrays.
        EXPECT_EQ(tb.eachtrm_adv.size(), 30 * n);
        EXPECT_EQ(tb.eachtrm_adv.ubound(3), 3);
        EXPECT_EQ(tb.eachtrm_adv.ubound(4), 2);
        EXPECT_EQ(tb.eachtrm_adv.ubound(5), 5);
        EXPECT_EQ(tb.eachtrm_difv.size(), 9 * n);
        EXPECT_EQ(tb.eachtrm_vsrc.size(), 15 * n);
        EXPECT_EQ(tb.eachtrm_vsrc.ubound(3), 3);
        EXPECT_EQ(tb.eachtrm_vsrc.ubound(4), 5);
        for (const auto* a :
             {&tb.eachtrm_sdif1, &tb.eachtrm_sdif2, &tb.eachtrm_sflx, &tb.eachtrm_sflx2}) {
            EXPECT_EQ(a->size(), 3 * n);
            EXPECT_EQ(a->lbound(3), 1);
            EXPECT_EQ(a->ubound(3), 3);
        }
        EXPECT_EQ(tb.eachtrm_ssrc1.size(), n);
        // 68 values per cell: the cell coefficients start at 1.0e-20, every term at 0.
        for (const auto* a : {&tb.eachtrm_ssrc1, &tb.eachtrm_ssrc2}) {
            for (const float v : a->flat()) {
                ASSERT_EQ(v, 1.0e-20f);
            }
        }
        for (const float v : tb.eachtrm_adv.flat()) {
            ASSERT_EQ(v, 0.0f);
        }
        for (const float v : tb.eachtrm_vsrc.flat()) {
            ASSERT_EQ(v, 0.0f);
        }
        // Checks the lowest corner of ssrc1 and the highest corner of adv directly, so indexing at
        // both bounds is exercised as well as the flat view.
        EXPECT_EQ(tb.eachtrm_ssrc1(1 - s.ngx, 1 - s.ngy, 1 - s.ngz), 1.0e-20f);
        EXPECT_EQ(tb.eachtrm_adv(s.mx + s.ngx, s.my + s.ngy, s.mz + s.ngz, 3, 2, 5), 0.0f);
    }
}

// A second construct on a built budget is fatal whether or not the group was present. The message
// is written to standard output, and dup2 sends it to stderr where EXPECT_EXIT matches it. The
// exit status is taken modulo 256 because a process status holds only eight bits.
TEST_F(EachtrmSetup, SecondSetUpIsAProgramError) {
    for (const std::string& group : {std::string(""), std::string("&EACHTRM /\n")}) {
        SCOPED_TRACE(group);
        open_case(head + group);
        tb = eachtrm::TermBudget{};
        construct();
        ASSERT_EQ(ierr, 0);
        EXPECT_EXIT(
            {
                ::dup2(2, 1); // the program-error line goes to standard output
                construct();
            },
            ::testing::ExitedWithCode(999 % 256),
            "^ ### program error -1- \\(h18_module_eachtrm\\)\\(h18_eachtrm_cnstrctr\\)\n"
            "STOP 999\n$");
    }
}

// A budget switched on with the given schedule, as the set-up leaves it.
eachtrm::TermBudget scheduled(double start, double end, double interval, int type) {
    eachtrm::TermBudget tb;
    tb.eachtrm_built = true;
    tb.eachtrm_on = true;
    tb.eachtrm_next = start;
    tb.eachtrm_end = end;
    tb.eachtrm_intrvl = interval;
    tb.eachtrm_type = type;
    return tb;
}

// iters are the step numbers passed in turn to a type-0 budget, and flags are the results expected
// for each.
struct StepCase {
    const char* name;
    double start, end, interval;
    std::vector<int> iters;
    std::vector<int> flags;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class EachtrmStepSchedule : public ::testing::TestWithParam<StepCase> {};

TEST_P(EachtrmStepSchedule, OutputsFallOnTheStepGrid) {
    const StepCase& c = GetParam();
    eachtrm::TermBudget tb = scheduled(c.start, c.end, c.interval, 0);
    std::vector<int> flags;
    for (const int iter : c.iters) {
        // Every iteration is new, so each call adds one sample whatever the flag.
        flags.push_back(eachtrm::h18_eachtrm_chktime(tb, iter, 0.1 * iter, 0.1));
    }
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(tb.eachtrm_nsmpl, static_cast<int>(c.iters.size()));
}

// The step grid is start plus whole multiples of the interval rounded to the nearest integer, up
// to END rounded the same way. For example, 2.5 becomes 3 from start 0, so steps 0, 3, 6 and 9 are
// due. An interval that rounds to 0 makes every step from start to end due. An END of 19.5 rounds
// to 20, so step 20 is still due.
INSTANTIATE_TEST_SUITE_P(
    Steps, EachtrmStepSchedule,
    ::testing::Values(
        StepCase{"FirstTestBetweenPoints", 10, 100, 5, {23, 24, 25, 26, 30}, {-1, -1, 1, -1, 1}},
        StepCase{"FirstTestOnAPoint", 10, 100, 5, {20, 21, 25}, {1, -1, 1}},
        StepCase{"BeforeStart", 10, 100, 5, {8, 9, 10, 11, 15}, {-1, -1, 1, -1, 1}},
        StepCase{"ZeroIntervalIsEveryStep", 3, 5, 0, {1, 2, 3, 4, 5, 6}, {-1, -1, 1, 1, 1, -1}},
        StepCase{"ShortIntervalIsEveryStep", 3, 5, 0.4, {2, 3, 4, 5, 6}, {-1, 1, 1, 1, -1}},
        StepCase{
            "IntervalRoundsToNearest", 0, 20, 2.5, {0, 1, 2, 3, 6, 8, 9}, {1, -1, -1, 1, 1, -1, 1}},
        StepCase{"LastPointIsTheEnd", 10, 20, 5, {20, 21, 25}, {1, -1, -1}},
        StepCase{"EndAsHalfRoundsAway", 10, 19.5, 10, {20}, {1}},
        StepCase{"DefaultsNeverWrite", 999, -999, 0, {1, 999, 1000}, {-1, -1, -1}},
        StepCase{"FarEndMeansNever", 1, 1.0e12, 1, {5, 6}, {1, 1}},
        // -1.0e12 lies 6 above a multiple of 7: the grid holds the steps 6, 13, ...
        StepCase{"FarPastStart", -1.0e12, 1.0e12, 7, {5, 6, 12, 13}, {-1, 1, -1, 1}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Past the end, the check returns -1 before aligning. Otherwise the first call moves eachtrm_next
// to the first grid point at or after the step (10, 13, ... 25 for step 23) and stores the rounded
// interval.
TEST(EachtrmSchedule, StepAlignmentHappensOnceAfterTheEndCheck) {
    eachtrm::TermBudget tb = scheduled(10, 30, 5, -3);
    EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, 31, 0.0, 1.0), -1);
    EXPECT_FALSE(tb.eachtrm_aligned); // a step past the end aligns nothing
    tb = scheduled(10, 100, 2.5, 0);
    EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, 23, 0.0, 1.0), -1);
    EXPECT_TRUE(tb.eachtrm_aligned);
    EXPECT_EQ(tb.eachtrm_next, 25.0);
    EXPECT_EQ(tb.eachtrm_intrvl, 3.0);
}

struct TimeCase {
    const char* name;
    double start, end, interval, dt;
    std::vector<double> times;
    std::vector<int> flags;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class EachtrmTimeSchedule : public ::testing::TestWithParam<TimeCase> {};

// Type 1 works on model time: a point counts as reached once time is within dt/10 of it, so at dt
// 10 the point 280 is due from time 279.
TEST_P(EachtrmTimeSchedule, OutputsFallDueFromATenthOfAStepBefore) {
    const TimeCase& c = GetParam();
    eachtrm::TermBudget tb = scheduled(c.start, c.end, c.interval, 1);
    std::vector<int> flags;
    int iter = 0;
    for (const double time : c.times) {
        flags.push_back(eachtrm::h18_eachtrm_chktime(tb, ++iter, time, c.dt));
    }
    EXPECT_EQ(flags, c.flags);
}

// In RestartMidSchedule the points are 100, 160, 220, 280 and 340. Time 250 aligns to 280, which
// fires at 279.5, and the next point 340 fires at 339.5. With zero or negative interval, every
// step in the window is due: 99.5 and 99 are within the tenth before 100, and 98 is not. When dt
// is longer than the interval, each step is due.
INSTANTIATE_TEST_SUITE_P(
    Times, EachtrmTimeSchedule,
    ::testing::Values(
        TimeCase{"RestartMidSchedule",
                 100,
                 1000,
                 60,
                 10,
                 {250, 270, 279.5, 290, 330, 339.5},
                 {-1, -1, 1, -1, -1, 1}},
        TimeCase{"FirstTestOnAPoint", 100, 1000, 60, 10, {220, 230, 280}, {1, -1, 1}},
        TimeCase{"ZeroIntervalIsEveryStepInTheWindow",
                 100,
                 200,
                 0,
                 10,
                 {98, 99.5, 150, 201, 201.5},
                 {-1, 1, 1, 1, -1}},
        TimeCase{"NegativeIntervalActsAsZero", 100, 200, -5, 10, {99, 150}, {1, 1}},
        TimeCase{"StepLongerThanIntervalFallsBehind", 0, 1000, 1, 10, {10, 20, 30}, {1, 1, 1}},
        TimeCase{"PastTheEnd", 0, 100, 10, 10, {101, 102}, {-1, -1}},
        TimeCase{"DefaultsNeverWrite", 999, -999, 0, 1, {998.95, 999, 1000}, {-1, -1, -1}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// From start 100 every 60, time 250 falls between 220 and 280, so the next point becomes 280. The
// first call only aligns and returns -1.
TEST(EachtrmSchedule, TimeAlignmentFindsTheNextPoint) {
    eachtrm::TermBudget tb = scheduled(100, 1000, 60, 1);
    EXPECT_EQ(eachtrm::h18_eachtrm_chktime(tb, 7, 250.0, 10.0), -1);
    EXPECT_TRUE(tb.eachtrm_aligned);
    EXPECT_EQ(tb.eachtrm_next, 280.0);
}

// A sample counts only when iter differs from eachtrm_itlast, so repeated checks within one step
// add a single sample.
TEST(EachtrmSchedule, SeveralTestsInOneStepCountOnce) {
    eachtrm::TermBudget tb = scheduled(999, -999, 0, -1);
    eachtrm::h18_eachtrm_chktime(tb, 5, 1.0, 1.0);
    eachtrm::h18_eachtrm_chktime(tb, 5, 1.0, 1.0);
    EXPECT_EQ(tb.eachtrm_nsmpl, 1);
    EXPECT_EQ(tb.eachtrm_itlast, 5);
    eachtrm::h18_eachtrm_chktime(tb, 6, 2.0, 1.0);
    EXPECT_EQ(tb.eachtrm_nsmpl, 2);
}

// Builds a budget with the defaults on a 2x1x1 interior and two ghost cells in x only, so x runs
// from -1 to 4.
class EachtrmAveraging : public EachtrmSetup {
protected:
    void SetUp() override {
        open_case(head + "&EACHTRM /\n");
        construct({2, 1, 1, 2, 0, 0});
        ASSERT_EQ(ierr, 0);
    }
};

TEST_F(EachtrmAveraging, DividesEverySumByTheSampleCount) {
    struct Case {
        int nsmpl;
        float w;
    };
    // A count of 0 is treated as 1, so sums stay as they are. Averaging divides the sums but
    // leaves nsmpl unchanged.
    for (const Case c : {Case{0, 1.0f}, Case{1, 1.0f}, Case{4, 0.25f}, Case{3, 1.0f / 3.0f}}) {
        SCOPED_TRACE(c.nsmpl);
        eachtrm::h18_eachtrm_reset(tb, 0);
        tb.eachtrm_adv(1, 1, 1, 2, 1, 4) = 8.0f;
        tb.eachtrm_vsrc(0, 1, 1, 1, 5) = -6.0f;
        tb.eachtrm_sflx2(2, 1, 1, 3) = 3.0f;
        tb.eachtrm_ssrc2(1, 1, 1) = 12.0f;
        tb.eachtrm_nsmpl = c.nsmpl;
        eachtrm::h18_eachtrm_reset(tb, 1);
        EXPECT_EQ(tb.eachtrm_nsmpl, c.nsmpl);
        EXPECT_EQ(tb.eachtrm_adv(1, 1, 1, 2, 1, 4), 8.0f * c.w);
        EXPECT_EQ(tb.eachtrm_vsrc(0, 1, 1, 1, 5), -6.0f * c.w);
        EXPECT_EQ(tb.eachtrm_sflx2(2, 1, 1, 3), 3.0f * c.w);
        EXPECT_EQ(tb.eachtrm_ssrc2(1, 1, 1), 12.0f * c.w);
        // A coefficient that received nothing averages to 1.0e-20 / nsmpl.
        EXPECT_EQ(tb.eachtrm_ssrc1(2, 1, 1), 1.0e-20f * c.w);
        EXPECT_EQ(tb.eachtrm_adv(2, 1, 1, 1, 1, 1), 0.0f);
    }
}

// Clearing sets the count to 0 and every term to 0, and puts ssrc1 and ssrc2 back to 1.0e-20,
// which is why ssrc1 reads 1.0e-20 rather than 0.
TEST_F(EachtrmAveraging, ClearingRestartsTheCount) {
    tb.eachtrm_difv(3, 1, 1, 3, 3) = 2.0f;
    tb.eachtrm_sdif1(-1, 1, 1, 2) = 1.5f;
    tb.eachtrm_ssrc1(4, 1, 1) = 7.0f;
    tb.eachtrm_nsmpl = 9;
    eachtrm::h18_eachtrm_reset(tb, 0);
    EXPECT_EQ(tb.eachtrm_nsmpl, 0);
    EXPECT_EQ(tb.eachtrm_difv(3, 1, 1, 3, 3), 0.0f);
    EXPECT_EQ(tb.eachtrm_sdif1(-1, 1, 1, 2), 0.0f);
    EXPECT_EQ(tb.eachtrm_ssrc1(4, 1, 1), 1.0e-20f);
}

} // namespace
