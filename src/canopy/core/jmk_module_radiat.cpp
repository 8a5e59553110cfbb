/*
 * Reads and checks the group JMK_RADIAT and supplies per-element and sky quantities for the
 * radiation balance. The short-wave routines turn a band's reflection and transmission tables into
 * an extinction coefficient and a scattering share per element, together with face areas from cell
 * or box sizes. The remaining routines give leaf long-wave emission with its temperature
 * derivative, and direct, diffuse and sky-emission formulas for given arguments.
 */
#include "canopy/core/jmk_module_radiat.hpp"

#include "canopy/core/jmk_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk_module_radiat {

namespace {

// Extinction share and scattering share of a band: ext is the share of radiation the leaves
// intercept, omega the reflected share of what they intercept (at most 1).
struct BandOptics {
    double ext;
    double omega;
};

BandOptics band_optics(int band) {
    const double refl = jmk_refrad[band - 1];
    // band counts from 1. For example, a band reflection of 0.1 and transmission of 0.4 gives ext
    // = 0.6 and omega = 0.1/0.6, about 0.167.
    const double ext = std::clamp(1.0 - jmk_trsrad[band - 1], 0.0, 1.0);
    // When ext is 0, omega is set to 0 directly rather than computing 0/0.
    const double omega = ext == 0.0 ? 0.0 : refl / std::max(refl, ext);
    return {ext, omega};
}

} // namespace

void inputdata(JmkRadiat& rad, int ctl_unit, int echo_unit, int msg_unit, int& ierr) {
    ierr = 0;
    Namelist nml("JMK_RADIAT");
    nml.item("SUN0", rad.SUN0)
        .item("LOPRAD", rad.LOPRAD)
        .item("AEPSRD", rad.AEPSRD)
        .item("REPSRD", rad.REPSRD)
        .item("AEPSRD2", rad.AEPSRD2)
        .item("REPSRD2", rad.REPSRD2);
    const int status = read_group(nml, ctl_unit, echo_unit);
    // An absent group leaves ierr at 0.
    if (status < 0) {
        return; // no group: the defaults stand
    }
    jmk_nml_errmsg0(msg_unit, status, "jmk_radiat", ierr);
    // A nonzero ierr from the status report skips the checks and falls through to the where line
    // and ierr = 1.
    if (ierr == 0) {
        // The checks in their order; the first that fails is reported.
        auto refused = [&](const char* label, auto value) {
            write_where(msg_unit, nml.where(), group_key_of_label(label), value);
            list_write(msg_unit, "### error : data error");
            list_write(msg_unit, label, value);
            list_write(msg_unit, "it must be > 0");
            return true;
        };
        // Each !(x > 0) test refuses zero, negative values and NaN.
        const bool failed = !(rad.SUN0 > 0.0)      ? refused("sun0 = ", rad.SUN0)
                            : rad.LOPRAD < 1       ? refused("loprad =", rad.LOPRAD)
                            : !(rad.AEPSRD > 0.0)  ? refused("aepsrd = ", rad.AEPSRD)
                            : !(rad.REPSRD > 0.0)  ? refused("repsrd = ", rad.REPSRD)
                            : !(rad.AEPSRD2 > 0.0) ? refused("aepsrd2 = ", rad.AEPSRD2)
                            : !(rad.REPSRD2 > 0.0) ? refused("repsrd2 = ", rad.REPSRD2)
                                                   : false;
        if (!failed) {
            return;
        }
    }
    list_write(msg_unit, "(jmk_module_radiat)(inputdata)");
    ierr = 1;
}

void jmk_radiat_swscat(int n, int band, View<const double, 1> dxs, View<const double, 1> dys,
                       View<const double, 1> dzs, View<const int, 2> cells,
                       View<const double, 1> lad, View<double, 2> size, View<double, 2> area,
                       View<double, 1> coef, View<double, 1> ratio) {
    const BandOptics optics = band_optics(band);
    for (int e = 1; e <= n; ++e) {
        const double dx = dxs(cells(1, e));
        const double dy = dys(cells(2, e));
        const double dz = dzs(cells(3, e));
        size(1, e) = dx;
        size(2, e) = dy;
        size(3, e) = dz;
        area(1, e) = dy * dz;
        area(2, e) = dx * dz;
        area(3, e) = dx * dy;
        // The two sizing routines share this coefficient, so they differ only in where the sizes
        // come from.
        coef(e) = 0.5 * optics.ext * lad(e);
        ratio(e) = optics.omega;
    }
}

void jmk_radiat_swscat_box(int n, int band, View<const double, 2> size, View<const double, 1> lad,
                           View<double, 2> area, View<double, 1> coef, View<double, 1> ratio) {
    const BandOptics optics = band_optics(band);
    for (int e = 1; e <= n; ++e) {
        // Here the sizes are given per element instead of being looked up from the grid spacings.
        area(1, e) = size(2, e) * size(3, e);
        area(2, e) = size(1, e) * size(3, e);
        area(3, e) = size(1, e) * size(2, e);
        coef(e) = 0.5 * optics.ext * lad(e);
        ratio(e) = optics.omega;
    }
}

void jmk_radiat_lwemit(int n, int band, View<const double, 1> lad, View<const double, 1> temp,
                       View<double, 1> emit, View<double, 1> demit) {
    // Half the Stefan-Boltzmann constant times the emissivity: leaves radiate from both sides
    // of their area, half of it per hemisphere.
    const double a = jmk_emsrad[band - 1] * 2.8352e-8;
    for (int e = 1; e <= n; ++e) {
        const double t = temp(e);
        emit(e) = lad(e) * a * (t * t * t * t);
        // demit is the derivative of emit with respect to temperature. At t = 300 K, emit is lad a
        // 8.1e9 and demit is lad a 1.08e8.
        demit(e) = 4.0 * lad(e) * a * (t * t * t);
    }
}

double jmk_radiat_bouguer(const JmkRadiat& rad, double h, double p) {
    // The negated test also returns 0 for NaN. For example, sin h = 0.5 and p = 0.7 give SUN0 ×
    // 0.49.
    if (!(h > 1e-20)) {
        return 0.0;
    }
    return rad.SUN0 * std::pow(p, 1.0 / std::sin(h));
}

double jmk_radiat_berlage(const JmkRadiat& rad, double h, double p) {
    if (!(h > 1e-20)) {
        return 0.0;
    }
    const double sinh = std::sin(h);
    // With sin h = 0.5 and p = 0.7: 0.25 (1 - 0.49)/(1 + 0.499) gives about 0.085 SUN0.
    return 0.5 * rad.SUN0 * sinh * (1.0 - std::pow(p, 1.0 / sinh)) / (1.0 - 1.4 * std::log(p));
}

// For e = 1000 Pa, the pressure is 7.50 mmHg and its square root is about 2.74.
double jmk_radiat_brunt(double ta, double e) {
    // 0.526 and 0.076 times the Stefan-Boltzmann constant; e converted from Pa to mmHg.
    return (ta * ta * ta * ta) * (2.9826304e-8 + 4.309504e-9 * std::sqrt(0.007500616827041697 * e));
}

} // namespace ut::jmk_module_radiat
