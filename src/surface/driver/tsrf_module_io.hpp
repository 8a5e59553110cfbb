// Output settings of the surface model (group TSRF_IO: the restart overrides, the output cycle,
// the output times and form of the result files) and the hourly accumulators that gather
// per-patch and per-building results by hour of the day for the month-end averaged output.
//
// Hourly slot t = 1..24 takes the steps whose second of the day isod (1..86400, midnight
// counting as 86400) lies in ((t - 1) 3600, t 3600]. The adding accumulators add only the steps
// that end on a whole hour and count them; the mean of a slot is its sum over max(count, 1).
#pragma once

#include "common/array.hpp"
#include "common/messages.hpp"

#include <array>
#include <limits>
#include <string>

namespace ut::tsrf_module_io {

// Values of the restart overrides that mean "not given".
constexpr double times_unset = std::numeric_limits<double>::max();
constexpr int iters_unset = std::numeric_limits<int>::max();

// Longest output cycle [h]: its seconds, the second of the cycle of every step, must be held
// in a 4-byte integer (the largest multiple of 24 h below 2147483647 s).
constexpr int max_cyclehr = 596520;

// The adding accumulators' counters: one per hourly slot.
using SlotCounts = std::array<int, 25>; // entries 1..24

struct TsrfIo {
    // Group TSRF_IO.
    double TIMES = times_unset; // start time that replaces the restart file's [s]
    int ITERS = iters_unset;    // iteration expected in the restart file
    int REWIND_OUTFILE = 1;     // >= 1: each output cycle starts the result files afresh
    int CYCLEHR = 24;           // length of the output cycle [h]
    int OUT_START_HR = 0;       // first output hour of each cycle; held in seconds after reading
    bool OUT_BINARY = false;    // result files as record files
    int OUT_INTRVL = 3600;      // output interval [s]: 60 or 3600
    // Where the group stood, for the reports of TIMES, which the restart read checks: the
    // control file's name and the line of the group (0 when the group is absent).
    GroupWhere group_where;

    // Output scheme: 2, the step writes at every output time (1, the month-end averaged day, is
    // never in force).
    int out_scheme = 2;

    // Hourly accumulators, each allocated by its first accumulate call and never released.
    Array<double, 2> io_tsrf24; // (mpatch, 24) surface temperature [K]
    SlotCounts io_cnt24_tsrf{};
    Array<double, 3> io_rad24; // (mpatch, 3, 24) lw_radiosity, sw_radiosity, SunTrn
    SlotCounts io_cnt24_rad{};
    Array<double, 3> io_flux24; // (mpatch, 2, 24) sensible and latent heat flux
    SlotCounts io_cnt24_flux{};
    Array<double, 4> io_bld24;  // (7, 2, mbld, 24) bld_heat
    Array<double, 3> io_room24; // (mbld, 2, 24) room and floor temperature
    Array<double, 3> io_rel24;  // (mpatch, 2, 24) bld_relsens and bld_rellat
    SlotCounts io_cnt24_bldng{};
};

// Reads TSRF_IO from the control unit after a rewind. An absent group keeps the defaults and
// echoes nothing. A present one is echoed on `iunlog`, its read status reported ("tsrf_io"),
// and checked: CYCLEHR > 0, a multiple of 24 and at most max_cyclehr, then OUT_INTRVL 60 or
// 3600, then OUT_START_HR not beyond the cycle (<= CYCLEHR). OUT_START_HR >= 1 then sets
// REWIND_OUTFILE = 0 and becomes seconds. A failure ends with "(tsrf_module_io)(inputdata)" and
// ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, TsrfIo& io_set, int& ierr);

// Slot of the hour of the day that a step ending at isod belongs to.
constexpr int hour_slot(int isod) {
    return (isod - 1) / 3600 + 1;
}

// mode < 1: values(1..n) copied into the slot of isod at every call, counter untouched;
// mode >= 1: at whole hours only, the counter of the slot counts and values(1..np) are added.
void io_accum_tsrf(TsrfIo& s, int mode, int isod, int n, int np, View<const double, 1> values);
// At whole hours: the slot counts and the three values of patches 1..np are added.
void io_accum_rad(TsrfIo& s, int isod, int n, int np, View<const double, 1> lw,
                  View<const double, 1> sw, View<const double, 1> trn);
// At whole hours: ptch_hflx(4, m) and ptch_hflx(5, m) of patches 1..np are added.
void io_accum_flux(TsrfIo& s, int isod, int n, int np, View<const double, 2> ptch_hflx);
// At whole hours: bld_heat and room_temp(·, 1..2) of buildings 1..nbld, and bld_relsens and
// bld_rellat of patches 1..np, are added.
void io_accum_bldng(TsrfIo& s, int isod, int n, int np, int mbld, int nbld,
                    View<const double, 3> bld_heat, View<const double, 2> room_temp,
                    View<const double, 1> bld_relsens, View<const double, 1> bld_rellat);

// Clear an accumulator's store and counters.
void io_reset_tsrf(TsrfIo& s);
void io_reset_rad(TsrfIo& s);
void io_reset_flux(TsrfIo& s);
void io_reset_bldng(TsrfIo& s);

} // namespace ut::tsrf_module_io
