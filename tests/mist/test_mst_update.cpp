// The tracking step on single parcels in uniform air: settling at the Stokes and drag-law
// terminal velocities, drag relaxation of a jet, the drag, vapour and heat conductances of a
// moving drop, evaporation to the droplet's equilibrium temperature with r^2 falling linearly
// and the d^2-law lifetime (implicit and explicit forms, and the wet-bulb form), the exchange it
// leaves for the air, closed faces and cells, the statuses and counters, and the log lines.
#include "mist/mst_moist_air.hpp"
#include "mist/mst_random.hpp"
#include "mist_air_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstParcel;

constexpr double g = 9.8;
constexpr double rho_w = 1000.0;

// Terminal fall speed of the tracking's drag law, Cd = max(24/Re, 20 Re^-0.7, 10/sqrt(Re)):
// the drag Cd (rho w^2/2) pi r^2 balances the weight less buoyancy (rho_w - rho) 4/3 pi r^3 g.
double drag_law_terminal(double rho, double mu, double r) {
    double lo = 0.0;
    double hi = 100.0;
    for (int n = 0; n < 200; ++n) {
        const double w = 0.5 * (lo + hi);
        const double re = 2.0 * rho * r * w / mu;
        const double cd = std::max({24.0 / re, 20.0 * std::pow(re, -0.7), 10.0 / std::sqrt(re)});
        (cd * w * w * rho / 2.0 * std::numbers::pi * r * r >
                 (rho_w - rho) * 4.0 / 3.0 * std::numbers::pi * r * r * r * g
             ? hi
             : lo) = w;
    }
    return 0.5 * (lo + hi);
}

// The temperature at which a quiescent drop (Nu = Sh = 2) takes from the air by conduction
// the latent heat of its evaporation: lambda (Ta - T) = L rho Dv (qs(T) - qa).
double equilibrium_temperature(const msttest::AirState& a) {
    const double dv = ut::mst_vap_diffus(a.p, a.t);
    double lo = 200.0;
    double hi = a.t;
    for (int n = 0; n < 200; ++n) {
        const double tm = 0.5 * (lo + hi);
        const double f = a.lam * (a.t - tm) - 2.501e6 * a.rho * dv * (ut::mst_qsat(a.p, tm) - a.q);
        (f < 0.0 ? hi : lo) = tm;
    }
    return 0.5 * (lo + hi);
}

// The d^2-law: r^2 of a quiescent drop at temperature td falls at 2 rho Dv (qs(td) - qa)/rho_w.
double d2_rate(const msttest::AirState& a, double td) {
    return 2.0 * a.rho * ut::mst_vap_diffus(a.p, a.t) * (ut::mst_qsat(a.p, td) - a.q) / rho_w;
}

msttest::AirState saturated() {
    msttest::AirState a;
    a.q = ut::mst_qsat(a.p, a.t);
    return a;
}

class Track : public msttest::AirBlock {};

// A 10 um drop in still saturated air: it keeps its size and temperature, falls at the Stokes
// velocity, and its fall over N steps is w N dt within one sub-step; the air takes its weight
// through the drag.
TEST_F(Track, StokesSettling) {
    make_block(1, 1, 60, 0.01, 0.01, 0.005);
    set_air(saturated());
    const double r0 = 1.0e-5;
    const double n_drops = 50.0;
    add_parcel({0.005, 0.005, 0.28}, {0.0, 0.0, 0.0}, r0, air.t, n_drops);
    const double dt = 1.0;
    track(dt);
    ASSERT_EQ(ierr, 0);
    const MstParcel& p = mst.data.parcels(1);
    const double w_stokes = -2.0 / 9.0 * (rho_w - air.rho) * g * r0 * r0 / air.mu;
    EXPECT_NEAR(p.w, w_stokes, 0.02 * std::abs(w_stokes));
    EXPECT_NEAR(p.w, w_stokes, 1e-9 * std::abs(w_stokes)); // the drag law's own Stokes limit
    EXPECT_EQ(p.rad, r0);
    EXPECT_EQ(p.tmp, air.t);
    EXPECT_EQ(p.status, 1);

    const double z1 = p.z;
    const int steps = 10;
    double weight_carried = 0.0;
    for (int s = 0; s < steps; ++s) {
        track(dt);
        ASSERT_EQ(p.status, 1);
        for (int k = 1; k <= blk.mz; ++k) {
            weight_carried += mst.exch.umst(1, 1, k, 3);
        }
    }
    // More than two cells per step: the parcel crosses faces within its steps.
    const double sub_step = dt / (std::round(std::abs(w_stokes) * dt / 0.005) + 1.0);
    EXPECT_NEAR(z1 - p.z, -w_stokes * steps * dt, -w_stokes * sub_step);
    EXPECT_EQ(p.k, cell_of(zg, blk.mz, p.z));
    // The air is pushed down by the weight less buoyancy of the drops it carries.
    const double weight =
        n_drops * 4.0 / 3.0 * std::numbers::pi * r0 * r0 * r0 * (rho_w - air.rho) * g;
    EXPECT_NEAR(weight_carried / steps, -weight, 2e-3 * weight);
}

