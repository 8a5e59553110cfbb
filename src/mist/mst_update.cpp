#include "mist/mst_update.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "mist/mst_interp.hpp"
#include "mist/mst_moist_air.hpp"
#include "common/array.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

using mst_module_data::MstParcel;

constexpr double rho_water = 1000.0;                     // [kg/m^3]
constexpr double cp_air = 1005.0;                        // [J/(kg K)]
constexpr double latent_rho_water = latent_heat_vaporisation * rho_water;
static_assert(latent_rho_water == 2.501e9);
constexpr double rho_cw_third = 1405866.6666666667;      // water density times 4217.6 J/(kg K), / 3
constexpr double four_thirds_pi_rho = four_thirds_pi * rho_water;
static_assert(four_thirds_pi_rho == 4188.790204786391);
constexpr double two_thirds_rho_water = 666.6666666666666; // 2/3 water density

// Only vertical gravity: gz enters the settling velocity with its sign.
void chk_gravity(double gx, double gy) {
    if (gx == 0.0 && gy == 0.0) {
        return;
    }
    list_write(unit_stdout, "### program not compatible with gx,gy (mst_update)");
    stop_plain();
}

// The air values of the cell in which a parcel last fetched them.
struct AirCell {
    int i = -999, j = -999, k = -999;
    double rho = 0.0, ta = 0.0, qa = 0.0, p = 0.0, mu = 0.0, lam = 0.0, dv = 0.0, twb = 0.0;
    std::array<double, 3> inv_width{}; // inverse of the smallest width of the cell and its two
                                       // neighbours, per axis
};

// What the parcel loop reads and writes besides the parcel.
struct Tracking {
    BlockExtents blk;
    double dt;
    View<const double, 2> grd[3]; // xgrd, ygrd, zgrd
    View<const double, 4> r;
    View<const double, 3> t;
    View<const double, 4> ys;
    MstAirPressure pr;
    View<const double, 3> amu;
    View<const double, 3> alam;
    std::array<double, 3> gravity;
    View<const double, 3> gmc;
    View<const int, 3> cellmap;
    View<const int, 4> facemap;
    MstAirFields air;
    const mst_module_data::DropletValues& drop;
    const LogUnits& log;
    MstExchange& ex;
    MstTrackWork& work;
    int max_itr = 0; // largest Newton iteration count of the step
};

void fetch_air(const Tracking& tr, int i, int j, int k, AirCell& a) {
    a.i = i;
    a.j = j;
    a.k = k;
    a.rho = tr.r(i, j, k, 1);
    a.ta = tr.t(i, j, k);
    a.qa = tr.ys(i, j, k, 2);
    a.p = tr.pr(i, j, k);
    a.mu = tr.amu(i, j, k);
    a.lam = tr.alam(i, j, k);
    a.dv = mst_vap_diffus(a.p, a.ta);
    if (!tr.drop.CALC_TEMP) {
        // The wet-bulb temperature of a cell is computed once per step.
        if (tr.work.wetbulb_set(i, j, k) == 0) {
            tr.work.wetbulb(i, j, k) = mst_wetbulb(a.p, a.ta, a.qa);
            tr.work.wetbulb_set(i, j, k) = 1;
        }
        a.twb = tr.work.wetbulb(i, j, k);
    }
    const int c[3] = {i, j, k};
    for (int d = 0; d < 3; ++d) {
        const auto& g = tr.grd[d];
        a.inv_width[d] = 1.0 / std::min({g(c[d] - 1, 3), g(c[d], 3), g(c[d] + 1, 3)});
    }
}

