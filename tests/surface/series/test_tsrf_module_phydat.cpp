#include "surface/series/tsrf_module_phydat.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ut::tsrf_module_phydat;
using ut::tsrf_module_calendar::Calendar;
using ut::tsrf_module_calendar::date2sec;
using ut::tsrf_module_calendar::DateRecord;
using uttest::Lines;

constexpr double pi = 3.141592653589793;
constexpr double deg = pi / 180.0;

double norm(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
double elevation(const Vec3& v) {
    return std::asin(v[2]) / deg;
}
// Azimuth from north towards east, 0..360 degrees.
double azimuth(const Vec3& v) {
    const double a = std::atan2(v[0], v[1]) / deg;
    return a < 0.0 ? a + 360.0 : a;
}

// Spencer's series for the day of the year N: declination [degree] and equation of time
// [minutes].
double spencer_declination(int n) {
    const double g = 2.0 * pi * (n - 1) / 365.0;
    return (0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
            0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) +
            0.00148 * std::sin(3 * g)) /
           deg;
}
double spencer_equation_of_time(int n) {
    const double g = 2.0 * pi * (n - 1) / 365.0;
    return 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                     0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
}

const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The sun seen from 40 N on the reference meridian (135 E), clock time UTC+9.
TEST(SunByDate, ReferencePositions) {
    const struct {
        int month, day, hour;
        double elevation, azimuth;
    } cases[] = {
        {6, 21, 12, 73.43, 178.65},
        {12, 21, 9, 14.26, 138.50},
        {3, 21, 15, 34.07, 235.70},
        {9, 23, 7, 12.91, 100.89},
    };
    for (const auto& c : cases) {
        Calendar cal;
        const double t =
            date2sec(cal, DateRecord{{2021, double(c.month), double(c.day), double(c.hour), 0, 0}});
        const Vec3 s = tsrf_sun_by_date(cal, t, {40.0, 135.0});
        EXPECT_NEAR(norm(s), 1.0, 1e-6);
        EXPECT_NEAR(elevation(s), c.elevation, 0.3) << c.month << "/" << c.day;
        EXPECT_NEAR(azimuth(s), c.azimuth, 0.3) << c.month << "/" << c.day;
    }
}

// The fit counts days as in a year with a 29-day February, so on 1 March it runs one day
// ahead of the 365-day calendar and its declination differs most from Spencer's (by 0.2025
// degrees); on every other day both fits agree within 0.2 degrees and 0.6 minutes.
TEST(SunByDate, DeclinationAndEquationOfTimeFollowSpencer) {
    int n_of_year = 0;
    for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= month_days[m - 1]; ++d) {
            ++n_of_year;
            const int n = sun_day_number(m, d);
            const double tol = m == 3 && d == 1 ? 0.205 : 0.2;
            EXPECT_NEAR(sun_declination(n), spencer_declination(n_of_year), tol) << m << "/" << d;
            EXPECT_NEAR(60.0 * sun_equation_of_time(n), spencer_equation_of_time(n_of_year), 0.6)
                << m << "/" << d;
        }
    }
}

TEST(SunByDate, DayNumbers) {
    EXPECT_EQ(sun_day_number(1, 1), 1);
    EXPECT_EQ(sun_day_number(2, 28), 59);
    EXPECT_EQ(sun_day_number(3, 1), 61);
    EXPECT_EQ(sun_day_number(8, 1), 214);
    EXPECT_EQ(sun_day_number(12, 31), 366);
    // Every month starts the day after the last day of the month before (a 29-day February).
    for (int m = 2; m <= 12; ++m) {
        const int last = m == 3 ? 29 : month_days[m - 2];
        EXPECT_EQ(sun_day_number(m, 1), sun_day_number(m - 1, last) + 1) << m;
    }
}

