/*
 * Tests the JMK_RADIAT control group and the radiation formulas of jmk_module_radiat. The reading
 * tests use a fixture that runs inputdata on a control file and returns what it writes. They check
 * the defaults, the upper-case echo and the error text for refused values. The remaining tests use
 * fixed small grids and values to check several routines: the per-band optics of cells and boxes,
 * long-wave leaf emission and its temperature slope, the clear-sky direct, diffuse and long-wave
 * formulas, and the two band-share constants.
 */
#include "canopy/core/jmk_module_radiat.hpp"

#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace rad = ut::jmk_module_radiat;
using Lines = std::vector<std::string>;

class JmkRadiatInput : public uttest::ControlTextTest {
protected:
    Lines read(const std::string& text) {
        // The log unit is given for both output units, so echo lines and error lines come back in
        // the single list that run_reader returns.
        return run_reader(text, [&] { rad::inputdata(data, cntl_unit, log_unit, log_unit, ierr); });
    }
    rad::JmkRadiat data;
    // Starts at -1 so that a call which never sets ierr fails both the ierr == 0 and the ierr == 1
    // checks.
    int ierr = -1;
};

TEST_F(JmkRadiatInput, GroupIsReadAndEchoed) {
    // A file that holds only another group writes nothing and leaves every default in place.
    EXPECT_TRUE(read("&JMK_HTRANS /\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.SUN0, 1365.0);
    EXPECT_EQ(data.LOPRAD, 100);
    EXPECT_EQ(data.REPSRD, 1e-10);
    EXPECT_EQ(data.REPSRD2, 1e-4);

    // Lower-case keys are accepted. The echo lists every key in upper case, including the defaults
    // that were not set in the file.
    const Lines log = read("&jmk_radiat sun0=1367.0, loprad=50 /\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.SUN0, 1367.0);
    EXPECT_EQ(data.LOPRAD, 50);
    EXPECT_EQ(log, (Lines{"&JMK_RADIAT", " SUN0=1367.0,", " LOPRAD=50,", " AEPSRD=1.0E-12,",
                          " REPSRD=1.0E-10,", " AEPSRD2=1.0E-12,", " REPSRD2=1.0E-04,", " /"}));
}

// The first failing check, named first with the file, the group's line and the key with its
// value.
TEST_F(JmkRadiatInput, RefusedValues) {
    // Each case holds the group body, the text the error shows after the group name, and the
    // lower-case label line. The first case has two bad keys but only SUN0 is reported.
    const struct {
        std::string group;
        std::string where;
        std::string label;
    } cases[] = {
        {"SUN0=0.0, LOPRAD=0", "SUN0 = 0.0", " sun0 =  0.0"},
        {"LOPRAD=0", "LOPRAD = 0", " loprad = 0"},
        {"AEPSRD=-1.0", "AEPSRD = -1.0", " aepsrd =  -1.0"},
        {"REPSRD=0.0", "REPSRD = 0.0", " repsrd =  0.0"},
        {"AEPSRD2=0.0", "AEPSRD2 = 0.0", " aepsrd2 =  0.0"},
        {"REPSRD2=-2.0", "REPSRD2 = -2.0", " repsrd2 =  -2.0"},
    };
    for (const auto& c : cases) {
        // Resets to the defaults so that each case starts from the same state as the first.
        data = rad::JmkRadiat{};
        const Lines log = read("&JMK_RADIAT " + c.group + " /\n");
        EXPECT_EQ(ierr, 1) << c.group;
        // Asserted rather than expected, because the five-line slice below would run past the
        // start of a shorter log.
        ASSERT_GE(log.size(), 5U);
        EXPECT_EQ(
            Lines(log.end() - 5, log.end()),
            (Lines{" file \"" + (dir / "cntl.dat").string() + "\" line 1: JMK_RADIAT : " + c.where,
                   " ### error : data error", c.label, " it must be > 0",
                   " (jmk_module_radiat)(inputdata)"}))
            << c.group;
    }
    // A value that is not a number gives a read error rather than a data error, with the same
    // trailer line.
    const Lines log = read("&JMK_RADIAT SUN0='x' /\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(log.back(), " (jmk_module_radiat)(inputdata)");
    EXPECT_EQ(log[log.size() - 5], " ### error : read error");
}

// Band optics: intercepted share ext = 1 - transmittance, extinction ext LAD/2 and the
// reflected share of what is intercepted.
TEST(JmkRadiat, BandOpticsOfCellsAndBoxes) {
    // Each band has its intercepted share ext and the reflected share omega of what is
    // intercepted. For example, band 2 intercepts 0.6, of which 0.5 is reflected, so omega is
    // 0.5/0.6.
    const struct {
        int band;
        double ext, omega;
    } bands[] = {{1, 0.9, 0.1 / 0.9}, {2, 0.6, 0.5 / 0.6}, {3, 1.0, 0.1}};
    ut::Array<double, 1> dxs({ut::Extent{1, 3}}), dys({ut::Extent{1, 2}}), dzs({ut::Extent{1, 2}});
    dxs(1) = 1.0, dxs(2) = 2.0, dxs(3) = 3.0;
    dys(1) = 0.5, dys(2) = 0.25;
    dzs(1) = 4.0, dzs(2) = 5.0;
    ut::Array<int, 2> cells({ut::Extent{1, 3}, ut::Extent{1, 2}});
    cells(1, 1) = 3, cells(2, 1) = 1, cells(3, 1) = 2;
    cells(1, 2) = 1, cells(2, 2) = 2, cells(3, 2) = 1;
    ut::Array<double, 1> lad({ut::Extent{1, 2}});
    lad(1) = 2.0, lad(2) = 0.5;
    for (const auto& b : bands) {
        ut::Array<double, 2> size({ut::Extent{1, 3}, ut::Extent{1, 2}}),
            area({ut::Extent{1, 3}, ut::Extent{1, 2}}),
            area_box({ut::Extent{1, 3}, ut::Extent{1, 2}});
        ut::Array<double, 1> coef({ut::Extent{1, 2}}), ratio({ut::Extent{1, 2}}),
            coef_box({ut::Extent{1, 2}}), ratio_box({ut::Extent{1, 2}});
        // size(k,e) is the axis-k width chosen by cells(k,e). Element 1 gets dxs(3)=3, dys(1)=0.5
        // and dzs(2)=5. area(k,e) is the product of the other two widths: area(1,1)=0.5*5=2.5, and
        // for element 2 area(3,2)=1.0*0.25.
        rad::jmk_radiat_swscat(2, b.band, dxs.view(), dys.view(), dzs.view(), cells.view(),
                               lad.view(), size.view(), area.view(), coef.view(), ratio.view());
        EXPECT_EQ(size(1, 1), 3.0);
        EXPECT_EQ(size(2, 1), 0.5);
        EXPECT_EQ(size(3, 1), 5.0);
        EXPECT_EQ(area(1, 1), 2.5);
        EXPECT_EQ(area(2, 1), 15.0);
        EXPECT_EQ(area(3, 1), 1.5);
        EXPECT_EQ(area(3, 2), 0.25);
        for (int e = 1; e <= 2; ++e) {
            // For band 1, element 1: coef = 0.5*0.9*2.0 = 0.9.
            EXPECT_DOUBLE_EQ(coef(e), 0.5 * b.ext * lad(e)) << b.band;
            EXPECT_DOUBLE_EQ(ratio(e), b.omega) << b.band;
        }
        // The box form starts from the widths alone and must give exactly the same areas,
        // coefficients and ratios as the cell form.
        rad::jmk_radiat_swscat_box(2, b.band, size.view(), lad.view(), area_box.view(),
                                   coef_box.view(), ratio_box.view());
        for (int e = 1; e <= 2; ++e) {
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(area_box(k, e), area(k, e));
            }
            EXPECT_EQ(coef_box(e), coef(e));
            EXPECT_EQ(ratio_box(e), ratio(e));
        }
    }
}

// Leaves emit eps sigma/2 T^4 per unit leaf area in each direction; the slope is the
// temperature derivative of the emission.
TEST(JmkRadiat, LongWaveEmission) {
    ut::Array<double, 1> lad({ut::Extent{1, 2}}), temp({ut::Extent{1, 2}}),
        emit({ut::Extent{1, 2}}), demit({ut::Extent{1, 2}});
    lad(1) = 2.0, lad(2) = 0.0;
    temp(1) = 300.0, temp(2) = 300.0;
    // Band 3 is a long-wave band. Element 2 has no leaf area, so it emits nothing.
    rad::jmk_radiat_lwemit(2, 3, lad.view(), temp.view(), emit.view(), demit.view());
    const double sigma = 5.6704e-8;
    EXPECT_DOUBLE_EQ(emit(1), 2.0 * 0.9 * 0.5 * sigma * std::pow(300.0, 4));
    EXPECT_EQ(emit(2), 0.0);
    // The copies keep emit and demit at 300 K for the finite-difference check below.
    ut::Array<double, 1> up = temp, emit_up = emit, slope = demit;
    up(1) = 300.01;
    rad::jmk_radiat_lwemit(1, 3, lad.view(), up.view(), emit_up.view(), slope.view());
    // A 0.01 K forward difference must match the analytic slope to within 1e-4 relative.
    EXPECT_NEAR((emit_up(1) - emit(1)) / 0.01, demit(1), 1e-4 * demit(1));
    // Band 1 overwrites emit(1) and demit(1) with zeros.
    rad::jmk_radiat_lwemit(1, 1, lad.view(), temp.view(), emit.view(), demit.view());
    EXPECT_EQ(emit(1), 0.0); // solar band: no emission
    EXPECT_EQ(demit(1), 0.0);
}

// Clear sky at the zenith and lower suns (sin h = 1, 0.5, 0.2) with transmittance 0.7.
TEST(JmkRadiat, SkyFormulas) {
    // Default SUN0 is 1365, so at the zenith the direct beam is 1365*0.7 = 955.5.
    const rad::JmkRadiat data;
    const struct {
        double sin_h, direct, diffuse, tol;
    } cases[] = {
        {1.0, 955.5, 136.56, 5e-3}, {0.5, 668.85, 116.076, 5e-4}, {0.2, 229.416, 75.739, 5e-4}};
    for (const auto& c : cases) {
        const double h = c.sin_h == 1.0 ? std::numbers::pi / 2.0 : std::asin(c.sin_h);
        EXPECT_NEAR(rad::jmk_radiat_bouguer(data, h, 0.7), c.direct, c.tol);
        EXPECT_NEAR(rad::jmk_radiat_berlage(data, h, 0.7), c.diffuse, c.tol);
    }
    // A sun at or below the horizon, or only 1e-20 above it, gives no direct or diffuse light.
    for (double h : {0.0, 1e-20, -0.3}) {
        EXPECT_EQ(rad::jmk_radiat_bouguer(data, h, 0.7), 0.0) << h;
        EXPECT_EQ(rad::jmk_radiat_berlage(data, h, 0.7), 0.0) << h;
    }
    rad::JmkRadiat brighter;
    brighter.SUN0 = 1400.0;
    // At the zenith the direct beam is SUN0 times the transmittance: 1400*0.5 = 700.
    EXPECT_DOUBLE_EQ(rad::jmk_radiat_bouguer(brighter, std::numbers::pi / 2.0, 0.5), 700.0);

    EXPECT_NEAR(rad::jmk_radiat_brunt(293.15, 1500.0), 327.03, 5e-3);
    // With a second argument of zero, the sky emits 2.9826304e-8 T^4. That constant is 0.526 times
    // the 5.6704e-8 used in the emission test.
    EXPECT_DOUBLE_EQ(rad::jmk_radiat_brunt(280.0, 0.0), 2.9826304e-8 * std::pow(280.0, 4));
}

TEST(JmkRadiat, BandShares) {
    // Compared exactly, so the constants must hold these values without rounding.
    EXPECT_EQ(rad::jmk_sunshare, 0.425);
    EXPECT_EQ(rad::jmk_skyshare, 0.7);
}

} // namespace
