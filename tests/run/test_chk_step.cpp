// The guards of the time loop: the floor of the step size and the scan of the fluid cells for
// values that are not finite.
#include "run/k3d_chk_step.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

class ChkDelt : public uttest::LogFileTest {};

// The floor follows the largest step the run has taken: a step below 1e-6 of it, or one that
// is not a positive finite number (also the first), ends the run naming the step, its size
// and what set it; a step at the floor or above passes and the largest step follows it. No
// upper bound of the user's enters: the first step of a run, whatever its size, is the
// reference.
TEST_F(ChkDelt, CollapsingStepEndsTheRun) {
    const struct {
        double largest; // largest step before this one (0: the first step of the run)
        double dt;
        ut::DeltSetBy set_by;
        double largest_after;
        Lines report;
    } cases[] = {
        {0.0, 0.156, {{3, 1, 2}, false}, 0.156, {}},
        {0.0, 1.0e-200, {{3, 1, 2}, false}, 1.0e-200, {}},
        {1.0, 2.0e-6, {{3, 1, 2}, false}, 1.0, {}},
        {1.0, 1.0e-6, {{3, 1, 2}, false}, 1.0, {}},
        {1.0, 3.0, {{3, 1, 2}, false}, 3.0, {}},
        {1.0,
         2.7e-70,
         {{3, 1, 2}, false},
         1.0,
         {" ### error : time step below its floor (k3d_chk_delt)", " iter,delta-t =  177 2.7E-70",
          " floor :  1.0E-06 * largest step =  1.0E-06", " set by cell i,j,k =  3 1 2",
          " (k3d_chk_delt)"}},
        {1.0,
         nan,
         {{0, 0, 0}, false},
         1.0,
         {" ### error : time step below its floor (k3d_chk_delt)", " iter,delta-t =  177 NaN",
          " floor :  1.0E-06 * largest step =  1.0E-06", " set by cell i,j,k =  0 0 0",
          " (k3d_chk_delt)"}},
        {0.0,
         0.0,
         {{0, 0, 0}, false},
         0.0,
         {" ### error : time step below its floor (k3d_chk_delt)", " iter,delta-t =  177 0.0",
          " floor :  1.0E-06 * largest step =  0.0", " set by cell i,j,k =  0 0 0",
          " (k3d_chk_delt)"}},
        {0.0,
         inf,
         {{0, 0, 0}, false},
         0.0,
         {" ### error : time step below its floor (k3d_chk_delt)", " iter,delta-t =  177 Infinity",
          " floor :  1.0E-06 * largest step =  0.0", " set by cell i,j,k =  0 0 0",
          " (k3d_chk_delt)"}},
        {4.0,
         2.0e-6,
         {{3, 1, 2}, true},
         4.0,
         {" ### error : time step below its floor (k3d_chk_delt)", " iter,delta-t =  177 2.0E-06",
          " floor :  1.0E-06 * largest step =  4.0E-06", " set by the solid conduction",
          " (k3d_chk_delt)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "largest " << c.largest << ", step " << c.dt);
        SetUp();
        int ierr = -1;
        double largest = c.largest;
        ut::k3d_chk_delt(log_unit, 177, c.dt, largest, c.set_by, ierr);
        EXPECT_EQ(ierr, c.report.empty() ? 0 : 1);
        EXPECT_EQ(largest, c.largest_after);
        EXPECT_EQ(log_lines(), c.report);
    }
}

// A run whose step falls step after step by a factor 10 is stopped at the step that lies
// below 1e-6 of its largest step, not only at a sudden fall.
TEST_F(ChkDelt, GradualCollapseIsCaught) {
    double largest = 0.0;
    double dt = 2.0;
    int ierr = 0;
    int iter = 0;
    while (ierr == 0 && iter < 20) {
        ++iter;
        ut::k3d_chk_delt(log_unit, iter, dt, largest, {}, ierr);
        dt /= 10.0;
    }
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(iter, 8); // 2e-7 < 1e-6 * 2
    EXPECT_EQ(largest, 2.0);
}

// Fields of a 3 x 2 x 2 block (one cell in y when asked) whose cell (2, 2, 1) is not fluid.
class ChkFinite : public uttest::LogFileTest {
protected:
    void make(ut::BlockExtents b) {
        blk = b;
        const auto box = blk.extended_box();
        for (ut::Array<double, 3>* q : {&ru, &rv, &rw, &t, &pr}) {
            q->resize(box, 1.0);
        }
        ak.resize(blk.extended_box(3), 0.5);
        ys.resize(blk.extended_box(2), 0.5);
        tsld.resize(box, 290.0);
        iobs.resize(box, 0);
        for (int k = 1; k <= blk.mz; ++k) {
            for (int j = 1; j <= blk.my; ++j) {
                for (int i = 1; i <= blk.mx; ++i) {
                    iobs(i, j, k) = 1;
                }
            }
        }
        if (blk.my >= 2) {
            iobs(2, 2, 1) = 0;
        }
    }
    // With `ns` species (the first ns components of ys), k and epsilon when with_ke, the solid
    // temperature when with_solid.
    int check(bool with_ke, bool with_solid = false, int ns = 2) {
        int ierr = -1;
        const ut::Array<double, 4> ys_run = component_copy(ns);
        ut::k3d_chk_finite(log_unit, 12, blk, iobs.cview(), ru.cview(), rv.cview(), rw.cview(),
                           t.cview(), pr.cview(), ys_run.cview(),
                           with_ke ? ak.cview() : ut::View<const double, 4>{},
                           with_solid ? tsld.cview() : ut::View<const double, 3>{}, pd, ierr);
        return ierr;
    }
    // The first n components of ys, as the flow run holds them for n species.
    ut::Array<double, 4> component_copy(int n) const {
        ut::Array<double, 4> a(blk.extended_box(n), 0.0);
        for (int c = 1; c <= n; ++c) {
            const auto from = ut::component(ys.cview(), c).flat();
            const auto to = ut::component(a.view(), c).flat();
            std::copy(from.begin(), from.end(), to.begin());
        }
        return a;
    }
    static Lines report(const char* field, const char* ijk, const char* value) {
        return {" ### error : field not finite (k3d_chk_finite)",
                " iter =  12",
                std::string(" field = ") + field,
                std::string(" i,j,k =  ") + ijk,
                std::string(" value =  ") + value,
                " (k3d_chk_finite)"};
    }

public:
    ut::BlockExtents blk{3, 2, 2, 2, 2, 2};
    ut::Array<double, 3> ru, rv, rw, t, pr;
    ut::Array<double, 4> ak, ys;
    ut::Array<double, 3> tsld;
    ut::Array<int, 3> iobs;
    ut::ProcessData pd{0, 1, 3, 2, 2, 1, 1, 1};
};

TEST_F(ChkFinite, FirstValueNotFiniteOfAFluidCellEndsTheRun) {
    const struct {
        const char* what;
        ut::BlockExtents blk;
        bool with_ke;
        std::function<void(ChkFinite&)> spoil;
        Lines report;
    } cases[] = {
        {"finite fields", {3, 2, 2, 2, 2, 2}, true, [](ChkFinite&) {}, {}},
        {"NaN in a y momentum",
         {3, 2, 2, 2, 2, 2},
         false,
         [](ChkFinite& f) { f.rv(3, 1, 2) = nan; },
         report("rv", "3 1 2", "NaN")},
        {"infinite temperature",
         {3, 2, 2, 2, 2, 2},
         false,
         [](ChkFinite& f) { f.t(1, 2, 2) = -inf; },
         report("t", "1 2 2", "-Infinity")},
        {"the first in the order k, j, i",
         {3, 2, 2, 2, 2, 2},
         false,
         [](ChkFinite& f) {
             f.pr(1, 1, 2) = nan;
             f.rw(3, 2, 1) = inf;
         },
         report("rw", "3 2 1", "Infinity")},
        {"a non-fluid cell is passed over",
         {3, 2, 2, 2, 2, 2},
         true,
         [](ChkFinite& f) {
             f.t(2, 2, 1) = nan;
             f.ak(2, 2, 1, 2) = nan;
         },
         {}},
        {"epsilon with the model",
         {3, 2, 2, 2, 2, 2},
         true,
         [](ChkFinite& f) { f.ak(1, 1, 1, 2) = nan; },
         report("eps", "1 1 1", "NaN")},
        {"epsilon without the model",
         {3, 2, 2, 2, 2, 2},
         false,
         [](ChkFinite& f) { f.ak(1, 1, 1, 2) = nan; },
         {}},
        {"ghost values are not looked at",
         {3, 2, 2, 2, 2, 2},
         false,
         [](ChkFinite& f) { f.t(0, 1, 1) = nan; },
         {}},
        {"one cell in y: its one face",
         {3, 1, 2, 2, 0, 2},
         false,
         [](ChkFinite& f) { f.rv(2, 1, 1) = nan; },
         report("rv", "2 1 1", "NaN")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        make(c.blk);
        c.spoil(*this);
        EXPECT_EQ(check(c.with_ke), c.report.empty() ? 0 : 1);
        EXPECT_EQ(log_lines(), c.report);
    }
}

// The mass fractions of the fluid cells and, with the solid conduction on, the solid
// temperature of every interior cell (the values a restart dump keeps) are scanned too.
TEST_F(ChkFinite, MassFractionsAndSolidTemperatureAreScanned) {
    const struct {
        const char* what;
        bool with_solid;
        int ns;
        std::function<void(ChkFinite&)> spoil;
        Lines report;
    } cases[] = {
        {"finite fields", true, 2, [](ChkFinite&) {}, {}},
        {"NaN humidity", false, 2, [](ChkFinite& f) { f.ys(3, 1, 2, 2) = nan; },
         report("ys(2)", "3 1 2", "NaN")},
        {"the first species", false, 1, [](ChkFinite& f) { f.ys(1, 2, 1, 1) = inf; },
         report("ys(1)", "1 2 1", "Infinity")},
        {"a species the run does not carry",
         false,
         1,
         [](ChkFinite& f) { f.ys(1, 2, 1, 2) = inf; },
         {}},
        {"the mass fraction of a non-fluid cell",
         false,
         2,
         [](ChkFinite& f) { f.ys(2, 2, 1, 1) = nan; },
         {}},
        {"a solid temperature of a non-fluid cell", true, 2,
         [](ChkFinite& f) { f.tsld(2, 2, 1) = inf; }, report("tsld", "2 2 1", "Infinity")},
        {"a solid temperature of a fluid cell", true, 2,
         [](ChkFinite& f) { f.tsld(3, 2, 2) = nan; }, report("tsld", "3 2 2", "NaN")},
        {"the solid temperature without the model",
         false,
         2,
         [](ChkFinite& f) { f.tsld(2, 2, 1) = nan; },
         {}},
        {"a ghost solid temperature", true, 2, [](ChkFinite& f) { f.tsld(4, 1, 1) = nan; }, {}},
        {"a cell's fluid fields before its solid temperature", true, 2,
         [](ChkFinite& f) {
             f.tsld(1, 1, 2) = nan;
             f.ys(1, 1, 2, 1) = -inf;
         },
         report("ys(1)", "1 1 2", "-Infinity")},
        {"the order k, j, i over both", true, 2,
         [](ChkFinite& f) {
             f.ys(1, 1, 2, 2) = nan;
             f.tsld(3, 1, 1) = inf;
         },
         report("tsld", "3 1 1", "Infinity")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        make({3, 2, 2, 2, 2, 2});
        c.spoil(*this);
        EXPECT_EQ(check(false, c.with_solid, c.ns), c.report.empty() ? 0 : 1);
        EXPECT_EQ(log_lines(), c.report);
    }
}

class ChkMonitor : public uttest::LogFileTest {};

// The values of the monitor lines: the first that is not finite, in the order of the lines,
// ends the run naming the step, the value and its cell; a squared speed is named by its root.
TEST_F(ChkMonitor, FirstMonitorValueNotFiniteEndsTheRun) {
    const auto report = [](const char* name, const char* ijk, const char* value) {
        return Lines{" ### error : monitor value not finite (k3d_chk_monitor)",
                     " iter =  12",
                     std::string(" monitor = ") + name,
                     std::string(" i,j,k =  ") + ijk,
                     std::string(" value =  ") + value,
                     " (k3d_chk_monitor)"};
    };
    const struct {
        const char* what;
        std::function<void(ut::MonitorData&)> spoil;
        Lines report;
    } cases[] = {
        {"finite values", [](ut::MonitorData&) {}, {}},
        {"no fluid cell: the starting values",
         [](ut::MonitorData& m) {
             m.qmax = {-1.0, {0, 0, 0}};
             m.tmin = {1.0e16, {0, 0, 0}};
         },
         {}},
        {"a squared speed that overflows", [](ut::MonitorData& m) { m.qmax.value = inf; },
         report("max. vel.", "4 1 2", "Infinity")},
        {"an eddy viscosity not a number, before the speed at its cell",
         [](ut::MonitorData& m) {
             m.mutmax.value = nan;
             m.qmut = inf;
         },
         report("max. mut", "2 3 1", "NaN")},
        {"epsilon at the cell of the largest eddy viscosity",
         [](ut::MonitorData& m) { m.aemut = -inf; }, report("e at max. mut", "2 3 1", "-Infinity")},
        {"the smallest temperature", [](ut::MonitorData& m) { m.tmin.value = -inf; },
         report("min. temp.", "1 1 1", "-Infinity")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ut::MonitorData m;
        m.qmax = {4.0, {4, 1, 2}};
        m.tmax = {301.0, {3, 2, 2}};
        m.tmin = {299.0, {1, 1, 1}};
        m.mutmax = {0.5, {2, 3, 1}};
        m.akmut = 0.1;
        m.aemut = 0.01;
        m.qmut = 1.0;
        c.spoil(m);
        int ierr = -1;
        ut::k3d_chk_monitor(log_unit, 12, m, ierr);
        EXPECT_EQ(ierr, c.report.empty() ? 0 : 1);
        EXPECT_EQ(log_lines(), c.report);
    }
}

} // namespace
