// The direct beam of one solar band and one sun direction through a block of grid cells that
// holds canopy.
//
// The canopy elements are cells of a horizontally refined grid: every grid cell splits into
// ndiv x ndiv columns, and an element is one column at one level. Grid cells holding elements
// are item cells, traced on that raster; the others are traced whole. Sunlit crown faces may
// preset the sub-faces through which the sun enters. Sub-cells with an element split and
// scatter the beam by the direct-beam box kernel; the others pass it by geometry alone.
#pragma once

#include "canopy/core/box_kernel_work.hpp"
#include "canopy/grid/jmk_sundir_trace.hpp"
#include "common/array.hpp"

#include <array>

namespace ut {

// One band (1 or 2) of the beam through an nx x ny x nz block, rays travelling along `sundir`
// (a unit vector; isign its signs, +1 for a zero component). dx, dy, dz: cell widths; vfrac
// (0:nx, 0:ny, 0:nz): open volume fraction of every cell; fx, fy, fz: open-area fractions of the
// faces. Elements 1..njmk: refined cell jmk_cell (3, .) (x and y counting sub-columns) and
// leaf-area density jmk_lad. Listed faces 1..nface: facelist (4, .) = refined i, refined j, k
// and face code 1..6 (-x, +x, -y, +y, -z, +z; below 1 skips the entry), preset with the unit
// beam times faceweight when the rays enter the refined cell through that face. item (0:nx,
// 0:ny, 0:nz): item number of each cell, below 1 for whole cells.
//
// On entry sweep.xstrip, ystrip, zstrip hold the beam arriving at the sun-side boundary per
// strip (the projected strip areas of a unit beam); on return the block's face beams, the
// sub-face beams and the scattered beam of every sub-cell, and the beam leaving through the far
// boundary in the strips. Whole cells scatter nothing. A listed face or an element outside the
// item cells has no sub-faces to hold it and is left out.
void jmk_sundir_grid(int nx, int ny, int nz, int band, const std::array<int, 3>& isign,
                     const std::array<double, 3>& sundir, View<const double, 1> dx,
                     View<const double, 1> dy, View<const double, 1> dz,
                     View<const double, 3> vfrac, View<const double, 3> fx,
                     View<const double, 3> fy, View<const double, 3> fz, int njmk,
                     View<const int, 2> jmk_cell, View<const double, 1> jmk_lad, int nface,
                     View<const int, 2> facelist, View<const double, 1> faceweight, int ndiv,
                     int nitem, View<const int, 3> item, SundirSweep& sweep, BoxKernelWork& work);

} // namespace ut
