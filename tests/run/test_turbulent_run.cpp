// End-to-end runs with the k-epsilon model (lturb = 1): the turbulence record joins every
// restart dump, and a run restarted from the dump of step 5 continues bit for bit like the run
// that went through, with the explicit and with the implicit method.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;

// Records of one dump of the boundary-layer cases: header, step and time, pressure,
// temperature, mass fractions, three face momenta, turbulence.
constexpr std::size_t records_per_dump = 9;

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// A boundary-layer case (log-law ground, inflow regions carrying k and epsilon, a moving top
// holding them) with the given step line and dumps at steps 5 and 10.
void short_channel(const CaseDir& c, const std::string& iters_line, const std::string& intstp) {
    uttest::replace_line(c / "cntl.dat", 2, iters_line);
    uttest::replace_line(c / "cntl.dat", 3,
                         "5 5 10 0                       trstps,trstpd,trstpe,ltrst");
    uttest::replace_line(c / "cntl.dat", 7,
                         intstp + " 1 1                         intstp,intacr,intprs");
}

// The neutral boundary layer with the explicit and the implicit method, and the stably
// stratified inflow with the nonlinear and "mkc" corrections (their fields are made afresh in
// every step from the state of the dump).
TEST(TurbulentRun, RestartFromStepFiveContinuesBitForBit) {
    struct Case {
        std::string name;
        std::string intstp;
        std::size_t cells;
    };
    const Case cases[] = {
        {"neutralbl", "1", 50 * 10}, {"neutralbl", "-1", 50 * 10}, {"stablebl", "1", 20 * 10}};
    for (const auto& c : cases) {
        const std::string& intstp = c.intstp;
        SCOPED_TRACE(c.name + " intstp = " + intstp);
        CaseDir straight(c.name, uttest::test_cases_dir);
        short_channel(straight, "-1 10 1.0e6", intstp);
        const auto r = straight.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto log = uttest::read_lines(straight / "log");
        EXPECT_EQ(count_starting(log, " ###"), 0u);
        // The residual lines carry k and epsilon (the last two of the six values).
        for (const auto& l : log) {
            if (l.rfind("resid(", 0) == 0) {
                std::istringstream in(l.substr(l.find('=') + 1));
                int iter = 0;
                std::vector<double> v(6);
                in >> iter >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
                EXPECT_GT(v[4], 0.0) << l;
                EXPECT_GT(v[5], 0.0) << l;
            }
        }
        const auto full = uttest::read_records((straight / "restart.out").string());
        ASSERT_EQ(full.size(), 2 * records_per_dump);
        EXPECT_EQ(full[8].size(), 3u * c.cells * 8); // k, eps and k_w of every cell

        CaseDir resumed(c.name, uttest::test_cases_dir);
        short_channel(resumed, "5 10 1.0e6", intstp);
        std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                                   std::filesystem::copy_options::overwrite_existing);
        const auto rr = resumed.run();
        ASSERT_EQ(rr.status, 0) << rr.out << rr.err;
        EXPECT_EQ(count_starting(uttest::read_lines(resumed / "log"), "*** iter=("), 5u);
        const auto again = uttest::read_records((resumed / "restart.out").string());
        ASSERT_EQ(again.size(), records_per_dump);
        for (std::size_t k = 0; k < records_per_dump; ++k) {
            EXPECT_EQ(again[k], full[records_per_dump + k]) << "record " << k + 1;
        }
    }
}

} // namespace

