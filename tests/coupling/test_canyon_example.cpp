// The sample street canyon (examples/canyon) in the checked build: its derived files are
// what the tool canyon-files writes from the geometry, its surface-model case runs its three
// days, and its flow run reads the surface model's files and starts. The whole flow run, with
// the canyon vortex and the warm canyon air, is a validation case (tests/validation).
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::lines_starting;
using uttest::read_file;
using uttest::read_lines;

TEST(CanyonExample, DerivedFilesAreWhatTheToolWritesFromTheGeometry) {
    CaseDir out("");
    std::filesystem::create_directory(out / "flow");
    std::filesystem::create_directory(out / "surface");
    const std::string cmd = "'" + std::string(UT_CANYON_FILES_PATH) + "' '" +
                            (out / "flow").string() + "' '" + (out / "surface").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::filesystem::path sample = std::filesystem::path(UT_EXAMPLES_DIR) / "canyon";
    for (const char* f : {"grid.dat", "bc.dat", "lad.txt"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_file(out / "flow" / f), read_file(sample / f));
    }
    for (const char* f : {"Grid.txt", "Patch.txt", "PatchIndex.txt", "FormFactor.txt", "Sun.txt"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_file(out / "surface" / f), read_file(sample / "surface" / f));
    }
}

// The rows of PatchSurfTemp.txt of one hour: PID -> surface temperature [deg C].
std::map<int, double> surface_temperatures(const std::filesystem::path& file, int hour) {
    std::map<int, double> t;
    for (const std::string& line : read_lines(file)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        int pid = 0, i = 0, j = 0, k = 0, h = 0;
        std::string temp;
        in >> pid >> i >> j >> k >> h >> temp;
        if (h == hour) {
            t[pid] = std::strtod(temp.c_str(), nullptr);
        }
    }
    return t;
}

// Three days of hourly steps; at 14:00 of the last day the canyon floor that the sun reached
// (column 16: patches 1161..1164) is warmer than the floor in the shade of the upwind row
// (column 13: 1131..1134), and both are warmer than before sunrise.
TEST(CanyonExample, SurfaceModelRunsThreeDaysAndTheSunlitFloorIsWarmer) {
    CaseDir c("canyon/surface");
    const auto r = c.run(UT_SURFACE_EXE_PATH);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_EQ(lines_starting(log, "iter=").size(), 72u);
    const auto day = surface_temperatures(c / "PatchSurfTemp.txt", 14);
    const auto night = surface_temperatures(c / "PatchSurfTemp.txt", 5);
    for (int j = 1; j <= 4; ++j) {
        SCOPED_TRACE(j);
        const int sunlit = 1160 + j;
        const int shaded = 1130 + j;
        ASSERT_TRUE(day.count(sunlit) == 1 && day.count(shaded) == 1 && night.count(shaded) == 1);
        EXPECT_GT(day.at(sunlit), day.at(shaded) + 1.0);
        EXPECT_GT(day.at(shaded), night.at(shaded) + 1.0);
    }
}

// A few steps of the flow run: it takes the SurfTemp rows and the heat of 14:00 from the
// surface model's files, and its buildings (free-slip volume regions) draw no warning.
TEST(CanyonExample, FlowRunReadsTheSurfaceFilesAndStarts) {
    CaseDir c("canyon");
    uttest::replace_line(c / "cntl.dat", 2,
                         "-1 3 300.0                     iters,itere,timee: three steps");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_TRUE(lines_starting(log, " %%% warning").empty());
    // The surface areas of the rows of 14:00 (label 0: all cells as read): the ground, the
    // roofs and the walls of the two rows of buildings, 6 m2 a patch.
    const auto swlr = lines_starting(log, "%%% sum of swlr (       0) : ");
    ASSERT_EQ(swlr.size(), 1u);
    std::istringstream in(swlr[0].substr(29));
    double walls = 0.0, ground = 0.0, roofs = 0.0;
    in >> walls >> ground >> roofs;
    EXPECT_DOUBLE_EQ(walls, 4 * 24 * 6.0);
    EXPECT_DOUBLE_EQ(ground + roofs, 4 * 42 * 6.0);
}

} // namespace
