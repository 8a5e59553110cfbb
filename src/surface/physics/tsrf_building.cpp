#include "surface/physics/tsrf_building.hpp"

#include "common/keep_nan.hpp"
#include "common/listout.hpp"
#include "common/moist_air.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/series/tsrf_module_phydat.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

using tsrf_module_aircon::Aircon;
using tsrf_module_bldng::Bldng;

constexpr double tiny_fraction = 1e-20;
constexpr double schedule_tolerance = 1e-5; // [h]

void size_work(int mbld, BuildingWork& w) {
    if (w.sums.size() > 0) {
        return;
    }
    const Extent rows{1, mbld};
    w.sums.resize({rows, Extent{1, building_sums - 1}}, 0.0);
    w.room.resize({rows, Extent{1, 5}}, 0.0);
    w.w.resize({rows, Extent{1, 5}}, 0.0);
    w.area.resize({rows}, 0.0);
    w.press.resize({rows}, 0.0);
    w.load_s.resize({rows}, 0.0);
    w.load_l.resize({rows}, 0.0);
}

// Release class of a building by its use code: 2 for codes 5 and 6, 1 for the others.
int use_class(int bldcd) {
    return bldcd == 5 || bldcd == 6 ? 2 : 1;
}

// Release class of a patch by its position class: 1 for class 1, 2 for walls and windows.
int patch_class(int pos) {
    return pos == 1 ? 1 : 2;
}

// New air and floor temperature of one zone, and its loads when the air conditioning holds it.
struct Zone {
    double air;
    double floor;
    double load_s = 0.0;
    double load_l = 0.0;
};

} // namespace

void tsrf_set_rmheat(const tsrf_module_rmheat::RmHeat& rm, const Bldng& b, int a, int c,
                     View<double, 2> v) {
    if (a < 1 || c > tsrf_module_rmheat::nvalue) {
        list_write(unit_stdout, "### program error -1- (tsrf_set_rmheat)");
        stop_plain();
    }
    std::ranges::fill(v.flat(), 0.0);
    for (int bl = 1; bl <= b.nbld; ++bl) {
        const int key = rm.key_of(b.BldCD(bl), b.Strct(bl));
        for (int i = a; i <= c; ++i) {
            v(bl, i) = rm.rmh_val(i, key);
        }
    }
}

void tsrf_room_balance(const Bldng& b, double time, double dt, View<const double, 1> s_area,
                       View<const double, 2> w, View<const double, 1> s_press, Aircon& ac,
                       View<double, 1> load_s, View<double, 1> load_l) {
    std::ranges::fill(load_s.flat(), 0.0);
    std::ranges::fill(load_l.flat(), 0.0);
    const double hour = std::fmod((time + dt) / 3600.0, 24.0);
    const int h = static_cast<int>(hour);
    const double dt_h = dt / 3600.0;
    if (ac.room_acflr.size() != static_cast<std::size_t>(b.mbld)) {
        ac.room_acflr.resize({Extent{1, b.mbld}}, -1.0);
    }

    for (int bl = 1; bl <= b.nbld; ++bl) {
        if (!(s_area(bl) > 0.0)) {
            continue;
        }
        const double acflr = b.acflr(bl);
        const double floors = b.floor(bl);
        const double t_room = ac.room_temp(bl, 1);
        // The conditioned zone has a temperature of its own only while its fraction stays what
        // it was: after a step without a conditioned zone (its temperature is held as 0) or a
        // month's Building data that change the fraction, both zones start from the mean room
        // temperature. Rebuilding them from the mean, the old zone temperature and the new
        // fraction would put the zones far outside any room temperature.
        const double last_acflr = ac.room_acflr(bl);
        const bool zones_kept =
            ac.room_temp(bl, 3) > 0.0 && (last_acflr < 0.0 || last_acflr == acflr);
        const double t_cond = zones_kept ? ac.room_temp(bl, 3) : t_room;
        const double t_floor = ac.room_temp(bl, 2);
        const double w1 = w(bl, 1);
        const double w2 = w(bl, 2);
        const double w3 = w(bl, 3);
        const double w4 = w(bl, 4);
        const double w5 = w(bl, 5);
        // Per storey: heat capacity of the room air over the step, floor coupling, envelope.
        const double c_air = b.HEIGHT * b.area(bl) * room_air_cp * (s_press(bl) / s_area(bl)) /
                             (room_gas_constant * t_room * dt);
        const double hf = b.HTRNS * b.area(bl);
        const double u = w1 / floors;
        const double a11 = hf + u + c_air;
        const double a22 = w4 / dt + hf;
        const double gains = (window_share_air * w3 + w2) / floors;
        const double floor_sun = window_share_floor * w3 / floors;

        auto advance = [&](double f, double xa, bool conditioned) {
            const double tz = xa / f;
            const double tf = t_floor;
            const double r1 = (t_room - tz) * u + gains + hf * (tf - tz);
            const double r2 = floor_sun - hf * (tf - tz);
            const double det = a11 * a22 - hf * hf;
            Zone z{tz + (r1 * a22 + r2 * hf) / det, tf + (r1 * hf + r2 * a11) / det};
            if (!conditioned) {
                return z;
            }
            const double start = ac.ac_sched(1, h, bl);
            const double startup_end = ac.ac_sched(2, h, bl);
            const double end = ac.ac_sched(3, h, bl);
            if (!(start - schedule_tolerance <= hour && hour <= end + schedule_tolerance)) {
                return z;
            }
            const double t_heat = ac.ac_sched(4, h, bl);
            const double t_cool = ac.ac_sched(5, h, bl);
            // A zone temperature that is no number stays one; it is not held at a set-point.
            const double held = max_keep_nan(t_heat, min_keep_nan(t_cool, z.air));
            if (std::abs(held - z.air) < tiny_fraction) {
                return z; // floats freely within the set range
            }
            double t_new = held;
            if (hour < startup_end) {
                // During the start-up the zone approaches the set range linearly, reaching it
                // at the start-up's end.
                const double t_mid = tz + (held - tz) * dt_h / (startup_end - hour + dt_h);
                t_new = t_mid < t_heat || t_mid > t_cool ? t_mid : held;
            }
            z.floor = tf + (floor_sun + hf * (t_new - tf)) / a22;
            const double q =
                (tz - t_new) * (a11 - hf) + (t_room - tz) * u + gains + hf * (z.floor - t_new);
            z.load_s = floors * f * q;
            z.load_l = f * w5;
            z.air = t_new;
            return z;
        };

        // A zone of no floor area keeps no temperature of its own; it adds nothing to the
        // room's means (and the conditioned zone's temperature is 0 without one).
        double room_air = 0.0;
        double room_floor = 0.0;
        double zone_air = 0.0;
        const double f_unc = 1.0 - acflr;
        if (f_unc >= tiny_fraction) {
            const Zone z = advance(f_unc, t_room - acflr * t_cond, false);
            room_air += f_unc * z.air;
            room_floor += f_unc * z.floor;
        }
        if (acflr >= tiny_fraction) {
            const Zone z = advance(acflr, acflr * t_cond, true);
            room_air += acflr * z.air;
            room_floor += acflr * z.floor;
            zone_air = z.air;
            load_s(bl) = z.load_s;
            load_l(bl) = z.load_l;
        }
        ac.room_temp(bl, 1) = room_air;
        ac.room_temp(bl, 2) = room_floor;
        ac.room_temp(bl, 3) = zone_air;
        ac.room_acflr(bl) = acflr;
    }
}

