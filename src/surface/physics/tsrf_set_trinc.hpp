// Simple leaf layers: a horizontal layer of leaves of density a [m2/m3] and thickness h [m]
// standing on a land patch. Every step the radiation step hands each such patch's sun, sky and
// ground to `jumoku`, which splits the radiation over the layer, solves the heat balance of the
// leaves for their temperature by Newton's method, and returns what leaves the layer
// downwards: the direct and diffuse short-wave and the long-wave that reach the patch below.
//
// Leaf optics (fixed): the direct beam is shared 0.425 / 0.575 and the diffuse 0.7 / 0.3
// between the visible and the near infra-red band, with leaf reflectance 0.1 / 0.5, leaf
// transmittance 0.1 / 0.4 and extinction (1 - transmittance) a / 2; for long-wave radiation
// reflectance 0.1, no transmittance, extinction a / 2, and leaf emissivity 0.9. A beam along a
// path of length l through the layer is transmitted with exp(-k l) and reflected out of the
// top with rho (a l / 2) phi(-k (l + h)), phi(x) = (e^x - 1)/x.
#pragma once

#include "canopy/core/jmk_module_debug.hpp"
#include "canopy/core/jmk_module_htrans.hpp"
#include "common/array.hpp"

#include <array>

namespace ut {

// Specific heat of air [J/(kg K)] of the leaf balance.
constexpr double leaf_layer_cp = 1005.0;

// One layer. In: sun vector s (towards the sun), mu the cosine of the sun's incidence on the
// patch, lg the long-wave the ground emits [W/m2], a, h, the ground's emissivity eg and albedo
// ag, cp, and the air: wind u [m/s], temperature ta [K], pressure p [Pa], humidity q [kg/kg].
// In and out: sb the direct normal short-wave at the top (out: leaving the bottom), sd the
// diffuse at the top (out: leaving the bottom), ld the long-wave from above (out: leaving the
// bottom), tl the start leaf temperature (out: converged). With the sun below the horizon
// (s_z < 1e-20) no direct beam enters the layer. Every balance writes "loop of heat balance ="
// with its Newton steps on standard output; a balance that has not converged after LOPHBL steps
// (or LOPHBL < 1) writes "### program error -1- (jumoku)" and stops the run with code 999.
//
// A layer with a h = 0 holds no leaves: it skips the balance and passes the radiation
// unchanged (the light per leaf area of the balance would divide by zero).
void jumoku(const jmk_module_htrans::JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg,
            const std::array<double, 3>& s, double mu, double lg, double a, double h, double eg,
            double ag, double cp, double u, double ta, double p, double q, double& sb, double& sd,
            double& ld, double& tl);

// The one-beam split of jumoku: with A = a/2, B = the leaf transmittance, C = the leaf
// reflectance, D = the incoming beam, E = h and F = the path length, out1 = D, out2 = the part
// transmitted along the path, exp((B - 1) A F) D, and out3 = the part reflected out of the top,
// F D C A phi((E + F)(B - 1) A).
void jumoku_leafexch(double A, double B, double C, double D, double E, double F, double& out1,
                     double& out2, double& out3);

// The short-wave (sw_out) and long-wave (lw_out) incident on every patch p = 1..mpatch with a
// leaf layer (lai_simpl_idx(p) > 0); other patches keep their entries. For each: mu =
// max(0, s . n), direct sun_frac(p) sun_rad(1), diffuse fsky(p) sun_rad(2), long-wave from above
// fsky(p) sun_rad(3), ground emission ems sigma Ts^4 of node 0 of tsrf_tlyr; the patch receives
// mu times the direct plus the diffuse leaving the layer, and the long-wave leaving it. The
// leaf temperature starts from lai_simpl_val(3, p) every step and is not kept.
void tsrf_set_trinc(const jmk_module_htrans::JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg,
                    const std::array<double, 3>& sun_vec, const std::array<double, 3>& sun_rad,
                    int mpatch, View<const int, 1> ptch_isrf, View<const int, 1> lai_simpl_idx,
                    View<const double, 2> lai_simpl_val, View<const double, 2> ptch_nvec,
                    View<const double, 1> sun_frac, View<const double, 1> fsky,
                    View<const double, 2> ptch_air, View<const double, 1> ems,
                    View<const double, 1> alb, View<const double, 2> tsrf_tlyr,
                    View<double, 1> lw_out, View<double, 1> sw_out);

} // namespace ut
