#include "surface/driver/tsrf_admin.hpp"
#include "surface/driver/tsrf_main01.hpp"

#include "surface/surface_files.hpp"
#include "two_cell_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using uttest::Lines;

constexpr int out_unit = 40;

TEST(TsrfAdmin, SecondsOfTheDayAndOfTheCycleAreNeverZero) {
    EXPECT_EQ(ut::second_of_period(3600.0, 86400), 3600);
    EXPECT_EQ(ut::second_of_period(86400.0, 86400), 86400);
    EXPECT_EQ(ut::second_of_period(2.0 * 86400.0, 86400), 86400);
    EXPECT_EQ(ut::second_of_period(86400.0 + 1800.0, 86400), 1800);
    EXPECT_EQ(ut::second_of_period(86400.0, 48 * 3600), 86400);
    EXPECT_EQ(ut::second_of_period(86399.6, 86400), 86400); // rounded, not taken as 0
}

// The split keeps the global radiation: s direct + diffuse = SunRad whenever the clear sky
// gives light; at night all of it is diffuse; a measured direct normal radiation replaces the
// split, a negative one (the mark of a missing value) leaves it.
TEST(TsrfAdmin, GlobalRadiationSplit) {
    ut::SurfaceModel m;
    m.phydat.PPA = 0.7;
    auto& w = m.weather.wthr_rad;
    struct Case {
        double s;
        std::array<double, 4> rad; // SunRad, SunJdn, SunJsh, AtmJsh
    };
    const Case cases[] = {
        {0.8, {600.0, -999.0, -999.0, -999.0}}, {0.2, {150.0, -999.0, -999.0, -999.0}},
        {-0.1, {50.0, -999.0, -999.0, -999.0}}, {0.8, {-999.0, 0.0, 120.0, -999.0}},
        {0.8, {-999.0, 700.0, 80.0, -999.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s * 1000 + c.rad[1]);
        m.step.sun_vec = {0.0, std::sqrt(1.0 - c.s * c.s), c.s};
        w = c.rad;
        ut::tsrf_admin_solrad(m);
        const auto& r = m.step.sun_rad;
        if (c.rad[1] >= 0.0) {
            EXPECT_EQ(r[0], c.rad[1]);
            EXPECT_EQ(r[1], c.rad[2]);
        } else if (c.s > 0.0) {
            EXPECT_NEAR(c.s * r[0] + r[1], c.rad[0], 1e-9);
            EXPECT_GT(r[0], 0.0);
            EXPECT_GT(r[1], 0.0);
        } else {
            EXPECT_EQ(r[0], 0.0);
            EXPECT_EQ(r[1], c.rad[0]);
        }
    }
}

TEST(TsrfAdmin, SkyLongWaveFromTheWeatherUnlessGiven) {
    ut::SurfaceModel m;
    m.weather.wthr_tair = 300.0;
    m.weather.wthr_vap = 2000.0;
    const double computed = ut::tsrf_module_phydat::phydat_sky_lw(300.0, 2000.0);
    for (const double atmjsh : {0.0, -999.0}) {
        m.weather.wthr_rad[3] = atmjsh;
        ut::tsrf_admin_skylw(m);
        EXPECT_EQ(m.step.sun_rad[2], computed);
    }
    m.weather.wthr_rad[3] = 390.0;
    ut::tsrf_admin_skylw(m);
    EXPECT_EQ(m.step.sun_rad[2], 390.0);
}

// The room air of each building becomes the back-side node of its building surfaces, whatever
// their layer count; other patches keep every node.
TEST(TsrfAdmin, RoomTemperatureBehindTheBuildingSurfaces) {
    ut::SurfaceModel m;
    m.patch.mpatch = m.patch.npatch = 3;
    const ut::Extent rows{1, 3};
    m.lyr.lyr_bldidx.resize({rows}, 0);
    m.lyr.lyr_bldidx(1) = 2;
    m.lyr.lyr_bldidx(3) = 1;
    m.data.tsrf_nlyr.resize({rows}, 1);
    m.data.tsrf_nlyr(3) = 3;
    m.data.tsrf_tlyr.resize({rows, ut::Extent{0, 4}}, 280.0);
    m.aircon.room_temp.resize({ut::Extent{1, 2}, ut::Extent{1, 3}}, 0.0);
    m.aircon.room_temp(1, 1) = 295.0;
    m.aircon.room_temp(2, 1) = 301.0;
    ut::tsrf_admin_rmtmp(m);
    EXPECT_EQ(m.data.tsrf_tlyr(1, 2), 301.0);
    EXPECT_EQ(m.data.tsrf_tlyr(3, 4), 295.0);
    EXPECT_EQ(m.data.tsrf_tlyr(3, 2), 280.0);
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(m.data.tsrf_tlyr(2, k), 280.0);
    }
}

