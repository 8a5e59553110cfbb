#include "common/units.hpp"

#include "support/case_dir.hpp"
#include "support/write_failure.hpp"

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

// A replacement takes its file's place only after every other output has reached its file: an
// output that fails then (here under a file-size limit of 1000 bytes, under which a write past
// the limit fails as on a full disk, with 1200 bytes still held unwritten) ends the program
// before the rename, and the file keeps its previous contents. The child process reports the
// failure at the close by its exit status 3.
TEST_F(Units, AReplacementWaitsForTheOutputsWrittenBeforeIt) {
    uttest::write_file(dir / "s.txt", "old\n");
    EXPECT_EXIT(
        {
            uttest::require_file_size_limit(1000);
            std::string why;
            ut::io().open(
                41, {path("out.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                why);
            for (int n = 0; n < 40; ++n) {
                ut::io().at(41).write_line(std::string(29, 'x'));
            }
            ut::io().open_or_stop(42, {path("s.txt"), ut::Form::formatted,
                                       ut::Status::replace_on_close, ut::Action::write});
            ut::io().at(42).write_line("new");
            uttest::exit_by_write_failure([] { ut::io().close(42); });
        },
        ::testing::ExitedWithCode(3),
        "^### error : file \".*out.txt\" cannot be written : File too large\n$");
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
}

// A replacement that cannot be made is an output that cannot be written, named with the system's
// reason, and its file keeps its previous contents: a new copy that cannot be created (a folder
// stands at its name) and one that cannot be renamed over its file (a folder that is not empty
// stands at the file's name). The child process reports the throw by its exit status 3.
TEST_F(Units, AReplacementThatCannotBeMadeIsAFailedWrite) {
    const struct {
        const char* what;
        const char* folder; // made in the case folder, with a file in it
        const char* reason;
    } cases[] = {
        {"the new copy cannot be created", "s.txt.new",
         "^### error : file \".*s.txt.new\" cannot be created : Is a directory \\(file "
         "\".*s.txt\" keeps its previous contents\\)\n$"},
        {"the new copy cannot take the file's place", "s.txt",
         "^### error : file \".*s.txt.new\" cannot be renamed to \".*s.txt\" : .* \\(file "
         "\".*s.txt\" keeps its previous contents\\)\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "s.txt");
        std::filesystem::remove_all(dir / "s.txt.new");
        std::filesystem::create_directory(dir / c.folder);
        uttest::write_file(dir / c.folder / "kept", "kept\n");
        EXPECT_EXIT(uttest::exit_by_write_failure([this] {
                        ut::io().open_or_stop(43,
                                              {path("s.txt"), ut::Form::formatted,
                                               ut::Status::replace_on_close, ut::Action::write});
                        ut::io().at(43).write_line("new");
                        ut::io().close(43);
                    }),
                    ::testing::ExitedWithCode(3), c.reason);
        EXPECT_EQ(uttest::read_file(dir / c.folder / "kept"), "kept\n");
        if (std::string(c.folder) == "s.txt") {
            EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
        }
    }
}

// A replacement whose name is a symbolic link (to a store of snapshots, say) is written beside
// the file the link points to and takes that file's place: the link stays a link, also through
// a chain of links and when the file it points to does not exist yet.
TEST_F(Units, AReplacementThroughALinkReplacesTheFileItPointsTo) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        bool absolute;
        bool chain;
        bool old_file;
    } cases[] = {
        {"a relative link", false, false, true},
        {"an absolute link", true, false, true},
        {"a chain of two links", false, true, true},
        {"a link to a file not yet written", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "store");
        fs::remove(dir / "s.txt");
        fs::remove(dir / "middle");
        fs::create_directory(dir / "store");
        if (c.old_file) {
            uttest::write_file(dir / "store" / "s.txt", "old\n");
        }
        const fs::path target = c.absolute ? dir / "store" / "s.txt" : fs::path("store/s.txt");
        if (c.chain) {
            fs::create_symlink(target, dir / "middle");
            fs::create_symlink("middle", dir / "s.txt");
        } else {
            fs::create_symlink(target, dir / "s.txt");
        }
        std::string why;
        ASSERT_EQ(ut::io().open(44,
                                {path("s.txt"), ut::Form::formatted, ut::Status::replace_on_close,
                                 ut::Action::write},
                                why),
                  0)
            << why;
        ut::io().at(44).write_line("new");
        ut::io().close(44);
        EXPECT_TRUE(fs::is_symlink(dir / "s.txt"));
        EXPECT_EQ(fs::is_symlink(dir / "middle"), c.chain);
        EXPECT_EQ(uttest::read_file(dir / "store" / "s.txt"), "new\n");
        EXPECT_FALSE(fs::exists(dir / "store" / "s.txt.new"));
        EXPECT_FALSE(fs::exists(dir / "s.txt.new"));
    }

    // A loop of links stands for no file: the open fails as it fails on such a name.
    fs::remove(dir / "s.txt");
    fs::remove(dir / "middle");
    fs::create_symlink("middle", dir / "s.txt");
    fs::create_symlink("s.txt", dir / "middle");
    std::string why;
    EXPECT_NE(ut::io().open(44,
                            {path("s.txt"), ut::Form::formatted, ut::Status::replace_on_close,
                             ut::Action::write},
                            why),
              0);
    EXPECT_EQ(why, "Too many levels of symbolic links");
    EXPECT_FALSE(ut::io().connected(44));
}

// The first write that fails names the file and the system's reason on standard error and is
// thrown; once the program is ending, failures are no longer thrown. The child process reports
// by its exit status: 3 when the failure was thrown at the write and the ending went on.
TEST_F(Units, AWriteThatFailsIsNamedAndThrown) {
    for (const ut::Form form : {ut::Form::formatted, ut::Form::unformatted}) {
        EXPECT_EXIT(
            {
                uttest::require_file_size_limit(1000);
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
            uttest::require_file_size_limit(200);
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
