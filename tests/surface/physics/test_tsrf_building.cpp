// Tests of the building step: the room balance on its own (energy of a closed room, the air
// conditioning's hold, start-up and steady load) and the whole step on two buildings (heat
// flows, ventilation, release with the drive energy, release over the patches).
#include "surface/physics/tsrf_building.hpp"

#include "surface/series/tsrf_module_phydat.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

namespace ta = ut::tsrf_module_aircon;
using ut::Extent;

constexpr double celsius = 273.15;

// One building of one storey, 10 x 10 m, 3 m high, with the room air at `t_air` and the floor at
// `t_floor`, and an air-conditioning schedule of `hours` with 20..26 deg C.
struct Room {
    ut::tsrf_module_bldng::Bldng b;
    ta::Aircon ac;
    ut::Array<double, 1> s_area{{Extent{1, 1}}, 1.0};
    ut::Array<double, 1> s_press{{Extent{1, 1}}, 101325.0};
    ut::Array<double, 2> w{{Extent{1, 1}, Extent{1, 5}}, 0.0};
    ut::Array<double, 1> load_s{{Extent{1, 1}}, 0.0};
    ut::Array<double, 1> load_l{{Extent{1, 1}}, 0.0};

    Room(double acflr, double t_air, double t_floor) {
        b.nbld = b.mbld = 1;
        b.HEIGHT = 3.0;
        b.HTRNS = 8.0;
        const std::array<Extent, 1> one{Extent{1, 1}};
        b.area.resize(one, 100.0);
        b.floor.resize(one, 1);
        b.acflr.resize(one, acflr);
        ac.room_temp.resize({Extent{1, 1}, Extent{1, 3}}, t_air);
        ac.room_temp(1, 2) = t_floor;
        ac.ac_sched.resize({Extent{1, 5}, Extent{0, 24}, Extent{1, 1}}, ta::no_run);
        for (int h = 0; h <= 24; ++h) {
            ac.ac_sched(4, h, 1) = 20.0 + celsius;
            ac.ac_sched(5, h, 1) = 26.0 + celsius;
        }
    }
    // The run of 8:30 to 18:00 with a start-up of one hour.
    void office_hours() {
        for (int h = 8; h <= 18; ++h) {
            ac.ac_sched(1, h, 1) = 8.5;
            ac.ac_sched(2, h, 1) = 9.5;
            ac.ac_sched(3, h, 1) = 18.0;
        }
    }
    // Walls of conductance `ua` [W/K] to the outdoor air at `t_out`, internal gain `gain` [W]:
    // the sums the building step hands over (W2 at the room temperature of the step's start).
    void envelope(double ua, double t_out, double gain) {
        w(1, 1) = ua;
        w(1, 2) = ua * (t_out - ac.room_temp(1, 1)) + gain;
    }
    void step(double time, double dt) {
        ut::tsrf_room_balance(b, time, dt, s_area.cview(), w.cview(), s_press.cview(), ac,
                              load_s.view(), load_l.view());
    }
    // Heat capacity of the storey's air at temperature t [J/K].
    double air_capacity(double t) const {
        return b.HEIGHT * b.area(1) * ut::room_air_cp * s_press(1) / (ut::room_gas_constant * t);
    }
};

// A closed room without envelope, gains or air conditioning: the air and the floor exchange
// heat only with each other; every step keeps their energy and they meet at one temperature.
TEST(RoomBalance, ClosedRoomKeepsItsEnergy) {
    Room r(0.0, 305.0, 290.0);
    r.w(1, 4) = 2.0e6; // heat capacity of the floor [J/K]
    const double dt = 600.0;
    for (int n = 0; n < 400; ++n) {
        const double ta0 = r.ac.room_temp(1, 1);
        const double tf0 = r.ac.room_temp(1, 2);
        r.step(n * dt, dt);
        const double dta = r.ac.room_temp(1, 1) - ta0;
        const double dtf = r.ac.room_temp(1, 2) - tf0;
        EXPECT_NEAR(r.air_capacity(ta0) * dta + r.w(1, 4) * dtf, 0.0, 1e-6 * r.w(1, 4));
        EXPECT_EQ(r.load_s(1), 0.0);
    }
    EXPECT_NEAR(r.ac.room_temp(1, 1), r.ac.room_temp(1, 2), 1e-9);
    EXPECT_GT(r.ac.room_temp(1, 2), 290.0);
    EXPECT_EQ(r.ac.room_temp(1, 3), 0.0); // no conditioned zone
}