// Drops of 10 um, 0.25 mm and 0.5 mm radius dropped from rest reach the terminal velocity of
// the drag law; those of 0.5 and 1 mm diameter fall near the speeds measured by Gunn and
// Kinzer (1949), 2.06 and 4.03 m/s.
TEST_F(Track, TerminalVelocityOfTheDragLaw) {
    const struct {
        double r;
        double measured; // 0: none
    } cases[] = {{1.0e-5, 0.0}, {2.5e-4, 2.06}, {5.0e-4, 4.03}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        make_block(1, 1, 100, 0.3, 0.3, 0.3);
        set_air(saturated());
        mst.data.drop = {};
        mst.data.drop.MAX_PARCELS = 100;
        add_parcel({0.15, 0.15, 29.9}, {0.0, 0.0, 0.0}, c.r, air.t);
        for (int s = 0; s < 50; ++s) {
            track(0.1);
        }
        const MstParcel& p = mst.data.parcels(1);
        ASSERT_EQ(p.status, 1);
        const double w = drag_law_terminal(air.rho, air.mu, c.r);
        EXPECT_NEAR(p.w, -w, 1e-4 * w);
        if (c.measured > 0.0) {
            EXPECT_NEAR(w, c.measured, 0.08 * c.measured);
        }
        EXPECT_EQ(p.u, 0.0);
        EXPECT_EQ(p.v, 0.0);
        ut::io().close_all();
    }
}

// A horizontal jet of 10 um drops in still air slows as u0 exp(-t/tau), tau the Stokes
// relaxation time 2/9 rho_w r^2/mu, and comes to rest after a path of u0 tau (within its cell:
// a face crossed splits a sub-step, and the velocity at the face is interpolated linearly).
TEST_F(Track, DragRelaxationOfAJet) {
    make_block(3, 1, 3, 0.01, 0.01, 0.01);
    set_air(saturated());
    const double r0 = 1.0e-5;
    const double u0 = 1.0;
    const double x0 = 0.012;
    add_parcel({x0, 0.005, 0.015}, {u0, 0.0, 0.0}, r0, air.t);
    const double tau = 2.0 / 9.0 * rho_w * r0 * r0 / air.mu;
    const double dt = 2.0e-4;
    const MstParcel& p = mst.data.parcels(1);
    for (int s = 1; s <= 40; ++s) {
        track(dt);
        ASSERT_EQ(p.status, 1);
        EXPECT_NEAR(p.u, u0 * std::exp(-s * dt / tau), 1e-9 * u0) << "step " << s;
    }
    EXPECT_NEAR(p.x - x0, u0 * tau, 0.01 * u0 * tau);
    EXPECT_EQ(p.v, 0.0);
}

