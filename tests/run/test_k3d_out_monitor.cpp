/*
 * Tests the run monitor: each test builds a small block's fields, runs the monitor once or more
 * and checks the five lines it writes to the log and the results it keeps in the MonitorData.
 * Those results are the extremes of speed, temperature and eddy viscosity with their cells, and
 * the cell velocities uc, vc and wc. The log must be open before a run, and log_lines closes it,
 * so it is read only after the last run. Cells in the log are global: local index plus the block
 * start minus 1.
 */
#include "run/k3d_out_monitor.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using Cell = std::array<int, 3>;

// Builds the expected extreme line: a 12-character label, the value in 25 columns with 17 digits
// and three 10-column indices, 67 characters in all.
std::string extreme_line(const std::string& text, double v, const Cell& c) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%25.17E%10d%10d%10d", text.c_str(), v, c[0], c[1], c[2]);
    return buf;
}

// The 12-character label and three 25-column values give the 87 characters checked for the k & e
// line.
std::string kev_line(double k, double e, double v) {
    char buf[200];
    std::snprintf(buf, sizeof buf, " k & e & v =%25.17E%25.17E%25.17E", k, e, v);
    return buf;
}

// The fields of one small grid, every interior cell fluid, open faces, density 1, still air
// at 300 K; the ghosts and the second density level hold values that would show if used.
struct MonitorGrid {
    ut::BlockExtents blk;
    ut::Array<int, 3> iobs;
    ut::Array<double, 4> r;
    ut::Array<double, 3> t, ru, rv, rw, rmut, gmx, gmy, gmz;
    ut::Array<double, 4> ak;

    explicit MonitorGrid(ut::BlockExtents blk_) : blk(blk_) {
        const auto [mx, my, mz, ngx, ngy, ngz] = blk;
        const auto box = blk.extended_box();
        iobs.resize(box, 1);
        r.resize(blk.extended_box(2), 1.0);
        t.resize(box, 1.0e9);
        rmut.resize(box, 1.0e9);
        ak.resize(blk.extended_box(3), 0.0);
        for (auto* f : {&ru, &rv, &rw}) {
            f->resize(box, 0.0);
        }
        for (auto* f : {&gmx, &gmy, &gmz}) {
            f->resize(box, 1.0);
        }
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    r(i, j, k, 2) = 1.0e-9;
                    t(i, j, k) = 300.0;
                    rmut(i, j, k) = 1.0e-5;
                }
            }
        }
    }

    // The same MonitorData is passed on every call, so its work arrays and results carry over
    // between runs.
    void run(ut::MonitorData& md, const ut::ProcessData& pd, const ut::LogUnits& log) const {
        ut::k3d_out_monitor(md, blk, iobs.cview(), r.cview(), t.cview(), ru.cview(), rv.cview(),
                            rw.cview(), ak.cview(), rmut.cview(), gmx.cview(), gmy.cview(),
                            gmz.cview(), pd, log);
    }
};

class Monitor : public ::testing::Test {
protected:
    static constexpr int log_unit = 33;

