/*
 * Reads and checks the two leaf-transfer groups and computes the per-element transfer
 * coefficients. inputdata reads JMK_HTRANS and then JMK_STOMATAL; each check helper stops at the
 * first failing key and reports it through data_error. htrnscoef derives the stomatal shape
 * constants on every call. It combines the heat-transfer form, the saturation values and the
 * radiation, temperature and deficit responses into htc and hvc, writing its work vector straight
 * into column 7 of the debug store.
 */
#include "canopy/core/jmk_module_htrans.hpp"

#include "canopy/core/jmk_nml_errmsg0.hpp"
#include "canopy/core/jmk_program_stop.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/moist_air.hpp"
#include "common/namelist.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk_module_htrans {

namespace {

// Writes the data-error lines of a failed check of the group `at`: the where line with the
// key and the value, then the label with the value and, when given, the condition.
template <typename T>
void data_error(int msg_unit, const GroupWhere& at, const char* label, T value,
                const char* condition) {
    write_where(msg_unit, at, group_key_of_label(label), value);
    list_write(msg_unit, "### error : data error");
    list_write(msg_unit, label, value);
    if (condition != nullptr) {
        list_write(msg_unit, condition);
    }
}

// Checks of JMK_HTRANS in their order; false after reporting the first that fails.
bool check_htrans(const JmkHtrans& ht, const GroupWhere& at, int msg_unit) {
    // UNITH is reported without a condition line, unlike every other check.
    if (ht.UNITH < 1 || ht.UNITH > 3) {
        data_error(msg_unit, at, "unith = ", ht.UNITH, nullptr);
        return false;
    }
    const struct {
        const char* label;
        double value;
    } non_negative[] = {{"htra0 = ", ht.HTRA0}, {"htra1 = ", ht.HTRA1}, {"htrac = ", ht.HTRAC}};
    for (const auto& c : non_negative) {
        if (c.value < 0.0) {
            data_error(msg_unit, at, c.label, c.value, "it must be >= 0");
            return false;
        }
    }
    if (ht.LOPHBL < 1) {
        data_error(msg_unit, at, "lophbl =", ht.LOPHBL, "it must be > 0");
        return false;
    }
    if (ht.AEPSHB <= 0.0) {
        data_error(msg_unit, at, "aepshb = ", ht.AEPSHB, "it must be > 0");
        return false;
    }
    if (ht.REPSHB <= 0.0) {
        data_error(msg_unit, at, "repshb = ", ht.REPSHB, "it must be > 0");
        return false;
    }
    return true;
}

// Checks of JMK_STOMATAL in their order; false after reporting the first that fails. The two
// form switches are refused here, so that a bad value ends the set-up with its key named
// instead of stopping the first step.
bool check_stomatal(const JmkHtrans& ht, const GroupWhere& at, int msg_unit) {
    if (ht.UNITGS != 1 && ht.UNITGS != 2) {
        data_error(msg_unit, at, "unitgs = ", ht.UNITGS, "it must be 1 or 2");
        return false;
    }
    if (ht.MDLVPD != 1 && ht.MDLVPD != 4) {
        data_error(msg_unit, at, "mdlvpd = ", ht.MDLVPD, "it must be 1 or 4");
        return false;
    }
    // TO is bounded by TL and TH by TO, so TO - TL and TH - TO are positive and the exponent and
    // divisors of the temperature response are defined. The test !(value > lower) also refuses
    // NaN. BETA is read but never checked, because its sign selects the vapour form.
    const struct {
        const char* label;
        double value, lower;
        const char* condition;
    } checks[] = {
        {"gsmax = ", ht.GSMAX, 0.0, "it must be > 0"}, {"apar = ", ht.APAR, 0.0, "it must be > 0"},
        {"tl = ", ht.TL, 0.0, "it must be > 0"},       {"to = ", ht.TO, ht.TL, "it must be > tl"},
        {"th = ", ht.TH, ht.TO, "it must be > to"},    {"b1 = ", ht.B1, 0.0, "it must be > 0"},
        {"b2 = ", ht.B2, 0.0, "it must be > 0"},       {"le =", ht.LE, 0.0, "it must be > 0"},
    };
    for (const auto& c : checks) {
        if (!(c.value > c.lower)) {
            data_error(msg_unit, at, c.label, c.value, c.condition);
            return false;
        }
    }
    return true;
}

void input_failed(int msg_unit, int& ierr) {
    list_write(msg_unit, "(jmk_module_htrans)(inputdata)");
    ierr = 1;
}

} // namespace

