// The room conditions of the buildings: the RmHeat file, a keyed dated series whose key is a
// building's room key (BldCD, Strct). Every record (one a line) holds the date elements
// LDATE(1)..LDATE(2), the key, then six room values, of which the building step takes the first
// five: the sensible and latent internal gains per floor area [W/m2], the room temperature
// [deg C], the room relative humidity [%], the ventilation rate [air changes per hour]; the
// sixth is kept but unused. Further right each line carries the air-conditioning schedule that
// its own reader takes (tsrf_module_aircon): a line has LDATE(2) - LDATE(1) + 14 items.
//
// A time block holds one record per key, the keys being the pairs of the first block in their
// order there. Values are stored converted: the room temperature as max(0, T + 273.15) [K],
// the humidity limited to 0..100.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/series/tsrf_dated_series.hpp"

#include <array>
#include <map>
#include <utility>

namespace ut::tsrf_module_rmheat {

// Values of a record and of a key.
constexpr int nvalue = 6;

struct RmHeat {
    tsrf_dated_series::DatedSeries series; // keys of TSRF_RMHEAT and the buffer
    int rmh_nstrdt0 = 24;                  // NSTRDT as read, restored by a reset

    int rmh_nkey = 0;      // keys = records per block
    Array<int, 2> rmh_key; // (2, rmh_nkey) (BldCD, Strct) in first-block order
    std::array<int, 4> rmh_keyrange{1, 1, 1, 1}; // smallest, largest BldCD; smallest, largest Strct
    std::map<std::pair<int, int>, int> key_number; // key number of a pair (later keys win)
    Array<double, 2> rmh_val; // (6, rmh_nkey) values of the last evaluated time, stored form
    Array<double, 2> strval;  // (6 rmh_nkey, NSTRDT) values of the buffered blocks

    // The key number of the pair, 0 when it is no key.
    int key_of(int bldcd, int strct) const;
};

// Reads TSRF_RMHEAT (NSTRDT, NCYCL, LDATE) from the control unit after a rewind. An absent group
// keeps the defaults and echoes nothing; a present one is echoed on `iunlog`, its read status
// reported ("tsrf_rmheat") and its keys checked in order (NSTRDT > 1, NCYCL >= 100,
// 1 <= LDATE(1) <= LDATE(2) <= 6 with LDATE(1) <= 4 <= LDATE(2)). With the building model
// (`buildings`) LDATE must be (4, 4): the air-conditioning schedule of the same lines is read
// with the hour as its only date element. A failure ends with "(tsrf_module_rmheat)(inputdata)"
// and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, bool buildings, RmHeat& rm, int& ierr);

// Learns the keys: the pairs of the records that carry the first record's date. A record that
// cannot be read ("### read error : RmHeat file") and a file without records ("### error : lack
// of RmHeat data") end with "(tsrf_module_rmheat)(read_rmheat)" and ierr = 1.
void read_rmheat(int iunmsg, int rmheat_unit, RmHeat& rm, int& ierr);

// The validation of the RmHeat file: item count, blocks of rmh_nkey records whose pairs are
// keys, whose date is the block's and whose values are in range (rmtmp >= -273.15,
// 0 <= rmhum <= 100.1, vent >= 0), ascending valid block dates, every key once per block. A
// failure ends with "(tsrf_module_rmheat)(check_data)" and ierr = 1.
void check_data(int iunmsg, int rmheat_unit, tsrf_module_calendar::Calendar& cal, RmHeat& rm,
                int& ierr);

// Makes rmh_val the values of `time` (validating and filling the buffer at the first call after
// set-up or a reset). A failure ends with "(tsrf_module_rmheat)(set_rmheat)" and ierr = 1.
void set_rmheat(int iunmsg, int rmheat_unit, double time, tsrf_module_calendar::Calendar& cal,
                RmHeat& rm, int& ierr);

// Forgets the buffer (a new month's file): the next evaluation validates and reads again; the
// keys stay those learnt at set-up.
void rmheat_reset(RmHeat& rm);

} // namespace ut::tsrf_module_rmheat
