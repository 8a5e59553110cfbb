// Closed-domain correction and the pressure solve with its report line.
#include "pressure/k3d_clslvp.hpp"

#include "common/units.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "pressure/k3d_matrix.hpp"
#include "pressure_case.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using namespace ut;

// A closed box of 3 x 2 x 2 cells of unequal widths with one solid cell, two species.
struct ClosedBox {
    static constexpr int mx = 3, my = 2, mz = 2, ng = 1, ns = 2;
    Array<double, 2> xgrd{{Extent{-1, mx + 2}, Extent{1, 4}}, 1.0};
    Array<double, 2> ygrd{{Extent{-1, my + 2}, Extent{1, 4}}, 1.0};
    Array<double, 2> zgrd{{Extent{-1, mz + 2}, Extent{1, 4}}, 1.0};
    Array<int, 3> iobs{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 1};
    Array<double, 4> ys{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(ns), 0.5};
    Array<double, 4> acps{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(ns), 1005.0};
    Array<double, 3> r{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 0.0};
    Array<double, 3> t{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 300.0};
    Array<double, 3> dpc{BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 0.0};
    SpeciesData sp;
    std::array<int, 6> bcdom{0, 0, 0, 0, 0, 0};
    ProcessData pd;
    k3d_module_indcmm::ExchangeBoxes indcmm;
    double ppref = 101325.0;

    ClosedBox() {
        const double wx[] = {1.0, 2.0, 0.5}, wy[] = {1.5, 1.0}, wz[] = {1.0, 3.0};
        for (int i = 1; i <= mx; ++i)
            xgrd(i, 3) = wx[i - 1];
        for (int j = 1; j <= my; ++j)
            ygrd(j, 3) = wy[j - 1];
        for (int k = 1; k <= mz; ++k)
            zgrd(k, 3) = wz[k - 1];
        iobs(2, 2, 1) = 0;
        sp.wm(1) = 0.029;
        sp.wm(2) = 0.018;
        for (int k = 1; k <= mz; ++k)
            for (int j = 1; j <= my; ++j)
                for (int i = 1; i <= mx; ++i) {
                    acps(i, j, k, 2) = 1850.0;
                    r(i, j, k) = ppref / (gas_constant(i, j, k) * t(i, j, k));
                }
    }
    double gas_constant(int i, int j, int k) const {
        return 8.314 * (ys(i, j, k, 1) / sp.wm(1) + ys(i, j, k, 2) / sp.wm(2));
    }
    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }
    double mass() const {
        double m = 0.0;
        for (int k = 1; k <= mz; ++k)
            for (int j = 1; j <= my; ++j)
                for (int i = 1; i <= mx; ++i)
                    if (iobs(i, j, k) >= 1)
                        m += r(i, j, k) * volume(i, j, k);
        return m;
    }
    void correct(int ipfix, double dt) {
        k3d_clslvp_cmpr(ut::BlockExtents{mx, my, mz, ng, ng, ng}, ns, ipfix, iobs.cview(), ppref,
                        dt, xgrd.cview(), ygrd.cview(), zgrd.cview(), ys.cview(), acps.cview(),
                        dpc.view(), r.view(), t.view(), sp, bcdom, pd, indcmm);
    }
};