// Output scheme 1 of the month-by-month mode: at the first instant of a month (or at the stop)
// one averaged day of the month just ended goes into that month's files, each hour the mean of
// the whole-hour steps accumulated in its slot; the accumulators then start again.
class AveragedDay : public ::testing::Test, public uttest::TwoCellCase {
protected:
    ut::TsrfContext ctx;
    ut::SurfaceModel m;
    ut::TsrfUnits u;
    ut::Array<double, 2> hflx{{ut::Extent{1, 6}, ut::Extent{1, 10}}, 0.0};

    AveragedDay() {
        ctx.log = {log_unit, msg_unit};
        ctx.fio = fio;
        m.patch = patch;
        m.data.ptch_isrf = isrf;
        m.data.ptch_hc = hc;
        m.data.ptch_hm = hm;
        m.data.ptch_air = air;
        m.srfprp.beta = beta;
        m.grd = grd;
        m.xgrd = xgrd;
        m.ygrd = ygrd;
        m.zgrd = zgrd;
        m.io.out_scheme = 1;
        m.filnam.lmonthly = 1;
        m.filnam.BASE = (dir / "").string();
        m.filnam.MON = "m";
        u.surftemp = 41;
        u.patchsurftemp = 42;
        ut::kkk_module_filnam::filnam_set(m.filnam, ut::kkk_module_filnam::slot_surftemp, 41,
                                          "SurfTemp");
        ut::kkk_module_filnam::filnam_set(m.filnam, ut::kkk_module_filnam::slot_patchsurftemp, 42,
                                          "PatchSurfTemp");
        std::filesystem::create_directories(dir / "m06");
        // Two days of June at whole hours: surface temperatures ts and ts + 2, sensible fluxes
        // 10 and 30 W/m2 at 12:00 (the accumulators take the whole hours only).
        for (int day = 0; day < 2; ++day) {
            for (int s = 1800; s <= 86400; s += 1800) {
                ut::Array<double, 1> t = ts;
                for (int p = 1; p <= 10; ++p) {
                    t(p) = ts(p) + 2.0 * day;
                    hflx(4, p) = s == 43200 ? 10.0 + 20.0 * day : 0.0;
                }
                ut::tsrf_module_io::io_accum_tsrf(m.io, 1, s, 10, 10, t.cview());
                ut::tsrf_module_io::io_accum_flux(m.io, s, 10, 10, hflx.cview());
            }
        }
    }
    int output(double time, bool lstop) {
        int ierr = -1;
        ut::tsrf_io_output(ctx, m, u, mx, my, mz, lstop, time, ierr);
        return ierr;
    }
};

TEST_F(AveragedDay, MeansOfTheMonthJustEnded) {
    ut::tsrf_module_calendar::Calendar cal;
    auto at = [&](int month, int day, double hour) {
        return ut::tsrf_module_calendar::date2sec(
            cal, {{2010.0, double(month), double(day), hour, 0.0, 0.0}});
    };
    // In the middle of a month nothing is written.
    EXPECT_EQ(output(at(6, 20, 5.0), false), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "m06" / "PatchSurfTemp"));
    // The first instant of July ends June.
    EXPECT_EQ(output(at(7, 1, 0.0), false), 0);
    const Lines written = uttest::read_lines(dir / "m06" / "PatchSurfTemp");
    ASSERT_EQ(written.size(), 1U + 24U * 10U);
    EXPECT_EQ(written[0][0], '#');
    for (std::size_t n = 1; n < written.size(); ++n) {
        std::istringstream in(written[n]);
        int pid = 0, i = 0, j = 0, k = 0, hour = 0;
        std::vector<double> v;
        in >> pid >> i >> j >> k >> hour;
        double x = 0.0;
        while (in >> x) {
            v.push_back(x);
        }
        ASSERT_EQ(v.size(), 7U); // Temp and six columns: no Mist
        const int p = pid - 100;
        EXPECT_NEAR(v[0], ts(p) + 1.0 - 273.15, 1e-4);
        EXPECT_NEAR(v[3], hour == 12 ? 20.0 : 0.0, 1e-4); // Sens
        EXPECT_NEAR(v[5], patch.area(p), 1e-4);
    }
    EXPECT_GT(uttest::read_lines(dir / "m06" / "SurfTemp").size(), 1U);
    // The accumulators start again.
    EXPECT_EQ(m.io.io_cnt24_tsrf[12], 0);
    EXPECT_EQ(m.io.io_tsrf24(1, 12), 0.0);
    EXPECT_EQ(m.io.io_cnt24_flux[12], 0);
    EXPECT_FALSE(ut::io().connected(41));
    EXPECT_FALSE(ut::io().connected(42));
}

