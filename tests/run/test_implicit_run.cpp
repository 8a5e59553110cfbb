// End-to-end runs of the implicit method (intstp = -1): every transport equation of the step is
// advanced by the implicit operator, each solve with its report line; a solve that does not
// converge ends the run through the trailer chain.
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

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

TEST(ImplicitRun, SampleCaseRunsWithTheImplicitOperator) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 7, "-1 1 1                         intstp,intacr,intprs");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    // Ten steps: temperature, one species and the three momentum components per step.
    EXPECT_EQ(count_starting(log, "*** iter=("), 10u);
    EXPECT_EQ(count_starting(log, "*** bcg : iterations="), 50u);
    for (const auto& l : log) {
        if (l.rfind("*** bcg : iterations=", 0) == 0) {
            EXPECT_NE(l.find(" / L2 r.&a. error="), std::string::npos) << l;
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(count_starting(log, "*** iccg  : iterations="), 10u);
}

TEST(ImplicitRun, SolveThatDoesNotConvergeEndsTheRun) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 7, "-1 1 1                         intstp,intacr,intprs");
    uttest::replace_line(c / "cntl.dat", 10, "1 1.0e-30                      itrbcg,epsbcg");
    const auto r = c.run();
    EXPECT_NE(r.status, 0);
    const auto log = read_lines(c / "log");
    const auto at = std::find(log.begin(), log.end(), " ### error : bcgstb (k3d_imdqdt)");
    ASSERT_NE(at, log.end());
    ASSERT_LT(at + 5, log.end());
    EXPECT_NE((at - 1)->find("/ return code=    1"), std::string::npos) << *(at - 1);
    EXPECT_EQ(*(at + 1), " not converged");
    EXPECT_EQ(*(at + 2), " (k3d_imdqdt)");
    EXPECT_EQ(*(at + 3), " (k3d_cldtdt)");
    EXPECT_EQ(*(at + 4), " (k3d_main01)");
    EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos) << r.out;
}