// A hot day (35 deg C outdoors) in a fully conditioned room, steps of 10 minutes: the room
// floats before 8:30 and after 18:00 with no load; from 8:30 it approaches 26 deg C on the
// straight line that reaches it at 9:30, the end of the start-up; then it is held there with a
// cooling load, which settles at the steady heat gain through the walls plus the internal gain.
TEST(RoomBalance, AirConditioningHoldsTheRoomInItsRange) {
    Room r(1.0, 30.0 + celsius, 30.0 + celsius);
    r.office_hours();
    r.w(1, 4) = 1.0e4;
    const double ua = 200.0;
    const double gain = 1500.0;
    const double t_out = 35.0 + celsius;
    const double dt = 600.0;
    double start_hour = 0.0;
    double start_temp = 0.0;
    for (int n = 0; n < 144; ++n) {
        const double end_hour = (n + 1) * dt / 3600.0;
        const double t0 = r.ac.room_temp(1, 3);
        r.envelope(ua, t_out, gain);
        r.step(n * dt, dt);
        const double t = r.ac.room_temp(1, 3);
        SCOPED_TRACE(end_hour);
        EXPECT_EQ(r.ac.room_temp(1, 1), t); // acflr = 1: the room is the conditioned zone
        if (end_hour < 8.5 - 1e-9 || end_hour > 18.0 + 1e-9) {
            EXPECT_EQ(r.load_s(1), 0.0);
            EXPECT_GT(t, 26.0 + celsius);
            start_hour = end_hour;
            start_temp = t;
        } else if (end_hour < 9.5 - 1e-9) {
            const double line = start_temp + (26.0 + celsius - start_temp) *
                                                 (end_hour - start_hour) / (9.5 - start_hour);
            EXPECT_NEAR(t, line, 1e-9);
            EXPECT_LT(t, t0);
        } else {
            EXPECT_NEAR(t, 26.0 + celsius, 1e-12);
            EXPECT_GT(r.load_s(1), 0.0);
        }
        if (end_hour > 17.99 && end_hour < 18.01) {
            EXPECT_NEAR(r.load_s(1), ua * (t_out - (26.0 + celsius)) + gain, 1e-3);
        }
    }
}

// A cold day holds the room at the heating set-point with a negative load; a mild one lets it
// float inside the range with no load although the air conditioning runs.
TEST(RoomBalance, HeatingAndFloatingInsideTheRange) {
    const struct {
        double t_out;
        double held;
    } cases[] = {{0.0 + celsius, 20.0 + celsius}, {23.0 + celsius, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t_out);
        Room r(1.0, 22.0 + celsius, 22.0 + celsius);
        r.office_hours();
        r.w(1, 4) = 1.0e4;
        for (int n = 0; n < 72; ++n) {
            r.envelope(200.0, c.t_out, 0.0);
            r.step(n * 600.0, 600.0);
        }
        // 12:00, the air conditioning running.
        if (c.held > 0.0) {
            EXPECT_NEAR(r.ac.room_temp(1, 3), c.held, 1e-12);
            EXPECT_LT(r.load_s(1), 0.0);
        } else {
            EXPECT_GT(r.ac.room_temp(1, 3), 20.0 + celsius);
            EXPECT_LT(r.ac.room_temp(1, 3), 26.0 + celsius);
            EXPECT_EQ(r.load_s(1), 0.0);
            EXPECT_EQ(r.load_l(1), 0.0);
        }
    }
}

