#include "transport/k3d_cldelt.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using uttest::FlowBox;

struct Switches {
    int lvisc, ldift, ldifk;
};

double time_step(const FlowBox& b, int intstp, double dtsafe, double dtmax, Switches sw) {
    ut::RunControl rc;
    rc.dtlim(1, 0) = dtsafe;
    rc.dtlim(2, 0) = dtmax;
    // The pairs of the other kinds must not be taken.
    for (int kind = 1; kind <= 5; ++kind) {
        rc.dtlim(1, kind) = 100.0 * dtsafe;
        rc.dtlim(2, kind) = 100.0 * dtmax;
    }
    rc.lvisc = sw.lvisc;
    rc.ldift = sw.ldift;
    rc.ldifk = sw.ldifk;
    double dt = -1.0;
    ut::k3d_cldelt(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, intstp, b.xgrd.cview(),
                   b.ygrd.cview(), b.zgrd.cview(), b.r.cview(), b.ru.cview(), b.rv.cview(),
                   b.rw.cview(), b.amu.cview(), b.rmut.cview(), b.iobs.cview(), dt, rc,
                   b.gmx.cview(), b.gmy.cview(), b.gmz.cview(), ut::ProcessData{});
    return dt;
}

void set_density(FlowBox& b, double rho) {
    auto now = ut::component(b.r.view(), 1).flat();
    std::fill(now.begin(), now.end(), rho);
}

struct Case {
    std::string what;
    int mx, my, mz;
    std::function<void(FlowBox&)> setup;
    int intstp;
    Switches sw;
    double dtsafe, dtmax;
    double expected;
};

const Switches all_off{0, 0, 0};
const Switches visc_on{1, 0, 0};

