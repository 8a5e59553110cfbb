// Inflow on boundary regions for the advection operator: wherever the mass flux through a
// region face carries fluid from the region into the flow domain, the operator's face
// transport of that face is replaced by the mass flux times the value the region prescribes.
// Where the flux leaves the domain through the face, or is zero (walls), the operator's own
// transport stays.
//
// The face transport W spans the extended grid x 2 slices x components: slice 1 is the
// transport through face f as the upper face of cell f (fluid below the face), slice 2 the
// transport through f as the lower face of cell f+1 (fluid above). The kernels overwrite only
// the slice of the fluid side of each region face, found by the region face walk, and only
// in the pass direction d (1 x, 2 y, 3 z) when that direction has ghost cells. Regions are
// taken in table order, so a later region decides on a face two regions share.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Scratch of the velocity kernel: region velocity and region mark (1 on a region face) per
// face and slice, over the extended grid x 2 slices. Sized once by the caller; fit()
// reallocates only when the grid changes.
struct RegionEdgeScratch {
    Array<double, 4> value;
    Array<unsigned char, 4> mark;

    void fit(BlockExtents blk);
};

// Temperature: W(f, slot, 1) = F x tbnd of the region at inflow faces, F the mass flux of
// direction d at level 1 for slice 1 and at level 2 for slice 2 (the temperature step hands
// in fluxes of two levels; flux arrays of one level serve both slices). ncomp is not read.
void k3d_bcr_advflx_t(BlockExtents blk, int ncomp, int d, View<const double, 4> Fx,
                      View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                      const BoundaryTable& tb);

// Mass fractions: W(f, slot, c) = F x ysbnd(c) of the region for c = 1..ncomp, F at level 1
// for both slices.
void k3d_bcr_advflx_y(BlockExtents blk, int ncomp, int d, View<const double, 4> Fx,
                      View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                      const BoundaryTable& tb);

// k and epsilon: W(f, slot, 1..2) = F x akbnd(1..2) of the region, F at level 1 for both
// slices; W always has the two components k and epsilon (ncomp is not read).
void k3d_bcr_advflx_ke(BlockExtents blk, int ncomp, int d, View<const double, 4> Fx,
                       View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                       const BoundaryTable& tb);

// Velocity component c advected in pass direction d, F the mass flux of direction d (level 1
// read), W with one component. For c != d the transport lives on the edges between faces of
// directions d and c: the region faces of direction d are marked with their region velocity
// vbnd(c), and an edge whose two neighbours along c are both region faces gets, where the
// flux enters the fluid, F times the mean of the two region velocities. Regions closed to the
// pressure correction (ip = 2) act only with iv 1 or 4. Nothing changes for c = d (that
// transport lies at cell centres), nor when direction d or c has no ghost cells (a one-cell
// direction has no interior edge).
void k3d_bcr_advflx_v(BlockExtents blk, int c, int d, View<const double, 4> F, View<double, 5> W,
                      const BoundaryTable& tb, RegionEdgeScratch& scratch);

// Sets G to 0 on both box faces of every region in direction d (no side rule) over the cells
// across the box, for every component; G spans the face indices -ng..m+ng in each direction
// and ncomp components (nothing when ncomp < 1). For d = 2 with periodic y faces, the face
// values next to the seam are then copied across it: G(i, -1, k) = G(i, my-1, k) and
// G(i, my+1, k) = G(i, 1, k).
void k3d_bcr_zero_flux(BlockExtents blk, int ncomp, int d, View<double, 4> G,
                       const BoundaryTable& tb);

} // namespace ut