// A drop moving through still saturated air at its own temperature, so that it neither
// evaporates nor settles (no gravity): its drag, vapour and heat conductances over one sub-step
// against hand values of the drag coefficient, Cd = max(24/Re, 20 Re^-0.7, 10/Re^(1/2)), one
// drop in each branch, and of the Sherwood and Nusselt numbers with their ventilation terms,
// Sh = 2 + 0.6 Re^(1/2) Sc^(1/3), Nu = 2 + 0.6 Re^(1/2) Pr^(1/3). The fixture's air of 300 K and
// 101325 Pa has Dv = 2.4419325 (300/288)^1.75/101325 = 2.5884655228e-5 m^2/s, Sc = mu/(rho Dv)
// = 0.6077458779 and Pr = 1005 mu/lambda = 0.7096374046.
TEST_F(Track, RatesOfAMovingDrop) {
    const struct {
        double r0; // radius [m]
        double s;  // speed [m/s]
        double re, cd, sh, nu;
    } cases[] = {
        {1.0e-5, 0.5, 0.6356756757, 37.75510204, 2.405206485, 2.426692045}, // Cd = 24/Re
        {5.0e-5, 3.0, 19.07027027, 2.539687036, 4.219407325, 4.337088584},  // Cd = 20 Re^-0.7
        {5.0e-4, 4.0, 254.2702703, 0.6271222472, 10.10412971, 10.53384091}, // Cd = 10/Re^(1/2)
    };
    const double dv = 2.5884655228e-5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r0);
        make_block(1, 1, 1, 1.0, 1.0, 1.0);
        set_air(saturated());
        gravity = {0.0, 0.0, 0.0};
        mst.data.drop.MAX_LOOP = 1;
        const double n = 7.0;
        add_parcel({0.5, 0.5, 0.5}, {c.s, 0.0, 0.0}, c.r0, air.t, n);
        const double dt = 1.0e-3;
        track(dt);
        const MstParcel& p = mst.data.parcels(1);
        ASSERT_EQ(p.rad, c.r0);
        ASSERT_GT(p.toff, 0.0);
        // The conductances of the sub-step per unit conducting length 2 pi n r and unit time.
        const double per = dt / (2.0 * std::numbers::pi * n * c.r0 * p.toff);
        const double f = mst.exch.umst(1, 1, 1, 0) * per; // Cd s rho r / 4
        const double e = mst.exch.ymst(1, 1, 1, 0) * per; // rho Dv Sh
        const double k = mst.exch.tmst(1, 1, 1, 0) * per; // Nu lambda
        EXPECT_NEAR(2.0 * air.rho * c.r0 * c.s / air.mu, c.re, 1e-9 * c.re);
        EXPECT_NEAR(4.0 * f / (c.s * air.rho * c.r0), c.cd, 1e-9 * c.cd);
        EXPECT_NEAR(e / (air.rho * dv), c.sh, 1e-9 * c.sh);
        EXPECT_NEAR(k / air.lam, c.nu, 1e-9 * c.nu);
        ut::io().close_all();
    }
}

// The pressure as one value for every cell moves a parcel and fills the exchange arrays as the
// pressure field filled with that value does, bit for bit.
TEST_F(Track, UniformPressureIsTheFilledField) {
    std::vector<double> parcel[2];
    std::vector<double> exchange[2];
    for (const int uniform : {0, 1}) {
        SCOPED_TRACE(uniform);
        make_block(3, 2, 4, 0.01, 0.01, 0.01);
        set_air(msttest::AirState{}); // dry air of 101325 Pa
        add_parcel({0.005, 0.012, 0.031}, {0.4, -0.2, 0.1}, 2.0e-5, 295.0, 3.0);
        track(0.05, uniform == 1 ? ut::MstAirPressure::uniform(air.p)
                                 : ut::MstAirPressure::field(pr.cview()));
        ASSERT_EQ(ierr, 0);
        const MstParcel& p = mst.data.parcels(1);
        parcel[uniform] = {p.x, p.y, p.z, p.u, p.v, p.w, p.rad, p.tmp, p.toff};
        for (const auto* a : {&mst.exch.tmst, &mst.exch.ymst, &mst.exch.umst}) {
            exchange[uniform].insert(exchange[uniform].end(), a->flat().begin(), a->flat().end());
        }
        ut::io().close_all();
    }
    EXPECT_LT(parcel[0][6], 2.0e-5); // the drop evaporated
    EXPECT_EQ(parcel[1], parcel[0]);
    EXPECT_EQ(exchange[1], exchange[0]);
}

