// Settings of the hourly unsteady mode, in which the flow run follows a repeating cycle of
// hours with per-hour boundary and heat files, and the test of the flow time step against
// them. The mode is off (lunstdy = 0) until the group UNSTEADY has switched it on.
#pragma once

#include "common/array.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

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

// Bracket of listed hours around the hour of the cycle, with the two data slots of the driver
// that owns it (the hourly heat sources and the hourly boundary conditions keep one each).
struct HourBracket {
    // Bracket ends t1, t2 [h of the cycle]; the empty interval (1, 0) makes the first call
    // bracket anew.
    std::array<double, 2> tbrk{1.0, 0.0};
    // Indices into `hours` of the hours at the two ends, as last set.
    std::array<int, 2> ibrk{-999, -999};
    // Slot (1 or 2) of the owner's two-slot store holding the data of end 1 and of end 2.
    std::array<int, 2> islot{1, 2};
};

// A new bracket, before its data are loaded: the hour indices k1, k2 of its ends and the slot
// that already holds each end's data (0: none, the end must be loaded).
struct NewBracket {
    std::array<int, 2> k{0, 0};
    std::array<int, 2> slot{0, 0};
};

// Hour of the cycle of the simulated time [s]: the remainder of time x (1/3600) divided by
// CYCLEHR, with the sign of the time (0 <= h < CYCLEHR for time >= 0).
double hour_of_cycle(const UnstdyData& data, double time);

// Brackets the hour of the cycle h. Returns false when the bracket holds h as it stands or
// after a shift by one cycle (tbrk moved, nothing to load). Otherwise stores the new ends in
// tbrk, fills `nb` with their hour indices and the slots that already hold them, and returns
// true; the owner then loads every end without a slot (end 1 first, into load_slot) and ends
// with commit_bracket.
bool bracket_hour(const UnstdyData& data, double h, HourBracket& br, NewBracket& nb);

// Slot that end e (0 or 1) of a new bracket is loaded into: 1 when the other end has no slot
// yet, else the slot the other end does not use.
int load_slot(const NewBracket& nb, int e);

// Stores the hour indices and slots of the new bracket in `br`.
void commit_bracket(const NewBracket& nb, HourBracket& br);

// Arithmetic form of the interpolation weight: (t2 - h) x (1 / (t2 - t1)) for the heat
// sources, (t2 - h) / (t2 - t1) for the boundary values.
enum class WeightForm { reciprocal, quotient };

// Weight of end 1's data at the hour h (end 2's data get 1 - w): 1 at h = t1, 0 at h = t2. A
// bracket of zero width (the first and the last listed hour on one time of the cycle) takes
// the later end only, w = 0, instead of dividing by zero.
double bracket_weight(const HourBracket& br, double h, WeightForm form);

// Name of the hourly file of listed hour `hour`: dir_input, the hour in exactly DIGITS_HR
// digits (zero-filled), "/", then `case_file`. A width outside 1..6, an hour with more digits
// than the width and a name longer than 300 characters are data errors ("### error : data
// error", the offending value, "(kkk_module_unstdy)(hourly_file_name)", ierr = 1) rather than
// a cut name that would open another file; success leaves ierr untouched.
void hourly_file_name(int iunmsg, const UnstdyData& data, int hour, std::string_view case_file,
                      std::string& name, int& ierr);

// Writes the chain entry `chain` (routine names in parentheses, as "(module)(routine)") to
// `unit` and sets ierr = 1: the trailer of a failing routine of the hourly mode.
void module_trail(int& ierr, int unit, std::string_view chain);

// Connects `unit` to the hourly file `name` (text, status old, for reading; the unit's previous
// file is let go). A file that cannot be opened is reported on `iunmsg` ("### error : cannot
// open hourly file", the name, the reason) with ierr = 1, and false is returned; the caller
// adds its name.
bool open_hourly_file(int iunmsg, int unit, const std::string& name, int& ierr);

// Ends a driver's call in which an hourly file could not be opened or read (its messages
// written): `unit` let go when it is still connected, the bracket cleared (the slots may hold
// a part of the new bracket, so the next call brackets afresh and reads both ends), and the
// chain entry `chain` written with ierr = 1.
void hourly_load_failed(int iunmsg, int unit, std::string_view chain, HourBracket& bracket,
                        int& ierr);

} // namespace ut::kkk_module_unstdy
