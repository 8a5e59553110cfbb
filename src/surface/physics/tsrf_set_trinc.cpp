#include "surface/physics/tsrf_set_trinc.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/core/jmk_utl_expfnx.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/physics/tsrf_therm1d.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Emission of the leaves from each side of the layer: emissivity 0.9 times sigma, half of it
// to each side.
constexpr double leaf_emission = 2.55168e-8;
// Long-wave reflectance of the leaves.
constexpr double leaf_lw_reflectance = 0.1;
// The sun is below the horizon when its upward component is below this.
constexpr double sun_down = 1e-20;

struct LeafBand {
    double direct_share;
    double diffuse_share;
    double reflectance;
    double transmittance;
};
constexpr std::array<LeafBand, 2> leaf_bands{LeafBand{0.425, 0.7, 0.1, 0.1},
                                             LeafBand{0.575, 0.3, 0.5, 0.4}};

// A value seen as an array of one element, for the canopy routines that work on arrays.
View<double, 1> one_value(double& v) {
    return View<double, 1>(&v, detail::Layout<1>::make({Extent{1, 1}}));
}

double phi1(double x) {
    jmk_utl_expfnx(1, 1, one_value(x));
    return x;
}

// What a beam of one band does in the layer: absorbed from above (`top`), transmitted to the
// ground (`down`), and absorbed of the part the ground sends back up, per unit ground albedo
// (`ground`).
struct BeamSplit {
    double top = 0.0;
    double down = 0.0;
    double ground = 0.0;
};

BeamSplit split_beam(const LeafBand& band, double a, double h, double path, double incoming) {
    BeamSplit b;
    double in = 0.0, reflected = 0.0;
    jumoku_leafexch(0.5 * a, band.transmittance, band.reflectance, incoming, h, path, in, b.down,
                    reflected);
    b.top = in - reflected - b.down;
    // The ground's reflection runs back along the same path.
    double up_in = 0.0, up_out = 0.0, back = 0.0;
    jumoku_leafexch(0.5 * a, band.transmittance, band.reflectance, b.down, h, path, up_in, up_out,
                    back);
    b.ground = up_in - up_out - back;
    return b;
}

} // namespace

void jumoku_leafexch(double A, double B, double C, double D, double E, double F, double& out1,
                     double& out2, double& out3) {
    out1 = D;
    out2 = std::exp((B - 1.0) * A * F) * D;
    out3 = F * D * C * A * phi1((E + F) * (B - 1.0) * A);
}