void tsrf_building(const PatchComm& comm, double time, double dt, const BuildingInputs& in,
                   Bldng& b, Aircon& ac, BuildingWork& work, int& ierr) {
    ierr = 0;
    const auto& patch = in.patch;
    const auto& d = in.data;
    const int mbld = b.mbld;
    size_work(mbld, work);
    auto& s = work.sums;

    b.bld_relsens.fill(0.0);
    b.bld_rellat.fill(0.0);
    b.bld_heat.fill(0.0);
    s.fill(0.0);
    work.w.fill(0.0);
    tsrf_set_rmheat(in.rm, b, 1, 5, work.room.view());

    auto pos_of = [&](int p) { return in.mat_pos(in.lyr.lyr_mat(p)); };
    for (int p = 1; p <= patch.npatch; ++p) {
        const int bl = in.lyr.lyr_bldidx(p);
        if (bl <= 0) {
            continue;
        }
        const int n = d.tsrf_nlyr(p);
        const double k = d.tsrf_lyr_cond(p, n);
        const double a = patch.area(p);
        const double q_in = k * (d.tsrf_tlyr(p, n) - ac.room_temp(bl, 1));
        const double sun = b.bld_insol(p);
        const int pos = pos_of(p);
        b.bld_qin(p) = q_in;
        s(bl, sum_class1 + pos - 1) += a;
        s(bl, sum_area) += a;
        s(bl, sum_p) += a * d.ptch_air(1, p);
        s(bl, sum_t) += a * d.ptch_air(2, p);
        s(bl, sum_q) += a * d.ptch_air(3, p);
        s(bl, sum_heat11) += a * q_in;
        s(bl, sum_w2) += a * q_in;
        s(bl, sum_heat21) += a * sun;
        s(bl, sum_w3) += a * sun;
        s(bl, sum_gain) += a * (q_in + sun);
        s(bl, sum_w1) += a * k;
        if (pos == 1) {
            s(bl, sum_w4) += a * d.tsrf_uvalue(p, 2);
        }
    }
    tsrf_comm_reduce(comm, comm_sum, comm_buildings, 0, building_sums - 1, mbld, s.view(), ierr);
    if (ierr != 0) {
        list_write(comm.iunmsg, "(tsrf_building)");
        ierr = 1;
        return;
    }

    bool without_area = false;
    for (int bl = 1; bl <= b.nbld; ++bl) {
        const double area = s(bl, sum_area);
        work.area(bl) = area;
        work.press(bl) = s(bl, sum_p);
        b.bld_heat(1, 1, bl) = s(bl, sum_heat11);
        b.bld_heat(2, 1, bl) = s(bl, sum_heat21);
        if (!(area > 0.0)) {
            without_area = true;
            continue;
        }
        const double p_out = s(bl, sum_p) / area;
        const double t_out = s(bl, sum_t) / area;
        const double q_out = s(bl, sum_q) / area;
        const double t_room = ac.room_temp(bl, 1);
        double es = 0.0;
        double des = 0.0;
        tsrf_module_phydat::phydat_esat(t_room, es, des);
        const double r = work.room(bl, 4) * 0.01 * es / p_out;
        const double q_room = specific_humidity(r);
        const double rho = b.BETA * p_out / (room_gas_constant * t_out);
        const double floor_area = b.area(bl) * b.floor(bl);
        const double flow = b.HEIGHT / 3600.0 * floor_area * work.room(bl, 5); // [m3/s]
        const double c_vent = rho * room_air_cp * flow;                        // [W/K]
        const double q_is = work.room(bl, 1) * floor_area;
        const double q_il = work.room(bl, 2) * floor_area;
        const double q_vs = (t_out - t_room) * c_vent;
        const double q_vl = flow * rho * latent_heat_vaporisation * (q_out - q_room);
        b.bld_heat(3, 1, bl) = q_is;
        b.bld_heat(3, 2, bl) = q_il;
        b.bld_heat(4, 1, bl) = q_vs;
        b.bld_heat(4, 2, bl) = q_vl;
        work.w(bl, 1) = s(bl, sum_w1) + c_vent;
        work.w(bl, 2) = s(bl, sum_w2) + q_vs + q_is;
        work.w(bl, 3) = s(bl, sum_w3);
        work.w(bl, 4) = s(bl, sum_w4);
        work.w(bl, 5) = q_vl + q_il;
        b.bld_heat(5, 1, bl) = s(bl, sum_gain) + q_vs + q_is;
        b.bld_heat(5, 2, bl) = q_vl + q_il;
    }

    tsrf_room_balance(b, time, dt, work.area.cview(), work.w.cview(), work.press.cview(), ac,
                      work.load_s.view(), work.load_l.view());

    for (int bl = 1; bl <= b.nbld; ++bl) {
        if (!(work.area(bl) > 0.0)) {
            continue;
        }
        const double ls = work.load_s(bl);
        const double ll = work.load_l(bl);
        const double load = ls + ll;
        // Cooling rejects the load and the drive energy; heating draws the load less it.
        const double released = load + std::abs(load) / b.cop(bl);
        const double rs = b.shf(bl) * released;
        const double rl = (1.0 - b.shf(bl)) * released;
        b.bld_heat(6, 1, bl) = rs - b.bld_heat(4, 1, bl);
        b.bld_heat(6, 2, bl) = rl - b.bld_heat(4, 2, bl);
        b.bld_heat(7, 1, bl) = ls;
        b.bld_heat(7, 2, bl) = ll;
    }

    // A room whose state or load turns out no number (a room state far beyond any temperature
    // makes the balance overflow) ends the step: it would otherwise be written to the BldLoad
    // and heat rows and carried into the next steps.
    for (int bl = 1; bl <= b.nbld; ++bl) {
        if (!(work.area(bl) > 0.0)) {
            continue;
        }
        const bool finite = std::isfinite(ac.room_temp(bl, 1)) &&
                            std::isfinite(ac.room_temp(bl, 2)) &&
                            std::isfinite(ac.room_temp(bl, 3)) && std::isfinite(work.load_s(bl)) &&
                            std::isfinite(work.load_l(bl));
        if (!finite) {
            list_write(comm.iunmsg, "### error : room state not finite");
            list_write(comm.iunmsg, "BldID, time =", b.BldID(bl), time + dt);
            list_write(comm.iunmsg, "room,floor,zone temp., load =", ac.room_temp(bl, 1),
                       ac.room_temp(bl, 2), ac.room_temp(bl, 3), work.load_s(bl) + work.load_l(bl));
            list_write(comm.iunmsg, "(tsrf_building)");
            ierr = 1;
            return;
        }
    }

    for (int p = 1; p <= patch.npatch; ++p) {
        const int bl = in.lyr.lyr_bldidx(p);
        if (bl <= 0 || b.bld_noexch(bl) != 0 || !(work.area(bl) > 0.0)) {
            continue;
        }
        const int cls = use_class(b.BldCD(bl));
        if (patch_class(pos_of(p)) != cls) {
            continue;
        }
        const double share = cls == 1 ? s(bl, sum_class1) : s(bl, sum_class2) + s(bl, sum_class3);
        const double w = patch.area(p) / share;
        b.bld_relsens(p) = b.bld_heat(6, 1, bl) * w;
        b.bld_rellat(p) = b.bld_heat(6, 2, bl) * w;
    }

    if (without_area) {
        list_write(unit_stdout, "### program error -1- (tsrf_building)");
        stop_code(999);
    }
}

} // namespace ut
