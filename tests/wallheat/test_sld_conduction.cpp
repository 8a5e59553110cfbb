// The solid conduction: group SOLID, the solid record of the restart file, the explicit step
// size, the wall coupling, and a semi-infinite solid whose surface temperature steps at t = 0
// against T = Ts + (T0 - Ts) erf(x / (2 sqrt(alpha t))), explicit and implicit.
#include "rad_fixture.hpp"
#include "support/control_text.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "wallheat/sld_cltsld.hpp"
#include "wallheat/sld_module_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace sld = ut::sld_module_data;

class SolidInput : public uttest::ControlTextTest {
protected:
    Lines read(const std::string& text) {
        return run_reader(text, [&] {
            sld::sld_prep_init(cntl_unit, radtest::block(4, 3, 2), {log_unit, log_unit}, data,
                               ierr);
        });
    }
    sld::SldData data;
    int ierr = -1;
};

TEST_F(SolidInput, GroupIsCheckedWhetherTheModelIsOnOrOff) {
    const struct {
        std::string text;
        Lines report; // empty: accepted
    } cases[] = {
        {"&RADIATION /\n", {}},
        {"&SOLID CALSLD=T, TMP=295., RHO=2000., CP=800., RMD=1.5 /\n", {}},
        {"&SOLID CALSLD=F /\n", {" lack of tmp"}},
        {"&SOLID CALSLD=T, TMP=0.0, RHO=2000. /\n", {" tmp =  0.0", " it must be > 0"}},
        {"&SOLID CALSLD=T, TMP=295. /\n", {" lack of rho"}},
        {"&SOLID CALSLD=T, TMP=295., RHO=2000., CP=-1. /\n", {" cp =  -1.0", " it must be > 0"}},
        {"&SOLID CALSLD=T, TMP=295., RHO=2000., CP=800. /\n", {" lack of rmd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data = sld::SldData{};
        const Lines lines = read(c.text);
        if (c.report.empty()) {
            EXPECT_EQ(ierr, 0);
            continue;
        }
        EXPECT_EQ(ierr, 1);
        Lines expected{" ### error : data error"};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(" (sld_module_data)(inputdata)");
        expected.push_back(" (sld_prep_init)");
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
                  expected);
        EXPECT_EQ(lines.front(), "&SOLID");
        EXPECT_EQ(data.tsld.size(), 0U); // nothing allocated
    }
    // Absent group: silent, off. Accepted group with the model on: the uniform fields.
    data = sld::SldData{};
    EXPECT_TRUE(read("&RADIATION /\n").empty());
    EXPECT_FALSE(data.calsld);
    data = sld::SldData{};
    read("&SOLID CALSLD=T, TMP=295., RHO=2000., CP=800., RMD=1.5 /\n");
    ASSERT_TRUE(data.calsld);
    EXPECT_EQ(data.tsld.lbound(0), -1);
    EXPECT_EQ(data.tsld.ubound(0), 6);
    EXPECT_EQ(data.tsld.lbound(2), -1); // z with 2 cells has ghost layers
    EXPECT_EQ(data.tsld(-1, 5, 4), 295.0);
    EXPECT_EQ(data.rhosld(4, 3, 2), 2000.0);
    EXPECT_EQ(data.cpsld(1, 1, 1), 800.0);
    EXPECT_EQ(data.rmdsld(0, 0, 0), 1.5);
}

// The solid record of 4 x 3 x 2 cells: 24 reals, i fastest; read into tsld with the model on,
// read past with it off; a cut record is refused whole.
TEST_F(SolidInput, RestartRecord) {
    read("&SOLID CALSLD=T, TMP=295., RHO=2000., CP=800., RMD=1.5 /\n");
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                data.tsld(i, j, k) = 300.0 + i + 10 * j + 100 * k;
            }
        }
    }
    const int unit = 32;
    std::string why;
    ASSERT_EQ(ut::io().open(log_unit,
                            {(dir / "msg").string(), ut::Form::formatted, ut::Status::replace,
                             ut::Action::write},
                            why),
              ut::OpenResult::opened);
    ASSERT_EQ(ut::io().open(unit,
                            {(dir / "rst").string(), ut::Form::unformatted, ut::Status::replace,
                             ut::Action::write},
                            why),
              ut::OpenResult::opened);
    int ierr_io = -1;
    sld::sld_io_restart(-1, unit, log_unit, 4, 3, 2, data, ierr_io);
    EXPECT_EQ(ierr_io, 0);
    sld::sld_io_restart(-1, unit, log_unit, 4, 3, 2, data, ierr_io);
    ut::RecordOut cut;
    cut.r8(1.0);
    cut.write_to(unit);
    ut::io().close(unit);

    ut::RecordIn rec;
    ASSERT_EQ(ut::io().open(unit,
                            {(dir / "rst").string(), ut::Form::unformatted, ut::Status::old,
                             ut::Action::read},
                            why),
              ut::OpenResult::opened);
    ASSERT_EQ(ut::read_record(unit, rec, why), 0);
    EXPECT_EQ(rec.size(), 192U);
    double first = 0.0, second = 0.0;
    rec.r8(first);
    rec.r8(second);
    EXPECT_EQ(first, 411.0);
    EXPECT_EQ(second, 412.0);

    sld::SldData off; // the model off: the record is read past
    sld::sld_io_restart(1, unit, log_unit, 4, 3, 2, off, ierr_io);
    EXPECT_EQ(ierr_io, 0);
    const sld::SldData kept = data;
    sld::sld_io_restart(1, unit, log_unit, 4, 3, 2, data, ierr_io);
    EXPECT_EQ(ierr_io, 1);
    EXPECT_EQ(data.tsld(4, 3, 2), kept.tsld(4, 3, 2));
    ut::io().close_all();
    const Lines lines = uttest::read_lines(dir / "msg");
    EXPECT_EQ(lines,
              (Lines{" ### error : restart file", " unreadable record : solid (tsld)",
                     " record of 8 bytes where 192 were expected", " mx,my,mz(specified)   = 4 3 2",
                     " (sld_module_data)(sld_io_restart)"}));
}