// The longitude shifts the sun by 4 minutes a degree: 136 E at 11:56 sees the sun of 135 E at
// 12:00 (single precision), and at the equinox the morning and afternoon are mirror images.
TEST(SunByDate, LongitudeAndSymmetry) {
    Calendar cal;
    const double noon = date2sec(cal, DateRecord{{2021, 6, 21, 12, 0, 0}});
    const Vec3 a = tsrf_sun_by_date(cal, noon, {35.0, 135.0});
    const Vec3 b = tsrf_sun_by_date(cal, noon - 240.0, {35.0, 136.0});
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a[k], b[k], 2e-6) << k;
    }
    // Solar noon: clock noon less the equation of time.
    const double e = sun_equation_of_time(sun_day_number(6, 21)) * 3600.0;
    const Vec3 am = tsrf_sun_by_date(cal, noon - e - 3 * 3600.0, {35.0, 135.0});
    const Vec3 pm = tsrf_sun_by_date(cal, noon - e + 3 * 3600.0, {35.0, 135.0});
    EXPECT_NEAR(am[0], -pm[0], 2e-4);
    EXPECT_NEAR(am[1], pm[1], 2e-4);
    EXPECT_NEAR(am[2], pm[2], 2e-4);
    EXPECT_GT(am[0], 0.0); // morning sun in the east
}

Phydat site(double lat, double sdecl, double rangle = 0.0, double shangle = 0.0) {
    Phydat ph;
    ph.LAT = lat;
    ph.SDECL = sdecl;
    ph.RANGLE = rangle;
    ph.SHANGLE = shangle;
    return ph;
}

TEST(SunFromClockHour, NoonStandsDueSouth) {
    Phydat ph = site(35.0, 10.0);
    const Vec3 s = phydat_sun_position(ph, 12.0);
    // Due south up to rounding: the azimuth's arc cosine is taken next to -1, where it
    // magnifies the rounding of its argument.
    EXPECT_NEAR(s[0], 0.0, 1e-7);
    EXPECT_LT(s[1], 0.0);
    EXPECT_NEAR(elevation(s), 90.0 - (35.0 - 10.0), 1e-9);
    EXPECT_NEAR(ph.azimuth, pi, 1e-7);
    EXPECT_NEAR(ph.altitude, (90.0 - 25.0) * deg, 1e-12);
    // A day later, and at 24 h and 48 h the hour of the day is 0.
    const Vec3 next = phydat_sun_position(ph, 36.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(next[k], s[k], 1e-12);
    }
    const Vec3 h0 = phydat_sun_position(ph, 0.0);
    for (double t : {24.0, 48.0}) {
        const Vec3 v = phydat_sun_position(ph, t);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v[k], h0[k]) << t;
        }
    }
}

TEST(SunFromClockHour, MorningAndAfternoonMirrorAndRotateWithTheGrid) {
    Phydat ph = site(35.0, 10.0);
    Phydat turned = site(35.0, 10.0, 30.0);
    for (double dh : {0.5, 2.0, 4.5, 7.0}) {
        const Vec3 am = phydat_sun_position(ph, 12.0 - dh);
        const Vec3 pm = phydat_sun_position(ph, 12.0 + dh);
        EXPECT_NEAR(norm(am), 1.0, 1e-14);
        EXPECT_GT(am[0], 0.0) << dh;
        EXPECT_NEAR(am[0], -pm[0], 1e-14) << dh;
        EXPECT_NEAR(am[1], pm[1], 1e-14) << dh;
        EXPECT_NEAR(am[2], pm[2], 1e-14) << dh;
        // The grid's rotation turns the azimuth by RANGLE on both sides of the meridian.
        for (double t : {12.0 - dh, 12.0 + dh}) {
            const Vec3 v = phydat_sun_position(ph, t);
            const Vec3 r = phydat_sun_position(turned, t);
            EXPECT_NEAR(r[2], v[2], 1e-14);
            double dpsi = std::atan2(r[0], r[1]) - std::atan2(v[0], v[1]);
            dpsi = std::remainder(dpsi, 2.0 * pi);
            EXPECT_NEAR(dpsi, 30.0 * deg, 1e-12) << t;
        }
    }
    // The hour-angle shift moves clock noon.
    Phydat shifted = site(35.0, 10.0, 0.0, 15.0);
    const Vec3 a = phydat_sun_position(shifted, 12.0);
    const Vec3 b = phydat_sun_position(ph, 13.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a[k], b[k], 1e-14);
    }
}