// A street of two buildings (volume regions) in a uniform inflow of 5 m/s, 10 x 6 x 5 cells of
// 1 m: the implicit face factors differ several-fold between the wakes and the free stream,
// and the modified factor of the pressure solve (gsfcg 0.95) meets pivots below zero. The
// plain factor takes over, the run log says so once, and the run goes to its end.
TEST(ImplicitRun, BuildingsInAUniformInflowRunToTheEnd) {
    CaseDir c;
    uttest::write_file(c / "grid.dat", "11\n0 1 2 3 4 5 6 7 8 9 10\n7\n0 1 2 3 4 5 6\n"
                                       "6\n0 1 2 3 4 5\n");
    const auto region = [](const std::string& box, const std::string& flags,
                           const std::string& values) {
        return box + "\n" + flags + "\n" + values + "\n1.0\n0.0 0.0\n";
    };
    const std::string still = "0.0 0.0 0.0 300.0 0.0";
    // Inflow on the west, an outlet at the reference pressure on the east, symmetric south,
    // north and top faces, a no-slip ground, buildings on cells 3..4 x 2..3 x 1..3 and
    // 6..7 x 4..5 x 1..2.
    uttest::write_file(c / "bc.dat",
                       "0 0 2 2 0 2\n1\n5\n" +
                           region("0 0 0 6 0 5 1", "2 1 1 1 2", "5.0 0.0 0.0 300.0 0.0") +
                           region("10 10 0 6 0 5 -1", "3 2 2 2 2", still) +
                           region("0 10 0 6 0 0 1", "2 1 2 2 2", still) +
                           region("2 4 1 3 0 3 0", "2 1 2 2 2", still) +
                           region("5 7 3 5 0 2 0", "2 1 2 2 2", still));
    uttest::write_file(c / "domain.dat", "1\n1 1 10 1 6 1 5\n");
    uttest::write_file(c / "heat.txt", "");
    uttest::replace_line(c / "cntl.dat", 0, "10 6 5");
    uttest::replace_line(c / "cntl.dat", 5, "0 0");
    uttest::replace_line(c / "cntl.dat", 7, "-1 1 1");
    uttest::replace_line(c / "cntl.dat", 9, "500 1.0e-8 0.95");
    uttest::replace_line(c / "cntl.dat", 14, "5.0 0.0 0.0");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("%%% normaly terminated"), std::string::npos) << r.out;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(count_starting(log, "*** iter=("), 10u);
    EXPECT_EQ(count_starting(log, "*** iccg  : iterations="), 10u);
    for (const auto& l : log) {
        if (l.rfind("*** iccg  : iterations=", 0) == 0) {
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(count_starting(log, " %%% warning : pivot <= 0 of the modified incomplete factor "
                                  "(k3d_iccg_pre); the plain factor is used where this occurs, "
                                  "first at iter,i,j,k,pivot= 1 "),
              1u);
    // The corrected flow carries through the street what enters it: the mass flux through
    // the outlet equals that of the inflow, 1.18 kg/m^3 x 5 m/s over the 6 x 5 m^2 face.
    const auto d = uttest::read_dump((c / "restart.out").string(), 10, 6, 5, 10);
    double in = 0.0;
    double out = 0.0;
    for (int k = 1; k <= 5; ++k) {
        for (int j = 1; j <= 6; ++j) {
            in += d.ru_at(0, j, k);
            out += d.ru_at(10, j, k);
        }
    }
    EXPECT_NEAR(in, 30.0 * 5.0 * 1.1766, 0.01 * in);
    EXPECT_NEAR(out / in, 1.0, 1.0e-8);
}

// A two-dimensional channel made from the cavity (8 x 1 x 8 cells, a 1 m/s inflow on the west,
// a fixed-pressure outlet on the east, started at 1 m/s) with the Coriolis force on: the y
// momentum, whose direction has a single cell and no system to solve, is driven by the
// Coriolis force of the x velocity alone, -f u. With a step small enough for the explicit
// method to take the same step, both methods must drive it at the same rate.
TEST(ImplicitRun, SingleCellComponentFollowsTheExplicitRate) {
    std::vector<double> rv[2];
    for (int m = 0; m < 2; ++m) {
        CaseDir c("cavity");
        uttest::replace_line(c / "bc.dat", 4, "2 1 1 1 2");
        uttest::replace_line(c / "bc.dat", 5, "1.0 0.0 0.0 300.0 0.0");
        uttest::replace_line(c / "bc.dat", 9, "3 2 2 2 2");
        uttest::replace_line(c / "bc.dat", 20, "0.0 0.0 0.0 300.0 0.0");
        uttest::replace_line(c / "cntl.dat", 4, "0.5 0.01 -999 -999");
        uttest::replace_line(c / "cntl.dat", 14, "1.0 0.0 0.0");
        uttest::replace_line(c / "cntl.dat", 7, m == 0 ? "1 1 1" : "-1 1 1");
        uttest::replace_line(c / "cntl.dat", 31, "1 1 1");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const auto log = read_lines(c / "log");
        // Both methods make ten steps of 0.01 s.
        EXPECT_EQ(std::count(log.begin(), log.end(),
                             "*** iter=(        10), time=( 1.00000E-01), delta-t=( 1.00000E-02)"),
                  1);
        const auto d = uttest::read_dump((c / "restart.out").string(), 8, 1, 8);
        for (int k = 1; k <= 8; ++k) {
            for (int i = 1; i <= 8; ++i) {
                rv[m].push_back(d.rv_at(i, 1, k));
            }
        }
    }
    double largest = 0.0;
    double difference = 0.0;
    for (std::size_t n = 0; n < rv[0].size(); ++n) {
        largest = std::max(largest, std::fabs(rv[0][n]));
        difference = std::max(difference, std::fabs(rv[1][n] - rv[0][n]));
    }
    // rho f u t = 1.18 x 8.45e-5 x 1 x 0.1 kg/(m^2 s).
    EXPECT_NEAR(largest, 1.0e-5, 0.2e-5);
    EXPECT_LT(difference, 0.01 * largest) << largest;
}

} // namespace
