#include "surface/physics/tsrf_set_tqair.hpp"

#include "common/block_extents.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ut::Extent;
using namespace ut::tsrf_module_patch;
using uttest::Lines;

constexpr int weather_unit = 40;
constexpr int mx = 3, my = 2, mz = 1;    // z has one cell
constexpr int ngx = 2, ngy = 1, ngz = 0; // and so no ghost layer

// Patches: land at (1,1,1), a building face in an obstacle cell (2,1,1), a tree patch at
// (3,1,1), water at (3,2,1) whose x faces are closed.
PatchTable patches() {
    PatchTable t;
    t.mpatch = t.npatch = 4;
    t.type.resize({Extent{1, 4}}, 0);
    t.ptch_ijk_loc.resize({Extent{1, 3}, Extent{1, 4}}, 1);
    const int types[] = {type_land, type_building, type_tree, type_water};
    const int cells[4][3] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {3, 2, 1}};
    for (int p = 1; p <= 4; ++p) {
        t.type(p) = types[p - 1];
        for (int c = 1; c <= 3; ++c) {
            t.ptch_ijk_loc(c, p) = cells[p - 1][c - 1];
        }
    }
    return t;
}

class AirState : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    ut::tsrf_module_calendar::Calendar cal;
    ut::tsrf_module_weather::Weather weather;
    PatchTable patch = patches();
    ut::Array<double, 2> ptch_air{{Extent{1, 4}, Extent{1, 4}}, -1.0};
    ut::Array<double, 2> tree_air;
    ut::TqairWork work;
    ut::TreeAirCanopy canopy;
    ut::Array<int, 2> crowns{{Extent{1, 6}, Extent{1, 2}}, 0};
    ut::ProcessData pd;
    ut::tsrf_module_raddat::ExchangeLists lists;
    ut::tsrf_module_bldcmm::Bldcmm bundles;

    // Flow fields over the extended grid.
    const std::array<Extent, 3> box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    ut::Array<double, 3> r{box, 1.2}, t{box, 0.0}, pr{box, 0.0}, ru{box, 0.0}, rv{box, 2.4},
        rw{box, 0.0}, gmx{box, 1.0}, gmy{box, 1.0}, gmz{box, 1.0};
    ut::Array<double, 4> ys{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.0};

    AirState() {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    t(i, j, k) = 290.0 + i + 10.0 * j;
                    pr(i, j, k) = 1e5 + 100.0 * i;
                    ru(i, j, k) = 1.2 * i;
                    ys(i, j, k, 1) = 0.001 * i;
                    ys(i, j, k, 2) = 0.01 * j;
                }
            }
        }
        t(2, 1, 1) = 5.0; // an obstacle cell
        gmx(2, 2, 1) = gmx(3, 2, 1) = 0.0;
        // Tree 1: canopy-grid columns 1..4 in x and 1..2 in y (NDIV 2), cells (1..2, 1, 1);
        // tree 2 lies beyond the block.
        const int boxes[2][6] = {{1, 4, 1, 2, 1, 1}, {9, 10, 1, 2, 1, 1}};
        for (int n = 1; n <= 2; ++n) {
            for (int c = 1; c <= 6; ++c) {
                crowns(c, n) = boxes[n - 1][c - 1];
            }
        }
        canopy = {true, 2, 2, 2, crowns.cview()};
    }

    ut::FlowAirFields flow(int ns) const {
        return {ns,         r.cview(),  t.cview(),   pr.cview(),  ys.cview(), ru.cview(),
                rv.cview(), rw.cview(), gmx.cview(), gmy.cview(), gmz.cview()};
    }
    int set(int unit, double time, double dt, int lunstdy, const ut::FlowAirFields& f) {
        int ierr = 0;
        ut::tsrf_set_tqair({pd, lists, bundles, msg_unit}, unit, mx, my, mz, time, dt, lunstdy, f,
                           patch, canopy, cal, weather, ptch_air.view(), tree_air, work, ierr);
        return ierr;
    }
    void expect_air(const ut::Array<double, 2>& air, int c, double p, double ta, double q,
                    double u) {
        EXPECT_NEAR(air(1, c), p, 1e-9) << c;
        EXPECT_NEAR(air(2, c), ta, 1e-12) << c;
        EXPECT_NEAR(air(3, c), q, 1e-15) << c;
        EXPECT_NEAR(air(4, c), u, 1e-12) << c;
    }
};