TEST(ClslvpCmpr, HeatedClosedBoxKeepsItsMassOverManyStepsAtATenthOfASecond) {
    // Every step heats the air unevenly at the reference pressure (the density of the
    // equation of state falls); in a closed box the face fluxes balance, so the source is the
    // density change alone, -V (r_new - r_old) / dt. The correction must turn it into a
    // compression that restores the mass exactly, whatever the step.
    ClosedBox b;
    const double m0 = b.mass();
    const double dt = 0.1;
    double ppref_start = b.ppref;
    for (int step = 1; step <= 200; ++step) {
        for (int k = 1; k <= b.mz; ++k)
            for (int j = 1; j <= b.my; ++j)
                for (int i = 1; i <= b.mx; ++i) {
                    b.dpc(i, j, k) = 0.0;
                    if (b.iobs(i, j, k) < 1)
                        continue;
                    const double r_old = b.r(i, j, k);
                    b.t(i, j, k) *= 1.0 + 1.0e-4 * (i + 2 * j + 3 * k);
                    b.r(i, j, k) = b.ppref / (b.gas_constant(i, j, k) * b.t(i, j, k));
                    b.dpc(i, j, k) = -b.volume(i, j, k) * (b.r(i, j, k) - r_old) / dt;
                }
        b.correct(-1, dt);
        ASSERT_NEAR(b.mass() / m0, 1.0, 1.0e-13) << "step " << step;
    }
    EXPECT_GT(b.ppref, ppref_start * 1.05); // heating a closed box raises its pressure
    // The state stays on the equation of state.
    for (int k = 1; k <= b.mz; ++k)
        for (int j = 1; j <= b.my; ++j)
            for (int i = 1; i <= b.mx; ++i) {
                if (b.iobs(i, j, k) >= 1) {
                    EXPECT_NEAR(b.ppref / (b.r(i, j, k) * b.gas_constant(i, j, k)), b.t(i, j, k),
                                1.0e-9);
                }
            }
}

TEST(ClslvpCmpr, RemovesTheMeanAndZeroesTheFixPoint) {
    ClosedBox b;
    // A source of zero sum: nothing compresses, the fix point is zeroed, the temperature is
    // set from the equation of state.
    b.dpc(1, 1, 1) = 2.0;
    b.dpc(3, 2, 2) = -2.0;
    const double r_before = b.r(3, 1, 1);
    b.correct(1, 0.5); // fix point: linear index 1 = cell (1,1,1)
    EXPECT_EQ(b.dpc(1, 1, 1), 0.0);
    EXPECT_NEAR(b.dpc(3, 2, 2), -2.0, 1e-12);
    EXPECT_DOUBLE_EQ(b.ppref, 101325.0);
    EXPECT_DOUBLE_EQ(b.r(3, 1, 1), r_before);

    // A uniform source: it is removed entirely, and ppref grows by exp(dt mu).
    ClosedBox c;
    double s = 0.0, w = 0.0;
    for (int k = 1; k <= c.mz; ++k)
        for (int j = 1; j <= c.my; ++j)
            for (int i = 1; i <= c.mx; ++i)
                if (c.iobs(i, j, k) >= 1) {
                    c.dpc(i, j, k) = 0.25;
                    s += 0.25;
                    const double cp = 0.5 * 1005.0 + 0.5 * 1850.0;
                    w += c.volume(i, j, k) * (1.0 - c.gas_constant(i, j, k) / cp) * c.r(i, j, k);
                }
    c.correct(-1, 0.5);
    EXPECT_NEAR(c.ppref, 101325.0 * std::exp(0.5 * s / w), 1e-9);
    double rest = 0.0;
    for (int k = 1; k <= c.mz; ++k)
        for (int j = 1; j <= c.my; ++j)
            for (int i = 1; i <= c.mx; ++i)
                rest += c.dpc(i, j, k);
    EXPECT_NEAR(rest, 0.0, 1e-13);
}

