// The shading series of the surface model: the sunlit fraction (0..1) of every patch at the
// time of a step, the share of the patch that the direct beam reaches. It has two modes:
//
// - one-day mode: the fractions come from the Sun file, a keyed dated series whose every block
//   holds one record per patch of the patch table (in any order): date elements, a block label
//   `bid`, the patch id `PID`, then NITEM values of which the first is the fraction;
// - multi-day mode (required with month-by-month data): one Sun file per selected calendar day
//   (MONTHS and DAYS of TSRF_SHADE), each with at most 24 hourly blocks of that day in the same
//   layout with the hour as the only date element (hour 24 standing for hour 0). Two day files
//   are held at a time, the selected day at or before the time and the next one after it, their
//   fractions packed bit-plane-wise at 2^NBIT - 1 levels (tsrf_utl_bitrdt); a patch's fraction
//   is interpolated in the time of day within each file, then between the two days.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_dated_series.hpp"
#include "surface/series/tsrf_multiday.hpp"

#include <array>

namespace ut::tsrf_module_shade {

struct Shade {
    tsrf_dated_series::DatedSeries series{2}; // keys of TSRF_SHADE and the buffer
    int NITEM = 2;                            // values on each line, the first used
    int NBIT = 1;                             // precision of the multi-day packing, 1..30
    // Selected months and days of the month of the multi-day mode: given as first, last and
    // step in their first three elements, flag tables (1 selected) after the read.
    std::array<int, 12> MONTHS{};
    std::array<int, 31> DAYS{};
    int shd_mltday = 0; // 1: multi-day mode

    IdIndex patch_row;      // patch row of a PID, built at the first evaluation
    Array<float, 2> strval; // (mpatch, NSTRDT) fractions of the buffered blocks

    // Multi-day mode: the window (start of the earlier and of the later selected day), which of
    // the two day records holds the earlier (1) and the later (2) day, the largest block count
    // of any day file, and the two loaded day files.
    std::array<double, 2> shd_window{1e20, -1e20};
    std::array<int, 2> shd_dayidx{1, 2};
    int shd_maxdate = 1;
    struct DayRecord {
        int ndate = 0;
        Array<int, 2> date;   // (6, ndate) 1, 1, 1, hour, 0, 0 of each block
        Array<int, 2> packed; // (mpatch, NBIT) bit h of packed(m, l): bit l - 1 of hour h's level
    };
    std::array<DayRecord, 2> shd_dayrec;
    // Work of the day files: packed hours of the file being read, fractions of a block, and
    // the four unpacked courses of an evaluation.
    Array<int, 2> packed_work;              // (mpatch, NBIT)
    std::array<Array<float, 1>, 5> courses; // (mpatch) each
};

// Reads TSRF_SHADE from the control unit after a rewind and echoes it on `iunlog`, with its
// defaults when it is absent. A present group has its read status reported ("tsrf_shade") and
// its keys checked in order (NSTRDT > 1, NCYCL >= 100, NITEM > 0, 1 <= NBIT <= 30, LDATE as the
// keyed series), then MONTHS and DAYS turned into flag tables (with MONTHS: the multi-day mode,
// the month range, the day range, at least two selected days, LDATE = (4, 4)). Then the mode
// must fit the run: month-by-month data (`lmonthly`) need MONTHS ("lack of months"), other runs
// must not give them ("months can not be specified"). A failure ends with
// "(tsrf_module_shade)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, bool lmonthly, Shade& sh, int& ierr);

// The validation of the Sun file: item count, blocks of npatch records whose PIDs are patch
// ids, whose date and bid are those of the block's first record and whose fraction lies in
// 0..1.001, ascending valid block dates, and every patch once per block (the first patch in
// table order without record, or with two, reported). A failure ends with
// "(tsrf_module_shade)(check_data)" and ierr = 1.
void check_data(int iunmsg, int sun_unit, tsrf_module_calendar::Calendar& cal,
                const tsrf_module_patch::PatchTable& patch, Shade& sh, int& ierr);

// The sunlit fractions of the patches 1..npatch at `time` (one-day mode; the stored fractions
// are limited to 0..1). A failure ends with "(tsrf_module_shade)(set_shade_oneday)" and
// ierr = 1.
void set_shade_oneday(int iunmsg, int sun_unit, double time, tsrf_module_calendar::Calendar& cal,
                      const tsrf_module_patch::PatchTable& patch, Shade& sh,
                      View<double, 1> sun_frac, int& ierr);

// The sunlit fractions of the patches 1..npatch at `time` in multi-day mode: the two day files
// of the window that holds the time (read_mltday when the time leaves the window), each
// interpolated at the time of day, blended by the position of the time's day in the window. A
// failure ends with "(tsrf_module_shade)(set_shade_mltday)" and ierr = 1; a time that the day
// files cannot bracket stops the run ("### program error -1-" or "-2- (tsrf_module_shade)
// (set_shade_mltday)" on standard output).
void set_shade_mltday(int iunmsg, int iunlog, int sun_unit, double time,
                      tsrf_module_calendar::Calendar& cal,
                      const tsrf_module_patch::PatchTable& patch,
                      const tsrf_multiday::DayFileOpener& open_day, Shade& sh,
                      View<double, 1> sun_frac, int& ierr);

// Loads the day files of the window that holds `time` into the two day records: at the first
// call every selected day file is validated (check_data; at most 24 blocks each, "maximal no.
// of dates ="), then the earlier and the later day are read; when the window moves on to the
// next selected day only the later day's file is read, the records swapping roles. Every file
// read is logged ("%%% open file = " and its name). A block that does not fit the file's
// validation, an hour above 24 or given twice (hour 24 counting as hour 0), and more blocks than
// the validation found are reported after "### program error -9801- (tsrf_module_shade)
// (read_mltday)" with the file and the line. Failures end with "(tsrf_module_shade)
// (read_mltday)" and ierr = 1; a time without a window of selected days stops the run
// ("### program error -2- (tsrf_module_shade)(read_mltday)" on standard output).
void read_mltday(int iunmsg, int iunlog, int sun_unit, double time,
                 tsrf_module_calendar::Calendar& cal, const tsrf_module_patch::PatchTable& patch,
                 const tsrf_multiday::DayFileOpener& open_day, Shade& sh, int& ierr);

// The sunlit fractions of the step at `time`, in the series' mode (`open_day` serves the
// multi-day mode). A failure adds "(tsrf_module_shade)(set_shade)".
void set_shade(int iunmsg, int iunlog, int sun_unit, double time,
               tsrf_module_calendar::Calendar& cal, const tsrf_module_patch::PatchTable& patch,
               const tsrf_multiday::DayFileOpener& open_day, Shade& sh, View<double, 1> sun_frac,
               int& ierr);

} // namespace ut::tsrf_module_shade
