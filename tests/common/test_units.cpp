#include "common/units.hpp"

#include "support/case_dir.hpp"
#include "support/own_files.hpp"
#include "support/write_failure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

class Units : public ::testing::Test {
protected:
    // Each test has the process's table as the program's start has it, whatever a test before
    // it left (a failed write it went on from, its own disk calls).
    void SetUp() override { ut::io().reset(); }
    void TearDown() override { ut::io().reset(); }
    uttest::CaseDir dir{""};
    std::string path(const char* name) const { return (dir / name).string(); }
    // A text output named `name`, the case folder's run log "log", and the replacement of the case
    // folder's file "s.txt".
    ut::OpenSpec output(const std::string& name) const {
        return {name, ut::Form::formatted, ut::Status::unknown, ut::Action::write};
    }
    ut::OpenSpec run_log() const {
        return {path("log"), ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite};
    }
    ut::OpenSpec replacement() const {
        return {path("s.txt"), ut::Form::formatted, ut::Status::replace_on_close,
                ut::Action::write};
    }
};

TEST_F(Units, TextLinesRoundTripWithLineNumbersAndRewind) {
    std::string why;
    ASSERT_EQ(ut::io().open(
                  31,
                  {path("a.txt"), ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite},
                  why),
              ut::OpenResult::opened);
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
        ut::OpenResult::opened);
    EXPECT_EQ(why, "file does not exist");
    EXPECT_FALSE(ut::io().connected(32));

    // Status unknown creates the file, also for reading.
    ASSERT_EQ(ut::io().open(
                  33,
                  {path("new.bin"), ut::Form::unformatted, ut::Status::unknown, ut::Action::read},
                  why),
              ut::OpenResult::opened);
    EXPECT_TRUE(std::filesystem::exists(dir / "new.bin"));

    // One file never goes to two units, also under another spelling of its name.
    EXPECT_NE(ut::io().open(34,
                            {(dir.path() / "." / "new.bin").string(), ut::Form::unformatted,
                             ut::Status::unknown, ut::Action::readwrite},
                            why),
              ut::OpenResult::opened);
    EXPECT_EQ(why, "file is already open on unit 33 as \"" + path("new.bin") + "\"");

    // Reopening the same unit on the same file is allowed (the unit is closed first).
    EXPECT_EQ(
        ut::io().open(
            33, {path("new.bin"), ut::Form::unformatted, ut::Status::old, ut::Action::read}, why),
        ut::OpenResult::opened);
}

TEST_F(Units, CloseAllFlushesAndKeepsStandardUnits) {
    std::string why;
    ASSERT_EQ(ut::io().open(35, output(path("b.txt")), why), ut::OpenResult::opened);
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
              ut::OpenResult::opened);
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
        ut::OpenResult::opened);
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
        ASSERT_EQ(ut::io().open(38, replacement(), why), ut::OpenResult::opened) << why;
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
                        ut::io().open_or_stop(43, replacement());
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
        ASSERT_EQ(ut::io().open(44, replacement(), why), ut::OpenResult::opened) << why;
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
    EXPECT_NE(ut::io().open(44, replacement(), why), ut::OpenResult::opened);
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
            ut::io().open(40, output(path("c.txt")), why);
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

// A replacement takes its file's place only after every output written before it is on the disk:
// each is flushed and synced, so that a machine that stops right after the rename cannot keep the
// new file while the outputs written before it are lost. An output that is not a regular file
// (/dev/null, which refuses a sync) is only flushed. An output that fails then ends the program
// before the rename, and the file keeps its previous contents: one that fails at its flush (under
// a file-size limit of 1000 bytes, with 1200 bytes still held unwritten), and one that fails at its
// sync (its descriptor closed behind its stream, which holds nothing and so flushes well, as a file
// system that reports a failed write only at the sync). The child process reports the failure at
// the close by its exit status 3.
TEST_F(Units, AReplacementWaitsForTheOutputsWrittenBeforeIt) {
    uttest::write_file(dir / "s.txt", "old\n");
    std::string why;
    ASSERT_EQ(ut::io().open(41, output(path("out.txt")), why), ut::OpenResult::opened) << why;
    ASSERT_EQ(ut::io().open(46, output("/dev/null"), why), ut::OpenResult::opened) << why;
    ut::io().at(41).write_line("row");
    ut::io().at(46).write_line("row");
    ut::io().open_or_stop(42, replacement());
    ut::io().at(42).write_line("new");
    ut::io().close(42);
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
    ut::io().close_all();

    const struct {
        const char* what;
        bool at_sync;
        const char* reason;
    } cases[] = {
        {"an output that fails at its flush", false, "File too large"},
        {"an output that fails at its sync", true, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                uttest::require_file_size_limit(1000);
                std::string why_not;
                ut::io().open(41, output(path("out.txt")), why_not);
                for (int n = 0; n < (c.at_sync ? 1 : 40); ++n) {
                    ut::io().at(41).write_line(std::string(29, 'x'));
                }
                if (c.at_sync) {
                    ut::io().at(41).flush();
                }
                ut::io().open_or_stop(42, replacement());
                ut::io().at(42).write_line("newer");
                if (c.at_sync && !uttest::close_descriptor_behind(dir / "out.txt")) {
                    std::_Exit(125);
                }
                uttest::exit_by_write_failure([] { ut::io().close(42); });
            },
            ::testing::ExitedWithCode(3),
            std::string("^### error : file \".*out.txt\" cannot be written : ") + c.reason + "\n$");
        EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
    }
}