// Evaporation of a quiescent 5 um drop in dry air, injected at the air's temperature: it
// settles at its equilibrium temperature, its r^2 then falls linearly at the d^2-law rate, and
// it lives as long as the d^2-law says (the warm start shortens the life by about 1.4 %).
// The explicit form gives the same life within its sub-step.
TEST_F(Track, EvaporationLifetime) {
    const double r0 = 5.0e-6;
    const msttest::AirState dry;
    const double td = equilibrium_temperature(dry);
    const double rate = d2_rate(dry, td);
    const double rlim = 1.0e-8;
    const double life = (r0 * r0 - rlim * rlim) / rate;
    const double dt = life / 200.0;
    double lives[2] = {0.0, 0.0};
    for (const bool is_explicit : {false, true}) {
        SCOPED_TRACE(is_explicit ? "explicit" : "implicit");
        make_block(1, 1, 1, 0.01, 0.01, 0.01);
        set_air(dry);
        gravity = {0.0, 0.0, 0.0};
        mst.data.drop.RLIM = rlim;
        mst.data.drop.EXPLICIT = is_explicit;
        add_parcel({0.005, 0.005, 0.005}, {0.0, 0.0, 0.0}, r0, dry.t);
        const MstParcel& p = mst.data.parcels(1);
        std::vector<double> r2;
        int step = 0;
        while (p.status == 1 && step < 400) {
            track(dt);
            ++step;
            r2.push_back(p.rad * p.rad);
            if (step == 40) {
                EXPECT_NEAR(p.tmp, td, 0.01);
            }
        }
        ASSERT_EQ(p.status, -9);
        lives[is_explicit ? 1 : 0] = (step - 1) * dt + p.toff;
        EXPECT_NEAR(lives[is_explicit ? 1 : 0], life, 0.02 * life);
        // After the temperature has settled r^2 falls by the same amount every step.
        for (std::size_t s = 40; s + 20 < r2.size(); s += 20) {
            EXPECT_NEAR((r2[s - 1] - r2[s]) / dt, rate, 2e-3 * rate) << "step " << s;
        }
        ut::io().close_all();
    }
    EXPECT_NEAR(lives[1], lives[0], 0.005 * life + dt);
}

