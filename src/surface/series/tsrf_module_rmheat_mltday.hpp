// A second room-conditions module, offered beside the room conditions of the building step
// (tsrf_module_rmheat): two room values per building code, by time, read from RmHeat files whose
// records hold the key BldCD, the date elements LDATE(1)..LDATE(2) and two values (the rest of a
// line is not read). It reads the group TSRF_RMHEAT with two more keys and has two modes:
//
// - one-day mode (MONTHS not given): a keyed dated series on one RmHeat file;
// - multi-day mode (MONTHS and DAYS select calendar days, the same in every year): each selected
//   day has its own RmHeat file with that day's course by time of day (LDATE(1) = 4); the
//   values at a time blend, by the position of its day between them, the selected day at or
//   before it and the next one, each at the time of day. Two day files are held at a time.
//
// Its messages carry the module name tsrf_module_rmheat. The values are kept as read.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/series/tsrf_dated_series.hpp"
#include "surface/series/tsrf_multiday.hpp"

#include <array>
#include <map>

namespace ut::tsrf_module_rmheat_mltday {

struct RmHeatMltday {
    tsrf_dated_series::DatedSeries series; // NSTRDT, NCYCL, LDATE and the one-day buffer
    std::array<int, 12> MONTHS{};          // flag tables after the read
    std::array<int, 31> DAYS{};
    int rmm_multiday = 0; // 1: multi-day mode

    int rmm_nkey = 1;      // keys = records per block
    Array<int, 1> rmm_key; // (rmm_nkey) the keys in first-block order
    std::array<int, 2> rmm_keyrange{1, 1};
    std::map<int, int> key_row; // position of a key (later equal keys win)
    Array<double, 2> rmm_val;   // (2, rmm_nkey) values of the last evaluated time
    Array<double, 2> strval;    // (2 rmm_nkey, NSTRDT) one-day buffer

    // Multi-day mode: the window, which day store holds the earlier (1) and the later (2) day,
    // the largest block count of any day file, and the two day stores.
    std::array<double, 2> rmm_window{1e20, -1e20};
    std::array<int, 2> rmm_dayidx{1, 2};
    int rmm_maxblk = 1;
    struct DayStore {
        int nblk = 0;
        Array<int, 2> date;  // (6, nblk) 1, 1, 1 and the block's hour, minute, second
        Array<float, 3> val; // (2, rmm_nkey, nblk)
    };
    std::array<DayStore, 2> rmm_day;

    // The position of a key, 0 when it is no key.
    int key_of(int key) const;
};

// Reads TSRF_RMHEAT (NSTRDT, NCYCL, LDATE, MONTHS, DAYS) from the control unit after a rewind;
// an absent group keeps the defaults (one-day mode) and echoes nothing. A present one is echoed
// on `iunlog`, its read status reported ("tsrf_rmheat"), and checked in order: the buffer keys
// and LDATE of the room conditions, the day selection (tsrf_multiday::select_days), and in
// multi-day mode LDATE(1) = 4 ("ldate(1) =", "it must be = 4"). A failure ends with
// "(tsrf_module_rmheat)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, RmHeatMltday& rm, int& ierr);

// Learns the keys: the BldCD of the records that carry the first record's date. In multi-day
// mode the file read is that of the first selected day of the last selected month (opened on
// the unit with `open_day`, closed afterwards). Failures ("### read error : RmHeat data",
// "### error : lack of RmHeat data", an allocation failure, a file that cannot be opened) end
// with "(tsrf_module_rmheat)(read_rmheat)" and ierr = 1.
void read_rmheat(int iunmsg, int unit, const tsrf_multiday::DayFileOpener& open_day,
                 RmHeatMltday& rm, int& ierr);

// The validation of one RmHeat file of this module: item count, blocks of rmm_nkey records of
// keys with the block's date, valid ascending block dates, every key once per block. A failure
// ends with "(tsrf_module_rmheat)(check_data)" and ierr = 1.
void check_data(int iunmsg, int unit, tsrf_module_calendar::Calendar& cal, RmHeatMltday& rm,
                int& ierr);

// Makes rmm_val the values of `time`, in the module's mode. A failure of the mode's evaluation
// ("(tsrf_module_rmheat)(set_rmheat_oneday)" or "(set_rmheat_mltday)") adds
// "(tsrf_module_rmheat)(set_rmheat)"; ierr = 1.
void set_rmheat(int iunmsg, int iunlog, int unit, double time, tsrf_module_calendar::Calendar& cal,
                const tsrf_multiday::DayFileOpener& open_day, RmHeatMltday& rm, int& ierr);

// Loads the day files of the window that holds `time` (every selected day file validated at the
// first call); a time without a window of selected days, or LDATE(1) other than 4, stops the run
// ("### program error -2-" or "-1- (tsrf_module_rmheat)(read_mltday)" on standard output). A
// day file that does not fit its validation is reported after "### program error -9801-
// (tsrf_module_rmheat)(read_mltday)"; failures end with "(tsrf_module_rmheat)(read_mltday)" and
// ierr = 1.
void read_mltday(int iunmsg, int iunlog, int unit, double time, tsrf_module_calendar::Calendar& cal,
                 const tsrf_multiday::DayFileOpener& open_day, RmHeatMltday& rm, int& ierr);

} // namespace ut::tsrf_module_rmheat_mltday
