// urbantherm-surface with outputs that cannot be written (a file-size limit, under which a
// write past the limit fails as it does on a full disk): the first write that fails ends the
// run abnormally, naming the file, and the snapshot of the run before survives whole.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;
using Lines = std::vector<std::string>;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

bool contains(const Lines& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

TEST(SurfaceOutputFailures, AWriteThatFailsEndsTheRunAndNamesTheFile) {
    CaseDir dir("surface");
    const auto r = dir.run_with_file_limit(20 * 1024, surface_exe);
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

// The run continues day 1's snapshot under a limit of 5 KiB per file, which the snapshot (5308
// bytes) and the log both pass: the run fails, and the snapshot of day 1 is still there, bit for
// bit, with no new copy beside it.
TEST(SurfaceOutputFailures, TheSnapshotOfTheRunBeforeSurvives) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(dir.run(surface_exe).status, 0);
    const std::string day1 = uttest::read_file(dir / "restart.srf");
    ASSERT_GT(day1.size(), 5u * 1024u);
    uttest::replace_line(dir / "cntl.dat", 2, "24 48 1.0e6");
    const auto r = dir.run_with_file_limit(5 * 1024, surface_exe);
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    EXPECT_NE(r.err.find(" cannot be written : File too large\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
    const std::string after = uttest::read_file(dir / "restart.srf");
    EXPECT_TRUE(after == day1) << after.size() << " bytes, were " << day1.size();
    EXPECT_FALSE(std::filesystem::exists(dir / "restart.srf.new"));
}

} // namespace
