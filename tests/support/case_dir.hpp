// Helpers of the end-to-end tests: a fresh case directory under the system's temporary
// directory, filled from a sample case, in which the built program runs.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace uttest {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The whole lines of a file that a running program may still be writing: the text up to its
// last line end, so that a line cut short by the writer is never read.
inline std::vector<std::string> read_whole_lines(const std::filesystem::path& p) {
    const std::string text = read_file(p);
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// The lines that begin with `start`, in their order.
inline std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                               const std::string& start) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l.rfind(start, 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

// Replaces line `index` (from 0) of a text file.
inline void replace_line(const std::filesystem::path& file, std::size_t index,
                         const std::string& text) {
    auto lines = read_lines(file);
    if (index >= lines.size()) {
        lines.resize(index + 1);
    }
    lines[index] = text;
    std::string out;
    for (const auto& l : lines) {
        out += l + "\n";
    }
    write_file(file, out);
}

// What the system does to a process that writes past its file-size limit: the tests' own
// limits ignore the signal, so that the write fails with "File too large" as a write to a full
// disk fails; a shell's "ulimit -f" or a batch system's limit leaves it at its default, which
// kills a process that does not ignore it itself.
enum class SizeLimitSignal { ignored, default_action };

// Limits every file that this process writes from now on to `bytes` bytes: a write past that
// fails with "File too large" (SIGXFSZ is ignored, unless `signal` leaves it at its default),
// as a write to a full disk fails. For a child process (a death test's, or a program's before it
// starts); false when it cannot be set.
inline bool limit_file_size(std::uint64_t bytes,
                            SizeLimitSignal signal = SizeLimitSignal::ignored) {
    const struct rlimit limit { bytes, bytes };
    const auto action = signal == SizeLimitSignal::ignored ? SIG_IGN : SIG_DFL;
    return std::signal(SIGXFSZ, action) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// For a death test's child: limits the files as limit_file_size does, or ends the child with
// status 125 and a line on standard error that says so, so that the test fails on that line
// rather than on a status that would point elsewhere.
inline void require_file_size_limit(std::uint64_t bytes) {
    if (!limit_file_size(bytes)) {
        std::fputs("the file-size limit cannot be set\n", stderr);
        std::_Exit(125);
    }
}

struct RunResult {
    int status = -1; // exit status of the program
    std::string out; // standard output
    std::string err; // standard error
};

// The test cases of tests/cases.
inline const std::string test_cases_dir = UT_TEST_CASES_DIR;

class CaseDir {
public:
    // A new directory holding a copy of <base>/<sample>, by default a sample case of
    // examples/ (nothing when `sample` is empty).
    explicit CaseDir(const std::string& sample = "box", const std::string& base = UT_EXAMPLES_DIR) {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "ut-case-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir_ = mkdtemp(buf.data());
        if (!sample.empty()) {
            fs::copy(fs::path(base) / sample, dir_,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
    // With UT_KEEP_CASES set to a folder, the directory is kept there as
    // <suite>.<test>-<n> (n counts the directories of one test), so that the outputs of two
    // builds can be compared file by file.
    ~CaseDir() {
        std::error_code ec;
        const char* keep = std::getenv("UT_KEEP_CASES");
        if (keep != nullptr && *keep != '\0') {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string test = info != nullptr
                                         ? std::string(info->test_suite_name()) + "." + info->name()
                                         : std::string("case");
            static int kept = 0;
            const auto to = std::filesystem::path(keep) / (test + "-" + std::to_string(kept++));
            std::filesystem::create_directories(to.parent_path(), ec);
            std::filesystem::copy(dir_, to, std::filesystem::copy_options::recursive, ec);
        }
        std::filesystem::remove_all(dir_, ec);
    }
    CaseDir(const CaseDir&) = delete;
    CaseDir& operator=(const CaseDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    // Runs a program (the flow run by default) in the directory; `shell_prefix` goes before the
    // program in the shell command (for example "ulimit -v 4000000 && ").
    RunResult run(const std::string& exe = UT_EXE_PATH,
                  const std::string& shell_prefix = "") const {
        const std::string cmd = "cd '" + dir_.string() + "' && " + shell_prefix + "'" + exe +
                                "' > stdout.txt 2> stderr.txt < /dev/null";
        const int raw = std::system(cmd.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_file(dir_ / "stdout.txt");
        r.err = read_file(dir_ / "stderr.txt");
        return r;
    }

    // Runs a program as run() does, in a child process whose every file may grow to
    // `file_bytes` bytes only: a write past that fails with "File too large" (SIGXFSZ is
    // ignored, or left at its default as a shell leaves it), as a write to a full disk fails.
    // Standard output and error go to files of the directory as with run(), under the same
    // limit. A program killed by a signal has status 128 + the signal, as a shell shows it.
    RunResult run_with_file_limit(std::uint64_t file_bytes, const std::string& exe = UT_EXE_PATH,
                                  SizeLimitSignal signal = SizeLimitSignal::ignored) const {
        return run_in_child([&] {
            if (limit_file_size(file_bytes, signal)) {
                ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            }
        });
    }

    // Runs `program` (a program's entry, which ends the process, called in this test's process
    // with what the test set there, its own system calls say) as run() runs a program: in a child
    // process in the directory, its standard output and error in files of the directory. A child
    // whose program returns ends with status 127; one killed by a signal has status 128 + the
    // signal, as a shell shows it.
    RunResult run_in_child(const std::function<void()>& program) const {
        const std::string out = (dir_ / "stdout.txt").string();
        const std::string err = (dir_ / "stderr.txt").string();
        // What this process's streams hold is written now, not by the child too.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in >= 0 && fo >= 0 && fe >= 0 && ::dup2(in, 0) >= 0 && ::dup2(fo, 1) >= 0 &&
                ::dup2(fe, 2) >= 0 && ::chdir(dir_.c_str()) == 0) {
                program();
            }
            ::_exit(127);
        }
        RunResult r;
        int raw = 0;
        if (pid > 0 && ::waitpid(pid, &raw, 0) == pid) {
            if (WIFEXITED(raw)) {
                r.status = WEXITSTATUS(raw);
            } else if (WIFSIGNALED(raw)) {
                r.status = 128 + WTERMSIG(raw);
            }
        }
        r.out = read_file(dir_ / "stdout.txt");
        r.err = read_file(dir_ / "stderr.txt");
        return r;
    }

private:
    std::filesystem::path dir_;
};

// A run whose log could not take its last line " %%% normaly terminated" whole: status 231,
// standard error names the log first, neither the console nor the log says that the run ended
// normally, the console shows the abnormal end, and the log ends where it stood before that
// line, `log_size` bytes.
inline void expect_last_log_line_taken_back(const RunResult& r, const std::filesystem::path& log,
                                            std::uintmax_t log_size) {
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("### error : file \"log\" cannot be written : File too large\n", 0), 0u)
        << r.err;
    EXPECT_EQ(r.out.find("%%% normaly"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
    const std::string text = read_file(log);
    EXPECT_EQ(text.find("%%% normaly"), std::string::npos);
    EXPECT_EQ(text.size(), log_size);
}

// A run refused because two files it writes are one file: what the case is, how it changes the
// case folder, and the two lines of the log that name the files (`named` of shared_file_refusal).
struct SharedFileCase {
    const char* what;
    std::function<void(const CaseDir&)> change;
    std::vector<std::string> named;
};

// The last lines of the log of a run that refuses two files it writes because they are one file:
// the two lines that name them (`named`), the data error and its rule, then `trailers` (the
// routines' lines and the abnormal end).
inline std::vector<std::string> shared_file_refusal(std::vector<std::string> named,
                                                    const std::vector<std::string>& trailers) {
    named.emplace_back(" ### error : data error");
    named.emplace_back(" they are one file : each file the run writes must be a file of its own");
    named.insert(named.end(), trailers.begin(), trailers.end());
    return named;
}

} // namespace uttest
