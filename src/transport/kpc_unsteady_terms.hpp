// Unsteady terms of the hourly mode: with the mode on, the temperature and species step, the
// k-epsilon step and the momentum predictor relax towards a stored reference state by adding
// open fraction x density x (stored value - current value) / step to their right-hand sides.
// The flow run keeps the mode off (lunstdy = 0, the switch of the hourly-mode settings), so
// every entry returns at once and leaves its arguments unchanged. With the mode on the term
// routines add nothing until unst_alloc_tmprl has stored a state.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::kkk_module_unstdy {

// Stored reference state, over the extended grid; empty until unst_alloc_tmprl has run with
// the mode on. Whether the set is allocated is decided by t_tmprl alone.
struct TmprlState {
    Array<double, 3> t_tmprl;    // temperature
    Array<double, 4> ys_tmprl;   // mass fractions, components 1..ns (none when ns < 1)
    Array<double, 4> ak_tmprl;   // k (1) and epsilon (2)
    Array<double, 4> ruvw_tmprl; // face momenta: 1 ru, 2 rv, 3 rw
};

// Equation codes of the term routines.
inline constexpr int unst_code_temperature = 1;
inline constexpr int unst_code_species = 2;
inline constexpr int unst_code_keps = 3;

// Stores t, ys (ns components), k and epsilon (components 1, 2 of ak) and ru, rv, rw over the
// whole extended grid, allocating the set on the first call. Returns at once when lunstdy < 1.
void unst_alloc_tmprl(int lunstdy, BlockExtents blk, int ns, View<const double, 3> t,
                      View<const double, 4> ys, View<const double, 3> ru, View<const double, 3> rv,
                      View<const double, 3> rw, View<const double, 4> ak, TmprlState& state);

// Temperature term (code 1): rhs += gmc r(previous) / step x (t_tmprl x factor - t) on every
// cell of the extended grid. r has the levels 1 current, 2 previous. Returns at once when
// lunstdy < 1. With the mode on, a code other than 1 writes
// "### program error -1-(kkk_module_unstdy)(unst_set_tmprlq)" to standard output and stops.
void unst_set_tmprlq(int lunstdy, const TmprlState& state, int code, BlockExtents blk, double step,
                     View<const double, 3> gmc, View<const double, 4> r,
                     View<const double, 3> factor, View<const double, 3> t, View<double, 3> rhs);

// Species (code 2, against ys_tmprl) or k-epsilon (code 3, against ak_tmprl) terms for the
// components 1..n of s: rhs(.., l) += gmc r(previous) / step x (stored(.., l) - s(.., l)).
// Returns at once when lunstdy < 1 or n < 1; with the mode on, a code other than 2 or 3
// writes "### program error -1-(kkk_module_unstdy)(unst_set_tmprls)" and stops.
void unst_set_tmprls(int lunstdy, const TmprlState& state, int code, BlockExtents blk, int n,
                     double step, View<const double, 3> gmc, View<const double, 4> r,
                     View<const double, 4> s, View<double, 4> rhs);

// Momentum terms: rhs(.., l) += gm(.., l) / step x (ruvw_tmprl(.., l) - m(.., l)), where m is
// the current face momentum rescaled from the current to the previous face density (each the
// width-weighted mean of the two cells of the face) inside the face box and 0 outside it.
// gm holds gmx, gmy, gmz as components 1..3; rhs has the components x, y, z. Returns at once
// when lunstdy < 1.
void unst_set_tmprlv(int lunstdy, const TmprlState& state, BlockExtents blk, double step,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> gm, View<const double, 4> r,
                     View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                     View<double, 4> rhs);

} // namespace ut::kkk_module_unstdy
