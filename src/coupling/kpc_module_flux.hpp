// Surface fluxes reported back to the surface-temperature model: per cell, the sensible and
// latent heat that the air gains from surfaces, without the heat sources of the Heat file.
// They are formed once per temperature and species step from that step's source arrays and
// written by the surface heat flux file.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::kpc_module_flux {

struct FluxData {
    // Over the interior cells only (1..mx, 1..my, 1..mz), in the units of `heat`; allocated
    // by the first kpc_set_flux, so both stay empty in a run without the temperature step.
    Array<double, 3> flux_sen;
    Array<double, 3> flux_lat;
    bool first_call = true;

    bool allocated() const { return !first_call; }
};

} // namespace ut::kpc_module_flux

namespace ut {

// Sensible flux dtdt - heat(.,1) and latent flux 2.501e6 * dydt(., min(ns, 2)) - heat(.,2) of
// every interior cell. dtdt is the temperature source of the step (extended grid), dydt the
// species sources (extended grid x ns) and heat the heat sources (extended grid x 2); the
// first call allocates the two fields. A failed allocation is reported on iunmsg with
// ierr = 1.
void kpc_set_flux(int iunmsg, BlockExtents blk, int ns, View<const double, 3> dtdt,
                  View<const double, 4> dydt, View<const double, 4> heat,
                  kpc_module_flux::FluxData& flux, int& ierr);

} // namespace ut