// The last step in the middle of a month writes the month so far under its own name.
TEST_F(AveragedDay, StopInTheMiddleOfAMonth) {
    ut::tsrf_module_calendar::Calendar cal;
    const double t = ut::tsrf_module_calendar::date2sec(cal, {{2010.0, 6.0, 20.0, 5.0, 0.0, 0.0}});
    EXPECT_EQ(output(t, true), 0);
    EXPECT_EQ(uttest::read_lines(dir / "m06" / "PatchSurfTemp").size(), 1U + 24U * 10U);
    std::filesystem::remove_all(dir / "m06");
    EXPECT_EQ(output(t, true), 1); // the month's directory is gone: the open is reported
    uttest::expect_report_at_end(messages(),
                                 {"### error : file open error", "*", "*", "*", "(tsrf_io_output)"},
                                 "missing directory");
}

class AdminFiles : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    AdminFiles() {
        const int n = 4;
        m.patch.mpatch = m.patch.npatch = n;
        m.patch.type.resize({ut::Extent{1, n}}, 3);
        m.patch.area.resize({ut::Extent{1, n}}, 1.0);
        m.data.mzg = 2;
        m.data.ptch_solve.resize({ut::Extent{1, n}}, 1);
        m.data.ptch_solve(4) = 0;
        m.data.tsrf_tlyr.resize({ut::Extent{1, n}, ut::Extent{0, 2}}, 0.0);
        const double ts[] = {300.0, 310.0, 290.0, 500.0};
        for (int p = 1; p <= n; ++p) {
            m.data.tsrf_tlyr(p, 0) = ts[p - 1];
        }
        std::string why;
        EXPECT_EQ(ut::io().open(out_unit,
                                {(dir / "out").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
    }
    Lines text() {
        ut::io().at(out_unit).flush();
        return uttest::read_lines(dir / "out");
    }
    ut::TsrfContext ctx;
    ut::SurfaceModel m;
};

TEST_F(AdminFiles, SmallestAndLargestSurfaceTemperature) {
    ut::tsrf_print_minmax(ctx, m, out_unit);
    m.data.tsrf_tlyr(1, 0) = 290.0; // a tie: the first patch wins
    ut::tsrf_print_minmax(ctx, m, out_unit);
    m.data.ptch_solve.fill(0);
    ut::tsrf_print_minmax(ctx, m, out_unit);
    const Lines t = text();
    ASSERT_EQ(t.size(), 3U);
    EXPECT_EQ(t[0], "%%% surf. temp. min&max=  2.900000000000000E+02  3.100000000000000E+02 "
                    " 3.000000000000000E+02  8.164965809277557E+00       3       2");
    EXPECT_EQ(t[1].substr(t[1].size() - 16), "       1       2");
    EXPECT_EQ(t[2], "%%% surf. temp. min&max=  1.000000000000000E+20 -1.000000000000000E+20 "
                    " 0.000000000000000E+00  0.000000000000000E+00       0       0");
}

TEST_F(AdminFiles, FixedTemperaturesOverwriteEveryNode) {
    m.fixtmp.fixtmp.resize({ut::Extent{1, 4}}, -1.0);
    m.fixtmp.fixtmp(2) = 315.0;
    m.fixtmp.fixtmp(3) = 0.0; // 0 or below: the balance keeps the patch
    m.data.ptch_air.resize({ut::Extent{1, 4}, ut::Extent{1, 4}}, 0.0);
    m.step.rad_sw.resize({ut::Extent{1, 4}}, 0.0);
    ut::tsrf_admin_fixtmp(m);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(m.data.tsrf_tlyr(2, k), 315.0);
    }
    EXPECT_EQ(m.data.tsrf_tlyr(3, 0), 290.0);
    EXPECT_EQ(m.data.tsrf_tlyr(3, 1), 0.0);
}

ut::tsrf_module_calendar::DateRecord at_hour(double hour) {
    ut::tsrf_module_calendar::DateRecord d{};
    d(1) = 1;
    d(2) = 7;
    d(3) = 2;
    d(4) = hour;
    return d;
}

// The sun and sky line of every whole hour of the cycle, with the header at the first hour of
// each cycle when the files are rewound.
TEST_F(AdminFiles, SunAndSkyLines) {
    const std::array<double, 3> rad{653.4876, 94.25, 433.665};
    ut::write_sunskyrad(ctx, m, out_unit, 1800, at_hour(0.5), rad); // not a whole hour
    ut::write_sunskyrad(ctx, m, out_unit, 3600, at_hour(1), rad);
    ut::write_sunskyrad(ctx, m, out_unit, 86400, at_hour(0), rad);
    EXPECT_EQ(text(), (Lines{"### hr, normal-direct-solar-rad., scattered-solar-rad, "
                             "atmos.-long-rad",
                             "     1  6.53488E+02  9.42500E+01  4.33665E+02",
                             "    24  6.53488E+02  9.42500E+01  4.33665E+02"}));
    ut::write_sunskyrad(ctx, m, out_unit, 3600, at_hour(1), rad);
    EXPECT_EQ(text().size(), 2U);

    m.io.REWIND_OUTFILE = 0; // the header once, lines appended
    ut::write_sunskyrad(ctx, m, out_unit, 3600, at_hour(1), rad);
    EXPECT_EQ(text().size(), 3U);

    ctx.pd.myrank = 1; // only process 0 writes
    ut::write_sunskyrad(ctx, m, out_unit, 7200, at_hour(2), rad);
    EXPECT_EQ(text().size(), 3U);
    ctx.pd.myrank = 0;

    // A cycle hour that disagrees with the hour of the end date stops the run.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::write_sunskyrad(ctx, m, out_unit, 25 * 3600, at_hour(5), rad);
        },
        ::testing::ExitedWithCode(1),
        "### program error -1- \\(tsrf_admin\\)\\(write_sunskyrad\\)");
}

