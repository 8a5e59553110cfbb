// Diffuse radiation through a box of leaves (a canopy cell or a tree's crown box), exchanged
// through the box's six faces, two normal to each axis.
//
// Radiation entering through a face of axis m travels along that axis; the share
// T_m = exp(-kappa l_m) crosses unintercepted. Of the intercepted rest the share omega is
// scattered, divided among the five faces other than the opposite one in proportion to their
// areas (face of axis k: s_k/(S - s_m), S the box surface); scattered radiation bound for a face
// of another axis k leaves with the mean transmittance P_k = (1 - T_k)/(kappa l_k) across the
// box, and the share of axis m itself leaves back through the entry face with the escape factor
// (1 + T_m)/2. The leaves' own emission (per unit volume) leaves through every face with its own
// coefficient.
//
// The radiation drivers combine the coefficients of a box, as powers through whole faces, into
// the power leaving a face of axis k:
//     trn(k) x (arriving at the opposite face) + sct(k,k) x (arriving at the same face)
//   + sum over the two other axes m of sct(k,m) x (arriving at both faces of axis m)
//   + src(k) x (source density).
#pragma once

#include "canopy/core/box_kernel_work.hpp"
#include "common/array.hpp"

namespace ut {

// For boxes e = 1..n (nothing for n < 1; elements after n are left as they are):
//   size (3, ndim)  edge lengths l1, l2, l3 [m];
//   area (3, ndim)  area of one face normal to axis 1, 2, 3 [m2] (callers pass l2 l3, l1 l3,
//                   l1 l2);
//   coef (ndim)     extinction coefficient kappa [1/m]; ratio (ndim) scattering share omega;
//   trn (ndim, 3)   transmittance straight across along axis k;
//   sct (ndim, 3, 3) sct(e, k, m): exchange from the faces of axis m to each face of axis k;
//   src (ndim, 3)   power leaving one face of axis k per unit source density [m3].
// Lengths and areas must be positive. The mean transmittances of all boxes come from one
// phi-function call on a work vector of `work`.
void jmk_cal_absorb(int n, View<const double, 2> size, View<const double, 2> area,
                    View<const double, 1> coef, View<const double, 1> ratio, View<double, 2> trn,
                    View<double, 3> sct, View<double, 2> src, BoxKernelWork& work);

} // namespace ut