    void SetUp() override {
        std::string why;
        ASSERT_EQ(ut::io().open(log_unit,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened)
            << why;
    }
    void TearDown() override { ut::io().close_all(); }

    // Closing the unit puts the buffered lines on disk before they are read; a run after this
    // would find no log open.
    std::vector<std::string> log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::ProcessData pd{};
    // Both log units are the one file, so every line of the monitor lands in it.
    ut::LogUnits log{log_unit, log_unit};
    ut::MonitorData md;
};

TEST_F(Monitor, FiveLinesWithGlobalIndices) {
    // Starts 11, 21 and 31 map local (2,1,2) to global (12,21,32).
    MonitorGrid g(ut::BlockExtents{3, 2, 2, 2, 2, 2});
    // Fastest cell (2,1,2): u = (4 + 8)/2 / 0.5 = 12, w = (0 + 10)/2 / 0.5 = 10.
    g.r(2, 1, 2, 1) = 0.5;
    g.ru(1, 1, 2) = 4.0;
    g.ru(2, 1, 2) = 8.0;
    g.rw(2, 1, 2) = 10.0;
    g.t(3, 1, 1) = 301.25;
    g.t(1, 2, 2) = 287.5;
    g.rmut(2, 2, 1) = 0.125;
    g.ak(2, 2, 1, 1) = 0.75;
    g.ak(2, 2, 1, 2) = 0.0625;
    // A third level of ak is never shown; the k & e line takes levels 1 and 2.
    g.ak(2, 2, 1, 3) = 99.0;
    // This is the upper y face of (2,1,1) and the lower one of (2,2,1): each mean is (3 + 0) / 2 /
    // 1 = 1.5.
    g.rv(2, 1, 1) = 3.0; // v = 1.5 in cells (2,1,1) and (2,2,1)
    pd.ista = 11;
    pd.jsta = 21;
    pd.ksta = 31;
    g.run(md, pd, log);

    // The fastest cell's squared speed is 144 + 100; its x neighbours see u = 2 and 4.
    const double vmax = std::sqrt(244.0);
    const std::vector<std::string> expected{
        extreme_line("max. vel.  =", vmax, {12, 21, 32}),
        extreme_line("max. temp. =", 301.25, {13, 21, 31}),
        extreme_line("min. temp. =", 287.5, {11, 22, 32}),
        extreme_line("max. mut   =", 0.125, {12, 22, 31}),
        kev_line(0.75, 0.0625, 1.5),
    };
    EXPECT_EQ(log_lines(), expected);
    // The squared speed is kept; the line prints its root. qmut is the squared speed at the
    // eddy-viscosity cell (2,2,1): 1.5 squared is 2.25.
    EXPECT_EQ(md.qmax.value, 244.0);
    EXPECT_EQ(md.qmut, 2.25);
    for (const auto& line : expected) {
        EXPECT_EQ(line.size(), line.find(" k & e") == 0 ? 87u : 67u);
    }
}

TEST_F(Monitor, NonFluidCellsNeverGiveAnExtreme) {
    MonitorGrid g(ut::BlockExtents{3, 2, 2, 2, 2, 2});
    // Flags 0 and -1 both exclude a cell; the second pass also reuses the MonitorData.
    for (const int flag : {0, -1}) {
        g.iobs(2, 2, 2) = flag;
        g.r(2, 2, 2, 1) = 1.0e-12; // would make it the fastest cell by far
        g.t(2, 2, 2) = 5000.0;
        g.rmut(2, 2, 2) = 1.0e3;
        g.iobs(1, 1, 1) = flag;
        g.t(1, 1, 1) = 1.0;
        g.ru(2, 2, 2) = 1.0e-3;
        g.t(3, 2, 1) = 310.0;
        g.t(3, 1, 2) = 290.0;
        g.rmut(1, 2, 2) = 0.5;
        g.run(md, pd, log);
        // Cell (3,2,2) sees the face flux of its lower x face: u = 1e-3/2.
        EXPECT_DOUBLE_EQ(md.qmax.value, 0.25e-6);
        EXPECT_EQ(md.qmax.cell, (Cell{3, 2, 2}));
        EXPECT_EQ(md.tmax.cell, (Cell{3, 2, 1}));
        EXPECT_EQ(md.tmin.cell, (Cell{3, 1, 2}));
        EXPECT_EQ(md.mutmax.cell, (Cell{1, 2, 2}));
        EXPECT_EQ(md.mutmax.value, 0.5);
    }
}

// A value that is not a number is shown, at the first cell that holds one, instead of being
// passed over by every comparison: a run going wrong shows in the monitor.
TEST_F(Monitor, NotANumberIsShownAtItsFirstCell) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MonitorGrid g(ut::BlockExtents{3, 2, 2, 2, 2, 2});
    g.t(3, 1, 1) = 301.25;
    // In k-j-i order (1,2,1) comes before (2,2,2), so it is the cell shown for both the maximum
    // and the minimum temperature.
    g.t(1, 2, 1) = nan;
    g.t(2, 2, 2) = nan;
    g.t(3, 2, 2) = 280.0;
    // Of the two cells this face feeds, (2,1,2) comes first in order.
    g.ru(2, 1, 2) = nan; // the x speed of cells (2, 1, 2) and (3, 1, 2)
    g.rmut(3, 2, 1) = 0.5;
    // The NaN at (1,1,2) wins over the finite 0.5 met earlier at (3,2,1). The k & e line then
    // takes ak and v from (1,1,2), where v is 0.
    g.rmut(1, 1, 2) = nan;
    g.ak(1, 1, 2, 1) = 0.75;
    g.ak(1, 1, 2, 2) = 0.0625;
    g.run(md, pd, log);
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{
                  "max. vel.  =                      NaN         2         1         2",
                  "max. temp. =                      NaN         1         2         1",
                  "min. temp. =                      NaN         1         2         1",
                  "max. mut   =                      NaN         1         1         2",
                  kev_line(0.75, 0.0625, 0.0)}));
}