// A column of 1 x 1 x mz solid cells of dz, adiabatic below, whose top face is a wall region
// held at ts from t = 0 (temperature flag 1; the wall cell is the top cell). With wall_below the
// column is turned upside down: the wall region is the plane of the bottom face 0 with the air
// below it (side -1; the wall cell is the bottom cell) and the top face is adiabatic.
struct Column {
    int mz = 60;
    bool wall_below = false;
    double dz = 0.01;
    double t0 = 300.0, ts = 350.0;
    double lambda = 1.0, rho = 1000.0, cp = 1000.0; // alpha = 1e-6 m^2/s
    ut::BlockExtents blk;
    ut::Array<double, 2> gx, gz;
    ut::Array<int, 3> iobs;
    ut::Array<int, 1> icelhp;
    ut::Array<int, 2> lhypln;
    ut::BoundaryTable tb{2};
    ut::rad_module_data::RadData rad; // off
    sld::SldData solid;
    ut::SldStepWork work;
    ut::k3d_module_fv::FvData fv;
    ut::RunControl rc;
    ut::ProcessData pd;
    ut::k3d_module_indcmm::ExchangeBoxes indcmm;
    ut::k3d_module_dc1::CellLists dc1;

    Column(bool implicit, int it = 1, int cells = 60, bool below = false)
        : mz(cells), wall_below(below) {
        blk = radtest::block(1, 1, mz);
        gx = radtest::uniform_grid(1, 1.0);
        gz = radtest::uniform_grid(mz, dz);
        iobs.resize(blk.extended_box(), 0);
        if (wall_below) {
            radtest::add_region(tb, {0, 1, 0, 1, 0, 0, -1}, it, ts);
        } else {
            radtest::add_region(tb, {0, 1, 0, 1, mz, mz, 1}, it, ts);
        }
        solid.calsld = true;
        solid.tmp = t0, solid.rho = rho, solid.cp = cp, solid.rmd = lambda;
        int ierr = -1;
        sld::iniset_solidat(6, blk, solid, ierr);
        for (auto* g : {&fv.gmx, &fv.gmy, &fv.gmz}) {
            g->resize(blk.extended_box(), 0.0); // every face closed: all solid
        }
        work.fit(blk, implicit, fv, iobs.cview(), tb);
        icelhp.resize({ut::Extent{1, mz}}, 0);
        lhypln.resize({ut::Extent{1, mz + 2}, ut::Extent{1, 2}}, 0);
        ut::sld_list_hypln(ut::BlockExtents{1, 1, mz, 0, 0, 2}, 1, iobs.cview(), icelhp.view(),
                           lhypln.view());
        rc.dtlim.fill(0.0);
        rc.dtlim(1, 0) = 0.4;
        rc.itrbcg = 500;
        rc.epsbcg = 1e-12;
        rc.inrmbcg = 1;
    }
    double step(int intstp, double dt, int iunlog) {
        const ut::SldStepContext ctx{rc,  0.0, double(mz), 0,   tb,
                                     rad, pd,  indcmm,     dc1, {iunlog, iunlog}};
        int ierr = -1;
        ut::sld_cltsld(blk, intstp, dt, iobs.cview(), ut::hyperplane_column(lhypln.cview(), 2),
                       icelhp.cview(), gx.cview(), gx.cview(), gz.cview(), solid, work, ctx, ierr);
        EXPECT_EQ(ierr, 0);
        return dt;
    }
    // Largest deviation from the erf solution at time t, relative to the step ts - t0.
    double deviation(double t) const {
        const double alpha = lambda / (rho * cp);
        double worst = 0.0;
        for (int k = 1; k <= mz; ++k) {
            const double x = (wall_below ? k - 0.5 : mz - k + 0.5) * dz;
            const double exact = ts + (t0 - ts) * std::erf(x / (2.0 * std::sqrt(alpha * t)));
            worst = std::max(worst, std::abs(solid.tsld(1, 1, k) - exact) / (ts - t0));
        }
        return worst;
    }
};

