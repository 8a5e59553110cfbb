// Runs a command and writes its wall-clock time and peak resident set to a file, for the
// benchmark report: one line "SECONDS MAX_RSS_KIB EXIT_STATUS". The peak resident set is the
// child's ru_maxrss as wait4 returns it (KiB on Linux); the wall-clock time runs from just
// before the fork to the child's end. The command's standard streams are this program's.
// Exit status: the command's (128 + signal if a signal ended it), 127 if it could not be run,
// 2 on a usage error.
// Usage: run_stats OUTPUT_FILE COMMAND [ARGUMENTS...]
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: run_stats OUTPUT_FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("run_stats: fork");
        return 127;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror("run_stats: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("run_stats: wait4");
        return 127;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror("run_stats: output file");
        return 2;
    }
    std::fprintf(out, "%.6f %ld %d\n", wall.count(), usage.ru_maxrss, code);
    std::fclose(out);
    return code;
}
