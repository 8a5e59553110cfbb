#include "coupling/kkk_module_bndcnd.hpp"

#include "boundary/bc_text.hpp"
#include "hourly_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace bnd = ut::kkk_module_bndcnd;
using hourly::Lines;

constexpr int bc_unit = 44;

// A 4 x 3 x 2 box with two regions: an opening on the x plane i = 0 whose temperature kind is
// fixed (it = 1) while air comes in and zero-gradient (it = 2) otherwise, and a wall on top.
class BndcndDay : public hourly::HourlyTest {
protected:
    ut::BlockExtents blk{4, 3, 2, 2, 2, 2};
    ut::ProcessData pd{0, 1, 4, 3, 2, 1, 1, 1};
    std::array<double, 1> wm{0.02896};
    ut::LogUnits log{msg_unit, msg_unit};
    ut::BoundaryTable tb{10};
    ut::kkk_module_unstdy::UnstdyData u;
    bnd::BndcndData data;

    void SetUp() override {
        HourlyTest::SetUp();
        u = hourly::settings({6, 12}, 24, prefix());
        hour_file(6, "bc.dat", bc_text("1 2 1 2 2", 1.0, 290.0));
        hour_file(12, "bc.dat", bc_text("1 2 2 2 2", -1.0, 302.0));
    }

    static std::string bc_text(const std::string& opening_flags, double u, double t,
                               const std::string& wall_box = "0 4 0 3 2 2 -1") {
        return bctest::bc_file(
            "0 0 0 0 0 0", 1,
            {bctest::condition("0 0 0 3 0 2 1", opening_flags,
                               std::to_string(u) + " 0.0 0.0 " + std::to_string(t) + " 0.0"),
             bctest::wall(wall_box)});
    }

    bnd::BndcndContext context() const { return {u, log, wm, 1.0e-4, 1.0e-6, 1, pd, "bc.dat"}; }

    int call(double hour) {
        int ierr = -1;
        const bnd::BndcndContext ctx = context();
        bnd::set_bndcnd(bc_unit, blk, 1, hourly::at_hour(hour), ierr, ctx, tb, data);
        return ierr;
    }

    std::string opened_line(int h) const {
        return "%%% open file = " + prefix() + (h < 10 ? "0" : "") + std::to_string(h) + "/bc.dat";
    }
};

TEST_F(BndcndDay, KindFollowsTheInterpolatedInflow) {
    struct Call {
        double hour;
        int it;
        double u, t;
    };
    // u = +1 at 06:00 and -1 at 12:00; the kind is 1 while the interpolated u is positive.
    const std::vector<Call> calls{
        {8.0, 1, 1.0 / 3.0, 294.0},
        {9.0, 2, 0.0, 296.0},
        {10.0, 2, -1.0 / 3.0, 298.0},
        {7.0, 1, 2.0 / 3.0, 292.0},
        {13.0, 2, -16.0 / 18.0, 302.0 - 12.0 / 18.0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.hour);
        ASSERT_EQ(call(c.hour), 0);
        EXPECT_EQ(tb.nbnd, 2);
        EXPECT_EQ(tb.kndbnd(3, 1), c.it);
        EXPECT_EQ(tb.kndbnd(1, 1), 1);
        EXPECT_EQ(tb.kndbnd(2, 1), 2);
        EXPECT_NEAR(tb.vbnd(1, 1), c.u, 1e-13);
        EXPECT_NEAR(tb.tbnd(1), c.t, 1e-11);
        // The wall keeps its kinds and values.
        EXPECT_EQ(tb.kndbnd(3, 2), 2);
        EXPECT_EQ(tb.tbnd(2), 300.0);
    }
    // Two files read, at the first call only: the wrap to 13:00 brackets 12 and 6 + 24.
    EXPECT_EQ(hourly::starting_with(messages(), "%%% open file = "),
              (Lines{opened_line(6), opened_line(12)}));
}