// At the zenith the azimuth has no value; near it rounding would carry the arguments of the
// inverse functions out of [-1, 1].
TEST(SunFromClockHour, ZenithAndRoundingGiveNoNaN) {
    for (double lat : {20.0, 23.44, 0.0, -10.0}) {
        Phydat ph = site(lat, lat);
        const Vec3 s = phydat_sun_position(ph, 12.0);
        EXPECT_NEAR(s[2], 1.0, 1e-15) << lat;
        EXPECT_NEAR(s[0], 0.0, 1e-7) << lat;
        EXPECT_NEAR(s[1], 0.0, 1e-7) << lat;
        EXPECT_FALSE(std::isnan(ph.azimuth)) << lat;
    }
    for (double lat : {35.0, 60.0, -33.3, 89.9}) {
        for (double decl : {-23.44, 0.0, 17.3}) {
            Phydat ph = site(lat, decl);
            for (double t : {0.0, 6.0, 12.0, 18.0}) {
                const Vec3 s = phydat_sun_position(ph, t);
                EXPECT_NEAR(norm(s), 1.0, 1e-14) << lat << " " << decl << " " << t;
            }
        }
    }
}

TEST(ClearSky, DirectAndDiffuse) {
    Phydat ph;
    ph.PPA = 0.7;
    const struct {
        double s, direct, diffuse;
    } cases[] = {{1.0, 955.50, 136.560}, {0.5, 668.85, 116.076}, {0.2, 229.416, 75.739}};
    for (const auto& c : cases) {
        double direct = -1.0, diffuse = -1.0;
        phydat_solar_rad(ph, c.s, direct, diffuse);
        EXPECT_NEAR(direct, c.direct, 5e-4) << c.s;
        EXPECT_NEAR(diffuse, c.diffuse, 5e-4) << c.s;
    }
    for (double s : {0.0, -0.3, 9e-21}) {
        double direct = -1.0, diffuse = -1.0;
        phydat_solar_rad(ph, s, direct, diffuse);
        EXPECT_EQ(direct, 0.0) << s;
        EXPECT_EQ(diffuse, 0.0) << s;
    }
    // At s = 1e-20 the sun counts as up: the diffuse part is computed (tiny, not zero).
    double direct = -1.0, diffuse = -1.0;
    phydat_solar_rad(ph, 1e-20, direct, diffuse);
    EXPECT_EQ(direct, 0.0);
    EXPECT_GT(diffuse, 0.0);
    EXPECT_NEAR(diffuse, 682.5e-20 / (1.0 - 1.4 * std::log(0.7)), 1e-30);
}

