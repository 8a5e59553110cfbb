// The radiosity and surface-temperature step on a gap between two plates: the floor and the
// ceiling of a column of 1 x 1 x mz cells, each covered by one radiation face that sees only
// the other (view factor 1, as between two plates closed by adiabatic side walls of
// emissivity 0). Also the restart record and the field output of the radiation model.
#include "rad_fixture.hpp"
#include "support/control_text.hpp"

#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "wallheat/rad_cal_srftmp.hpp"
#include "wallheat/rad_prep_init.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::Extent;
namespace rmd = ut::rad_module_data;

constexpr double sigma = 5.6704e-8;

class PlateGap : public uttest::ControlTextTest {
protected:
    // The gap: floor (region 1) and ceiling (region 2), plane regions at z = 0 and z = mz.
    void set_up(double t_floor, double t_ceiling, double e_floor, double e_ceiling, int mz = 2) {
        blk = radtest::block(1, 1, mz);
        gx = radtest::uniform_grid(1, 1.0);
        gz = radtest::uniform_grid(mz, 0.5);
        iobs = radtest::all_fluid(blk);
        radtest::add_region(tb, {0, 1, 0, 1, 0, 0, 1}, 4, t_floor);
        radtest::add_region(tb, {0, 1, 0, 1, mz, mz, -1}, 4, t_ceiling);
        radtest::set_faces(rad, {1, 1, 1}, {1.0, 1.0, 0.5 * mz}, {0.0, 0.0, 0.0},
                           {{0, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 1, -1}});
        rad.nfij = 2;
        rad.nfijdm = 2;
        rad.ijfij.resize({Extent{1, 2}, Extent{1, 2}}, 1);
        rad.fij.resize({Extent{1, 2}}, 1.0F);
        rad.ijfij(1, 1) = 1, rad.ijfij(2, 1) = 2;
        rad.ijfij(1, 2) = 2, rad.ijfij(2, 2) = 1;
        rad.epsfc(1) = e_floor;
        rad.epsfc(2) = e_ceiling;
        rad.tsrf0 = 320.0;
        for (int n = 1; n <= 2; ++n) {
            rad.radj(n) = rad.area(n) * sigma * std::pow(rad.tsrf0, 4);
        }
        int ierr = -1;
        open_log();
        ut::rad_iniset_flwgrd(blk, iobs.cview(), {log_unit, log_unit}, tb, rad, ierr);
        ASSERT_EQ(ierr, 0);
        ut::io().close(log_unit); // the steps' lines start a fresh log
        work.fit(blk, rad);

        const auto ext = blk.extended_box();
        r.resize(ext, 1.2);
        t.resize(ext, air);
        zero.resize(ext, 0.0);
        amu.resize(ext, 1.8e-5);
        acps.resize(blk.extended_box(1), 1005.0);
        ys.resize(blk.extended_box(1), 1.0);
        ak.resize(blk.extended_box(3), 0.0);
        for (auto* g : {&fv.gmx, &fv.gmy, &fv.gmz}) {
            g->resize(ext, 1.0);
        }
        rc.prturb = 0.9;
        ke.vkappa = 0.42;
        ke.cmu = 0.09;
    }
    void open_log() {
        if (!ut::io().connected(log_unit)) {
            std::string why;
            ASSERT_EQ(ut::io().open(log_unit,
                                    {(dir / "log").string(), ut::Form::formatted,
                                     ut::Status::replace, ut::Action::write},
                                    why),
                      ut::OpenResult::opened);
        }
    }
    // One step; returns its error flag.
    int step(int iter) {
        open_log();
        const ut::SrftmpContext ctx{rc, ke, htrans, fv, tb, sld, pd, indcmm, {log_unit, log_unit},
                                    cpu};
        int ierr = -1;
        ut::rad_cal_srftmp(iter, blk, 1, gx.cview(), gx.cview(), gz.cview(), iobs.cview(),
                           r.cview(), t.cview(), zero.cview(), zero.cview(), zero.cview(),
                           acps.cview(), ys.cview(), amu.cview(), ak.cview(), rad, work, ctx, ierr);
        return ierr;
    }
    Lines log() {
        ut::io().close_all();
        return uttest::read_lines(dir / "log");
    }