// Each case puts equal values in two cells; only the first in k-j-i order may be taken, so a later
// equal value never replaces it.
TEST_F(Monitor, TiesGoToTheFirstCellInKJIOrder) {
    struct Case {
        Cell first, second;
    };
    const std::vector<Case> cases{
        {{3, 2, 1}, {1, 1, 2}}, // k decides
        {{3, 1, 2}, {1, 2, 2}}, // j decides
        {{1, 2, 1}, {3, 2, 1}}, // i decides
    };
    for (const Case& c : cases) {
        MonitorGrid g(ut::BlockExtents{3, 2, 2, 2, 2, 2});
        for (const Cell& x : {c.first, c.second}) {
            g.t(x[0], x[1], x[2]) = 350.0;
            g.rmut(x[0], x[1], x[2]) = 2.0;
        }
        // Only the first cell gets k = 7, so akmut shows which cell was chosen.
        g.ak(c.first[0], c.first[1], c.first[2], 1) = 7.0;
        g.run(md, pd, log);
        EXPECT_EQ(md.tmax.cell, c.first);
        EXPECT_EQ(md.mutmax.cell, c.first);
        EXPECT_EQ(md.akmut, 7.0);
        // All cells at rest: the first cell carries the zero speed; of the cells left at
        // 300 K the first is the coldest.
        EXPECT_EQ(md.qmax.cell, (Cell{1, 1, 1}));
        EXPECT_EQ(md.tmin.cell, (Cell{1, 1, 1}));
    }
}

TEST_F(Monitor, CellVelocityIsTheOpenAreaWeightedMeanOfTheFaceFluxes) {
    struct Case {
        double glo, ghi, flo, fhi, expected;
    };
    // Density 2 in the cell.
    const std::vector<Case> cases{
        {1.0, 1.0, 2.0, 6.0, 2.0},      // plain mean
        {1.0, 3.0, 4.0, 8.0, 3.5},      // (4 + 24)/4/2
        {0.0, 0.5, 100.0, 6.0, 3.0},    // a closed face does not count
        {0.0, 0.0, 100.0, -50.0, 0.0},  // both faces closed: no flow
        {0.25, 0.25, -3.0, -5.0, -2.0}, // equal fractions cancel
    };
    // Each direction's velocity is (glo*flo + ghi*fhi) / (glo + ghi) / r, 0 when both fractions
    // are 0: for the second case (4 + 24) / 4 / 2 = 3.5.
    for (const Case& c : cases) {
        MonitorGrid g(ut::BlockExtents{3, 3, 3, 2, 2, 2});
        // Only cell (2,2,2) gets density 2 and the case's faces; every neighbour stays at the
        // grid's defaults.
        g.r(2, 2, 2, 1) = 2.0;
        g.gmx(1, 2, 2) = c.glo;
        g.gmx(2, 2, 2) = c.ghi;
        g.ru(1, 2, 2) = c.flo;
        g.ru(2, 2, 2) = c.fhi;
        g.gmy(2, 1, 2) = c.glo;
        g.gmy(2, 2, 2) = c.ghi;
        g.rv(2, 1, 2) = c.flo;
        g.rv(2, 2, 2) = c.fhi;
        g.gmz(2, 2, 1) = c.glo;
        g.gmz(2, 2, 2) = c.ghi;
        g.rw(2, 2, 1) = c.flo;
        g.rw(2, 2, 2) = c.fhi;
        g.run(md, pd, log);
        EXPECT_EQ(md.uc(2, 2, 2), c.expected);
        EXPECT_EQ(md.vc(2, 2, 2), c.expected);
        EXPECT_EQ(md.wc(2, 2, 2), c.expected);
    }
}

