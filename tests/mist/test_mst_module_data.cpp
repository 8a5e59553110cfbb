// The nozzle and droplet groups of the mist control file: inherited keys, every check with its
// messages, missing and unreadable groups, and the location of the nozzles in the grid.
#include "common/units.hpp"
#include "mist/mst_module_data.hpp"
#include "mist_fixture.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstData;

// The run log and the message unit of the fixture (its log unit).
const ut::LogUnits log_units{31, 31};

// A droplet group that reads cleanly and sets a store of 100 slots. Tests append it after the
// nozzle groups so that any failure comes from the nozzle group under test.
const char* const droplet_group = "&MST_DROPLET MAX_PARCELS=100 /\n";

// Each test feeds control text through run_reader, which returns the log lines written during the
// call, and then inspects md and ierr. ierr starts at -1, so a call that never sets it fails both
// the ==0 and the ==1 expectations.
class MstInput : public uttest::ControlTextTest {
protected:
    // Reads the mist groups from `text`; returns the log.
    Lines input(const std::string& text) {
        // The lambda captures by reference, so inputdata reads from the fixture's cntl_unit and
        // writes into this fixture's md and ierr.
        return run_reader(text,
                          [&] { ut::mst_module_data::inputdata(cntl_unit, log_units, md, ierr); });
    }
    // Tests that call input more than once reset md to MstData{} before each call, so every read
    // starts from a default-constructed store.
    MstData md;
    int ierr = -1;
};

