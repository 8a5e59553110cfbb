#include "common/messages.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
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

// The refusal of the files of a run that are not files of their own: a folder that the run would
// write, else the first two that are one file; each named with where it is given (a file named
// nowhere by its text alone), then the data error and the rule. Files of their own pass.
TEST_F(Messages, FilesThatAreNotFilesOfTheirOwnAreRefused) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "sub");
    uttest::write_file(dir / "in.txt", "input\n");
    const std::string sub = (dir / "sub").string();
    const std::string in = (dir / "in.txt").string();
    const auto file = [](const std::string& text, const std::string& name, bool written) {
        return ut::NamedFile{.text = text,
                             .where_file = "file_name",
                             .where_line = 17,
                             .name = name,
                             .written = written};
    };
    const ut::NamedFile list{.text = "file-name list = " + in, .name = in};
    const std::vector<ut::NamedFile> own{list, file("FILE_NAME : MSTOUT = out", "out", true)};
    EXPECT_TRUE(ut::files_are_their_own(log_unit, own));
    const std::vector<ut::NamedFile> shared{list, file("FILE_NAME : MSTOUT = " + sub, sub, true),
                                            file("FILE_NAME : MSTRSTRT = in", in, true)};
    EXPECT_FALSE(ut::files_are_their_own(log_unit, shared));
    const std::vector<ut::NamedFile> one{list, file("FILE_NAME : MSTRSTRT = in", in, true)};
    EXPECT_FALSE(ut::files_are_their_own(log_unit, one));
    EXPECT_EQ(
        log_lines(),
        (Lines{" file \"file_name\" line 17: FILE_NAME : MSTOUT = " + sub,
               " ### error : data error",
               " it is a folder : each file the run writes must be a file, not a folder",
               " file-name list = " + in, " file \"file_name\" line 17: FILE_NAME : MSTRSTRT = in",
               " ### error : data error",
               " they are one file : each file the run writes must be a file of its own"}));
}

// The text of a file of a file table: its label without the colon, and its name as listed.
TEST(TableFileText, TheLabelAndTheName) {
    EXPECT_EQ(ut::table_file_text("out1 file (out)           : ", "out1.txt"),
              "out1 file (out) = out1.txt");
    EXPECT_EQ(ut::table_file_text("initial/restart (in/out) : ", "restart.srf"),
              "initial/restart (in/out) = restart.srf");
}

} // namespace
