// Radiation step of the second grid canopy for one surface step: the direct beam of the last
// sun-direction sweep, the diffuse sky short-wave and the long-wave arriving from outside,
// each carried through the canopy cells by the diffuse transfer. Results: components 1 and 2
// (solar bands: direct beam, its scattered part and the diffuse sky) and 4 (long-wave from
// outside) of the canopy's face radiation, and the direct-beam face radiation of both bands in
// the exchange buffers, which the heat balance of the same step reads.
//
// Boundary pairs (a, b) of domain cells: the face of the outside cell a that looks towards the
// canopy cell b is where radiation from outside enters the canopy and where the heat balance
// collects what leaves it. A pair naming no domain cell (a <= 0 among them) is passed over.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// blk: the block of the canopy grid (cells NDIV mx, NDIV my, jmk_nzgrid, and its ghost widths);
// sunvec: direction of travel of the direct beam (only the signs of its components are
// used, a zero counting as positive); dx, dy, dz: cell widths of the canopy grid; dirrad: direct
// normal irradiance [W/m2]; pairs (2, npair) the boundary pairs with the long-wave lwin and the
// diffuse sky short-wave swin [W/m2] arriving at the face of each. ierr is always 0. Without a
// sun-direction sweep stored for the canopy the direct beam is zero.
void jmk2_cal_radflux(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, const ProcessData& pd,
                      BlockExtents blk, const std::array<double, 3>& sunvec,
                      View<const double, 1> dx, View<const double, 1> dy, View<const double, 1> dz,
                      int npair, double dirrad, View<const int, 2> pairs,
                      View<const double, 1> lwin, View<const double, 1> swin, int& ierr);

// Boundary pair p: its outside cell a and canopy cell b with their (i, j, k).
struct Jmk2Pair {
    int a, b;
    int ia, ja, ka, ib, jb, kb;
};

// The cells of pair p; false for a pair that names no two domain cells.
bool jmk2_pair(const jmk_module_data::JmkData& jmk, View<const int, 2> pairs, int p,
               Jmk2Pair& pair);

} // namespace ut
