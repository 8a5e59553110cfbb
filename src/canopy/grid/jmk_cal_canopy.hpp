// Heat balance of the grid canopy: the leaf temperature of every canopy cell from the state of
// the flow and the short-wave radiation the cells absorb.
//
// Per cell the leaves gain the absorbed short-wave, the net long-wave exchange with their
// surroundings and the sensible and latent exchange with the air; a Newton iteration on the
// leaf temperatures drives the sum to zero. Each iteration carries the long-wave through the
// canopy with the leaves' own emission as volume source and the ground emission below the
// canopy as boundary input. The short-wave comes from components 1, 2 and 4 of the canopy's face
// radiation (the sky step); the result replaces the leaf temperatures, the leaf-air exchange and
// component 3 (the long-wave of the leaves).
#pragma once

#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_bndtyp.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// The flow fields the heat balance reads, over the extended grid.
struct GridCanopyFlow {
    View<const double, 3> gmx, gmy, gmz; // open-area fractions of the x, y, z faces
    View<const double, 4> acps;          // heat capacity of each species [J/(kg K)]
    View<const double, 3> r;             // density [kg/m3]
    View<const double, 3> ru, rv, rw;    // face momenta on the x, y, z faces
    View<const double, 3> t;             // air temperature [K]
    View<const double, 3> pr;            // pressure [Pa]
    View<const double, 4> ys;            // mass fractions; species 2 is water vapour
    View<const double, 4> tdrg, swlr;    // surface data of the ground (4 and 3 components)
};

// Finds the leaf temperatures (nothing with the canopy off). ns is the number of species (the
// air holds no vapour with ns = 1). Debug columns 1 to 6: absorbed band-1, band-2 and
// atmospheric short- and long-wave per volume, sensible and latent gain, net long-wave per
// volume. On convergence writes "%%% loop of heat balance in tree-canopy =" with the iteration,
// the largest change and -1, and "min.&max. leaf-temp." on the canopy's log unit. Canopy over a
// column without ground data fails with the lower boundary's report and "(jmk_cal_canopy)",
// ierr = 1, the canopy state unchanged. A Newton step that is not a finite number (air or
// radiation that is no number) fails the same way after the report of jmk_report_leaf_step. No
// convergence within LOPHBL iterations is an internal inconsistency: "### program error -1-
// (jmk_cal_canopy)" on standard output, stop code 999.
void jmk_cal_canopy(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm, BlockExtents blk, int ns,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, const GridCanopyFlow& flow, int& ierr);

// Adds to acc(n), for every canopy cell n, the power its six face neighbours send into it
// through the grid face fields minus the power it sends out through its six faces. Along an
// axis of one cell the cell is its own neighbour and the two cancel.
void jmk_cal_canopy_netflux(const jmk_module_data::JmkData& jmk, int ngx, int ngy, int ngz,
                            View<const double, 4> fx, View<const double, 4> fy,
                            View<const double, 4> fz, View<double, 1> acc);

} // namespace ut
