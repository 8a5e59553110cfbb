/*
 * Exercises the file_io bookkeeping routines against real files in a per-test case directory. The
 * fixture opens unit 9 on a log file before file_io_init receives it, so messages the routines
 * write land there, and log() reads them back after a flush. Tests open the namelist input as unit
 * 10 through open_list. They then drive the FILE_NAME reader, the item counter, openFile with its
 * unit search from 20, the binary reopen and the comment stripper, and compare values, exit codes
 * and log lines. Failing inputs run under EXPECT_EXIT because those routines end the process.
 */
#include "bookkeeping/file_io.hpp"
#include "bookkeeping/k3d_nml_errmsg0.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fio = ut::file_io;

// Each test gets a fresh FileIo state and its own case directory from these members.
class FileIo : public ::testing::Test {
protected:
    // The log unit must be open before file_io_init, which is given 9 for both unit arguments; the
    // bad-kind test further down shows error messages then reach this file.
    void SetUp() override {
        std::string why;
        ASSERT_EQ(ut::io().open(9,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::unknown,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
        // An empty tag is padded to four blanks, which the first test checks.
        fio::file_io_init(state, 9, 9, "");
    }
    void TearDown() override { ut::io().close_all(); }
    // The flush must come first, or lines still buffered on unit 9 would be missing from the read.
    std::vector<std::string> log() {
        ut::io().at(9).flush();
        return uttest::read_lines(dir / "log");
    }
    // Status old needs the file to exist, so write_file comes first; tests then read the group
    // from unit 10.
    void open_list(const std::string& text) {
        uttest::write_file(dir / "file_name", text);
        std::string why;
        ASSERT_EQ(ut::io().open(10,
                                {(dir / "file_name").string(), ut::Form::formatted, ut::Status::old,
                                 ut::Action::read},
                                why),
                  ut::OpenResult::opened);
    }
    uttest::CaseDir dir{""};
    fio::FileIo state;
};

// The tag is held at four characters: empty becomes four blanks, and "000123" keeps its first
// four, "0001".
TEST_F(FileIo, InitPadsOrCutsTheTag) {
    EXPECT_EQ(state.tag, "    ");
    fio::file_io_init(state, 9, 9, "000123");
    EXPECT_EQ(state.tag, "0001");
}

// Without a &FILE_NAME group the reader still resets every name, clearing "stale", keeps the two
// output stems at their defaults and echoes nothing.
TEST_F(FileIo, FileNameGroupAbsentKeepsDefaultsSilently) {
    open_list("a\nb\n");
    fio::FileNames names;
    names.mstcntrl = "stale";
    fio::file_io_read_fname(state, 10, names);
    EXPECT_EQ(names.mstcntrl, "");
    EXPECT_EQ(names.treeprop, "");
    EXPECT_EQ(names.mstinit, "");
    EXPECT_EQ(names.mstrstrt, "./restart_mst_");
    EXPECT_EQ(names.mstout, "./out_mst_");
    EXPECT_EQ(names.radview, "");
    EXPECT_EQ(names.radface, "");
    EXPECT_TRUE(log().empty());
}

TEST_F(FileIo, FileNameGroupIsReadAfterARewindAndEchoed) {
    open_list("c1\nc2\n&FILE_NAME mstcntrl='mist.ctl', TREEPROP = \"trees.txt\",\n"
              " RADVIEW='view.bin', radface='faces.txt' /\n");
    std::string first;
    ut::io().at(10).next_line(first); // the list's names have been read already
    fio::FileNames names;
    fio::file_io_read_fname(state, 10, names);
    EXPECT_EQ(names.mstcntrl, "mist.ctl");
    EXPECT_EQ(names.treeprop, "trees.txt");
    EXPECT_EQ(names.mstrstrt, "./restart_mst_");
    EXPECT_EQ(names.radview, "view.bin");
    EXPECT_EQ(names.radface, "faces.txt");
    const auto lines = log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "&FILE_NAME");
    EXPECT_NE(std::find(lines.begin(), lines.end(), " MSTCNTRL='mist.ctl',"), lines.end());
}

// The files that the group names to be read, each by its key at the group's line, whether or not
// a run reads them: MSTINIT with the process tag; the stems of the files the mist model writes
// (MSTRSTRT, MSTOUT) and the keys left blank name none.
TEST_F(FileIo, FilesThatTheGroupNamesToBeRead) {
    open_list("c1\nc2\n&FILE_NAME TREEPROP='trees.txt', MSTINIT='mist_in_',\n"
              " RADFACE='faces.txt', MSTOUT='out_' /\n");
    fio::FileNames names;
    ASSERT_TRUE(fio::file_io_read_fname_quietly(10, names));
    // The tag passed here is appended to MSTINIT only, giving mist_in_0001.
    const std::vector<ut::NamedFile> files = fio::file_io_read_files(names, "0001");
    std::vector<std::string> texts;
    for (const ut::NamedFile& f : files) {
        texts.push_back(f.text);
        EXPECT_EQ(f.where_file, (dir / "file_name").string());
        EXPECT_EQ(f.where_line, 3);
        EXPECT_FALSE(f.written);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"FILE_NAME : TREEPROP = trees.txt",
                                               "FILE_NAME : MSTINIT = mist_in_0001",
                                               "FILE_NAME : RADFACE = faces.txt"}));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].name, "mist_in_0001");
    // A default FileNames names nothing to read, so the list is empty.
    EXPECT_TRUE(fio::file_io_read_files(fio::FileNames{}, "    ").empty());
}