// A conditioned zone whose temperature is no number (here from the outdoor air of its
// envelope) is not held at a set-point while the air conditioning runs, in the start-up or
// after it: it stays no number, for the surface balance of the next step to stop on, rather
// than becoming 26 deg C with a load that is no number.
TEST(RoomBalance, ZoneThatIsNoNumberIsNotHeld) {
    for (const double time : {8.5 * 3600.0, 12.0 * 3600.0}) {
        SCOPED_TRACE(time);
        Room r(1.0, 30.0 + celsius, 30.0 + celsius);
        r.office_hours();
        r.w(1, 4) = 1.0e4;
        r.envelope(200.0, std::nan(""), 0.0);
        r.step(time, 600.0);
        EXPECT_TRUE(std::isnan(r.ac.room_temp(1, 3)));
        EXPECT_TRUE(std::isnan(r.ac.room_temp(1, 1)));
    }
}

// Half the floor conditioned: the room's mean temperature is the area-weighted mean of the two
// zones, and only the conditioned half carries a load.
TEST(RoomBalance, TwoZonesMeanAndLoad) {
    Room r(0.5, 30.0 + celsius, 30.0 + celsius);
    r.ac.room_temp(1, 3) = 30.0 + celsius;
    for (int h = 0; h <= 24; ++h) {
        r.ac.ac_sched(1, h, 1) = -1.0;
        r.ac.ac_sched(2, h, 1) = -1.0;
        r.ac.ac_sched(3, h, 1) = 25.0;
    }
    r.w(1, 4) = 1.0e4;
    r.w(1, 5) = 400.0; // latent gain [W]
    r.envelope(200.0, 35.0 + celsius, 0.0);
    r.step(0.0, 600.0);
    const double cond = r.ac.room_temp(1, 3);
    EXPECT_NEAR(cond, 26.0 + celsius, 1e-12);
    EXPECT_GT(r.ac.room_temp(1, 1), cond);
    EXPECT_GT(r.load_s(1), 0.0);
    EXPECT_EQ(r.load_l(1), 0.5 * 400.0);
    // The unconditioned half, recovered from the mean.
    const double unc = (r.ac.room_temp(1, 1) - 0.5 * cond) / 0.5;
    EXPECT_GT(unc, 30.0 + celsius);
}

// A conditioned zone that had no floor area at the last step (its temperature held as 0), or
// whose fraction a month's Building data have changed since, has no temperature of its own:
// both zones start from the mean room temperature. A closed room whose air and floor are at
// 300 K, with no gains and the air conditioning off, then stays at 300 K whatever the zone's
// old temperature; with the fraction unchanged the zone keeps its own temperature.
TEST(RoomBalance, ANewConditionedFractionStartsBothZonesFromTheMean) {
    const struct {
        double last;  // fraction of the last step (-1: none in this run, a restarted state)
        double zone;  // conditioned zone's temperature left by it [K]
        double acflr; // fraction of this step
        bool kept;    // the zone keeps its own temperature
    } cases[] = {
        {0.0, 0.0, 0.5, false},    {0.5, 295.0, 1.0, false}, {0.0, 0.0, 1.0, false},
        {0.25, 295.0, 0.5, false}, {-1.0, 0.0, 0.5, false},  {0.5, 295.0, 0.5, true},
        {-1.0, 295.0, 0.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.acflr));
        Room r(c.acflr, 300.0, 300.0);
        r.w(1, 4) = 1.0e4;
        r.ac.room_temp(1, 3) = c.zone;
        if (c.last >= 0.0) {
            r.ac.room_acflr.resize({Extent{1, 1}}, c.last);
        }
        r.step(0.0, 600.0);
        EXPECT_EQ(r.ac.room_acflr(1), c.acflr);
        EXPECT_EQ(r.load_s(1), 0.0);
        if (c.kept) {
            EXPECT_LT(r.ac.room_temp(1, 3), 299.0);
            continue;
        }
        EXPECT_NEAR(r.ac.room_temp(1, 1), 300.0, 1e-9);
        EXPECT_NEAR(r.ac.room_temp(1, 2), 300.0, 1e-9);
        EXPECT_NEAR(r.ac.room_temp(1, 3), 300.0, 1e-9);
    }
}

