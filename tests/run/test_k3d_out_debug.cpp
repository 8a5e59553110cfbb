// The diagnostic field dump: its schedule, the records of "debugb" in their layout, the block
// sums it feeds on every call, and the run's temperature left as it was.
#include "run/k3d_out_debug.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/record_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;

// A 3 x 2 x 2 block with two species, the solid conduction on and one non-fluid cell carrying
// the placeholder temperature 1.0.
struct DumpFixture : ::testing::Test {
    static constexpr ut::BlockExtents blk{3, 2, 2, 2, 2, 2};
    static constexpr int ns = 2;
    uttest::CaseDir dir{""};
    std::filesystem::path previous = std::filesystem::current_path();

    ut::k3d_module_fv::FvData fv;
    ut::k3d_module_exner::ExnerData exner;
    ut::SpeciesData spc;
    ut::jmk_module_data::JmkData jmk;
    ut::jmk_module_debug::JmkDebug jmk_debug;
    ut::rad_module_data::RadData rad;
    ut::sld_module_data::SldData sld;
    ut::DebugDumpState state;

    Array<double, 4> r{blk.extended_box(2), 1.25};
    Array<double, 3> pr{blk.extended_box(), 0.0};
    Array<double, 3> t{blk.extended_box(), 300.0};
    Array<double, 4> ys{blk.extended_box(2), 0.5};
    Array<double, 3> ru{blk.extended_box(), 2.5};
    Array<double, 3> rv{blk.extended_box(), 0.0};
    Array<double, 3> rw{blk.extended_box(), 0.0};
    Array<double, 4> ak{blk.extended_box(3), 0.0};
    Array<double, 3> rmut{blk.extended_box(), 0.0};

    void SetUp() override {
        std::filesystem::current_path(dir.path());
        std::string why;
        ASSERT_EQ(
            ut::io().open(31, {"log", ut::Form::formatted, ut::Status::replace, ut::Action::write},
                          why),
            ut::OpenResult::opened);
        exner.idrdp = 1; // Exner factor 1: pt = t
        for (auto* g : {&fv.gmx, &fv.gmy, &fv.gmz}) {
            g->resize(blk.extended_box(), 1.0);
        }
        sld.calsld = true;
        sld.tsld.resize(blk.extended_box(), 285.0);
        t(2, 1, 2) = 1.0; // a non-fluid cell
    }
    void TearDown() override {
        ut::io().close_all();
        std::filesystem::current_path(previous);
    }

    void call(int iter, bool lstop) {
        const ut::DebugDumpContext ctx{fv, exner, spc, jmk, jmk_debug, rad, sld,
                                       0,  3,     2,   0,   31,        31};
        ut::k3d_out_debug(state, ctx, blk, ns, iter, 0.5 * iter, lstop, r.cview(), pr.cview(),
                          t.cview(), ys.cview(), ru.cview(), rv.cview(), rw.cview(), ak.cview(),
                          rmut.cview());
    }

    std::vector<ut::RecordIn> records() {
        if (ut::io().connected(99)) {
            ut::io().close(99); // a file is connected to one unit at a time
        }
        return uttest::read_record_file("debugb0000");
    }

    // Records of one dump of this block: step and time, sizes, t, uvw, pt, species 2, the
    // counts, the two levels of the sums (no k-epsilon, canopy or radiation records).
    static constexpr std::size_t rows = 2 * 2;
    static constexpr std::size_t per_dump = 2 + rows * (1 + 3 + 1 + 1) + 1 + rows * 8;
};

std::vector<float> reals(ut::RecordIn rec) {
    std::vector<float> v(rec.size() / 4);
    rec.r4(v);
    return v;
}