void jmk_htrans_set_const(JmkHtrans& ht, double gasr, double latent, const double (&wm)[2]) {
    ht.jmk_gasr = gasr;
    ht.jmk_wmair = wm[0];
    ht.jmk_wmvap = wm[1];
    ht.jmk_latent = latent;
}

void inputdata(JmkHtrans& ht, int ctl_unit, int echo_unit, int msg_unit, int& ierr) {
    ierr = 0;
    // Program errors raised later by htrnscoef are copied to the same unit the groups were
    // reported on.
    ht.log_unit = msg_unit;

    Namelist htrans("JMK_HTRANS");
    htrans.item("UNITH", ht.UNITH)
        .item("HTRA0", ht.HTRA0)
        .item("HTRA1", ht.HTRA1)
        .item("HTRAC", ht.HTRAC)
        .item("LOPHBL", ht.LOPHBL)
        .item("AEPSHB", ht.AEPSHB)
        .item("REPSHB", ht.REPSHB);
    int status = read_group(htrans, ctl_unit, echo_unit);
    // A negative status means the group is absent, so JMK_HTRANS keeps its defaults and reading
    // moves on to JMK_STOMATAL.
    if (status >= 0) {
        jmk_nml_errmsg0(msg_unit, status, "jmk_htrans", ierr);
        // A nonzero ierr left by the status report counts as a failure, just like a refused value.
        if (ierr != 0 || !check_htrans(ht, htrans.where(), msg_unit)) {
            return input_failed(msg_unit, ierr);
        }
    }

    Namelist stomatal("JMK_STOMATAL");
    stomatal.item("UNITGS", ht.UNITGS)
        .item("MDLVPD", ht.MDLVPD)
        .item("GSMAX", ht.GSMAX)
        .item("APAR", ht.APAR)
        .item("TL", ht.TL)
        .item("TO", ht.TO)
        .item("TH", ht.TH)
        .item("B1", ht.B1)
        .item("B2", ht.B2)
        .item("BETA", ht.BETA)
        .item("LE", ht.LE);
    status = read_group(stomatal, ctl_unit, echo_unit);
    if (status < 0) {
        return;
    }
    jmk_nml_errmsg0(msg_unit, status, "jmk_stomatal", ierr);
    if (ierr != 0 || !check_stomatal(ht, stomatal.where(), msg_unit)) {
        return input_failed(msg_unit, ierr);
    }
}

StomatalShape stomatal_shape(const JmkHtrans& ht) {
    StomatalShape s;
    // With the defaults, k = (322.65 - 305.72)/(305.72 - 288.7) = 16.93/17.02, about 0.995.
    // floor_t = 1e-20^(1/k), so floor_t^k is exactly 1e-20, and the same holds for floor_d with
    // B2.
    s.k = (ht.TH - ht.TO) / (ht.TO - ht.TL);
    s.floor_t = std::exp(std::log(1e-20) / s.k);
    s.floor_d = std::exp(std::log(1e-20) / ht.B2);
    return s;
}

double temperature_response(const JmkHtrans& ht, const StomatalShape& shape, double t) {
    // Clamping t keeps both factors in range. At t = TO the first factor is 1 and the second is
    // 1^k, giving 1. At TH the base would be 0, so the floor applies.
    const double tc = std::clamp(t, ht.TL, ht.TH);
    return ((tc - ht.TL) / (ht.TO - ht.TL)) *
           std::pow(std::max(shape.floor_t, (ht.TH - tc) / (ht.TH - ht.TO)), shape.k);
}

double deficit_response(const JmkHtrans& ht, const StomatalShape& shape, double d) {
    if (ht.MDLVPD == 1) {
        // In the linear form with B1 = 0.00032, a deficit of 1000 Pa gives 1 - 0.32 = 0.68.
        // Deficits of 3125 Pa or more give 0.
        return std::max(0.0, 1.0 - ht.B1 * d);
    }
    return 1.0 / (1.0 + std::pow(std::max(shape.floor_d, d / ht.B1), ht.B2));
}

