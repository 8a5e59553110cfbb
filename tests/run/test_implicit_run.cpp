// End-to-end runs of the implicit method (intstp = -1): every transport equation of the step is
// advanced by the implicit operator, each solve with its report line; a solve that does not
// converge ends the run through the trailer chain.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
