/*
 * Reads the TSRF_WEATHER keys, validates a Weather file record by record, and turns the buffered
 * records into the outdoor air state at a requested time. set_weather hands a WeatherBlocks
 * adapter to the shared locate routine. Through set_up, locate runs check_data and sizes the value
 * store; it then fills the store through read_block and copy_column. bracket_at picks the two
 * columns around the time, and interpolated blends each of the eight rows. check_data must succeed
 * before any block is read, because it sets the block count, the date limits and the two radiation
 * flags that set_weather branches on.
 */
#include "surface/series/tsrf_module_weather.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/moist_air.hpp"
#include "common/namelist.hpp"
#include "common/text.hpp"
#include "surface/series/tsrf_module_phydat.hpp"

#include <algorithm>
#include <climits>
#include <span>
#include <string>

namespace ut::tsrf_module_weather {

namespace {

using namespace tsrf_dated_series;
using tsrf_module_calendar::Calendar;

// MJ/(m2 h) to W/m2.
constexpr double mj_per_hour = 277.77777777777777;

// Labels passed to locate, which uses them in its messages for this series.
const SeriesNames names{"tsrf_module_weather", "set_weather", "weather", "Weather", "Weather"};

// Writes the module tag and then the routine tag, and sets ierr = 1; void callers end with `return
// fail(...)`.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_weather)", routine);
    ierr = 1;
}

// One weather record: date elements and the eight values.
bool read_record(DataLine& line, const DatedSeries& s, IntDateRecord& date,
                 std::array<double, nvalue>& v) {
    // Reads the date items first, then the eight values in column order col_temp..col_atmjsh. The
    // result is the line's state after all the reads, so a short or malformed line fails as a
    // whole.
    read_date_items(line, s, date);
    for (double& x : v) {
        line >> x;
    }
    return line.ok();
}

// Lets the shared block reader fill Weather's store. It holds references only, so it lives inside
// set_weather alongside the unit, calendar and Weather it points at.
class WeatherBlocks final : public SeriesBlocks {
public:
    WeatherBlocks(Unit& unit, int iunmsg, Calendar& cal, Weather& w)
        : unit_(unit), iunmsg_(iunmsg), cal_(cal), w_(w) {}

    // The whole file is validated before the buffers are sized, so a bad file never reaches
    // read_block.
    bool set_up(int& ierr) override {
        check_data(iunmsg_, unit_.number(), cal_, w_, ierr);
        if (ierr != 0) {
            return false;
        }
        return set_up_buffers(iunmsg_, nvalue, w_.series, w_.strval, ierr);
    }
    // The number of fill attempts is NCYCL times per_cycle. per_cycle is nblock/NSTRDT kept
    // between 1 and INT_MAX/NCYCL, and the cap keeps the product within int range. For example,
    // nblock = 8760, NSTRDT = 24 and NCYCL = 100 give 365 × 100 = 36500. Fewer blocks than NSTRDT
    // give per_cycle = 1, so there are 100 attempts.
    long long fill_attempts() const override {
        const DatedSeries& s = w_.series;
        const long long per_cycle =
            std::max(1LL, std::min<long long>(INT_MAX / s.NCYCL, s.nblock / s.NSTRDT));
        return s.NCYCL * per_cycle;
    }
    // The Weather file has no keys, so one record is one block. End of file is detected before any
    // read, so it is not treated as a read error.
    BlockRead read_block(int column, IntDateRecord& date, int& ierr) override {
        RecordLine r(unit_, w_.series.records_read);
        if (r.line().at_end()) {
            return BlockRead::end_of_file;
        }
        std::array<double, nvalue> v{};
        if (!read_record(r.line(), w_.series, date, v)) {
            report_bad_record(iunmsg_, "### read error : Weather file", w_.series.records_read,
                              r.line());
            ierr = 1;
            return BlockRead::failed;
        }
        // Store rows are 1-based (col_temp = 1), while v is 0-based.
        for (int i = 1; i <= nvalue; ++i) {
            w_.strval(i, column) = v[static_cast<std::size_t>(i - 1)];
        }
        return BlockRead::read;
    }
    void copy_column(int from, int to) override {
        for (int i = 1; i <= nvalue; ++i) {
            w_.strval(i, to) = w_.strval(i, from);
        }
    }

private:
    Unit& unit_;
    int iunmsg_;
    Calendar& cal_;
    Weather& w_;
};

} // namespace