// The explicit step size is the stability limit of the solid: dtsafe dz^2 / alpha.
TEST(SolidConduction, SemiInfiniteSolidExplicit) {
    Column c(false);
    double dt = 1.0e6;
    ut::sld_prep_step(c.blk, 1, c.gx.cview(), c.gx.cview(), c.gz.cview(), c.iobs.cview(), dt,
                      c.solid, c.work, c.rc, c.pd);
    EXPECT_DOUBLE_EQ(dt, 0.4 * c.dz * c.dz / 1.0e-6);
    // Implicit: no limit.
    double dt_implicit = 1.0e6;
    ut::sld_prep_step(c.blk, -1, c.gx.cview(), c.gx.cview(), c.gz.cview(), c.iobs.cview(),
                      dt_implicit, c.solid, c.work, c.rc, c.pd);
    EXPECT_EQ(dt_implicit, 1.0e6);
    double time = 0.0;
    while (time < 1999.0) {
        time += c.step(1, dt, 6);
    }
    EXPECT_LT(c.deviation(time), 0.01);
    EXPECT_GT(c.solid.tsld(1, 1, c.mz), 340.0);
    EXPECT_EQ(c.solid.tsld(1, 1, 1), 300.0); // the heat has not reached the bottom
}

TEST(SolidConduction, SemiInfiniteSolidImplicit) {
    Column c(true);
    // The implicit time step is dtmax of the temperature pair; its safety factor relaxes the
    // diagonal by 1 + 1/dtsafe, which a large dtsafe keeps close to the backward-Euler step.
    c.rc.dtlim(1, 3) = 1.0e4;
    c.rc.dtlim(2, 3) = 10.0;
    uttest::CaseDir d("");
    std::string why;
    ASSERT_EQ(ut::io().open(33,
                            {(d / "log").string(), ut::Form::formatted, ut::Status::replace,
                             ut::Action::write},
                            why),
              ut::OpenResult::opened);
    double time = 0.0;
    for (int n = 0; n < 200; ++n) {
        time += c.step(-1, 1.0e6, 33); // the step passed in is not used
    }
    ut::io().close(33);
    EXPECT_DOUBLE_EQ(time, 2.0e8); // (the return value is the dt passed)
    EXPECT_LT(c.deviation(2000.0), 0.01);
    const Lines log = uttest::read_lines(d / "log");
    ASSERT_EQ(log.size(), 200U);
    EXPECT_EQ(log[0].rfind("*** bcg : iterations=", 0), 0U);
    EXPECT_NE(log[0].find(" / L2 r.&a. error="), std::string::npos);
    EXPECT_NE(log[0].find(" / return code=    0"), std::string::npos);
}