// After a write that failed and that something went on from, a replacement does not take its
// file's place: its copy is removed, the file keeps its previous contents, and the failure is
// thrown again (exit status 3 of the child process).
TEST_F(Units, NoReplacementAfterAFailedWrite) {
    uttest::write_file(dir / "s.txt", "old\n");
    EXPECT_EXIT(
        {
            uttest::require_file_size_limit(1000);
            std::string why;
            ut::io().open(41, output(path("out.txt")), why);
            try {
                ut::io().at(41).write_line(std::string(2000, 'x'));
                ut::io().at(41).flush();
            } catch (const ut::WriteFailure&) {
                // Gone on from: the run must still not replace its file.
            }
            uttest::exit_by_write_failure([this] {
                ut::io().open_or_stop(42, replacement());
                ut::io().at(42).write_line("new");
                ut::io().close(42);
            });
        },
        ::testing::ExitedWithCode(3), "^### error : file \".*out.txt\" cannot be written");
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
}

// A replacement whose file or new copy is a file open on another unit is refused by the table, as
// every open of such a file is: an input error (exit status 2), not an output that cannot be
// written.
TEST_F(Units, AReplacementOfAFileOpenOnAnotherUnitIsRefusedAtItsOpen) {
    for (const char* other : {"s.txt", "s.txt.new"}) {
        SCOPED_TRACE(other);
        EXPECT_EXIT(
            {
                std::string why;
                ut::io().open(
                    45, {path(other), ut::Form::formatted, ut::Status::unknown, ut::Action::write},
                    why);
                ut::io().open_or_stop(47, replacement());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(2), "file is already open on unit 45");
    }
}

// Two runs that replace one file never write into one copy: the copy is held from its creation to
// its rename. A second writer finds it held and fails as an output that cannot be written (exit
// status 3 of its child process), naming the copy and that another run is writing it, also when the
// copy has a second name (a case folder copied with its links, or a hard link planted at it); the
// first goes on, and the file is then its snapshot whole. A copy that no run holds (one that a
// killed run left behind) is taken over.
TEST_F(Units, TwoWritersOfOneReplacementNeverShareItsCopy) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        bool second_name; // a hard link to the copy is made while the first writer holds it
    } cases[] = {
        {"a copy of one name", false},
        {"a copy given a second name", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "link.txt");
        uttest::write_file(dir / "s.txt", "old\n");
        uttest::PausedWriter first(
            [&] {
                ut::io().open_or_stop(48, replacement());
                ut::io().at(48).write_line("first, part 1");
                ut::io().at(48).flush();
            },
            [] {
                ut::io().at(48).write_line("first, part 2");
                ut::io().close(48);
            });
        ASSERT_TRUE(first.waiting());
        if (c.second_name) {
            fs::create_hard_link(dir / "s.txt.new", dir / "link.txt");
        }

        EXPECT_EXIT(uttest::exit_by_write_failure([&] {
                        ut::io().open_or_stop(49, replacement());
                        ut::io().at(49).write_line("second");
                        ut::io().close(49);
                    }),
                    ::testing::ExitedWithCode(3),
                    "^### error : file \".*s.txt.new\" cannot be created : another run is "
                    "writing it\n$");
        EXPECT_EQ(uttest::read_file(dir / "s.txt"), "old\n");
        EXPECT_EQ(uttest::read_file(dir / "s.txt.new"), "first, part 1\n");

        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(uttest::read_file(dir / "s.txt"), "first, part 1\nfirst, part 2\n");
        EXPECT_FALSE(fs::exists(dir / "s.txt.new"));
    }

    uttest::write_file(dir / "s.txt.new", "left by a killed run, longer than the new file\n");
    ut::io().open_or_stop(48, replacement());
    ut::io().at(48).write_line("third");
    ut::io().close(48);
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "third\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
}

// The file that descriptor `fd` of this process stands for.
std::filesystem::path file_of(int fd) {
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
}

// The system's disk calls, but for each sync noting the file synced in `synced` first.
ut::DiskCalls noting_syncs(std::vector<std::filesystem::path>& synced) {
    return {ut::system_disk_calls().lock, [&synced](int fd) {
                synced.push_back(file_of(fd));
                return ::fdatasync(fd);
            }};
}

