// The advection operator of the flow run: the advective term of a cell-centred field of one or
// more components, evaluated explicitly and added to a tendency array. Face values come from
// first-order upwinding or from a MUSCL kappa-scheme with minmod-limited slopes, chosen per
// call by the equation's accuracy parameter; boundary regions that supply inflow replace the
// computed face transport through the region inflow kernels.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "boundary/k3d_bcr_advflx.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"

namespace ut {

// Work arrays of the advection operator, owned by the caller and sized once per run; fit()
// reallocates only when the grid changes or more components are needed than held so far.
struct AdvectionWork {
    // Face transport W: extended grid x 2 slices x components. Slice 1 is the transport
    // through face f as the upper face of cell f, slice 2 as the lower face of cell f+1.
    Array<double, 5> face_transport;
    // Limited-slope differences D: faces -ng..m+ng in each direction x components.
    Array<double, 4> slope_difference;
    // Scratch of the velocity inflow kernel.
    RegionEdgeScratch region_edges;

    void fit(BlockExtents blk, int ncomp);
};

// Receiver of the face transports of each pass direction, through which the flow run hands
// them to the term budget. The operator calls it once per active direction d, after the
// update of that direction: W the face transports (extended grid x 2 slices x ncomp), q the
// transported field, F the mass-flux array of direction d.
class AdvectionTermSink {
public:
    virtual ~AdvectionTermSink() = default;
    virtual void add_adv(int kind, int comp, int d, BlockExtents blk, int level, int ncomp,
                         View<const double, 5> W, View<const double, 4> q,
                         View<const double, 4> F) = 0;
};

// Adds the advective term of q, -(div(F q) - q div F) per unit volume of the cell, to dqdt
// in every interior cell (fluid or not), direction by direction (x, y, z); a direction whose
// ghost width is 0 or less is left out. The operator never clears dqdt and divides neither by
// density nor by the open volume fraction.
//
//  level     L = min(level, 2): the flux slice that serves as the lower-face flux of every
//            cell (the temperature step passes two slices and level 2, the others level 1)
//  ncomp     components of q and dqdt
//  kind      variable kind: 2 momentum, 3 temperature, 4 species, 5 k-epsilon; it chooses the
//            region inflow kernel. Any other kind is an internal inconsistency: the first
//            active direction reports it on standard output and the program stops (999).
//  comp      momentum component (kind 2), passed on to the velocity inflow kernel and the sink
//  islt...   slit flags of the x, y, z faces (1 open, 0 closed by a thin plate)
//  acrk      accuracy: |acrk| >= 1.01 (or not a number) first-order upwind, otherwise MUSCL
//            with kappa = max(-1, min(acrk, 1))
//  xgrd...   grid tables, rows -1..m+2; column 3 (the cell width) is the divisor
//  Fx...     mass flux through each x, y, z face, extended grid x L slices
//  q         transported field, extended grid x ncomp, two valid ghost layers per active
//            direction (one for first-order upwinding)
//  tb        boundary-region table
//  work      caller's work arrays
//  terms     receiver of the face transports, or nullptr
//  dbg       debug switches: idbgsw(11) > 0 writes "kn=" with the kind on standard output and
//            lists dqdt ("dqdt/k3d_cladv0")
void k3d_cladv0(BlockExtents blk, int level, int ncomp, int kind, int comp, View<const int, 3> islt,
                View<const int, 3> jslt, View<const int, 3> kslt, double acrk,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 4> Fx, View<const double, 4> Fy, View<const double, 4> Fz,
                View<const double, 4> q, View<double, 4> dqdt, const BoundaryTable& tb,
                AdvectionWork& work, AdvectionTermSink* terms = nullptr, DebugSwitches dbg = {});

// Zeroes entries of two of e8, e9, e10 (extended grid) where the smaller of two neighbouring
// open-area fractions of direction d (gmx, gmy or gmz) is below 1e-20: for d = 1, e9 where
// gmx(i, j) or gmx(i, j+1) is closed and e10 where gmx(k) or gmx(k+1) is; d = 2 and 3 alike
// (see the table in the source). The index of direction d and that of the neighbour direction
// run from 0 to m, the third from 1 to m; a neighbour direction without ghost cells is left
// out; any other d does nothing.
void k3d_mask_gmface(BlockExtents blk, int d, View<double, 3> e8, View<double, 3> e9,
                     View<double, 3> e10, View<const double, 3> gmx, View<const double, 3> gmy,
                     View<const double, 3> gmz);

} // namespace ut
