#include "transport/k3d_evap_heatsrc.hpp"

#include "common/moist_air.hpp"
#include "common/physical_constants.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

using k3d_module_evap::idry;
using k3d_module_evap::ivap;

// Latent heat over the gas constant at 273 K, per kg/mol of the vapour's molar mass.
constexpr double latent_over_gas_at_273 = latent_heat_vaporisation / (8.314 * 273.0);
static_assert(latent_over_gas_at_273 == 1101.8970605210682);

// Moves m from the carrier to the vapour in dydt.
inline void move_to_vapour(View<double, 4> dydt, int i, int j, int k, double m) {
    dydt(i, j, k, idry) -= m;
    dydt(i, j, k, ivap) += m;
}

// The part common to both kernels: per interior cell the surface evaporation (mass source m
// and its implicit coefficient w, from surface(i, j, k, yv, volume)), then the latent-heat
// source, then the implicit coefficient of both onto the carrier and vapour components of
// sdgn. Outside the interior the coefficient is 0, so nothing is added there.
template <typename Surface>
void add_vapour_sources(int mx, int my, int mz, int ns, View<const double, 2> xgrd,
                        View<const double, 2> ygrd, View<const double, 2> zgrd,
                        View<const double, 4> ys, View<const double, 4> heat, View<double, 4> dydt,
                        View<double, 4> sdgn, Surface&& surface) {
    if (ns < 2) {
        return;
    }
    // Component s of sdgn is its s-th after the temperature's.
    const int sdgn_dry = sdgn.lbound(3) + idry;
    const int sdgn_vap = sdgn.lbound(3) + ivap;
    // Without heat sources (empty heat) the latent heat is 0.
    const bool heated = heat.size() > 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double volume = xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
                const double yv = ys(i, j, k, ivap);
                const double yd = ys(i, j, k, idry);
                double m = 0.0;
                double w = 0.0;
                if (surface(i, j, k, yv, volume, m, w)) {
                    move_to_vapour(dydt, i, j, k, m);
                }
                const double q = (heated ? heat(i, j, k, 2) : 0.0) * vapour_per_latent_heat;
                move_to_vapour(dydt, i, j, k, q);
                const double coefficient = std::abs(q) / std::max(0.5, std::min(yd, yv)) + w;
                sdgn(i, j, k, sdgn_vap) += coefficient;
                sdgn(i, j, k, sdgn_dry) += coefficient;
            }
        }
    }
}

} // namespace

void k3d_evap_heatsrc(BlockExtents blk, int ns, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3>,
                      View<const double, 3> fsrf, View<const double, 3>, View<const double, 3>,
                      View<const double, 4> ys, View<const double, 4> tdrg,
                      View<const double, 4> heat, View<double, 4> dydt, View<double, 4> sdgn) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    add_vapour_sources(mx, my, mz, ns, xgrd, ygrd, zgrd, ys, heat, dydt, sdgn,
                       [&](int i, int j, int k, double yv, double volume, double& m, double& w) {
                           // Without surface data (empty tdrg) no surface evaporates.
                           const double conductance = tdrg.size() > 0 ? tdrg(i, j, k, 3) : 0.0;
                           if (!(conductance > 0.0)) {
                               return false;
                           }
                           // The surfaces only evaporate: air holding more vapour than they drive
                           // gains none.
                           m = std::max(0.0, tdrg(i, j, k, 4) - yv * conductance) * fsrf(i, j, k) /
                               volume;
                           w = conductance * fsrf(i, j, k) / volume;
                           return true;
                       });
}

void k3d_evap_satadj(BlockExtents blk, int ns, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3>,
                     View<const double, 3> fsrf, View<const double, 3> cpmx,
                     View<const double, 3> pr, View<const double, 4> ys, View<const double, 4> tdrg,
                     View<const double, 4> heat, View<double, 4> dydt, View<double, 4> sdgn,
                     double wm_vapour) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const double clausius = wm_vapour * latent_over_gas_at_273;
    add_vapour_sources(
        mx, my, mz, ns, xgrd, ygrd, zgrd, ys, heat, dydt, sdgn,
        [&](int i, int j, int k, double yv, double volume, double& m, double& w) {
            // Without surface data (empty tdrg) no surface evaporates.
            const double c1 = tdrg.size() > 0 ? tdrg(i, j, k, 1) : 0.0;
            if (!(c1 > 0.0)) {
                return false;
            }
            const double c2 = tdrg(i, j, k, 2);
            // Saturation vapour pressure at the surface temperature c2 / c1 (611 Pa at
            // 273 K) relative to the pressure; at or above boiling the air is all vapour.
            const double x =
                std::min(1.0, 611.0 * std::exp(clausius * (1.0 - 273.0 * c1 / c2)) / pr(i, j, k));
            const double qs = specific_humidity(x, 0.622);
            const double g = fsrf(i, j, k) * tdrg(i, j, k, 3) / (volume * cpmx(i, j, k));
            m = std::max(0.0, g * (qs - yv));
            w = g;
            return true;
        });
}

} // namespace ut
