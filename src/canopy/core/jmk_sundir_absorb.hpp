// The direct solar beam through a box of leaves (a canopy cell or a tree's crown box).
//
// A parallel beam enters a box uniformly through one of its sun-side faces; each ray runs
// straight through the leaves until it meets a far face, its unscattered power attenuated by
// exp(-kappa' x path length). Along the ray the beam loses power at the rate kappa' per unit
// length, the share omega of it scattered; each scattered amount is divided among the five faces
// other than the ray's exit face in proportion to their areas (face f: area_f/(S - area_exit),
// S the box surface) and reaches its face attenuated by exp(-kappa' d), d the distance to the
// face's plane along its normal. Scattered light is not scattered again inside the box.
//
// Only the magnitudes of the sun-direction components matter: along each axis the sun-side
// face is the one the beam enters through and the far face the opposite one; the caller maps
// them onto the actual faces by the signs of the components.
#pragma once

#include "canopy/core/box_kernel_work.hpp"
#include "common/array.hpp"

#include <array>

namespace ut {

// For boxes e = 1..n (nothing for n < 1; elements after n are left as they are), per unit of
// beam power entering through the sun-side face of axis k:
//   btrn (ndim, 3, 3)  btrn(e, m, k): unscattered fraction leaving through the far face of m;
//   bsct (ndim, 6, 3)  bsct(e, r, k): scattered fraction leaving through face r, r = 1..3 the
//                      sun-side faces of axes 1..3, r = 4..6 their far faces.
// Every entry of boxes 1..n is written, also those zero by geometry and those of entry axes
// along which no beam enters. `sundir` need not have unit length but must not be zero; `size`
// (3, ndim) holds the edge lengths [m], `area` (3, ndim) the face areas (l2 l3, l1 l3, l1 l2)
// [m2], `coef` the extinction coefficient kappa [1/m] and `ratio` the scattering share omega.
// The optical depth of the longest chord is capped at 20 (kappa reduced to match), below which
// nothing measurable passes.
void jmk_sundir_absorb(int n, const std::array<double, 3>& sundir, View<const double, 2> size,
                       View<const double, 2> area, View<const double, 1> coef,
                       View<const double, 1> ratio, View<double, 3> btrn, View<double, 3> bsct,
                       BoxKernelWork& work);

} // namespace ut
