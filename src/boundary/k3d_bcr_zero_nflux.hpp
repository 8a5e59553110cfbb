// Removal of the normal component of a three-component face array on the symmetric faces of
// the domain and on the faces that a slit (thin plate) blocks.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_slits.hpp"

#include <array>

namespace ut {

// f spans the extended grid x 3: component 1 on the x faces, 2 on the y faces, 3 on the z
// faces (index i of component 1 is the face between cells i and i+1).
//  - A symmetric domain face (code 2 in bcdom = iminbc, imaxbc, jminbc, jmaxbc, kminbc,
//    kmaxbc) clears the normal component on that face over the whole extended grid across it:
//    f(0, ., ., 1) for iminbc, f(mx, ., ., 1) for imaxbc, and so on.
//  - Over the interior cells every component is multiplied by the slit mask of its face
//    (islt, jslt, kslt); the lower domain faces (index 0) are left to the codes.
// Tangential components are never touched. A symmetric code in a direction without ghost
// layers (which the b.c. reader never leaves) is ignored, as that direction has no face 0.
void k3d_bcr_zero_nflux(BlockExtents blk, View<double, 4> f, const std::array<int, 6>& bcdom,
                        const k3d_module_slits::SlitsData& slits);

} // namespace ut