void htrnscoef(const JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg, int nal, int n,
               View<const double, 1> cpa, View<const double, 1> wind, View<const double, 1> tair,
               View<const double, 1> pair, View<const double, 1> qair, View<const double, 1> rads,
               View<const double, 1> tleaf, View<double, 1> htc, View<double, 1> hvc,
               View<double, 1> qsat, View<double, 1> dqsat) {
    // Both switches are checked before the loop, so a bad value stops the program even when n < 1.
    if (ht.UNITGS != 1 && ht.UNITGS != 2) {
        jmk_program_stop(ht.log_unit, {"### program error -1- (jmk_module_htrans)(htrnscoef)"});
    }
    if (ht.MDLVPD != 1 && ht.MDLVPD != 4) {
        jmk_program_stop(ht.log_unit, {"### program error -2- (jmk_module_htrans)(htrnscoef)"});
    }
    const double gas = ht.jmk_gasr;
    const double ma = ht.jmk_wmair;
    const double mw = ht.jmk_wmvap;
    const double lv = ht.jmk_latent;
    const double rv = gas / mw;
    const double eps = mw / ma;
    // es = e0 exp(clausius (1 - T0/t)), whose logarithmic slope in t is clausius T0/t² = slope/t².
    // dqsat therefore treats qsat as proportional to es.
    const double clausius = lv * mw / (gas * jmk_satref_t0);
    const double slope = lv * mw / gas;
    const StomatalShape shape = stomatal_shape(ht);
    // Radiation at which the radiation response is half its maximum.
    const double s_half = ht.UNITGS == 1 ? ht.GSMAX / (4.0 * ht.APAR) : ht.GSMAX / ht.APAR;

    // The work vector is written straight into its debug column.
    View<double, 1> work = jmk_module_debug::jmk_debug_column(dbg, 7, nal);
    for (int i = 1; i <= n; ++i) {
        const double x = std::clamp(qair(i), 0.0, 1.0);
        const double ta = tair(i);
        const double p = pair(i);
        const double t = tleaf(i);
        // The density uses the gas constant of the mixture, weighted by the clamped specific
        // humidity x.
        const double rho = p / (((1.0 - x) * gas / ma + x * rv) * ta);
        const double es = jmk_satref_e0 * std::exp(clausius * (1.0 - jmk_satref_t0 / t));
        const double ratio = es / p;
        qsat(i) = specific_humidity(ratio, eps);
        dqsat(i) = qsat(i) * slope / (t * t);
        // x rho Rv ta is the vapour pressure of the air, so the deficit is leaf saturation minus
        // air vapour pressure. It is never negative.
        const double deficit = std::max(0.0, es - x * rho * rv * ta);
        const double ft = temperature_response(ht, shape, t);
        const double h_wind = ht.HTRA0 + ht.HTRA1 * wind(i);
        const double h_bulk = ht.HTRAC * rho * cpa(i) * wind(i);
        // With the default form 3, wind 2 m/s, rho about 1.2 and cpa 1005, h_wind = 6.79 + 11.98 =
        // 18.77 and h_bulk is about 72.4, so h = 18.77.
        const double h = ht.UNITH == 1 ? h_wind : ht.UNITH == 2 ? h_bulk : std::min(h_wind, h_bulk);
        htc(i) = h;

        const double s = rads(i);
        const double response = s / (s + s_half);
        // The molar form is converted to mass flux with the molar mass of dry air, and the
        // velocity form with the air density.
        const double g = ht.UNITGS == 1 ? 0.5 * ma * ht.GSMAX * s / (s + s_half)
                                        : 0.5 * rho * ht.GSMAX * s / (s + s_half);
        work(i) = response;
        const double fd = deficit_response(ht, shape, deficit);
        // With a fixed evaporation ratio the stomata are bypassed, and the work entry keeps the
        // radiation share.
        if (ht.BETA >= 0.0) {
            hvc(i) = ht.BETA * h / (cpa(i) * ht.LE);
        } else {
            const double ha = h / (cpa(i) * ht.LE); // aerodynamic vapour conductance
            const double gs = ft * g * fd;          // stomatal conductance
            // The floor keeps hvc at 0 instead of NaN when both conductances vanish. For example,
            // ha = 0.02 and gs = 0.005 give hvc = 0.004 and a work share of 0.2.
            const double d = std::max(1e-20, ha + gs);
            hvc(i) = gs * ha / d; // the two in series
            work(i) = gs / d;
        }
    }
    // Starting after max(n, 0) makes the loop clear the whole column when n is negative.
    for (int i = std::max(n, 0) + 1; i <= nal; ++i) {
        work(i) = 0.0;
    }
}

void jmk_htrans_face_ratio(const JmkHtrans& ht, int n, View<const double, 1> cpa,
                           View<const double, 1> htc, View<const double, 1> beta,
                           View<double, 1> hvc) {
    for (int i = 1; i <= n; ++i) {
        // Only elements with a non-negative ratio are overwritten, so the stomatal value from
        // htrnscoef stays for the rest.
        if (beta(i) >= 0.0) {
            hvc(i) = beta(i) * htc(i) / (cpa(i) * ht.LE);
        }
    }
}

} // namespace ut::jmk_module_htrans