// Matches a whole line exactly, spacing included, so " flux =  -1.0" must carry its two blanks.
bool has_line(const Lines& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The last lines of the log.
Lines tail(const Lines& log, std::size_t n) {
    // n is clamped to the log size so a short log never yields an iterator before begin. For
    // example, a 3-line log with n=5 gives all 3 lines, and comparing them with a 5-line
    // expectation then fails as a normal mismatch.
    return Lines(log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end());
}

// The second group gives only POS and takes every other key from the first group. Angles given in
// degrees are stored in radians: THT=30 gives pi/6, PHI=45 gives pi/4, and ANGLE=10 gives 10
// pi/180.
TEST_F(MstInput, SecondNozzleInheritsAllButItsPosition) {
    const Lines log =
        input("&MST_NOZZLE POS=1.0,1.0,4.0, THT=30.0, PHI=45.0, ANGLE=10.0, FLUX=1.0e-6,\n"
              "  RAD=1.0e-4, VEL=5.0, TMP=290.0, NO_DROPS=1000, RANDOM_DT=F, POS_CENTER=T /\n"
              "&MST_NOZZLE POS=7.0,5.0,6.0 /\n" +
              std::string(droplet_group));
    ASSERT_EQ(ierr, 0);
    EXPECT_TRUE(md.mst_on);
    ASSERT_EQ(md.nnozzle, 2);
    ASSERT_EQ(md.nozzles.size(), 2u);
    const auto& a = md.nozzles[0];
    const auto& b = md.nozzles[1];
    EXPECT_EQ(a.pos, (std::array<double, 3>{1.0, 1.0, 4.0}));
    EXPECT_EQ(b.pos, (std::array<double, 3>{7.0, 5.0, 6.0}));
    EXPECT_DOUBLE_EQ(a.tht, std::numbers::pi / 6);
    EXPECT_DOUBLE_EQ(a.phi, std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(a.angle, 10.0 * std::numbers::pi / 180);
    // Both nozzles are compared with a's values, so this checks the values a read and checks that
    // b copied them. The accumulators acc_time and acc_vol start at zero.
    for (const auto* n : {&a, &b}) {
        EXPECT_EQ(n->tht, a.tht);
        EXPECT_EQ(n->phi, a.phi);
        EXPECT_EQ(n->angle, a.angle);
        EXPECT_EQ(n->flux, 1.0e-6);
        EXPECT_EQ(n->rad, 1.0e-4);
        EXPECT_EQ(n->vel, 5.0);
        EXPECT_EQ(n->tmp, 290.0);
        EXPECT_EQ(n->no_drops, 1000.0);
        EXPECT_FALSE(n->random_dt);
        EXPECT_TRUE(n->pos_center);
        EXPECT_EQ(n->acc_time, 0.0);
        EXPECT_EQ(n->acc_vol, 0.0);
    }
    // The echo of the second group shows the inherited values.
    const auto second = std::find(log.begin() + 1, log.end(), "&MST_NOZZLE");
    // The search starts one line in to skip the first group's echo, which opens the log.
    ASSERT_NE(second, log.end());
    // Thirteen lines: the group name, the eleven keys from POS to POS_CENTER, and the closing
    // slash. NO_DROPS is stored as the double 1000.0 but echoed as 1000.
    const Lines echo(second, second + 13);
    EXPECT_EQ(echo[1], " POS=7.0, 5.0, 6.0,");
    EXPECT_EQ(echo[2], " THT=30.0,");
    EXPECT_EQ(echo[9], " NO_DROPS=1000,");
    EXPECT_EQ(echo[10], " RANDOM_DT=F,");
    EXPECT_EQ(echo[11], " POS_CENTER=T,");
    // The droplet store takes MAX_PARCELS slots.
    EXPECT_EQ(md.drop.MAX_PARCELS, 100);
    // The parcel array is indexed 1..MAX_PARCELS, and ndrop counts the parcels in use, which is
    // none right after input.
    EXPECT_EQ(md.parcels.lbound(0), 1);
    EXPECT_EQ(md.parcels.ubound(0), 100);
    EXPECT_EQ(md.ndrop, 0);
}

// The azimuth is brought into range by whole turns: -90 stays -pi/2, 450 becomes 90 degrees
// (pi/2), and -450 becomes -90 degrees (-pi/2).
TEST_F(MstInput, DefaultsAndTheAngleOfTheAzimuth) {
    const struct {
        double phi;
        double expected;
    } cases[] = {{-90.0, -std::numbers::pi / 2},
                 {450.0, std::numbers::pi / 2},
                 {-450.0, -std::numbers::pi / 2},
                 {0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phi);
        md = MstData{};
        // The group leaves out NO_DROPS, RANDOM_DT and POS_CENTER, and the droplet group is empty,
        // so the values checked below are all defaults.
        input("&MST_NOZZLE POS=1,1,1, THT=0, PHI=" + std::to_string(c.phi) +
              ", ANGLE=0, FLUX=0, RAD=1e-5, VEL=0, TMP=300 /\n&MST_DROPLET /\n");
        ASSERT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(md.nozzles[0].phi, c.expected);
        EXPECT_EQ(md.nozzles[0].no_drops, 1.0);
        EXPECT_TRUE(md.nozzles[0].random_dt);
        EXPECT_FALSE(md.nozzles[0].pos_center);
    }
    // These are checked after the loop, so they are the defaults left by the last case's empty
    // droplet group.
    const auto& d = md.drop;
    EXPECT_EQ(d.MAX_PARCELS, 1);
    EXPECT_EQ(d.RLIM, 1.0e-6);
    EXPECT_EQ(d.DS_MAX, 0.05);
    EXPECT_EQ(d.MAX_LOOP, 9999);
    EXPECT_EQ(d.DELT_ADHES, 0.0);
    EXPECT_FALSE(d.TURB);
    EXPECT_FALSE(d.EXPLICIT);
    EXPECT_EQ(d.R2_RATE, 0.005);
    EXPECT_TRUE(d.CALC_TEMP);
    EXPECT_EQ(d.VERBOSE, 1);
    EXPECT_EQ(d.SEED, 1);
}

// Every check of a nozzle group in its order, with the item and rule lines and the chain.
TEST_F(MstInput, EachNozzleCheckGivesItsMessages) {
    // A complete nozzle group. It is the base for the NO_DROPS case and for the two-group case
    // below.
    const std::string full = "POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=1e-6, RAD=1e-4, VEL=1, "
                             "TMP=290, NO_DROPS=1";
    // Each case gives keys up to the one that fails. A missing key is reported only when every
    // earlier check passes: POS(3)=1 alone passes the position and stops at tht, while POS(1) and
    // POS(2) are never asked for. Real values print after two blanks (" tht =  -1.0"), and
    // integers after one (" no_drops = 0").
    const struct {
        std::string group;
        Lines block; // between "### error : data error" and the trailer
    } cases[] = {
        {"POS(1)=1, POS(2)=1, THT=10", {" lack of data : pos(3)"}},
        {"POS(3)=1", {" lack of data : tht"}},
        {"POS=1,1,1, THT=180.5", {" tht =  180.5", " it must be >= 0 and <= 180"}},
        {"POS=1,1,1, THT=-1", {" tht =  -1.0", " it must be >= 0 and <= 180"}},
        {"POS=1,1,1, THT=10", {" lack of data : phi"}},
        {"POS=1,1,1, THT=10, PHI=0", {" lack of data : angle"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=91", {" angle =  91.0", " it must be >= 0 and <= 90"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5", {" lack of data : flux"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=-1", {" flux =  -1.0", " it must be >= 0"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0", {" lack of data : rad"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=0", {" rad =  0.0", " it must be > 0"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1", {" lack of data : vel"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1, VEL=-2",
         {" vel =  -2.0", " it must be >= 0"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1, VEL=0", {" lack of data : tmp"}},
        {"POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1, VEL=0, TMP=0",
         {" tmp =  0.0", " it must be > 0"}},
        {full + ", NO_DROPS=0", {" no_drops = 0", " it must be > 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        md = MstData{};
        const Lines log = input("&MST_NOZZLE " + c.group + " /\n" + droplet_group);
        EXPECT_EQ(ierr, 1);
        // First a line naming the file, the group's line and the nozzle, with the item.
        Lines expected{" file \"" + (dir / "cntl.dat").string() +
                           "\" line 1: nozzle 1 : " + c.block[0].substr(1),
                       " ### error : data error"};
        expected.insert(expected.end(), c.block.begin(), c.block.end());
        // The chain names the inner routine first, then its caller.
        expected.emplace_back(" (mst_module_data)(nmlst_nozzle)");
        expected.emplace_back(" (mst_module_data)(inputdata)");
        EXPECT_EQ(tail(log, expected.size()), expected);
    }
    // A value that fails in the second group: the first stays stored.
    md = MstData{};
    const Lines log =
        input("&MST_NOZZLE " + full + " /\n&MST_NOZZLE POS=2,2,2, FLUX=-1 /\n" + droplet_group);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(md.nnozzle, 1);
    EXPECT_TRUE(has_line(log, " flux =  -1.0"));
    EXPECT_TRUE(has_line(log, " file \"" + (dir / "cntl.dat").string() +
                                  "\" line 2: nozzle 2 : flux =  -1.0"));
}

// A group that gives only POS(3) passes the input checks: x and y still hold the mark value.
TEST_F(MstInput, OnlyTheThirdCoordinateIsRequired) {
    // Only POS(3) is given. The group still passes here, but chk_nzl_pos later refuses a nozzle
    // whose x and y keep the mark.
    input("&MST_NOZZLE POS(3)=1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1, VEL=0, TMP=290 "
          "/\n&MST_DROPLET /\n");
    ASSERT_EQ(ierr, 0);
    // The mark is the largest double; y is left unchecked.
    EXPECT_EQ(md.nozzles[0].pos[0], std::numeric_limits<double>::max());
    EXPECT_EQ(md.nozzles[0].pos[2], 1.0);
}

// Missing and unreadable groups are reported, never the end of the program.
TEST_F(MstInput, MissingAndUnreadableGroups) {
    const std::string nozzle =
        "&MST_NOZZLE POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1e-4, VEL=0, TMP=290 /\n";
    // expected holds the last lines of the log. nnozzle is the count stored before the failure, so
    // an unreadable second group leaves 1. An unknown key (SPEED), a non-number (THT=ten) and a
    // non-integer MAX_PARCELS are read errors, and an absent group is an end-of-file error.
    const struct {
        const char* what;
        std::string text;
        Lines expected;
        int nnozzle;
    } cases[] = {
        {"no nozzle group",
         "&MST_DROPLET /\n",
         {" ### error : end of file", " namelist = mst_nozzle", " (mst_module_data)(nmlst_nozzle)",
          " (mst_module_data)(inputdata)"},
         0},
        {"unreadable second nozzle group",
         nozzle + "&MST_NOZZLE POS=2,2,2, SPEED=3 /\n&MST_DROPLET /\n",
         {" ### error : read error", " namelist = mst_nozzle", " (mst_module_data)(nmlst_nozzle)",
          " (mst_module_data)(inputdata)"},
         1},
        {"unreadable value in the first nozzle group",
         "&MST_NOZZLE POS=1,1,1, THT=ten /\n&MST_DROPLET /\n",
         {" ### error : read error", " namelist = mst_nozzle", " (mst_module_data)(nmlst_nozzle)",
          " (mst_module_data)(inputdata)"},
         0},
        {"no droplet group",
         nozzle,
         {" ### error : end of file", " namelist = mst_droplet", " (mst_module_data)(nmlst_drop)",
          " (mst_module_data)(inputdata)"},
         1},
        {"unreadable droplet group",
         nozzle + "&MST_DROPLET MAX_PARCELS=1.5 /\n",
         {" ### error : read error", " namelist = mst_droplet", " (mst_module_data)(nmlst_drop)",
          " (mst_module_data)(inputdata)"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        md = MstData{};
        const Lines log = input(c.text);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(tail(log, c.expected.size()), c.expected);
        // Before the report, the reader's line naming the file (and the line, for a group that
        // does not read).
        ASSERT_GT(log.size(), c.expected.size());
        // This is the line just above the report block. rfind with position 0 returning 0 is a
        // starts-with test.
        const std::string& where = log[log.size() - c.expected.size() - 1];
        EXPECT_EQ(where.rfind(" file \"" + (dir / "cntl.dat").string() + "\"", 0), 0u) << where;
        EXPECT_EQ(md.nnozzle, c.nnozzle);
        EXPECT_TRUE(md.mst_on); // set before the file is read
    }
}

// SEED must be odd and within 1..8388607. Of the three cases, 0 fails the lower bound, 4 fails the
// oddness rule, and 8388609 is odd but above the bound.
TEST_F(MstInput, DropletChecksAndAdjustments) {
    const std::string nozzle =
        "&MST_NOZZLE POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1e-4, VEL=0, TMP=290 /\n";
    const struct {
        const char* group;
        Lines block;
    } errors[] = {
        {"MAX_PARCELS=0", {" max_parcels = 0", " it must be > 0"}},
        {"RLIM=0", {" rlim =  0.0", " it must be > 0"}},
        {"DS_MAX=-1", {" ds_max =  -1.0", " it must be > 0"}},
        {"MAX_LOOP=0", {" max_loop = 0", " it must be > 0"}},
        {"R2_RATE=0", {" r2_rate =  0.0", " it must be > 0"}},
        {"SEED=0", {" seed = 0", " it must be odd, >= 1 and <= 8388607"}},
        {"SEED=4", {" seed = 4", " it must be odd, >= 1 and <= 8388607"}},
        {"SEED=8388609", {" seed = 8388609", " it must be odd, >= 1 and <= 8388607"}},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.group);
        md = MstData{};
        const Lines log = input(nozzle + "&MST_DROPLET " + e.group + " /\n");
        EXPECT_EQ(ierr, 1);
        Lines expected{" file \"" + (dir / "cntl.dat").string() +
                           "\" line 2: MST_DROPLET : " + e.block[0].substr(1),
                       " ### error : data error"};
        expected.insert(expected.end(), e.block.begin(), e.block.end());
        expected.emplace_back(" (mst_module_data)(nmlst_drop)");
        expected.emplace_back(" (mst_module_data)(inputdata)");
        EXPECT_EQ(tail(log, expected.size()), expected);
        // The parcel store stays empty when a droplet check fails, so it is sized only after every
        // check passes.
        EXPECT_EQ(md.parcels.size(), 0u);
    }
    // R2_RATE is capped at 1.0, so 3.0 becomes 1.0 while 0.2 is kept. With CALC_TEMP=F it is 1.0
    // whatever is given, including the default 0.005.
    const struct {
        const char* group;
        double r2_rate;
    } rates[] = {{"R2_RATE=3.0", 1.0},
                 {"R2_RATE=0.2", 0.2},
                 {"R2_RATE=0.2, CALC_TEMP=F", 1.0},
                 {"CALC_TEMP=F", 1.0}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.group);
        md = MstData{};
        input(nozzle + "&MST_DROPLET " + r.group + " /\n");
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(md.drop.R2_RATE, r.r2_rate);
    }
}

// A store larger than the memory the process can have is reported, not a crash.
TEST_F(MstInput, StoreThatCannotBeHadIsReported) {
    // The largest 32-bit int is asked for as MAX_PARCELS. The failed allocation sets ierr to 1 and
    // ends the log with the same two-level chain as the droplet checks.
    const Lines log =
        input("&MST_NOZZLE POS=1,1,1, THT=10, PHI=0, ANGLE=5, FLUX=0, RAD=1e-4, VEL=0, TMP=290 /\n"
              "&MST_DROPLET MAX_PARCELS=2147483647 /\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has_line(log, " ### error : allocation failed"));
    EXPECT_EQ(tail(log, 2),
              (Lines{" (mst_module_data)(nmlst_drop)", " (mst_module_data)(inputdata)"}));
}

// The nozzles are set up directly instead of being read, and then chk_nzl_pos places each nozzle
// in a cell of the BoxGrid and checks its drop size against that cell.
class MstNozzlePosition : public uttest::ControlTextTest {
protected:
    // Nozzles at `positions`, of drops of radius `rad`, given by the groups at lines 3, 6, ...
    // of "mist.ctl".
    Lines locate(std::vector<std::array<double, 3>> positions, double rad = 1e-4) {
        // md is reset on every call, so a test can call locate several times with different
        // nozzles.
        md = MstData{};
        md.control_file = "mist.ctl";
        md.nnozzle = static_cast<int>(positions.size());
        for (const auto& p : positions) {
            ut::mst_module_data::MstNozzle n;
            n.pos = p;
            n.rad = rad;
            n.number = static_cast<int>(md.nozzles.size()) + 1;
            n.line = 3L * n.number;
            md.nozzles.push_back(n);
        }
        // The control text is empty; the returned log holds only what chk_nzl_pos writes.
        return run_reader("", [&] {
            ut::mst_module_data::chk_nzl_pos(log_units, {4, 3, 5, 2, 2, 2}, grid.x.cview(),
                                             grid.y.cview(), grid.z.cview(), pd, md, ierr);
        });
    }
    msttest::BoxGrid grid;
    ut::ProcessData pd;
    MstData md;
    int ierr = -1;
};

TEST_F(MstNozzlePosition, NozzlesAreLocatedAndListed) {
    const Lines log = locate({{1.0, 1.0, 4.0}, {7.0, 5.0, 6.0}, {2.0, 2.0, 1.0}});
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(md.nozzles[0].ipos, (std::array<int, 3>{1, 1, 4}));
    EXPECT_EQ(md.nozzles[1].ipos, (std::array<int, 3>{4, 3, 5}));
    // On a face: the cell above it.
    EXPECT_EQ(md.nozzles[2].ipos, (std::array<int, 3>{2, 2, 2}));
    // For each nozzle, the " $$$ " lines echo its position and then its cell indices.
    EXPECT_EQ(log, (Lines{" $$$ nzl%pos= 1.0 1.0 4.0", " $$$ nzl%ipos= 1 1 4",
                          " $$$ nzl%pos= 7.0 5.0 6.0", " $$$ nzl%ipos= 4 3 5",
                          " $$$ nzl%pos= 2.0 2.0 1.0", " $$$ nzl%ipos= 2 2 2"}));
    EXPECT_EQ(md.nnozzle, 3);
}

TEST_F(MstNozzlePosition, NozzleOnOrBeyondTheDomainBoundaryIsRefused) {
    const double mark = std::numeric_limits<double>::max();
    // The domain is 0..8 by 0..6 by 0..7. x=0 lies on the lower face and y=6 on the upper face,
    // and both are refused like z=7.5 beyond the domain and the unset mark in x and y.
    for (const std::array<double, 3>& p :
         {std::array<double, 3>{0.0, 1.0, 1.0}, std::array<double, 3>{1.0, 6.0, 1.0},
          std::array<double, 3>{1.0, 1.0, 7.5}, std::array<double, 3>{mark, mark, 1.0}}) {
        const Lines log = locate({{1.0, 1.0, 1.0}, p});
        EXPECT_EQ(ierr, 1);
        // Exactly five lines appear. The first nozzle, inside the domain, adds no " $$$ " listing,
        // so in these cases the listing appears only when every nozzle passes.
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[0].rfind(" file \"mist.ctl\" line 6: nozzle 2 : POS = ", 0), 0u) << log[0];
        EXPECT_EQ(log[1], " ### error : data error");
        EXPECT_EQ(log[2].rfind(" pos = ", 0), 0u) << log[2];
        EXPECT_EQ(log[3], " out of domain =  0.0 0.0 0.0 8.0 6.0 7.0");
        EXPECT_EQ(log[4], " (mst_module_data)(chknzlpos)");
    }
}

// Drops wider than the nozzle's cell are refused (cell (1, 1, 1) of the box is 2 x 2 x 1 m,
// cell (4, 3, 5) 2 x 2 x 2 m); drops as wide as the cell are taken.
TEST_F(MstNozzlePosition, DropsWiderThanTheNozzlesCellAreRefused) {
    locate({{1.0, 1.0, 0.5}, {7.0, 5.0, 6.0}}, 0.5);
    EXPECT_EQ(ierr, 0);
    const Lines log = locate({{7.0, 5.0, 6.0}, {1.0, 1.0, 0.5}}, 0.75);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(log, (Lines{" file \"mist.ctl\" line 6: nozzle 2 : RAD = 0.75 : its drops are "
                          "wider than the nozzle's cell i,j,k = 1 1 1 , whose smallest width is "
                          "1.0",
                          " ### error : data error", " rad =  0.75",
                          " it must be <= half the smallest width of the nozzle's cell",
                          " (mst_module_data)(chknzlpos)"}));
    // Cell (4,3,5) is 2 m wide, so rad 1.0 passes and 1.0000001 fails; the half-width bound is
    // inclusive.
    locate({{7.0, 5.0, 6.0}}, 1.0);
    EXPECT_EQ(ierr, 0);
    locate({{7.0, 5.0, 6.0}}, 1.0000001);
    EXPECT_EQ(ierr, 1);
}

} // namespace