TEST_F(BndcndDay, ResetKndbndRestoresTheKindOfTheFirstEnd) {
    ASSERT_EQ(call(10.0), 0);
    ASSERT_EQ(tb.kndbnd(3, 1), 2);
    // The same velocity as at 06:00: the opening takes air in again.
    tb.vbnd(1, 1) = 0.5;
    bnd::reset_kndbnd(blk.ngx, blk.ngy, blk.ngz, data.bracket.islot[0], data.bracket.islot[1], tb,
                      data);
    EXPECT_EQ(tb.kndbnd(3, 1), 1);
    // Both velocities on one side: the kind stays that of the hour with 1.
    tb.vbnd(1, 1) = 0.0;
    bnd::reset_kndbnd(blk.ngx, blk.ngy, blk.ngz, data.bracket.islot[0], data.bracket.islot[1], tb,
                      data);
    EXPECT_EQ(tb.kndbnd(3, 1), 2);
}

TEST_F(BndcndDay, ValuesOnAListedHourAreThatHoursAndEntriesAboveNbndStay) {
    tb.tbnd(5) = 123.0;
    ASSERT_EQ(call(12.0), 0);
    EXPECT_EQ(tb.vbnd(1, 1), -1.0);
    EXPECT_EQ(tb.tbnd(1), 302.0);
    EXPECT_EQ(tb.kndbnd(3, 1), 2);
    // The first call empties the table read at start-up; entries above nbnd keep that.
    EXPECT_EQ(tb.tbnd(5), 0.0);
}

