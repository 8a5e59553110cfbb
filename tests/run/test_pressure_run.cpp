// End-to-end runs of the pressure correction: the fix point of a closed domain and its mass,
// a solve that does not converge, and the multigrid path, whose solver this program lacks.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::read_lines;

std::size_t count_equal(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// Mass [kg] of the air of the sample case (4 x 3 x 5 cells, widths 2 x 2 x (1, 1, 1.5, 1.5,
// 2) m): density from the equation of state of its one species at the reference pressure;
// the building's cells hold the obstacle temperature 1.0 and are left out.
double box_mass(const uttest::RestartDump& d) {
    const double dz[] = {1.0, 1.0, 1.5, 1.5, 2.0};
    double mass = 0.0;
    for (int k = 1; k <= 5; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 4; ++i) {
                const double t = d.cell(d.t, i, j, k);
                if (t == 1.0) {
                    continue;
                }
                mass += d.ppref / (8.314 / 0.029 * t) * 2.0 * 2.0 * dz[k - 1];
            }
        }
    }
    return mass;
}

TEST(PressureRun, ClosedBoxFixesOnePointAndKeepsItsMass) {
    // Walls only: the domain is closed; the first cell of largest volume in k, j, i order is the
    // fix point. Without the temperature step the density changes only through the
    // closed-domain correction, which must neither create nor destroy air at dt = 0.1 s.
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 2, "-1 50 1.0e6");
    uttest::replace_line(c / "cntl.dat", 3, "1 49 50 0");
    uttest::replace_line(c / "cntl.dat", 4, "1.0 0.1 -999 -999");
    uttest::replace_line(c / "cntl.dat", 5, "0 0");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(
        count_equal(log, "     pressure fix point ; (i,j,k)=           1           1           5"),
        50u);
    EXPECT_EQ(count_starting(log, "*** iccg  : iterations="), 50u);

    const auto d1 = uttest::read_dump((c / "restart.out").string(), 4, 3, 5, 1);
    const auto d50 = uttest::read_dump((c / "restart.out").string(), 4, 3, 5, 50);
    ASSERT_EQ(d1.iter, 1);
    ASSERT_EQ(d50.iter, 50);
    EXPECT_NEAR(box_mass(d50) / box_mass(d1), 1.0, 1.0e-13);
}

TEST(PressureRun, ClosedRoomHoldsItsFixPointAtAStepOfTwoThirds) {
    // The room (0.5 m cells above a solid floor): the fix point (1,1,2) has three open faces,
    // whose coefficients add up to 1.5 dt, exactly 1 at dtmax = 0.6666666666666666. The
    // correction holds 0 there, every solve converges, and the pressure of the fix point
    // stays at its start value of 0 while the air around it moves.
    CaseDir c("room");
    uttest::replace_line(c / "cntl.dat", 4, "0.5 0.6666666666666666 -999 -999");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(
        count_equal(log, "     pressure fix point ; (i,j,k)=           1           1           2"),
        10u);
    EXPECT_EQ(count_starting(log, "*** iccg  : iterations="), 10u);
    for (const auto& l : log) {
        if (l.rfind("*** iccg  : iterations=", 0) == 0) {
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
            EXPECT_LE(std::stoi(l.substr(23, 10)), 50) << l;
        }
    }
    const auto d = uttest::read_dump((c / "restart.out").string(), 6, 6, 6, 10);
    EXPECT_EQ(d.cell(d.pr, 1, 1, 2), 0.0);
    double spread = 0.0;
    for (int k = 2; k <= 6; ++k) {
        for (int j = 1; j <= 6; ++j) {
            for (int i = 1; i <= 6; ++i) {
                spread = std::max(spread, std::fabs(d.cell(d.pr, i, j, k)));
            }
        }
    }
    EXPECT_GT(spread, 0.0);
    EXPECT_LT(spread, 1.0);
}

TEST(PressureRun, SolveThatDoesNotConvergeEndsTheRun) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 9, "1 1.0e-30 0.0");
    const auto r = c.run();
    EXPECT_NE(r.status, 0);
    const auto log = read_lines(c / "log");
    const auto at = std::find(log.begin(), log.end(), " ### error : cg solver (k3d_clslvp)");
    ASSERT_NE(at, log.end());
    ASSERT_LT(at + 4, log.end());
    EXPECT_EQ(*(at + 1), " not converged");
    EXPECT_EQ(*(at + 2), " (k3d_clslvp)");
    EXPECT_EQ(*(at + 3), " (k3d_main01)");
    // The solver line before the messages shows the limit + 1 and return code 1.
    EXPECT_EQ((at - 1)->rfind("*** iccg  : iterations=         2 / L2      r.&a. error=", 0), 0u)
        << *(at - 1);
    EXPECT_NE((at - 1)->find("/ return code=    1"), std::string::npos);
    EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos) << r.out;
}

TEST(PressureRun, MultigridPathStopsAtItsFirstSolve) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 29, "1 0.001 10.0                   iamg,dumpp,veldmp");
    const auto r = c.run();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("### error : amg solver not available"), std::string::npos) << r.out;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(count_starting(log, "*** iccg"), 0u);
    EXPECT_EQ(count_starting(log, "*** iter=("), 1u);
}

} // namespace
