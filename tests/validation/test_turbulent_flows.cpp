// Turbulent plane-channel flow with the standard k-epsilon model, run end to end: a channel of
// half height h = 1 m and 200 h long between two log-law walls, a uniform inflow carrying k
// and epsilon, a fixed-pressure outlet, Re = rho U h / mu = 2.4e4. In its developed part the
// friction velocity follows from the pressure gradient (tau_w = -h dp/dx), and the first
// cells must follow the log law u+ = ln(E y+) / kappa with k+ = 1 / sqrt(Cmu) in the
// wall-function cell and (1 - y/h) / sqrt(Cmu) above it, the equilibrium of production and
// dissipation under the linear stress of a channel. The implicit method reaches the same
// profile. A canopy block shows its drag and k source; a neutral boundary layer keeps its
// inflow profile.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::RestartDump;

constexpr int mx = 100, my = 1, mz = 20;
constexpr double dx = 2.0, dz = 0.1, half_height = 1.0;
constexpr double mu = 5.0e-5;
constexpr double gas_constant = 8.314 / 0.029;
constexpr double kappa = 0.42;
constexpr double cmu = 0.09;

double density(const RestartDump& d) {
    return d.ppref / (gas_constant * 300.0);
}

// Friction velocity from the mean pressure gradient between cells i0 and i1.
double friction_velocity(const RestartDump& d, int i0, int i1) {
    double gradient = 0.0;
    for (int k = 1; k <= mz; ++k) {
        gradient += (d.cell(d.pr, i1, 1, k) - d.cell(d.pr, i0, 1, k)) / ((i1 - i0) * dx);
    }
    gradient /= mz;
    return std::sqrt(half_height * std::abs(gradient) / density(d));
}

// Cell velocity of cell (i, 1, k).
double u_cell(const RestartDump& d, int i, int k) {
    return 0.5 * (d.ru_at(i - 1, 1, k) + d.ru_at(i, 1, k)) / density(d);
}

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    std::size_t n = 0;
    for (const auto& l : lines) {
        n += l.rfind(start, 0) == 0 ? 1 : 0;
    }
    return n;
}

TEST(TurbulentFlows, PlaneChannelFollowsTheLogLawWithEquilibriumK) {
    CaseDir c("turbchannel", uttest::test_cases_dir);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const RestartDump d = uttest::read_dump((c / "restart.out").string(), mx, my, mz);
    ASSERT_EQ(d.ak.size(), static_cast<std::size_t>(3 * mx * my * mz));
    const double e_log = std::exp(kappa * 5.5);
    // The developed part: x = 120 .. 180 m.
    for (const auto& [i0, i1] : {std::pair{60, 70}, std::pair{70, 80}, std::pair{80, 90}}) {
        const double ustar = friction_velocity(d, i0, i1);
        const int i = (i0 + i1) / 2;
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(testing::Message() << "cell " << i << ", layer " << k);
            const double y = (k - 0.5) * dz;
            const double yplus = density(d) * ustar * y / mu;
            ASSERT_GT(yplus, 30.0);
            EXPECT_NEAR(u_cell(d, i, k) / ustar / (std::log(e_log * yplus) / kappa), 1.0, 0.03);
            // The wall-function cell holds the wall value k+ = 1/sqrt(Cmu); above it the
            // stress, and with it k, falls linearly.
            const double kplus = d.ak_at(i, 1, k, 1) / (ustar * ustar);
            const double stress = k == 1 ? 1.0 : 1.0 - y / half_height;
            EXPECT_NEAR(kplus / (stress / std::sqrt(cmu)), 1.0, 0.05);
        }
        // The same at the upper wall, by symmetry.
        EXPECT_NEAR(u_cell(d, i, mz) / u_cell(d, i, 1), 1.0, 1e-6);
        EXPECT_NEAR(d.ak_at(i, 1, mz, 1) / d.ak_at(i, 1, 1, 1), 1.0, 1e-6);
    }

    // The implicit method: both k and epsilon solved after the pressure correction of every
    // step, each with its report line, to the same developed profile within 1 %.
    CaseDir ci("turbchannel", uttest::test_cases_dir);
    uttest::replace_line(ci / "cntl.dat", 2, "-1 2000 100000.0               iters,itere,timee");
    uttest::replace_line(ci / "cntl.dat", 7, "-1 1 1                         intstp,intacr,intprs");
    const auto ri = ci.run();
    ASSERT_EQ(ri.status, 0) << ri.out << ri.err;
    const auto log = uttest::read_lines(ci / "log");
    const std::size_t steps = count_starting(log, "*** iter=(");
    EXPECT_EQ(steps, 2000u);
    // Two momentum components, then k and epsilon after the pressure solve.
    EXPECT_EQ(count_starting(log, "*** bcg : iterations="), 4 * steps);
    for (std::size_t l = 0; l + 2 < log.size(); ++l) {
        if (log[l].rfind("*** iccg  : iterations=", 0) == 0) {
            EXPECT_EQ(log[l + 1].rfind("*** bcg : iterations=", 0), 0u) << l;
            EXPECT_EQ(log[l + 2].rfind("*** bcg : iterations=", 0), 0u) << l;
            EXPECT_NE(log[l + 2].find("/ return code=    0"), std::string::npos) << log[l + 2];
        }
    }
    const RestartDump di = uttest::read_dump((ci / "restart.out").string(), mx, my, mz);
    for (int i = 60; i <= 90; i += 10) {
        for (int k = 1; k <= mz; ++k) {
            SCOPED_TRACE(testing::Message() << "cell " << i << ", layer " << k);
            EXPECT_NEAR(u_cell(di, i, k) / u_cell(d, i, k), 1.0, 0.01);
            EXPECT_NEAR(di.ak_at(i, 1, k, 1) / d.ak_at(i, 1, k, 1), 1.0, 0.01);
        }
    }
}

