// A closed adiabatic room of still air with nozzles spraying down, run through whole mist steps
// (maps, injection, tracking, surface patches) and the feedback to the air: the water injected
// is found again as vapour, airborne drops and deposits on the floor, the air gains exactly the
// water and heat the drops gave it, and it cools by the latent heat of the vapour it gains.
#include "mist/mst_admin.hpp"
#include "mist/mst_moist_air.hpp"
#include "mist/tsrf_set_mist.hpp"
#include "mist_air_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double rho_w = 1000.0;
constexpr double latent = 2.501e6;

// Water and heat of one flow step of the mist [kg], [J].
struct StepBalance {
    double vapour_given = 0.0;  // the vapour the drops gave, with the air they saw
    double heat_given = 0.0;    // the sensible heat the drops gave, with the air they saw
    double vapour_gained = 0.0; // what the air gained in the feedback
    double heat_gained = 0.0;
    double remnants = 0.0; // the water of drops removed below RLIM
};

class ClosedBox : public msttest::AirBlock {
protected:
    // A room of n x n x n cells of 1 m: every domain face closed, the floor cells closed to
    // droplets by their ground surfaces.
    void make_room(int n, const msttest::AirState& a,
                   const std::vector<ut::mst_module_data::MstNozzle>& nozzles, bool is_explicit) {
        make_block(n, n, n, 1.0, 1.0, 1.0, 20000);
        set_air(a);
        auto& fv = frac->fv;
        for (int k = -1; k <= n + 2; ++k) {
            for (int j = -1; j <= n + 2; ++j) {
                for (int i = -1; i <= n + 2; ++i) {
                    if (i == 0 || i == n) {
                        fv.gmx(i, j, k) = 0.0;
                    }
                    if (j == 0 || j == n) {
                        fv.gmy(i, j, k) = 0.0;
                    }
                    if (k == 0 || k == n) {
                        fv.gmz(i, j, k) = 0.0;
                    }
                }
            }
        }
        for (int j = 1; j <= n; ++j) {
            for (int i = 1; i <= n; ++i) {
                fv.swlr(i, j, 1, 2) = 1.0;
            }
        }
        mst.data.nozzles = nozzles;
        mst.data.nnozzle = static_cast<int>(nozzles.size());
        mst.data.drop.EXPLICIT = is_explicit;
        mst.data.drop.VERBOSE = 0;
    }

    // A nozzle spraying straight down from `pos` in cell `ipos`: a cone of half-angle `angle`
    // [deg], water flow `flux` [m^3/s], drops of radius `rad` [m], speed `vel` [m/s] and
    // temperature `tmp` [K], `no_drops` drops to a parcel.
    static ut::mst_module_data::MstNozzle nozzle(std::array<double, 3> pos, std::array<int, 3> ipos,
                                                 double angle, double flux, double rad, double vel,
                                                 double tmp, double no_drops) {
        ut::mst_module_data::MstNozzle nz;
        nz.pos = pos;
        nz.ipos = ipos;
        nz.tht = std::numbers::pi;
        nz.angle = angle * std::numbers::pi / 180.0;
        nz.flux = flux;
        nz.rad = rad;
        nz.vel = vel;
        nz.tmp = tmp;
        nz.no_drops = no_drops;
        return nz;
    }

    // The nozzle of the weak coarse spray, whose drops reach the floor.
    static ut::mst_module_data::MstNozzle coarse_nozzle(double tmp) {
        return nozzle({2.2, 2.2, 3.5}, {3, 3, 4}, 40.0, 1.0e-8, 1.0e-4, 2.0, tmp, 125.0);
    }

    // The nozzle of the sample case "mist", fine drops sprayed down from under the ceiling, in
    // parcels of a hundred times as many drops (the explicit form takes hundreds of sub-steps
    // per parcel and step).
    static ut::mst_module_data::MstNozzle fine_nozzle(double tmp) {
        return nozzle({3.1, 3.1, 5.5}, {4, 4, 6}, 30.0, 1.0e-6, 2.0e-5, 5.0, tmp, 5.0e6);
    }

