#include "transport/k3d_cldvdt.hpp"

#include "geometry/k3d_set_molprp.hpp"
#include "mass_flux_box.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "support/bits.hpp"
#include "support/case_dir.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace steps = ut::k3d_cldvdt_steps;

// One block of the flow run with every field the predictor reads: all faces open, no regions,
// density 1 at both levels, pressure, velocity and gravity 0, unless a test sets them.
struct Predictor {
    int mx, my, mz, ngx, ngy, ngz;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<int, 3> iobs;
    ut::Array<int, 2> lhypln;
    ut::Array<int, 1> icelhp;
    ut::Array<double, 4> r, ak, dqdt;
    ut::Array<double, 3> pr, amu, rmut, ru, rv, rw;
    ut::RunControl rc;
    ut::KeConstants ke;
    ut::k3d_module_fv::FvData fv;
    ut::k3d_module_slits::SlitsData slits;
    ut::BoundaryTable tb{4};
    ut::nlk_module_data::NlkData nlk;
    ut::mkc_module_data::MkcData mkc;
    ut::k3d_module_resid::ResidData resid;
    ut::k3d_module_rsdprf::RsdprfData rsdprf;
    ut::ProcessData pd{};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::CldvdtWork work;
    ut::ImdqdtWork imd;
    ut::k3d_module_dc1::CellLists dc1;
    ut::kkk_module_unstdy::TmprlState tmprl;
    int ifcro = 0;
    int lunstdy = 0;