// Evaporation and droplet temperature over a sub-step of length dt1, Newton-implicit: the
// droplet temperature t1 [K] and squared radius r1sq from the heat balance
// C (T1 - Tp) = K (Ta - T1) + L E (qa - qs(T1)), C the heat capacity term of the mean radius.
// r1sq_free is the squared radius before it is limited to 0 (below 0: the drop is gone before
// the end of the sub-step). Returns the saturation humidity at t1.
double implicit_droplet(Tracking& tr, const AirCell& a, double dt1, double r0sq, double tp,
                        double k_heat, double e_vap, double& t1, double& r1sq, double& r1sq_free) {
    t1 = tp;
    r1sq = r0sq;
    r1sq_free = r0sq;
    int itr = 21;
    double qs = 0.0;
    for (int it = 1; it <= 20; ++it) {
        const double c = (r1sq + r0sq) * rho_cw_third / dt1;
        qs = mst_qsat(a.p, t1);
        const double dqs = mst_dqsat(a.p, t1);
        const double dtemp = (k_heat * (a.ta - t1) +
                              latent_heat_vaporisation * e_vap * (a.qa - qs) + c * (tp - t1)) /
                             (c + k_heat + latent_heat_vaporisation * e_vap * dqs);
        t1 = std::max(t1 + dtemp, 0.5 * t1);
        qs = mst_qsat(a.p, t1);
        r1sq_free = r0sq + e_vap / rho_water * dt1 * (a.qa - qs);
        r1sq = std::max(0.0, r1sq_free);
        if (std::abs(dtemp) < 1.0e-6 * t1) {
            itr = it;
            break;
        }
    }
    tr.max_itr = std::max(tr.max_itr, itr);
    if (tr.drop.VERBOSE >= 2) {
        list_write(tr.log.iunlog, "%%% itr/mst_update=", itr);
    }
    return qs;
}

// The drag and the heat and vapour transfer of a drop of radius r0 moving with u0 through air
// moving with ua.
struct Transfer {
    double f_drag;              // drag conductance per unit length
    double tau;                 // velocity relaxation time [s]
    std::array<double, 3> h_eq; // the velocity the drop relaxes to: air plus settling
    double e_vap;               // vapour conductance per unit length
    double k_heat;              // heat conductance per unit length
};

// Drag law Cd = max(24/Re, 20 Re^-0.7, 10/sqrt(Re)); Sherwood and Nusselt numbers of the
// Ranz-Marshall form.
Transfer transfer_coefficients(const Tracking& tr, const AirCell& air,
                               const std::array<double, 3>& ua, const std::array<double, 3>& u0,
                               double r0) {
    const double r0sq = r0 * r0;
    const double s = std::max(1.0e-20, std::sqrt((ua[0] - u0[0]) * (ua[0] - u0[0]) +
                                                 (ua[1] - u0[1]) * (ua[1] - u0[1]) +
                                                 (ua[2] - u0[2]) * (ua[2] - u0[2])));
    const double re = 2.0 * air.rho * r0 * s / air.mu;
    const double cd = std::max({24.0 / re, 20.0 * std::pow(re, -0.7), 10.0 / std::sqrt(re)});
    const double sc = air.mu / (air.rho * air.dv);
    const double pr_number = cp_air * air.mu / air.lam;
    const double sh = 2.0 + 0.6 * std::sqrt(re) * std::cbrt(sc);
    const double nu = 2.0 + 0.6 * std::sqrt(re) * std::cbrt(pr_number);
    Transfer co{};
    co.f_drag = cd * s * air.rho * r0 / 4.0;
    co.tau = two_thirds_rho_water * r0sq / co.f_drag;
    const double g_settle = (rho_water - air.rho) * (2.0 / 3.0) * r0sq / co.f_drag;
    for (int c = 0; c < 3; ++c) {
        co.h_eq[c] = ua[c] + g_settle * tr.gravity[static_cast<std::size_t>(c)];
    }
    co.e_vap = air.rho * air.dv * sh;
    co.k_heat = nu * air.lam;
    return co;
}