TEST_F(DumpFixture, StartUpScheduleDumpsOnlyAtTheStopFlag) {
    const Array<double, 3> t_before = t;
    for (int iter = 1; iter <= 3; ++iter) {
        call(iter, false);
    }
    EXPECT_FALSE(std::filesystem::exists("debugb0000"));
    call(4, true);
    const auto recs = records();
    ASSERT_EQ(recs.size(), per_dump);

    ut::RecordIn head = recs[0];
    std::int32_t iter = 0;
    double time = 0.0;
    ASSERT_TRUE(head.i4(iter));
    ASSERT_TRUE(head.r8(time));
    EXPECT_EQ(iter, 4);
    EXPECT_EQ(time, 2.0);
    ut::RecordIn sizes = recs[1];
    std::vector<std::int32_t> s(5);
    ASSERT_TRUE(sizes.i4(s));
    EXPECT_EQ(s, (std::vector<std::int32_t>{3, 2, 2, 2, 0}));

    // t rows: k = 1..2 outer, j = 1..2 inner; the non-fluid cell (2, 1, 2) shows the solid.
    EXPECT_EQ(reals(recs[2]), (std::vector<float>{300.0f, 300.0f, 300.0f}));
    EXPECT_EQ(reals(recs[4]), (std::vector<float>{300.0f, 285.0f, 300.0f}));
    // u = (2.5 + 2.5) / 1.25 / 2 = 2 in every cell; v and w are 0.
    EXPECT_EQ(reals(recs[6]), (std::vector<float>{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(reals(recs[10]), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // pt is taken before the replacement; species 2 follows it.
    EXPECT_EQ(reals(recs[18 + 2])[1], 1.0f);
    EXPECT_EQ(reals(recs[22]), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // Sums: four calls since the block start at step 1, level 1 empty.
    ut::RecordIn counts = recs[26];
    std::vector<std::int32_t> n(2);
    ASSERT_TRUE(counts.i4(n));
    EXPECT_EQ(n, (std::vector<std::int32_t>{0, 4}));
    EXPECT_EQ(reals(recs[27]), (std::vector<float>{0.0f, 0.0f, 0.0f})); // tsum level 1
    EXPECT_EQ(reals(recs[27 + 16]), (std::vector<float>{1200.0f, 1200.0f, 1200.0f})); // level 2
    EXPECT_EQ(reals(recs[27 + 16 + 4]), (std::vector<float>{8.0f, 8.0f, 8.0f}));      // u level 2

    // The run's temperature is unchanged.
    EXPECT_EQ(std::vector<double>(t.flat().begin(), t.flat().end()),
              std::vector<double>(t_before.flat().begin(), t_before.flat().end()));
    // The listings went to the run log, the t listing with the solid temperature.
    const auto log = uttest::read_lines("log");
    EXPECT_NE(std::find(log.begin(), log.end(), "array t : iter =         4, time = 2.00000D+00"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "array uvw : iter =         4, time = 2.00000D+00"),
              log.end());
}

TEST_F(DumpFixture, ScheduleAlignsOnceOntoItsGrid) {
    state.schedule = {1, 1000, 10};
    for (int iter = 25; iter <= 45; ++iter) {
        call(iter, false);
    }
    // Aligned at step 25 onto 21, 31, 41, ...: dumps at 31 and 41.
    const auto recs = records();
    ASSERT_EQ(recs.size(), 2 * per_dump);
    for (std::size_t d = 0; d < 2; ++d) {
        ut::RecordIn head = recs[d * per_dump];
        std::int32_t iter = 0;
        ASSERT_TRUE(head.i4(iter));
        EXPECT_EQ(iter, 31 + 10 * static_cast<int>(d));
    }
    EXPECT_EQ(state.schedule[0], 51);
}

TEST(OutsumBlocks, LevelsMoveAtEveryBlockStart) {
    const ut::BlockExtents blk{1, 1, 1, 0, 0, 0};
    Array<double, 3> g(blk.extended_box(), 1.0);
    Array<double, 4> r(blk.extended_box(2), 2.0);
    Array<double, 3> t(blk.extended_box(), 3.0);
    Array<double, 3> ru(blk.extended_box(), 4.0);
    Array<double, 3> zero(blk.extended_box(), 0.0);
    ut::kkk_module_outsum::OutsumData d;
    for (int iter = 1; iter <= 101; ++iter) {
        ut::kkk_module_outsum::storedata(d, 6, blk, iter, 1.0e-20, g.cview(), g.cview(), g.cview(),
                                         r.cview(), t.cview(), ru.cview(), zero.cview(),
                                         zero.cview());
        if (iter == 100) {
            EXPECT_EQ(d.nsum, (std::array<int, 2>{0, 100}));
        }
    }
    EXPECT_EQ(d.nsum, (std::array<int, 2>{100, 1}));
    EXPECT_EQ(d.tsum(1, 1, 1, 1), 300.0f);
    EXPECT_EQ(d.tsum(1, 1, 1, 2), 3.0f);
    // One cell in x: the same face twice, u = ru / r.
    EXPECT_EQ(d.vsum(1, 1, 1, 1, 2), 2.0f);
    // Closed faces: the floor keeps the velocity at 0.
    g.fill(0.0);
    ut::kkk_module_outsum::storedata(d, 6, blk, 102, 1.0e-20, g.cview(), g.cview(), g.cview(),
                                     r.cview(), t.cview(), ru.cview(), zero.cview(), zero.cview());
    EXPECT_EQ(d.vsum(1, 1, 1, 1, 2), 2.0f);
}

} // namespace