// The same solid turned upside down, its wall on the bottom face 0 with the air below it, in
// both schemes: every cell follows the mirror image of the column walled on its top face. The
// implicit matrix couples the bottom cell to its wall surface over half the cell, as the top
// cell of the upright column.
TEST(SolidConduction, WallOnTheLowerFaceMirrorsTheWallOnTheUpperFace) {
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        Column up(implicit);
        Column down(implicit, 1, up.mz, true);
        double time = 0.0;
        for (Column* c : {&up, &down}) {
            // A relaxed implicit diagonal (dtsafe 1) and a step of 10 s: a transient far from
            // backward Euler, which the two columns must still share.
            c->rc.dtlim(1, 3) = 1.0;
            c->rc.dtlim(2, 3) = 10.0;
            time = 0.0;
            const double dt = implicit ? 10.0 : 4.0;
            while (time < 1999.0) {
                time += c->step(implicit ? -1 : 1, dt, 6);
            }
        }
        EXPECT_GT(up.solid.tsld(1, 1, up.mz), 320.0);
        for (int k = 1; k <= up.mz; ++k) {
            ASSERT_NEAR(down.solid.tsld(1, 1, k), up.solid.tsld(1, 1, up.mz + 1 - k),
                        1e-9 * (up.ts - up.t0))
                << k;
        }
        if (!implicit) {
            EXPECT_LT(down.deviation(time), 0.01);
        }
    }
}

// One implicit step of two solid cells walled on top, against the 2 x 2 system written out:
// (cap + (1 + 1/s3) sum C/dz) dT - sum (C/dz) dT_neighbour = Q, with C = lambda/dz between
// the cells and towards the adiabatic ghost cell below, 2 lambda/dz towards the wall surface,
// and Q the heat the top cell gains from its surface at ts. The factor 1 + 1/s3 of the
// diagonal is seen at several safety factors s3.
TEST(SolidConduction, ImplicitDiagonalIsRelaxedByOnePlusOneOverDtsafe) {
    for (const double s3 : {0.5, 2.0, 1.0e4}) {
        SCOPED_TRACE(s3);
        Column c(true, 1, 2);
        const double dtmax = 10.0;
        c.rc.dtlim(1, 3) = s3;
        c.rc.dtlim(2, 3) = dtmax;
        c.step(-1, 1.0, 6);
        const double cap = c.rho * c.cp / dtmax;
        const double link = c.lambda / c.dz / c.dz;       // C / dz between two cells
        const double wall = 2.0 * c.lambda / c.dz / c.dz; // C / dz to the wall surface
        const double f = 1.0 + 1.0 / s3;
        const double d1 = cap + f * (link + link);
        const double d2 = cap + f * (link + wall);
        const double q2 = wall * (c.ts - c.t0);
        const double dt2 = q2 * d1 / (d1 * d2 - link * link);
        const double dt1 = link * dt2 / d1;
        EXPECT_NEAR(c.solid.tsld(1, 1, 1) - c.t0, dt1, 1e-9 * dt1);
        EXPECT_NEAR(c.solid.tsld(1, 1, 2) - c.t0, dt2, 1e-9 * dt2);
    }
}

