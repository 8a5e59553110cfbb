// How a parallel beam entering a grid cell uniformly through one face divides among the three
// far faces through which it can leave, for every cell of a grid with stretched spacing.
#pragma once

#include "common/array.hpp"

#include <array>

namespace ut {

// For the cells (1..nx, 1..ny, 1..nz) with widths dx(i), dy(j), dz(k) and the ray direction
// `sundir` (only the magnitudes of its components matter; not all zero):
//   pfrac(i, j, k, e, c) = vfrac(i, j, k) x the share of the beam entering through the face
//   normal to axis c that leaves through the far face normal to axis e.
// The entry face splits into the band of width V_a next to the far face of each other axis a
// (V the longest chord parallel to the rays that fits in the cell), whose rays leave through
// that face, the corner V_a x V_b shared half and half along its diagonal, and the rest, whose
// rays cross the whole chord to the far face of c. The three shares of an entry axis add up to
// vfrac. vfrac and pfrac span (0:nx, 0:ny, 0:nz[, 3, 3]); the layers of index 0 are set to 0.
void jmk_sundir_pathlen(int nx, int ny, int nz, const std::array<double, 3>& sundir,
                        View<const double, 1> dx, View<const double, 1> dy,
                        View<const double, 1> dz, View<const double, 3> vfrac,
                        View<double, 5> pfrac);

} // namespace ut
