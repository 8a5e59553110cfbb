// End-to-end tests of urbantherm-surface on copies of the sample case examples/surface: the
// refusals of a restart snapshot name the line of the control file or the record of the restart
// file they come from, and what the model does in silence with inputs that give it nothing to
// use (a restart file without snapshot, a TreeProp file without tree kinds, a WaterTemp file
// without data, a long-wave emissivity the leaves do not use) is said in the run log.
#include "support/case_dir.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::Lines;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

// Lines of cntl.dat (from 0): the first and last iteration, and the group TSRF_IO (line 35).
constexpr std::size_t iterations_line = 2;
constexpr std::size_t tsrf_io_line = 34;

bool contains(const Lines& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// The log's lines that start with "file " (the where lines of refusals and notices).
Lines where_lines(const Lines& log) {
    Lines out;
    for (const std::string& l : log) {
        if (l.rfind("file \"", 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

// A sample case that has run its first step and keeps the snapshot of iteration 1.
void make_snapshot(const CaseDir& dir) {
    uttest::replace_line(dir / "cntl.dat", iterations_line, "-1 1 1.0e6");
    ASSERT_EQ(dir.run(surface_exe).status, 0) << uttest::read_file(dir / "log");
}

// The four sizes of record 1 of a snapshot (after the iteration and the time).
std::array<std::int32_t, 4> snapshot_sizes(const std::filesystem::path& file) {
    const std::string bytes = uttest::read_file(file);
    std::array<std::int32_t, 4> sizes{};
    std::memcpy(sizes.data(), bytes.data() + 4 + 4 + 8, sizeof sizes);
    return sizes;
}

std::string sizes_text(const std::array<std::int32_t, 4>& s) {
    return std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]) + " " +
           std::to_string(s[3]);
}

TEST(SurfaceNotices, SnapshotRefusalsNameWhereTheRequestStands) {
    const std::string head = "### error : restart file (surface temp.)";
    const Lines chain = {"file = restart.srf", "(tsrf_io_restart)", "(tsrf_main01)",
                         "(tsrf_main00)", "### abnormaly terminated"};
    const auto with_chain = [&](Lines lines) {
        lines.insert(lines.end(), chain.begin(), chain.end());
        return lines;
    };
    // The iteration asked for by line 3 of the control file, and by ITERS of TSRF_IO.
    const struct {
        const char* what;
        const char* iterations;
        const char* tsrf_io; // nullptr: the sample's group
        std::string where;
        const char* asked;
    } iterations[] = {
        {"iters", "5 6 1.0e6", nullptr,
         "file \"cntl.dat\" line 3: iters = 5 is not the iteration 1 of the snapshot in file "
         "\"restart.srf\"",
         "iteration (specified) = 5"},
        {"ITERS", "1 2 1.0e6", "&TSRF_IO CYCLEHR=24, OUT_INTRVL=3600, REWIND_OUTFILE=1, ITERS=7 /",
         "file \"cntl.dat\" line 35: TSRF_IO : ITERS = 7 is not the iteration 1 of the snapshot "
         "in file \"restart.srf\"",
         "iteration (specified) = 7"},
    };
    for (const auto& c : iterations) {
        CaseDir dir("surface");
        make_snapshot(dir);
        uttest::replace_line(dir / "cntl.dat", iterations_line, c.iterations);
        if (c.tsrf_io != nullptr) {
            uttest::replace_line(dir / "cntl.dat", tsrf_io_line, c.tsrf_io);
        }
        EXPECT_EQ(dir.run(surface_exe).status, 231);
        uttest::expect_report_at_end(
            uttest::squeeze(uttest::read_lines(dir / "log")),
            with_chain({c.where, head, "specified iteration counts not found",
                        "iteration (restart file)= 1", c.asked}),
            c.what);
    }
    // Sizes of record 1 that are not the run's: one patch more in the snapshot.
    {
        CaseDir dir("surface");
        make_snapshot(dir);
        const std::array<std::int32_t, 4> run = snapshot_sizes(dir / "restart.srf");
        std::string bytes = uttest::read_file(dir / "restart.srf");
        std::array<std::int32_t, 4> stored = run;
        ++stored[0];
        std::memcpy(bytes.data() + 16, stored.data(), 4);
        uttest::write_file(dir / "restart.srf", bytes);
        uttest::replace_line(dir / "cntl.dat", iterations_line, "1 2 1.0e6");
        EXPECT_EQ(dir.run(surface_exe).status, 231);
        uttest::expect_report_at_end(
            uttest::squeeze(uttest::read_lines(dir / "log")),
            with_chain({"file \"restart.srf\": record 1 : mpatch,mzg,njmkal,mbld = " +
                            sizes_text(stored) + " where the run has " + sizes_text(run),
                        head, "size not consistent",
                        "mpatch,mzg(restart file)= " + std::to_string(stored[0]) + " " +
                            std::to_string(stored[1]),
                        "mpatch,mzg(specified) = " + std::to_string(run[0]) + " " +
                            std::to_string(run[1])}),
            "sizes");
    }
}

// What a run does in silence with an input that gives it nothing to use is said in one line of
// the run log (with a line for each tree or patch it concerns); the run goes on and ends
// normally.
TEST(SurfaceNotices, SilentFallbacksAreSaidInTheLog) {
    const std::string no_snapshot =
        "file \"restart.srf\": no snapshot (the file is empty): iteration 1 asked for by the "
        "control file is not continued; the run starts new from iteration 1 at time 0";
    const std::string no_kind = "file \"TreeProp.txt\": no tree kind (no record after the "
                                "header): every tree is an ordinary crown box with the default "
                                "leaf optics";
    const std::string no_water = "file \"WaterTemp.txt\": no water temperature (no record after "
                                 "the header): the water patches (type 4) follow the energy "
                                 "balance";
    const std::string water_109 = "file \"Patch.txt\" line 10: PID 109 is a water patch without "
                                  "water temperature; it follows the energy balance";
    struct Case {
        std::string name;
        void (*change)(const CaseDir&);
        Lines notices; // every where line of the log
    };
    const Case cases[] = {
        {"the sample", [](const CaseDir&) {}, {}},
        {"restart file created by the run",
         [](const CaseDir& d) {
             uttest::replace_line(d / "cntl.dat", iterations_line, "1 1 1.0e6");
             std::filesystem::remove(d / "restart.srf");
         },
         {no_snapshot}},
        {"empty restart file",
         [](const CaseDir& d) {
             uttest::replace_line(d / "cntl.dat", iterations_line, "1 1 1.0e6");
             uttest::write_file(d / "restart.srf", "");
         },
         {no_snapshot}},
        {"TreeProp file of its header only",
         [](const CaseDir& d) {
             uttest::write_file(d / "TreeProp.txt", "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 "
                                                    "ems1 ems2 ems3 beta\n");
         },
         {no_kind,
          "file \"TreeData.txt\" line 2: TreeID 1 : TreeCD 1 has no kind; the tree takes the "
          "default leaf optics",
          "file \"TreeData.txt\" line 3: TreeID 2 : TreeCD 2 has no kind; the tree takes the "
          "default leaf optics"}},
        {"emissivity that the leaves do not use",
         [](const CaseDir& d) {
             uttest::replace_line(d / "TreeProp.txt", 2,
                                  "2 1 0.15 0.35 0.02 0.10 0.45 0.05 0.0 0.0 0.5 0.3");
         },
         {"file \"TreeProp.txt\" line 3: TreeCD 2 : ems3 = 0.5 differs from 1 - ref3 - trs3 = "
          "0.93 with ref3 = 0.05 and trs3 = 0.02 : the leaves emit by Kirchhoff's law from ref3 "
          "and trs3, ems3 is not used"}},
        {"emissivity within 0.01 of the leaves'",
         [](const CaseDir& d) {
             uttest::replace_line(d / "TreeProp.txt", 2,
                                  "2 1 0.15 0.35 0.02 0.10 0.45 0.05 0.0 0.0 0.94 0.3");
         },
         {}},
        {"WaterTemp file of its header only",
         [](const CaseDir& d) { uttest::write_file(d / "WaterTemp.txt", "hour bid PID temp\n"); },
         {no_water, water_109}},
        {"empty WaterTemp file",
         [](const CaseDir& d) { uttest::write_file(d / "WaterTemp.txt", ""); },
         {no_water, water_109}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir("surface");
        // One step shows the set-up and the start; the sample itself runs its two days.
        if (c.name != "the sample") {
            uttest::replace_line(dir / "cntl.dat", iterations_line, "-1 1 1.0e6");
        }
        c.change(dir);
        const uttest::RunResult r = dir.run(surface_exe);
        ASSERT_EQ(r.status, 0) << uttest::read_file(dir / "log");
        const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));
        EXPECT_EQ(where_lines(log), uttest::squeeze(c.notices));
        EXPECT_TRUE(contains(log, "%%% normaly terminated"));
    }
}

} // namespace
