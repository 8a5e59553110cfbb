// Windows of the surface model: a window patch (material of position class 3) absorbs no
// short-wave at its outer surface; the short-wave it does not reflect passes through its
// layers, each absorbing a part (attenuation exp(-wext dz) per layer), and what leaves the
// last layer enters the room of its building.
#pragma once

#include "common/array.hpp"

namespace ut {

// For every window patch of 1..npatch: the beam entering the glazing I0 = (1 - alb) S
// (alb of the patch's surface-property row ptch_isrf, S = rad_sw), I_j = I_(j-1)
// exp(-wext(j) dz(j)) through the layers j = 1..n; adds the short-wave absorbed by each layer,
// (I_(j-1) - I_j) / dz(j) [W/m3], to lyr_swabs (the conduction step's source of the layer),
// and sets bld_insol = I_n [W/m2], the short-wave entering the room. bld_insol of every other
// patch is 0; their lyr_swabs is not touched.
void tsrf_window(int mpatch, int npatch, View<const int, 1> ptch_isrf, View<const double, 1> alb,
                 View<const int, 1> lyr_mat, View<const int, 1> mat_pos,
                 View<const int, 1> tsrf_nlyr, View<const double, 2> tsrf_lyr_dz,
                 View<const double, 2> tsrf_lyr_wext, View<const double, 1> rad_sw,
                 View<double, 2> lyr_swabs, View<double, 1> bld_insol);

} // namespace ut