// The length of a sub-step and the parcel's velocity over it. The velocity relaxes from u0 at
// the start towards h_eq with the time constant tau; u1 is the velocity at the end. Each phase
// that ends the sub-step earlier sets the new length through end_at, which moves u1 with it.
struct SubStep {
    std::array<double, 3> u0;
    std::array<double, 3> u1{};
    std::array<double, 3> h_eq;
    double tau;
    double length = 0.0; // [s]

    void end_at(double t) {
        length = t;
        const double e = std::exp(-t / tau);
        for (int c = 0; c < 3; ++c) {
            u1[c] = h_eq[c] + (u0[c] - h_eq[c]) * e;
        }
    }
};

// The sub-step's first length: the rest of the flow step divided into equal parts by the
// larger of the Courant rate (the faster of air and parcel over the smallest cell width around
// the parcel) and the relaxation rate (the largest difference between the velocity the parcel
// relaxes to and its own, over DS_MAX). In a closed cell it is shortened by the cell's open
// fraction.
double first_length(const Tracking& tr, const AirCell& air, const MstParcel& pc,
                    const std::array<double, 3>& ua, const SubStep& sub) {
    const double remaining = tr.dt - pc.toff;
    double courant = 0.0;
    double relax = 0.0;
    for (int c = 0; c < 3; ++c) {
        courant = std::max(courant, std::max(std::abs(ua[c]), std::abs(sub.u0[c])) *
                                        air.inv_width[static_cast<std::size_t>(c)]);
        relax = std::max(relax, std::abs(sub.h_eq[c] - sub.u0[c]));
    }
    relax /= tr.drop.DS_MAX;
    const double nsteps = std::round(std::max(courant, relax) * remaining);
    double dt1 = remaining / (nsteps + 1.0);
    if (tr.cellmap(pc.i, pc.j, pc.k) <= 0) {
        dt1 = std::max(1.0e-20, dt1 * tr.gmc(pc.i, pc.j, pc.k));
    }
    return dt1;
}

// A velocity component that passes through zero ends the sub-step there, with that component
// 0 at its end. A component that would pass through zero within the first hundredth of the
// sub-step is taken as 0 from its start (up to four times).
void end_at_velocity_reversal(Tracking& tr, SubStep& sub) {
    const double dt1 = sub.length;
    const double dteps = 0.01 * dt1;
    std::array<double, 3> tc{};
    double tmin = 0.0;
    for (int pass = 1; pass <= 4; ++pass) {
        for (int c = 0; c < 3; ++c) {
            tc[c] = sub.u0[c] * sub.u1[c] < 0.0
                        ? -sub.tau * std::log(sub.h_eq[c] / (sub.h_eq[c] - sub.u0[c]))
                        : 2.0 * dt1;
        }
        tmin = std::min({tc[0], tc[1], tc[2]});
        if (tmin > dteps) {
            break;
        }
        for (int c = 0; c < 3; ++c) {
            if (tc[c] <= dteps) {
                sub.u0[c] = 0.0;
            }
        }
    }
    if (tmin <= dteps) {
        list_write(tr.log.iunmsg, "%%% warning : dt1<=dteps (mst_update)");
    }
    if (tmin < dt1) {
        sub.end_at(tmin);
        for (int c = 0; c < 3; ++c) {
            if (tc[c] <= tmin) {
                sub.u1[c] = 0.0;
            }
        }
    }
}

// The drop at the end of the sub-step: its squared radius and temperature, and the saturation
// humidity of its exchange with the air.
struct DropEnd {
    double r1sq = 0.0;
    double t1 = 0.0;
    double qs = 0.0;
    bool vapour = true; // the drop exchanges vapour with the air in this sub-step
};