    // The wall faces are listed by side component: first the ceiling (the air below it).
    static constexpr int ceiling_wall = 1;
    static constexpr int floor_wall = 2;
    double air = 300.0;
    ut::BlockExtents blk;
    ut::Array<double, 2> gx, gz;
    ut::Array<int, 3> iobs;
    ut::BoundaryTable tb{4};
    rmd::RadData rad;
    ut::SrftmpWork work;
    ut::Array<double, 3> r, t, zero, amu;
    ut::Array<double, 4> acps, ys, ak;
    ut::k3d_module_fv::FvData fv;
    ut::RunControl rc;
    ut::KeConstants ke;
    ut::kkk_module_htrans::HtransData htrans;
    ut::sld_module_data::SldData sld;
    ut::ProcessData pd;
    ut::k3d_module_indcmm::ExchangeBoxes indcmm;
    ut::AcpuctTable cpu;
};

// Two grey plates held at 300 K and 350 K: after the radiosity updates have converged (each
// update reflects once more), the plates exchange sigma (T2^4 - T1^4) / (1/e1 + 1/e2 - 1).
TEST_F(PlateGap, ParallelPlatesExchangeTheGreyBodyFlux) {
    set_up(300.0, 350.0, 0.8, 0.6);
    for (int iter = 1; iter <= 40; ++iter) {
        ASSERT_EQ(step(iter), 0);
    }
    const double q_exact =
        sigma * (std::pow(350.0, 4) - std::pow(300.0, 4)) / (1.0 / 0.8 + 1.0 / 0.6 - 1.0);
    // Net gain of the cold plate, lost by the hot one (areas of 1 m^2).
    const double q_cold = rad.radh(1) - rad.radj(1);
    const double q_hot = rad.radj(2) - rad.radh(2);
    EXPECT_NEAR(q_cold, q_exact, 0.005 * q_exact);
    EXPECT_NEAR(q_hot, q_exact, 0.005 * q_exact);
    // The prescribed plates keep their temperatures; every update is timed.
    EXPECT_EQ(rad.tbsrf(floor_wall), 300.0);
    EXPECT_EQ(rad.tbsrf(ceiling_wall), 350.0);
    const Lines lines = log();
    int balances = 0;
    for (const std::string& l : lines) {
        balances += l.rfind("%%% surf. temp. : iterations=", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(balances, 40);
    EXPECT_EQ(lines.back(), " min.&max. surf.-temp. 300.0 350.0");
}

// A floor whose temperature is computed, of emissivity 0 (convection only): its balance gives
// the air temperature, reached to the set tolerance, with the iteration and range lines of
// every step.
TEST_F(PlateGap, ConvectionOnlySurfaceReachesTheAirTemperature) {
    set_up(0.0, 350.0, 0.0, 0.6);
    rad.epsrdo = 1e-12;
    for (int iter = 1; iter <= 2; ++iter) {
        ASSERT_EQ(step(iter), 0);
        EXPECT_NEAR(rad.tbsrf(floor_wall), air, 1e-12 * air);
    }
    const Lines lines = log();
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[0].substr(0, 39), "%%% surf. temp. : iterations=         2");
    EXPECT_EQ(lines[1], " min.&max. surf.-temp. 300.0 350.0");
    EXPECT_EQ(lines[2].substr(0, 39), "%%% surf. temp. : iterations=         1");
    EXPECT_EQ(lines[3], " min.&max. surf.-temp. 300.0 350.0");
}

// Radiation and convection together: the stored temperature satisfies the face's balance
// e G + h (Ta - T) - e sigma T^4 = 0 with the irradiance of the last update.
TEST_F(PlateGap, NewtonBalanceHoldsToTheTolerance) {
    set_up(0.0, 350.0, 0.8, 0.6);
    rad.epsrdo = 1e-13;
    for (int iter = 1; iter <= 5; ++iter) {
        ASSERT_EQ(step(iter), 0);
        const double ts = rad.tbsrf(floor_wall);
        const double g = rad.radh(1) / rad.area(1);
        const double balance = 0.8 * g + htrans.HTRAC * (air - ts) - 0.8 * sigma * std::pow(ts, 4);
        EXPECT_NEAR(balance, 0.0, 1e-8 * 0.8 * sigma * std::pow(ts, 4)) << iter;
        EXPECT_GT(ts, air);
        EXPECT_LT(ts, 350.0);
    }
}

// Conduction and convection with the solid model on: the floor of emissivity 0 has solid
// behind it (its wall cell below face 0, flag 0, at 280 K) and air at 300 K above. Its
// temperature balances the conductance of half the wall cell, kS = lambda / (dz / 2), against
// the convective coefficient: T = (kS Ts + h Ta) / (kS + h). A wall cell that is itself a
// fluid cell conducts nothing (kS = 0): the surface takes the air temperature.
TEST_F(PlateGap, SolidBehindTheFaceConductsOverHalfTheWallCell) {
    for (const bool solid_behind : {true, false}) {
        SCOPED_TRACE(solid_behind ? "solid wall cell" : "fluid wall cell");
        tb = ut::BoundaryTable{4};
        rad = rmd::RadData{};
        sld = ut::sld_module_data::SldData{};
        set_up(0.0, 350.0, 0.0, 0.6);
        rad.epsrdo = 1e-13;
        sld.calsld = true;
        sld.tmp = 290.0, sld.rho = 2000.0, sld.cp = 800.0, sld.rmd = 1.5;
        int ierr = -1;
        ut::sld_module_data::iniset_solidat(log_unit, blk, sld, ierr);
        ASSERT_EQ(ierr, 0);
        const double ts = 280.0;
        sld.tsld(1, 1, 0) = ts;
        iobs(1, 1, 0) = solid_behind ? 0 : 1;
        for (int iter = 1; iter <= 2; ++iter) {
            ASSERT_EQ(step(iter), 0);
        }
        const double ks = solid_behind ? 1.5 / (0.5 * gz(0, 3)) : 0.0;
        const double h = htrans.HTRAC;
        EXPECT_NEAR(rad.tbsrf(floor_wall), (ks * ts + h * air) / (ks + h), 1e-10 * air);
        log();
    }
}

// A computed face that exchanges nothing (emissivity 0, coefficient 0, no solid) has no
// balance: it keeps its temperature and is counted in a warning of every step, never NaN.
TEST_F(PlateGap, FaceWithoutExchangeKeepsItsTemperature) {
    set_up(0.0, 350.0, 0.0, 0.6);
    htrans.HTRAC = 0.0;
    for (int iter = 1; iter <= 2; ++iter) {
        ASSERT_EQ(step(iter), 0);
        EXPECT_EQ(rad.tbsrf(floor_wall), 320.0);
    }
    const Lines lines = log();
    ASSERT_GE(lines.size(), 6U);
    EXPECT_EQ(lines[0], " %%% warning : surf. temp. : faces without heat exchange = 1");
    EXPECT_EQ(lines[1].substr(0, 39), "%%% surf. temp. : iterations=         1");
    EXPECT_EQ(lines[3], lines[0]);
}

// One Newton sweep is not enough: the failure's lines, ierr = 1, and the computed face keeps
// its temperature of the previous step.
TEST_F(PlateGap, NotConvergedKeepsThePreviousTemperatures) {
    set_up(0.0, 350.0, 0.8, 0.6);
    rad.loprdo = 1;
    EXPECT_EQ(step(1), 1);
    EXPECT_EQ(rad.tbsrf(floor_wall), 320.0);
    const Lines lines = log();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], " ### error : iteration of surface temperature");
    EXPECT_EQ(lines[1], " not converged");
    EXPECT_EQ(lines[2].substr(0, 39), "%%% surf. temp. : iterations=         1");
    EXPECT_EQ(lines[3], " (rad_cal_srftmp)");
}