    // Every cell of the room a quarter of the way to the room's mean temperature and humidity,
    // as the temperature step moves the air on between the drops' step and their feedback.
    void mix_air() {
        const int n = blk.mx;
        double tm = 0.0;
        double qm = 0.0;
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    tm += t(i, j, k);
                    qm += ys(i, j, k, 2);
                }
            }
        }
        tm /= n * n * n;
        qm /= n * n * n;
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    t(i, j, k) += 0.25 * (tm - t(i, j, k));
                    ys(i, j, k, 2) += 0.25 * (qm - ys(i, j, k, 2));
                    ys(i, j, k, 1) = 1.0 - ys(i, j, k, 2);
                }
            }
        }
    }

    // One flow step of the mist: the mist step and the patches (none), the air moved on when
    // `mixed`, then the droplets' exchange with the air held at rest.
    StepBalance step(double dt, bool mixed) {
        StepBalance b;
        ut::mst_admin(blk, 2, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), t.cview(),
                      ys.cview(), ut::MstAirPressure::field(pr.cview()), ru.cview(), rv.cview(),
                      rw.cview(), amu.cview(), alam.cview(), gravity, frac->geometry(),
                      {log_unit, log_unit}, mst, ierr);
        EXPECT_EQ(ierr, 0);
        ut::tsrf_set_mist(1, blk, dt, ut::MstPatchTable{}, mst);
        const int n = blk.mx;
        const auto& y = mst.exch.ymst;
        const auto& h = mst.exch.tmst;
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    b.vapour_given += (y(i, j, k, 1) - ys(i, j, k, 2) * y(i, j, k, 0)) * dt;
                    b.heat_given += (h(i, j, k, 1) - t(i, j, k) * h(i, j, k, 0)) * dt;
                }
            }
        }
        // The parcels that died in this step (the injection of the next one removes them).
        for (int p = 1; p <= mst.data.ndrop; ++p) {
            const auto& pc = mst.data.parcels(p);
            if (pc.status < 0 && pc.rad > 0.0 && pc.rad < mst.data.drop.RLIM) {
                b.remnants += drop_water(pc);
            }
        }
        if (mixed) {
            mix_air();
        }
        const auto t0 = t;
        const auto ys0 = ys;
        ut::mst_intrct_ty(blk, 2, dt, xg.cview(), yg.cview(), zg.cview(), iobs.cview(), r.cview(),
                          acps.cview(), t.view(), ys.view(), frac->geometry(), mst.exch);
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    const double cp =
                        1005.0 * ys0(i, j, k, 1) + 1850.0 * ys0(i, j, k, 2); // before the update
                    b.heat_gained += air.rho * cp * (t(i, j, k) - t0(i, j, k));
                    b.vapour_gained += air.rho * (ys(i, j, k, 2) - ys0(i, j, k, 2));
                }
            }
        }
        ut::mst_intrct_uvw(blk, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), ru.view(),
                           rv.view(), rw.view(), frac->geometry(), mst.exch);
        ru.fill(0.0);
        rv.fill(0.0);
        rw.fill(0.0);
        return b;
    }

    static double drop_water(const ut::mst_module_data::MstParcel& p) {
        return p.no_drops * 4.0 / 3.0 * std::numbers::pi * p.rad * p.rad * p.rad * rho_w;
    }

    double injected() const {
        double w = 0.0;
        for (const auto& nz : mst.data.nozzles) {
            w += nz.acc_vol * rho_w;
        }
        return w;
    }

    double airborne() const {
        double w = 0.0;
        for (int n = 1; n <= mst.data.ndrop; ++n) {
            const auto& p = mst.data.parcels(n);
            if (p.status >= 0) {
                w += drop_water(p);
            }
        }
        return w;
    }

    double deposits() const {
        double w = 0.0;
        for (double d : mst.exch.mst_deposit.flat()) {
            w += d;
        }
        return w;
    }
};