TEST_F(Monitor, SingleCellDirectionsUseTheUpperFaceOnly) {
    struct Case {
        int mx, my, mz;
    };
    for (const Case& c : {Case{1, 3, 2}, Case{2, 1, 2}, Case{2, 3, 1}, Case{1, 1, 1}}) {
        // One cell in a direction gets no ghost layers, as the block extents require.
        const int ngx = c.mx == 1 ? 0 : 2;
        const int ngy = c.my == 1 ? 0 : 2;
        const int ngz = c.mz == 1 ? 0 : 2;
        MonitorGrid g(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz});
        for (int k = 1; k <= c.mz; ++k) {
            for (int j = 1; j <= c.my; ++j) {
                for (int i = 1; i <= c.mx; ++i) {
                    g.r(i, j, k, 1) = 2.0;
                    g.gmx(i, j, k) = 0.3;
                    g.gmy(i, j, k) = 0.3;
                    g.gmz(i, j, k) = 0.3;
                    g.ru(i, j, k) = 5.0;
                    g.rv(i, j, k) = 5.0;
                    g.rw(i, j, k) = 5.0;
                }
            }
        }
        // Closing the last cell's faces checks the closed-face rule of the single-cell directions.
        g.gmx(c.mx, c.my, c.mz) = 0.0;
        g.gmy(c.mx, c.my, c.mz) = 0.0;
        g.gmz(c.mx, c.my, c.mz) = 0.0;
        g.run(md, pd, log);
        const std::array<const ut::Array<double, 3>*, 3> vel{&md.uc, &md.vc, &md.wc};
        const std::array<int, 3> ng{ngx, ngy, ngz};
        for (int d = 0; d < 3; ++d) {
            if (ng[d] != 0) {
                continue;
            }
            const auto& v = *vel[static_cast<std::size_t>(d)];
            // Upper face only, both terms: ru/r wherever the face is open; 0 when closed.
            EXPECT_DOUBLE_EQ(v(1, 1, 1), c.mx * c.my * c.mz == 1 ? 0.0 : 2.5) << d;
            EXPECT_EQ(v(c.mx, c.my, c.mz), 0.0) << d;
        }
    }
}

// With every cell non-fluid nothing is compared, and the lines show the starting values: speed 0,
// maximum temperature -1, minimum 1e16, maximum eddy viscosity -1, cells 0 0 0, and a k & e line
// of zeros.
TEST_F(Monitor, WithoutFluidCellsTheStartingValuesStand) {
    MonitorGrid g(ut::BlockExtents{2, 1, 1, 2, 0, 0});
    g.iobs.fill(0);
    g.run(md, pd, log);
    const std::vector<std::string> expected{
        extreme_line("max. vel.  =", 0.0, {0, 0, 0}),
        extreme_line("max. temp. =", -1.0, {0, 0, 0}),
        extreme_line("min. temp. =", 1.0e16, {0, 0, 0}),
        extreme_line("max. mut   =", -1.0, {0, 0, 0}),
        kev_line(0.0, 0.0, 0.0),
    };
    EXPECT_EQ(log_lines(), expected);
}

TEST_F(Monitor, RepeatedCallsReuseTheWorkArraysAndReplaceTheResults) {
    MonitorGrid g(ut::BlockExtents{3, 2, 2, 2, 2, 2});
    g.t(2, 1, 1) = 320.0;
    g.run(md, pd, log);
    // The address of uc after the first run; the second run must keep it, which shows the work
    // arrays are not allocated again.
    const double* work = md.uc.data();
    EXPECT_EQ(md.tmax.cell, (Cell{2, 1, 1}));
    g.t(2, 1, 1) = 300.0;
    g.t(3, 2, 2) = 305.0;
    g.run(md, pd, log);
    EXPECT_EQ(md.uc.data(), work);
    EXPECT_EQ(md.tmax.cell, (Cell{3, 2, 2}));
    EXPECT_EQ(md.tmax.value, 305.0);
    // Five lines a run over two runs: the log is appended to, not replaced.
    EXPECT_EQ(log_lines().size(), 10u);
}

} // namespace