namespace {

// The stable layer of the stably stratified inflow (log-law wind, temperature rising 0.2 K/m,
// the nonlinear model on) after one flow-through of the 200 m domain (25 s): the "mkc"
// correction damps the turbulent transport where the air is stable, so downstream (cells
// i = 11..20) the layer from 1 to 6 m (k = 2..6) carries less turbulence energy than the same
// run without the correction, by up to about a tenth near the outflow; at the inflow the two
// runs hold the same layer.
TEST(TurbulentRun, StableInflowWithTheCorrectionsLowersTheTurbulenceDownstream) {
    std::vector<uttest::RestartDump> dumps;
    for (const char* mkcmdl : {"1", "0"}) {
        SCOPED_TRACE(std::string("MKCMDL = ") + mkcmdl);
        CaseDir c("stablebl", uttest::test_cases_dir);
        uttest::replace_line(c / "cntl.dat", 2, "-1 1000 25.0                   iters,itere,timee");
        // Twice the safety factor of the step halves the steps of the explicit method; the run
        // stays stable and its layer is that of the factor 0.4 to within 1 %.
        uttest::replace_line(c / "cntl.dat", 4, "0.8 0.5 -999 -999              dtsafe,dtmax");
        uttest::replace_line(c / "cntl.dat", 38, std::string("&MKCMODEL MKCMDL=") + mkcmdl + " /");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto log = uttest::read_lines(c / "log");
        EXPECT_EQ(count_starting(log, " ###"), 0u);
        EXPECT_EQ(log.back(), " %%% normaly terminated");
        dumps.push_back(uttest::read_dump((c / "restart.out").string(), 20, 1, 10));
        EXPECT_GE(dumps.back().time, 25.0);
    }
    const auto ratio = [&](int i, int k) {
        return dumps[0].ak_at(i, 1, k, 1) / dumps[1].ak_at(i, 1, k, 1);
    };
    double lowest = 1.0;
    for (int k = 2; k <= 6; ++k) {
        for (int i = 1; i <= 2; ++i) {
            EXPECT_NEAR(ratio(i, k), 1.0, 0.005) << i << " " << k;
        }
        for (int i = 11; i <= 20; ++i) {
            EXPECT_LT(ratio(i, k), 0.995) << i << " " << k;
            lowest = std::min(lowest, ratio(i, k));
        }
    }
    EXPECT_LT(lowest, 0.92);
    EXPECT_GT(lowest, 0.8);
}

// The case "buildings": a 24 x 12 x 6 m street (cells of 2 x 2 x 1 m, periodic in y) with two
// buildings as volume regions (obstacle cells), log-law walls on them and on the ground, sub-grid
// surfaces of the SurfTemp file in two air cells (a horizontal one of 2 m^2 in (10,2,3), a
// vertical one of 3 m^2 in (10,5,2)) and an inflow whose k and epsilon are set in the first
// cells (ik = 4); isothermal, so that no buoyancy enters the wall functions.
namespace buildings {

constexpr int mx = 12, my = 6, mz = 6;
constexpr double kappa = 0.42;
constexpr double cmu = 0.09;

struct Box {
    int i1, i2, j1, j2, k1, k2; // cells
    double y;                   // wall distance of the cells beside the wall face
};

// The cells beside the log-law wall faces of the regions in table order (the ground, then the
// faces of the two buildings), each with its wall distance, half the width of the cell across
// the face; a later face decides a cell that two faces reach.
const Box walls[] = {
    {1, 12, 1, 6, 1, 1, 0.5}, // ground
    {2, 2, 2, 3, 1, 3, 1.0},  {5, 5, 2, 3, 1, 3, 1.0}, {3, 4, 1, 1, 1, 3, 1.0},
    {3, 4, 4, 4, 1, 3, 1.0},  {3, 4, 2, 3, 4, 4, 0.5}, // building 1
    {6, 6, 4, 5, 1, 2, 1.0},  {9, 9, 4, 5, 1, 2, 1.0}, {7, 8, 3, 3, 1, 2, 1.0},
    {7, 8, 6, 6, 1, 2, 1.0},  {7, 8, 4, 5, 3, 3, 0.5}, // building 2
};
const Box blocks[] = {{3, 4, 2, 3, 1, 3, 0.0}, {7, 8, 4, 5, 1, 2, 0.0}};

bool inside(const Box& b, int i, int j, int k) {
    return i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2 && k >= b.k1 && k <= b.k2;
}

// Runs the case with the given integration switch and checks the values that the wall
// functions and the inflow region impose in the last step, from the last dump:
// - in every air cell beside a wall face (but the inflow cells) the log law in equilibrium,
//   k = u*^2 / sqrt(Cmu) and epsilon = u*^3 / (kappa y), that is
//   epsilon = (k sqrt(Cmu))^1.5 / (kappa y) (epsilon at least its floor);
// - the same in the two sub-grid surface cells, with y = dz / 2 over the horizontal surface and
//   y = max(dx, dy) / 2 beside the vertical one (the volume per wall area, 4/3 m, clamped to
//   the cell widths), and their wall-function energy equal to k;
// - k = 0.2 and epsilon = 0.05 exactly in the inflow cells i = 1 (ik = 4);
// - k = 1e-8 and epsilon = 1 in the obstacle cells.
void run_and_check(const std::string& intstp) {
    CaseDir c("buildings", uttest::test_cases_dir);
    uttest::replace_line(c / "cntl.dat", 7,
                         intstp + " 1 1                         intstp,intacr,intprs");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = uttest::read_lines(c / "log");
    EXPECT_EQ(count_starting(log, " ###"), 0u);
    EXPECT_EQ(count_starting(log, "*** iter=("), 12u);
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    const auto d = uttest::read_dump((c / "restart.out").string(), mx, my, mz);
    ASSERT_EQ(d.ak.size(), 3u * mx * my * mz);
    double aelw = 0.0;
    for (const auto& l : log) {
        if (l.rfind(" lower limit of eps. [m^2/s^3] : aelw =", 0) == 0) {
            aelw = std::stod(l.substr(l.find('=') + 1));
        }
    }
    ASSERT_GT(aelw, 0.0);
    const auto log_law = [&](int i, int j, int k, double y) {
        const double u2 = d.ak_at(i, j, k, 1) * std::sqrt(cmu);
        const double eps = std::max(aelw, u2 * std::sqrt(u2) / (kappa * y));
        EXPECT_NEAR(d.ak_at(i, j, k, 2), eps, 1e-12 * eps) << i << " " << j << " " << k;
        return d.ak_at(i, j, k, 2) > aelw;
    };

    // The wall distance of the wall face that decides each cell, 0 for none.
    std::vector<double> y(static_cast<std::size_t>(mx * my * mz), 0.0);
    const auto at = [](int i, int j, int k) {
        return static_cast<std::size_t>((i - 1) + mx * ((j - 1) + my * (k - 1)));
    };
    for (const Box& w : walls) {
        for (int k = w.k1; k <= w.k2; ++k) {
            for (int j = w.j1; j <= w.j2; ++j) {
                for (int i = w.i1; i <= w.i2; ++i) {
                    y[at(i, j, k)] = w.y;
                }
            }
        }
    }
    int above_floor = 0;
    int obstacles = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (inside(blocks[0], i, j, k) || inside(blocks[1], i, j, k)) {
                    EXPECT_EQ(d.ak_at(i, j, k, 1), 1e-8);
                    EXPECT_EQ(d.ak_at(i, j, k, 2), 1.0);
                    ++obstacles;
                } else if (i == 1) {
                    EXPECT_EQ(d.ak_at(i, j, k, 1), 0.2) << j << " " << k;
                    EXPECT_EQ(d.ak_at(i, j, k, 2), 0.05) << j << " " << k;
                } else if (y[at(i, j, k)] > 0.0) {
                    above_floor += log_law(i, j, k, y[at(i, j, k)]) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(obstacles, 12 + 8);
    // Most wall cells carry a friction velocity above the floors.
    EXPECT_GT(above_floor, 80);
    EXPECT_TRUE(log_law(10, 2, 3, 0.5));
    EXPECT_TRUE(log_law(10, 5, 2, 1.0));
    for (const auto& [i, j, k] : {std::array{10, 2, 3}, std::array{10, 5, 2}}) {
        EXPECT_NEAR(d.ak_at(i, j, k, 3), d.ak_at(i, j, k, 1), 1e-14 * d.ak_at(i, j, k, 1));
    }
}

} // namespace buildings

TEST(TurbulentRun, BuildingsWithWallFunctionsSubgridSurfacesAndGivenValuesExplicit) {
    buildings::run_and_check("1");
}

// The implicit method: the pressure factor of this case meets a pivot <= 0 with its lumping
// (the wakes of the buildings), and the step takes the plain factor instead.
TEST(TurbulentRun, BuildingsWithWallFunctionsSubgridSurfacesAndGivenValuesImplicit) {
    buildings::run_and_check("-1");
}

} // namespace