// Evaporation and droplet temperature over the sub-step, explicit or Newton-implicit. Either
// form may end the sub-step earlier: the explicit one where r^2 has fallen by R2_RATE r0^2,
// the implicit one where the drop is gone.
DropEnd evaporate(Tracking& tr, const AirCell& air, const Transfer& co, double r0, double tp,
                  SubStep& sub) {
    const auto& drop = tr.drop;
    const double r0sq = r0 * r0;
    const double dt1 = sub.length;
    DropEnd d;
    if (drop.EXPLICIT) {
        double step = dt1;
        d.qs = mst_qsat(air.p, tp);
        const double rate = co.e_vap / rho_water * std::max(0.0, d.qs - air.qa);
        if (rate > 0.0) {
            step = std::min(dt1, drop.R2_RATE * r0sq / rate);
        }
        // A drop colder than the air's dew point does not grow in this form: it takes no
        // vapour from the air either, or the air would lose water that no drop gains.
        d.vapour = rate > 0.0;
        // The limit shortens the whole sub-step: the parcel moves for the time it
        // evaporates, never the distance of the longer step in less time.
        if (step < dt1) {
            sub.end_at(step);
        }
        d.r1sq = std::max(0.0, r0sq - rate * step);
        if (drop.CALC_TEMP) {
            const double teq = air.ta + (d.r1sq - r0sq) * latent_rho_water / (step * co.k_heat);
            d.t1 =
                teq + (tp - teq) * std::exp(-step * co.k_heat / ((r0sq + d.r1sq) * rho_cw_third));
        } else {
            d.t1 = air.twb;
        }
    } else {
        double r1sq_free = 0.0;
        d.qs =
            implicit_droplet(tr, air, dt1, r0sq, tp, co.k_heat, co.e_vap, d.t1, d.r1sq, r1sq_free);
        // A drop that evaporates completely within the sub-step ends it at the moment it is
        // gone: its exchange with the air then carries the water it had, not that of a
        // drop evaporating for the whole sub-step.
        if (r1sq_free < 0.0) {
            sub.end_at(dt1 * r0sq / (r0sq - r1sq_free));
        }
    }
    return d;
}

// Where the sub-step takes the parcel: the fraction of the sub-step it moves (1, or the part
// up to the first face it crosses), the end of its path and its cell there.
struct Move {
    double frac = 1.0;
    std::array<double, 3> x1{};
    std::array<int, 3> cell{};
};

// Displacement with the mean velocity of the sub-step; the parcel crosses at most one face,
// the first one on its path, and stops on the plane of a closed face.
Move displace(const Tracking& tr, const std::array<int, 3>& from, const std::array<double, 3>& x0,
              const SubStep& sub) {
    Move m;
    const double half = sub.length / 2.0;
    std::array<int, 3> to = from;
    for (int c = 0; c < 3; ++c) {
        const auto& g = tr.grd[c];
        m.x1[c] = x0[c] + half * (sub.u0[c] + sub.u1[c]);
        if (m.x1[c] < g(from[c] - 1, 1)) {
            to[c] = from[c] - 1;
        } else if (m.x1[c] > g(from[c], 1)) {
            to[c] = from[c] + 1;
        }
    }
    std::array<double, 3> fr{3.0, 3.0, 3.0};
    for (int c = 0; c < 3; ++c) {
        if (to[c] != from[c]) {
            fr[c] = (tr.grd[c](std::min(from[c], to[c]), 1) - x0[c]) / (m.x1[c] - x0[c]);
        }
    }
    m.frac = std::min({fr[0], fr[1], fr[2]});
    m.cell = from;
    if (m.frac < 2.0) {
        const int axis = std::min(fr[0], fr[1]) >= fr[2] ? 2 : (fr[0] <= fr[1] ? 0 : 1);
        std::array<int, 3> face = from;
        face[axis] = std::min(from[axis], to[axis]);
        // In a direction of one cell there is no neighbour: both faces count as closed.
        const int ng = axis == 0 ? tr.blk.ngx : (axis == 1 ? tr.blk.ngy : tr.blk.ngz);
        if (ng == 0 || tr.facemap(face[0], face[1], face[2], axis + 1) <= 0) {
            m.x1[axis] = tr.grd[axis](face[axis], 1);
            m.frac = 1.0;
        } else {
            m.cell[axis] = to[axis];
        }
    } else {
        m.frac = 1.0;
    }
    return m;
}

