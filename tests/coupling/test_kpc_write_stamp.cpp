/*
 * Checks kpc_stamp_line and kpc_write_stamp, which put a clock date and time and two right-aligned
 * integers on one comma-separated line. A fixed WallClock makes the text predictable. Reading the
 * file while unit 26 is still open shows that each line is in the file at once.
 */
#include "coupling/kpc_write_stamp.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KpcWriteStamp, LineLayoutWithAFixedClock) {
    const ut::DateTime when{2026, 3, 5, 7, 4, 9};
    EXPECT_EQ(ut::kpc_stamp_line(when, 12, 5000), "2026/03/05, 07:04:09,         12,       5000");
    EXPECT_EQ(ut::kpc_stamp_line(when, -1, -1), "2026/03/05, 07:04:09,         -1,         -1");
}

TEST(KpcWriteStamp, EachLineIsInTheFileAtOnce) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "progress.log").string();
    std::string why;
    ASSERT_EQ(ut::io().open(
                  26, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite}, why),
              ut::OpenResult::opened);
    const auto clock = ut::WallClock::fixed({2026, 12, 31, 23, 59, 58});
    ut::kpc_write_stamp(26, 1, 10, clock);
    EXPECT_EQ(uttest::read_file(file), "2026/12/31, 23:59:58,          1,         10\n");
    ut::io().close(26);
}

} // namespace
