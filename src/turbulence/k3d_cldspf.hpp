// Shear production of turbulence energy on the staggered grid: the work of the turbulent
// stresses on the mean flow, formed from face quantities as a flux balance.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"

namespace ut {

// Work fields of k3d_cldspf, sized once per run: the three edge shear rates over
// (0:mx+1, 0:my+1, 0:mz+1) and the stresses and work fluxes of the faces of one direction
// (3 components each) over the extended grid.
struct CldspfWork {
    Array<double, 3> sxy, syz, szx;
    Array<double, 4> tau, work;
    void create(BlockExtents blk);
};

// gs, the shear production [W/m^3] of every interior cell (0 on the ghost cells), from the
// staggered velocities u, v, w and the cell velocity uc (ghost layers filled), the density r,
// the eddy viscosity rmut, k (component 1 of ak) and the nonlinear stress snlk (6 components
// xx, xy, xz, yy, yz, zz; zeros unless the nonlinear model fills it):
//  1. edge shear rates sxy, syz, szx, each velocity difference counted only where the two
//     face fractions it joins are open; an edge array whose plane has a direction of one
//     cell is 0;
//  2. per direction with ghost cells, on faces 0..m: normal stress 2 mu_f d(uc_n)/dn
//     - 2/3 (r k)_f, tangential stresses mu_f times the mean of the two edge rates bounding
//     the face, each less (r snlk)_f and set to 0 where that reverses its sign; mu_f carries
//     the slit flag, so a slit face has no stress; work fluxes stress times face velocity;
//  3. gs(i) += [sum of work-flux differences - sum of uc_c(i) times stress differences] /
//     width(i).
// Face values are width-weighted linear interpolations of the two cells. Inputs unchanged.
// idbgsw(23) > 0 lists gs ("gs/k3d_cldspf").
void k3d_cldspf(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> r, View<const double, 3> u,
                View<const double, 3> v, View<const double, 3> w, View<const double, 4> uc,
                View<const double, 3> rmut, View<const double, 4> ak, View<double, 3> gs,
                const k3d_module_fv::FvData& fv, const k3d_module_slits::SlitsData& slits,
                View<const double, 4> snlk, CldspfWork& work, DebugSwitches dbg = {});

} // namespace ut
