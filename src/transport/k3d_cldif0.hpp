// Diffusion of k and epsilon: the explicit diffusive term of the turbulence quantities, added
// to the tendency of the k-epsilon step.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"

namespace ut {

// Face fluxes of the k-epsilon diffusion, owned by the caller and sized once per run; fit()
// reallocates only when the grid changes or more components are needed than held so far.
struct Cldif0Work {
    // Extended grid x 2 slices x components (at least 2, the region kernel always sets k
    // and epsilon). Slice 1: face f as the upper face of cell f; slice 2: as the lower face of
    // cell f+1.
    Array<double, 5> flux;

    void fit(BlockExtents blk, int ncmp);
};

// Adds to dqdt(., n), n = 1..ncmp, in every interior cell the divergence of the diffusive
// fluxes of q(., n), direction by direction (x, y, z; a direction whose ghost width is 0 or
// less is left out):
//   face coefficient a_f = (dif(P) w(N) + dif(N) w(P)) / (w(P) + w(N)),
//   flux F = a_f (q(N) - q(P)) / c(P),
//   dqdt(P) += (gm(f) F_slice1(f) - gm(f-1) F_slice2(f-1)) / w(P),
// w the cell widths and c the centre distances of the grid tables (columns 3 and 4), gm the
// open-area fractions gmx, gmy, gmz of fv. The boundary regions replace the fluid-side slice
// through k3d_bcr_difflx_ke. dqdt is never cleared; nothing is divided by density or open
// volume fraction.
//
//  ncmp  components of q, dif and dqdt (the k-epsilon step passes 2)
//  kind  variable kind; must be 5 (k-epsilon). Any other kind is an internal inconsistency:
//        the first active direction writes "### program error -1- (k3d_cldif0)" (-2-, -3-
//        for the y and z passes) on standard output and the program stops (999).
//  q     k and epsilon, two valid ghost layers; dif their cell diffusion coefficients
void k3d_cldif0(BlockExtents blk, int ncmp, int kind, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> q,
                View<const double, 4> dif, View<double, 4> dqdt, const k3d_module_fv::FvData& fv,
                const BoundaryTable& tb, Cldif0Work& work);

} // namespace ut
