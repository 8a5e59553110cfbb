// The set-up of the mist on its control file and one mist step: the switch, the located
// nozzles, the seeded random numbers, the deposit store, the maps of the step and the parcels
// injected.
#include "mist/mst_admin.hpp"
#include "mist/mst_random.hpp"
#include "mist_fixture.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string control =
    "&MST_NOZZLE POS=1.0,1.0,4.0, THT=180, PHI=0, ANGLE=30, FLUX=1e-6, RAD=1e-4, VEL=2,\n"
    "  TMP=290, NO_DROPS=1000 /\n"
    "&MST_NOZZLE POS=7.0,5.0,6.0 /\n"
    "&MST_DROPLET MAX_PARCELS=2000, SEED=7 /\n";

class MstSetUp : public uttest::ControlTextTest {
protected:
    Lines set_up(const std::string& text, int ns = 2) {
        return run_reader(text, [&] {
            ut::mst_prep_init(cntl_unit, blk, ns, grid.x.cview(), grid.y.cview(), grid.z.cview(),
                              {log_unit, log_unit}, pd, mst, ierr);
        });
    }
    ut::BlockExtents blk{4, 3, 5, 2, 2, 2};
    msttest::BoxGrid grid;
    ut::ProcessData pd;
    ut::MistData mst;
    int ierr = -1;
};

TEST_F(MstSetUp, ReadsLocatesAndPrepares) {
    set_up(control);
    ASSERT_EQ(ierr, 0);
    EXPECT_TRUE(mst.data.mst_on);
    ASSERT_EQ(mst.data.nnozzle, 2);
    EXPECT_EQ(mst.data.nozzles[1].ipos, (std::array<int, 3>{4, 3, 5}));
    EXPECT_EQ(mst.out.OUT_INTRVL, 600.0); // no MST_IO group
    // The random numbers start from the seed of the control file.
    ut::MstRandom seeded;
    ut::mst_rand_seed(seeded, 7);
    EXPECT_EQ(mst.rng.state, seeded.state);
    // The deposit store spans the extended grid, empty; a second creation keeps its water.
    const auto& dep = mst.exch.mst_deposit;
    EXPECT_EQ(dep.lbound(0), -1);
    EXPECT_EQ(dep.ubound(2), 7);
    for (double w : dep.flat()) {
        EXPECT_EQ(w, 0.0);
    }
    mst.exch.mst_deposit(2, 2, 2) = 0.5;
    ut::mst_alloc_deposit(blk, mst.exch);
    EXPECT_EQ(mst.exch.mst_deposit(2, 2, 2), 0.5);
}

// The droplets need the two species dry air and water vapour: any other count is refused
// before the file is read.
TEST_F(MstSetUp, NeedsTwoSpecies) {
    for (int ns : {1, 3}) {
        mst = ut::MistData{};
        const Lines log = set_up(control, ns);
        EXPECT_EQ(ierr, 1);
        EXPECT_FALSE(mst.data.mst_on);
        EXPECT_EQ(log, (Lines{" ### error : data error", " ns = " + std::to_string(ns),
                              " it must be = 2 (dry air and water vapour) with the water mist",
                              " (mst_prep_init)"}));
    }
}

TEST_F(MstSetUp, FailuresEndWithTheSetUpTrailer) {
    for (const std::string& text :
         {control + "&MST_IO OUT_INTRVL=-5 /\n",
          std::string("&MST_NOZZLE POS=9.0,1.0,1.0, THT=0, PHI=0, ANGLE=0, FLUX=0, RAD=1, VEL=0, "
                      "TMP=300 /\n&MST_DROPLET /\n")}) {
        mst = ut::MistData{};
        const Lines log = set_up(text);
        EXPECT_EQ(ierr, 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), " (mst_prep_init)");
    }
}

// One mist step: the maps of the step are built, and each nozzle injects.
TEST_F(MstSetUp, OneMistStep) {
    set_up(control);
    ASSERT_EQ(ierr, 0);
    msttest::Fractions f(blk);
    ut::Array<double, 4> r(blk.extended_box(2), 1.2);
    ut::Array<double, 4> ys(blk.extended_box(2), 0.01);
    ut::Array<double, 3> field(blk.extended_box(), 0.0);
    const auto c = field.cview();
    const auto step = [&](int& e) {
        ut::mst_admin(blk, 2, 1.0, grid.x.cview(), grid.y.cview(), grid.z.cview(), r.cview(), c,
                      ys.cview(), ut::MstAirPressure::field(c), c, c, c, c, c, {0.0, 0.0, -9.8},
                      f.geometry(), {log_unit, log_unit}, mst, e);
    };
    run_reader("", [&] { step(ierr); });
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(mst.data.ndrop, 2 * 238);
    EXPECT_EQ(mst.maps.mst_cellmap(1, 1, 4), 1);
    // A nozzle whose cell the fractions closed fails the step.
    f.fv.igrp(4, 3, 5) = 1;
    const Lines log = run_reader("", [&] { step(ierr); });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(Lines(log.end() - 3, log.end()),
              (Lines{" mist-nozzle can not set in obstacle cell: i,j,k= 4 3 5", " (mst_inject)",
                     " (mst_admin)"}));
}

} // namespace
