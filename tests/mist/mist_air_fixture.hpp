// Fixture of the tracking and exchange tests: a block of uniform air (density, temperature,
// humidity, pressure, viscosity, conductivity, at rest unless a test sets a flow) on uniform
// grids, its fractions and the mist's data with a parcel store, and one tracking step with
// the maps of the step. The run log goes to a file that a test can read back.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_data.hpp"
#include "mist/mst_update.hpp"
#include "mist_fixture.hpp"
#include "support/control_text.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace msttest {

// Air of 300 K at 101325 Pa with the molecular properties the flow gives it.
struct AirState {
    double rho = 1.176;
    double t = 300.0;
    double q = 0.0; // specific humidity [kg/kg]
    double p = 101325.0;
    double mu = 1.85e-5;
    double lam = 0.0262;
};

class AirBlock : public uttest::ControlTextTest {
protected:
    // A block of the given cells and widths (ghost widths 2, 0 in a direction of one cell).
    void make_block(int nx, int ny, int nz, double dx, double dy, double dz, int capacity = 100) {
        blk = {nx, ny, nz, nx > 1 ? 2 : 0, ny > 1 ? 2 : 0, nz > 1 ? 2 : 0};
        xg = uniform_table(nx, dx);
        yg = uniform_table(ny, dy);
        zg = uniform_table(nz, dz);
        frac = std::make_unique<Fractions>(blk);
        r.resize(blk.extended_box(2), 0.0);
        t.resize(blk.extended_box(), 0.0);
        ys.resize(blk.extended_box(2), 0.0);
        pr.resize(blk.extended_box(), 0.0);
        ru.resize(blk.extended_box(), 0.0);
        rv.resize(blk.extended_box(), 0.0);
        rw.resize(blk.extended_box(), 0.0);
        amu.resize(blk.extended_box(), 0.0);
        alam.resize(blk.extended_box(), 0.0);
        iobs.resize(blk.extended_box(), 1);
        acps.resize(blk.extended_box(2), 0.0);
        for (double& v : ut::component(acps.view(), 1).flat()) {
            v = 1005.0;
        }
        for (double& v : ut::component(acps.view(), 2).flat()) {
            v = 1850.0;
        }
        set_air(AirState{});
        mst.data.mst_on = true;
        mst.data.drop.MAX_PARCELS = capacity;
        mst.data.parcels.resize({ut::Extent{1, capacity}});
        mst.data.ndrop = 0;
        mst.exch = {};
        ut::mst_alloc_deposit(blk, mst.exch);
        open_units("");
    }

    void set_air(const AirState& a) {
        air = a;
        for (double& v : ut::component(r.view(), 1).flat()) {
            v = a.rho;
        }
        for (double& v : ut::component(r.view(), 2).flat()) {
            v = a.rho;
        }
        t.fill(a.t);
        for (double& v : ut::component(ys.view(), 1).flat()) {
            v = 1.0 - a.q;
        }
        for (double& v : ut::component(ys.view(), 2).flat()) {
            v = a.q;
        }
        pr.fill(a.p);
        amu.fill(a.mu);
        alam.fill(a.lam);
    }

    // Cell index of coordinate x on a grid table of n cells.
    static int cell_of(const ut::Array<double, 2>& g, int n, double x) {
        for (int i = 1; i < n; ++i) {
            if (x < g(i, 1)) {
                return i;
            }
        }
        return n;
    }

    // Appends an active parcel at (x, y, z) with velocity u.
    ut::mst_module_data::MstParcel& add_parcel(std::array<double, 3> x, std::array<double, 3> u,
                                               double rad, double tmp, double n = 1.0) {
        auto& p = mst.data.parcels(++mst.data.ndrop);
        p = {};
        p.x = x[0];
        p.y = x[1];
        p.z = x[2];
        p.u = u[0];
        p.v = u[1];
        p.w = u[2];
        p.rad = rad;
        p.tmp = tmp;
        p.no_drops = n;
        p.i = cell_of(xg, blk.mx, x[0]);
        p.j = cell_of(yg, blk.my, x[1]);
        p.k = cell_of(zg, blk.mz, x[2]);
        p.status = ut::mst_module_data::parcel_active;
        return p;
    }

    // One tracking step of dt with the maps of the step; the droplets see the pressure field
    // pr, or `pressure`.
    void track(double dt) { track(dt, ut::MstAirPressure::field(pr.cview())); }
    void track(double dt, ut::MstAirPressure pressure) {
        ut::mst_make_maps(blk, frac->geometry(), mst.maps);
        ut::mst_update(blk, 2, dt, xg.cview(), yg.cview(), zg.cview(), r.cview(), t.cview(),
                       ys.cview(), pressure, ru.cview(), rv.cview(), rw.cview(), amu.cview(),
                       alam.cview(), gravity, frac->geometry(), {log_unit, log_unit}, mst, ierr);
    }

    // The run log written so far (the log unit is closed).
    std::vector<std::string> log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    ut::BlockExtents blk;
    ut::Array<double, 2> xg, yg, zg;
    std::unique_ptr<Fractions> frac;
    AirState air;
    ut::Array<double, 4> r, ys, acps;
    ut::Array<double, 3> t, pr, ru, rv, rw, amu, alam;
    ut::Array<int, 3> iobs;
    std::array<double, 3> gravity{0.0, 0.0, -9.8};
    ut::MistData mst;
    int ierr = -1;
};

} // namespace msttest
