// A closed adiabatic box of still air with one nozzle spraying down, run through whole mist
// steps (maps, injection, tracking, surface patches) and the feedback to the air: the water
// injected is found again as vapour, airborne drops and deposits on the floor, and the air
// cools by the latent heat of the vapour it gains.
#include "mist/mst_admin.hpp"
#include "mist/mst_moist_air.hpp"
#include "mist/tsrf_set_mist.hpp"
#include "mist_air_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double rho_w = 1000.0;
constexpr double latent = 2.501e6;

class ClosedBox : public msttest::AirBlock {
protected:
    // A box of 4 x 4 x 4 cells of 1 m: every domain face closed, the floor cells closed to
    // droplets by their ground surfaces; air at 300 K with q = 0.006.
    void make_box(bool is_explicit) {
        make_block(4, 4, 4, 1.0, 1.0, 1.0, 2000);
        msttest::AirState a;
        a.q = 0.006;
        set_air(a);
        auto& fv = frac->fv;
        for (int k = -1; k <= 6; ++k) {
            for (int j = -1; j <= 6; ++j) {
                for (int i = -1; i <= 6; ++i) {
                    if (i == 0 || i == 4) {
                        fv.gmx(i, j, k) = 0.0;
                    }
                    if (j == 0 || j == 4) {
                        fv.gmy(i, j, k) = 0.0;
                    }
                    if (k == 0 || k == 4) {
                        fv.gmz(i, j, k) = 0.0;
                    }
                }
            }
        }
        for (int j = 1; j <= 4; ++j) {
            for (int i = 1; i <= 4; ++i) {
                fv.swlr(i, j, 1, 2) = 1.0;
            }
        }
        ut::mst_module_data::MstNozzle nz;
        nz.pos = {2.2, 2.2, 3.5};
        nz.ipos = {3, 3, 4};
        nz.tht = std::numbers::pi;
        nz.angle = 40.0 * std::numbers::pi / 180.0;
        nz.flux = 1.0e-8;
        nz.rad = 1.0e-4;
        nz.vel = 2.0;
        nz.tmp = 287.0;
        nz.no_drops = 125.0;
        mst.data.nozzles = {nz};
        mst.data.nnozzle = 1;
        mst.data.drop.EXPLICIT = is_explicit;
        mst.data.drop.VERBOSE = 0;
    }

    // One flow step of the mist: the mist step and the patches (none), then the droplets'
    // exchange with the air held at rest. Returns the vapour the droplets gave [kg].
    double step(double dt) {
        ut::mst_admin(blk, 2, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), t.cview(),
                      ys.cview(), pr.cview(), ru.cview(), rv.cview(), rw.cview(), amu.cview(),
                      alam.cview(), gravity, frac->geometry(), {log_unit, log_unit}, mst, ierr);
        EXPECT_EQ(ierr, 0);
        ut::tsrf_set_mist(1, blk, dt, ut::MstPatchTable{}, mst);
        double given = 0.0;
        const auto& y = mst.exch.ymst;
        for (int k = 1; k <= 4; ++k) {
            for (int j = 1; j <= 4; ++j) {
                for (int i = 1; i <= 4; ++i) {
                    given += (y(i, j, k, 1) - ys(i, j, k, 2) * y(i, j, k, 0)) * dt;
                }
            }
        }
        const auto t0 = t;
        const auto ys0 = ys;
        ut::mst_intrct_ty(blk, 2, dt, xg.cview(), yg.cview(), zg.cview(), iobs.cview(), r.cview(),
                          acps.cview(), t.view(), ys.view(), frac->geometry(), mst.exch);
        for (int k = 1; k <= 4; ++k) {
            for (int j = 1; j <= 4; ++j) {
                for (int i = 1; i <= 4; ++i) {
                    const double cp =
                        1005.0 * ys0(i, j, k, 1) + 1850.0 * ys0(i, j, k, 2); // before the update
                    heat_gained += air.rho * cp * (t(i, j, k) - t0(i, j, k));
                    vapour_gained += air.rho * (ys(i, j, k, 2) - ys0(i, j, k, 2));
                }
            }
        }
        ut::mst_intrct_uvw(blk, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), ru.view(),
                           rv.view(), rw.view(), frac->geometry(), mst.exch);
        ru.fill(0.0);
        rv.fill(0.0);
        rw.fill(0.0);
        return given;
    }

    double airborne() const {
        double w = 0.0;
        for (int n = 1; n <= mst.data.ndrop; ++n) {
            const auto& p = mst.data.parcels(n);
            if (p.status >= 0) {
                w += p.no_drops * 4.0 / 3.0 * std::numbers::pi * p.rad * p.rad * p.rad * rho_w;
            }
        }
        return w;
    }

    double heat_gained = 0.0;   // [J]
    double vapour_gained = 0.0; // [kg]
};

TEST_F(ClosedBox, WaterAndHeatAreAccountedFor) {
    for (const bool is_explicit : {false, true}) {
        SCOPED_TRACE(is_explicit ? "explicit" : "implicit");
        make_box(is_explicit);
        heat_gained = 0.0;
        vapour_gained = 0.0;
        double given = 0.0;
        const double dt = 0.5;
        for (int s = 0; s < 30; ++s) {
            given += step(dt);
        }
        const auto& nz = mst.data.nozzles[0];
        const double injected = nz.acc_vol * rho_w;
        const double parcel =
            nz.no_drops * 4.0 / 3.0 * std::numbers::pi * nz.rad * nz.rad * nz.rad * rho_w;
        double deposits = 0.0;
        for (double d : mst.exch.mst_deposit.flat()) {
            deposits += d;
        }
        // Every part is there: the water that left the drops as vapour, the drops still in the
        // air and those that reached the floor.
        EXPECT_GT(given, 0.1 * injected);
        EXPECT_GT(deposits, 0.1 * injected);
        EXPECT_GT(airborne(), 0.1 * injected);
        EXPECT_NEAR(injected, given + airborne() + deposits, parcel);
        // The air takes the vapour implicitly, at its humidity after the update: a little less
        // than the drops gave.
        EXPECT_LE(vapour_gained, given);
        EXPECT_NEAR(vapour_gained, given, 1e-3 * given);
        // Nothing crosses the walls: the air loses the latent heat of the vapour it gains.
        EXPECT_NEAR(-heat_gained, latent * vapour_gained, 0.03 * latent * vapour_gained);
        ut::io().close_all();
    }
}

} // namespace