// With the wet-bulb form (explicit, CALC_TEMP off) the drop takes the wet-bulb temperature of
// its cell, which is computed once per cell and step, and lives as long as the d^2-law says
// at that temperature.
TEST_F(Track, WetBulbForm) {
    const double r0 = 5.0e-6;
    msttest::AirState a;
    a.q = 0.004;
    const double twb = ut::mst_wetbulb_solve(a.p, a.t, a.q).tw;
    const double life = r0 * r0 / d2_rate(a, twb);
    const double dt = life / 400.0;
    make_block(1, 1, 1, 0.01, 0.01, 0.01);
    set_air(a);
    gravity = {0.0, 0.0, 0.0};
    mst.data.drop.RLIM = 1.0e-8;
    mst.data.drop.EXPLICIT = true;
    mst.data.drop.CALC_TEMP = false;
    mst.data.drop.R2_RATE = 1.0; // as the reader sets it for the wet-bulb form
    mst.data.drop.DS_MAX = 1.0e-6;
    // Two parcels in one cell, the second one slowing down in several sub-steps.
    add_parcel({0.005, 0.005, 0.005}, {0.0, 0.0, 0.0}, r0, a.t);
    add_parcel({0.005, 0.005, 0.005}, {0.0, 0.0, 0.01}, r0, a.t);
    const MstParcel& p = mst.data.parcels(1);
    testing::internal::CaptureStdout();
    int step = 0;
    while (p.status == 1 && step < 800) {
        track(dt);
        ++step;
        if (p.status == 1) {
            EXPECT_NEAR(p.tmp, twb, 1e-9);
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(p.status, -9);
    EXPECT_NEAR((step - 1) * dt + p.toff, life, 0.02 * life);
    // One wet-bulb line per step, whatever the parcels and sub-steps in the cell.
    EXPECT_EQ(static_cast<int>(std::count(out.begin(), out.end(), '\n')), step);
    EXPECT_EQ(out.substr(0, 8), " kki/l= ");
}

// A drop that evaporates completely within one long sub-step gives the air the water it had,
// and takes from it the latent heat of that water only.
TEST_F(Track, VanishingDropGivesItsWater) {
    const double r0 = 5.0e-6;
    const msttest::AirState dry;
    make_block(1, 1, 1, 0.01, 0.01, 0.01);
    set_air(dry);
    gravity = {0.0, 0.0, 0.0};
    add_parcel({0.005, 0.005, 0.005}, {0.0, 0.0, 0.0}, r0, equilibrium_temperature(dry), 1000.0);
    const double dt = 1.0; // about 16 lives of the drop
    track(dt);
    const MstParcel& p = mst.data.parcels(1);
    EXPECT_EQ(p.status, -9);
    EXPECT_EQ(p.rad, 0.0);
    EXPECT_LT(p.toff, 0.1 * dt);
    const auto& y = mst.exch.ymst;
    const auto& h = mst.exch.tmst;
    const double vapour = (y(1, 1, 1, 1) - dry.q * y(1, 1, 1, 0)) * dt;
    const double heat = (h(1, 1, 1, 1) - dry.t * h(1, 1, 1, 0)) * dt;
    const double water = 1000.0 * 4.0 / 3.0 * std::numbers::pi * r0 * r0 * r0 * rho_w;
    EXPECT_NEAR(vapour, water, 1e-9 * water);
    EXPECT_NEAR(heat, -2.501e6 * water, 1e-3 * 2.501e6 * water);
}

// The explicit form limits the fall of r^2 to R2_RATE per sub-step and moves the parcel for
// the shortened sub-step only: a drop relaxing towards rest covers the path of its velocity
// over the time it was tracked.
TEST_F(Track, ExplicitLimitShortensTheMotion) {
    make_block(1, 1, 40, 0.01, 0.01, 0.01);
    set_air(msttest::AirState{});
    gravity = {0.0, 0.0, 0.0};
    mst.data.drop.EXPLICIT = true;
    mst.data.drop.R2_RATE = 0.005;
    mst.data.drop.MAX_LOOP = 1;
    const double r0 = 2.0e-5;
    add_parcel({0.005, 0.005, 0.05}, {0.0, 0.0, 0.01}, r0, 300.0);
    track(0.5);
    const MstParcel& p = mst.data.parcels(1);
    // One sub-step: r^2 fell by the limit, and the parcel moved for that sub-step's time.
    EXPECT_NEAR(p.rad * p.rad, (1.0 - 0.005) * r0 * r0, 1e-12 * r0 * r0);
    ASSERT_LT(p.toff, 0.5);
    const double tau = 2.0 / 9.0 * rho_w * r0 * r0 / air.mu;
    const double exact = 0.01 * tau * (1.0 - std::exp(-p.toff / tau));
    EXPECT_NEAR(p.z - 0.05, exact, 0.02 * exact);
    const Lines log = log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(), " %%% warning : droplet too fast 1"), log.end());
}