TEST(ClslvpCmpr, EveryCellOfALongRowTakesItsOwnGasFactors) {
    // A row of 600 cells (longer than the cells the kernel forms at once) of varying
    // composition, widths and density, every seventh cell solid: each fluid cell takes the
    // compression with its own heat capacity and gas constant, a solid cell keeps its values.
    constexpr int mx = 600, ns = 2;
    const BlockExtents blk{mx, 1, 1, 1, 1, 1};
    Array<double, 2> xgrd{{Extent{-1, mx + 2}, Extent{1, 4}}, 1.0};
    Array<double, 2> ygrd{{Extent{-1, 3}, Extent{1, 4}}, 2.0};
    Array<double, 2> zgrd{{Extent{-1, 3}, Extent{1, 4}}, 0.5};
    Array<int, 3> iobs{blk.extended_box(), 1};
    Array<double, 4> ys{blk.extended_box(ns), 0.0};
    Array<double, 4> acps{blk.extended_box(ns), 1005.0};
    Array<double, 3> r{blk.extended_box(), 1.2};
    Array<double, 3> t{blk.extended_box(), 300.0};
    Array<double, 3> dpc{blk.extended_box(), 0.0};
    SpeciesData sp;
    sp.wm(1) = 0.029;
    sp.wm(2) = 0.018;
    for (int i = 1; i <= mx; ++i) {
        xgrd(i, 3) = 0.5 + 0.001 * i;
        ys(i, 1, 1, 2) = 0.001 * (i % 17);
        ys(i, 1, 1, 1) = 1.0 - ys(i, 1, 1, 2);
        acps(i, 1, 1, 2) = 1800.0 + i;
        r(i, 1, 1) = 1.1 + 0.0002 * i;
        dpc(i, 1, 1) = 1.0e-3 * std::sin(0.1 * i) + 2.0e-4;
        iobs(i, 1, 1) = i % 7 == 0 ? 0 : 1;
    }
    const Array<double, 3> r0 = r;
    const Array<double, 3> dpc0 = dpc;
    const auto rmix = [&](int i) {
        return 8.314 * ys(i, 1, 1, 1) / sp.wm(1) + 8.314 * ys(i, 1, 1, 2) / sp.wm(2);
    };
    const auto factor = [&](int i) {
        const double cp = acps(i, 1, 1, 1) * ys(i, 1, 1, 1) + acps(i, 1, 1, 2) * ys(i, 1, 1, 2);
        return (1.0 - rmix(i) / cp) * r0(i, 1, 1);
    };
    double s = 0.0, w = 0.0;
    for (int i = 1; i <= mx; ++i) {
        if (iobs(i, 1, 1) >= 1) {
            s += dpc0(i, 1, 1);
            w += xgrd(i, 3) * 2.0 * 0.5 * factor(i);
        }
    }
    const double dt = 0.2, mu = s / w;
    double ppref = 101325.0;
    k3d_clslvp_cmpr(blk, ns, -1, iobs.cview(), ppref, dt, xgrd.cview(), ygrd.cview(), zgrd.cview(),
                    ys.cview(), acps.cview(), dpc.view(), r.view(), t.view(), sp,
                    std::array<int, 6>{}, ProcessData{}, k3d_module_indcmm::ExchangeBoxes{});
    EXPECT_NEAR(ppref, 101325.0 * std::exp(dt * mu), 1e-9);
    for (int i = 1; i <= mx; ++i) {
        SCOPED_TRACE(i);
        if (iobs(i, 1, 1) < 1) {
            ASSERT_EQ(r(i, 1, 1), r0(i, 1, 1));
            ASSERT_EQ(t(i, 1, 1), 300.0);
            ASSERT_EQ(dpc(i, 1, 1), dpc0(i, 1, 1));
            continue;
        }
        ASSERT_NEAR(r(i, 1, 1), r0(i, 1, 1) + factor(i) * dt * mu, 1e-14);
        ASSERT_NEAR(t(i, 1, 1), ppref / (r(i, 1, 1) * rmix(i)), 1e-10);
        ASSERT_NEAR(dpc(i, 1, 1), dpc0(i, 1, 1) - xgrd(i, 3) * factor(i) * mu, 1e-15);
    }
}

} // namespace