// The whole step on two buildings: building 1 (use code 1) with a floor, a wall and a window,
// building 2 (use code 5) likewise; every patch one layer thick.
class BuildingStep : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    static constexpr int npatch = 6;
    ut::tsrf_module_patch::PatchTable patch;
    ut::tsrf_module_lyrstrct::LyrStrct lyr;
    ut::Array<int, 1> mat_pos{{Extent{1, npatch}}, 1};
    ut::tsrf_module_data::TsrfData data;
    ut::tsrf_module_rmheat::RmHeat rm;
    ut::tsrf_module_bldng::Bldng b;
    ta::Aircon ac;
    ut::BuildingWork work;
    ut::ProcessData pd;
    ut::tsrf_module_raddat::ExchangeLists lists;
    ut::tsrf_module_bldcmm::Bldcmm bundles;

    const double areas[npatch] = {10.0, 20.0, 5.0, 8.0, 12.0, 4.0};
    const int owner[npatch] = {1, 1, 1, 2, 2, 2};
    const int pos[npatch] = {1, 2, 3, 1, 2, 3};
    const double k_room = 2.0;   // conductance of the last node to the room [W/(m2 K)]
    const double t_node = 310.0; // last layer node [K]
    const double t_out = 303.15; // outdoor air [K]
    const double p_out = 101325.0;
    const double q_out = 0.015;

    BuildingStep() {
        const Extent rows{1, npatch};
        patch.mpatch = patch.npatch = npatch;
        patch.area.resize({rows}, 0.0);
        patch.type.resize({rows}, 1);
        lyr.lyr_bldidx.resize({rows}, 0);
        lyr.lyr_mat.resize({rows}, 0);
        data.tsrf_nlyr.resize({rows}, 1);
        data.tsrf_tlyr.resize({rows, Extent{0, 2}}, t_node);
        data.tsrf_lyr_cond.resize({rows, Extent{0, 2}}, k_room);
        data.tsrf_uvalue.resize({rows, Extent{1, 2}}, 5.0e4);
        data.ptch_air.resize({Extent{1, 4}, rows}, 0.0);
        for (int p = 1; p <= npatch; ++p) {
            patch.area(p) = areas[p - 1];
            lyr.lyr_bldidx(p) = owner[p - 1];
            lyr.lyr_mat(p) = p;
            mat_pos(p) = pos[p - 1];
            data.ptch_air(1, p) = p_out;
            data.ptch_air(2, p) = t_out;
            data.ptch_air(3, p) = q_out;
        }
        // Buildings 1 (key 1, 1) and 2 (key 5, 2): one storey of 50 m2 and two of 30 m2.
        const Extent two{1, 2};
        b.LCBLD = 1;
        b.nbld = b.mbld = 2;
        b.BldID.resize({two}, 0);
        b.BldCD.resize({two}, 1);
        b.Strct.resize({two}, 1);
        b.floor.resize({two}, 1);
        b.area.resize({two}, 50.0);
        b.acflr.resize({two}, 1.0);
        b.shf.resize({two}, 0.75);
        b.cop.resize({two}, 3.0);
        b.bld_noexch.resize({two}, 0);
        b.BldCD(2) = 5;
        b.Strct(2) = 2;
        b.floor(2) = 2;
        b.area(2) = 30.0;
        ut::tsrf_module_bldng::bldng_alloc_tmpdata(1, npatch, b);
        b.bld_insol(3) = 100.0;
        b.bld_insol(6) = 40.0;
        // Room values of both keys: gains 10 and 2 W/m2, 50 % humidity, half an air change.
        rm.rmh_nkey = 2;
        rm.key_number = {{{1, 1}, 1}, {{5, 2}, 2}};
        rm.rmh_val.resize({Extent{1, 6}, two}, 0.0);
        for (int k = 1; k <= 2; ++k) {
            rm.rmh_val(1, k) = 10.0;
            rm.rmh_val(2, k) = 2.0;
            rm.rmh_val(4, k) = 50.0;
            rm.rmh_val(5, k) = 0.5;
        }
        ac.room_temp.resize({two, Extent{1, 3}}, 300.0);
        ac.ac_sched.resize({Extent{1, 5}, Extent{0, 24}, two}, 0.0);
        for (int bl = 1; bl <= 2; ++bl) {
            for (int h = 0; h <= 24; ++h) {
                ac.ac_sched(1, h, bl) = -1.0; // running all day
                ac.ac_sched(2, h, bl) = -1.0;
                ac.ac_sched(3, h, bl) = 25.0;
                ac.ac_sched(4, h, bl) = 20.0 + celsius;
                ac.ac_sched(5, h, bl) = 26.0 + celsius;
            }
        }
    }

    int run() {
        int ierr = -1;
        const ut::BuildingInputs in{patch, lyr, mat_pos.cview(), data, rm};
        ut::tsrf_building({pd, lists, bundles, msg_unit}, 36000.0, 600.0, in, b, ac, work, ierr);
        return ierr;
    }
    double release(int bl) const {
        return b.bld_heat(6, 1, bl) + b.bld_heat(4, 1, bl) + b.bld_heat(6, 2, bl) +
               b.bld_heat(4, 2, bl);
    }
    double load(int bl) const { return b.bld_heat(7, 1, bl) + b.bld_heat(7, 2, bl); }
};

