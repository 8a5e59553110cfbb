// Helpers of the tests of a run's own files: the files of a case folder with their contents, to
// show that a run left them as they were, the refusal of a file the run writes that is a folder,
// and a run kept out of a folder in which another run works.
#pragma once

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace uttest {

// The regular files of a folder and of its subfolders, by their paths relative to it, with their
// contents.
using FileContents = std::map<std::string, std::string>;

inline FileContents file_contents(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    FileContents files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
        }
    }
    return files;
}

// The files of `before` that are no longer in the folder as they were: changed or gone.
inline std::vector<std::string> changed_files(const std::filesystem::path& dir,
                                              const FileContents& before) {
    std::vector<std::string> changed;
    for (const auto& [name, content] : before) {
        const auto path = dir / name;
        if (!std::filesystem::is_regular_file(path) || read_file(path) != content) {
            changed.push_back(name);
        }
    }
    return changed;
}

// The files of a case folder as file_contents gives them, but the program's standard output and
// error, which CaseDir::run writes there.
inline FileContents case_files(const CaseDir& dir) {
    FileContents files = file_contents(dir.path());
    files.erase("stdout.txt");
    files.erase("stderr.txt");
    return files;
}

// The hold of a run that works in a case folder on the folder's log: a lock on an open of the log
// of its own, as that run holds it, let go at the end of the hold as at that run's end.
class HeldLog {
public:
    explicit HeldLog(const CaseDir& dir) : HeldLog(dir / "log", O_RDONLY, LOCK_EX) {}
    // The hold of a run that starts in the folder of the log `log`: it makes the log (or opens the
    // one that stands, without emptying it), holds it unless another run does, and writes `text`.
    HeldLog(const std::filesystem::path& log, const std::string& text)
        : HeldLog(log, O_RDWR | O_CREAT, LOCK_EX | LOCK_NB) {
        held_ =
            held_ && ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    ~HeldLog() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    bool held() const { return held_; }

private:
    HeldLog(const std::filesystem::path& log, int flags, int lock)
        : fd_(::open(log.c_str(), flags | O_CLOEXEC, 0666)) {
        held_ = fd_ >= 0 && ::flock(fd_, lock) == 0;
    }

    int fd_;
    bool held_ = false;
};

// A run of `exe` in a case folder whose log another run holds: it ends at once with status 1 and
// the one line on standard error that names the log, and leaves every file of the folder as it
// was, byte for byte, adding none.
inline void expect_kept_out(const CaseDir& dir, const std::string& exe) {
    const FileContents before = case_files(dir);
    const RunResult r = dir.run(exe);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "### error : file \"log\" is held : another run is working in this folder\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(changed_files(dir.path(), before), std::vector<std::string>{});
    std::vector<std::string> added;
    for (const auto& [name, content] : case_files(dir)) {
        if (before.count(name) == 0) {
            added.push_back(name);
        }
    }
    EXPECT_EQ(added, std::vector<std::string>{});
}

// A program's entry (ut::k3d_main00, ut::tsrf_main00), which ends the process.
using ProgramEntry = void (*)();

// A run of `program` in a case folder without a log, in which another run makes the log, takes
// its hold and writes in it right after this run's first open of the log, before this run can hold
// it: run in a child process of the test (CaseDir::run_in_child) whose table opens files through
// calls that act as that other run. This run ends at once with status 1 and the one line on
// standard error that names the log, and leaves every file of the folder as it was and the log
// as the other run wrote it, byte for byte, adding no other file.
inline void expect_kept_out_by_a_log_made_meanwhile(const CaseDir& dir, ProgramEntry program) {
    const std::string other_text = " the log of the run that took this folder first\n";
    std::filesystem::remove(dir / "log");
    const FileContents before = case_files(dir);
    const RunResult r = dir.run_in_child([&] {
        ut::io().reset();
        ut::DiskCalls calls = ut::system_disk_calls();
        calls.open = [&other_text, made = false](const char* name, int flags, mode_t mode) mutable {
            const int fd = ut::system_open(name, flags, mode);
            const int err = errno;
            if (std::string_view(name) == "log" && !std::exchange(made, true)) {
                // The other run's hold stays with this process to its end.
                if (!(new HeldLog("log", other_text))->held()) {
                    ::_exit(125);
                }
            }
            errno = err;
            return fd;
        };
        ut::io().set_disk_calls(calls);
        program();
    });
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "### error : file \"log\" is held : another run is working in this folder\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "log"), other_text);
    EXPECT_EQ(changed_files(dir.path(), before), std::vector<std::string>{});
    FileContents after = case_files(dir);
    after.erase("log");
    EXPECT_EQ(after.size(), before.size());
}

// The system's disk calls, but for an access call that denies the files and folders of `denied`
// (by any of their names), as the system does to a user who cannot write them (the tests run as a
// user whom the system lets write anything).
inline ut::DiskCalls denying_access(std::vector<std::string> denied) {
    ut::DiskCalls calls = ut::system_disk_calls();
    calls.access = [denied = std::move(denied)](const char* name, int mode) {
        if (std::ranges::any_of(denied,
                                [&](const std::string& d) { return ut::same_file(name, d); })) {
            errno = EACCES;
            return -1;
        }
        return ut::system_access(name, mode);
    };
    return calls;
}

// A run of `program` in a case folder, as a user who cannot write the files and folders of
// `denied` (names relative to the folder): run in a child process of the test
// (CaseDir::run_in_child) whose table asks through denying_access whether it can write.
inline RunResult run_denied(const CaseDir& dir, ProgramEntry program,
                            const std::vector<std::string>& denied) {
    return dir.run_in_child([&] {
        ut::io().reset();
        ut::io().set_disk_calls(denying_access(denied));
        program();
    });
}

// The files that runs of one case leave in two case folders are the same, byte for byte, but
// what the wall clock and the CPU time make differ: the lines of the log's CPU-time table, and
// the stamps of the progress file `progress`, of which only the number of lines is compared.
inline void expect_same_outputs(const CaseDir& a, const CaseDir& b, const std::string& progress) {
    const auto without_cpu_times = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& l) { return l.rfind("   <", 0) == 0; });
        return lines;
    };
    FileContents files_a = case_files(a);
    FileContents files_b = case_files(b);
    EXPECT_EQ(without_cpu_times(read_lines(a / "log")), without_cpu_times(read_lines(b / "log")));
    EXPECT_EQ(read_lines(a / progress).size(), read_lines(b / progress).size());
    for (const std::string& compared : {std::string("log"), progress}) {
        files_a.erase(compared);
        files_b.erase(compared);
    }
    for (const auto& [name, content] : files_a) {
        SCOPED_TRACE(name);
        const auto other = files_b.find(name);
        EXPECT_TRUE(other != files_b.end() && other->second == content);
    }
    EXPECT_EQ(files_a.size(), files_b.size());
}

