// The two checks of the boundary regions against the cell flags, run once in the input phase
// after the table, the grid, the slits and the cell flags are set up.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"

namespace ut {

// Coverage check: every face of a fluid cell (iobs >= 1) on the boundary of the domain
// carries a condition unless the domain face is symmetric, periodic or a seam with a
// neighbouring block, and a face with a region condition on one side carries one on the
// side of every fluid cell next to it; with periodic y faces, no region lies on the periodic
// face next to a fluid cell.
//
// `iobs` is the cell flag over the extended grid. irbox(1..6, b), b = 1..nrbox, are the
// receive boxes of the domain exchange: inclusive local cell boxes (i1, i2, j1, j2, k1, k2)
// of the ghost cells that neighbouring blocks fill (none with one process, when irbox may be
// empty). ierr is 0 on success; the first failing face is reported on log.iunmsg and
// ierr = 1.
void k3d_prep_ckbnd1(BlockExtents blk, View<const int, 3> iobs, const BoundaryTable& tb,
                     View<const int, 2> irbox, int nrbox, const LogUnits& log, int& ierr);

// Inner-plate check: no region that prescribes a normal velocity, nor one whose face
// velocity is extrapolated (iv 2 or 4), lies on a face with fluid cells on both sides. Domain
// faces are examined where their code is symmetric or periodic. ierr is 0 on success; the
// first failing face is reported on log.iunmsg and ierr = 1.
void k3d_prep_ckbnd2(BlockExtents blk, View<const int, 3> iobs, const BoundaryTable& tb,
                     const LogUnits& log, int& ierr);

} // namespace ut