// The weak coarse spray in a room of 4 m: the water and the latent heat are accounted for over
// the run.
TEST_F(ClosedBox, WaterAndHeatAreAccountedFor) {
    for (const bool is_explicit : {false, true}) {
        SCOPED_TRACE(is_explicit ? "explicit" : "implicit");
        msttest::AirState a;
        a.q = 0.006;
        make_room(4, a, {coarse_nozzle(287.0)}, is_explicit);
        double given = 0.0;
        double vapour_gained = 0.0;
        double heat_gained = 0.0;
        const double dt = 0.5;
        for (int s = 0; s < 30; ++s) {
            const StepBalance b = step(dt, false);
            given += b.vapour_given;
            vapour_gained += b.vapour_gained;
            heat_gained += b.heat_gained;
        }
        const auto& nz = mst.data.nozzles[0];
        const double parcel =
            nz.no_drops * 4.0 / 3.0 * std::numbers::pi * nz.rad * nz.rad * nz.rad * rho_w;
        // Every part is there: the water that left the drops as vapour, the drops still in the
        // air and those that reached the floor.
        EXPECT_GT(given, 0.1 * injected());
        EXPECT_GT(deposits(), 0.1 * injected());
        EXPECT_GT(airborne(), 0.1 * injected());
        EXPECT_NEAR(injected(), given + airborne() + deposits(), parcel);
        // The air takes the vapour the drops gave.
        EXPECT_NEAR(vapour_gained, given, 1e-12 * given);
        // Nothing crosses the walls: the air loses the latent heat of the vapour it gains.
        EXPECT_NEAR(-heat_gained, latent * vapour_gained, 0.03 * latent * vapour_gained);
        ut::io().close_all();
    }
}

// The sample's room of 6 m with its fine spray and the coarse one, the air moved on between the
// drops' step and their feedback: every step the water injected is the water of the drops in
// the air, on the floor, removed below RLIM and the vapour the air gained, and the air gains
// the sensible heat the drops gave, to round-off. Drops colder than the air's dew point in the
// explicit form neither grow nor take vapour from the air.
TEST_F(ClosedBox, WaterAndHeatCloseEveryStep) {
    const struct {
        const char* what;
        bool is_explicit;
        double tmp; // of the drops injected [K]
        bool below_dew_point;
    } cases[] = {{"implicit", false, 295.0, false},
                 {"explicit", true, 295.0, false},
                 {"explicit, drops below the dew point", true, 275.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        msttest::AirState a;
        a.rho = 1.16;
        a.t = 303.0;
        a.q = 0.008;
        ASSERT_EQ(ut::mst_qsat(a.p, c.tmp) < a.q, c.below_dew_point);
        make_room(6, a, {fine_nozzle(c.tmp), coarse_nozzle(c.tmp)}, c.is_explicit);
        StepBalance sum;
        const double dt = 0.5;
        for (int s = 1; s <= 20; ++s) {
            SCOPED_TRACE(s);
            const StepBalance b = step(dt, true);
            sum.vapour_given += b.vapour_given;
            sum.vapour_gained += b.vapour_gained;
            sum.remnants += b.remnants;
            const double w = injected();
            ASSERT_NEAR(w, airborne() + deposits() + sum.remnants + sum.vapour_gained, 1e-12 * w);
            ASSERT_NEAR(b.vapour_gained, b.vapour_given, 1e-11 * b.vapour_given);
            ASSERT_NEAR(b.heat_gained, b.heat_given, 1e-11 * std::abs(b.heat_given));
        }
        // Every part of the balance is there.
        const double w = injected();
        EXPECT_GT(sum.vapour_gained, 0.5 * w);
        EXPECT_GT(airborne(), 0.0);
        EXPECT_GT(deposits(), 0.0);
        EXPECT_LT(sum.remnants, 1e-3 * w);
        ut::io().close_all();
    }
}

} // namespace
