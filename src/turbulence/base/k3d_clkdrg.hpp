// Canopy drag of vegetation (leaf-area density adrg of the fraction module) on the turbulence
// and momentum equations.
//
// Both kernels only add to the tendency and diagonal arrays of their caller, over the local
// block, and exchange nothing. The caller starts each diagonal at density x open fraction /
// step and divides the accumulated tendency by it, so a sink linear in the unknown becomes a
// backward-Euler term. Fields span the extended grid (1-ngx..mx+ngx, 1-ngy..my+ngy,
// 1-ngz..mz+ngz), several components last; component d of a face array is indexed like a cell
// field, index i in direction d being the upper face of cell i.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "geometry/k3d_module_fv.hpp"

namespace ut {

// Canopy sources of k and epsilon, interior cells only. With S = cdrg * adrg * |U|^3, the
// open fraction gmc and the density r (first time level): dkdt(1) += gmc*r*S,
// dkdt(2) += 1.8*(gmc*S/k)*eps*r and diag += gmc*S/k (no density factor: the base of the
// diagonal holds it). uc holds the cell velocity (u, v, w), ak the fields k, eps (k > 0).
// Cells without leaves or without motion get nothing. idbgsw(21) > 0 lists dkdt and diag.
void k3d_clkdrg(BlockExtents blk, const k3d_module_fv::FvData& fv, View<const double, 3> r,
                View<const double, 4> uc, View<const double, 4> ak, View<double, 4> dkdt,
                View<double, 3> diag, DebugSwitches dbg = {});

// Canopy drag of the three momenta on the faces, from the drag rate W = adrg * |U| of the
// cells (formed where it is read; an empty adrg gives W = +0.0 |U|^2 in every cell). Over the
// box i = 1-cx..mx, j = 1-cy..my, k = 1-cz..mz (c = min(1, ng)) each face of each direction
// gets, with the upper neighbour cell i+c along that direction (the cell itself in a direction
// of one cell), the width-weighted mean W_f of the two cells, c = cdrg * gface * W_f,
// dqdt -= c * (ru, rv or rw) and diag += c * rface. gface and rface hold the open-area
// fractions and densities of the x, y, z faces; uc must have its ghost cells filled.
// idbgsw(22) > 0 lists dqdt and diag.
void k3d_clvdrg(BlockExtents blk, const k3d_module_fv::FvData& fv, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd,
                const k3d_module_fv::FaceFractions& gface, View<const double, 4> rface,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 4> uc, View<double, 4> diag, View<double, 4> dqdt,
                DebugSwitches dbg = {});

} // namespace ut
