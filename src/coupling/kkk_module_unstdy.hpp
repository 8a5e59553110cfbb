// Settings of the hourly unsteady mode, in which the flow run follows a repeating cycle of
// hours with per-hour boundary and heat files, and the test of the flow time step against
// them. The mode is off (lunstdy = 0) until the group UNSTEADY has switched it on.
#pragma once

#include "common/array.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <string>

namespace ut::kkk_module_unstdy {

// Capacity of the hour list; `hours` has one entry more so that a list of mhours + 1 given
// values can be recognised and refused.
constexpr int mhours = 1000;
// Marks an entry of `hours` that was not given (the largest 4-byte integer).
constexpr int hours_unset = std::numeric_limits<int>::max();
// Marks a coupling interval that was not given (the largest 8-byte real).
constexpr double deltt_ts_unset = std::numeric_limits<double>::max();

// Module data of the hourly mode, one copy per run.
struct UnstdyData {
    int lunstdy = 0;    // 1 when the mode is on, 0 when it is off
    int check_data = 1; // above 0: the hourly drivers read every listed hour once at first
    int nsimpl = 1;     // must be above 0
    double deltt_ts = deltt_ts_unset; // coupling interval [s]; must be given to switch on
    std::string dir_input;            // common prefix of the hourly directory names
    // The listed hours, ascending once read; indices 1..mhours+1.
    Array<int, 1> hours{std::array<Extent, 1>{Extent{1, mhours + 1}}, hours_unset};
    int nhours = 0;               // number of listed hours
    int cyclehr = 24;             // length of the cycle [h]
    std::string digits_hr = "2 "; // digits of the hour in the directory names, left-adjusted
    // Hour bracketing of the hourly drivers: 2 when the cycle equals the span of the listed
    // hours (the first and the last hour fall on the same time of the cycle), else 1.
    int bracket_switch = 1;
};

// Characters of DIR_INPUT.
constexpr std::size_t dir_input_length = 300;

// Reads the group UNSTEADY from the control file on `ctl_unit` (after a rewind). Absent: the
// mode stays off, nothing is echoed. Present: echoed on `iunlog`, its read status reported on
// `iunmsg` ("unsteady"), then checked in order, the first failure reported as a data error:
// LUNSTDY given (a value <= 0 switches the mode off and ends the checks), NSIMPL > 0, DELTT_TS
// given and > 0, DIR_INPUT given, at most 300 characters and not ending in "/", HOURS given,
// >= 0, fewer than 1001 and without repeats (sorted ascending), CYCLEHR > 0 and at least the
// span of the hours, DIGITS_HR 1..6 (a wider hour field would not fit a name). A failure ends
// with "(kkk_module_unstdy)(inputdata)" and ierr = 1. The caller rewinds the control file.
void inputdata(int iunlog, int iunmsg, int ctl_unit, UnstdyData& data, int& ierr);

// Tests the time-step pairs `dtpair` (dtpair(1, k) = dtsafe, dtpair(2, k) = dtmax of pair
// k = 1, 2) against the hourly mode. With the mode off it returns at once. With the mode on
// both dtmax must be equal and dtmax of pair 1 a whole multiple of deltt_ts; a failure is
// reported on `iunmsg` and sets ierr = 1, success leaves ierr untouched. A negative lunstdy
// is an internal inconsistency that stops the program with code 999.
void unst_chk_deltt(int iunmsg, View<const double, 2> dtpair, const UnstdyData& data, int& ierr);

} // namespace ut::kkk_module_unstdy
