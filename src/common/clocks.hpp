// Process CPU times and the wall clock.
#pragma once

namespace ut {

// CPU time of the process so far [s]: user plus system, and user alone.
struct CpuTimes {
    float total = 0.0F;
    float user = 0.0F;
};
CpuTimes process_cpu_times();

// A local wall-clock date and time (milliseconds and time zone are not kept).
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The wall clock. A default clock reads the system's local time; a fixed clock always
// returns the same moment, so that tests can check texts stamped with it.
class WallClock {
public:
    WallClock() = default;
    static WallClock fixed(const DateTime& when) {
        WallClock c;
        c.fixed_ = true;
        c.when_ = when;
        return c;
    }
    DateTime now() const;

private:
    bool fixed_ = false;
    DateTime when_{};
};

} // namespace ut