void jumoku(const jmk_module_htrans::JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg,
            const std::array<double, 3>& s, double mu, double lg, double a, double h, double eg,
            double ag, double cp, double u, double ta, double p, double q, double& sb, double& sd,
            double& ld, double& tl) {
    if (a * h == 0.0) {
        return; // no leaves: the radiation passes unchanged
    }

    // Short-wave per band: absorbed from above, transmitted, and absorbed of the ground's
    // reflection per unit albedo. The direct beam crosses the layer along the slant path.
    std::array<BeamSplit, 2> direct{};
    std::array<BeamSplit, 2> diffuse{};
    if (s[2] >= sun_down) {
        const double hx = h * std::fabs(s[0] / s[2]);
        const double hy = h * std::fabs(s[1] / s[2]);
        const double path = std::sqrt(h * h + hx * hx + hy * hy);
        for (std::size_t b = 0; b < 2; ++b) {
            direct[b] = split_beam(leaf_bands[b], a, h, path, leaf_bands[b].direct_share * sb);
        }
    }
    for (std::size_t b = 0; b < 2; ++b) {
        diffuse[b] = split_beam(leaf_bands[b], a, h, h, leaf_bands[b].diffuse_share * sd);
    }
    std::array<double, 2> atop{};
    double agnd = 0.0;
    for (std::size_t b = 0; b < 2; ++b) {
        atop[b] = direct[b].top * mu + diffuse[b].top;
        agnd += direct[b].ground * mu + diffuse[b].ground;
    }

    // Long-wave: what crosses the layer without the leaves' own emission.
    const double ah2 = 0.5 * a * h;
    const double tau_l = std::exp(-ah2);
    const double phi_ah = phi1(-a * h);
    const double phi_ah2 = phi1(-ah2);
    const double lup0 = leaf_lw_reflectance * ah2 * ld * phi_ah + tau_l * lg;
    const double ldn0 = leaf_lw_reflectance * ah2 * lg * phi_ah + tau_l * ld;
    const double m = a > 0.0 ? leaf_lw_reflectance * (1.0 - tau_l) / 2.0 : 0.0;
    const double side = h * phi_ah2 * (1.0 + m);
    const double light_per_leaf = atop[0] / (a * h);

    // Newton steps on the leaf temperature.
    double emission = 0.0;
    double hh = 0.0, hv = 0.0, qsl = 0.0, dqsl = 0.0;
    double cpa = cp, wind = u, tair = ta, pair = p, qair = q, rads = light_per_leaf;
    for (int i = 1; i <= ht.LOPHBL; ++i) {
        const double t = tl;
        emission = leaf_emission * a * t * t * t * t * side;
        const double lrg = (emission + tau_l * ld) *
                           (1.0 - (leaf_lw_reflectance * ah2 * phi_ah + tau_l)) * (1.0 - eg);
        double tleaf = t;
        jmk_module_htrans::htrnscoef(ht, dbg, 1, 1, one_value(cpa), one_value(wind),
                                     one_value(tair), one_value(pair), one_value(qair),
                                     one_value(rads), one_value(tleaf), one_value(hh),
                                     one_value(hv), one_value(qsl), one_value(dqsl));
        const double residual =
            (lg + ld) - (2.0 * emission + lup0 + ldn0) + ag * agnd + lrg + atop[0] + atop[1] +
            h * (2.0 * a * hh * (ta - t) + 2.0 * a * latent_heat_vaporisation * hv * (q - qsl));
        const double slope = 8.0 * leaf_emission * a * t * t * t * side +
                             h * (2.0 * a * hh + dqsl * 2.0 * a * latent_heat_vaporisation * hv);
        const double dt = residual / slope;
        tl = t + dt;
        if (std::fabs(dt) <= ht.REPSHB * t + ht.AEPSHB) {
            list_write(unit_stdout, "loop of heat balance =", i);
            sb = direct[0].down + direct[1].down;
            sd = diffuse[0].down + diffuse[1].down;
            ld = ldn0 + emission;
            return;
        }
    }
    jmk_program_stop(ht.log_unit, {"### program error -1- (jumoku)"});
}

void tsrf_set_trinc(const jmk_module_htrans::JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg,
                    const std::array<double, 3>& sun_vec, const std::array<double, 3>& sun_rad,
                    int mpatch, View<const int, 1> ptch_isrf, View<const int, 1> lai_simpl_idx,
                    View<const double, 2> lai_simpl_val, View<const double, 2> ptch_nvec,
                    View<const double, 1> sun_frac, View<const double, 1> fsky,
                    View<const double, 2> ptch_air, View<const double, 1> ems,
                    View<const double, 1> alb, View<const double, 2> tsrf_tlyr,
                    View<double, 1> lw_out, View<double, 1> sw_out) {
    for (int m = 1; m <= mpatch; ++m) {
        if (lai_simpl_idx(m) <= 0) {
            continue;
        }
        const double mu =
            std::max(0.0, sun_vec[0] * ptch_nvec(1, m) + sun_vec[1] * ptch_nvec(2, m) +
                              sun_vec[2] * ptch_nvec(3, m));
        double sb = sun_frac(m) * sun_rad[0];
        double sd = fsky(m) * sun_rad[1];
        double ld = fsky(m) * sun_rad[2];
        const int row = ptch_isrf(m);
        const double tg = tsrf_tlyr(m, 0);
        const double lg = ems(row) * stefan_boltzmann * tg * tg * tg * tg;
        double tl = lai_simpl_val(3, m);
        jumoku(ht, dbg, sun_vec, mu, lg, lai_simpl_val(1, m), lai_simpl_val(2, m), ems(row),
               alb(row), leaf_layer_cp, ptch_air(4, m), ptch_air(2, m), ptch_air(1, m),
               ptch_air(3, m), sb, sd, ld, tl);
        sw_out(m) = mu * sb + sd;
        lw_out(m) = ld;
    }
}

} // namespace ut