TEST_F(BndcndDay, NoListedHourLeavesTheTableAlone) {
    u.nhours = 0;
    tb.nbnd = 1;
    tb.tbnd(1) = 280.0;
    EXPECT_EQ(call(8.0), 0);
    EXPECT_EQ(tb.tbnd(1), 280.0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(BndcndDay, ConsistencyCheckOfEveryHour) {
    struct Case {
        std::string second_hour; // the file of hour 12
        Lines expected;          // the report before the trailers
    };
    const std::string box_moved = bc_text("1 2 1 2 2", -1.0, 302.0, "0 4 0 3 1 1 -1");
    const std::vector<Case> cases{
        {bctest::bc_file("0 0 0 0 0 0", 1, {bctest::wall("0 4 0 3 2 2 -1")}),
         {" ### error : data error", " index of boundary condition data not consistent"}},
        {bctest::bc_file("0 0 2 2 0 0", 1,
                         {bctest::condition("0 0 0 3 0 2 1", "1 2 1 2 2", "1.0 0.0 0.0 290.0 0.0"),
                          bctest::wall("0 4 0 3 2 2 -1")}),
         {" ### error : data error", " index of boundary condition data not consistent"}},
        {box_moved,
         {" ### error : data error", " indbnd of boundary condition data not consistent",
          " sequential no. = 2", " 0 4 0 3 2 2 -1", " 0 4 0 3 1 1 -1"}},
        {bc_text("1 2 2 2 2", -1.0, 302.0),
         {" ### error : data error", " kndbnd of boundary condition data not consistent",
          " sequential no. = 1", " 1 2 1 2 2", " 1 2 2 2 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected[1]);
        open_messages();
        hour_file(12, "bc.dat", c.second_hour);
        u.check_data = 1;
        data = bnd::BndcndData{};
        EXPECT_EQ(call(8.0), 1);
        const Lines m = messages();
        ASSERT_GE(m.size(), c.expected.size() + 2);
        EXPECT_EQ(Lines(m.end() - static_cast<long>(c.expected.size()) - 2, m.end() - 2),
                  c.expected);
        EXPECT_EQ(m[m.size() - 2], " (kkk_module_bndcnd)(check_alldata)");
        EXPECT_EQ(m.back(), " (kkk_module_bndcnd)(set_bndcnd)");
        EXPECT_FALSE(data.first_call_done);
    }
}

TEST_F(BndcndDay, WallWithScalarKindsTwoMatchesKindsOne) {
    // ip 2, iv 1 with the scalar kinds 1 at one hour and 2 at the other passes the check.
    hour_file(
        6, "bc.dat",
        bctest::bc_file("0 0 0 0 0 0", 1,
                        {bctest::condition("0 0 0 3 0 2 1", "2 1 1 1 1", "0.0 0.0 0.0 290.0 0.0"),
                         bctest::wall("0 4 0 3 2 2 -1")}));
    hour_file(12, "bc.dat",
              bctest::bc_file("0 0 0 0 0 0", 1,
                              {bctest::wall("0 0 0 3 0 2 1"), bctest::wall("0 4 0 3 2 2 -1")}));
    u.check_data = 1;
    ASSERT_EQ(call(8.0), 0);
    const Lines opened = hourly::starting_with(messages(), "%%% open file = ");
    // Every hour at the check, then both bracket ends.
    EXPECT_EQ(opened, (Lines{opened_line(6), opened_line(12), opened_line(6), opened_line(12)}));
}

TEST_F(BndcndDay, MissingAndFaultyFilesAreReportedWithTheChain) {
    struct Case {
        bool remove;
        std::string text;
        std::string report; // a line of the report before the trailers
    };
    const std::vector<Case> cases{
        {true, "", " ### error : cannot open hourly file"},
        {false, "0 0 0 0 0 0\n1\n1\n0 0 0 3 0 2 1\n1 2 9 2 2\n", " (k3d_read_bndcnd)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        open_messages();
        if (c.remove) {
            std::filesystem::remove(dir / "h12" / "bc.dat");
        } else {
            hour_file(12, "bc.dat", c.text);
        }
        u.check_data = 1;
        data = bnd::BndcndData{};
        EXPECT_EQ(call(8.0), 1);
        const Lines m = messages();
        EXPECT_NE(std::find(m.begin(), m.end(), c.report), m.end());
        ASSERT_GE(m.size(), 2U);
        EXPECT_EQ(m[m.size() - 2], " (kkk_module_bndcnd)(check_alldata)");
        EXPECT_EQ(m.back(), " (kkk_module_bndcnd)(set_bndcnd)");
    }
}

// Later in the run a file that does not read is reported with the chain and the file's name,
// ierr = 1.
TEST_F(BndcndDay, AFileThatDoesNotReadLaterEndsWithTheChain) {
    hour_file(12, "bc.dat", "0 0 0 0 0 0\n1\n1\n0 0 0 3 0 2 1\n1 2 9 2 2\n");
    open_messages();
    EXPECT_EQ(call(8.0), 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 3U);
    EXPECT_TRUE(std::ranges::any_of(
        m, [](const std::string& l) { return l.starts_with(" ### error : "); }));
    EXPECT_EQ(m[m.size() - 3], " (k3d_read_bndcnd)");
    EXPECT_EQ(m[m.size() - 2], " hourly file = " + prefix() + "12/bc.dat");
    EXPECT_EQ(m.back(), " (kkk_module_bndcnd)(set_bndcnd)");
}

// A file that fails to read after the reader has stored some of its regions leaves the live
// table as the call found it: region count, boxes, kinds and values, every entry.
TEST_F(BndcndDay, AFileThatDoesNotReadLaterLeavesTheTableAsItWas) {
    u = hourly::settings({6, 12, 18}, 24, prefix());
    ASSERT_EQ(call(8.0), 0);
    const ut::BoundaryTable before = tb;
    // Hour 18: a first region of its own read whole, then a condition of kind 9.
    hour_file(
        18, "bc.dat",
        bctest::bc_file("2 2 0 0 0 0", 1,
                        {bctest::condition("0 4 0 3 0 0 1", "2 1 1 2 2", "0.5 0.0 0.0 280.0 0.0"),
                         "0 0 0 3 0 2 1\n1 2 9 2 2\n"}));
    open_messages();
    EXPECT_EQ(call(13.0), 1);
    EXPECT_EQ(hourly::starting_with(messages(), "%%% open file = "), (Lines{opened_line(18)}));
    EXPECT_EQ(tb.nbnd, before.nbnd);
    EXPECT_EQ(tb.bcdom, before.bcdom);
    const auto same = [](const auto& a, const auto& b) {
        return std::ranges::equal(a.flat(), b.flat());
    };
    EXPECT_TRUE(same(tb.indbnd, before.indbnd));
    EXPECT_TRUE(same(tb.kndbnd, before.kndbnd));
    EXPECT_TRUE(same(tb.vbnd, before.vbnd));
    EXPECT_TRUE(same(tb.tbnd, before.tbnd));
    EXPECT_TRUE(same(tb.ysbnd, before.ysbnd));
    EXPECT_TRUE(same(tb.akbnd, before.akbnd));
    EXPECT_TRUE(same(tb.rgbnd, before.rgbnd));
    // Mended, the next call brackets afresh: both ends read.
    hour_file(18, "bc.dat", bc_text("1 2 2 2 2", -1.0, 302.0));
    open_messages();
    ASSERT_EQ(call(13.0), 0);
    EXPECT_EQ(hourly::starting_with(messages(), "%%% open file = "),
              (Lines{opened_line(12), opened_line(18)}));
}

TEST_F(BndcndDay, MissingFileLaterInTheRunEndsWithTheChain) {
    u = hourly::settings({6, 12, 18}, 24, prefix());
    hour_file(18, "bc.dat", bc_text("1 2 2 2 2", -1.0, 302.0));
    ASSERT_EQ(call(8.0), 0);
    std::filesystem::remove(dir / "h18" / "bc.dat");
    open_messages();
    EXPECT_EQ(call(13.0), 1);
    const Lines m = messages();
    ASSERT_EQ(m.size(), 4U);
    EXPECT_EQ(m[0], " ### error : cannot open hourly file");
    EXPECT_EQ(m[1], " " + prefix() + "18/bc.dat");
    EXPECT_EQ(m[3], " (kkk_module_bndcnd)(set_bndcnd)");
}

// reset_kndbnd on hand-made snapshots.
struct Snapshots {
    ut::BoundaryTable tb{3};
    bnd::BndcndData data;

    Snapshots(const std::array<int, 7>& box, const std::array<int, 5>& k1,
              const std::array<int, 5>& k2) {
        bctest::add_region(tb, box, k2, {-1.0, 0.0, 0.0});
        bnd::save_bndcnd(2, tb, data);
        for (int m = 0; m < 5; ++m) {
            tb.kndbnd(m + 1, 1) = k1[m];
        }
        tb.vbnd(1, 1) = 1.0;
        bnd::save_bndcnd(1, tb, data);
    }
};

TEST(ResetKndbndDeath, RegionsThatCannotSwitchStop) {
    // A volume, not a plane.
    EXPECT_EXIT(
        {
            Snapshots s({0, 2, 0, 2, 0, 2, 0}, {1, 2, 1, 2, 2}, {1, 2, 2, 2, 2});
            bnd::reset_kndbnd(2, 2, 2, 1, 2, s.tb, s.data);
        },
        ::testing::ExitedWithCode(1), "");
    // A plane of a direction without ghost layers does not count.
    EXPECT_EXIT(
        {
            Snapshots s({0, 0, 0, 2, 0, 2, 1}, {1, 2, 1, 2, 2}, {1, 2, 2, 2, 2});
            bnd::reset_kndbnd(0, 2, 2, 1, 2, s.tb, s.data);
        },
        ::testing::ExitedWithCode(1), "");
    // A switch between 1 and 3.
    EXPECT_EXIT(
        {
            Snapshots s({0, 0, 0, 2, 0, 2, 1}, {1, 2, 1, 2, 2}, {1, 2, 3, 2, 2});
            bnd::reset_kndbnd(2, 2, 2, 1, 2, s.tb, s.data);
        },
        ::testing::ExitedWithCode(1), "");
    // The allowed switch runs through.
    Snapshots s({0, 0, 0, 2, 0, 2, 1}, {1, 2, 1, 2, 2}, {1, 2, 2, 2, 2});
    s.tb.vbnd(1, 1) = 0.25;
    bnd::reset_kndbnd(2, 2, 2, 1, 2, s.tb, s.data);
    EXPECT_EQ(s.tb.kndbnd(3, 1), 1);
}

} // namespace
