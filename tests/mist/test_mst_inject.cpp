// The injection: parcels owed per step, their start values, the directions over the spray
// cone, the room check of the store, and a nozzle in a closed cell.
#include "mist/mst_inject.hpp"
#include "mist_fixture.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstData;
using ut::mst_module_data::MstNozzle;

constexpr double vp_1000 = 1000.0 * 4.1887902047863905 * 1e-12; // 1000 drops of 1e-4 m

MstNozzle nozzle(double flux) {
    MstNozzle n;
    n.pos = {1.0, 1.0, 4.0};
    n.ipos = {1, 1, 4};
    n.flux = flux;
    n.rad = 1e-4;
    n.vel = 2.0;
    n.tmp = 290.0;
    n.no_drops = 1000.0;
    return n;
}

class MstInject : public uttest::LogFileTest {
protected:
    MstInject() {
        md.drop.MAX_PARCELS = 5000;
        md.parcels.resize({ut::Extent{1, md.drop.MAX_PARCELS}});
        maps.mst_cellmap.resize(blk.extended_box(), 1);
    }
    void set_nozzles(std::vector<MstNozzle> n) {
        md.nozzles = std::move(n);
        md.nnozzle = static_cast<int>(md.nozzles.size());
    }
    // One injection of a step of dt; returns ierr.
    int inject(double dt = 1.0) {
        int ierr = -1;
        ut::mst_inject(blk, dt, grid.x.cview(), grid.y.cview(), grid.z.cview(), maps,
                       frac.geometry(), log, md, rng, ierr);
        return ierr;
    }
    ut::BlockExtents blk{4, 3, 5, 2, 2, 2};
    msttest::Fractions frac{blk};
    msttest::BoxGrid grid;
    ut::LogUnits log{log_unit, log_unit};
    ut::MstMaps maps;
    ut::MstRandom rng;
    MstData md;
};

TEST(MstParcelsOwed, WholeParcelsAndTheFirstInjection) {
    // The owed water in whole parcels; at least one at the first injection only.
    EXPECT_EQ(ut::mst_parcels_owed(1.0, 1e-6, 0.0, vp_1000, 1000), 238); // 238.73
    EXPECT_EQ(ut::mst_parcels_owed(1.0, 0.3 * vp_1000, 0.0, vp_1000, 1000), 1);
    EXPECT_EQ(ut::mst_parcels_owed(2.0, 0.3 * vp_1000, vp_1000, vp_1000, 1000), 0);
    // Never negative; beyond the store's capacity the count stops just above it, also for a
    // parcel volume that underflowed to zero.
    EXPECT_EQ(ut::mst_parcels_owed(1.0, 1e-6, 1.0, vp_1000, 1000), 0);
    EXPECT_EQ(ut::mst_parcels_owed(1.0, 1.0, 0.0, 1e-300, 1000), 1001);
    EXPECT_EQ(ut::mst_parcels_owed(1.0, 1.0, 0.0, 0.0, 1000), 1001);
    EXPECT_EQ(ut::mst_parcels_owed(0.0, 1.0, 1.0, 0.0, 1000), 1001);
}

TEST_F(MstInject, ParcelsFollowTheFlowOfTheNozzle) {
    MstNozzle n = nozzle(1e-6);
    n.random_dt = false;
    set_nozzles({n});
    std::vector<int> per_step;
    for (int s = 1; s <= 5; ++s) {
        const int before = md.ndrop;
        ASSERT_EQ(inject(), 0);
        per_step.push_back(md.ndrop - before);
        // The volume released follows the flow times the time to within one parcel.
        EXPECT_LE(md.nozzles[0].acc_vol, s * 1e-6);
        EXPECT_GT(md.nozzles[0].acc_vol, s * 1e-6 - vp_1000);
    }
    EXPECT_EQ(per_step, (std::vector<int>{238, 239, 239, 238, 239}));
    EXPECT_EQ(md.nozzles[0].acc_time, 5.0);
    const auto& p = md.parcels(1);
    EXPECT_EQ((std::array<double, 3>{p.x, p.y, p.z}), (std::array<double, 3>{1.0, 1.0, 4.0}));
    EXPECT_EQ((std::array<int, 3>{p.i, p.j, p.k}), (std::array<int, 3>{1, 1, 4}));
    EXPECT_EQ(p.rad, 1e-4);
    EXPECT_EQ(p.tmp, 290.0);
    EXPECT_EQ(p.no_drops, 1000.0);
    EXPECT_EQ(p.status, ut::mst_module_data::parcel_active);
    const Lines lines = log_lines();
    EXPECT_EQ(lines.front(), " %%% no. of parcels from nozzle = 238");
    EXPECT_EQ(lines.size(), 5u);
}

