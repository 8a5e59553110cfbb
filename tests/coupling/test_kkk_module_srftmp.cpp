/*
 * Exercises the SurfTemp update on an open 2 x 2 x 1 box: each test writes a table of rows (cell,
 * hour, values), opens it on a fixed unit, calls srftmp_update with a time in seconds and checks
 * the fields in fv and the lines on the message unit. A read happens only when the whole hour
 * changes, and a row applies when its hour matches the current one, hour 25 counting as hour 1. A
 * faulty row gives ierr = 1 and a report ending with the reader's name, then the updater's.
 */
#include "coupling/kkk_module_srftmp.hpp"

#include "hourly_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace srf = ut::kkk_module_srftmp;
using hourly::Lines;

constexpr int surftemp_unit = 45;

// An open 2 x 2 x 1 box and a SurfTemp file with rows for hours 0, 1 and 25.
class SrftmpDay : public hourly::HourlyTest, protected hourly::OpenBox {
protected:
    SrftmpDay() : OpenBox({2, 2, 1, 2, 2, 0}) {}

    ut::kkk_module_unstdy::UnstdyData u = hourly::settings({0});
    srf::SrftmpData data;

    void open_file(const std::string& rows) {
        uttest::write_file(dir / "surftemp.txt", "i j k hour values\n" + rows);
        ut::io().open_or_stop(surftemp_unit, {(dir / "surftemp.txt").string(), ut::Form::formatted,
                                              ut::Status::old, ut::Action::read});
    }

    // ierr starts at -1, so a call within an hour already read, which leaves ierr untouched, shows
    // -1 rather than 0.
    int call(double seconds) {
        int ierr = -1;
        const srf::SrftmpContext ctx{u, kcp, pd, bcdom, indcmm};
        srf::srftmp_update(msg_unit, surftemp_unit, blk, seconds, ierr, iobs.cview(), ctx, fv,
                           data);
        return ierr;
    }
};

// Columns are i j k (k from 0), hour, tdrg1..tdrg4 and three more values; the last two rows share
// cell (2, 2, 0), so at hour 1 three rows apply and the later one, 303, wins.
const std::string rows = "1 1 0 0 300.0 1.0 2.0 3.0 0.1 0.2 0.3\n"
                         "2 1 0 1 301.0 1.0 2.0 3.0 0.1 0.2 0.3\n"
                         "2 2 0 25 302.0 1.0 2.0 3.0 0.1 0.2 0.3\n"
                         "2 2 0 1 303.0 1.0 2.0 3.0 0.1 0.2 0.3\n";

TEST_F(SrftmpDay, ReadsAtEachNewWholeHourOnly) {
    open_file(rows);
    fv.swlr.fill(0.5);
    EXPECT_EQ(call(600.0), 0); // 00:10
    EXPECT_EQ(fv.tdrg(1, 1, 1, 1), 300.0);
    EXPECT_EQ(fv.tdrg(2, 1, 1, 1), 0.0);
    fv.tdrg(1, 1, 1, 1) = -1.0;
    EXPECT_EQ(call(3000.0), -1); // 00:50: the same hour, nothing read, ierr untouched
    EXPECT_EQ(fv.tdrg(1, 1, 1, 1), -1.0);
    EXPECT_EQ(call(3900.0), 0); // 01:05
    // At 01:05 the hour has changed: the cell set at hour 0 is cleared before the rows of hour 1
    // are applied.
    EXPECT_EQ(fv.tdrg(1, 1, 1, 1), 0.0);
    EXPECT_EQ(fv.tdrg(2, 1, 1, 1), 301.0);
    // Hour 25 counts at hour 1; of two rows of one cell the later one holds.
    EXPECT_EQ(fv.tdrg(2, 2, 1, 1), 303.0);
    EXPECT_EQ(fv.tdrg(2, 2, 1, 4), 3.0);
    // swlr keeps its values.
    EXPECT_EQ(fv.swlr(2, 2, 1, 1), 0.5);
    // Each read logs the hour and the number of rows applied: one at hour 0, three at hour 1.
    EXPECT_EQ(hourly::starting_with(messages(), "%%% read surftemp at "),
              (Lines{"%%% read surftemp at  0 1", "%%% read surftemp at  1 3"}));
}

// No row has hour 5, so the read clears every tdrg value and reports 0 rows.
TEST_F(SrftmpDay, AnHourWithoutRowsClearsTheData) {
    open_file(rows);
    fv.tdrg.fill(9.0);
    EXPECT_EQ(call(3600.0 * 5), 0);
    for (double v : fv.tdrg.flat()) {
        EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(hourly::starting_with(messages(), "%%% read surftemp at "),
              (Lines{"%%% read surftemp at  5 0"}));
}

TEST_F(SrftmpDay, FaultyRowsAreReportedWithTheChain) {
    struct Case {
        std::string rows;
        Lines expected;
    };
    const std::vector<Case> cases{
        {"1 1 0 0 300.0 1.0\n",
         {" file \"" + (dir / "surftemp.txt").string() +
              "\" line 2: expected a real number, found the end of the file (tdrg3)",
          " ### error : read error in SurfTemp file"}},
        {"1 1 0 0 300.0 1.0 -2.0 3.0 0.1 0.2 0.3\n",
         {" ### error : data error in SurfTemp file",
          " file = " + (dir / "surftemp.txt").string() + ", line = 2", " i,j,k= 1 1 1",
          " tdrg3 = -2.0", " vapour transfer coefficient times area < 0"}},
        {"1 1 0 -1 300.0 1.0 2.0 3.0 0.1 0.2 0.3\n",
         {" ### error : data error in SurfTemp file",
          " file = " + (dir / "surftemp.txt").string() + ", line = 2", " i,j,k= 1 1 1",
          " hour = -1", " hour < 0 : the rows' hours count from 0"}},
        {"3 1 0 0 300.0 1.0 2.0 3.0 0.1 0.2 0.3\n",
         {" file \"" + (dir / "surftemp.txt").string() +
              "\" line 2: i,j,k = 3 1 0 (k from 0) lie outside the 2 x 2 x 1 cells of the surface "
              "model's area, whose margins NXF,NYF = 0 0",
          " ### error : data error in SurfTemp file", " i,j,k= 3 1 1", " they are out of range"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        open_messages();
        open_file(c.rows);
        // A fresh data makes the call at 0 s a first read again after the previous case failed.
        data = srf::SrftmpData{};
        EXPECT_EQ(call(0.0), 1);
        Lines expected = c.expected;
        expected.push_back(" (kpc_read_surftemp2)");
        expected.push_back(" (kkk_module_srftmp)(srftmp_update)");
        EXPECT_EQ(messages(), expected);
    }
}

TEST_F(SrftmpDay, NoFileGivesZeroData) {
    fv.tdrg.fill(9.0);
    int ierr = -1;
    const srf::SrftmpContext ctx{u, kcp, pd, bcdom, indcmm};
    // Unit -1 means there is no file: ierr becomes 0, the fields are zero and nothing is written.
    srf::srftmp_update(msg_unit, -1, blk, 0.0, ierr, iobs.cview(), ctx, fv, data);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(fv.tdrg(1, 1, 1, 2), 0.0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SrftmpDay, NegativeHourStops) {
    // A time of -7200 s is hour -2; the update ends the process with exit code 1 instead of
    // returning ierr.
    EXPECT_EXIT(call(-7200.0), ::testing::ExitedWithCode(1), "");
}

} // namespace
