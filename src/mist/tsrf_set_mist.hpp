// The mist's exchange of water with the surface patches of the surface-temperature model:
// water that droplets deposited in closed cells is released onto the patches of those cells,
// and water that evaporates from patches joins the vapour exchange of the droplets with the
// air. The flow run has no patches (the surface model keeps its patch table to itself), so
// there the exchange adds nothing; it takes effect where a patch table is filled.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_data.hpp"

namespace ut {

// What the exchange reads and writes of a patch table, patches p = 1..npatch (tree patches,
// type 2, take no part).
struct MstPatchTable {
    int npatch = 0;
    View<const int, 1> type;         // (p): 1 building, 2 tree, 3 land, 4 water, 5 panel, 7 far
    View<const double, 1> area;      // (p): patch area [m^2]
    View<const int, 2> ptch_ijk_loc; // (1..3, p): the local flow cell (i, j, k) of the patch
    View<double, 2> ptch_r8x2; // (p, 1..2): 1 water released onto the patch, 2 water evaporating
                               // from it, per unit area [kg/(m^2 s)]
    View<const double, 2> ptch_r8x4; // (1..4, p): the first the air pressure at the patch [Pa]
    View<const double, 2> tsrf_tlyr; // (p, 0..): layer-node temperatures [K], node 0 the surface
};

// Does nothing while the mist is off. Mode below 1 hands the deposit store to the patches:
// it releases the store over dt (time constant DELT_ADHES) and gives each cell's release to
// its non-tree patches in proportion to their areas, as a flux per unit area in column 1 of
// ptch_r8x2 (both columns cleared first). Otherwise it hands the patches' evaporation to the
// vapour exchange of the step: for every non-tree patch m = ptch_r8x2(p, 2) area(p) [kg/s]
// goes to ymst(0) of its cell and m qsat(p, T) to ymst(1), at the patch's air pressure and
// surface temperature, so that the air gains m (qsat - q).
void tsrf_set_mist(int mode, BlockExtents blk, double dt, const MstPatchTable& patches,
                   MistData& mst);

} // namespace ut
