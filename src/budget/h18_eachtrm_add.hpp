// Entry points through which the transport steps hand their intermediate arrays to the term
// budget. The steps call them unconditionally: with the budget off (no group EACHTRM) each
// returns at once and touches nothing. All arrays are the callers' and are only read.
#pragma once

#include "budget/h18_module_eachtrm.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::h18_module_eachtrm {

// A cell field with two entries per component (extended grid x 2 x n, as the advection and
// diffusion operators keep their face fluxes), seen with entry e of component c at the one
// index e + 2 (c - 1), the form the entry points take.
View<const double, 4> merge_entries(View<const double, 5> a);

// Advection of direction d of the quantity of equation kind ivar (2 momentum component comp,
// 3 temperature, 4 species nsel): F the operator's face-flux work array, phi the transported
// field, M its face-flux array of direction d (entries 1 and min(l, 2)).
void h18_eachtrm_add_adv(TermBudget& tb, int ivar, int comp, int d, BlockExtents blk, int l,
                         int nsel, View<const double, 4> F, View<const double, 4> phi,
                         View<const double, 4> M);

// Viscous fluxes of momentum component c over the viscous operator's work grid; W the two face
// weights per cell. In each group the normal flux first, then the two tangential fluxes. A
// tangential flux has two entries, one per control volume that the face bounds: each interior
// face keeps the entry of the control volume below it, except where that one is closed and the
// one above is open (`open`, the slit mask of the faces of component c: 1 where the step
// updates the momentum): there the entry of the open one, the wall stress that the step
// applies to the air above or beside a building.
void h18_eachtrm_add_difv(TermBudget& tb, int c, BlockExtents blk, View<const int, 3> open,
                          View<const double, 4> W, View<const double, 3> F11,
                          View<const double, 4> F12, View<const double, 4> F13,
                          View<const double, 3> F22, View<const double, 4> F21,
                          View<const double, 4> F23, View<const double, 3> F33,
                          View<const double, 4> F31, View<const double, 4> F32);

// A cell-centred force A (3 components) moved to the faces with the face weights Q.
void h18_eachtrm_add_vsrc1(TermBudget& tb, BlockExtents blk, View<const double, 2> xgrd,
                           View<const double, 2> ygrd, View<const double, 2> zgrd,
                           View<const double, 4> A, View<const double, 4> Q);

// Stage n (2..5) of the momentum right-hand side S (3 components).
void h18_eachtrm_add_vsrc2(TermBudget& tb, int n, BlockExtents blk, View<const double, 4> S);

// Diffusive fluxes of direction d: B of temperature (2 entries), C of the species (2 per
// species). Each interior face keeps the flux as the cell below sees it, except where that
// cell is closed (`iobs` < 1) and the cell above is fluid: there the flux as the fluid cell
// sees it.
void h18_eachtrm_add_sdif(TermBudget& tb, int d, BlockExtents blk, int ns, View<const int, 3> iobs,
                          View<const double, 4> B, View<const double, 4> C);

// Stage n of the temperature right-hand side S.
void h18_eachtrm_add_sflx(TermBudget& tb, int n, BlockExtents blk, View<const double, 3> S);

// Stage n of the species right-hand side S (ns components).
void h18_eachtrm_add_sflx2(TermBudget& tb, int n, BlockExtents blk, int ns,
                           View<const double, 4> S);

// n = 1: the divisor that turns the temperature sources into a rate; n = 2: the Exner factor
// (an empty one stands for 1.0).
void h18_eachtrm_add_ssrc(TermBudget& tb, int n, BlockExtents blk, View<const double, 3> S);

} // namespace ut::h18_module_eachtrm