TEST(SkyAndMoistAir, ReferenceValues) {
    EXPECT_NEAR(phydat_sky_lw(293.15, 1500.0), 327.03, 5e-3);
    // Brunt's form: sigma T^4 (0.526 + 0.076 sqrt(e in mmHg)).
    const double mmhg = 1500.0 * 0.007500616827041697;
    EXPECT_NEAR(phydat_sky_lw(293.15, 1500.0),
                5.6704e-8 * std::pow(293.15, 4) * (0.526 + 0.076 * std::sqrt(mmhg)), 1e-9);
    const struct { double celsius, es; } cases[] = {{0.0, 617.70}, {20.0, 2391.2}, {30.0, 4400.0}};
    for (const auto& c : cases) {
        const double t = 273.15 + c.celsius;
        double es = 0.0, des = 0.0;
        phydat_esat(t, es, des);
        EXPECT_NEAR(es, c.es, 5e-3 * (c.celsius == 0.0 ? 1.0 : 10.0)) << c.celsius;
        double ep = 0.0, em = 0.0, dummy = 0.0;
        phydat_esat(t + 1e-4, ep, dummy);
        phydat_esat(t - 1e-4, em, dummy);
        EXPECT_NEAR(des, (ep - em) / 2e-4, 1e-6 * des) << c.celsius;
        // The humidity derivative leaves out the change of the denominator.
        double qs = 0.0, dqs = 0.0;
        phydat_qsat(101325.0, t, qs, dqs);
        const double w = es / 101325.0;
        EXPECT_NEAR(qs, 0.6219790084242508 * w / (1.0 - 0.3780209915757492 * w), 1e-15);
        EXPECT_NEAR(dqs, 0.6219790084242508 * des / 101325.0, 1e-12 * dqs);
    }
    // The array forms give the scalar values.
    const std::vector<double> t{263.15, 293.15, 310.0};
    const std::vector<double> p{90000.0, 101325.0, 100000.0};
    std::vector<double> es(3), des(3), qs(3), dqs(3);
    phydat_esat_vec(t, es, des);
    phydat_qsat_vec(p, t, qs, dqs);
    for (std::size_t i = 0; i < 3; ++i) {
        double a = 0.0, b = 0.0;
        phydat_esat(t[i], a, b);
        EXPECT_EQ(es[i], a);
        EXPECT_EQ(des[i], b);
        phydat_qsat(p[i], t[i], a, b);
        EXPECT_EQ(qs[i], a);
        EXPECT_EQ(dqs[i], b);
    }
}

class SiteInput : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    int read(const std::string& control) {
        open_control(control);
        int ierr = -1;
        inputdata(ctl_unit, log_unit, msg_unit, ph, ierr);
        return ierr;
    }
    Phydat ph;
};

TEST_F(SiteInput, ReadsSiteAndTransmittance) {
    EXPECT_EQ(read("&DATE_AND_PLACE DATE=2005,7,31,14, LAT=35.5, LNG=139.7, RANGLE=10, "
                   "SDECL=18.2 /\n&JMK_RADSKY PPA=0.72, PPA_MONTH(12)=0.8 /\n"),
              0);
    EXPECT_EQ(ph.DATE, (std::array<int, 4>{2005, 7, 31, 14}));
    EXPECT_EQ(ph.LAT, 35.5);
    EXPECT_EQ(ph.LNG, 139.7);
    EXPECT_EQ(ph.RANGLE, 10.0);
    EXPECT_EQ(ph.SDECL, 18.2);
    EXPECT_EQ(ph.SHANGLE, 0.0); // not given: clock noon is solar noon
    EXPECT_EQ(ph.site, (std::array<double, 2>{35.5, 139.7}));
    EXPECT_EQ(ph.PPA, 0.72);
    EXPECT_EQ(ph.PPA_MONTH[0], 0.76);
    EXPECT_EQ(ph.PPA_MONTH[11], 0.8);
    phydat_set_ppa_month(ph, 7);
    EXPECT_EQ(ph.PPA, 0.61);
    EXPECT_TRUE(messages().empty());
    const Lines log = this->log();
    EXPECT_EQ(log.front(), "&DATE_AND_PLACE");
    EXPECT_NE(std::find(log.begin(), log.end(), "&JMK_RADSKY"), log.end());
}