// LDATE goes into a local copy, so the series only takes it after store_and_check_ldate accepts
// it. NSTRDT and NCYCL, in contrast, are bound directly to the series.
void inputdata(int ctl_unit, int iunlog, int iunmsg, Weather& w, int& ierr) {
    ierr = 0;
    DatedSeries& s = w.series;
    std::array<int, 2> ldate = s.LDATE;
    Namelist nml("TSRF_WEATHER");
    nml.item("NSTRDT", s.NSTRDT).item("NCYCL", s.NCYCL).item("LDATE", std::span<int>(ldate));
    // A negative status means the group is absent. Any other status goes to k3d_nml_errmsg0, which
    // decides whether it is an error.
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return; // no group: the defaults stand
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_weather", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The checks short-circuit: LDATE is checked only when the buffer keys pass. The false flag is
    // the one the WaterTemp group sets to true.
    if (report_bad_buffer_keys(iunmsg, nml.where(), s) ||
        store_and_check_ldate(iunmsg, nml.where(), ldate, false, s)) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

// Both flags are reset first, so each validation rebuilds them from this file alone. record counts
// the data lines read, and after the loop it is the block count.
void check_data(int iunmsg, int weather_unit, Calendar& cal, Weather& w, int& ierr) {
    ierr = 0;
    DatedSeries& s = w.series;
    w.wthr_lsunrad = false;
    w.wthr_latmjsh = false;
    Unit& unit = io().at(weather_unit);
    if (!check_item_count(iunmsg, unit, s, nvalue, "Weather")) {
        return fail(iunmsg, "(check_data)", ierr);
    }

    skip_header(unit);
    long record = 0;
    // This start value is far below any real time, so the first record's date always passes the
    // ascending check.
    double last_time = -1e20;
    bool sunjdn = false;
    bool sunjsh = false;
    long without_atmjsh = 0; // last record without AtmJsh, its value and its line
    double without_atmjsh_value = 0.0;
    long without_atmjsh_line = 0;
    for (;;) {
        RecordLine r(unit, record);
        if (r.line().at_end()) {
            break;
        }
        IntDateRecord date;
        std::array<double, nvalue> v{};
        if (!read_record(r.line(), s, date, v)) {
            report_bad_record(iunmsg, "### read error : Weather data", record, r.line());
            return fail(iunmsg, "(check_data)", ierr);
        }
        // Maps a 1-based column constant to its slot in v.
        auto at = [&](int c) { return v[static_cast<std::size_t>(c - 1)]; };
        // The checks run in column order and only the first failing one is reported. Rhum gets a
        // small tolerance above 100, so 100.0005 passes.
        if (report_first_failed_check(
                iunmsg, r.line(),
                {
                    {at(col_temp) <= -273.0, "Temp in Weather data = ", at(col_temp),
                     "it must be > -273"},
                    {at(col_rhum) < 0.0 || at(col_rhum) > 100.001,
                     "Rhum in Weather data = ", at(col_rhum), "it must be >= 0 and <= 100"},
                    {at(col_press) <= 0.0, "Press in Weather data = ", at(col_press),
                     "it must be > 0"},
                    {at(col_sunrad) < 0.0, "SunRad in Weather data = ", at(col_sunrad),
                     "it must be >= 0"},
                    {at(col_wind) < 0.0, "Wind in Weather data = ", at(col_wind),
                     "it must be >= 0"},
                    {at(col_sunjdn) < 0.0, "SunJdn in Weather data = ", at(col_sunjdn),
                     "it must be >= 0"},
                    {at(col_sunjsh) < 0.0, "SunJsh in Weather data = ", at(col_sunjsh),
                     "it must be >= 0"},
                    {at(col_atmjsh) < 0.0, "AtmJsh in Weather data = ", at(col_atmjsh),
                     "it must be >= 0"},
                })) {
            list_write(iunmsg, "line no. =", record);
            return fail(iunmsg, "(check_data)", ierr);
        }
        // A radiation column counts as in use once it is positive on at least one record.
        w.wthr_lsunrad = w.wthr_lsunrad || at(col_sunrad) > 0.0;
        sunjdn = sunjdn || at(col_sunjdn) > 0.0;
        sunjsh = sunjsh || at(col_sunjsh) > 0.0;
        // Negative AtmJsh has already been refused, so this branch sees zero. Only the last such
        // record is kept for the report.
        if (at(col_atmjsh) > 0.0) {
            w.wthr_latmjsh = true;
        } else {
            without_atmjsh = record;
            without_atmjsh_value = at(col_atmjsh);
            without_atmjsh_line = r.line().line_number();
        }
        // check_block_date compares the date against last_time and advances it, which keeps the
        // dates ascending.
        if (!check_block_date(iunmsg, cal, date, static_cast<int>(record), unit.name(),
                              r.line().line_number(), "Weather", {"line no. =", record},
                              {"time no. =", record}, s, last_time)) {
            return fail(iunmsg, "(check_data)", ierr);
        }
    }
    s.nblock = static_cast<int>(record);

    const char* lack = nullptr;
    // An empty file is refused before the column rules run, because with no records every column
    // would read as not in use.
    if (record == 0) {
        write_where(iunmsg, unit.name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of Weather data");
        return fail(iunmsg, "(check_data)", ierr);
    }
    // Exactly one radiation source must be in use: SunRad alone, or both SunJdn and SunJsh. SunJdn
    // alone is refused as lacking SunJsh. SunRad together with both SunJdn and SunJsh is refused
    // as "SunJdn ... can not be specified". All three zero gives "lack of SunRad".
    if (sunjdn && !sunjsh) {
        lack = "lack of SunJsh in Weather data";
    } else if (sunjsh && !sunjdn) {
        lack = "lack of SunJdn in Weather data";
    } else if (w.wthr_lsunrad && sunjdn) {
        lack = "SunJdn in Weather data can not be specified";
    } else if (!w.wthr_lsunrad && !sunjdn) {
        lack = "lack of SunRad in Weather data";
    }
    if (lack != nullptr) {
        write_where(iunmsg, unit.name(), 0, lack);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, lack);
        return fail(iunmsg, "(check_data)", ierr);
    }
    // AtmJsh is all-or-nothing. If any record gives it as positive, one record with zero is enough
    // to refuse the file.
    if (w.wthr_latmjsh && without_atmjsh > 0) {
        write_where(iunmsg, unit.name(), without_atmjsh_line, "AtmJsh =", without_atmjsh_value,
                    "where other records give AtmJsh > 0");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "AtmJsh in Weather data = ", without_atmjsh_value);
        list_write(iunmsg, "it must be > 0");
        list_write(iunmsg, "line no. =", without_atmjsh);
        return fail(iunmsg, "(check_data)", ierr);
    }
    close_datelim(s);
}

