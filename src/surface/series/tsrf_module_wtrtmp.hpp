// Water temperatures of the surface model: the temperatures of water surfaces (patches of
// type 4) are prescribed by the WaterTemp file, a keyed dated series with one record per water
// patch and time block: date elements, a block label `bid` (the same on every record of a
// block), the patch id `PID`, then NITEM values of which the first is the water temperature
// [deg C]. The keys are the PIDs of the first block. After each step's conduction every layer
// node of a water patch is set to the series' value at the step's time.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_dated_series.hpp"

#include <string>

namespace ut::tsrf_module_wtrtmp {

struct WtrTmp {
    tsrf_dated_series::DatedSeries series; // keys of TSRF_WTRTMP and the buffer
    int NITEM = 1;                         // values on each line, the first used
    int wtr_nstrdt0 = 24;                  // NSTRDT as read, restored by a reset

    int wtr_nkey = 0;          // keys (water patches with data); 0: no WaterTemp data
    Array<int, 1> wtr_pid;     // (wtr_nkey) PID of each key, in the order of the first block
    IdIndex wtr_key;           // key number of a PID
    Array<double, 1> wtr_temp; // (wtr_nkey) temperature of the last evaluated time [K]
    Array<double, 2> strval;   // (wtr_nkey, NSTRDT) temperatures of the buffered blocks [K]
};

// Reads TSRF_WTRTMP (NSTRDT, NCYCL, NITEM, LDATE) from the control unit after a rewind. An
// absent group keeps the defaults and echoes nothing; a present one is echoed on `iunlog`, its
// read status reported ("tsrf_wtrtmp") and its keys checked in order (NSTRDT > 1,
// NCYCL >= 100, NITEM > 0, 1 <= LDATE(1) <= LDATE(2) <= 6 with LDATE(1) <= 4 <= LDATE(2)). A
// failure ends with "(tsrf_module_wtrtmp)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, WtrTmp& wt, int& ierr);

// Learns the keys: the PIDs of the records that carry the first record's date. An empty file
// (or one of its header only) gives no key. A record that cannot be read ends with
// "(tsrf_module_wtrtmp)(read_wtrtmp)" and ierr = 1.
void read_wtrtmp(int iunmsg, int wtrtmp_unit, WtrTmp& wt, int& ierr);

// Without WaterTemp data (no key) while `patch` has water patches (type 4): a notice on the run
// log (`iunlog`) that names the WaterTemp file `file`, then a line for every water patch, which
// then follows the energy balance, with its file and line. Nothing otherwise.
void report_water_without_data(int iunlog, const WtrTmp& wt, const std::string& file,
                               const tsrf_module_patch::PatchTable& patch);

// The validation of the WaterTemp file: item count, blocks of wtr_nkey records whose PIDs are
// keys, whose date and bid are those of the block's first record and whose temperature is
// above -273.15 deg C, ascending valid block dates, every key once per block. A failure ends
// with "(tsrf_module_wtrtmp)(check_data)" and ierr = 1.
void check_data(int iunmsg, int wtrtmp_unit, tsrf_module_calendar::Calendar& cal, WtrTmp& wt,
                int& ierr);

// Makes wtr_temp the temperatures of `time` (nothing without keys). A failure ends with
// "(tsrf_module_wtrtmp)(set_wtrtmp)" and ierr = 1.
void set_wtrtmp(int iunmsg, int wtrtmp_unit, double time, tsrf_module_calendar::Calendar& cal,
                WtrTmp& wt, int& ierr);

// Forgets the buffer (a new month's file replaces the old one): the next evaluation validates
// and reads again. The keys stay those learnt at set-up.
void wtrtmp_reset(WtrTmp& wt);

} // namespace ut::tsrf_module_wtrtmp

namespace ut {

// Sets every node 0..mzg of every patch whose PID is a key to the key's temperature. Then
// checks that the keys are the water patches: a key on a patch of another type ("not Water
// patch has Water Temp. data: patchID=", the last such patch) is reported before a water patch
// without key ("Water patch has no Water Temp. data: patchID=", the last such patch); either
// ends with "(tsrf_set_wtrtmp)" and ierr = 1, the temperatures already written. Nothing without
// keys.
void tsrf_set_wtrtmp(int iunmsg, int npatch, int mzg, View<const int, 1> pid,
                     View<const int, 1> type, const tsrf_module_wtrtmp::WtrTmp& wt,
                     View<double, 2> tsrf_tlyr, int& ierr);

} // namespace ut
