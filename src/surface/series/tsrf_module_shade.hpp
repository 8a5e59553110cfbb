// The shading series of the surface model: the sunlit fraction (0..1) of every patch at the
// time of a step, the share of the patch that the direct beam reaches. In the one-day mode the
// fractions come from the Sun file, a keyed dated series whose every block holds one record
// per patch of the patch table (in any order): date elements, a block label `bid`, the patch
// id `PID`, then NITEM values of which the first is the fraction.
//
// The multi-day mode (one Sun file per selected day, month by month) is not part of this
// build: a case that selects days with MONTHS is refused when the group is read.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_dated_series.hpp"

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
};

// Reads TSRF_SHADE from the control unit after a rewind and echoes it on `iunlog`, with its
// defaults when it is absent. A present group has its read status reported ("tsrf_shade") and
// its keys checked in order (NSTRDT > 1, NCYCL >= 100, NITEM > 0, 1 <= NBIT <= 30, LDATE as the
// keyed series), then MONTHS and DAYS turned into flag tables (with MONTHS: the month range,
// the day range, at least two selected days, LDATE = (4, 4)). Then the mode must fit the run:
// month-by-month data (`lmonthly`) need MONTHS, other runs must not give them; a case that
// passes with MONTHS is refused, the multi-day mode not being in this build. A failure ends
// with "(tsrf_module_shade)(inputdata)" and ierr = 1.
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

// The sunlit fractions of the step at `time`, in the series' mode. A failure adds
// "(tsrf_module_shade)(set_shade)".
void set_shade(int iunmsg, int iunlog, int sun_unit, double time,
               tsrf_module_calendar::Calendar& cal, const tsrf_module_patch::PatchTable& patch,
               Shade& sh, View<double, 1> sun_frac, int& ierr);

} // namespace ut::tsrf_module_shade
