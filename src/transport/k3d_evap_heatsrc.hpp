// Water-vapour mass sources of the species equations: evaporation from the surfaces of a cell
// and the latent heat sources of the Heat file become mass moved from the carrier (dry air)
// to the vapour, so that the sources of the species add up to zero in every cell; their
// linearised coefficients go to the implicit source coefficients. Neither kernel touches the
// temperature equation: latent heat enters the flow only as vapour mass.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::k3d_module_evap {

// Species index of water vapour and of the carrier.
inline constexpr int ivap = 2;
inline constexpr int idry = 1;

} // namespace ut::k3d_module_evap

namespace ut {

// Adds, in every interior cell (V = xgrd(i,3) ygrd(j,3) zgrd(k,3)), with yv = ys(ivap) and
// yd = ys(idry):
//   surface evaporation where tdrg(3) > 0: m = max(0, tdrg(4) - yv tdrg(3)) fsrf / V moved from
//     idry to ivap in dydt, w = tdrg(3) fsrf / V (else w = 0);
//   latent heat: q = heat(2) / 2.501e6 moved from idry to ivap (a negative q condenses);
//   implicit coefficient W = |q| / max(0.5, min(yd, yv)) + w added to sdgn(idry) and
//   sdgn(ivap).
// Nothing happens when ns < 2. gmc, cpmx and pr are not read.
//
//  fsrf  surface-exchange factor per cell (1.0 from the temperature step)
//  ys    mass fractions (ns components); tdrg surface data (4 components); heat heat sources
//        [W/m^3] (component 2, the latent source, read); an empty tdrg or heat reads as zeros
//  dydt  species right-hand sides [kg/(m^3 s)], extended grid x ns, added to
//  sdgn  implicit source coefficients, extended grid x (0..ns): component lbound(3) is the
//        temperature, lbound(3) + s species s; the species components are added to
void k3d_evap_heatsrc(BlockExtents blk, int ns, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 3> gmc, View<const double, 3> fsrf,
                      View<const double, 3> cpmx, View<const double, 3> pr,
                      View<const double, 4> ys, View<const double, 4> tdrg,
                      View<const double, 4> heat, View<double, 4> dydt, View<double, 4> sdgn);

// As k3d_evap_heatsrc, with the surface evaporation from the saturation humidity at the
// surface temperature tdrg(2)/tdrg(1) instead, where tdrg(1) > 0:
//   x = min(1, 611 exp(C (1 - 273 tdrg(1)/tdrg(2))) / pr), C = wm_vapour 2.501e6/(8.314 273),
//   qs = 0.622 x / (1 - 0.378 x), g = fsrf tdrg(3) / (V cpmx), m = max(0, g (qs - yv)), w = g.
// wm_vapour is the molar mass of the vapour species [kg/mol]. The latent-heat term and the
// implicit coefficient as in k3d_evap_heatsrc. Nothing happens when ns < 2. gmc is not read.
void k3d_evap_satadj(BlockExtents blk, int ns, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> gmc, View<const double, 3> fsrf,
                     View<const double, 3> cpmx, View<const double, 3> pr, View<const double, 4> ys,
                     View<const double, 4> tdrg, View<const double, 4> heat, View<double, 4> dydt,
                     View<double, 4> sdgn, double wm_vapour);

} // namespace ut