// Every data error is named first with the file, the group's line and the key with its value.
TEST_F(SiteInput, ErrorsOfTheTwoGroups) {
    const char* const trailer = "(tsrf_module_phydat)(inputdata)";
    const char* const place = "&DATE_AND_PLACE LAT=35, LNG=139, RANGLE=0, SDECL=10 /\n";
    const char* const date_rule = "it must be a date of the calendar : year 1..999999, month "
                                  "1..12, day of the month, hour 0..24";
    const std::string at_place = "file \"control\" line 1: DATE_AND_PLACE : ";
    const std::string at_radsky = "file \"control\" line 2: JMK_RADSKY : ";
    const struct {
        std::string control;
        Lines report;
    } cases[] = {
        {"&JMK_RADSKY PPA=0.7 /\n",
         {"file \"control\": DATE_AND_PLACE : the group is not given", "### error : end of file",
          "namelist = date_and_place", "iostat = -1", "(k3d_nml_errmsg0)", trailer}},
        {"&DATE_AND_PLACE LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "SDECL is not given", "### error : data error", "lack of data : sdecl",
          trailer}},
        {"&DATE_AND_PLACE SDECL=1, RANGLE=0 /\n",
         {at_place + "LAT is not given", "### error : data error", "lack of data : lat", trailer}},
        {"&DATE_AND_PLACE SDECL=1, LAT=35, RANGLE=0 /\n",
         {at_place + "LNG is not given", "### error : data error", "lack of data : lng", trailer}},
        {"&DATE_AND_PLACE SDECL=1, LAT=35, LNG=139 /\n",
         {at_place + "RANGLE is not given", "### error : data error", "lack of data : rangle",
          trailer}},
        // A DATE that is given must be a date of the calendar.
        {"&DATE_AND_PLACE DATE=2005,7,31,-10, SDECL=1, LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "DATE = 2005 7 31 -10", "### error : data error", "date = 2005 7 31 -10",
          date_rule, trailer}},
        {"&DATE_AND_PLACE DATE=2005,2,29,12, SDECL=1, LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "DATE = 2005 2 29 12", "### error : data error", "date = 2005 2 29 12",
          date_rule, trailer}},
        {"&DATE_AND_PLACE DATE=0,7,31,12, SDECL=1, LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "DATE = 0 7 31 12", "### error : data error", "date = 0 7 31 12", date_rule,
          trailer}},
        {"&DATE_AND_PLACE DATE=2005,13, SDECL=1, LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "DATE = 2005 13 0 0", "### error : data error", "date = 2005 13 0 0",
          date_rule, trailer}},
        // Latitude and declination beyond a pole.
        {"&DATE_AND_PLACE SDECL=1, LAT=100000, LNG=139, RANGLE=0 /\n",
         {at_place + "LAT = 100000.0", "### error : data error", "lat = 100000.0",
          "it must be >= -90 and <= 90", trailer}},
        {"&DATE_AND_PLACE SDECL=-90.5, LAT=35, LNG=139, RANGLE=0 /\n",
         {at_place + "SDECL = -90.5", "### error : data error", "sdecl = -90.5",
          "it must be >= -90 and <= 90", trailer}},
        {std::string(place),
         {"file \"control\": JMK_RADSKY : the group is not given", "### error : end of file",
          "namelist = jmk_radsky", "iostat = -1", "(k3d_nml_errmsg0)", trailer}},
        {std::string(place) + "&JMK_RADSKY PPA=0.7, TAU=1 /\n",
         {"### error : read error", "namelist = jmk_radsky", "iostat =*", "(k3d_nml_errmsg0)",
          trailer}},
        {std::string(place) + "&JMK_RADSKY PPA_MONTH=12*0.7 /\n",
         {at_radsky + "PPA is not given", "### error : data error", "lack of data : ppa", trailer}},
        {std::string(place) + "&JMK_RADSKY PPA=0 /\n",
         {at_radsky + "PPA = 0.0", "### error : data error", "ppa = 0.0", "it must be > 0",
          trailer}},
        {std::string(place) + "&JMK_RADSKY PPA=0.7, PPA_MONTH(7)=0 /\n",
         {at_radsky + "PPA_MONTH(7) = 0.0", "### error : data error", "m,ppa_month(m) = 7 0.0",
          "it must be > 0", trailer}},
    };
    for (const auto& c : cases) {
        uttest::SurfaceFiles files;
        files.open_control(c.control);
        Phydat fresh;
        int ierr = -1;
        inputdata(files.ctl_unit, files.log_unit, files.msg_unit, fresh, ierr);
        EXPECT_EQ(ierr, 1) << c.control;
        const Lines got = uttest::without_dir(files.messages(), files.dir);
        ASSERT_EQ(got.size(), c.report.size()) << c.control;
        for (std::size_t n = 0; n < got.size(); ++n) {
            const std::string& e = c.report[n];
            if (e.back() == '*') {
                EXPECT_EQ(got[n].substr(0, e.size() - 1), e.substr(0, e.size() - 1));
            } else {
                EXPECT_EQ(got[n], e) << c.control;
            }
        }
        // The site is stored only when all its checks pass.
        if (c.report[1].rfind("lack of data : ", 0) == 0 && c.report[1] != "lack of data : ppa") {
            EXPECT_EQ(fresh.LAT, 0.0) << c.control;
            EXPECT_EQ(fresh.SDECL, 0.0) << c.control;
        }
    }
}