// The radiosity is updated in the steps 1, 1 + icalrad, ...: after a restart at step 101 with
// icalrad 3, first in step 103.
TEST_F(PlateGap, RadiosityUpdatesEveryIcalradSteps) {
    set_up(300.0, 350.0, 0.8, 0.6);
    rad.icalrad = 3;
    std::vector<int> updated;
    for (int iter = 101; iter <= 107; ++iter) {
        const double before = rad.radj(1);
        ASSERT_EQ(step(iter), 0);
        if (rad.radj(1) != before) {
            updated.push_back(iter);
        }
    }
    EXPECT_EQ(updated, (std::vector<int>{103, 106}));
    EXPECT_EQ(cpu.nproc_cpu, 1); // the name "radiosity"
}

// The model off: the step returns at once and writes nothing.
TEST_F(PlateGap, ModelOffDoesNothing) {
    set_up(300.0, 350.0, 0.8, 0.6);
    rad.nfc = 0;
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(rad.tbsrf(floor_wall), 320.0);
    EXPECT_TRUE(log().empty());
}

// The surface temperatures as the wall kernels read them, and as the field dump spreads them.
TEST_F(PlateGap, SurfaceTemperaturesOnTheFaceFields) {
    set_up(0.0, 350.0, 0.8, 0.6);
    rad.tbsrf(floor_wall) = 301.5;
    rad.tbsrf(ceiling_wall) = 349.5;
    ut::Array<double, 4> tw(blk.extended_box(2), 0.0);
    rmd::rad_get_tbsrf(3, tw.view(), rad);
    EXPECT_EQ(tw(1, 1, 0, 2), 301.5); // floor: the air lies above
    EXPECT_EQ(tw(1, 1, 2, 1), 349.5); // ceiling: the air lies below
    int marked = 0;
    for (const double v : tw.flat()) {
        marked += v == -1.0e20 ? 0 : 1;
    }
    EXPECT_EQ(marked, 2);
    rmd::rad_get_tbsrf(1, tw.view(), rad); // no face of x: all marked absent
    for (const double v : tw.flat()) {
        ASSERT_EQ(v, -1.0e20);
    }
    ut::Array<double, 4> field(blk.extended_box(3), 7.0);
    rmd::rad_out_field(1, field.view(), rad);
    EXPECT_EQ(field(1, 1, 0, 3), 301.5);
    EXPECT_EQ(field(1, 1, 2, 3), 349.5);
    EXPECT_EQ(field(1, 1, 1, 3), 0.0);
    rmd::rad_out_field(2, field.view(), rad);
    for (const double v : field.flat()) {
        ASSERT_EQ(v, 0.0);
    }
}

