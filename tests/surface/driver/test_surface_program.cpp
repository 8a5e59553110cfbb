// End-to-end tests of urbantherm-surface on the sample case examples/surface: two days of hourly
// steps on the grid of examples/box, the daily restart dumps and a restart after day 1, the stop
// by "EXIT", a run without steps, the abnormal end, and the flow run reading the SurfTemp and
// heat files the model writes.
#include "common/records.hpp"
#include "support/case_dir.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::Lines;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

std::size_t count_starting(const Lines& lines, const std::string& start) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

bool contains(const Lines& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// Iteration and time of the snapshot in a restart file of the surface model.
std::pair<int, double> snapshot(const std::filesystem::path& file) {
    const std::string bytes = uttest::read_file(file);
    if (bytes.size() < 4 + 12) {
        return {0, -1.0};
    }
    std::int32_t iter = 0;
    double time = 0.0;
    std::memcpy(&iter, bytes.data() + 4, 4);
    std::memcpy(&time, bytes.data() + 8, 8);
    return {iter, time};
}

TEST(SurfaceProgram, TwoDaysOfTheSampleCase) {
    CaseDir dir("surface");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(dir / "log");
    EXPECT_NE(r.out.find("%%% normaly terminated"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;

    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(log.front(), " control data (in)        : cntl.dat");
    EXPECT_TRUE(contains(log, "iter=       1  0.00000E+00  3.60000E+03"));
    EXPECT_TRUE(contains(log, "iter=      25  1.00000E+00  3.60000E+03"));
    EXPECT_EQ(count_starting(log, "iter="), 48U);
    EXPECT_EQ(count_starting(log, "%%% surf. temp. min&max="), 48U);
    EXPECT_EQ(count_starting(log, " %%% res="), 2U);
    EXPECT_EQ(log.back(), " %%% normaly terminated");

    // The dump of the last step: iteration 48 at the end of day 2.
    EXPECT_EQ(snapshot(dir / "restart.srf"), std::make_pair(48, 172800.0));

    // The two trees: the crown box cut at the domain's edges (its lower x and y faces), the thin
    // layer; the leaf balance and the range of leaf temperatures of every step.
    EXPECT_TRUE(contains(log, " %%% truncated Tree boundary :  1 1"));
    EXPECT_TRUE(contains(log, " %%% truncated Tree boundary :  1 3"));
    EXPECT_EQ(count_starting(log, "%%% size of tree :"), 2U);
    EXPECT_EQ(count_starting(log, " %%% loop of heat balance in tree-canopy ="), 48U);
    EXPECT_EQ(count_starting(log, "min.&max. leaf-temp."), 48U);

    // The result files hold the last cycle (one day): 20 cells (two of them the crowns') and 32
    // patches (six of them tree patches) at 24 hours.
    const Lines st = uttest::read_lines(dir / "SurfTemp.txt");
    ASSERT_EQ(st.size(), 1U + 24U * 20U);
    EXPECT_EQ(st[0], "# i,j,k,hour,tdrg(1:4),swlr(1:3)");
    EXPECT_EQ(st.back().substr(0, 24), "     3     2     2    24"); // k, j, i: i fastest
    EXPECT_EQ(uttest::read_lines(dir / "PatchSurfTemp.txt").size(), 1U + 24U * 32U);
    EXPECT_EQ(uttest::read_lines(dir / "SunSkyRad.txt").size(), 25U);
    EXPECT_EQ(uttest::read_lines(dir / "ProgressLog.txt").size(), 48U);
    // Without building data the heat file is never written.
    EXPECT_TRUE(uttest::read_file(dir / "heat.txt").empty());

    // Area classes of the 14:00 rows: the roof of the first block (cell 2, 2, layer 2), the
    // west wall and the ground of cell 1, 2.
    // The crown cells (1, 1, 1) and (1, 3, 1) exchange the leaves' sensible heat without a
    // surface area of their own.
    bool roof = false;
    bool wall_and_ground = false;
    int crowns = 0;
    for (const std::string& row : st) {
        const std::string cell = row.substr(0, 24);
        const std::string areas = row.size() >= 24 + 7 * 13 ? row.substr(24 + 4 * 13) : "";
        if (cell == "     2     2     2    14") {
            roof = areas == "  0.00000E+00  0.00000E+00  4.00000E+00";
        }
        if (cell == "     1     2     0    14") {
            wall_and_ground = areas == "  2.00000E+00  4.00000E+00  0.00000E+00";
        }
        if (cell == "     1     1     1    14" || cell == "     1     3     1    14") {
            EXPECT_EQ(areas, "  0.00000E+00  0.00000E+00  0.00000E+00") << row;
            EXPECT_GT(std::stod(row.substr(24, 13)), 0.0) << row;
            ++crowns;
        }
    }
    EXPECT_TRUE(roof);
    EXPECT_TRUE(wall_and_ground);
    EXPECT_EQ(crowns, 2);
}

TEST(SurfaceProgram, RestartAfterDayOneContinuesBitForBit) {
    CaseDir straight("surface");
    ASSERT_EQ(straight.run(surface_exe).status, 0);

    CaseDir split("surface");
    uttest::replace_line(split / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(split.run(surface_exe).status, 0);
    EXPECT_EQ(snapshot(split / "restart.srf"), std::make_pair(24, 86400.0));
    uttest::replace_line(split / "cntl.dat", 2, "24 48 1.0e6");
    const uttest::RunResult r = split.run(surface_exe);
    ASSERT_EQ(r.status, 0) << uttest::read_file(split / "log");
    const Lines log = uttest::read_lines(split / "log");
    EXPECT_EQ(
        std::ranges::find_if(log, [](const std::string& l) { return l.rfind("iter=", 0) == 0; })
            ->substr(0, 13),
        "iter=      25");

    for (const char* file : {"restart.srf", "SurfTemp.txt", "PatchSurfTemp.txt", "SunSkyRad.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(uttest::read_file(split / file), uttest::read_file(straight / file));
    }
}

TEST(SurfaceProgram, ExitFileStopsAfterTheCurrentStep) {
    CaseDir dir("surface");
    uttest::write_file(dir / "EXIT", "");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0);
    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(count_starting(log, "iter="), 1U);
    EXPECT_EQ(snapshot(dir / "restart.srf"), std::make_pair(1, 3600.0));
    EXPECT_EQ(uttest::read_lines(dir / "SurfTemp.txt").size(), 1U + 20U);
}

TEST(SurfaceProgram, NoStepWhenTheLastIterationIsBelowTheFirst) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 0 1.0e6");
    const uttest::RunResult r = dir.run(surface_exe);
    ASSERT_EQ(r.status, 0);
    const Lines log = uttest::read_lines(dir / "log");
    EXPECT_EQ(count_starting(log, "iter="), 0U);
    EXPECT_TRUE(contains(log, " %%% no iteration : itere < iters, itere,iters = 0 1"));
    EXPECT_EQ(count_starting(log, "   ***** Accouunting table of the CPU-time *****"), 1U);
    EXPECT_TRUE(uttest::read_file(dir / "restart.srf").empty());
}

TEST(SurfaceProgram, FailuresEndAbnormallyWithTheChain) {
    struct Case {
        std::string name;
        void (*change)(const CaseDir&);
        Lines tail;
    };
    const Case cases[] = {
        {"missing input",
         [](const CaseDir& d) { std::filesystem::remove(d / "Building.txt"); },
         {"### error : file open error", "file = Building.txt", "unit = 25",
          "it cannot be opened : file does not exist", "(k3d_open_files_dir)",
          "(k3d_open_files_tsrf)", "(tsrf_main00)", "### abnormaly terminated"}},
        {"building model",
         [](const CaseDir& d) {
             std::ofstream(d / "cntl.dat", std::ios::app) << "&TSRF_BLDNG LCBLD=1 /\n";
         },
         {"### error : data error", "lcbld = 1",
          "the building model is not available in this build",
          "(tsrf_module_bldng)(read_nmlst_bldng)", "(tsrf_prep_init)", "(tsrf_main01)",
          "(tsrf_main00)", "### abnormaly terminated"}},
        {"month-by-month data",
         [](const CaseDir& d) {
             std::ofstream(d / "file_name", std::ios::app) << "&DIR_NAME BASE='mdata', MON='m' /\n";
             std::filesystem::create_directories(d / "mdata" / "m01");
             for (const char* f :
                  {"SurfProp.txt", "TreeData.txt", "WaterTemp.txt", "Building.txt", "RmHeat.txt"}) {
                 std::filesystem::copy_file(d / f, d / "mdata" / "m01" / f);
             }
         },
         {"### error : data error", "dir_name is given in the file-name list",
          "month-by-month data are not available in this build", "(tsrf_prep_init)",
          "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"}},
        {"tree properties missing",
         [](const CaseDir& d) { std::filesystem::remove(d / "TreeProp.txt"); },
         {"### error : not exist TreeProp file = TreeProp.txt",
          "(tsrf_module_treeprp)(read_treeprp)", "(jmk3_prep_init)", "(tsrf_main01)",
          "(tsrf_main00)", "### abnormaly terminated"}},
        {"foreign restart",
         [](const CaseDir& d) {
             uttest::replace_line(d / "cntl.dat", 2, "24 48 1.0e6");
             std::filesystem::copy_file(d / "Patch.txt", d / "restart.srf");
         },
         {"### error : restart file (surface temp.)", "record no. = 1", "*", "(tsrf_io_restart)",
          "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir("surface");
        c.change(dir);
        const uttest::RunResult r = dir.run(surface_exe);
        EXPECT_EQ(r.status, 231);
        EXPECT_NE(r.out.find("### abnormaly terminated"), std::string::npos);
        uttest::expect_report_at_end(uttest::squeeze(uttest::read_lines(dir / "log")), c.tail,
                                     c.name);
    }
}

// Without simple leaf layers the trees take their radiation from the exchange between patch
// groups, long-wave and short-wave: a case without the short-wave exchange stops at set-up.
TEST(SurfaceProgram, TreesWithoutRadiationExchangeStopTheSetUp) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 34, "&TSRF_RADDAT LCRADL=1 /"); // the sample's
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("### program error -1- (tsrf_prep_init)"), std::string::npos) << r.out;
}

// The flow run of examples/box takes the model's SurfTemp rows of its case hour (14:00) as its
// surface data and the heat file (empty without buildings) as its heat sources.
TEST(SurfaceProgram, FlowRunReadsTheSurfaceFiles) {
    CaseDir surface("surface");
    ASSERT_EQ(surface.run(surface_exe).status, 0);
    CaseDir flow("box");
    std::filesystem::copy_file(surface / "SurfTemp.txt", flow / "surftemp.txt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(surface / "heat.txt", flow / "heat.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const uttest::RunResult r = flow.run();
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(flow / "log");
    const Lines log = uttest::read_lines(flow / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_TRUE(contains(log, " SurfTemp file (in)        : surftemp.txt"));
    // The surface-flux file lists the cells whose surfaces exchange heat: every cell with a
    // SurfTemp row of 14:00 outside the building.
    const Lines flux = uttest::read_lines(flow / "flux.txt");
    ASSERT_FALSE(flux.empty());
    EXPECT_GT(count_starting(flux, "    1    2    0"), 0U);
    // The crowns of the two trees.
    EXPECT_GT(count_starting(flux, "    1    1    1"), 0U);
    EXPECT_GT(count_starting(flux, "    1    3    1"), 0U);
}

} // namespace
