// Death tests of outputs that cannot be written: the child process reports by its exit status
// whether a WriteFailure was thrown to it.
#pragma once

#include "common/units.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace uttest {

// For a death test's child: runs `body` and ends the child, with status 3 when it throws
// WriteFailure (after the files are closed as the program's abnormal end closes them: a
// replacement still open is removed) and with status 0 when it returns.
template <typename Body> [[noreturn]] void exit_by_write_failure(Body&& body) {
    try {
        body();
    } catch (const ut::WriteFailure&) {
        ut::io().begin_ending();
        ut::io().close_all();
        std::_Exit(3);
    }
    std::_Exit(0);
}

// Closes the descriptor of the file `path` behind the back of the stream that writes it: what the
// stream holds then fails at its flush, a stream that holds nothing flushes well but fails at
// its sync and its close, as some file systems (a network one, a quota) report a failed write
// only there. False when no descriptor of the file is open.
inline bool close_descriptor_behind(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    if (ec) {
        return false;
    }
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target == file) {
            return ::close(std::stoi(entry.path().filename().string())) == 0;
        }
    }
    return false;
}

// A writer in a process of its own, for the tests of two runs that write at once: the child runs
// `before` (opening a file and writing part of it, say) and then waits, holding what it took, until
// the test lets it go on with finish(); it then runs `after` and ends as exit_by_write_failure
// ends it. A test that ends before finish() lets it go on and waits for it.
class PausedWriter {
public:
    PausedWriter(const std::function<void()>& before, const std::function<void()>& after) {
        int held[2];
        int go_on[2];
        if (::pipe(held) != 0 || ::pipe(go_on) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only the ends it uses: its wait ends when the test's end of the pipe closes.
            ::close(held[0]);
            ::close(go_on[1]);
            before();
            char c = 'h';
            if (::write(held[1], &c, 1) != 1 || ::read(go_on[0], &c, 1) != 1) {
                std::_Exit(125);
            }
            exit_by_write_failure(after);
        }
        ::close(held[1]);
        ::close(go_on[0]);
        go_on_ = go_on[1];
        char c = 0;
        waiting_ = pid_ > 0 && ::read(held[0], &c, 1) == 1;
        ::close(held[0]);
    }
    ~PausedWriter() { finish(); }
    PausedWriter(const PausedWriter&) = delete;
    PausedWriter& operator=(const PausedWriter&) = delete;

    // Whether the child has run `before` and waits.
    bool waiting() const { return waiting_; }
    // Lets the child go on and returns its exit status (-1 when it did not exit).
    int finish() {
        if (go_on_ >= 0) {
            const char c = 'g';
            [[maybe_unused]] const auto sent = ::write(go_on_, &c, 1);
            ::close(go_on_);
            go_on_ = -1;
        }
        if (pid_ > 0) {
            int raw = 0;
            status_ = ::waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int go_on_ = -1;
    bool waiting_ = false;
    int status_ = -1;
};

} // namespace uttest