const Case cases[] = {
    // Advection: S = |ru| / (dx r) = 2.4 / (0.5 * 1.2) = 4.
    {"advection x", 3, 2, 4,
     [](FlowBox& b) {
         FlowBox::set_widths(b.xgrd, [](int) { return 0.5; });
         set_density(b, 1.2);
         b.ru.fill(2.4);
     },
     1, all_off, 0.5, 10.0, 0.5 / 4.0},
    // The larger flux of the two faces counts, by magnitude: face 0 of cell 1 carries -3.6.
    {"advection, larger face", 3, 2, 2,
     [](FlowBox& b) {
         b.ru.fill(1.2);
         for (int k = b.box()[2].lo; k <= b.box()[2].hi; ++k) {
             for (int j = b.box()[1].lo; j <= b.box()[1].hi; ++j) {
                 b.ru(0, j, k) = -3.6;
             }
         }
     },
     1, all_off, 0.9, 10.0, 0.9 / 3.6},
    // The three directions add up, each over its own width, weighted by the face fractions.
    {"advection xyz with fractions", 2, 2, 2,
     [](FlowBox& b) {
         FlowBox::set_widths(b.ygrd, [](int) { return 2.0; });
         FlowBox::set_widths(b.zgrd, [](int) { return 0.25; });
         b.ru.fill(1.0);
         b.rv.fill(-2.0);
         b.rw.fill(0.5);
         b.gmz.fill(0.5);
     },
     1, all_off, 0.6, 10.0, 0.6 / (1.0 + 1.0 + 1.0)},
    // Diffusion: S = 4 (amu + rmut) (1/dx^2 + 1/dy^2 + 1/dz^2) / r = 4 * 0.3 * 3 / 1.2 = 3.
    {"diffusion, lvisc", 2, 3, 2,
     [](FlowBox& b) {
         set_density(b, 1.2);
         b.amu.fill(0.1);
         b.rmut.fill(0.2);
     },
     1, visc_on, 0.6, 10.0, 0.2},
    // Any one switch brings in the momentum viscosities.
    {"diffusion, ldift", 2, 3, 2,
     [](FlowBox& b) {
         set_density(b, 1.2);
         b.amu.fill(0.1);
         b.rmut.fill(0.2);
     },
     1, Switches{0, 1, 0}, 0.6, 10.0, 0.2},
    {"diffusion, ldifk", 2, 3, 2,
     [](FlowBox& b) {
         set_density(b, 1.2);
         b.amu.fill(0.1);
         b.rmut.fill(0.2);
     },
     1, Switches{0, 0, 1}, 0.6, 10.0, 0.2},
    // With every switch off the viscosities do not enter: fluid at rest gives dtmax.
    {"diffusion, switches off", 2, 3, 2,
     [](FlowBox& b) {
         b.amu.fill(0.1);
         b.rmut.fill(0.2);
     },
     1, all_off, 0.6, 10.0, 10.0},
    // Advection and diffusion add: (2 + 4 * 0.25 * 2) / 1 = 4 with two open directions of
    // width 1 and a closed z face fraction.
    {"advection plus diffusion", 2, 2, 2,
     [](FlowBox& b) {
         b.rv.fill(2.0);
         b.amu.fill(0.25);
         b.gmz.fill(0.0);
     },
     1, visc_on, 0.8, 10.0, 0.2},
    // Capped by dtmax.
    {"dtmax, slow flow", 3, 2, 4, [](FlowBox& b) { b.ru.fill(1e-3); }, 1, all_off, 0.5, 2.0, 2.0},
    {"dtmax, rest", 3, 2, 4, [](FlowBox&) {}, 2, visc_on, 0.5, 2.0, 2.0},
    // No fluid cell at all.
    {"dtmax, no fluid", 3, 2, 2,
     [](FlowBox& b) {
         b.iobs.fill(0);
         b.ru.fill(50.0);
     },
     1, visc_on, 0.5, 2.0, 2.0},
    // The implicit operator takes dtmax whatever the flow.
    {"implicit", 3, 2, 4, [](FlowBox& b) { b.ru.fill(50.0); }, -1, visc_on, 0.5, 2.0, 2.0},
    // One cell in x: its face flux counts once (both faces are face 1), no viscous x part:
    // S = (3 / 0.5 + 4 * 0.5 * (1 + 1)) / 2 = 5.
    {"one cell in x", 1, 3, 2,
     [](FlowBox& b) {
         FlowBox::set_widths(b.xgrd, [](int) { return 0.5; });
         set_density(b, 2.0);
         b.ru.fill(3.0);
         b.amu.fill(0.5);
     },
     1, visc_on, 0.5, 10.0, 0.1},
    // One cell in every direction: only advection, S = 1 + 2 + 3 = 6.
    {"single cell", 1, 1, 1,
     [](FlowBox& b) {
         b.ru.fill(1.0);
         b.rv.fill(2.0);
         b.rw.fill(-3.0);
         b.amu.fill(10.0);
     },
     1, visc_on, 0.3, 10.0, 0.05},
    // A cell next to a much finer neighbour takes the neighbour's width in its viscous
    // weight: only cell 2 is fluid, widths 1, 1, 0.1 give 4 * 0.01 / 0.1^2 = 4.
    {"finer neighbour", 3, 1, 1,
     [](FlowBox& b) {
         FlowBox::set_widths(b.xgrd, [](int i) { return i >= 3 ? 0.1 : 1.0; });
         b.iobs.fill(0);
         b.iobs(2, 1, 1) = 1;
         b.amu.fill(0.01);
     },
     1, visc_on, 0.8, 10.0, 0.2},
    // A cell's advective part takes its own width: only cell 2 (width 0.5, between widths 1
    // and 2) is fluid, S = 1 / 0.5 = 2.
    {"own width", 3, 1, 1,
     [](FlowBox& b) {
         FlowBox::set_widths(b.xgrd, [](int i) { return i == 2 ? 0.5 : (i >= 3 ? 2.0 : 1.0); });
         b.iobs.fill(0);
         b.iobs(2, 1, 1) = 1;
         b.ru.fill(1.0);
     },
     1, all_off, 0.8, 10.0, 0.4},
};

TEST(Cldelt, StepFromTheStabilityNumber) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowBox b(c.mx, c.my, c.mz);
        c.setup(b);
        EXPECT_NEAR(time_step(b, c.intstp, c.dtsafe, c.dtmax, c.sw), c.expected,
                    1e-12 * c.expected);
    }
}

// The largest stability number over the fluid cells sets the step; solid cells do not count
// however fast their faces are.
TEST(Cldelt, FastestFluidCellSetsTheStep) {
    FlowBox b(4, 3, 2);
    b.ru(2, 2, 1) = 5.0; // faces of cells 2 and 3
    b.rw(4, 1, 1) = 9.0; // upper face of cell (4, 1, 1), lower face of (4, 1, 2)
    b.iobs(4, 1, 1) = 0;
    b.iobs(4, 1, 2) = 0;
    EXPECT_DOUBLE_EQ(time_step(b, 1, 0.5, 10.0, all_off), 0.1);
    b.iobs(4, 1, 2) = 1;
    EXPECT_DOUBLE_EQ(time_step(b, 1, 0.45, 10.0, all_off), 0.05);
}

} // namespace
