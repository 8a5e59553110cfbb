// The cell and face maps through which droplets see the flow geometry, built at the start of
// every mist step from the open volume and face fractions and the surface data:
//  - mst_cellmap, over the extended grid: 1 a cell open to droplets, 0 a closed cell (droplets
//    that enter it deposit their water, and no nozzle may stand in it);
//  - mst_facemap, over the extended grid with components 1, 2, 3 for the x, y, z faces (index
//    i of component 1 is the upper x face of cell i): 1 a face that lets droplets through,
//    0 a closed face.
// The storage is created at the first build and kept for the run; the next mist step builds
// the maps anew.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <string>

namespace ut {

struct MstMaps {
    Array<int, 3> mst_cellmap;
    Array<int, 4> mst_facemap;
    // Working fields of the codes, whose ghost layers the flow's ghost routines fill.
    Array<double, 3> cell_code;
    Array<double, 3> xface_code;
    Array<double, 3> yface_code;
    Array<double, 3> zface_code;
};

// How the droplets see the flow geometry: the fractions and the closed-cell marks (the maps,
// the closed cells of the tracking, the air mass of a cell), the slit masks of the faces (the
// momentum exchange), and what the ghost routines need.
struct MstGeometry {
    const k3d_module_fv::FvData& fv;
    const k3d_module_slits::SlitsData& slits;
    const std::array<int, 6>& bcdom;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
};

// Builds both maps. A cell is open to droplets only when it is completely open (gmc = 1),
// carries no positive surface data (swlr) and was not closed by the building of the fractions
// (igrp); a face lets droplets through when its open-area fraction is at least 1e-20. The
// codes cover the interior and the lower ghost layers; the other ghost layers take the ghost
// treatment of a cell-centred scalar (cells) and of the staggered velocity without the sign
// change at symmetric faces (faces).
void mst_make_maps(BlockExtents blk, const MstGeometry& geo, MstMaps& maps);

// Why cell (i, j, k) takes no droplets, in words, by the rule of mst_make_maps: it was closed
// by the building of the fractions, it is not completely open (gmc < 1), or it holds the
// surfaces of the SurfTemp file (swlr > 0), where droplets deposit; empty when none holds.
std::string mst_closed_reason(const k3d_module_fv::FvData& fv, int i, int j, int k);

} // namespace ut