// The parcel at the end of the part of the sub-step it moved (the fraction m.frac): radius,
// temperature, velocity, place and cell, and the time of the flow step it has used.
void advance_parcel(MstParcel& pc, const std::array<double, 3>& x0, const SubStep& sub,
                    const DropEnd& d, const Move& m) {
    const double r0sq = pc.rad * pc.rad;
    const double rsq = r0sq + m.frac * (d.r1sq - r0sq);
    pc.rad = std::sqrt(std::max(0.0, rsq));
    pc.tmp = pc.tmp + m.frac * (d.t1 - pc.tmp);
    std::array<double, 3> xnew{};
    std::array<double, 3> unew{};
    for (int c = 0; c < 3; ++c) {
        unew[c] = sub.u0[c] + m.frac * (sub.u1[c] - sub.u0[c]);
        xnew[c] = x0[c] + m.frac * (m.x1[c] - x0[c]);
    }
    pc.u = unew[0];
    pc.v = unew[1];
    pc.w = unew[2];
    pc.x = xnew[0];
    pc.y = xnew[1];
    pc.z = xnew[2];
    pc.i = m.cell[0];
    pc.j = m.cell[1];
    pc.k = m.cell[2];
    pc.toff += m.frac * sub.length;
}

// The exchange of the sub-step with the start cell (i, j, k), over the mean conducting length
// 2 pi n r_m of the parcel's drops and the time dt_eff the parcel moved: heat towards the drop
// temperature tnew, vapour towards the saturation humidity qs, drag towards the displacement
// from x0 to xnew.
void exchange_with_cell(Tracking& tr, int i, int j, int k, const Transfer& co, const DropEnd& d,
                        double no_drops, double r0, double r1, double tnew, double dt_eff,
                        const std::array<double, 3>& x0, const std::array<double, 3>& xnew) {
    const double r0sq = r0 * r0;
    const double length = four_thirds_pi * no_drops * (r0sq + r0 * r1 + r1 * r1) / (r0 + r1);
    const double w = length * dt_eff;
    auto& ex = tr.ex;
    ex.tmst(i, j, k, 0) += co.k_heat * w;
    ex.tmst(i, j, k, 1) += co.k_heat * w * tnew;
    if (d.vapour) {
        ex.ymst(i, j, k, 0) += co.e_vap * w;
        ex.ymst(i, j, k, 1) += co.e_vap * w * d.qs;
    }
    ex.umst(i, j, k, 0) += co.f_drag * w;
    for (int c = 0; c < 3; ++c) {
        ex.umst(i, j, k, c + 1) += co.f_drag * length * (xnew[c] - x0[c]);
    }
}

