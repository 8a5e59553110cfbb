/*
 * Reads the site and sky parameters from the DATE_AND_PLACE and JMK_RADSKY groups of the control
 * file into a Phydat, and turns them into sun vectors, clear-sky radiation and moist-air values.
 * inputdata must run first, because phydat_sun_position, phydat_solar_rad and phydat_set_ppa_month
 * use the LAT, SDECL, SHANGLE, RANGLE and PPA values it stores. tsrf_sun_by_date does not use the
 * fixed declination; it takes the site and a calendar and works in single precision.
 * phydat_sun_position caches the sines and cosines of LAT and SDECL in the Phydat on its first
 * call, and records the last altitude and azimuth there. phydat_read_hourly fills the 25-entry
 * hourly weather table, and phydat_interp_hourly and phydat_interp_insol interpolate it linearly
 * by clock hour.
 */
#include "surface/series/tsrf_module_phydat.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/moist_air.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace ut::tsrf_module_phydat {

namespace {

constexpr double deg = 0.017453292519943295; // radians per degree

// Value of a required key that the group did not give.
constexpr double not_given = -std::numeric_limits<double>::max();

// Clear-sky model: solar constant [W/m2] and half of it.
constexpr double solar_constant = 1365.0;
constexpr double half_solar_constant = 682.5;

// Saturation vapour pressure es = 611 exp(a - b/T) [Pa].
constexpr double esat_a = 19.850675545287046;
constexpr double esat_b = 5419.234423863364;

// Writes each echoed line of a group that has been read to the log unit.
void echo(int unit, const Namelist& nml) {
    for (const auto& line : nml.echo()) {
        write_text(unit, line);
    }
}

// Reports the routine after the module name and sets ierr to 1; callers use return fail(...) to
// leave at once, so no later group or check is reached.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_phydat)", routine);
    ierr = 1;
}

// Index of clock hour x (0 <= x < 24) in the hourly table, with the weights of entries i and
// i + 1.
struct HourWeights {
    std::size_t i;
    double w0, w1;
};
// Splits x into entry i = floor(x), clamped to 0..23 so that i + 1 stays within the 25 entries,
// and linear weights summing to 1; x = 6.25 gives i = 6, w0 = 0.75, w1 = 0.25.
HourWeights hour_weights(double x) {
    const int i = std::clamp(static_cast<int>(x), 0, 23);
    return {static_cast<std::size_t>(i), (i + 1) - x, x - i};
}

double interp(const std::array<double, 25>& table, const HourWeights& h) {
    return h.w0 * table[h.i] + h.w1 * table[h.i + 1];
}

} // namespace