    Predictor(int nx, int ny, int nz, double width_x = 1.0, double width_y = 1.0,
              double width_z = 1.0)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0),
          xgrd(table(nx)), ygrd(table(ny)), zgrd(table(nz)), iobs(box(), 1),
          lhypln({ut::Extent{1, nx + ny + nz}, ut::Extent{1, 2}}, 0),
          icelhp({ut::Extent{1, nx * ny * nz}}, 0), r(box(2), 1.0), ak(box(3), 0.0),
          dqdt(box(3), 0.0), pr(box(), 0.0), amu(box(), 0.0), rmut(box(), 0.0), ru(box(), 0.0),
          rv(box(), 0.0), rw(box(), 0.0), work(ut::BlockExtents{nx, ny, nz, ngx, ngy, ngz}) {
        uttest::FlowBox::set_widths(xgrd, [&](int) { return width_x; });
        uttest::FlowBox::set_widths(ygrd, [&](int) { return width_y; });
        uttest::FlowBox::set_widths(zgrd, [&](int) { return width_z; });
        ut::k3d_prep_kecnst(ke);
        ut::k3d_module_fv::allocate_fields(fv, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
        slits.islt.resize(box(), 1);
        slits.jslt.resize(box(), 1);
        slits.kslt.resize(box(), 1);
        nlk.snlk.resize(box(6), 0.0);
        nlk.fnlk.resize(box(), 1.0);
        rc.dtlim(2, 2) = 0.5;
        rc.acrkv = 0.0;
    }

    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> box(int nc) const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(nc);
    }
    static ut::Array<double, 2> table(int n) {
        return ut::Array<double, 2>({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    }

    ut::CldvdtContext context(int iunmsg) {
        ut::CldvdtContext ctx{rc,  ke,  ifcro, lunstdy, tmprl, fv,     slits, tb,
                              nlk, mkc, resid, rsdprf,  pd,    indcmm, iunmsg};
        ctx.imd = &imd;
        ctx.ncellf = mx * my * mz;
        ctx.dc1 = &dc1;
        ctx.iunlog = iunmsg;
        return ctx;
    }
    // Hyperplane lists of the cell flags, as the input phase builds them.
    void build_lists() {
        ut::sld_list_hypln(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                           std::min({mx * my, my * mz, mz * mx}), iobs.cview(), icelhp.view(),
                           lhypln.view());
    }

    steps::Fields fields(int intstp) {
        return {ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                intstp,
                iobs.cview(),
                lhypln.cview(),
                icelhp.cview(),
                xgrd.cview(),
                ygrd.cview(),
                zgrd.cview(),
                r.cview(),
                pr.cview(),
                amu.cview(),
                rmut.cview(),
                ak.cview(),
                ru.view(),
                rv.view(),
                rw.view(),
                dqdt.view()};
    }

    void step(int intstp, double dt, int iunmsg, int& ierr) {
        ut::CldvdtContext ctx = context(iunmsg);
        ut::k3d_cldvdt(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, intstp, dt, iobs.cview(),
                       lhypln.cview(), icelhp.cview(), xgrd.cview(), ygrd.cview(), zgrd.cview(),
                       r.cview(), pr.cview(), amu.cview(), rmut.cview(), ak.cview(), ru.view(),
                       rv.view(), rw.view(), dqdt.view(), work, ctx, ierr);
    }

    // Adds a plane region (box of face indices, side) with the flags ip, iv and velocity v.
    void add_plane(std::array<int, 7> ind, int ip, int iv, std::array<double, 3> v) {
        const int b = ++tb.nbnd;
        for (int n = 0; n < 7; ++n) {
            tb.indbnd(n + 1, b) = ind[n];
        }
        const std::array<int, 5> knd{ip, iv, 1, 1, 1};
        for (int n = 0; n < 5; ++n) {
            tb.kndbnd(n + 1, b) = knd[n];
        }
        for (int n = 0; n < 3; ++n) {
            tb.vbnd(n + 1, b) = v[n];
        }
    }
};

class MomentumPredictor : public uttest::LogFileTest {};

// Plane Couette flow between a wall at rest (z = 0) and a wall moving along the periodic y
// direction at the top (16 cells, height 1, speed 0.8, viscosity 0.05, density 1).
struct Couette {
    static constexpr int mz = 16;
    static constexpr double height = 1.0;
    static constexpr double speed = 0.8;
    static constexpr double nu = 0.05;
    static constexpr double dz = height / mz;
    Predictor p{1, 2, mz, 0.25, 0.25, height / mz};

    Couette() {
        p.tb.bcdom = {2, 2, 1, 1, 0, 0};
        p.add_plane({0, 1, 0, 2, 0, 0, 1}, 2, 1, {0.0, 0.0, 0.0});
        p.add_plane({0, 1, 0, 2, mz, mz, -1}, 2, 1, {0.0, speed, 0.0});
        p.rc.lvisc = 1;
        // The wall planes block the normal flux of their faces, as the slit builder marks them.
        for (int j = p.slits.kslt.lbound(1); j <= p.slits.kslt.ubound(1); ++j) {
            p.slits.kslt(1, j, 0) = 0;
            p.slits.kslt(1, j, mz) = 0;
        }
        // Molecular viscosity of a gas of constant viscosity, through the property routine.
        ut::SpeciesData sp;
        sp.lsuth = 0;
        sp.amu0 = nu;
        sp.prlmnr = 0.7;
        sp.sclmnr = 0.7;
        sp.wm(1) = 0.029;
        sp.acpk(1, 1) = 1000.0;
        ut::Array<double, 3> t(p.box(), 300.0);
        ut::Array<double, 4> ys(p.box(1), 1.0);
        ut::Array<double, 3> alam(p.box(), 0.0);
        ut::Array<double, 4> adfs(p.box(1), 0.0);
        ut::Array<double, 4> acps(p.box(1), 0.0);
        ut::k3d_set_molprp(ut::BlockExtents{p.mx, p.my, p.mz, p.ngx, p.ngy, p.ngz}, 1, t.cview(),
                           ys.cview(), p.amu.view(), alam.view(), adfs.view(), acps.view(), sp,
                           p.tb.bcdom, p.pd, p.indcmm);
        p.build_lists();
    }

    // Steps until no face velocity changes by more than 1e-10; returns the number of steps.
    int run_to_steady(int intstp, double dt, int iunmsg) {
        double change = 1.0;
        int steps_run = 0;
        for (; steps_run < 20000 && change > 1e-10; ++steps_run) {
            const ut::Array<double, 3> before = p.rv;
            int ierr = -1;
            p.step(intstp, dt, iunmsg, ierr);
            EXPECT_EQ(ierr, 0);
            if (ierr != 0) {
                break;
            }
            change = 0.0;
            for (int k = 1; k <= mz; ++k) {
                change = std::max(change, std::abs(p.rv(1, 2, k) - before(1, 2, k)));
            }
        }
        EXPECT_LT(change, 1e-10) << steps_run;
        return steps_run;
    }

    void expect_linear_profile(double tolerance) const {
        for (int k = 1; k <= mz; ++k) {
            const double z = p.zgrd(k, 2);
            for (int j = 1; j <= p.my; ++j) {
                EXPECT_NEAR(p.rv(1, j, k), speed * z / height, tolerance) << "k=" << k;
                EXPECT_EQ(p.ru(1, j, k), 0.0);
            }
        }
        // No flow through the walls, and none across the channel (the implicit solves of the
        // z momentum leave round-off there).
        for (int k = 0; k <= mz; ++k) {
            EXPECT_NEAR(p.rw(1, 2, k), 0.0, 1e-12 * speed) << k;
        }
        EXPECT_EQ(p.rw(1, 2, 0), 0.0);
        EXPECT_EQ(p.rw(1, 2, mz), 0.0);
    }
};

// The viscous term alone must reach the linear velocity profile.
// The explicit method runs on work created without the storage of the implicit method.
TEST_F(MomentumPredictor, PlaneCouetteFlowReachesTheLinearProfile) {
    Couette c;
    c.p.work =
        ut::CldvdtWork(ut::BlockExtents{c.p.mx, c.p.my, c.p.mz, c.p.ngx, c.p.ngy, c.p.ngz}, false);
    for (const auto* a : {&c.p.work.ax, &c.p.work.ay, &c.p.work.az, &c.p.work.va, &c.p.work.vb,
                          &c.p.work.one, &c.p.work.dg}) {
        EXPECT_EQ(a->size(), 0u);
    }
    // Explicit step well inside the diffusion limit dz^2 / (2 nu).
    const double dt = 0.45 * Couette::dz * Couette::dz / Couette::nu;
    c.run_to_steady(1, dt, log_unit);
    c.expect_linear_profile(0.01 * Couette::speed);
    // The coefficient for the pressure correction is the step on every entry.
    for (const double v : c.p.dqdt.flat()) {
        ASSERT_EQ(v, dt);
    }
    EXPECT_TRUE(log_lines().empty());
}

// The implicit operator with a step ten times the explicit limit reaches the profile of the
// explicit method within 0.5 % of the wall speed; every step solves the y momentum (the only
// direction with ghost cells besides z, whose momentum stays 0) and z, each with its line.
TEST_F(MomentumPredictor, ImplicitCouetteFlowWithTenTimesTheExplicitStep) {
    Couette explicit_run;
    explicit_run.run_to_steady(1, 0.45 * Couette::dz * Couette::dz / Couette::nu, log_unit);

    Couette c;
    c.p.rc.dtlim(1, 2) = 1.0;
    c.p.rc.dtlim(2, 2) = 10.0 * Couette::dz * Couette::dz / (2.0 * Couette::nu);
    c.p.rc.itrbcg = 200;
    c.p.rc.epsbcg = 1.0e-12;
    c.p.rc.inrmbcg = 1;
    const int steps = c.run_to_steady(-1, 0.0, log_unit);
    EXPECT_EQ(c.p.work.dtv, c.p.rc.dtlim(2, 2));
    for (int k = 1; k <= Couette::mz; ++k) {
        EXPECT_NEAR(c.p.rv(1, 1, k), explicit_run.p.rv(1, 1, k), 0.005 * Couette::speed) << k;
    }
    c.expect_linear_profile(0.01 * Couette::speed);
    const auto lines = log_lines();
    std::size_t solves = 0;
    for (const auto& l : lines) {
        if (l.rfind("*** bcg : iterations=", 0) == 0) {
            ++solves;
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(solves, 2u * static_cast<std::size_t>(steps));
}

// A gas at rest with a uniform pressure and its density equal to the ambient one feels no
// force: every momentum stays exactly 0, with gravity, Coriolis and viscosity on, on grids
// with one-cell directions too.
TEST_F(MomentumPredictor, GasAtRestStaysAtRest) {
    struct Size {
        int mx, my, mz;
    };
    for (const Size s : {Size{3, 4, 5}, Size{1, 4, 3}, Size{3, 1, 4}, Size{4, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << s.mx << "x" << s.my << "x" << s.mz);
        Predictor p(s.mx, s.my, s.mz, 0.7, 1.3, 0.4);
        p.tb.bcdom = {2, 2, 1, 1, 2, 2};
        p.rc.lvisc = 1;
        p.rc.gz = -9.8;
        p.rc.ramb = 1.2;
        p.r.fill(1.2);
        p.pr.fill(101325.0);
        p.amu.fill(1.8e-5);
        p.ifcro = 1;
        for (int n = 0; n < 3; ++n) {
            int ierr = -1;
            p.step(2, 0.25, log_unit, ierr);
            ASSERT_EQ(ierr, 0);
        }
        for (const auto* m : {&p.ru, &p.rv, &p.rw}) {
            for (const double v : m->flat()) {
                ASSERT_EQ(v, 0.0);
            }
        }
        for (const double v : p.dqdt.flat()) {
            ASSERT_EQ(v, 0.25);
        }
        EXPECT_EQ(p.work.ldirv, (std::array<int, 3>{s.mx > 1, s.my > 1, s.mz > 1}));
    }
}

// The unsteady term of the hourly mode, with the term budget off: a gas at rest whose stored
// state moves, density 1 at both levels and nothing else acting. The term adds
// open fraction x (stored - current momentum) / dt, the diagonal is open fraction x face
// density / dt, so one explicit step takes every interior face momentum to the stored one
// (the faces of the symmetric domain faces keep no normal flow). With the mode off the gas
// stays at rest.
TEST_F(MomentumPredictor, UnsteadyTermOfTheHourlyModeActsWithoutTheTermBudget) {
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        Predictor p(3, 4, 5);
        p.tb.bcdom = {2, 2, 1, 1, 2, 2};
        p.lunstdy = mode;
        const ut::BlockExtents blk{p.mx, p.my, p.mz, p.ngx, p.ngy, p.ngz};
        const ut::Array<double, 3> t(p.box(), 300.0);
        const ut::Array<double, 4> ys(p.box(1), 1.0);
        p.ru.fill(0.25);
        p.rv.fill(-0.5);
        p.rw.fill(0.125);
        ut::kkk_module_unstdy::unst_alloc_tmprl(1, blk, 1, t.cview(), ys.cview(), p.ru.cview(),
                                                p.rv.cview(), p.rw.cview(), p.ak.cview(), p.tmprl);
        p.ru.fill(0.0);
        p.rv.fill(0.0);
        p.rw.fill(0.0);
        int ierr = -1;
        p.step(1, 0.5, log_unit, ierr);
        ASSERT_EQ(ierr, 0);
        const double on = mode == 1 ? 1.0 : 0.0;
        for (int k = 1; k <= p.mz; ++k) {
            for (int j = 1; j <= p.my; ++j) {
                for (int i = 1; i <= p.mx; ++i) {
                    ASSERT_EQ(p.ru(i, j, k), i < p.mx ? on * 0.25 : 0.0) << i << j << k;
                    ASSERT_EQ(p.rv(i, j, k), on * -0.5) << i << j << k;
                    ASSERT_EQ(p.rw(i, j, k), k < p.mz ? on * 0.125 : 0.0) << i << j << k;
                }
            }
        }
    }
}

// A face whose diagonal is 0 (closed, no drag or wall term) gets a zero increment, whatever
// its right-hand side; the other faces get the quotient.
TEST_F(MomentumPredictor, ZeroDiagonalGivesZeroIncrement) {
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        Predictor p(3, 2, 4);
        ut::CldvdtContext ctx = p.context(log_unit);
        const auto f = p.fields(1);
        steps::prepare(f, 0.1, p.work, ctx);
        p.work.rhsv.fill(3.0);
        p.dqdt.fill(2.0);
        p.dqdt(2, 1, 3, c) = 0.0;
        int ierr = -1;
        steps::sub04(f, p.work, ctx, ierr);
        ASSERT_EQ(ierr, 0);
        for (int cc = 1; cc <= 3; ++cc) {
            for (int k = 1; k <= p.mz; ++k) {
                for (int j = 1; j <= p.my; ++j) {
                    for (int i = 1; i <= p.mx; ++i) {
                        const bool closed = cc == c && i == 2 && j == 1 && k == 3;
                        ASSERT_EQ(p.work.rhsv(i, j, k, cc), closed ? 0.0 : 1.5);
                    }
                }
            }
        }
    }
}

// Through the whole predictor: a face closed in the fractions under a pressure gradient keeps
// its momentum and every value stays finite; an open face takes dt x the pressure drop over
// the centre distance. The gradient runs along each direction in turn (cells of different
// widths per direction).
TEST_F(MomentumPredictor, ClosedFaceUnderPressureGradientKeepsItsMomentum) {
    const double widths[3] = {1.0, 0.5, 2.0};
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        Predictor p(3, 4, 4, widths[0], widths[1], widths[2]);
        p.tb.bcdom = {2, 2, 1, 1, 2, 2};
        p.rc.lvisc = 1;
        p.amu.fill(0.01);
        for (int k = p.pr.lbound(2); k <= p.pr.ubound(2); ++k) {
            for (int j = p.pr.lbound(1); j <= p.pr.ubound(1); ++j) {
                for (int i = p.pr.lbound(0); i <= p.pr.ubound(0); ++i) {
                    const int along[3] = {i, j, k};
                    p.pr(i, j, k) = -2.0 * along[d];
                }
            }
        }
        ut::Array<double, 3>* const gm[3] = {&p.fv.gmx, &p.fv.gmy, &p.fv.gmz};
        const ut::Array<double, 3>* const m[3] = {&p.ru, &p.rv, &p.rw};
        (*gm[d])(1, 2, 2) = 0.0;
        int ierr = -1;
        p.step(1, 0.1, log_unit, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ((*m[d])(1, 2, 2), 0.0);
        // An open interior face.
        EXPECT_DOUBLE_EQ((*m[d])(1, 3, 3), 0.1 * 2.0 / widths[d]);
        for (const auto* mm : {&p.ru, &p.rv, &p.rw}) {
            for (const double v : mm->flat()) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}

// Buoyancy and Coriolis enter the cell body force as force per unit volume.
TEST_F(MomentumPredictor, BodyForceOfBuoyancyAndCoriolis) {
    struct Case {
        int ifcro;
        double r1, gz, u, v;
        double fx, fy, fz;
    };
    const double f = ut::coriolis_parameter;
    const Case cases[] = {
        {1, 1.0, 0.0, 0.0, 1.0, f, 0.0, 0.0},
        {1, 1.0, 0.0, 2.0, 0.0, 0.0, -2.0 * f, 0.0},
        {0, 1.0, 0.0, 2.0, 1.0, 0.0, 0.0, 0.0},
        {0, 1.5, -10.0, 0.0, 0.0, 0.0, 0.0, -5.0},
    };
    for (const Case& c : cases) {
        Predictor p(3, 3, 3);
        p.tb.bcdom = {2, 2, 1, 1, 2, 2};
        p.ifcro = c.ifcro;
        p.rc.gz = c.gz;
        p.rc.ramb = 1.0;
        for (int k = p.r.lbound(2); k <= p.r.ubound(2); ++k) {
            for (int j = p.r.lbound(1); j <= p.r.ubound(1); ++j) {
                for (int i = p.r.lbound(0); i <= p.r.ubound(0); ++i) {
                    p.r(i, j, k, 1) = c.r1;
                }
            }
        }
        p.ru.fill(c.u);
        p.rv.fill(c.v);
        ut::CldvdtContext ctx = p.context(log_unit);
        const auto fl = p.fields(1);
        steps::prepare(fl, 0.1, p.work, ctx);
        int ierr = -1;
        steps::sub01(fl, p.work, ctx, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(p.work.wrkv(2, 2, 2, 1), c.fx);
        EXPECT_DOUBLE_EQ(p.work.wrkv(2, 2, 2, 2), c.fy);
        EXPECT_DOUBLE_EQ(p.work.wrkv(2, 2, 2, 3), c.fz);
        // Diagonal: density x open fraction x (1/dt + 2f ifcro) horizontally, 1/dt vertically.
        EXPECT_DOUBLE_EQ(p.dqdt(2, 2, 2, 1), 10.0 + 2.0 * f * c.ifcro);
        EXPECT_DOUBLE_EQ(p.dqdt(2, 2, 2, 3), 10.0);
    }
}

// A solve that does not converge within its limit ends the predictor with the operator's
// messages and the trailer chain, leaving the momenta as they were; the implicit step is the
// largest momentum step of the run control.
TEST_F(MomentumPredictor, ImplicitSolveThatDoesNotConvergeFails) {
    Couette c;
    c.p.ru.fill(0.0);
    c.p.rv.fill(0.3);
    c.p.rc.dtlim(1, 2) = 1.0;
    c.p.rc.itrbcg = 1;
    c.p.rc.epsbcg = 1.0e-30;
    c.p.rc.inrmbcg = 1;
    int ierr = -1;
    c.p.step(-1, 0.01, log_unit, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(c.p.work.dtv, 0.5);
    for (const double v : c.p.rv.flat()) {
        ASSERT_EQ(v, 0.3);
    }
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("*** bcg : iterations=         2 / L2 r.&a. error=", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("/ return code=    1"), std::string::npos) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{" ### error : bcgstb (k3d_imdqdt)", " not converged",
                                        " (k3d_imdqdt)", " (sub04)", " (k3d_cldvdt)"}));
}

// The mass fluxes at the faces of the staggered control volumes of component c: the normal
// component is the plain mean of the two faces the volume joins, the other two the means
// weighted by the widths of the two cells along c (stretched cells, open fractions that vary).
TEST_F(MomentumPredictor, StaggeredControlVolumeFluxesAreWidthWeightedMeans) {
    Predictor p(4, 3, 5);
    uttest::FlowBox::set_widths(p.xgrd, [](int i) { return 0.5 + 0.25 * (i + 2); });
    uttest::FlowBox::set_widths(p.ygrd, [](int j) { return 2.0 - 0.25 * (j + 2); });
    uttest::FlowBox::set_widths(p.zgrd, [](int k) { return 1.0 + 0.5 * ((k + 4) % 3); });
    const auto cells = p.box();
    for (int k = cells[2].lo; k <= cells[2].hi; ++k) {
        for (int j = cells[1].lo; j <= cells[1].hi; ++j) {
            for (int i = cells[0].lo; i <= cells[0].hi; ++i) {
                const double s = i + 2.0 * j + 3.0 * k;
                p.ru(i, j, k) = std::sin(s);
                p.rv(i, j, k) = std::cos(0.5 * s);
                p.rw(i, j, k) = std::sin(0.3 * s) + 0.1;
                p.fv.gmx(i, j, k) = 0.75 + 0.25 * std::cos(s);
                p.fv.gmy(i, j, k) = 0.5 + 0.25 * std::sin(s);
                p.fv.gmz(i, j, k) = 1.0 - 0.125 * ((i + j + k) % 3);
            }
        }
    }
    ut::CldvdtContext ctx = p.context(log_unit);
    const auto f = p.fields(1);
    const ut::Array<double, 2>* const grid[3] = {&p.xgrd, &p.ygrd, &p.zgrd};
    const ut::Array<double, 3>* const gm[3] = {&p.fv.gmx, &p.fv.gmy, &p.fv.gmz};
    const ut::Array<double, 3>* const m[3] = {&p.ru, &p.rv, &p.rw};
    const ut::Array<double, 4>* const fs[3] = {&p.work.fsx, &p.work.fsy, &p.work.fsz};
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        steps::facevel(c, f, p.work, ctx);
        const std::array<int, 3> hi{p.mx, p.my, p.mz};
        std::array<int, 3> lo{cells[0].lo, cells[1].lo, cells[2].lo};
        std::array<int, 3> top{cells[0].hi, cells[1].hi, cells[2].hi};
        lo[c - 1] = 0;
        top[c - 1] = hi[c - 1];
        for (int k = lo[2]; k <= top[2]; ++k) {
            for (int j = lo[1]; j <= top[1]; ++j) {
                for (int i = lo[0]; i <= top[0]; ++i) {
                    const std::array<int, 3> at{i, j, k};
                    std::array<int, 3> next = at;
                    ++next[c - 1];
                    const double w0 = (*grid[c - 1])(at[c - 1], 3);
                    const double w1 = (*grid[c - 1])(next[c - 1], 3);
                    for (int d = 0; d < 3; ++d) {
                        const double f0 = (*gm[d])(i, j, k) * (*m[d])(i, j, k);
                        const double f1 = (*gm[d])(next[0], next[1], next[2]) *
                                          (*m[d])(next[0], next[1], next[2]);
                        const double expected =
                            d == c - 1 ? 0.5 * (f0 + f1) : (f0 * w0 + f1 * w1) / (w0 + w1);
                        ASSERT_DOUBLE_EQ((*fs[d])(i, j, k, 1), expected)
                            << d << " at " << i << " " << j << " " << k;
                    }
                }
            }
        }
    }
}

// The local maximum over the cell and its neighbours along the directions with ghost cells.
TEST_F(MomentumPredictor, LocalMaximumOverTheCross) {
    Predictor p(3, 1, 3);
    const auto f = p.fields(1);
    ut::Array<double, 3> a(p.box(), 0.0), b(p.box(), -1.0), c(p.box(), -1.0);
    a(2, 1, 2) = 5.0;
    a(1, 1, 1) = 7.0;
    steps::locmax(f, {1, 0, 1}, a.cview(), b.view(), c.view());
    EXPECT_EQ(b(1, 1, 2), 7.0); // (1, 1, 1) lies in its cross
    EXPECT_EQ(b(3, 1, 2), 5.0);
    EXPECT_EQ(b(2, 1, 1), 7.0);
    EXPECT_EQ(b(2, 1, 3), 5.0);
    EXPECT_EQ(b(1, 1, 3), 0.0); // diagonal neighbours are not in the cross
    EXPECT_EQ(b(3, 1, 3), 0.0);
    EXPECT_EQ(b(2, 1, 2), 5.0);
    for (std::size_t n = 0; n < b.size(); ++n) {
        ASSERT_EQ(b.flat()[n], c.flat()[n]);
    }
}

} // namespace

namespace {

// Every work array of the predictor set to a value that no step may read before writing it:
// a quiet NaN for the numbers, 7 for the slit masks.
void fill_with_garbage(ut::CldvdtWork& w) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto* a : {&w.wrkv,         &w.rhsv,
                    &w.gmv,          &w.uvwc,
                    &w.rfv,          &w.pgv,
                    &w.snorm,        &w.fwall,
                    &w.fsx,          &w.fsy,
                    &w.fsz,          &w.amf,
                    &w.snf,          &w.fmf,
                    &w.viscous.txyu, &w.viscous.txyv,
                    &w.viscous.tyzv, &w.viscous.tyzw,
                    &w.viscous.txzu, &w.viscous.txzw,
                    &w.viscous.wstr, &w.advection.slope_difference}) {
        a->fill(nan);
    }
    for (auto* a : {&w.uf, &w.vf, &w.wf, &w.mu, &w.ax, &w.ay, &w.az, &w.va, &w.vb, &w.one, &w.dg,
                    &w.viscous.sxx, &w.viscous.syy, &w.viscous.szz}) {
        a->fill(nan);
    }
    for (auto* tables : {&w.xgrdv, &w.ygrdv, &w.zgrdv}) {
        for (auto& t : *tables) {
            t.fill(nan);
        }
    }
    w.lstpfx.fill(nan);
    w.advection.face_transport.fill(nan);
    for (auto* a : {&w.isx, &w.isy, &w.isz}) {
        a->fill(7);
    }
}

// A predictor with every term of the explicit method at work: varied momenta, pressures,
// densities and viscosities, gravity and Coriolis, a closed face, canopy drag and sub-grid
// surfaces in some cells (unless `plain`), a wall, a moving lid and a fixed-pressure outlet.
void set_up_busy_flow(Predictor& p, bool plain = false) {
    p.tb.bcdom = {2, 2, 2, 2, 2, 2};
    p.rc.lvisc = 1;
    p.rc.gz = -9.8;
    p.rc.ramb = 1.2;
    p.rc.acrkv = 1.0 / 3.0;
    p.ifcro = 1;
    for (int k = p.pr.lbound(2); k <= p.pr.ubound(2); ++k) {
        for (int j = p.pr.lbound(1); j <= p.pr.ubound(1); ++j) {
            for (int i = p.pr.lbound(0); i <= p.pr.ubound(0); ++i) {
                const double s = i + 2.0 * j + 3.0 * k;
                p.ru(i, j, k) = 0.3 * std::sin(s);
                p.rv(i, j, k) = 0.2 * std::cos(1.3 * s);
                p.rw(i, j, k) = -0.25 * std::sin(0.7 * s);
                p.pr(i, j, k) = 5.0 * std::cos(0.9 * s);
                p.r(i, j, k, 1) = 1.2 + 0.01 * std::sin(0.5 * s);
                p.r(i, j, k, 2) = 1.2 + 0.01 * std::cos(0.4 * s);
                p.amu(i, j, k) = 1.8e-3 * (1.0 + 0.2 * std::sin(0.3 * s));
            }
        }
    }
    p.fv.gmx(1, 1, 1) = 0.0;
    if (!plain) {
        p.fv.adrg(2, 1, 1) = 0.4;
        p.fv.adrg(1, 1, p.mz) = 0.1;
        p.fv.swlr(2, 1, p.mz, 1) = 0.3;
        p.fv.swlr(1, 1, 1, 2) = 0.2;
    }
    const int mx = p.mx, my = p.my, mz = p.mz;
    p.add_plane({0, mx, 0, my, 0, 0, 1}, 2, 1, {0.0, 0.0, 0.0});
    p.add_plane({0, mx, 0, my, mz, mz, -1}, 2, 1, {0.5, 0.0, 0.0});
    p.add_plane({mx, mx, 0, my, 0, mz, -1}, 3, 2, {0.0, 0.0, 0.0});
}

std::vector<std::uint64_t> bits_of(const Predictor& p) {
    return uttest::bits_of(p.ru, p.rv, p.rw, p.dqdt);
}

} // namespace

