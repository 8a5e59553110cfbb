// Log-law wall function of k and epsilon: the values of the log law in the fluid cells next to
// the faces of the regions with ik = 3, imposed before the k-epsilon update of a step.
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
#include "control/run_control.hpp"

namespace ut {

// Log-law wall function on the regions with ik = 3. For each face of such a region, with
// y = half the width of the fluid cell P along the face's direction, u_k = sqrt(k(P) sqrt(Cmu)),
// U_t the speed of the two components of uc parallel to the face and L = ln(r y E u_k / amu),
// E = exp(vkappa logb): u* = sqrt(|vkappa u_k U_t / L|), k = max(aklw, u*^2 / sqrt(Cmu)),
// epsilon = max(aelw, u*^3 / (vkappa y)). A face of a region of any other ik clears the mark
// of its cells again. A cell reached by several wall faces takes the pair computed last.
// Where the logarithm is exactly 0 (E y+ = 1) the stress is not finite; the cell is treated
// like one in still air (u* = 0, the floors apply), so no infinity or NaN reaches k and eps.
// k = 0 gives u_k = 0 and likewise u* = 0.
void k3d_bcr_wallfn_ke(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                       View<const double, 2> zgrd, View<const double, 4> uc,
                       View<const double, 3> r, View<const double, 3> amu, View<double, 4> ak,
                       View<int, 3> flag, const BoundaryTable& tb, const KeConstants& ke,
                       double aklw, double aelw, RegionKeWork& work);

} // namespace ut