// One run at a time in a case folder: a run of `exe` in `dir` while another run works there (holds
// its log) is kept out (expect_kept_out); once that run has let its hold go, the run in `dir`
// ends as a run of the same case alone, in `alone`, does: the same standard output and files
// (expect_same_outputs, `progress` the progress file).
inline void expect_one_run_at_a_time(const CaseDir& dir, const CaseDir& alone,
                                     const std::string& exe, const std::string& progress) {
    const RunResult first = alone.run(exe);
    ASSERT_EQ(first.status, 0) << first.err;
    {
        const HeldLog other(dir);
        ASSERT_TRUE(other.held());
        expect_kept_out(dir, exe);
    }
    const RunResult r = dir.run(exe);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, first.out);
    expect_same_outputs(alone, dir, progress);
}

// The last lines of the log of a run that refuses a file it writes: the line that names it, the
// data error and the rule `rule`, then `trailers` (the routines' lines and the abnormal end).
inline std::vector<std::string> unwritable_file_refusal(const std::string& named,
                                                        const std::string& rule,
                                                        const std::vector<std::string>& trailers) {
    std::vector<std::string> lines{named, " ### error : data error", rule};
    lines.insert(lines.end(), trailers.begin(), trailers.end());
    return lines;
}

// The refusal of a file that the run writes whose name is a folder.
inline std::vector<std::string> folder_refusal(const std::string& named,
                                               const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(
        named, " it is a folder : each file the run writes must be a file, not a folder", trailers);
}

// The refusal of a file that the run writes whose folder does not exist.
inline std::vector<std::string> missing_folder_refusal(const std::string& named,
                                                       const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(named,
                                   " its folder does not exist : each file the run writes must be "
                                   "in a folder that exists",
                                   trailers);
}

// The refusal of a file that the run writes that it cannot write.
inline std::vector<std::string> unwritable_refusal(const std::string& named,
                                                   const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(
        named,
        " it cannot be written : each file the run writes must be a file that can be written",
        trailers);
}

// The refusal of a file that the run makes in a folder that it cannot write.
inline std::vector<std::string>
unwritable_folder_refusal(const std::string& named, const std::vector<std::string>& trailers) {
    return unwritable_file_refusal(named,
                                   " its folder cannot be written : each file the run writes must "
                                   "be in a folder that exists and can be written",
                                   trailers);
}

} // namespace uttest
