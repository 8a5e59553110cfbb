// Reader of the boundary-condition file into the boundary-region table.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <span>

namespace ut {

// Reads the boundary-condition file open on `unit` and rebuilds the table `tb` from empty:
// the six domain-face codes, the species count (must equal `ns`), the number of conditions
// and, per condition, its box and side, the flags ip iv it iy ik, the values u v w t q, the
// `ns` mass fractions and k, epsilon. The codes, the species count and the number of
// conditions are echoed on log.iunlog.
//
// mx..ngz are the local cell counts and ghost widths; `wm` holds the molar masses [kg/mol] of
// the `ns` species (ns <= ms); `aklw`, `aelw` are the floors of k and epsilon, to which a
// region's k and epsilon below them are raised; `lturb` is the run's turbulence switch (1 the
// k-epsilon model); `pd` gives the global counts and the first global indices of the local
// block. A condition whose box does not reach the local block or whose side is not -1, 0 or +1
// is skipped; one that lies wholly outside the global grid, or has such a side, is noted on
// log.iunlog with the file and the line of its box. Text after the last condition is ignored
// unless a line of it starts with the seven integers of a region's box and side: a region that
// nbdc leaves out is refused. A negative k or epsilon is refused where the k-epsilon model
// takes it (ik 1 or 4, or flow that enters the fluid through the region) and raised to its
// floor elsewhere.
//
// On failure (a bad code, species count or condition, a full table, a malformed number, a
// premature end of the file, a region after the last) the messages go to log.iunmsg: a line
// naming the file, the line, the region (its number among the conditions of the file) and
// the values, the system's message block, then "(k3d_read_bndcnd)", and ierr = 1; regions
// stored before the failure stay in the table. On success ierr is left as passed.
void k3d_read_bndcnd(int unit, BlockExtents blk, int ns, std::span<const double> wm, double aklw,
                     double aelw, int lturb, const ProcessData& pd, const LogUnits& log,
                     BoundaryTable& tb, int& ierr);

} // namespace ut