namespace {

class ClslvpLine : public uttest::LogFileTest {};

TEST_F(ClslvpLine, ZeroSourceReturnsAtOnceWithAZeroCorrection) {
    constexpr int mx = 3, my = 2, mz = 2, ng = 1;
    const SolverBox b = SolverBox::make(mx, my, mz);
    Array<int, 2> lhypln({Extent{1, mx + my + mz}, Extent{1, 2}}, 0);
    Array<int, 1> icelhp({Extent{1, mx * my * mz}}, 0);
    Array<double, 4> aprs(b.box(5), 0.0);
    Array<double, 3> dscl(b.box(), 1.0);
    Array<double, 3> dpc(BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 0.0);
    Array<double, 1> x(b.rows(), 7.0);
    IccgWork work;
    work.create(b, lhypln.cview(), icelhp.cview());
    RunControl rc;
    rc.itercg = 10;
    rc.epscg = 1.0e-8;
    rc.inrmcg = 1;
    k3d_module_amg::AmgData amg;
    amg.iamg = false;
    const std::array<int, 6> bcdom{0, 0, 0, 0, 0, 0};
    ProcessData pd;
    k3d_module_dc1::CellLists dc1;
    k3d_module_indcmm::ExchangeBoxes indcmm;
    const ClslvpContext ctx{rc, 12.0, amg, bcdom, pd, dc1, indcmm, log_unit, log_unit};
    int ierr = -1;
    k3d_clslvp(ut::BlockExtents{mx, my, mz, ng, ng, ng}, lhypln.cview(), icelhp.cview(),
               aprs.cview(), dscl.cview(), dpc.view(), x.view(), work, ctx, ierr);
    EXPECT_EQ(ierr, 0);
    for (double v : dpc.flat())
        EXPECT_EQ(v, 0.0);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "*** iccg  : iterations=         0 / L2      r.&a. error=  0.0000000E+00 "
                        "&  0.0000000E+00 / return code=    0");
}

} // namespace

namespace {

class ClosedDomainSolve : public uttest::LogFileTest {};

TEST_F(ClosedDomainSolve, FixPointHoldsAZeroCorrectionForEveryStep) {
    // Closed boxes, all faces open, one face factor f everywhere, the fix point the first
    // cell of largest volume. Cells of 0.5 m: every face conducts 0.25 m^2 x f / 0.5 m = f/2,
    // and the fix point, the corner cell (1,1,1), has three open faces, so its row would hold
    // 1.5 f, which is 1 at f = 2/3. One cell of each direction wider: the fix point (3,2,2)
    // lies inside, with fluid neighbours below and above it. For every factor the solve
    // converges, holds p' = 0 at the fix point and balances every cell, the fix point's own
    // included, with the source as the closed-domain correction leaves it (of zero sum, then
    // 0 at the fix point).
    constexpr int mx = 4, my = 3, mz = 3;
    const BlockExtents blk{mx, my, mz, 2, 2, 2};
    const SolverBox b = SolverBox::make(mx, my, mz);
    struct Box {
        int wide_i, wide_j, wide_k; // the one wider cell row of each direction (0: none)
        std::array<int, 3> fix;
    };
    const Box boxes[] = {{0, 0, 0, {1, 1, 1}}, {3, 2, 2, {3, 2, 2}}};
    int solves = 0;
    for (const Box& box : boxes) {
        for (const double f : {0.6, 2.0 / 3.0, 1.0}) {
            SCOPED_TRACE(std::to_string(f) + " fix " + std::to_string(box.fix[0]));
            uttest::PressureCase c(mx, my, mz, {});
            const auto width = [](int wide) {
                return [wide](int n) { return n == wide ? 0.625 : 0.5; };
            };
            c.set_widths(width(box.wide_i), width(box.wide_j), width(box.wide_k));
            for (int d = 1; d <= 3; ++d) {
                c.fraction(d).fill(1.0);
            }
            c.dqdt.fill(f);
            c.add_walls(true, true, true);
            c.finish_faces();

            // Matrix, lists and factor.
            Array<double, 4> aprs(b.box(5), 0.0);
            Array<double, 3> dscl(b.box(), 0.0);
            MatrixWork mw;
            mw.create(mx, my, mz, 1);
            int ipfix = 0;
            k3d_matrix(blk, ipfix, c.g.iobs.cview(), c.g.xgrd.cview(), c.g.ygrd.cview(),
                       c.g.zgrd.cview(), c.dqdt.cview(), aprs.view(), mw,
                       {c.g.gmx.cview(), c.g.gmy.cview(), c.g.gmz.cview(), c.slits.islt.cview(),
                        c.slits.jslt.cview(), c.slits.kslt.cview(), c.tb, c.pd, log_unit});
            const auto [fi, fj, fk] = box.fix;
            ASSERT_EQ(ipfix, ((fk - 1) * my + fj - 1) * mx + fi);
            Array<int, 2> lhypln({Extent{1, mx + my + mz}, Extent{1, 2}}, 0);
            Array<int, 1> icelhp({Extent{1, mx * my * mz}}, 0);
            sld_list_hypln(blk, std::min({mx * my, my * mz, mz * mx}), c.g.iobs.cview(),
                           icelhp.view(), lhypln.view());
            IccgWork work;
            work.create(b, lhypln.cview(), icelhp.cview());
            int ierr = -1;
            k3d_iccg_pre(mx, my, mz, aprs.view(), dscl.view(), lhypln.cview(), icelhp.cview(), 0.0,
                         work, c.pd, k3d_module_dc1::CellLists{}, {log_unit, 1}, ierr);
            ASSERT_EQ(ierr, 0);

            // A source of zero sum, 0 at the fix point.
            Array<double, 3> source(blk.extended_box(), 0.0);
            std::mt19937 gen(3);
            std::uniform_real_distribution<double> dist(-1.0, 1.0);
            double sum = 0.0;
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        source(i, j, k) = dist(gen);
                        sum += source(i, j, k);
                    }
                }
            }
            source(mx, my, mz) -= sum;
            Array<double, 3> dpc = source;
            dpc(fi, fj, fk) = 0.0;

