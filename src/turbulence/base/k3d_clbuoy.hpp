// Buoyancy production of turbulence energy per unit eddy viscosity, from gravity and the
// gradients of potential temperature and of the species mass fractions. The k-epsilon sources
// read it, and so do the near-wall exchange factors of the temperature step, with or without
// the turbulence model.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_slits.hpp"

namespace ut {

// Work fields of k3d_clbuoy over the extended grid, sized once per run.
struct ClbuoyWork {
    Array<double, 3> exnr; // Exner factor (formed and read with itmpt = 2 only)
    Array<double, 3> molm; // mixture molar mass (ns >= 2)
    Array<double, 3> acc;  // g . grad(phi) of the current scalar
    void create(BlockExtents blk);
};

// What k3d_clbuoy reads besides its fields: gravity, turbulent Prandtl and Schmidt numbers
// (rc), molar masses (spc), the potential-temperature option and the Exner factor (exner), the
// slit flags (a slit face carries no gradient).
struct ClbuoyContext {
    const RunControl& rc;
    const SpeciesData& spc;
    const k3d_module_exner::ExnerData& exner;
    const k3d_module_slits::SlitsData& slits;
};

// gb = g.grad(theta) / (prturb theta) + (M / scturb) sum_n g.grad(ys_n) / wm_n on the interior
// cells (0 on the ghost cells), theta = t times the Exner factor with itmpt = 2, else t; the
// species part only with ns >= 2, M the mixture molar mass. Per direction with ghost cells the
// face gradients s (phi(f+1) - phi(f)) / dc(f) (s the slit flag of the face) are averaged to the
// cell centre with the centre distances as weights, the second-order central gradient of a
// non-uniform grid. 1/prturb (1/scturb) counts as 0 when prturb (scturb) is not positive.
// With gravity pointing down a stable layering gives gb < 0. t, ys and pr need valid ghost
// layers; nothing else is changed.
void k3d_clbuoy(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<double, 3> gb, const ClbuoyContext& ctx,
                ClbuoyWork& work);

} // namespace ut