// A parcel that meets a closed face stops on its plane, keeps its velocity and its motion
// along the other axes; one that enters a closed cell deposits its water there and is
// removed; one that leaves the domain is removed and counted.
TEST_F(Track, ClosedFacesClosedCellsAndTheDomain) {
    make_block(4, 4, 4, 0.1, 0.1, 0.1);
    set_air(saturated());
    // The z face between cells (2, 2, 1) and (2, 2, 2) is closed; cell (3, 3, 1) is closed to
    // droplets by its surface data.
    frac->fv.gmz(2, 2, 1) = 0.0;
    frac->fv.swlr(3, 3, 1, 2) = 0.01;
    const double r0 = 1.0e-4;
    add_parcel({0.15, 0.15, 0.12}, {0.05, 0.0, -1.0}, r0, air.t, 10.0); // onto the closed face
    add_parcel({0.25, 0.25, 0.12}, {0.0, 0.0, -1.0}, r0, air.t, 10.0);  // into the closed cell
    add_parcel({0.35, 0.05, 0.35}, {0.0, 0.0, 3.0}, r0, air.t, 10.0);   // out through the top
    track(0.05);
    ASSERT_EQ(ierr, 0);
    const MstParcel& a = mst.data.parcels(1);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.z, 0.1);
    EXPECT_EQ(a.k, 2);
    EXPECT_LT(a.w, -0.5); // its velocity is left as it was computed
    EXPECT_GT(a.x, 0.15);
    const MstParcel& b = mst.data.parcels(2);
    EXPECT_EQ(b.status, -9);
    EXPECT_EQ(b.rad, 0.0);
    EXPECT_EQ((std::array<int, 3>{b.i, b.j, b.k}), (std::array<int, 3>{3, 3, 1}));
    const double water = 10.0 * 4.0 / 3.0 * std::numbers::pi * r0 * r0 * r0 * rho_w;
    EXPECT_NEAR(mst.exch.mst_deposit(3, 3, 1), water, 1e-9 * water);
    const MstParcel& c = mst.data.parcels(3);
    EXPECT_EQ(c.status, -9);
    EXPECT_EQ(c.k, 5);
    const Lines log = log_lines();
    EXPECT_EQ(log.back(), "%%% icnt(mst_update) =         0         0         0         1         "
                          "1         0");
}

// In a direction of one cell both faces are closed: parcels moving either way along it stop on
// the face's plane and stay in the cell, never reading a face or cell that does not exist.
TEST_F(Track, DirectionOfOneCellIsClosed) {
    make_block(4, 1, 4, 0.1, 0.1, 0.1);
    set_air(saturated());
    const double r0 = 1.0e-4;
    add_parcel({0.15, 0.05, 0.25}, {0.0, -2.0, 0.0}, r0, air.t, 10.0);
    add_parcel({0.25, 0.05, 0.25}, {0.0, 2.0, 0.0}, r0, air.t, 10.0);
    track(0.05);
    ASSERT_EQ(ierr, 0);
    const MstParcel& a = mst.data.parcels(1);
    const MstParcel& b = mst.data.parcels(2);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_EQ(b.y, 0.1);
    EXPECT_EQ(a.j, 1);
    EXPECT_EQ(b.j, 1);
    EXPECT_EQ(a.i, 2);
    EXPECT_EQ(b.i, 3);
}

