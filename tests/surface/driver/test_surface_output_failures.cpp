// urbantherm-surface with outputs that cannot be written (a file-size limit, under which a
// write past the limit fails as it does on a full disk, or a folder where a file is to be
// written): the first write that fails ends the run abnormally, naming the file, the snapshot of
// the run before survives whole, and nothing says that the run ended normally.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using uttest::CaseDir;
using Lines = std::vector<std::string>;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

bool contains(const Lines& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// The sample under 20 KiB per file: PatchSurfTemp.txt reaches the limit first. The limit is the
// tests' own (its signal ignored) or a real one, as a shell's "ulimit -f" or a batch system's sets
// it, whose signal, at its default, would kill a process that does not ignore it itself: the run
// is not killed, the write fails.
TEST(SurfaceOutputFailures, AWriteThatFailsEndsTheRunAndNamesTheFile) {
    for (const auto signal :
         {uttest::SizeLimitSignal::ignored, uttest::SizeLimitSignal::default_action}) {
        SCOPED_TRACE(signal == uttest::SizeLimitSignal::ignored ? "ignored" : "default action");
        CaseDir dir("surface");
        const auto r = dir.run_with_file_limit(20 * 1024, surface_exe, signal);
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const std::string reason =
            "### error : file \"PatchSurfTemp.txt\" cannot be written : File too large";
        EXPECT_EQ(r.err.rfind(reason + "\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
        EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
        const Lines log = uttest::read_lines(dir / "log");
        EXPECT_FALSE(contains(log, " %%% normaly terminated"));
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(Lines(log.end() - 3, log.end()),
                  (Lines{" " + reason, " (tsrf_main00)", " ### abnormaly terminated"}));
    }
}

// The files a run writes, by size, the largest first.
std::vector<std::pair<std::uintmax_t, std::string>> written_files(const CaseDir& dir,
                                                                  const Lines& names) {
    std::vector<std::pair<std::uintmax_t, std::string>> sizes;
    for (const auto& n : names) {
        sizes.emplace_back(std::filesystem::file_size(dir / n), n);
    }
    std::ranges::sort(sizes, std::greater<>());
    return sizes;
}

const Lines outputs{"log",           "SurfTemp.txt", "heat.txt",    "PatchSurfTemp.txt",
                    "SunSkyRad.txt", "BldLoad.txt",  "restart.srf", "stdout.txt"};

// The sample run to iteration 48, then continued to 72 under a file-size limit one byte below
// its largest output, PatchSurfTemp.txt, whose last rows reach the file only when the run has
// written the snapshot of iteration 72: the snapshot must not take the place of the one of
// iteration 48 before the outputs of its iterations are whole. The run ends abnormally, naming
// PatchSurfTemp.txt, and the snapshot of iteration 48 is still there, bit for bit, so that the
// same continuation can be run again.
TEST(SurfaceOutputFailures, AContinuationWhoseOutputsFailKeepsTheSnapshotItStartedFrom) {
    CaseDir dir("surface");
    ASSERT_EQ(dir.run(surface_exe).status, 0);
    const std::string day2 = uttest::read_file(dir / "restart.srf");
    uttest::replace_line(dir / "cntl.dat", 2, "48 72 1.0e6");

    // The same continuation with room to write: the size of its largest output.
    CaseDir whole(dir.path().filename().string(), dir.path().parent_path().string());
    ASSERT_EQ(whole.run(surface_exe).status, 0);
    const auto sizes = written_files(whole, outputs);
    ASSERT_EQ(sizes[0].second, "PatchSurfTemp.txt");

    const auto r = dir.run_with_file_limit(sizes[0].first - 1, surface_exe);
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("### error : file \"PatchSurfTemp.txt\" cannot be written : File too "
                          "large\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
    const std::string after = uttest::read_file(dir / "restart.srf");
    EXPECT_TRUE(after == day2) << after.size() << " bytes, were " << day2.size();
    EXPECT_FALSE(std::filesystem::exists(dir / "restart.srf.new"));
}

// A run of one iteration, whose largest output is its log, under a file-size limit 1 byte and
// 12 bytes below the log's full size: the log's last line " %%% normaly terminated" cannot be
// written whole. The run ends abnormally, and neither the log nor the console says that it
// ended normally; the log ends where it stood before that line.
TEST(SurfaceOutputFailures, ALastLineThatCannotBeWrittenLeavesNoNormalEnd) {
    CaseDir full("surface");
    uttest::replace_line(full / "cntl.dat", 2, "-1 1 1.0e6");
    ASSERT_EQ(full.run(surface_exe).status, 0);
    const auto sizes = written_files(full, outputs);
    ASSERT_EQ(sizes[0].second, "log");
    const std::string log_before_end =
        uttest::read_file(full / "log").substr(0, sizes[0].first - 24);
    ASSERT_EQ(uttest::read_file(full / "log").substr(log_before_end.size()),
              " %%% normaly terminated\n");
    ASSERT_GT(sizes[0].first - 12, sizes[1].first);

    for (const std::uintmax_t below : {1u, 12u}) {
        SCOPED_TRACE(below);
        CaseDir dir("surface");
        uttest::replace_line(dir / "cntl.dat", 2, "-1 1 1.0e6");
        const auto r = dir.run_with_file_limit(sizes[0].first - below, surface_exe);
        uttest::expect_last_log_line_taken_back(r, dir / "log", log_before_end.size());
    }
}

// A new copy of the snapshot that cannot be created (a folder stands at "restart.srf.new") is an
// output that cannot be written: the run ends abnormally, naming the copy and the reason, and
// the snapshot of the run before is kept.
TEST(SurfaceOutputFailures, ASnapshotCopyThatCannotBeCreatedEndsTheRunAbnormally) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(dir.run(surface_exe).status, 0);
    const std::string day1 = uttest::read_file(dir / "restart.srf");
    std::filesystem::create_directory(dir / "restart.srf.new");
    uttest::write_file(dir / "restart.srf.new" / "kept", "kept\n");
    uttest::replace_line(dir / "cntl.dat", 2, "24 48 1.0e6");
    const auto r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const std::string reason = "### error : file \"restart.srf.new\" cannot be created : Is a "
                               "directory (file \"restart.srf\" keeps its previous contents)";
    EXPECT_EQ(r.err.rfind(reason + "\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
    const Lines log = uttest::read_lines(dir / "log");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Lines(log.end() - 3, log.end()),
              (Lines{" " + reason, " (tsrf_main00)", " ### abnormaly terminated"}));
    EXPECT_TRUE(uttest::read_file(dir / "restart.srf") == day1);
    EXPECT_EQ(uttest::read_file(dir / "restart.srf.new" / "kept"), "kept\n");
}

} // namespace
