// CPU-time accounting by named stretches of the run ("processes"): "start" and "end" add the
// CPU time spent between them to the name's totals; "print" writes the table. Misuse (an
// unknown action, a 51st name, "start" of a running name, "end" of an unknown or stopped
// name) is a program error that stops with code 900.
#pragma once

#include "common/clocks.hpp"

#include <array>
#include <string>
#include <string_view>

namespace ut {

struct AcpuctTable {
    static constexpr int max_names = 50;
    static constexpr std::size_t name_length = 25;
    int nproc_cpu = 0;
    std::array<std::string, max_names> names{}; // 25 characters, blank-padded
    std::array<bool, max_names> running{};
    std::array<double, max_names> start_total{};
    std::array<double, max_names> start_user{};
    std::array<double, max_names> total{};
    std::array<double, max_names> user{};
};

// The two readings of the process's CPU time so far [s]: total (user plus system) and user,
// in single precision as the platform service gives them.
CpuTimes acpuct_clock();

// `unit` is used by "print" only.
void acpuct(AcpuctTable& table, std::string_view name, std::string_view action, int unit);

} // namespace ut