// Weather mode: every patch, tree patches too, and every tree get the weather of the middle of
// the step.
TEST_F(AirState, WeatherModeGivesEveryoneTheWeatherOfMidStep) {
    open_text(weather_unit, "Weather",
              "h T R P SunRad W Jdn Jsh Atm\n1 10 50 1000 1 2 0 0 0\n2 20 50 1000 1 4 0 0 0\n");
    const double start = 86400.0 * 40 + 3600.0;
    ASSERT_EQ(set(weather_unit, start, 1800.0, 0, ut::FlowAirFields{}), 0);
    EXPECT_NEAR(weather.wthr_tair, 12.5 + 273.15, 1e-12);
    for (int p = 1; p <= 4; ++p) {
        expect_air(ptch_air, p, 100000.0, 12.5 + 273.15, weather.wthr_qair, 2.5);
    }
    for (int n = 1; n <= 2; ++n) {
        expect_air(tree_air, n, 100000.0, 12.5 + 273.15, weather.wthr_qair, 2.5);
    }
    EXPECT_GT(weather.wthr_qair, 0.0);
}

// Flow mode: each patch takes its cell's state (the humidity of species 2 of two, of species 1
// of one), an obstacle cell and every tree patch leave the defaults; a cell with both x faces
// closed has no x velocity, and the one-cell z direction no z velocity.
TEST_F(AirState, FlowModeTakesEachPatchsCell) {
    for (const int ns : {2, 1}) {
        SCOPED_TRACE(ns);
        ASSERT_EQ(set(-1, 0.0, 60.0, 1, flow(ns)), 0);
        const double q11 = ns == 2 ? 0.01 : 0.001;
        // Cell (1,1,1): u from the faces 0 and 1 (0 and 1.2), v from faces 0 and 1 (2.4 each).
        expect_air(ptch_air, 1, 1e5 + 100.0, 301.0, q11, std::hypot(0.5, 2.0));
        expect_air(ptch_air, 2, 100000.0, 300.0, 0.0, 0.0);
        expect_air(ptch_air, 3, 100000.0, 300.0, 0.0, 0.0);
        expect_air(ptch_air, 4, 1e5 + 300.0, 313.0, ns == 2 ? 0.02 : 0.003, 2.0);
        // Tree 1 averages its two cells, the obstacle cell included; tree 2 has no cell here.
        expect_air(tree_air, 1, 1e5 + 150.0, (301.0 + 5.0) / 2.0, ns == 2 ? 0.01 : 0.0015,
                   (std::hypot(0.5, 2.0) + std::hypot(1.5, 2.0)) / 2.0);
        expect_air(tree_air, 2, 100000.0, 300.0, 0.0, 0.0);
    }
    // With the canopy off the trees keep the defaults.
    canopy.CALJMK = false;
    ASSERT_EQ(set(-1, 0.0, 60.0, 1, flow(2)), 0);
    expect_air(tree_air, 1, 100000.0, 300.0, 0.0, 0.0);
}

// The crown sums of the trees are summed over the processes through the tree bundle, as the
// building step sums its buildings over the building bundle: in a run of two processes whose
// bundles share no tree, the sum makes the tree bundle current and leaves the crown means as
// they are. With the canopy off there is nothing to sum.
TEST_F(AirState, FlowModeSumsTheCrownsOverTheProcesses) {
    namespace bc = ut::tsrf_module_bldcmm;
    pd.nprocs = 2;
    const std::vector<int> nothing_shared{0};
    for (const int kind : {bc::kind_tree, bc::kind_building}) {
        bc::bldcmm_decode_record(nothing_shared, 0, pd.nprocs, bundles.lists);
        bc::set_bndl(bundles, kind);
    }
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        canopy.CALJMK = on;
        bc::reset_bndl(bundles, bc::kind_building);
        ASSERT_EQ(set(-1, 0.0, 60.0, 1, flow(2)), 0);
        EXPECT_EQ(&bc::current_lists(bundles), &bundles.bndl[on ? 1 : 0]);
        if (on) {
            expect_air(tree_air, 1, 1e5 + 150.0, (301.0 + 5.0) / 2.0, 0.01,
                       (std::hypot(0.5, 2.0) + std::hypot(1.5, 2.0)) / 2.0);
        }
        expect_air(tree_air, 2, 100000.0, 300.0, 0.0, 0.0);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(AirState, FlowModeWithoutHumiditySpeciesIsAnError) {
    EXPECT_EQ(set(-1, 0.0, 60.0, 1, flow(0)), 1);
    EXPECT_EQ(messages(),
              (Lines{"### error : data error", "ns = 0",
                     "it must be >= 1 when the air comes from the flow", "(tsrf_set_tqair)"}));
}

TEST_F(AirState, WeatherFailureEndsTheChain) {
    open_text(weather_unit, "Weather", "h T R P SunRad W Jdn Jsh Atm\n");
    EXPECT_EQ(set(weather_unit, 0.0, 60.0, 0, ut::FlowAirFields{}), 1);
    EXPECT_EQ(uttest::without_dir(messages(), dir),
              (Lines{"file \"Weather\": no data line", "### error : lack of Weather data",
                     "(tsrf_module_weather)(check_data)", "(tsrf_module_weather)(set_weather)",
                     "(tsrf_set_tqair)"}));
}

} // namespace