// Grid data of the 4 x 3 x 5 sample grid.
const std::string grid_text = "5\n0.0 2.0 4.0 6.0 8.0\n4\n0.0 2.0\n 4.0 6.0\n6\n"
                              "0.0 1.0 2.0 3.5 5.0 7.0\n";

int read_grid(const std::string& text, uttest::SurfaceFiles& f, ut::Array<double, 2>& x,
              ut::Array<double, 2>& y, ut::Array<double, 2>& z) {
    f.open_text(41, "Grid", text);
    ut::ProcessData pd{0, 1, 4, 3, 5, 1, 1, 1};
    x.resize({ut::Extent{-1, 6}, ut::Extent{1, 4}}, 0.0);
    y.resize({ut::Extent{-1, 5}, ut::Extent{1, 4}}, 0.0);
    z.resize({ut::Extent{-1, 7}, ut::Extent{1, 4}}, 0.0);
    int ierr = -1;
    ut::read_grid(pd, f.msg_unit, 41, 4, 3, 5, x.view(), y.view(), z.view(), ierr);
    return ierr;
}

TEST(TsrfReadGrid, TablesWithExtrapolatedGhostFaces) {
    uttest::SurfaceFiles f;
    ut::Array<double, 2> x, y, z;
    ASSERT_EQ(read_grid(grid_text, f, x, y, z), 0);
    EXPECT_EQ(x(-1, 1), -2.0);
    EXPECT_EQ(x(5, 1), 10.0);
    EXPECT_EQ(x(-1, 2), -3.0); // centre of cell -1, from the face -2 at -4
    EXPECT_EQ(x(-1, 3), 2.0);
    EXPECT_EQ(x(3, 2), 5.0);
    EXPECT_EQ(x(6, 1), 1.0); // row m + 2 keeps 1.0
    EXPECT_EQ(y(2, 1), 4.0);
    EXPECT_EQ(y(4, 1), 8.0);
    EXPECT_EQ(z(4, 3), 1.5);
    EXPECT_EQ(z(6, 1), 9.0);
    // The z ghost rows keep 1.0 as centre and width; the fourth column stays 1.0.
    EXPECT_EQ(z(0, 2), 1.0);
    EXPECT_EQ(z(0, 3), 1.0);
    EXPECT_EQ(z(6, 3), 1.0);
    EXPECT_EQ(x(2, 4), 1.0);
    EXPECT_TRUE(f.messages().empty());
}