// Moves one parcel through the rest of the flow step; returns its number of sub-steps and its
// stall count. Each sub-step: the air at the parcel, the transfer coefficients, the sub-step's
// length (cut at a velocity reversal and by the evaporation), the displacement up to the first
// face crossed, the parcel's new state and its exchange with the cell it started in.
void track_parcel(Tracking& tr, MstParcel& pc, int& nsub, int& stall) {
    const auto& drop = tr.drop;
    AirCell air;
    stall = 0;
    for (nsub = 1;; ++nsub) {
        // The start of the sub-step, inside the box of the parcel's cell, and the air there.
        const int i = pc.i;
        const int j = pc.j;
        const int k = pc.k;
        const std::array<double, 3> x0{std::clamp(pc.x, tr.grd[0](i - 1, 1), tr.grd[0](i, 1)),
                                       std::clamp(pc.y, tr.grd[1](j - 1, 1), tr.grd[1](j, 1)),
                                       std::clamp(pc.z, tr.grd[2](k - 1, 1), tr.grd[2](k, 1))};
        if (i != air.i || j != air.j || k != air.k) {
            fetch_air(tr, i, j, k, air);
        }
        std::array<double, 3> ua{};
        mst_interp_vel(tr.air, i, j, k, x0[0], x0[1], x0[2], ua[0], ua[1], ua[2], air.rho, air.mu);

        const double r0 = pc.rad;
        const double tp = pc.tmp;
        const std::array<double, 3> u0{pc.u, pc.v, pc.w};
        const Transfer co = transfer_coefficients(tr, air, ua, u0, r0);
        SubStep sub{u0, {}, co.h_eq, co.tau};
        sub.end_at(first_length(tr, air, pc, ua, sub));
        end_at_velocity_reversal(tr, sub);
        const DropEnd d = evaporate(tr, air, co, r0, tp, sub);
        const Move m = displace(tr, {i, j, k}, x0, sub);

        const double dt_eff = m.frac * sub.length;
        advance_parcel(pc, x0, sub, d, m);
        // A parcel that did not move stalls.
        stall = m.frac <= 0.0 ? stall + 1 : 0;
        exchange_with_cell(tr, i, j, k, co, d, pc.no_drops, r0, pc.rad, pc.tmp, dt_eff, x0,
                           {pc.x, pc.y, pc.z});

        // A parcel in a closed cell leaves its water there and ends.
        if (tr.cellmap(i, j, k) <= 0) {
            tr.work.deposit(i, j, k) += pc.no_drops * four_thirds_pi_rho * pc.rad * pc.rad * pc.rad;
            pc.rad = 0.0;
            pc.toff = tr.dt;
            pc.i = i;
            pc.j = j;
            pc.k = k;
        }

        // End of the parcel's step.
        const auto& b = tr.blk;
        if (pc.toff > 0.999 * tr.dt || pc.rad < drop.RLIM || pc.i < 1 || pc.i > b.mx || pc.j < 1 ||
            pc.j > b.my || pc.k < 1 || pc.k > b.mz || stall > 5 || nsub >= drop.MAX_LOOP) {
            break;
        }
    }
}

} // namespace

void mst_comm_parcels(int /*iunmsg*/, BlockExtents /*blk*/, int& flag, int& ierr) {
    flag = 1;
    ierr = 0;
}