// A wall of zero flux (flag 2) without a radiative surface is adiabatic for the solid in both
// schemes; the model off touches nothing.
TEST(SolidConduction, AdiabaticWallAndModelOff) {
    for (const bool implicit : {false, true}) {
        Column c(implicit, 2);
        c.rc.dtlim(1, 3) = 0.5;
        c.rc.dtlim(2, 3) = 100.0;
        for (int n = 0; n < 3; ++n) {
            c.step(implicit ? -1 : 1, 10.0, 6);
        }
        for (int k = 1; k <= c.mz; ++k) {
            ASSERT_EQ(c.solid.tsld(1, 1, k), 300.0) << k;
        }
    }
    Column c(false);
    c.solid.calsld = false;
    double dt = 5.0;
    ut::sld_prep_step(c.blk, 1, c.gx.cview(), c.gx.cview(), c.gz.cview(), c.iobs.cview(), dt,
                      c.solid, c.work, c.rc, c.pd);
    EXPECT_EQ(dt, 5.0);
    c.step(1, 5.0, 6);
    EXPECT_EQ(c.solid.tsld(1, 1, c.mz), 300.0);
}

// Wall sides of a face: the region temperature where the region prescribes one, else the
// radiosity model's surface temperature of that side where it is positive, else none.
TEST(SolidConduction, WallFaceTemperatureOfTheRegionOrTheRadiosityModel) {
    Column c(false, 4);
    c.tb.tbnd(1) = 0.0; // computed by the radiosity model
    // A radiosity model holding the top face (the air above it: side component 2) at 320 K.
    c.rad.nbsrf = 1;
    c.rad.nbsrfdm = 1;
    c.rad.ijkbsrf.resize({ut::Extent{1, 3}, ut::Extent{1, 1}}, 0);
    c.rad.ijkbsrf(1, 1) = 1, c.rad.ijkbsrf(2, 1) = 1, c.rad.ijkbsrf(3, 1) = c.mz;
    c.rad.tbsrf.resize({ut::Extent{1, 1}}, 320.0);
    c.rad.ipbsrf(1, 2, 3) = 0, c.rad.ipbsrf(2, 2, 3) = 0, c.rad.ipbsrf(3, 2, 3) = 1;
    ut::Array<double, 3> q(c.blk.extended_box(), 0.0);
    ut::sld_wall_coupl(c.blk, c.gx.cview(), c.gx.cview(), c.gz.cview(), c.solid.tsld.cview(),
                       c.solid.rmdsld.cview(), c.work.fx.cview(), c.work.fy.cview(),
                       c.work.fz.cview(), q.view(), c.tb, c.rad, c.work.coupl);
    // Gain of the top cell through half a cell: 2 lambda (320 - 300) / dz, per its volume.
    EXPECT_DOUBLE_EQ(q(1, 1, c.mz), 2.0 * 1.0 * 20.0 / c.dz / c.dz);
    EXPECT_EQ(q(1, 1, c.mz - 1), 0.0);
    // No radiative surface: adiabatic.
    c.rad.tbsrf(1) = -1.0e20;
    q.fill(0.0);
    ut::sld_wall_coupl(c.blk, c.gx.cview(), c.gx.cview(), c.gz.cview(), c.solid.tsld.cview(),
                       c.solid.rmdsld.cview(), c.work.fx.cview(), c.work.fy.cview(),
                       c.work.fz.cview(), q.view(), c.tb, c.rad, c.work.coupl);
    EXPECT_EQ(q(1, 1, c.mz), 0.0);
}

} // namespace
