// The weather series of the surface model: the outdoor air state and the measured radiation
// at any time, from the Weather file (a dated series of one record per time, no keys). Each
// record holds, after its date elements, eight values: air temperature [deg C], relative
// humidity [%], pressure [hPa], global solar radiation SunRad, wind speed [m/s], direct normal
// and diffuse solar radiation SunJdn and SunJsh, atmospheric long-wave radiation AtmJsh (the
// radiation in MJ/(m2 h)). A radiation column is in use when it is positive on some record:
// either SunRad or the pair SunJdn, SunJsh must be, and AtmJsh, once in use, on every record.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/series/tsrf_dated_series.hpp"

#include <array>

namespace ut::tsrf_module_weather {

// Value of a radiation column that is not in use.
constexpr double rad_not_in_use = -999.0;
// Values per record, and their rows in the value store.
constexpr int nvalue = 8;
enum WeatherColumn : int {
    col_temp = 1,
    col_rhum = 2,
    col_press = 3,
    col_sunrad = 4,
    col_wind = 5,
    col_sunjdn = 6,
    col_sunjsh = 7,
    col_atmjsh = 8,
};

struct Weather {
    tsrf_dated_series::DatedSeries series; // keys of TSRF_WEATHER and the buffer
    Array<double, 2> strval;               // (8, NSTRDT) values of the buffered blocks

    bool wthr_lsunrad = false; // SunRad in use
    bool wthr_latmjsh = false; // AtmJsh in use

    // The weather of the last evaluated time.
    double wthr_tair = 300.0;    // air temperature [K]
    double wthr_pres = 100000.0; // air pressure [Pa]
    double wthr_wind = 1.0;      // wind speed [m/s]
    double wthr_vap = 0.0;       // vapour pressure [Pa]
    double wthr_qair = 0.0;      // specific humidity [kg/kg]
    // SunRad, SunJdn, SunJsh, AtmJsh [W/m2]; rad_not_in_use for a column not in use.
    std::array<double, 4> wthr_rad{};
};

// Reads TSRF_WEATHER (NSTRDT, NCYCL, LDATE) from the control unit after a rewind. An absent
// group keeps the defaults and echoes nothing; a present one is echoed on `iunlog`, its read
// status reported ("tsrf_weather") and its keys checked (NSTRDT > 1, NCYCL >= 100,
// 1 <= LDATE(1) <= LDATE(2) <= 6). A failure ends with "(tsrf_module_weather)(inputdata)" and
// ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, Weather& w, int& ierr);

// The validation of the Weather file on `weather_unit`: item count, per-record value checks,
// the columns in use, ascending and valid dates, and the column rules at the end. Sets the
// block count and date limits of the series and the two flags. A failure ends with
// "(tsrf_module_weather)(check_data)" and ierr = 1.
void check_data(int iunmsg, int weather_unit, tsrf_module_calendar::Calendar& cal, Weather& w,
                int& ierr);

// Makes the weather values those of `time` (validating and reading the file at the first
// call). A negative unit means there is no Weather file: the values stay as they are. All eight
// values are interpolated linearly in time, but SunRad is that of the first block at or after
// the time. A failure ends with "(tsrf_module_weather)(set_weather)" and ierr = 1.
void set_weather(int iunmsg, int weather_unit, double time, tsrf_module_calendar::Calendar& cal,
                 Weather& w, int& ierr);

} // namespace ut::tsrf_module_weather
