/*
 * Tests the fixed-temperature module: the temperature of photovoltaic panel patches from an
 * empirical formula in air temperature, wind and short-wave radiation, the formula's coefficients
 * read from an optional control-file group, and the far-boundary temperature as the area-weighted
 * mean of solved patches. fixtmp starts at -1 for every patch, and only far-boundary patches
 * receive a value.
 */
#include "surface/data/tsrf_module_fixtmp.hpp"

#include "surface/data/tsrf_module_patch.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace {

using namespace ut::tsrf_module_fixtmp;
using ut::Array;
using ut::Extent;

// One panel patch (type 5) with air temperature ta and wind v, next to a land patch.
struct PanelCase {
    // Patch 2 stays type 3 throughout; only patch 1 is turned into a panel.
    Array<int, 1> type{{Extent{1, 2}}, 3};
    // For patch 1, row 2 holds the air temperature and row 4 the wind speed.
    Array<double, 2> air{{Extent{1, 4}, Extent{1, 2}}, 0.0};
    Array<double, 1> rad_sw{{Extent{1, 2}}, 0.0};
    // All nodes start at 290 K, so any write to the land patch would show.
    Array<double, 2> tlyr{{Extent{1, 2}, Extent{0, 3}}, 290.0};

    double panel_temperature(const FixTmp& fx, double ta, double v, double g) {
        type(1) = ut::tsrf_module_patch::type_panel;
        air(2, 1) = ta;
        air(4, 1) = v;
        rad_sw(1) = g;
        calc_temp_pv(2, type.cview(), air.cview(), rad_sw.cview(), fx, tlyr.view());
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(tlyr(1, n), tlyr(1, 0)); // every node
        }
        EXPECT_EQ(tlyr(2, 0), 290.0); // the land patch is not touched
        return tlyr(1, 0);
    }
};

// The cases fit ta - 2 + g/1000 * (AA_PV / (BB_PV * |v|^0.8 + 1) + 2). At v = 0 and g = 1000 this
// is 298 + 53 = 351, and at v = 1 it is 298 + 51/1.37 + 2 = 337.2263. At g = 0 the result of 298
// is raised to the air temperature of 300.
TEST(PanelTemperature, EmpiricalFormula) {
    const FixTmp fx;
    const struct {
        double ta, v, g, t;
    } cases[] = {
        {300.0, 0.0, 1000.0, 351.0},
        {300.0, 1.0, 1000.0, 337.2263},
        {300.0, -1.0, 1000.0, 337.2263}, // the wind counts by its magnitude
        {300.0, 0.0, 0.0, 300.0},        // never colder than the air
        {300.0, 5.0, 500.0, 300.0 - 2.0 + 0.5 * (51.0 / (0.37 * std::pow(5.0, 0.8) + 1.0) + 2.0)},
    };
    for (const auto& c : cases) {
        PanelCase p;
        EXPECT_NEAR(p.panel_temperature(fx, c.ta, c.v, c.g), c.t, 5e-5) << c.v << " " << c.g;
    }
}

// Without the group the defaults 51 and 0.37 stay. The group and key names match in either case,
// and the group is echoed to the log only when it is read.
TEST(PanelTemperature, CoefficientsFromTheControlFile) {
    const struct {
        const char* control;
        double aa, bb;
        bool echo;
    } cases[] = {
        {"no group\n", 51.0, 0.37, false},
        {"&TSRF_FIXTMP AA_PV=40.0 /\n", 40.0, 0.37, true},
        {"&tsrf_fixtmp bb_pv=0.5, aa_pv=45 /\n", 45.0, 0.5, true},
    };
    for (const auto& c : cases) {
        uttest::SurfaceFiles files;
        files.open_control(c.control);
        FixTmp fx;
        int ierr = -1;
        inputdata(files.ctl_unit, files.log_unit, files.msg_unit, fx, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(fx.AA_PV, c.aa);
        EXPECT_EQ(fx.BB_PV, c.bb);
        EXPECT_EQ(files.log().empty(), !c.echo) << c.control;
    }
}

// Three patches: two solved (areas 1 and 3 at 290 K and 310 K), one far boundary.
struct FarBoundaryCase {
    // Patch 3, with area 100 at 1000 K, is not solved, so it must not enter the mean.
    Array<int, 1> type{{Extent{1, 3}}, 3};
    Array<double, 1> area{{Extent{1, 3}}, 1.0};
    Array<int, 1> solve{{Extent{1, 3}}, 0};
    Array<double, 2> tlyr{{Extent{1, 3}, Extent{0, 2}}, 0.0};
    FixTmp fx;

    FarBoundaryCase() {
        uttest::SurfaceFiles files;
        int ierr = -1;
        read_fixtmp(files.msg_unit, 3, fx, ierr);
        EXPECT_EQ(ierr, 0);
        area(2) = 3.0;
        solve(1) = 1;
        solve(2) = 1;
        tlyr(1, 0) = 290.0;
        tlyr(2, 0) = 310.0;
        tlyr(3, 0) = 1000.0;
        area(3) = 100.0;
    }
    void run() { calc_temp_farbd(3, type.cview(), area.cview(), solve.cview(), tlyr.cview(), fx); }
};

TEST(FarBoundaryTemperature, AreaWeightedMeanOfSolvedPatches) {
    FarBoundaryCase c;
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(c.fx.fixtmp(m), -1.0);
    }
    c.type(3) = ut::tsrf_module_patch::type_far_boundary;
    c.run();
    // (1 * 290 + 3 * 310) / 4 = 305.
    EXPECT_EQ(c.fx.fixtmp(3), (290.0 + 3.0 * 310.0) / 4.0);
    EXPECT_EQ(c.fx.fixtmp(1), -1.0);
    EXPECT_EQ(c.fx.fixtmp(2), -1.0);
}

TEST(FarBoundaryTemperature, WithoutFarBoundaryNothingChangesEvenWithoutSolvedPatches) {
    FarBoundaryCase c;
    c.solve.fill(0);
    c.run();
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(c.fx.fixtmp(m), -1.0);
    }
}

// A far boundary with no solved patch has zero total area, so the run stops with exit code 1.
TEST(FarBoundaryTemperatureDeathTest, NoSolvedAreaIsAProgramError) {
    FarBoundaryCase c;
    c.type(3) = ut::tsrf_module_patch::type_far_boundary;
    c.solve.fill(0);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            c.run();
        },
        ::testing::ExitedWithCode(1),
        "^ ### program error -1- \\(tsrf_module_fixtmp\\)\\(calc_temp_farbd\\)\n$");
}

} // namespace
