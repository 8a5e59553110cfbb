// Work of the region kernels of k and epsilon (k3d_bcr_wallfn_ke, k3d_bcr_keval): the value
// pairs and marks they fill while they walk the region faces, and the step that writes the
// marked pairs into ak.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Work arrays of the two kernels, sized once per run over the extended grid: the value pair
// (k, epsilon) to impose per cell and the marks (one per direction; the wall function uses
// the first only).
struct RegionKeWork {
    Array<double, 4> pair;
    Array<int, 4> mark;
    void create(BlockExtents blk);
};

// Imposes the marked pairs: in every interior cell whose first `nmarks` marks sum to more
// than 0, ak (component 1 k, 2 epsilon) = max(aklw, k of the pair), max(aelw, epsilon of the
// pair), and the update flag 0.
void impose_marked_ke(BlockExtents blk, int nmarks, View<double, 4> ak, View<int, 3> flag,
                      const RegionKeWork& work, double aklw, double aelw);

} // namespace ut