// A direction of one cell: both ghost faces on a side follow from the one cell's width, so that
// the ghost cells have that width too (not a width from an unset face).
TEST(TsrfReadGrid, DirectionOfOneCell) {
    uttest::SurfaceFiles f;
    f.open_text(41, "Grid", "3\n0.0 2.0 5.0\n2\n0.0 4.0\n2\n0.0 2.5\n");
    ut::ProcessData pd{0, 1, 2, 1, 1, 1, 1, 1};
    ut::Array<double, 2> x({ut::Extent{-1, 4}, ut::Extent{1, 4}}, 0.0);
    ut::Array<double, 2> y({ut::Extent{-1, 3}, ut::Extent{1, 4}}, 0.0);
    ut::Array<double, 2> z({ut::Extent{-1, 3}, ut::Extent{1, 4}}, 0.0);
    int ierr = -1;
    ut::read_grid(pd, f.msg_unit, 41, 2, 1, 1, x.view(), y.view(), z.view(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(y(-1, 1), -4.0);
    EXPECT_EQ(y(2, 1), 8.0);
    EXPECT_EQ(y(-1, 3), 4.0);
    EXPECT_EQ(y(-1, 2), -6.0);
    EXPECT_EQ(y(2, 3), 4.0);
    EXPECT_EQ(y(1, 2), 2.0);
    EXPECT_EQ(z(1, 3), 2.5);
}

TEST(TsrfReadGrid, BadGridDataAreReported) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // Each refusal names the file first, and the line where there is one.
    const Case cases[] = {
        {"",
         {"file \"Grid\": the file ends before the x face count", "### error : data error",
          "lack of grid data"}},
        {"5\n0.0 2.0 4.0 6.0 8.0\n3\n0.0 2.0 4.0\n",
         {"file \"Grid\" line 3: the y face count = 3 : it must be the cell count + 1 = 4",
          "### error : data error", "grid size in Grid data not consistent",
          "mxg,myg,mzg must be = 4 3 5"}},
        {"5\n0.0 2.0 4.0 6.0 8.0\n4\n0.0 2.0 4.0\n",
         {"file \"Grid\": the file ends before the 4 y faces are read", "### error : data error",
          "lack of grid data"}},
        {"5\n0.0 2.0 4.0 6.0 x\n",
         {"file \"Grid\" line 2: an x face cannot be read", "### error : data error",
          "Grid data cannot be read : *"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uttest::SurfaceFiles f;
        ut::Array<double, 2> x, y, z;
        EXPECT_EQ(read_grid(c.text, f, x, y, z), 1);
        Lines expected = c.lines;
        expected.push_back("(tsrf_main01)(read_grid)");
        uttest::expect_report_at_end(uttest::without_dir(f.messages(), f.dir), expected, c.text);
    }
}

TEST(TsrfReadCtl, ControlLinesAndTheCanopyGroups) {
    uttest::SurfaceFiles f;
    std::string text = "4 3 5\n2\n  10 58 1.0e6\n5 5 10 0\n0.5 600.0 -999 -999\n";
    for (int line = 6; line <= 25; ++line) {
        text += "anything\n";
    }
    text += "0.029 1005.0\n0.018 1850.0\n&JMK_HTRANS UNITH=1 /\n";
    f.open_control(text);
    ut::TsrfContext ctx;
    ctx.log = {f.log_unit, f.msg_unit};
    ut::SurfaceModel m;
    int iters = 0;
    int itere = 0;
    int ierr = -1;
    ut::tsrf_read_ctl(ctx, m, f.ctl_unit, iters, itere, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(iters, 10);
    EXPECT_EQ(itere, 58);
    double dt = 0.0;
    ut::tsrf_get_dt(m, dt);
    EXPECT_EQ(dt, 600.0);
    EXPECT_EQ(m.ht.jmk_wmair, 0.029);
    EXPECT_EQ(m.ht.jmk_wmvap, 0.018);
    EXPECT_EQ(m.ht.UNITH, 1);
    EXPECT_EQ(f.log().front(), "&JMK_HTRANS");
}

} // namespace