// A block of canopy cells (leaf-area density 1 m^2/m^3, Lad file) in the middle of the
// channel, x = 78 .. 90 m and z = 0.7 .. 1.3 m: the drag slows the flow inside it to less than
// half the speed at the same height upstream, and the canopy source of k raises k there more
// than tenfold; both stay symmetric about the mid-plane, and the flow recovers downstream.
TEST(TurbulentFlows, CanopyBlockSlowsTheFlowAndProducesTurbulence) {
    CaseDir c("turbchannel", uttest::test_cases_dir);
    std::string lad = " i j k lad\n";
    for (int i = 40; i <= 45; ++i) {
        for (int k = 7; k <= 12; ++k) { // rows count k from 0
            lad += std::to_string(i) + " 1 " + std::to_string(k) + " 1.0\n";
        }
    }
    uttest::write_file(c / "lad.txt", lad);
    uttest::replace_line(c / "cntl.dat", 2, "-1 1000 100000.0               iters,itere,timee");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = uttest::read_lines(c / "log");
    EXPECT_EQ(count_starting(log, " %%% read LAD file :  1.0"), 1u);
    const RestartDump d = uttest::read_dump((c / "restart.out").string(), mx, my, mz);
    const auto k_at = [&](int i, int k) { return d.ak_at(i, 1, k, 1); };
    for (const int k : {9, 10, 11, 12}) {
        SCOPED_TRACE(testing::Message() << "layer " << k);
        EXPECT_LT(u_cell(d, 44, k), 0.5 * u_cell(d, 35, k));
        EXPECT_GT(k_at(44, k), 10.0 * k_at(35, k));
        EXPECT_NEAR(u_cell(d, 44, k) / u_cell(d, 44, mz + 1 - k), 1.0, 1e-6);
    }
    // Below and above the block the flow speeds up around it.
    EXPECT_GT(u_cell(d, 44, 3), u_cell(d, 35, 3));
    // Recovery downstream: the wake's deficit at x = 110 m is a small part of that inside.
    const double deficit_in = u_cell(d, 35, 10) - u_cell(d, 44, 10);
    const double deficit_after = u_cell(d, 35, 10) - u_cell(d, 56, 10);
    EXPECT_LT(deficit_after, 0.2 * deficit_in);
}

// A neutral boundary layer over an empty domain 500 m long and 10 m high (50 x 10 cells): the
// inflow carries, layer by layer, the equilibrium profiles of the smooth-wall log law with
// u* = 0.3 m/s (U = u*/kappa ln(E z u*/nu), k = u*^2/sqrt(Cmu), eps = u*^3/(kappa z)); the
// ground has the log-law wall functions, the top moves at U(10 m) and holds k and eps at the
// profile's values. After more than one flow-through the outlet keeps the inflow profile: U
// and k within 5 % at every height above the first cell.
TEST(TurbulentFlows, NeutralBoundaryLayerStaysHomogeneous) {
    CaseDir c("neutralbl", uttest::test_cases_dir);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int nx = 50, nz = 10;
    const RestartDump d = uttest::read_dump((c / "restart.out").string(), nx, 1, nz);
    ASSERT_GT(d.time, 60.0); // more than one flow-through at about 9 m/s
    const double rho = density(d);
    const double ustar = 0.3;
    const double nu = 1.8e-5 / rho;
    const double e_log = std::exp(kappa * 5.5);
    for (int k = 2; k <= nz; ++k) {
        SCOPED_TRACE(testing::Message() << "layer " << k);
        const double z = k - 0.5;
        const double u_in = ustar / kappa * std::log(e_log * z * ustar / nu);
        const double u_out = 0.5 * (d.ru_at(nx - 1, 1, k) + d.ru_at(nx, 1, k)) / rho;
        EXPECT_NEAR(u_out / u_in, 1.0, 0.05);
        EXPECT_NEAR(d.ak_at(nx, 1, k, 1) / (ustar * ustar / std::sqrt(cmu)), 1.0, 0.05);
    }
}

} // namespace