TEST_F(BuildingStep, HeatFlowsOfTheBuildings) {
    ASSERT_EQ(run(), 0);
    // Conduction from the room sides, window short-wave, internal gains.
    EXPECT_NEAR(b.bld_heat(1, 1, 1), 35.0 * k_room * (t_node - 300.0), 1e-9);
    EXPECT_NEAR(b.bld_heat(1, 1, 2), 24.0 * k_room * (t_node - 300.0), 1e-9);
    EXPECT_NEAR(b.bld_qin(2), k_room * (t_node - 300.0), 1e-12);
    EXPECT_NEAR(b.bld_heat(2, 1, 1), 5.0 * 100.0, 1e-9);
    EXPECT_NEAR(b.bld_heat(2, 1, 2), 4.0 * 40.0, 1e-9);
    EXPECT_EQ(b.bld_heat(1, 2, 1), 0.0);
    EXPECT_NEAR(b.bld_heat(3, 1, 1), 10.0 * 50.0, 1e-9);
    EXPECT_NEAR(b.bld_heat(3, 2, 2), 2.0 * 60.0, 1e-9);
    // Ventilation of building 2: 0.5 air changes of 60 m2 x 3 m at BETA times the outdoor
    // density; its latent part from the humidity difference to the room at 50 %.
    const double rho = b.BETA * p_out / (ut::room_gas_constant * t_out);
    const double flow = 3.0 * 60.0 * 0.5 / 3600.0;
    EXPECT_NEAR(b.bld_heat(4, 1, 2), rho * 1005.0 * flow * (t_out - 300.0), 1e-9);
    double es = 0.0;
    double des = 0.0;
    ut::tsrf_module_phydat::phydat_esat(300.0, es, des);
    const double r = 0.5 * es / p_out;
    const double q_room = 0.6219790084242508 * r / (1.0 - 0.3780209915757492 * r);
    EXPECT_NEAR(b.bld_heat(4, 2, 2), flow * rho * 2.501e6 * (q_out - q_room), 1e-9);
    // Totals.
    for (int bl = 1; bl <= 2; ++bl) {
        EXPECT_NEAR(b.bld_heat(5, 1, bl),
                    b.bld_heat(1, 1, bl) + b.bld_heat(2, 1, bl) + b.bld_heat(3, 1, bl) +
                        b.bld_heat(4, 1, bl),
                    1e-9);
        EXPECT_NEAR(b.bld_heat(5, 2, bl), b.bld_heat(3, 2, bl) + b.bld_heat(4, 2, bl), 1e-9);
    }
}

