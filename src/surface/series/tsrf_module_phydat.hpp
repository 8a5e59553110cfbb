// Site, sun and sky of the surface model: the site of the simulated area (latitude, longitude,
// rotation of the grid, a fixed solar declination and an hour-angle shift), the parameters of
// the clear-sky radiation model, and the moist-air formulas. Read from the groups
// DATE_AND_PLACE and JMK_RADSKY of the surface model's control file at set-up.
//
// Sun vectors are unit vectors in the grid's axes: x towards east, y towards north, z upwards
// (phydat_sun_position turns the horizontal axes by RANGLE). Radiation is in W/m2,
// temperatures in K, pressures in Pa.
#pragma once

#include "surface/data/tsrf_module_calendar.hpp"

#include <array>
#include <span>

namespace ut::tsrf_module_phydat {

using Vec3 = std::array<double, 3>;

struct Phydat {
    // Group DATE_AND_PLACE.
    std::array<int, 4> DATE{}; // read and echoed; the date comes from the run's calendar
    double LAT = 0.0;          // latitude [degree], north positive
    double LNG = 0.0;          // longitude [degree], east positive (sun from the date only)
    double RANGLE = 0.0;       // rotation of the grid's axes against north [degree]
    double SDECL = 0.0;        // fixed solar declination [degree]
    double SHANGLE = 0.0;      // hour angle of the sun at clock noon [degree]
    // Group JMK_RADSKY: atmospheric transmittance of the clear-sky model, and per month.
    double PPA = 0.0;
    std::array<double, 12> PPA_MONTH{0.76, 0.73, 0.69, 0.64, 0.63, 0.61,
                                     0.61, 0.62, 0.65, 0.70, 0.74, 0.75};
    // (LAT, LNG): the site handed to tsrf_sun_by_date.
    std::array<double, 2> site{};

    // Sines and cosines of LAT and SDECL, filled by the first phydat_sun_position.
    bool trig_ready = false;
    double sin_lat = 0.0, cos_lat = 1.0, sin_decl = 0.0, cos_decl = 1.0;
    // Solar altitude and azimuth [rad] of the last phydat_sun_position.
    double altitude = 0.0;
    double azimuth = 0.0;

    // Hourly weather table, entries 0..24 (entry 0 equals entry 24): temperature [deg C],
    // relative humidity [%], pressure minus 1000 [hPa], insolation [MJ/(m2 h)].
    std::array<double, 25> hourly_tmp{};
    std::array<double, 25> hourly_rh{};
    std::array<double, 25> hourly_prs{};
    std::array<double, 25> hourly_insol{};
};

// Reads DATE_AND_PLACE (required, with SDECL, LAT, LNG and RANGLE given, a DATE that is given a
// date of the calendar, LAT and SDECL within -90..90) and then JMK_RADSKY
// (required, PPA > 0, every PPA_MONTH > 0) from the control unit after a rewind, echoing each
// group on `iunlog` and reporting on `iunmsg`. A failure ends with
// "(tsrf_module_phydat)(inputdata)" and ierr = 1; DATE_AND_PLACE is stored only when all its
// checks pass.
void inputdata(int ctl_unit, int iunlog, int iunmsg, Phydat& ph, int& ierr);

// Unit vector towards the sun at `hours` (model time in hours) from the clock hour with the
// fixed declination SDECL and the hour angle SHANGLE at clock noon.
Vec3 phydat_sun_position(Phydat& ph, double hours);

// Unit vector towards the sun at model time `seconds` for the site (latitude, longitude in
// degrees), from the calendar date with a declination and equation-of-time fit and a fixed
// reference meridian at 135 degrees east; evaluated in single precision.
Vec3 tsrf_sun_by_date(tsrf_module_calendar::Calendar& cal, double seconds,
                      const std::array<double, 2>& site);

// The parts of tsrf_sun_by_date: the day number of a month and day (in a year with a 29-day
// February), the declination [degree] and the equation of time [hours] for that day number.
int sun_day_number(int month, int day);
float sun_declination(int day_number);
float sun_equation_of_time(int day_number);

// Direct normal and diffuse horizontal radiation of a clear sky for s, the sine of the solar
// altitude (Bouguer's law for the direct part, Berlage's formula for the diffuse part); both 0
// with the sun below the horizon (s < 1e-20).
void phydat_solar_rad(const Phydat& ph, double s, double& direct, double& diffuse);

// Downward long-wave radiation of the sky (Brunt's form) from air temperature [K] and vapour
// pressure [Pa].
double phydat_sky_lw(double t, double e);

// Saturation vapour pressure [Pa] and its temperature derivative [Pa/K].
void phydat_esat(double t, double& es, double& des);
// Saturation specific humidity [kg/kg] at pressure p and its temperature derivative [1/K].
void phydat_qsat(double p, double t, double& qs, double& dqs);
// The same, element by element.
void phydat_esat_vec(std::span<const double> t, std::span<double> es, std::span<double> des);
void phydat_qsat_vec(std::span<const double> p, std::span<const double> t, std::span<double> qs,
                     std::span<double> dqs);

// PPA := PPA_MONTH(month), month 1..12.
void phydat_set_ppa_month(Phydat& ph, int month);

// Reads the hourly weather table: a header line, then 24 lines of hour (not used),
// temperature [deg C], relative humidity [%], pressure [hPa], insolation [MJ/(m2 h)]. A line
// that cannot be read is a data error ("(tsrf_module_phydat)(phydat_read_hourly)", ierr = 1).
void phydat_read_hourly(int iunmsg, int unit, Phydat& ph, int& ierr);

// Air state at clock hour `hours` from the hourly table: pressure [Pa], temperature [K],
// specific humidity [kg/kg], vapour pressure [Pa], and the constant 0.803.
struct HourlyAir {
    double p, t, q, e, c;
};
HourlyAir phydat_interp_hourly(const Phydat& ph, double hours);
// Insolation [W/m2] at clock hour `hours` (the table's hourly sums belong to the half hour).
double phydat_interp_insol(const Phydat& ph, double hours);

} // namespace ut::tsrf_module_phydat