// An unknown key stops the run with exit code 2 and a message naming the file and the key.
TEST_F(FileIo, MalformedFileNameGroupIsAnInputError) {
    open_list("&FILE_NAME MSTCNTRL='a', BOGUS=1 /\n");
    fio::FileNames names;
    EXPECT_EXIT(fio::file_io_read_fname(state, 10, names), ::testing::ExitedWithCode(2),
                "input error: file \".*file_name\".*BOGUS");
}

// The length bounds the scan: "1 2 3" with 3 sees only "1 2" and counts 2, and -1 counts nothing.
// A quoted string is one item even when it holds a blank or comma; blanks, tabs and commas all
// separate, and the empty field in "a,,b" is not counted.
TEST_F(FileIo, CountItems) {
    const struct {
        const char* line;
        int length;
        int count;
    } cases[] = {{"'a b', c", 8, 2}, {"", 0, 0},      {"    ", 4, 0}, {"a,,b", 4, 2},
                 {"a\tb c", 5, 2},   {"1 2 3", 3, 2}, {"x y", -1, 0}, {"\"p,q\" r", 7, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(fio::file_io_count_items(c.line, c.length), c.count) << c.line;
    }
}

// Units are searched upward from 20; trailing blanks on name and kind are ignored, kind bin opens
// the unit unformatted, write creates the file, and file_io_getunit then reports the next free
// unit, 22.
TEST_F(FileIo, OpenFileHandsOutFreeUnitsFrom20) {
    uttest::write_file(dir / "in.txt", "1\n");
    const int u1 = fio::openFile(state, (dir / "in.txt").string(), "txt", "read");
    const int u2 = fio::openFile(state, (dir / "out.bin").string() + "   ", "bin ", "write");
    EXPECT_EQ(u1, 20);
    EXPECT_EQ(u2, 21);
    EXPECT_EQ(ut::io().at(u2).form(), ut::Form::unformatted);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.bin"));
    EXPECT_EQ(fio::file_io_getunit(state), 22);
}

// A missing file opened for reading exits with code 2 and names the file; an upper-case kind or
// the action append exits with code 1.
TEST_F(FileIo, OpenFileRefusals) {
    EXPECT_EXIT(fio::openFile(state, (dir / "missing.bin").string(), "bin", "read"),
                ::testing::ExitedWithCode(2), "missing.bin");
    EXPECT_EXIT(fio::openFile(state, (dir / "x.txt").string(), "TXT", "read"),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT({ fio::openFile(state, (dir / "x.txt").string(), "txt", "append"); },
                ::testing::ExitedWithCode(1), "");
}

// The program-error line naming module and routine is written to unit 9, the message unit given to
// file_io_init.
TEST_F(FileIo, BadKindMessageGoesToTheMessageUnit) {
    EXPECT_EXIT(fio::openFile(state, (dir / "x.txt").string(), "TXT", "read"),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log(), (std::vector<std::string>{" ### program error (file_io)(openFile)"}));
}

// With units 20 through 89 all taken the search finds none, logs one line and exits with code 1.
TEST_F(FileIo, NoFreeUnitStops) {
    EXPECT_EXIT(
        {
            for (int u = 20; u <= 89; ++u) {
                std::string why;
                ut::io().open(u,
                              {(dir / ("f" + std::to_string(u))).string(), ut::Form::formatted,
                               ut::Status::unknown, ut::Action::write},
                              why);
            }
            fio::openFile(state, (dir / "x").string(), "txt", "write");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log(), (std::vector<std::string>{" ### error : no unit-no. available"}));
}

// Reopening turns the formatted unit unformatted and drops its text: after one four-byte record
// the file holds 12 bytes, with no room left for "old text". One log line names the path.
TEST_F(FileIo, ReopenBinaryRewritesAsRecordFile) {
    std::string why;
    const std::string out = (dir / "out1.txt").string();
    ASSERT_EQ(ut::io().open(
                  24, {out, ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite}, why),
              ut::OpenResult::opened);
    ut::io().at(24).write_line("old text");
    fio::file_io_reopen_binary(state, 24);
    EXPECT_EQ(ut::io().at(24).form(), ut::Form::unformatted);
    fio::file_io_reopen_binary(state, 24); // already a record file: nothing
    std::vector<std::byte> rec(4, std::byte{1});
    ut::io().at(24).write_record(rec);
    ut::io().close(24);
    EXPECT_EQ(uttest::read_file(out).size(), 12u);
    EXPECT_EQ(log(), (std::vector<std::string>{" %%% reopen binary file = " + out}));
}

// Text from # or ! on is dropped together with the blanks before it, and lines left empty are
// skipped; the returned unit reads the stripped lines.
TEST_F(FileIo, StripComments) {
    uttest::write_file(dir / "c.txt", "a = 1  # note\n# whole line\n   \nb = 2 ! other\nc\n");
    const int u = fio::file_io_strip_comments(state, (dir / "c.txt").string());
    std::vector<std::string> got;
    std::string line;
    while (ut::io().at(u).next_line(line)) {
        got.push_back(line);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a = 1", "b = 2", "c"}));
}

// An iostat of 0 clears ierr and writes nothing; -1 sets ierr to 1 and logs four lines: the
// end-of-file message, the group name, the status and the routine.
TEST_F(FileIo, NamelistErrorReporter) {
    int ierr = -1;
    ut::k3d_nml_errmsg0(9, 0, "vfrac", ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(log().empty());
    ut::k3d_nml_errmsg0(9, -1, "solid", ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(log(), (std::vector<std::string>{" ### error : end of file", " namelist = solid",
                                               " iostat = -1", " (k3d_nml_errmsg0)"}));
}

} // namespace
