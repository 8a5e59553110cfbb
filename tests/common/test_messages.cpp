#include "common/messages.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class Messages : public uttest::LogFileTest {};

// The where line of a refusal: the file, the line (left out when unknown), then the items; for
// a group's value the group's name comes before them.
TEST_F(Messages, WhereLines) {
    ut::write_where(log_unit, "bc.dat", 12, "region", 3, ": it =", 5);
    ut::write_where(log_unit, "restart.in", 0, "record", 4);
    ut::write_where(log_unit, ut::GroupWhere{"cntl.dat", 35, "TSRF_IO"}, "CYCLEHR =", 25);
    ut::write_where(log_unit, ut::GroupWhere{"cntl.dat", 0, "TSRF_SHADE"}, "MONTHS is not given");
    EXPECT_EQ(log_lines(), (Lines{" file \"bc.dat\" line 12: region 3 : it = 5",
                                  " file \"restart.in\": record 4",
                                  " file \"cntl.dat\" line 35: TSRF_IO : CYCLEHR = 25",
                                  " file \"cntl.dat\": TSRF_SHADE : MONTHS is not given"}));
}

// The place of a record of a record file, counted from 1.
TEST(RecordWhereText, TheFileAndTheRecord) {
    EXPECT_EQ(ut::record_where_text("radview.bin", 4), "file \"radview.bin\" record 4");
}

// A report's label names the group's key in lower case.
TEST(GroupKeyOfLabel, TheKeyInUpperCase) {
    EXPECT_EQ(ut::group_key_of_label("tmp_init_land = "), "TMP_INIT_LAND =");
    EXPECT_EQ(ut::group_key_of_label("lophbl ="), "LOPHBL =");
    EXPECT_EQ(ut::group_key_of_label("aepsrd2 = "), "AEPSRD2 =");
}

} // namespace