// A cooling load released with its drive energy (4/3 of it at a COP of 3), split by the
// sensible fraction; building 1 (use code 1) releases over its floor-class patch, building 2
// (use code 5) over its wall and window in proportion to their areas.
TEST_F(BuildingStep, CoolingReleasesFourThirdsOfTheLoad) {
    ac.room_temp.fill(305.0);
    ASSERT_EQ(run(), 0);
    for (int bl = 1; bl <= 2; ++bl) {
        SCOPED_TRACE(bl);
        EXPECT_GT(load(bl), 0.0);
        EXPECT_NEAR(release(bl), 4.0 / 3.0 * load(bl), 1e-9 * load(bl));
        EXPECT_NEAR(b.bld_heat(6, 1, bl) + b.bld_heat(4, 1, bl), 0.75 * release(bl), 1e-9);
        EXPECT_NEAR(ac.room_temp(bl, 3), 26.0 + celsius, 1e-12);
    }
    EXPECT_NEAR(b.bld_relsens(1), b.bld_heat(6, 1, 1), 1e-9);
    EXPECT_EQ(b.bld_relsens(2), 0.0);
    EXPECT_EQ(b.bld_relsens(3), 0.0);
    EXPECT_EQ(b.bld_relsens(4), 0.0);
    EXPECT_NEAR(b.bld_relsens(5), 0.75 * b.bld_heat(6, 1, 2), 1e-9);
    EXPECT_NEAR(b.bld_relsens(6), 0.25 * b.bld_heat(6, 1, 2), 1e-9);
    EXPECT_NEAR(b.bld_rellat(5) + b.bld_rellat(6), b.bld_heat(6, 2, 2), 1e-9);
}

TEST_F(BuildingStep, HeatingReleasesTwoThirdsOfTheLoad) {
    ac.room_temp.fill(285.0);
    data.tsrf_tlyr.fill(283.0);
    for (int p = 1; p <= npatch; ++p) {
        data.ptch_air(2, p) = 275.0;
    }
    ASSERT_EQ(run(), 0);
    for (int bl = 1; bl <= 2; ++bl) {
        EXPECT_LT(load(bl), 0.0);
        EXPECT_NEAR(release(bl), 2.0 / 3.0 * load(bl), 1e-9 * std::abs(load(bl)));
        EXPECT_NEAR(ac.room_temp(bl, 3), 20.0 + celsius, 1e-12);
    }
}

TEST_F(BuildingStep, ABuildingThatReleasesNowhere) {
    ac.room_temp.fill(305.0);
    b.bld_noexch(2) = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_GT(load(2), 0.0);
    for (int p = 4; p <= 6; ++p) {
        EXPECT_EQ(b.bld_relsens(p), 0.0);
        EXPECT_EQ(b.bld_rellat(p), 0.0);
    }
    EXPECT_NE(b.bld_relsens(1), 0.0);
}

TEST_F(BuildingStep, ABuildingWithoutAreaStopsTheRun) {
    for (int p = 4; p <= 6; ++p) {
        lyr.lyr_bldidx(p) = 1;
    }
    EXPECT_EXIT(run(), testing::ExitedWithCode(231), "STOP 999");
}

TEST(RoomValues, TheFirstFiveValuesOfEveryBuildingsKey) {
    ut::tsrf_module_rmheat::RmHeat rm;
    rm.key_number = {{{1, 1}, 2}, {{5, 2}, 1}};
    rm.rmh_val.resize({Extent{1, 6}, Extent{1, 2}}, 0.0);
    for (int i = 1; i <= 6; ++i) {
        rm.rmh_val(i, 1) = 10.0 + i;
        rm.rmh_val(i, 2) = 20.0 + i;
    }
    ut::tsrf_module_bldng::Bldng b;
    b.nbld = b.mbld = 2;
    b.BldCD.resize({Extent{1, 2}}, 1);
    b.Strct.resize({Extent{1, 2}}, 1);
    b.BldCD(2) = 5;
    b.Strct(2) = 2;
    ut::Array<double, 2> v({Extent{1, 2}, Extent{1, 5}}, -1.0);
    ut::tsrf_set_rmheat(rm, b, 1, 5, v.view());
    EXPECT_EQ(v(1, 1), 21.0);
    EXPECT_EQ(v(1, 5), 25.0);
    EXPECT_EQ(v(2, 3), 13.0);
    EXPECT_EXIT(ut::tsrf_set_rmheat(rm, b, 2, 7, v.view()), testing::ExitedWithCode(1), "");
}

} // namespace
