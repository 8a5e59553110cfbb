// Laminar flows with known solutions, run end to end: the lid-driven cavity at Re = 100
// against the centreline velocities of Ghia, Ghia and Shin (1982), and plane Poiseuille flow
// against its parabolic profile and pressure gradient. After every step the pressure solve
// must have converged, and the corrected mass fluxes of the final state must be free of
// divergence to the solver's tolerance.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::RestartDump;

constexpr double gas_constant = 8.314 / 0.029; // [J/(kg K)], the cases' one species

// Velocity of x face i of cell row (1,k): mass flux over the density of the cell below it
// (uniform temperature and reference pressure: the density is the same everywhere).
double u_face(const RestartDump& d, int i, int k) {
    const double rho = d.ppref / (gas_constant * d.cell(d.t, std::max(i, 1), 1, k));
    return d.ru_at(i, 1, k) / rho;
}

// Every solver line of the log reports convergence within the relative tolerance; returns the
// number of solver lines.
int check_solver_lines(const CaseDir& c, double epscg) {
    int lines = 0;
    for (const auto& line : uttest::read_lines(c / "log")) {
        if (line.rfind("*** iccg  : iterations=", 0) != 0) {
            continue;
        }
        ++lines;
        const auto code_at = line.find("return code=");
        EXPECT_NE(code_at, std::string::npos) << line;
        EXPECT_EQ(std::stoi(line.substr(code_at + 12)), 0) << line;
        const auto err_at = line.find("r.&a. error=");
        EXPECT_LE(std::stod(line.substr(err_at + 12, 15)), epscg) << line;
    }
    return lines;
}

int count_steps(const CaseDir& c) {
    int steps = 0;
    for (const auto& line : uttest::read_lines(c / "log")) {
        steps += line.rfind("*** iter=(", 0) == 0 ? 1 : 0;
    }
    return steps;
}

// Largest mass imbalance of the cells of an x-z grid of uniform widths, relative to the flux
// scale rho U / width.
double largest_divergence(const RestartDump& d, double dx, double dz, double rho_u) {
    double worst = 0.0;
    for (int k = 1; k <= d.mz; ++k) {
        for (int i = 1; i <= d.mx; ++i) {
            const double div = (d.ru_at(i, 1, k) - d.ru_at(i - 1, 1, k)) / dx +
                               (d.rw_at(i, 1, k) - d.rw_at(i, 1, k - 1)) / dz;
            worst = std::max(worst, std::abs(div) * std::min(dx, dz) / rho_u);
        }
    }
    return worst;
}

TEST(LaminarFlows, LidDrivenCavityAtRe100MatchesGhiaGhiaShin) {
    CaseDir c("cavity-re100");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int steps = count_steps(c);
    ASSERT_GT(steps, 1000);
    EXPECT_EQ(check_solver_lines(c, 1.0e-6), steps);

    const RestartDump d = uttest::read_dump((c / "restart.out").string(), 64, 1, 64);
    ASSERT_NEAR(d.time, 10.0, 0.01);
    // u/U on the vertical centreline x = 0.5 (x face 32), Re = 100, at the tabulated heights.
    struct Point {
        double y, u;
    };
    const Point ghia[] = {{0.9766, 0.84123},  {0.9688, 0.78871},  {0.9609, 0.73722},
                          {0.9531, 0.68717},  {0.8516, 0.23151},  {0.7344, 0.00332},
                          {0.6172, -0.13641}, {0.5000, -0.20581}, {0.4531, -0.21090},
                          {0.2813, -0.15662}, {0.1719, -0.10150}, {0.1016, -0.06434},
                          {0.0703, -0.04775}, {0.0625, -0.04192}, {0.0547, -0.03717}};
    for (const Point& p : ghia) {
        // Linear interpolation between the cell centres (k - 0.5) / 64 around the height.
        const double s = p.y * 64.0 + 0.5;
        const int k = static_cast<int>(s);
        const double f = s - k;
        const double u = u_face(d, 32, k) * (1.0 - f) + u_face(d, 32, k + 1) * f;
        EXPECT_NEAR(u, p.u, 0.02) << "y = " << p.y;
    }
    const double rho = d.ppref / (gas_constant * 300.0);
    EXPECT_LT(largest_divergence(d, 1.0 / 64, 1.0 / 64, rho * 1.0), 1.0e-6);
}

TEST(LaminarFlows, PlanePoiseuilleFlowDevelopsItsProfileAndPressureGradient) {
    // Channel 6 m long and H = 1 m high (60 x 20 cells), uniform inflow U = 1 m/s, fixed
    // pressure at the outlet, Re = rho U H / mu = 10.
    CaseDir c("channel", uttest::test_cases_dir);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int steps = count_steps(c);
    ASSERT_GT(steps, 1000);
    EXPECT_EQ(check_solver_lines(c, 1.0e-8), steps);

    const RestartDump d = uttest::read_dump((c / "restart.out").string(), 60, 1, 20);
    // Developed profile u = 6 U z/H (1 - z/H), within 1 % of its peak 1.5 U, well downstream
    // of the inlet (x = 2, 4 m) and near the outlet (x = 5.5 m).
    for (const int i : {20, 40, 55}) {
        for (int k = 1; k <= 20; ++k) {
            const double z = (k - 0.5) / 20.0;
            EXPECT_NEAR(u_face(d, i, k), 6.0 * z * (1.0 - z), 0.01 * 1.5)
                << "x face " << i << ", z = " << z;
        }
    }
    // Pressure gradient -12 mu U / H^2 within 2 %, between cells 20 and 40 averaged over the
    // height.
    const double mu = 0.1178106;
    double gradient = 0.0;
    for (int k = 1; k <= 20; ++k) {
        gradient += (d.cell(d.pr, 40, 1, k) - d.cell(d.pr, 20, 1, k)) / 2.0;
    }
    gradient /= 20.0;
    EXPECT_NEAR(gradient / (-12.0 * mu), 1.0, 0.02) << gradient;
    const double rho = d.ppref / (gas_constant * 300.0);
    EXPECT_LT(largest_divergence(d, 0.1, 0.05, rho * 1.0), 1.0e-6);
}

} // namespace