TEST_F(MstInject, AFirstStepOwingLessThanOneParcelStillInjectsOne) {
    MstNozzle n = nozzle(0.3 * vp_1000);
    set_nozzles({n});
    std::vector<int> per_step;
    for (int s = 1; s <= 8; ++s) {
        const int before = md.ndrop;
        ASSERT_EQ(inject(), 0);
        per_step.push_back(md.ndrop - before);
    }
    EXPECT_EQ(per_step, (std::vector<int>{1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(md.parcels(1).status, ut::mst_module_data::parcel_new); // RANDOM_DT
    EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(MstInject, IdleNozzlesInjectNothingButTheDeadAreRemoved) {
    set_nozzles({nozzle(0.0), nozzle(0.0)});
    md.ndrop = 3;
    md.parcels(1).status = 1;
    md.parcels(2).status = -9;
    md.parcels(3).status = 1;
    ASSERT_EQ(inject(), 0);
    EXPECT_EQ(md.ndrop, 2);
    EXPECT_EQ(md.nozzles[0].acc_time, 0.0);
    EXPECT_EQ(md.nozzles[0].acc_vol, 0.0);
    EXPECT_EQ(log_lines(),
              (Lines{" %%% no. of deleted dead-parcels = 1", " %%% no. of parcels = 2"}));
}

// Directions spread uniformly over the solid angle of the cone: the cosine of the angle to the
// axis is uniform between cos(ANGLE) and 1, the azimuth around the axis uniform.
TEST_F(MstInject, DirectionsFillTheSprayCone) {
    const double angle = 40.0 * std::numbers::pi / 180;
    MstNozzle n = nozzle(4000.5 * vp_1000);
    n.tht = 60.0 * std::numbers::pi / 180;
    n.phi = -30.0 * std::numbers::pi / 180;
    n.angle = angle;
    set_nozzles({n});
    ASSERT_EQ(inject(), 0);
    ASSERT_EQ(md.ndrop, 4000);
    const std::array<double, 3> axis{std::sin(n.tht) * std::cos(n.phi),
                                     std::sin(n.tht) * std::sin(n.phi), std::cos(n.tht)};
    double sum_c = 0.0;
    double sum_c2 = 0.0;
    std::array<double, 3> mean{};
    for (int p = 1; p <= md.ndrop; ++p) {
        const auto& q = md.parcels(p);
        const std::array<double, 3> u{q.u / n.vel, q.v / n.vel, q.w / n.vel};
        EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0, 1e-12);
        const double c = u[0] * axis[0] + u[1] * axis[1] + u[2] * axis[2];
        EXPECT_GE(c, std::cos(angle) - 1e-12);
        sum_c += c;
        sum_c2 += c * c;
        for (int d = 0; d < 3; ++d) {
            mean[static_cast<std::size_t>(d)] += u[static_cast<std::size_t>(d)];
        }
    }
    const double np = md.ndrop;
    const double ca = std::cos(angle);
    // Moments of a uniform cosine on [cos a, 1].
    EXPECT_NEAR(sum_c / np, (1.0 + ca) / 2.0, 0.005);
    EXPECT_NEAR(sum_c2 / np, (1.0 + ca + ca * ca) / 3.0, 0.005);
    // The mean direction lies on the axis.
    for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(mean[static_cast<std::size_t>(d)] / np,
                    axis[static_cast<std::size_t>(d)] * (1.0 + ca) / 2.0, 0.01);
    }
}

TEST_F(MstInject, AxisRestStartAndCentre) {
    // ANGLE 0: along the axis; tht = 0 straight up, tht = pi straight down.
    MstNozzle up = nozzle(3.5 * vp_1000);
    MstNozzle down = up;
    down.tht = std::numbers::pi;
    MstNozzle still = up;
    still.vel = 0.0;
    MstNozzle centred = up;
    centred.pos = {1.5, 0.5, 3.0};
    centred.pos_center = true;
    set_nozzles({up, down, still, centred});
    ASSERT_EQ(inject(), 0);
    ASSERT_EQ(md.ndrop, 12);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NEAR(md.parcels(p).u, 0.0, 1e-15);
        EXPECT_NEAR(md.parcels(p).v, 0.0, 1e-15);
        EXPECT_EQ(md.parcels(p).w, 2.0);
        EXPECT_NEAR(md.parcels(p + 3).w, -2.0, 1e-15);
        EXPECT_EQ(md.parcels(p + 6).u, 0.0);
        EXPECT_EQ(md.parcels(p + 6).w, 0.0);
        const auto& c = md.parcels(p + 9);
        EXPECT_EQ((std::array<double, 3>{c.x, c.y, c.z}), (std::array<double, 3>{1.0, 1.0, 4.25}));
    }
}

// A case of one cell in y has no ghost layers there: no parcel moves in y.
TEST_F(MstInject, NoVelocityAlongADirectionOfOneCell) {
    blk = {4, 1, 5, 2, 0, 2};
    grid.y = msttest::grid_table({0.0, 2.0});
    maps.mst_cellmap.resize(blk.extended_box(), 1);
    MstNozzle n = nozzle(200.5 * vp_1000);
    n.ipos = {1, 1, 4};
    n.tht = std::numbers::pi / 2;
    n.phi = std::numbers::pi / 2; // the axis along y
    n.angle = std::numbers::pi / 4;
    set_nozzles({n});
    ASSERT_EQ(inject(), 0);
    ASSERT_EQ(md.ndrop, 200);
    for (int p = 1; p <= md.ndrop; ++p) {
        EXPECT_EQ(md.parcels(p).v, 0.0);
    }
}

// The room check of the second nozzle counts the parcels just added for the first.
TEST_F(MstInject, TheSecondNozzleSeesTheFirstOnesParcels) {
    md.drop.MAX_PARCELS = 1000;
    md.parcels.resize({ut::Extent{1, 1000}});
    md.ndrop = 990;
    for (int p = 1; p <= 990; ++p) {
        md.parcels(p).status = 1;
        md.parcels(p).x = p;
    }
    set_nozzles({nozzle(5.5 * vp_1000), nozzle(8.5 * vp_1000)});
    ASSERT_EQ(inject(), 0);
    EXPECT_EQ(md.ndrop, 990 + 5 - 80 + 8);
    EXPECT_EQ(md.parcels(1).x, 81.0);
    EXPECT_EQ(log_lines(),
              (Lines{" %%% no. of parcels from nozzle = 5", " %%% no. of reduced parcels = 80",
                     " %%% no. of parcels from nozzle = 8"}));
}

// The failing nozzle is named by its group in the mist control file, with why its cell takes
// no droplets, before the cell's own line.
TEST_F(MstInject, NozzleInAClosedCellFailsAtItsTurn) {
    MstNozzle open = nozzle(3.5 * vp_1000);
    MstNozzle closed = nozzle(3.5 * vp_1000);
    closed.ipos = {2, 2, 1};
    closed.number = 2;
    closed.line = 7;
    md.control_file = "mist.ctl";
    struct Case {
        const char* what;
        double gmc;
        double swlr2;
        int igrp;
        std::string why;
    };
    const Case cases[] = {
        {"a ground surface", 1.0, 4.0, 0,
         "it holds surfaces of the SurfTemp file (swlr1..3 = 0.0 4.0 0.0 ), on which droplets "
         "deposit"},
        {"a porous cell", 0.5, 0.0, 0, "it is not completely open (gmc = 0.5 )"},
        {"a closed cell", 1.0, 0.0, 1,
         "it is closed to the flow (inside an obstacle, or cut off from the open air)"},
        {"a porous cell with a surface", 0.25, 1.0, 0,
         "it is not completely open (gmc = 0.25 ) and it holds surfaces of the SurfTemp file "
         "(swlr1..3 = 0.0 1.0 0.0 ), on which droplets deposit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frac.fv.gmc(2, 2, 1) = c.gmc;
        frac.fv.swlr(2, 2, 1, 2) = c.swlr2;
        frac.fv.igrp(2, 2, 1) = c.igrp;
        maps.mst_cellmap(2, 2, 1) = 0;
        md.ndrop = 0;
        set_nozzles({open, closed});
        EXPECT_EQ(inject(), 1);
        EXPECT_EQ(md.ndrop, 3); // the first nozzle's parcels stay
        EXPECT_EQ(
            log_lines(),
            (Lines{" %%% no. of parcels from nozzle = 3",
                   " file \"mist.ctl\" line 7: nozzle 2 stands in the cell i,j,k = 2 2 1 , "
                   "which takes no droplets : " +
                       c.why,
                   " ### error : data error",
                   " mist-nozzle can not set in obstacle cell: i,j,k= 2 2 1", " (mst_inject)"}));
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
}

TEST_F(MstInject, StoreTooSmall) {
    md.drop.MAX_PARCELS = 100;
    md.parcels.resize({ut::Extent{1, 100}});
    set_nozzles({nozzle(1e-6)});
    EXPECT_EQ(inject(), 1);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_EQ(log_lines(), (Lines{" ### error : maximul no. of parcels too small",
                                  " (mst_module_data)(reduce_drop)", " (mst_inject)"}));
}

} // namespace