void mst_update(BlockExtents blk, int /*ns*/, double dt, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> t, View<const double, 4> ys, MstAirPressure pr,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> alam,
                const std::array<double, 3>& gravity, const MstGeometry& geo, const LogUnits& log,
                MistData& mst, int& ierr) {
    using namespace mst_module_data;
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // 1.-2. Gravity, the process's place in the domain, the counters.
    chk_gravity(gravity[0], gravity[1]);
    const ProcessData& pd = geo.pd;
    ierr = 0;
    MstTrackWork& work = mst.track;
    work.icnt.fill(0);
    // 3. Face velocities.
    mst_prep_interp(blk, xgrd, ygrd, zgrd, r, ru, rv, rw, geo, work.fvel);
    // 4.-5. Working fields and the exchange arrays of the step.
    fit_extents(work.deposit, blk.extended_box());
    fit_extents(work.wetbulb, blk.extended_box());
    fit_extents(work.wetbulb_set, blk.extended_box());
    work.deposit.fill(0.0);
    const DropletValues& drop = mst.data.drop;
    if (!drop.CALC_TEMP) {
        work.wetbulb_set.fill(0);
    }
    mst_alloc_exch(blk, mst.exch);
    mst_exch_air(t, ys, mst.exch);

    // 6. Start offsets: a new parcel begins at a random moment of the step. A parcel whose
    // radius is below the limit (from a restart file) is dead before it divides by it.
    MstData& md = mst.data;
    for (int n = 1; n <= md.ndrop; ++n) {
        MstParcel& pc = md.parcels(n);
        if (pc.status < 0) {
            continue;
        }
        if (!(pc.rad >= drop.RLIM)) {
            pc.status = parcel_removed;
            continue;
        }
        pc.toff = pc.status == parcel_new ? mst_rand(mst.rng) * dt : 0.0;
        pc.status = parcel_active;
    }

    Tracking tr{blk,
                dt,
                {xgrd, ygrd, zgrd},
                r,
                t,
                ys,
                pr,
                amu,
                alam,
                gravity,
                geo.fv.gmc.cview(),
                mst.maps.mst_cellmap.cview(),
                mst.maps.mst_facemap.cview(),
                MstAirFields{blk, xgrd, ygrd, zgrd, r, amu, mst.maps.mst_facemap.cview(),
                             work.fvel.mst_uf.cview(), work.fvel.mst_vf.cview(),
                             work.fvel.mst_wf.cview()},
                drop,
                log,
                mst.exch,
                work};
    int max_loop = 0;
    auto& icnt = work.icnt;
    for (int n = 1; n <= md.ndrop; ++n) {
        MstParcel& pc = md.parcels(n);
        if (pc.status < 0) {
            continue;
        }
        int nsub = 0;
        int stall = 0;
        track_parcel(tr, pc, nsub, stall);
        max_loop = std::max(max_loop, nsub);

        // Status from the parcel's cell: outside the domain, outside this block, or here.
        const int gi = pc.i + pd.ista - 1;
        const int gj = pc.j + pd.jsta - 1;
        const int gk = pc.k + pd.ksta - 1;
        const bool out_x = gi < 1 || gi > pd.mxglb;
        const bool out_y = gj < 1 || gj > pd.myglb;
        const bool out_z = gk < 1 || gk > pd.mzglb;
        if (out_x || out_y || out_z) {
            pc.status = parcel_removed;
        } else if (pc.i < 1 || pc.i > mx || pc.j < 1 || pc.j > my || pc.k < 1 || pc.k > mz) {
            pc.status = parcel_active;
        } else {
            pc.status = parcel_here;
        }
        if (pc.rad < drop.RLIM) {
            pc.status = parcel_removed;
        }
        if (drop.VERBOSE >= 1) {
            icnt[0] += out_x ? 1 : 0;
            icnt[1] += out_y ? 1 : 0;
            icnt[2] += gk < 1 ? 1 : 0;
            icnt[3] += gk > pd.mzglb ? 1 : 0;
            icnt[4] += pc.rad < drop.RLIM ? 1 : 0;
            icnt[5] += stall >= 6 ? 1 : 0;
        }
        if (pc.status == parcel_here && pc.toff <= 0.999 * dt) {
            list_write(log.iunmsg, "%%% warning : droplet too fast", n);
        }
    }

    // End of the step: hand-over, statuses, rates, ghost cells, deposits, log.
    int flag = 0;
    mst_comm_parcels(log.iunmsg, blk, flag, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_update");
    }
    for (int n = 1; n <= md.ndrop; ++n) {
        MstParcel& pc = md.parcels(n);
        if (pc.status == parcel_here) {
            pc.status = parcel_active;
        }
    }
    const double rdt = 1.0 / dt;
    for (Array<double, 4>* a : {&mst.exch.tmst, &mst.exch.ymst, &mst.exch.umst}) {
        for (double& v : a->flat()) {
            v *= rdt;
        }
    }
    k3d_bcg_scalar(blk, component(mst.exch.umst.view(), 0), geo.bcdom, pd, geo.indcmm);
    k3d_bcg_vec3(blk, umst_velocity(mst.exch), geo.bcdom, pd, geo.indcmm);
    mst_deposit_add(blk, work.deposit.cview(), mst.exch);
    write_text(log.iunlog,
               format_line("('%%% max. loop of droplet-path =',i10,i3)", {max_loop, tr.max_itr}));
    if (drop.VERBOSE >= 1) {
        write_text(log.iunlog, format_line("('%%% icnt(mst_update) =',6i10)",
                                           {icnt[0], icnt[1], icnt[2], icnt[3], icnt[4], icnt[5]}));
    }
}

} // namespace ut