// The position found by locate feeds bracket_at. Every value is converted to SI: radiation from
// MJ/(m2 h) to W/m2, pressure from hPa to Pa, and temperature from deg C to K.
void set_weather(int iunmsg, int weather_unit, double time, Calendar& cal, Weather& w, int& ierr) {
    ierr = 0;
    if (weather_unit < 0) {
        return; // no Weather file
    }
    Unit& unit = io().at(weather_unit);
    WeatherBlocks blocks(unit, iunmsg, cal, w);
    int k = 0;
    if (!locate(cal, unit, iunmsg, time, names, blocks, w.series, k, ierr)) {
        return fail(iunmsg, "(set_weather)", ierr);
    }
    const Bracket br = bracket_at(w.series, k, time);
    // v is sized nvalue + 1 so the column constants index it directly; v[0] stays unused.
    std::array<double, nvalue + 1> v{};
    for (int i = 1; i <= nvalue; ++i) {
        v[static_cast<std::size_t>(i)] = interpolated(w.strval, i, br);
    }

    // Every slot starts as rad_not_in_use, so the slots of the unused source keep that marker.
    w.wthr_rad.fill(rad_not_in_use);
    if (w.wthr_lsunrad) {
        // The global radiation of an hour belongs to the record that ends it.
        w.wthr_rad[0] = w.strval(col_sunrad, br.second_col) * mj_per_hour;
    } else {
        // check_data has ensured that when SunRad is not in use, both SunJdn and SunJsh are.
        w.wthr_rad[1] = v[col_sunjdn] * mj_per_hour;
        w.wthr_rad[2] = v[col_sunjsh] * mj_per_hour;
    }
    if (w.wthr_latmjsh) {
        w.wthr_rad[3] = v[col_atmjsh] * mj_per_hour;
    }
    w.wthr_wind = v[col_wind];
    // The input is in hPa, so 1013.25 becomes 101325 Pa.
    w.wthr_pres = v[col_press] * 100.0;
    // The input is in deg C, so 20 becomes 293.15 K.
    w.wthr_tair = v[col_temp] + 273.15;
    double es = 0.0;
    double des = 0.0;
    tsrf_module_phydat::phydat_esat(w.wthr_tair, es, des);
    // Rhum is a percentage of the saturation pressure at the air temperature; 50 % with es = 2000
    // Pa gives 1000 Pa.
    w.wthr_vap = v[col_rhum] * 0.01 * es;
    // specific_humidity takes the ratio of vapour pressure to total pressure.
    const double x = w.wthr_vap / w.wthr_pres;
    w.wthr_qair = specific_humidity(x);
}

} // namespace ut::tsrf_module_weather
