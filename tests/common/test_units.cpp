#include "common/units.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

namespace {

class Units : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }
    uttest::CaseDir dir{""};
    std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(Units, TextLinesRoundTripWithLineNumbersAndRewind) {
    std::string why;
    ASSERT_EQ(ut::io().open(
                  31,
                  {path("a.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite},
                  why),
              0);
    ut::Unit& u = ut::io().at(31);
    u.write_line("first");
    u.write_line(" second, 2");
    u.rewind();
    std::string line;
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, "first");
    EXPECT_EQ(u.current_line(), 1);
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, " second, 2");
    EXPECT_FALSE(u.next_line(line));
    u.rewind();
    EXPECT_EQ(u.current_line(), 0);
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, "first");
}

TEST_F(Units, OpenRefusals) {
    std::string why;
    EXPECT_NE(
        ut::io().open(
            32, {path("missing.txt"), ut::Form::formatted, ut::Status::old, ut::Action::read}, why),
        0);
    EXPECT_EQ(why, "file does not exist");
    EXPECT_FALSE(ut::io().connected(32));

    // Status unknown creates the file, also for reading.
    ASSERT_EQ(ut::io().open(
                  33,
                  {path("new.bin"), ut::Form::unformatted, ut::Status::unknown, ut::Action::read},
                  why),
              0);
    EXPECT_TRUE(std::filesystem::exists(dir / "new.bin"));

    // One file never goes to two units, also under another spelling of its name.
    EXPECT_NE(ut::io().open(34,
                            {(dir.path() / "." / "new.bin").string(), ut::Form::unformatted,
                             ut::Status::unknown, ut::Action::readwrite},
                            why),
              0);
    EXPECT_EQ(why, "file is already open on unit 33");

    // Reopening the same unit on the same file is allowed (the unit is closed first).
    EXPECT_EQ(
        ut::io().open(
            33, {path("new.bin"), ut::Form::unformatted, ut::Status::old, ut::Action::read}, why),
        0);
}

TEST_F(Units, CloseAllFlushesAndKeepsStandardUnits) {
    std::string why;
    ASSERT_EQ(
        ut::io().open(
            35, {path("b.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::write}, why),
        0);
    ut::io().at(35).write_line("kept");
    ut::io().close_all();
    EXPECT_FALSE(ut::io().connected(35));
    EXPECT_TRUE(ut::io().connected(ut::unit_stdout));
    EXPECT_EQ(uttest::read_file(dir / "b.txt"), "kept\n");
}

TEST_F(Units, StatusUnknownKeepsAnOldFileUntilTheFirstWrite) {
    uttest::write_file(dir / "c.txt", "old line 1\nold line 2\n");
    std::string why;
    ASSERT_EQ(ut::io().open(
                  36,
                  {path("c.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite},
                  why),
              0);
    ut::io().at(36).flush();
    EXPECT_EQ(uttest::read_file(dir / "c.txt"), "old line 1\nold line 2\n");
    ut::io().at(36).write_line("new");
    ut::io().close(36);
    EXPECT_EQ(uttest::read_file(dir / "c.txt"), "new\n");
}

TEST_F(Units, MisuseIsAProgramError) {
    std::string why;
    ASSERT_EQ(
        ut::io().open(
            37, {path("d.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::read}, why),
        0);
    EXPECT_EXIT(ut::io().at(37).write_line("x"), ::testing::ExitedWithCode(1),
                "write to a unit opened for reading");
    EXPECT_EXIT(ut::io().at(99), ::testing::ExitedWithCode(1), "unit 99 is not connected");
}

} // namespace
