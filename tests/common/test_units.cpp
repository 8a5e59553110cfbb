#include "common/units.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

// A replacement takes its file's place at its close only; a program that ends before that leaves
// the file as it was, and no new copy beside it.
TEST_F(Units, AReplacementTakesTheFilesPlaceOnlyWhenClosed) {
    const struct {
        const char* what;
        bool old_file;
        bool closed; // by close(unit), else by close_all() as every stop does
        const char* after;
    } cases[] = {
        {"closed over an old file", true, true, "new\n"},
        {"closed where there was none", false, true, "new\n"},
        {"left open at the program's end", true, false, "old\n"},
        {"left open, no file before", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "s.txt");
        if (c.old_file) {
            uttest::write_file(dir / "s.txt", "old\n");
        }
        std::string why;
        ASSERT_EQ(ut::io().open(38,
                                {path("s.txt"), ut::Form::formatted, ut::Status::replace_on_close,
                                 ut::Action::write},
                                why),
                  0)
            << why;
        EXPECT_EQ(ut::io().at(38).name(), path("s.txt"));
        ut::io().at(38).write_line("new");
        ut::io().flush_all();
        EXPECT_EQ(uttest::read_file(dir / "s.txt.new"), "new\n");
        if (c.closed) {
            ut::io().close(38);
        } else {
            ut::io().close_all();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
        if (c.after == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(dir / "s.txt"));
        } else {
            EXPECT_EQ(uttest::read_file(dir / "s.txt"), c.after);
        }
    }
}

// The first write that fails names the file and the system's reason on standard error and is
// thrown; once the program is ending, failures are no longer thrown. The child process reports
// by its exit status: 3 when the failure was thrown at the write and the ending went on.
TEST_F(Units, AWriteThatFailsIsNamedAndThrown) {
    for (const ut::Form form : {ut::Form::formatted, ut::Form::unformatted}) {
        EXPECT_EXIT(
            {
                uttest::limit_file_size(1000);
                std::string why;
                ut::io().open(39, {path("w.dat"), form, ut::Status::unknown, ut::Action::write},
                              why);
                const std::vector<std::byte> bytes(30, std::byte{1});
                try {
                    // 100 writes of 31 or 38 bytes: more than the limit.
                    for (int n = 0; n < 100; ++n) {
                        if (form == ut::Form::formatted) {
                            ut::io().at(39).write_line(std::string(30, 'x'));
                        } else {
                            ut::io().at(39).write_record(bytes);
                        }
                        ut::io().at(39).flush();
                    }
                } catch (const ut::WriteFailure& failure) {
                    if (std::string(failure.what()).find("w.dat\" cannot be written") ==
                        std::string::npos) {
                        std::_Exit(4);
                    }
                    ut::io().begin_ending();
                    if (form == ut::Form::formatted) {
                        ut::io().at(39).write_line("more");
                    } else {
                        ut::io().at(39).write_record(bytes);
                    }
                    ut::io().close_all();
                    std::_Exit(ut::io().write_has_failed() ? 3 : 5);
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(3),
            "^### error : file \".*w.dat\" cannot be written : File too large\n$");
    }
}

// A close whose flush fails is a failed write too. (The limits of these tests leave room for
// the messages: a death test's standard error goes to a file, under the same limit.)
TEST_F(Units, ACloseThatFailsIsNamed) {
    EXPECT_EXIT(
        {
            uttest::limit_file_size(200);
            std::string why;
            ut::io().open(
                40, {path("c.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                why);
            ut::io().at(40).write_line(std::string(300, 'x'));
            try {
                ut::io().close(40);
            } catch (const ut::WriteFailure&) {
                std::_Exit(ut::io().connected(40) ? 4 : 3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "### error : file \".*c.txt\" cannot be written");
}

} // namespace
