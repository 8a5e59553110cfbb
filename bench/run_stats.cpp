// Runs a command and writes its wall-clock time and peak resident set to a file, for the
// benchmark report: one line "SECONDS MAX_RSS_KIB EXIT_STATUS FIRST_LINE_SECONDS". The peak
// resident set is the child's ru_maxrss as wait4 returns it (KiB on Linux); the wall-clock time
// runs from just before the fork to the child's end. With -w FILE TEXT, FIRST_LINE_SECONDS is
// the time from the same start until FILE first holds a whole line that begins with TEXT (the
// file is looked at every millisecond while the command runs), -1 if it never does; without
// -w it is -1. The command's standard streams are this program's.
// Exit status: the command's (128 + signal if a signal ended it), 127 if it could not be run,
// 2 on a usage error.
// Usage: run_stats [-w FILE TEXT] OUTPUT_FILE COMMAND [ARGUMENTS...]
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Follows a growing text file and tells when a whole line beginning with a given text has
// appeared; reads only what was added since the last look.
class LineWatch {
public:
    LineWatch(const char* file, const char* text) : file_(file), text_(text) {}

    bool seen() {
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            return false;
        }
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < read_) {
            // The file was made afresh: start over.
            read_ = 0;
            line_.clear();
        }
        in.seekg(read_);
        std::string added(static_cast<std::size_t>(size - read_), '\0');
        in.read(added.data(), static_cast<std::streamsize>(added.size()));
        read_ += in.gcount();
        added.resize(static_cast<std::size_t>(in.gcount()));
        for (const char c : added) {
            if (c != '\n') {
                line_ += c;
                continue;
            }
            if (line_.compare(0, text_.size(), text_) == 0) {
                return true;
            }
            line_.clear();
        }
        return false;
    }

private:
    std::string file_;
    std::string text_;
    std::streamoff read_ = 0;
    std::string line_;
};

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* watch_file = nullptr;
    const char* watch_text = nullptr;
    if (argc > 1 && std::strcmp(argv[1], "-w") == 0) {
        if (argc < 4) {
            std::fprintf(stderr,
                         "usage: run_stats [-w FILE TEXT] OUTPUT_FILE COMMAND [ARGUMENTS...]\n");
            return 2;
        }
        watch_file = argv[2];
        watch_text = argv[3];
        first = 4;
    }
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: run_stats [-w FILE TEXT] OUTPUT_FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("run_stats: fork");
        return 127;
    }
    if (pid == 0) {
        execvp(argv[first + 1], argv + first + 1);
        std::perror("run_stats: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    double first_line = -1.0;
    if (watch_file != nullptr) {
        LineWatch watch(watch_file, watch_text);
        for (;;) {
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) {
                break;
            }
            if (done < 0) {
                std::perror("run_stats: wait4");
                return 127;
            }
            if (first_line < 0.0 && watch.seen()) {
                first_line =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            usleep(first_line < 0.0 ? 1000 : 20000);
        }
    } else if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("run_stats: wait4");
        return 127;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (watch_file != nullptr && first_line < 0.0 && LineWatch(watch_file, watch_text).seen()) {
        // The line came and the command ended between two looks: its end bounds the time.
        first_line = wall.count();
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* out = std::fopen(argv[first], "w");
    if (out == nullptr) {
        std::perror("run_stats: output file");
        return 2;
    }
    std::fprintf(out, "%.6f %ld %d %.6f\n", wall.count(), usage.ru_maxrss, code, first_line);
    std::fclose(out);
    return code;
}