// A parcel from a restart file with radius 0, or below RLIM, is dead before it is moved; a new
// parcel starts at a random moment of its first step.
TEST_F(Track, StartOfTheStep) {
    make_block(2, 2, 8, 0.1, 0.1, 0.1);
    set_air(saturated());
    add_parcel({0.05, 0.05, 0.55}, {0.0, 0.0, 0.0}, 0.0, 300.0);
    add_parcel({0.05, 0.05, 0.55}, {0.0, 0.0, 0.0}, 0.5e-6, 300.0);
    auto& fresh = add_parcel({0.05, 0.05, 0.75}, {0.0, 0.0, -1.0}, 1.0e-4, 300.0);
    fresh.status = 0;
    ut::MstRandom expected = mst.rng;
    const double xi = ut::mst_rand(expected);
    track(0.1);
    EXPECT_EQ(mst.data.parcels(1).status, -9);
    EXPECT_EQ(mst.data.parcels(2).status, -9);
    EXPECT_EQ(mst.data.parcels(1).z, 0.55);
    EXPECT_EQ(mst.rng.state, expected.state); // one draw, for the new parcel only
    EXPECT_EQ(fresh.status, 1);
    EXPECT_GT(fresh.toff, 0.0999);
    // It moved for the part of the step after its start, slowing from 1 m/s towards its
    // settling speed of about 0.75 m/s.
    EXPECT_LT(0.75 - fresh.z, (1.0 - xi) * 0.1);
    EXPECT_GT(0.75 - fresh.z, 0.75 * (1.0 - xi) * 0.1);
    for (double v : mst.exch.tmst.flat()) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

// A drop thrown upwards turns back: the sub-step in which its vertical velocity passes through
// zero ends at that moment, tau ln(1 + w0/ws) for Stokes drag, with the velocity exactly 0.
// When that moment lies within the first hundredth of the sub-step, the sub-step starts from
// rest instead and runs its full length.
TEST_F(Track, VelocityThroughZeroEndsTheSubStep) {
    const double r0 = 1.0e-5;
    const double w0 = 0.05;
    for (const double dt : {0.1, 1.0}) {
        SCOPED_TRACE(dt);
        make_block(1, 1, 3, 1.0, 1.0, 1.0);
        set_air(saturated());
        mst.data.drop.MAX_LOOP = 1;
        mst.data.drop.DS_MAX = 100.0;
        add_parcel({0.5, 0.5, 1.5}, {0.0, 0.0, w0}, r0, air.t);
        track(dt);
        const MstParcel& p = mst.data.parcels(1);
        const double tau = 2.0 / 9.0 * rho_w * r0 * r0 / air.mu;
        const double ws = (rho_w - air.rho) * 2.0 / 9.0 * r0 * r0 * g / air.mu;
        const double turn = tau * std::log(1.0 + w0 / ws);
        if (turn > 0.01 * dt) {
            EXPECT_EQ(p.w, 0.0);
            EXPECT_NEAR(p.toff, turn, 1e-12 * turn);
            EXPECT_NEAR(p.z - 1.5, turn / 2.0 * w0, 1e-15);
        } else {
            EXPECT_NEAR(p.w, -ws + (w0 + ws) * std::exp(-dt / tau), 1e-12);
            EXPECT_NEAR(p.toff, dt, 1e-15);
            EXPECT_NEAR(p.z - 1.5, dt / 2.0 * p.w, 1e-15);
        }
        EXPECT_EQ(p.status, 1);
        ut::io().close_all();
    }
}

// VERBOSE 0 writes only the loop line; VERBOSE 2 adds a line per implicit solve.
TEST_F(Track, ProgressLinesFollowVerbose) {
    make_block(1, 1, 3, 1.0, 1.0, 1.0);
    set_air(saturated());
    add_parcel({0.5, 0.5, 1.5}, {0.0, 0.0, 0.0}, 1.0e-5, air.t);
    mst.data.drop.VERBOSE = 0;
    track(1.0);
    mst.data.drop.VERBOSE = 2;
    track(1.0);
    const Lines log = log_lines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "%%% max. loop of droplet-path =         1  1");
    EXPECT_EQ(log[1], " %%% itr/mst_update= 1");
    EXPECT_EQ(log[2], "%%% max. loop of droplet-path =         1  1");
    EXPECT_EQ(log[3].substr(0, 23), "%%% icnt(mst_update) = ");
}

// A step without parcels opens zeroed exchange arrays and logs the loop line with 0 and 0.
TEST_F(Track, StepWithoutParcels) {
    make_block(2, 3, 4, 0.1, 0.1, 0.1);
    mst.exch.umst.resize(blk.extended_box(4), 5.0);
    track(1.0);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(mst.exch.ty_open);
    EXPECT_TRUE(mst.exch.uvw_open);
    for (const auto* a : {&mst.exch.tmst, &mst.exch.ymst, &mst.exch.umst}) {
        for (double v : a->flat()) {
            ASSERT_EQ(v, 0.0);
        }
    }
    EXPECT_EQ(mst.exch.umst.lbound(3), 0);
    EXPECT_EQ(mst.exch.umst.ubound(3), 3);
    EXPECT_EQ(log_lines(), (Lines{"%%% max. loop of droplet-path =         0  0",
                                  "%%% icnt(mst_update) =         0         0         0         "
                                  "0         0         0"}));
}

// Only vertical gravity is supported.
TEST_F(Track, HorizontalGravityStops) {
    make_block(2, 2, 2, 0.1, 0.1, 0.1);
    gravity = {0.1, 0.0, -9.8};
    EXPECT_EXIT(track(1.0), testing::ExitedWithCode(1), "");
}

} // namespace