void inputdata(int ctl_unit, int iunlog, int iunmsg, Phydat& ph, int& ierr) {
    ierr = 0;
    Unit& control = io().at(ctl_unit);

    std::array<int, 4> date = ph.DATE;
    // Required keys start at the lowest double, so a key the read leaves untouched can be told
    // from a given value.
    double sdecl = not_given;
    double lat = not_given;
    double lng = not_given;
    double rangle = not_given;
    double shangle = 0.0; // the hour angle at clock noon when the group gives none
    // The unit is rewound before each group so that each read starts at the top of the file.
    control.rewind();
    Namelist place("DATE_AND_PLACE");
    place.item("DATE", std::span<int>(date))
        .item("LAT", lat)
        .item("LNG", lng)
        .item("RANGLE", rangle)
        .item("SDECL", sdecl)
        .item("SHANGLE", shangle);
    const int place_status = place.read(control);
    echo(iunlog, place);
    report_faulty_group(place, place_status);
    // The group is required: an absent one is reported as end of file, after the file it is
    // missing from.
    if (place_status < 0) {
        write_where(iunmsg, place.where(), "the group is not given");
    }
    // A failed group returns here before anything is stored, so ph keeps its previous site values.
    k3d_nml_errmsg0(iunmsg, place_status, "date_and_place", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    struct Required {
        double value;
        const char* key;
        const char* lack;
    };
    // The keys are checked in this order, so only the first missing one is reported.
    for (const Required& r :
         {Required{sdecl, "SDECL", "lack of data : sdecl"},
          Required{lat, "LAT", "lack of data : lat"}, Required{lng, "LNG", "lack of data : lng"},
          Required{rangle, "RANGLE", "lack of data : rangle"}}) {
        if (r.value == not_given) {
            write_where(iunmsg, place.where(), std::string(r.key) + " is not given");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, r.lack);
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    // A DATE that is given (not all 0) must be a date of the calendar in a year of the model's
    // time: a month, a day of that month and an hour 0..24.
    if (date != std::array<int, 4>{}) {
        namespace cal = tsrf_module_calendar;
        // Minute and second are 0, so only year, month, day and hour are checked.
        const cal::IntDateRecord d{{date[0], date[1], date[2], date[3], 0, 0}};
        if (cal::calendar_check_time_date(cal::Calendar{}, d) != 0) {
            write_where(iunmsg, place.where(), "DATE =", date[0], date[1], date[2], date[3]);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "date =", date[0], date[1], date[2], date[3]);
            list_write(iunmsg, "it must be a date of the calendar : year 1..999999, month 1..12, "
                               "day of the month, hour 0..24");
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    // The latitude and the declination are angles from the equator: beyond a pole the sun's
    // altitude and azimuth have no meaning.
    struct Angle {
        double value;
        const char* key;
        const char* label;
    };
    for (const Angle& a : {Angle{lat, "LAT =", "lat = "}, Angle{sdecl, "SDECL =", "sdecl = "}}) {
        // The test is written as a negated <= so that a NaN also fails.
        if (!(std::abs(a.value) <= 90.0)) {
            write_where(iunmsg, place.where(), a.key, a.value);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, a.label, a.value);
            list_write(iunmsg, "it must be >= -90 and <= 90");
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    // The group is stored only here, after every check has passed.
    ph.DATE = date;
    ph.SDECL = sdecl;
    ph.LAT = lat;
    ph.SHANGLE = shangle;
    ph.RANGLE = rangle;
    ph.LNG = lng;
    ph.site = {lat, lng};

    double ppa = not_given;
    control.rewind();
    Namelist radsky("JMK_RADSKY");
    // PPA_MONTH is read straight into ph, so it keeps its defaults when it is not given, and it
    // stays changed even if a later check fails.
    radsky.item("PPA", ppa).item("PPA_MONTH", std::span<double>(ph.PPA_MONTH));
    const int radsky_status = radsky.read(control);
    echo(iunlog, radsky);
    report_faulty_group(radsky, radsky_status);
    if (radsky_status < 0) {
        write_where(iunmsg, radsky.where(), "the group is not given");
    }
    k3d_nml_errmsg0(iunmsg, radsky_status, "jmk_radsky", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    if (ppa == not_given) {
        write_where(iunmsg, radsky.where(), "PPA is not given");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of data : ppa");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    if (!(ppa > 0.0)) {
        write_where(iunmsg, radsky.where(), "PPA =", ppa);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ppa = ", ppa);
        list_write(iunmsg, "it must be > 0");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    ph.PPA = ppa;
    // The first month whose value is not > 0 (NaN included) is reported with its 1-based number.
    for (int m = 1; m <= 12; ++m) {
        const double v = ph.PPA_MONTH[static_cast<std::size_t>(m - 1)];
        if (!(v > 0.0)) {
            write_where(iunmsg, radsky.where(), "PPA_MONTH(" + std::to_string(m) + ") =", v);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "m,ppa_month(m) = ", m, v);
            list_write(iunmsg, "it must be > 0");
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
}

Vec3 phydat_sun_position(Phydat& ph, double hours) {
    // The cache is filled only once, so later changes to LAT or SDECL do not reach the sun
    // position.
    if (!ph.trig_ready) {
        ph.sin_lat = std::sin(ph.LAT * deg);
        ph.cos_lat = std::cos(ph.LAT * deg);
        ph.sin_decl = std::sin(ph.SDECL * deg);
        ph.cos_decl = std::cos(ph.SDECL * deg);
        ph.trig_ready = true;
    }
    // Hour angle: 15 degrees per clock hour, equal to SHANGLE at hour 12 and positive in the
    // afternoon; hours = 15 gives 45 + SHANGLE degrees.
    const double h = (15.0 * std::fmod(hours, 24.0) + ph.SHANGLE - 180.0) * deg;
    const double cos_h = std::cos(h);
    // Rounding can carry the sine of the altitude and the cosine of the azimuth just outside
    // [-1, 1], where the inverse functions have no value.
    const double sin_alt =
        std::clamp(ph.sin_lat * ph.sin_decl + ph.cos_lat * ph.cos_decl * cos_h, -1.0, 1.0);
    const double alt = std::asin(sin_alt);
    const double cos_alt = std::cos(alt);

    double psi = 0.0; // the sun in the zenith has no azimuth: 0
    if (cos_alt > 0.0) {
        const double a = std::acos(std::clamp(
            (ph.sin_decl * ph.cos_lat - ph.cos_decl * ph.sin_lat * cos_h) / cos_alt, -1.0, 1.0));
        // East of the meridian the azimuth from north is a, west of it -a; the grid's
        // rotation adds to both.
        const bool east = -ph.cos_decl * std::sin(h) >= 0.0;
        psi = (east ? a : -a) + ph.RANGLE * deg;
    }
    ph.altitude = alt;
    ph.azimuth = psi;
    // psi is measured from the y axis towards x, so psi = 90 degrees puts the horizontal part
    // along x.
    return {cos_alt * std::sin(psi), cos_alt * std::cos(psi), sin_alt};
}

int sun_day_number(int month, int day) {
    // Thirty days per month plus a correction for the uneven months; March 1 gives 60 + 1 + 1 - 1
    // = 61 and August 1 gives 210 + 1 + 4 - 1 = 214, as in a year with a 29-day February.
    return 30 * (month - 1) + day + (month + month / 8) / 2 - (month + 7) / 10;
}

float sun_declination(int day_number) {
    // The angle is rounded to float before the cosines, in keeping with the single-precision
    // result.
    const double w = static_cast<float>(0.01716717 * day_number);
    return static_cast<float>(0.3622133 - 23.24763 * std::cos(w + 0.153231) -
                              0.3368908 * std::cos(2.0 * w + 0.2070988) -
                              0.1852646 * std::cos(3.0 * w + 0.6201293));
}

float sun_equation_of_time(int day_number) {
    const double w = static_cast<float>(0.01716717 * day_number);
    return static_cast<float>(-0.0002786409 + 0.1227715 * std::cos(w + 1.498311) -
                              0.1654575 * std::cos(2.0 * w - 1.261546) -
                              0.00535383 * std::cos(3.0 * w - 1.1571));
}

Vec3 tsrf_sun_by_date(tsrf_module_calendar::Calendar& cal, double seconds,
                      const std::array<double, 2>& site) {
    const float lat = static_cast<float>(site[0]);
    const float lng = static_cast<float>(site[1]);
    // date(2) to date(6) are used as month, day, hour, minute and second.
    const tsrf_module_calendar::DateRecord date = tsrf_module_calendar::sec2date(cal, seconds);
    const int n = sun_day_number(static_cast<int>(std::lround(date(2))),
                                 static_cast<int>(std::lround(date(3))));
    const float decl = sun_declination(n);
    const float eot = sun_equation_of_time(n);
    const float clock = static_cast<float>(date(4) + date(5) / 60.0 + date(6) / 3600.0);
    // Solar time is the clock time plus the equation of time, both in hours.
    const float hour = clock + eot;

    // Hour angle with the reference meridian at 135 degrees east: 15 (t - 12) + (lng - 135).
    const float rad = static_cast<float>(deg);
    const float hour_angle = (lng - 315.0f + 15.0f * hour) * rad;
    const float d = decl * rad;
    const float phi = lat * rad;
    // x is positive (east) when the hour angle is negative, before solar noon; z is the sine of
    // the altitude.
    const float x = -std::cos(d) * std::sin(hour_angle);
    const float y =
        std::cos(phi) * std::sin(d) - std::sin(phi) * std::cos(d) * std::cos(hour_angle);
    const float z =
        std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(hour_angle);
    return {x, y, z};
}

void phydat_solar_rad(const Phydat& ph, double s, double& direct, double& diffuse) {
    // A sun on or below the horizon gets no radiation; the threshold also keeps 1/s finite.
    if (s < 1e-20) {
        direct = 0.0;
        diffuse = 0.0;
        return;
    }
    // 1/s is the air mass. With PPA = 0.7 and s = 0.5, p = 0.49, direct = 668.9 and diffuse =
    // 341.25 x 0.51 / (1 + 1.4 x 0.357), about 116.
    const double p = std::pow(ph.PPA, 1.0 / s);
    direct = solar_constant * p;
    diffuse = half_solar_constant * s * (1.0 - p) / (1.0 - 1.4 * std::log(ph.PPA));
}

double phydat_sky_lw(double t, double e) {
    return t * t * t * t * (2.9826304e-8 + 4.309504e-9 * std::sqrt(0.007500616827041697 * e));
}

void phydat_esat(double t, double& es, double& des) {
    const double x = std::exp(esat_a - esat_b / t);
    es = 611.0 * x;
    // 3311152.23 is 611 times esat_b, so des = es esat_b / t^2, the exact derivative of es.
    des = 3311152.2329805153 * x / (t * t);
}

void phydat_qsat(double p, double t, double& qs, double& dqs) {
    const double x = std::exp(esat_a - esat_b / t);
    const double w = 611.0 * x / p;
    qs = specific_humidity(w);
    dqs = 2059467.1826109649 * x / (t * t * p);
}

void phydat_esat_vec(std::span<const double> t, std::span<double> es, std::span<double> des) {
    // es and des must hold at least t.size() elements; their sizes are not checked.
    for (std::size_t i = 0; i < t.size(); ++i) {
        phydat_esat(t[i], es[i], des[i]);
    }
}

void phydat_qsat_vec(std::span<const double> p, std::span<const double> t, std::span<double> qs,
                     std::span<double> dqs) {
    // p, qs and dqs are indexed up to t.size() and must be at least that long.
    for (std::size_t i = 0; i < t.size(); ++i) {
        phydat_qsat(p[i], t[i], qs[i], dqs[i]);
    }
}

void phydat_set_ppa_month(Phydat& ph, int month) {
    // The month is not checked; it must be 1..12.
    ph.PPA = ph.PPA_MONTH[static_cast<std::size_t>(month - 1)];
}

void phydat_read_hourly(int iunmsg, int unit_no, Phydat& ph, int& ierr) {
    ierr = 0;
    Unit& unit = io().at(unit_no);
    std::string header;
    // The header line is skipped without being parsed.
    unit.next_line(header);
    for (std::size_t r = 1; r <= 24; ++r) {
        int hour = 0;
        DataLine line(unit);
        line >> hour >> ph.hourly_tmp[r] >> ph.hourly_rh[r] >> ph.hourly_prs[r] >>
            ph.hourly_insol[r];
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "hourly weather", line);
            // Rows read before the bad line stay in the table, and entry 0 is not updated.
            return fail(iunmsg, "(phydat_read_hourly)", ierr);
        }
    }
    // Entry 0 repeats entry 24, so clock hours 0 to 1 interpolate between entries 0 and 1.
    ph.hourly_tmp[0] = ph.hourly_tmp[24];
    ph.hourly_rh[0] = ph.hourly_rh[24];
    ph.hourly_prs[0] = ph.hourly_prs[24];
    ph.hourly_insol[0] = ph.hourly_insol[24];
    // All 25 entries are shifted after the copy, entry 0 included, so entry 0 still equals entry
    // 24.
    for (double& p : ph.hourly_prs) {
        p -= 1000.0;
    }
}

HourlyAir phydat_interp_hourly(const Phydat& ph, double hours) {
    const HourWeights h = hour_weights(std::fmod(hours, 24.0));
    HourlyAir air{};
    // Undoes the 1000 hPa shift and converts to Pa; a stored 13 gives 101300 Pa.
    air.p = 100.0 * interp(ph.hourly_prs, h) + 100000.0;
    air.t = interp(ph.hourly_tmp, h) + 273.15;
    // 6.11 times the percentage equals 611 times the fraction, so e is the relative humidity times
    // the saturation pressure of phydat_esat at air.t.
    air.e = 6.11 * interp(ph.hourly_rh, h) * std::exp(esat_a - esat_b / air.t);
    const double w = air.e / air.p;
    air.q = specific_humidity(w);
    air.c = 0.803;
    return air;
}

double phydat_interp_insol(const Phydat& ph, double hours) {
    // With the half-hour shift, hours = 9.5 reads entry 10 alone and hours = 10 the mean of
    // entries 10 and 11; the factor turns MJ/(m2 h) into W/m2 (1e6 J over 3600 s).
    const HourWeights h = hour_weights(std::fmod(hours + 0.5, 24.0));
    return interp(ph.hourly_insol, h) * 277.77777777777777;
}

} // namespace ut::tsrf_module_phydat
