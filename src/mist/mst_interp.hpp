// The air velocity, density and viscosity at a parcel's position, for the tracking step.
//
// Once per tracking step the face momenta become face velocities (the face density the
// width-weighted mean of the two cells of the face) with at least one ghost layer in every
// direction. Per sub-step the face velocities are interpolated to the parcel: linearly
// between the two faces of its cell along each velocity's own axis, and across the two other
// axes over the cell and its neighbours on the parcel's side, leaving out every neighbour
// behind a closed face of the droplets' face map. In a direction of one cell the neighbours
// count as behind closed faces, so nothing is read outside the arrays.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_maps.hpp"

namespace ut {

// Face velocities [m/s] (u on the x faces, v on the y faces, w on the z faces, index i the
// upper face of cell i) over the extended grid with ghost widths max(1, ng), and the work
// fields of their ghost layers on the flow's extended grid. Sized at the first build.
struct MstFaceVelocity {
    Array<double, 3> mst_uf;
    Array<double, 3> mst_vf;
    Array<double, 3> mst_wf;
    Array<double, 3> work_u;
    Array<double, 3> work_v;
    Array<double, 3> work_w;
};

// Builds the face velocities from the face momenta ru, rv, rw and the density r (level 1);
// their ghost layers as those of the staggered velocity, and in a direction of one cell the
// layers 0 and n+1 copies of the layers 1 and n.
void mst_prep_interp(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> r, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, const MstGeometry& geo,
                     MstFaceVelocity& fvel);

// What the interpolation reads.
struct MstAirFields {
    BlockExtents blk;
    View<const double, 2> xgrd, ygrd, zgrd; // column 1 faces, 2 centres, 3 widths
    View<const double, 4> r;                // density, level 1
    View<const double, 3> amu;              // viscosity
    View<const int, 4> mst_facemap;         // components 1, 2, 3: x, y, z faces
    View<const double, 3> mst_uf, mst_vf, mst_wf;
};

// The air velocity (ua, va, wa) at (x, y, z) inside cell (i, j, k). When the face towards the
// vertical neighbour on the parcel's side is open, rho and mu become the density and
// viscosity interpolated linearly between the two cell centres; otherwise they keep the
// values passed in.
void mst_interp_vel(const MstAirFields& a, int i, int j, int k, double x, double y, double z,
                    double& ua, double& va, double& wa, double& rho, double& mu);

} // namespace ut
