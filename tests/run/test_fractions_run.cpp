// End-to-end runs of the fraction set-up: check sums, cell groups and fluid-cell counts.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::lines_starting;
using uttest::read_lines;

// The two sums of a "%%% sum of heat (" line.
std::pair<double, double> heat_sums(const std::string& line) {
    const std::size_t colon = line.find(") : ");
    char* end = nullptr;
    const double a = std::strtod(line.c_str() + colon + 4, &end);
    const double b = std::strtod(end, nullptr);
    return {a, b};
}

TEST(FractionsRun, SampleBuildingLogsSumsGroupsAndCellCounts) {
    CaseDir c;
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(lines_starting(log, " no. of total cells="),
              std::vector<std::string>{" no. of total cells= 56.0 60.0"});
    EXPECT_EQ(lines_starting(log, " loop of making cell groups=").size(), 1u);
    EXPECT_EQ(lines_starting(log, " no. of local & global groups="),
              std::vector<std::string>{" no. of local & global groups= 1 1"});
    const auto heat = lines_starting(log, "%%% sum of heat (");
    ASSERT_EQ(heat.size(), 4u);
    EXPECT_EQ(lines_starting(log, "%%% sum of tdrg (").size(), 4u);
    EXPECT_EQ(lines_starting(log, "%%% sum of swlr (").size(), 4u);
    for (int label = 0; label < 4; ++label) {
        EXPECT_EQ(heat[label].substr(0, 29),
                  "%%% sum of heat (       " + std::to_string(label) + ") : ");
    }
    // As read: 100 W/m3 in a fluid cell and 50 (sensible) and 10 (latent) in a building
    // cell, each of 4 m3. The building cell's share is missing among the fluid cells until the
    // distribution hands it to them: the total comes back.
    const auto [s0, l0] = heat_sums(heat[0]);
    const auto [s2, l2] = heat_sums(heat[2]);
    const auto [s3, l3] = heat_sums(heat[3]);
    EXPECT_DOUBLE_EQ(s0, 600.0);
    EXPECT_DOUBLE_EQ(l0, 40.0);
    EXPECT_DOUBLE_EQ(s2, 400.0);
    EXPECT_DOUBLE_EQ(l2, 0.0);
    EXPECT_NEAR(s3, s0, 1e-10 * s0);
    EXPECT_NEAR(l3, l0, 1e-10 * l0);
}

// A pocket of two fluid cells sealed on every side by volume regions is closed as a whole by
// the cell groups: 66 fluid cells remain of 90, not 68.
TEST(FractionsRun, SealedCourtyardIsClosedAsAWhole) {
    CaseDir c("courtyard", uttest::test_cases_dir);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(lines_starting(log, " no. of total cells="),
              std::vector<std::string>{" no. of total cells= 66.0 90.0"});
}

// The walls of a volume region with a wall law exert no friction while LVFRAC is true (their
// faces stay closed): the input phase warns with one line naming the region, its box and the
// switch. With LVFRAC = .false. the walls have their law and nothing is said; free-slip walls
// lose nothing either.
TEST(FractionsRun, VolumeRegionWallsWithoutFrictionAreWarned) {
    const std::string warning =
        "%%% warning : region 7 (volume 1 3 1 2 0 2, iv = 3) : its walls exert no friction "
        "with LVFRAC = .true. ; set LVFRAC = .false. in group VFRAC to give them their wall law";
    const struct {
        const char* name;
        const char* group; // the group VFRAC of the case, "" for none (the default)
        const char* flags; // ip iv it iy ik of the building
        bool warned;
    } cases[] = {
        {"log-law walls, default", "", "2 3 2 2 2", true},
        {"log-law walls, LVFRAC true", "&VFRAC LVFRAC=.true. /", "2 3 2 2 2", true},
        {"log-law walls, LVFRAC false", "&VFRAC LVFRAC=.false. /", "2 3 2 2 2", false},
        {"free-slip walls, default", "", "2 5 2 2 2", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CaseDir c;
        // The case's group VFRAC in place of the sample's (line 34).
        uttest::replace_line(c / "cntl.dat", 33, k.group);
        uttest::replace_line(c / "bc.dat", 34, k.flags);
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const auto log = read_lines(c / "log");
        EXPECT_EQ(lines_starting(log, " %%% warning : region"),
                  k.warned ? std::vector<std::string>{" " + warning} : std::vector<std::string>{});
    }
}

TEST(FractionsRun, SolidCellInTheTopLayerStops) {
    CaseDir c;
    auto bc = uttest::read_file(c / "bc.dat");
    bc.replace(bc.find("7                              nbdc"), 1, "8");
    bc += "1 2 1 2 4 5 0\n2 1 2 2 2\n0.0 0.0 0.0 295.0 0.0\n1.0\n0.0 0.0\n";
    uttest::write_file(c / "bc.dat", bc);
    const auto r = c.run();
    EXPECT_EQ(r.status, 999 % 256);
    EXPECT_NE(r.out.find(" ### program error -2- (kkk_makgrp)"), std::string::npos) << r.out;
}

} // namespace