// On a file system that cannot lock (one without its lock service: ENOLCK; one without locks:
// EINVAL, EOPNOTSUPP) the copy is written without its hold, as the only way there to replace the
// file: each replacement takes its place, no copy is left, and the run log says once that the
// copy is not held.
TEST_F(Units, AReplacementOnAFileSystemThatCannotLockGoesThroughWithoutItsHold) {
    for (const int err : {ENOLCK, EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(err));
        ut::io().reset();
        uttest::write_file(dir / "s.txt", "old\n");
        std::string why;
        ASSERT_EQ(ut::io().open(9, output(path("log")), why), ut::OpenResult::opened) << why;
        ut::io().set_run_log(9);
        ut::io().set_disk_calls({[err](int, int) {
                                     errno = err;
                                     return -1;
                                 },
                                 ut::system_disk_calls().sync_data});
        for (const std::string text : {"new", "newer"}) {
            ut::io().open_or_stop(42, replacement());
            ut::io().at(42).write_line(text);
            ut::io().close(42);
            EXPECT_EQ(uttest::read_file(dir / "s.txt"), text + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
        }
        ut::io().close(9);
        EXPECT_EQ(uttest::read_file(dir / "log"),
                  " %%% warning : file \"" + path("s.txt.new") + "\" cannot be held : " +
                      std::strerror(err) + " : it is written without keeping out another run\n");
    }
}

// On a file system that cannot lock, neither the run log nor a replacement's new copy can be held:
// the run log says so once, in its own warning, its first line, and not again for the copies.
TEST_F(Units, OneWarningWhenNeitherTheRunLogNorACopyCanBeHeld) {
    for (const int err : {ENOLCK, EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(err));
        ut::io().reset();
        std::filesystem::remove(dir / "log");
        ut::io().set_disk_calls({[err](int, int) {
                                     errno = err;
                                     return -1;
                                 },
                                 ut::system_disk_calls().sync_data});
        ut::io().open_or_stop(9, run_log());
        ASSERT_TRUE(ut::io().hold(9));
        ut::io().set_run_log(9);
        for (const std::string text : {"new", "newer"}) {
            ut::io().open_or_stop(42, replacement());
            ut::io().at(42).write_line(text);
            ut::io().close(42);
            EXPECT_EQ(uttest::read_file(dir / "s.txt"), text + "\n");
        }
        ut::io().close_all();
        EXPECT_EQ(uttest::read_file(dir / "log"),
                  " %%% warning : file \"" + path("log") + "\" cannot be held : " +
                      std::strerror(err) + " : another run in this folder is not kept out\n");
    }
}

// A run holds its log before it writes anything (see UnitTable::hold): the hold refuses a second
// run, for which the system reports the log held (EWOULDBLOCK), and nothing of the log is written
// or cut; on a file system that cannot lock (ENOLCK, EINVAL, EOPNOTSUPP) the run goes on, and its
// log says so in one line, its first.
TEST_F(Units, ARunLogIsHeldOrSaysWhyItCannotBe) {
    const std::string log_text = "the log of a run at work\n";
    const struct {
        int err;
        bool held;
    } cases[] = {{EWOULDBLOCK, false}, {ENOLCK, true}, {EINVAL, true}, {EOPNOTSUPP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        ut::io().reset();
        uttest::write_file(dir / "log", log_text);
        int locks = 0;
        ut::io().set_disk_calls({[&](int, int operation) {
                                     EXPECT_EQ(operation, LOCK_EX | LOCK_NB);
                                     ++locks;
                                     errno = c.err;
                                     return -1;
                                 },
                                 ut::system_disk_calls().sync_data});
        std::string why;
        ASSERT_EQ(ut::io().open(9, run_log(), why), ut::OpenResult::opened) << why;
        EXPECT_EQ(ut::io().hold(9), c.held);
        EXPECT_EQ(locks, 1);
        if (c.held) {
            ut::io().set_run_log(9);
            ut::io().at(9).write_line(" first line");
            ut::io().set_run_log(9); // named again: said once
        }
        ut::io().close_all();
        const std::string expected =
            c.held ? " %%% warning : file \"" + path("log") +
                         "\" cannot be held : " + std::strerror(c.err) +
                         " : another run in this folder is not kept out\n first line\n"
                   : log_text;
        EXPECT_EQ(uttest::read_file(dir / "log"), expected);
    }
}

// The hold is the system's lock on the log's open file: another run's hold (a lock on another open
// of the file) ends a second run at once, with one line on standard error that names the log and
// status 1, its log as it was. The hold goes with the unit's close.
TEST_F(Units, ASecondRunOnAHeldLogIsStoppedAndWritesNothing) {
    uttest::write_file(dir / "log", "the log of a run at work\n");
    const ut::OpenSpec log = run_log();
    const int other = ::open(path("log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EXIT(
        {
            ut::io().open_or_stop(9, log);
            ut::io().hold_or_stop(9);
            ut::io().set_run_log(9);
            ut::io().at(9).write_line("the second run");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^### error : file \".*/log\" is held : another run is working in this folder\n$");
    EXPECT_EQ(uttest::read_file(dir / "log"), "the log of a run at work\n");

    ::close(other);
    ut::io().open_or_stop(9, log);
    EXPECT_TRUE(ut::io().hold(9));
    const int second = ::open(path("log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
    ut::io().close(9);
    EXPECT_EQ(::flock(second, LOCK_EX | LOCK_NB), 0);
    ::close(second);
}

// A run log that another run makes, holds and writes while this run opens it (no log stood when
// this run looked for it; or this run's open has just made it) is that run's: this run's hold
// refuses it, and the log keeps that run's text, byte for byte. This run's opens never empty it.
TEST_F(Units, ARunLogThatAnotherRunMakesBeforeThisRunsHoldStaysThatRuns) {
    const std::string other_text = "the log of the run that took the folder first\n";
    const struct {
        const char* what;
        int after_open; // the other run acts right after this run's open number `after_open`
    } cases[] = {{"no log found by this run's first open", 1},
                 {"the log made by this run's open", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ut::io().reset();
        std::filesystem::remove(dir / "log");
        std::unique_ptr<uttest::HeldLog> other;
        int opens = 0;
        ut::DiskCalls calls = ut::system_disk_calls();
        calls.open = [&](const char* name, int flags, mode_t mode) {
            const int fd = ut::system_open(name, flags, mode);
            const int err = errno;
            if (++opens == c.after_open) {
                other = std::make_unique<uttest::HeldLog>(dir / "log", other_text);
            }
            errno = err;
            return fd;
        };
        ut::io().set_disk_calls(calls);
        std::string why;
        ASSERT_EQ(ut::io().open(9, run_log(), why), ut::OpenResult::opened) << why;
        EXPECT_EQ(opens, 2);
        ASSERT_TRUE(other && other->held());
        EXPECT_FALSE(ut::io().hold(9));
        ut::io().close_all();
        EXPECT_EQ(uttest::read_file(dir / "log"), other_text);
    }
}

// Binds a local socket to `name` and closes it: the socket's file stays.
bool bind_socket(const std::filesystem::path& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.string().size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::strcpy(address.sun_path, name.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

// Whatever else stands at the new copy's name, and that no run holds, is not written through: a
// symbolic link (to another of the user's files, or to a file not yet there), a second name of
// another file (a hard link), a pipe, a socket. The name alone is removed and the copy made anew:
// the other file keeps its contents, and the replaced file is a plain file of its own.
TEST_F(Units, AnythingElseAtTheCopysNameIsRemovedNotWrittenThrough) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        void (*plant)(const fs::path& dir);
    } cases[] = {
        {"a symbolic link to another file",
         [](const fs::path& d) { fs::create_symlink(d / "other.txt", d / "s.txt.new"); }},
        {"a relative symbolic link",
         [](const fs::path& d) { fs::create_symlink("other.txt", d / "s.txt.new"); }},
        {"a symbolic link to a file not yet there",
         [](const fs::path& d) { fs::create_symlink(d / "none.txt", d / "s.txt.new"); }},
        {"a hard link",
         [](const fs::path& d) { fs::create_hard_link(d / "other.txt", d / "s.txt.new"); }},
        {"a pipe",
         [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "s.txt.new").c_str(), 0666), 0); }},
        {"a socket", [](const fs::path& d) { ASSERT_TRUE(bind_socket(d / "s.txt.new")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "s.txt.new");
        uttest::write_file(dir / "s.txt", "old\n");
        uttest::write_file(dir / "other.txt", "the user's own file\n");
        c.plant(dir.path());
        ut::io().open_or_stop(42, replacement());
        ut::io().at(42).write_line("new");
        ut::io().close(42);
        EXPECT_EQ(uttest::read_file(dir / "other.txt"), "the user's own file\n");
        EXPECT_FALSE(fs::exists(dir / "none.txt"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "s.txt")));
        EXPECT_EQ(fs::hard_link_count(dir / "s.txt"), 1U);
        EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "s.txt.new")));
    }
}

// An output written and closed before a replacement reaches the disk before the rename too. The
// fixture notes every file synced, and closes one output more than the table keeps, the first of
// them twice, with "s.txt" holding "old".
class ClosedOutputs : public Units {
protected:
    void SetUp() override {
        Units::SetUp();
        uttest::write_file(dir / "s.txt", "old\n");
        ut::io().set_disk_calls(noting_syncs(synced));
        std::string why;
        for (std::size_t n = 0; n < ut::UnitTable::closed_outputs_kept + 1; ++n) {
            const std::string name = path(("closed" + std::to_string(n) + ".txt").c_str());
            for (int again = 0; again < (n == 0 ? 2 : 1); ++again) {
                ASSERT_EQ(ut::io().open(41, output(name), why), ut::OpenResult::opened) << why;
                ut::io().at(41).write_line("row");
                ut::io().close(41);
            }
            closed.push_back(std::filesystem::canonical(name));
        }
    }
    // Replaces "s.txt" with the line `text`.
    void replace(const std::string& text) {
        ut::io().open_or_stop(42, replacement());
        ut::io().at(42).write_line(text);
        ut::io().close(42);
    }
    std::filesystem::path copy() const {
        return std::filesystem::canonical(dir.path()) / "s.txt.new";
    }
    std::vector<std::filesystem::path> synced;
    std::vector<std::filesystem::path> closed;
};

// The table keeps one descriptor a file, however often it was closed, and no more than
// closed_outputs_kept of them: the output closed beyond those is synced at its close.
TEST_F(ClosedOutputs, AreKeptOneAFileAndSyncedAtTheirCloseBeyondTheCap) {
    EXPECT_EQ(synced, std::vector<std::filesystem::path>{closed.back()});
}

// A replacement syncs the outputs closed before it, with the outputs still open, one sync a file.
TEST_F(ClosedOutputs, AreSyncedBeforeAReplacementWithTheOpenOnes) {
    std::string why;
    ASSERT_EQ(ut::io().open(43, output(path("open.txt")), why), ut::OpenResult::opened) << why;
    ut::io().at(43).write_line("row");
    replace("new");
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
    std::vector<std::filesystem::path> expected = closed;
    expected.push_back(std::filesystem::canonical(dir / "open.txt"));
    expected.push_back(copy());
    std::ranges::sort(synced);
    std::ranges::sort(expected);
    EXPECT_EQ(synced, expected);
}

// Only what was written since the last replacement is synced again.
TEST_F(ClosedOutputs, AreNotSyncedAgainByTheNextReplacement) {
    replace("new");
    synced.clear();
    replace("newer");
    EXPECT_EQ(synced, std::vector<std::filesystem::path>{copy()});
}

// A closed output whose sync fails (a file system may report a failed write only then) ends the
// program before the rename, and the file keeps its previous contents.
TEST_F(ClosedOutputs, WhoseSyncFailsEndTheProgramBeforeTheRename) {
    EXPECT_EXIT(
        {
            ut::io().set_disk_calls({ut::system_disk_calls().lock, [](int fd) {
                                         if (file_of(fd).filename() == "closed0.txt") {
                                             errno = EIO;
                                             return -1;
                                         }
                                         return ::fdatasync(fd);
                                     }});
            uttest::exit_by_write_failure([this] { replace("new"); });
        },
        ::testing::ExitedWithCode(3),
        "^### error : file \".*closed0.txt\" cannot be written : Input/output error\n$");
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
}

// The number of descriptors this process has open.
std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// The descriptors kept for the next replacement's sync are let go of once no replacement follows:
// by close_all_except (which leaves its units connected) and by reset.
TEST_F(Units, TheDescriptorsKeptForTheNextReplacementAreLetGoAtTheEnd) {
    const struct {
        const char* what;
        void (*end)();
    } cases[] = {
        {"close_all_except",
         [] {
             const int kept[] = {9};
             ut::io().close_all_except(kept);
         }},
        {"reset", [] { ut::io().reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ut::io().reset();
        const std::size_t before = open_descriptors();
        std::string why;
        ASSERT_EQ(ut::io().open(9, output(path("log")), why), ut::OpenResult::opened) << why;
        for (const char* name : {"a.txt", "b.txt"}) {
            ASSERT_EQ(ut::io().open(41, output(path(name)), why), ut::OpenResult::opened) << why;
            ut::io().at(41).write_line("row");
            ut::io().close(41);
        }
        // The log's descriptor and one kept of each closed output.
        EXPECT_EQ(open_descriptors(), before + 3);
        c.end();
        EXPECT_EQ(open_descriptors(), before + (ut::io().connected(9) ? 1 : 0));
    }
}

// A scratch file, which no later run reads, is never synced: neither kept at its close nor synced
// before a replacement, open or closed.
TEST_F(Units, AScratchFileIsNeverSynced) {
    std::vector<std::filesystem::path> synced;
    ut::io().set_disk_calls(noting_syncs(synced));
    const ut::OpenSpec scratch{"", ut::Form::formatted, ut::Status::scratch, ut::Action::readwrite};
    std::string why;
    ASSERT_EQ(ut::io().open(43, scratch, why), ut::OpenResult::opened) << why;
    ut::io().at(43).write_line("row");
    const std::size_t before = open_descriptors();
    ASSERT_EQ(ut::io().open(44, scratch, why), ut::OpenResult::opened) << why;
    ut::io().at(44).write_line("row");
    ut::io().close(44);
    EXPECT_EQ(open_descriptors(), before);
    uttest::write_file(dir / "s.txt", "old\n");
    ut::io().open_or_stop(42, replacement());
    ut::io().at(42).write_line("new");
    ut::io().close(42);
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
    EXPECT_EQ(synced, std::vector<std::filesystem::path>{std::filesystem::canonical(dir.path()) /
                                                         "s.txt.new"});
}

// Lowers this process's limit of descriptors to one above the highest it has open, and takes all
// but `free` of those left below it: an open after those fails with "Too many open files". False
// when that cannot be done.
bool leave_descriptors_free(std::size_t free) {
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    struct rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        return false;
    }
    descriptors.rlim_cur = static_cast<rlim_t>(highest) + 1;
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        return false;
    }
    std::vector<int> taken;
    for (int fd = 0; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) {
        taken.push_back(fd);
    }
    if (errno != EMFILE || taken.size() < free) {
        return false;
    }
    for (std::size_t n = 0; n < free; ++n) {
        ::close(taken[n]);
    }
    return true;
}

// An open that finds no descriptor left while the table keeps descriptors of closed outputs for the
// next replacement's sync: those outputs are synced then, their descriptors let go of, and the
// file opened: a replacement's copy (which needs two, its stream and its hold, with one free) and
// any other file (with none free, which is synced at its close: no descriptor is left to keep).
// The child process reports by its exit status: 0 when the file was opened and written after the
// closed output's sync, 3 at a failed write, 4 when the syncs were others, 5 when the open failed.
TEST_F(Units, AnOpenThatFindsNoDescriptorLeftSyncsTheClosedOutputsFirst) {
    const struct {
        const char* what;
        ut::OpenSpec spec;
        std::size_t free;
        const char* written; // the file written, in the case folder
        const char* synced;  // the file synced after the closed output, in the case folder
    } cases[] = {
        {"a replacement's copy", replacement(), 1, "s.txt", "s.txt.new"},
        {"an output", output(path("o.txt")), 0, "o.txt", "o.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uttest::write_file(dir / "s.txt", "old\n");
        std::filesystem::remove(dir / "o.txt");
        EXPECT_EXIT(
            {
                std::vector<std::filesystem::path> synced;
                ut::io().set_disk_calls(noting_syncs(synced));
                std::string why;
                ut::io().open(41, output(path("closed.txt")), why);
                ut::io().at(41).write_line("row");
                ut::io().close(41);
                if (!leave_descriptors_free(c.free)) {
                    std::_Exit(125);
                }
                uttest::exit_by_write_failure([&] {
                    if (ut::io().open(42, c.spec, why) != ut::OpenResult::opened) {
                        std::fputs((why + "\n").c_str(), stderr);
                        std::_Exit(5);
                    }
                    ut::io().at(42).write_line("new");
                    ut::io().close(42);
                    const std::vector<std::filesystem::path> expected{
                        std::filesystem::canonical(path("closed.txt")),
                        std::filesystem::canonical(dir.path()) / c.synced};
                    if (synced != expected) {
                        std::_Exit(4);
                    }
                });
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(uttest::read_file(dir / c.written), "new\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
    }
}

// A copy is emptied only while it still stands at its name once held: one that took its file's
// place between this run's open and its hold (the run that held it renamed it) is that run's
// snapshot, and stays whole; this run makes a copy of its own.
TEST_F(Units, ACopyThatTookItsFilesPlaceBeforeItsHoldStaysWhole) {
    uttest::write_file(dir / "s.txt", "old\n");
    uttest::write_file(dir / "s.txt.new", "the other run's snapshot\n");
    int locks = 0;
    ut::io().set_disk_calls({[&](int fd, int operation) {
                                 if (locks++ == 0) {
                                     std::filesystem::rename(dir / "s.txt.new", dir / "s.txt");
                                 }
                                 return ::flock(fd, operation);
                             },
                             ut::system_disk_calls().sync_data});
    ut::io().open_or_stop(42, replacement());
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "the other run's snapshot\n");
    ut::io().at(42).write_line("new");
    ut::io().close(42);
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(uttest::read_file(dir / "s.txt"), "new\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.txt.new"));
}

// A copy is renamed only while it still stands at its name: one whose name something else took
// while this run wrote it (removed it, or put another copy there) is neither renamed nor removed,
// and the run ends with a failed write that says that the file is not replaced by this run (exit
// status 3 of the child process), which leaves the file and what stands at the copy's name as they
// are.
TEST_F(Units, ACopyWhoseNameWasTakenIsNotRenamed) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        const char* other; // what is put at the copy's name at its sync; none: the name is removed
    } cases[] = {
        {"its name removed", nullptr},
        {"another copy put at its name", "another run's copy\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "s.txt.new");
        uttest::write_file(dir / "s.txt", "old\n");
        EXPECT_EXIT(uttest::exit_by_write_failure([&] {
                        ut::io().set_disk_calls(
                            {ut::system_disk_calls().lock, [&](int fd) {
                                 if (file_of(fd).filename() == "s.txt.new") {
                                     fs::remove(dir / "s.txt.new");
                                     if (c.other != nullptr) {
                                         uttest::write_file(dir / "other", c.other);
                                         fs::rename(dir / "other", dir / "s.txt.new");
                                     }
                                 }
                                 return ::fdatasync(fd);
                             }});
                        ut::io().open_or_stop(42, replacement());
                        ut::io().at(42).write_line("new");
                        ut::io().close(42);
                    }),
                    ::testing::ExitedWithCode(3),
                    "^### error : file \".*s.txt.new\" cannot be renamed to \".*s.txt\" : the copy "
                    "no longer stands at its name \\(file \".*s.txt\" is not replaced by this "
                    "run\\)\n$");
        EXPECT_EQ(uttest::read_file(dir / "s.txt"), "old\n");
        if (c.other != nullptr) {
            EXPECT_EQ(uttest::read_file(dir / "s.txt.new"), c.other);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "s.txt.new")));
        }
    }
}

// Two names are one file by any spelling; the check of the files a run writes finds the first two
// that are one file, among them at least one written, and not two files of one group; and the
// first folder among the files it writes.
TEST_F(Units, TwoNamesOfOneFile) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "sub");
    uttest::write_file(dir / "a.txt", "a\n");
    uttest::write_file(dir / "b.txt", "b\n");
    fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
    fs::create_symlink("a.txt", dir / "link.txt");
    fs::create_symlink("link.txt", dir / "chain.txt");
    fs::create_symlink("sub/later.txt", dir / "dangling.txt");
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {path("a.txt"), path("a.txt"), true},
        {path("a.txt"), (dir / "." / "a.txt").string(), true},
        {path("a.txt"), (dir / "sub" / ".." / "a.txt").string(), true},
        {path("a.txt"), path("link.txt"), true},
        {path("a.txt"), path("chain.txt"), true},
        {path("a.txt"), path("hard.txt"), true},
        {path("dangling.txt"), (dir / "sub" / "later.txt").string(), true},
        {path("not-yet.txt"), (dir / "sub" / ".." / "not-yet.txt").string(), true},
        {path("a.txt"), path("b.txt"), false},
        {path("not-yet.txt"), path("not-either.txt"), false},
        {path("dangling.txt"), path("a.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " and " + c.b);
        EXPECT_EQ(ut::same_file(c.a, c.b), c.same);
    }
    EXPECT_EQ(ut::replacement_copy_name(path("chain.txt")), path("a.txt") + ".new");

    const auto file = [](const std::string& name, bool written, int group = 0) {
        return ut::NamedFile{
            .text = name, .name = name, .written = written, .one_file_group = group};
    };
    const std::vector<ut::NamedFile> read_twice{file(path("a.txt"), false),
                                                file(path("link.txt"), false)};
    EXPECT_FALSE(ut::first_shared_file(read_twice));
    const std::vector<ut::NamedFile> one_group{file(path("a.txt"), true, 8),
                                               file(path("hard.txt"), true, 8)};
    EXPECT_FALSE(ut::first_shared_file(one_group));
    // A file that the run reads and replaces by design: read and written in one group.
    const std::vector<ut::NamedFile> read_and_replaced{file(path("a.txt"), false, 1),
                                                       file(path("link.txt"), true, 1)};
    EXPECT_FALSE(ut::first_shared_file(read_and_replaced));
    const std::vector<ut::NamedFile> clash{file(path("b.txt"), true), file(path("a.txt"), false),
                                           file(path("not-yet.txt"), true),
                                           file(path("link.txt"), true, 8)};
    const auto shared = ut::first_shared_file(clash);
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, std::make_pair(std::size_t{1}, std::size_t{3}));
    // A file read after the file written that it is (a coarse dump after the output slots), with
    // inputs that are one file between them: the written one and the later read one.
    const std::vector<ut::NamedFile> read_later{
        file(path("b.txt"), false), file(path("a.txt"), true), file(path("hard.txt"), false),
        file(path("link.txt"), false), file(path("b.txt"), false)};
    EXPECT_EQ(ut::first_shared_file(read_later), std::make_pair(std::size_t{1}, std::size_t{2}));

    // A folder that the run would write, by its name or a link to it; not one that it reads, nor
    // a replacement's new copy (which fails as a write when the replacement is made).
    fs::create_symlink("sub", dir / "folder-link");
    ut::NamedFile copy = file(path("sub"), true);
    copy.new_copy = true;
    const std::vector<ut::NamedFile> folders{
        file(path("sub"), false), copy, file(path("b.txt"), true), file(path("folder-link"), true)};
    const auto folder = ut::first_unwritable_file(folders);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->index, 3u);
    EXPECT_EQ(folder->why, ut::UnwritablePlace::folder);
    EXPECT_FALSE(ut::first_unwritable_file(read_twice));

    // A file that the run would make in a folder that does not exist, or in a file taken for a
    // folder, by its name or through a link whose file is not there yet; not one that it reads,
    // nor a file in the current folder or one whose folder exists.
    fs::create_symlink("nodir/out.txt", dir / "dangling");
    const std::vector<std::vector<ut::NamedFile>> missing{
        {file(path("nodir/out.txt"), true)},
        {file(path("a.txt/out.txt"), true)},
        {file(path("dangling"), true)},
    };
    for (const auto& files : missing) {
        const auto place = ut::first_unwritable_file(files);
        ASSERT_TRUE(place) << files[0].name;
        EXPECT_EQ(place->index, 0u);
        EXPECT_EQ(place->why, ut::UnwritablePlace::missing_folder) << files[0].name;
    }
    ut::NamedFile missing_copy = file(path("nodir/out.txt.new"), true);
    missing_copy.new_copy = true;
    const std::vector<ut::NamedFile> fine{file(path("nodir/in.txt"), false), missing_copy,
                                          file("out-here.txt", true), file(path("sub/x"), true),
                                          file(path("not-yet.txt"), true)};
    EXPECT_FALSE(ut::first_unwritable_file(fine));
}

