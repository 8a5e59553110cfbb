// Surface values to grid cells: the flow run takes the surfaces of the built-up area as seven
// numbers per cell, the exchange sums tdrg(1:4) and the area sums swlr(1:3), from which a cell
// of air temperature T and humidity q receives the heat tdrg(2) - tdrg(1) T and the vapour
// tdrg(4) - tdrg(3) q:
//
//   tdrg(1) = sum h A,  tdrg(2) = sum h A Ts,  tdrg(3) = sum hv beta A,
//   tdrg(4) = sum hv beta A qs(Ts, P)
//
// over the building, land, water and panel patches of the cell (tree crowns add hw V, hw V Tl,
// hvw V and hvw V qs(Tl, Pt) with their exchange per crown volume), swlr(1) the walls (building
// surfaces that are not roofs), swlr(2) land, water and panels, swlr(3) the roofs (building
// surfaces facing up within 0.001). Every cell that received anything is marked.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include <array>

namespace ut {

// What the sums take of each patch: the patch table, the surface-property row of the outer
// surface and the evaporation efficiency of every row, the surface temperature (node 0 of
// tsrf_tlyr), the convective and moisture coefficients and the air state (pressure first).
struct SrftmpPatches {
    const tsrf_module_patch::PatchTable& patch;
    View<const int, 1> ptch_isrf;
    View<const double, 1> beta;
    View<const double, 1> ts;
    View<const double, 1> ptch_hc;
    View<const double, 1> ptch_hm;
    View<const double, 2> ptch_air;
};

// What the sums take of the tree canopy: its switch, the tree counts, the leaf temperature,
// leaf exchange and air of every tree, the per-tree flag of the tree properties (> 0: the tree
// is spread over its crown box, otherwise over the cells behind its tree patches), the crown
// sizes abc0 (3, ntree), the crown box jmk3_xyzrange (6, ntree) [m] and its index range
// jmk3_ijkrange_sub (6, ntree) (x and y on the canopy grid, divided by NDIV), and the tree of
// every patch (0 for patches of no tree).
struct SrftmpTrees {
    bool CALJMK = false;
    int njmk = 0;
    int njmkal = 1;
    int ntree = 0;
    int NDIV = 1;
    View<const double, 1> jmk_tleaf;
    View<const double, 3> jmk_leafflx; // (njmkal, 2, 2)
    View<const double, 2> jmk_tqair;   // (4, njmkal)
    View<const int, 1> tree_flag;
    View<const double, 2> abc0;
    View<const double, 2> jmk3_xyzrange;
    View<const int, 2> jmk3_ijkrange_sub;
    View<const int, 1> jmk3_patch2tree;
};

// Fills tdrg (cells, 4), swlr (cells, 3) and the cell mark over the arrays' extents (cleared
// first). The grid tables give the face coordinates (column 1, rows -1..n+2). A tree table that
// disagrees with the canopy ("### program error -1- (set_jmk)(tsrf_set_srftmp)") or a crown cell
// reached from tree patches other than twice ("### program error -3- ...") stops the run.
void tsrf_set_srftmp(int mx, int my, int mz, const SrftmpPatches& p, const SrftmpTrees& trees,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<double, 4> tdrg, View<double, 4> swlr,
                     View<int, 3> mark);

// The patch types that the sums take (building surfaces, land, water, panels), by type 1..7.
constexpr std::array<int, 8> srftmp_included{0, 1, 0, 1, 1, 1, 0, 0};

} // namespace ut