            RunControl rc;
            rc.itercg = 200;
            rc.epscg = 1.0e-12;
            rc.inrmcg = 1;
            k3d_module_amg::AmgData amg;
            amg.iamg = false;
            const k3d_module_dc1::CellLists dc1;
            const ClslvpContext ctx{
                rc, double(mx * my * mz), amg, c.tb.bcdom, c.pd, dc1, c.indcmm, log_unit, log_unit};
            Array<double, 1> x(b.rows(), 0.0);
            k3d_clslvp(blk, lhypln.cview(), icelhp.cview(), aprs.cview(), dscl.cview(), dpc.view(),
                       x.view(), work, ctx, ierr);
            ++solves;
            ASSERT_EQ(ierr, 0);
            EXPECT_EQ(dpc(fi, fj, fk), 0.0);
            // Every cell balances: the sum over its open faces of the face's conductance
            // (area x f / centre distance) times (p' - p' of the neighbour) is its source.
            const auto& xg = c.g.xgrd;
            const auto& yg = c.g.ygrd;
            const auto& zg = c.g.zgrd;
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        const double p = dpc(i, j, k);
                        const double ax = yg(j, 3) * zg(k, 3) * f;
                        const double ay = xg(i, 3) * zg(k, 3) * f;
                        const double az = xg(i, 3) * yg(j, 3) * f;
                        double flux = 0.0;
                        flux += i > 1 ? ax / xg(i - 1, 4) * (p - dpc(i - 1, j, k)) : 0.0;
                        flux += i < mx ? ax / xg(i, 4) * (p - dpc(i + 1, j, k)) : 0.0;
                        flux += j > 1 ? ay / yg(j - 1, 4) * (p - dpc(i, j - 1, k)) : 0.0;
                        flux += j < my ? ay / yg(j, 4) * (p - dpc(i, j + 1, k)) : 0.0;
                        flux += k > 1 ? az / zg(k - 1, 4) * (p - dpc(i, j, k - 1)) : 0.0;
                        flux += k < mz ? az / zg(k, 4) * (p - dpc(i, j, k + 1)) : 0.0;
                        EXPECT_NEAR(flux, source(i, j, k), 1e-9) << i << " " << j << " " << k;
                    }
                }
            }
        }
    }
    // Each solve reported as converged.
    int converged = 0;
    for (const auto& l : log_lines()) {
        if (l.rfind("*** iccg  : iterations=", 0) == 0) {
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
            ++converged;
        }
    }
    EXPECT_EQ(converged, solves);
    EXPECT_EQ(solves, 6);
}

} // namespace
