// Velocity and pressure update: the solved pressure correction applied to the face mass
// fluxes and added to the pressure.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Face gradients of the correction, three fields of the extended grid, created once per run.
struct ClmodvWork {
    Array<double, 3> dpx, dpy, dpz;
    void create(BlockExtents blk);
};

// ru, rv, rw (extended grid) lose dqdt(., d) times the face gradient of dpc on the faces
// 0..m of each direction with ghost cells (region faces: 0 where ip = 2, otherwise the
// gradient to a zero correction on the face); their ghost faces are filled; pr gains dpc in
// every interior cell and its ghost cells are filled. ppref and r are accepted and not used.
// idbgsw(17) > 0 lists ru, rv, rw ("ru/k3d_clmodv", ...).
void k3d_clmodv(BlockExtents blk, double ppref, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> dpc, View<const double, 4> dqdt, View<double, 3> ru,
                View<double, 3> rv, View<double, 3> rw, View<double, 3> pr, ClmodvWork& work,
                const BoundaryTable& bnd, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg = {});

} // namespace ut
