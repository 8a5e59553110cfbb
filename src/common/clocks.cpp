/*
 * Reads the process's CPU seconds from getrusage and the local calendar time, or a set time when
 * the clock is fixed.
 */
#include "common/clocks.hpp"

#include <ctime>
#include <sys/resource.h>

namespace ut {

CpuTimes process_cpu_times() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double user =
        static_cast<double>(ru.ru_utime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_utime.tv_usec);
    const double sys =
        static_cast<double>(ru.ru_stime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_stime.tv_usec);
    // Total CPU seconds (user plus system) first, then user seconds alone.
    return {static_cast<float>(user + sys), static_cast<float>(user)};
}

DateTime WallClock::now() const {
    if (fixed_) {
        return when_;
    }
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so both are shifted to calendar values.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace ut