// A file that the run writes must be one that this user can write where it stands, or make in its
// folder: one that exists, writable (whatever its folder); one that does not, or a replacement and
// its new copy (made anew in the folder and renamed over the file), in a folder that this user can
// write. Asked of the table's access call, here one that denies the folder "ro" and the file
// "rw/ro.txt" (uttest::denying_access).
TEST_F(Units, AFileThatTheRunCannotWriteOrMakeInItsFolderIsFound) {
    namespace fs = std::filesystem;
    for (const char* folder : {"ro", "rw"}) {
        fs::create_directory(dir / folder);
    }
    for (const char* file : {"ro/kept.txt", "rw/ro.txt", "rw/kept.txt"}) {
        uttest::write_file(dir / file, "kept\n");
    }
    fs::create_symlink("ro/later.txt", dir / "to-ro");
    ut::DiskCalls calls = uttest::denying_access({path("ro"), path("rw/ro.txt")});
    // A file is asked whether it can be written; a folder whether files can be made in it.
    calls.access = [denying = calls.access](const char* name, int mode) {
        EXPECT_EQ(mode, fs::is_directory(name) ? W_OK | X_OK : W_OK) << name;
        return denying(name, mode);
    };
    ut::io().set_disk_calls(calls);
    using Why = std::optional<ut::UnwritablePlace>;
    const auto written = [](const std::string& name) {
        return ut::NamedFile{.text = name, .name = name, .written = true};
    };
    const struct {
        const char* what;
        ut::NamedFile file;
        Why why;
    } cases[] = {
        {"a new file in a folder that cannot be written", written(path("ro/new.txt")),
         ut::UnwritablePlace::unwritable_folder},
        {"a new file through a link into such a folder", written(path("to-ro")),
         ut::UnwritablePlace::unwritable_folder},
        {"a file that cannot be written", written(path("rw/ro.txt")),
         ut::UnwritablePlace::unwritable_file},
        {"a file that can be written, in a folder that cannot", written(path("ro/kept.txt")),
         std::nullopt},
        {"a new file in a folder that can be written", written(path("rw/new.txt")), std::nullopt},
        {"a special file", written("/dev/null"), std::nullopt},
        {"a file read in a folder that cannot be written",
         {.text = "in", .name = path("ro/kept.txt")},
         std::nullopt},
        {"a replaced file that cannot be written, in a folder that can",
         {.text = "snapshot", .name = path("rw/ro.txt"), .written = true, .replaced = true},
         std::nullopt},
        {"a replaced file in a folder that cannot be written",
         {.text = "snapshot", .name = path("ro/kept.txt"), .written = true, .replaced = true},
         ut::UnwritablePlace::unwritable_folder},
        {"a new copy in a folder that cannot be written",
         {.text = "copy", .name = path("ro/kept.txt.new"), .written = true, .new_copy = true},
         ut::UnwritablePlace::unwritable_folder},
        {"a new copy in a folder that can be written",
         {.text = "copy", .name = path("rw/ro.txt.new"), .written = true, .new_copy = true},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = ut::first_unwritable_file(std::span(&c.file, 1));
        EXPECT_EQ(place ? Why(place->why) : std::nullopt, c.why);
    }
    // The first of the list that cannot be written is the one found.
    const std::vector<ut::NamedFile> files{written(path("rw/new.txt")), written(path("rw/ro.txt")),
                                           written(path("ro/new.txt"))};
    const auto first = ut::first_unwritable_file(files);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1u);
}

} // namespace
