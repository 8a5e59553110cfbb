// Surface energy balance of the surface model: for every patch with layers, the surface
// temperature Ts at which the absorbed short-wave and long-wave radiation, the emitted long-wave
// radiation, the sensible heat from the air, the latent heat of the wet part and of the water
// that the mist put on the surface, and the conduction into the first layer balance:
//
//   (1 - alb) S + ems L - ems sigma w Ts^4 + hc (Ta - Ts) + beta Lv hm (qa - qs(Ts)) + X
//       = G (Ts - T1),   G = 2 k1 / d1,
//
// with the mist part X = max(min(0, (1 - beta) Lv hm (qa - qs(Ts))), -Lv W) (evaporation only,
// at most the supplied water W). T1 is the first layer node as the previous step left it; the
// conduction step then advances the layers with the new surface temperature. A window patch
// absorbs no short-wave at its surface (the window step passes it through the glazing).
//
// Fluxes are gains of the surface [W/m2]; temperatures in K.
#pragma once

#include "common/array.hpp"

namespace ut {

// Sweeps of the surface balance that the step allows.
constexpr int therm1d_sweeps = 100;

// Work arrays of the surface balance, sized at the first call for the patch count.
struct Therm1dWork {
    Array<double, 1> sw_abs; // short-wave source, 0 on window patches
    Array<double, 1> wlim;   // latent flux that evaporates all supplied mist water (<= 0)
    Array<double, 1> pres;   // air pressure [Pa]
    Array<double, 1> qs;     // saturation humidity at Ts [kg/kg]
    Array<double, 1> dqs;    // its temperature derivative [1/K]
    Array<double, 1> status; // > 0: the patch is still iterated
};

// Newton sweeps on the surface temperatures (node 0 of tsrf_tlyr, the start value) of the
// patches 1..npatch with ptch_solve >= 1, all patches together: each sweep evaluates the
// saturation humidity over all patches, then updates every patch not yet converged (relative
// step below 1e-10). Writes the six balance terms ptch_hflx(1..6, p) (absorbed short-wave,
// absorbed long-wave, emitted long-wave, sensible, latent of the wet part, conduction into the
// layers) and, in ptch_mist(1, p), the evaporation of the mist water supplied there on entry
// [kg/(m2 s)], in ptch_mist(2, p) the moisture conductance of the mist-wetted part
// [kg/(m2 s)] (both columns of every patch converted from W/m2 by 1/Lv).
//
// Inputs per patch: the surface-property row ptch_isrf (albedo, emissivity, evaporation
// efficiency from `alb`, `ems`, `beta`), the material row lyr_mat (window when its `mat_pos`
// is 3), ptch_air (4, p) (pressure, air temperature, humidity), the emission weight `wemit`,
// the incident long-wave and short-wave rad_lw and rad_sw, hc, hm, the first layer's thickness
// and conductivity. A balance whose derivative is zero (no radiation exchange, convection,
// evaporation or conduction) keeps its temperature. A patch still not converged after `itmax`
// sweeps is a program error that stops the run.
void tsrf_therm1d(int itmax, int mpatch, int npatch, View<const int, 1> ptch_solve,
                  View<const int, 1> ptch_isrf, View<const double, 1> alb,
                  View<const double, 1> ems, View<const double, 1> beta, View<const int, 1> lyr_mat,
                  View<const int, 1> mat_pos, View<const double, 2> ptch_air,
                  View<const double, 1> wemit, View<const double, 1> rad_lw,
                  View<const double, 1> rad_sw, View<const double, 1> ptch_hc,
                  View<const double, 1> ptch_hm, View<const double, 2> tsrf_lyr_dz,
                  View<const double, 2> tsrf_lyr_lambda, View<double, 2> ptch_mist,
                  View<double, 2> tsrf_tlyr, View<double, 2> ptch_hflx, Therm1dWork& work);

// True when the patch's material is a window material (position class 3).
bool is_window_patch(int p, View<const int, 1> lyr_mat, View<const int, 1> mat_pos);

} // namespace ut
