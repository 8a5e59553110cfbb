// Region values of k and epsilon: the values given by the regions with ik = 4, imposed in the
// fluid cells next to the region faces before the k-epsilon update of a step (after the wall
// function of k3d_bcr_wallfn_ke, whose values they override).
//
// The kernel visits the faces by the region face walk (regions in table order, x, y, z faces
// of each, a direction only when it has ghost cells and the region spans cells across it),
// writes the values straight into ak (component 1 k, 2 epsilon) of the interior cells it marks
// and sets the caller's update flag of those cells to 0, so that the update leaves them alone.
// It does not read the flag: a marked cell gets the values whatever it holds. No failure.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "boundary/region_ke_work.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Values of the regions with ik = 4: the pair akbnd of the region for every cell of its
// faces, marked per direction; a face of a region of any other ik clears the mark of its
// direction only. Cells with a mark set get k = max(aklw, k given), epsilon = max(aelw,
// epsilon given) of the pair written last.
void k3d_bcr_keval(BlockExtents blk, View<double, 4> ak, View<int, 3> flag, const BoundaryTable& tb,
                   double aklw, double aelw, RegionKeWork& work);

} // namespace ut