// The restart record: written and read back bit for bit; counts of another configuration and
// a cut record are refused with the counts and leave the values alone.
TEST_F(PlateGap, RestartRecordRoundTripAndRefusals) {
    set_up(0.0, 350.0, 0.8, 0.6);
    rad.tbsrf(floor_wall) = 301.25;
    rad.radj(1) = 1.0 / 3.0;
    rad.radj(2) = 2.0 / 7.0;
    const int unit = 32;
    const auto open = [&](ut::Status st, ut::Action act) {
        std::string why;
        ASSERT_EQ(
            ut::io().open(unit, {(dir / "rst").string(), ut::Form::unformatted, st, act}, why),
            ut::OpenResult::opened);
    };
    open_log();
    open(ut::Status::replace, ut::Action::write);
    int ierr = -1;
    rmd::radrsrtio(-1, unit, log_unit, rad.nfc, rad.nbsrf, rad, ierr);
    EXPECT_EQ(ierr, 0);
    ut::RecordOut cut;
    cut.r8(1.0).r8(2.0).r8(3.0);
    cut.write_to(unit);
    ut::io().close(unit);

    const rmd::RadData written = rad;
    rad.tbsrf.fill(0.0);
    rad.radj.fill(0.0);
    open(ut::Status::old, ut::Action::read);
    rmd::radrsrtio(1, unit, log_unit, 2, 2, rad, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rad.tbsrf(floor_wall), 301.25);
    EXPECT_EQ(rad.tbsrf(ceiling_wall), written.tbsrf(ceiling_wall));
    EXPECT_EQ(rad.radj(1), 1.0 / 3.0);
    EXPECT_EQ(rad.radj(2), 2.0 / 7.0);
    // The cut record: three values where four belong.
    rmd::radrsrtio(1, unit, log_unit, 2, 2, rad, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(rad.radj(2), 2.0 / 7.0);
    // Another configuration.
    rmd::radrsrtio(1, unit, log_unit, 2, 3, rad, ierr);
    EXPECT_EQ(ierr, 1);
    // A dump without radiation reads nothing.
    rmd::radrsrtio(1, unit, log_unit, 0, 0, rad, ierr);
    EXPECT_EQ(ierr, 0);
    const Lines lines = log();
    EXPECT_EQ(lines,
              (Lines{" ### error : restart file", " nfc,nbsrf(restart file)= 2 2",
                     " nfc,nbsrf(specified)   = 2 2", " unreadable record : radiation (tbsrf,radj)",
                     " record of 24 bytes where 32 were expected", " (rad_module_data)(radrsrtio)",
                     " ### error : restart file", " nfc,nbsrf(restart file)= 2 3",
                     " nfc,nbsrf(specified)   = 2 2", " (rad_module_data)(radrsrtio)"}));
}

using PlateGapDeathTest = PlateGap;

TEST_F(PlateGapDeathTest, RadiosityUpdateWithAnotherCountStops) {
    set_up(300.0, 350.0, 0.8, 0.6);
    std::vector<double> t4(3, 1.0);
    EXPECT_EXIT(rmd::cal_radiosity(3, t4, rad), ::testing::ExitedWithCode(231), "STOP 999");
}

} // namespace