// The explicit method of a laminar flow needs no storage of the implicit method, of the
// nonlinear stress, of the "mkc" factor or of the term budget's face fractions: work created
// without it holds none of it, and its steps, run from work holding garbage and without the
// nonlinear stress field, give the very bits of steps on work created as zeros with every
// model's storage (so no step reads what it has not written, and nothing reads the storage of
// a model that is off). Without canopy and sub-grid surfaces the same holds with the inputs
// of leaves, surfaces, areas and heat given back (read as zeros).
TEST_F(MomentumPredictor, LaminarStepsNeedNoStorageOfModelsThatAreOffNorClearedWork) {
    struct Size {
        int mx, my, mz;
    };
    for (const Size s : {Size{5, 4, 3}, Size{6, 1, 5}, Size{4, 3, 1}}) {
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << s.mx << "x" << s.my << "x" << s.mz << " plain " << plain);
            Predictor reference(s.mx, s.my, s.mz, 0.7, 1.3, 0.4);
            Predictor lean(s.mx, s.my, s.mz, 0.7, 1.3, 0.4);
            lean.work =
                ut::CldvdtWork(ut::BlockExtents{s.mx, s.my, s.mz, lean.ngx, lean.ngy, lean.ngz},
                               ut::CldvdtModels{false, false, false, true, false, false});
            for (const auto* a : {&lean.work.ax, &lean.work.ay, &lean.work.az, &lean.work.va,
                                  &lean.work.vb, &lean.work.one, &lean.work.dg}) {
                EXPECT_EQ(a->size(), 0u);
            }
            EXPECT_EQ(lean.work.gmv.size(), 0u);
            EXPECT_EQ(lean.work.snf.size(), 0u);
            EXPECT_EQ(lean.work.fmf.size(), 0u);
            fill_with_garbage(lean.work);
            lean.nlk.snlk = ut::Array<double, 4>();
            if (plain) {
                lean.fv.adrg = ut::Array<double, 3>();
                lean.fv.tdrg = ut::Array<double, 4>();
                lean.fv.swlr = ut::Array<double, 4>();
                lean.fv.heat = ut::Array<double, 4>();
            }
            for (Predictor* p : {&reference, &lean}) {
                set_up_busy_flow(*p, plain);
                for (int n = 0; n < 3; ++n) {
                    int ierr = -1;
                    p->step(1, 0.01, log_unit, ierr);
                    ASSERT_EQ(ierr, 0);
                }
            }
            EXPECT_TRUE(bits_of(reference) == bits_of(lean));
            // The busy flow moves.
            double speed = 0.0;
            for (const double v : reference.ru.flat()) {
                speed = std::max(speed, std::abs(v));
            }
            EXPECT_GT(speed, 0.0);
        }
    }
}