class HourlyTable : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    static constexpr int unit = 40;
    // Hour r: temperature r, humidity 50 + r, pressure 1000 + r, insolation r / 10.
    static std::string table() {
        std::string text = "hour tmp rh prs insol\n";
        for (int r = 1; r <= 24; ++r) {
            text += std::to_string(r) + " " + std::to_string(r) + " " + std::to_string(50 + r) +
                    " " + std::to_string(1000 + r) + " " + std::to_string(r / 10.0) + "\n";
        }
        return text;
    }
};

TEST_F(HourlyTable, ReadAndInterpolate) {
    open_text(unit, "hourly", table());
    Phydat ph;
    int ierr = -1;
    phydat_read_hourly(msg_unit, unit, ph, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(ph.hourly_tmp[0], 24.0);
    EXPECT_EQ(ph.hourly_tmp[24], 24.0);
    EXPECT_EQ(ph.hourly_prs[0], 24.0);
    EXPECT_EQ(ph.hourly_prs[3], 3.0);

    const HourlyAir a = phydat_interp_hourly(ph, 23.5);
    EXPECT_DOUBLE_EQ(a.t, 23.5 + 273.15);
    EXPECT_DOUBLE_EQ(a.p, 100.0 * 23.5 + 100000.0);
    EXPECT_DOUBLE_EQ(a.e, 6.11 * 73.5 * std::exp(19.850675545287046 - 5419.234423863364 / a.t));
    const double w = a.e / a.p;
    EXPECT_DOUBLE_EQ(a.q, 0.6219790084242508 * w / (1.0 - 0.3780209915757492 * w));
    EXPECT_EQ(a.c, 0.803);
    // At 24 h the table's entry 0, which equals entry 24.
    EXPECT_DOUBLE_EQ(phydat_interp_hourly(ph, 24.0).t, 24.0 + 273.15);
    EXPECT_DOUBLE_EQ(phydat_interp_hourly(ph, 2.25).t, 2.25 + 273.15);
    // Insolation of the half hour: at 2.0 h the value half-way between entries 2 and 3.
    EXPECT_DOUBLE_EQ(phydat_interp_insol(ph, 2.0), 0.25 * 277.77777777777777);
    EXPECT_DOUBLE_EQ(phydat_interp_insol(ph, 23.5), 2.4 * 277.77777777777777);
}

TEST_F(HourlyTable, UnreadableLineIsAnError) {
    std::string text = table();
    text.replace(text.find("\n5 5"), 4, "\n5 x");
    open_text(unit, "hourly", text);
    Phydat ph;
    int ierr = -1;
    phydat_read_hourly(msg_unit, unit, ph, ierr);
    EXPECT_EQ(ierr, 1);
    const Lines msg = messages();
    ASSERT_EQ(msg.size(), 5U);
    EXPECT_EQ(msg[1], "line no. in hourly weather data = 6");
    EXPECT_EQ(msg[3], "it cannot be read : expected a real number, found \"x\"");
    EXPECT_EQ(msg[4], "(tsrf_module_phydat)(phydat_read_hourly)");
}

} // namespace
