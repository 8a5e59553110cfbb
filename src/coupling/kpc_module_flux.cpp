#include "coupling/kpc_module_flux.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"

#include <algorithm>
#include <new>

namespace ut {

void kpc_set_flux(int iunmsg, BlockExtents blk, int ns, View<const double, 3> dtdt,
                  View<const double, 4> dydt, View<const double, 4> heat,
                  kpc_module_flux::FluxData& flux, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    (void)ngx;
    (void)ngy;
    (void)ngz;
    ierr = 0;
    if (flux.first_call) {
        const std::array<Extent, 3> interior{Extent{1, mx}, Extent{1, my}, Extent{1, mz}};
        try {
            flux.flux_sen.resize(interior, 0.0);
            flux.flux_lat.resize(interior, 0.0);
        } catch (const std::bad_alloc&) {
            flux.flux_sen = {};
            flux.flux_lat = {};
            list_write(iunmsg, "(h18_eachtrm_srct)(kpc_set_flux)");
            ierr = 1;
            return;
        }
        flux.first_call = false;
    }
    if (mz < 1) {
        return;
    }
    // Without any species there is no vapour source: the latent flux is then -heat(., 2)
    // alone, instead of a read of a species component that does not exist.
    const int m = std::min(ns, 2);
    // Without heat sources (empty heat) their values are 0.
    const bool heated = heat.size() > 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double heat1 = heated ? heat(i, j, k, 1) : 0.0;
                const double heat2 = heated ? heat(i, j, k, 2) : 0.0;
                flux.flux_sen(i, j, k) = dtdt(i, j, k) - heat1;
                const double vapour = m >= 1 ? dydt(i, j, k, m) : 0.0;
                flux.flux_lat(i, j, k) = latent_heat_vaporisation * vapour - heat2;
            }
        }
    }
}

} // namespace ut
