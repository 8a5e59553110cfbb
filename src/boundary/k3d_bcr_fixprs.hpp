// Fixed-pressure region kernels: the pressure flag ip of the boundary regions carried into the
// momentum predictor (face terms from the region pressure, their list of saved values) and
// into the pressure-correction matrix (face coefficients and the count of pressure-fixing
// faces per cell).
//
// All three visit the region faces by the region face walk: regions in table order, x, y then
// z faces (a direction only when it has ghost layers), the face positions in walk order and
// the cells across each face. One cell across one face position is a face entry.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut {

// Sets the face term (pressure gradient plus body force per unit volume; three components over
// the extended grid, component d on the faces normal to d) on every region face, and counts in
// npfx the face entries of the fixed-pressure regions (ip 3). With face fc, fluid cell P, fluid
// side s and w(P) the width of P along the face's direction (column 3 of the grid table):
//  - ip 3: term(fc, d) = (pbnd - pr(P)) 2 s / w(P) + body_force(P, d), and npfx grows by 1;
//  - other ip: term(fc, d) = 0.
// Later entries overwrite earlier ones (the upper side of a thin plate stands). Nothing else
// of the face term changes.
void k3d_bcr_prsgrad(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 3> pr,
                     View<const double, 4> body_force, View<double, 4> face_term, int& npfx,
                     const BoundaryTable& tb);

// Gathers (direction >= 1) the three-component face field at the face entries of the
// fixed-pressure regions into list(1, e) (the region face) and list(2, e) (its neighbour face
// into the fluid), or scatters (direction <= 0) the list back into the field, face then
// neighbour, later entries overwriting earlier ones. The entries are those that
// k3d_bcr_prsgrad counts, in the same order, so a list of capacity npfx is exactly full.
// More entries than capacity (or than the list holds) is an internal inconsistency:
// "### program error -1- (kkk_bc_grdprs)" on standard output and stop code 9999, before any
// list element beyond capacity is read or written.
void kkk_bc_grdprs(int direction, BlockExtents blk, int capacity, View<double, 4> field,
                   View<double, 2> list, const BoundaryTable& tb);

// Supplies the pressure-correction matrix with the region faces. cx, cy, cz span
// (0:mx+1, 0:my+1, 0:mz+1), indexed by the face along their direction and by the cell across
// it; on every face entry (all regions, later entries standing) the coefficient becomes 0 where
// ip = 2 closes the face and 2 / w(P) (P the fluid cell) where ip 1 or 3 fixes the pressure;
// entries on no region face keep their values. count (1:mx, 1:my, 1:mz) receives for every
// interior cell the number of its six faces that carry a pressure-fixing region.
// `mark` is a work field (0:mx+1, 0:my+1, 0:mz+1, 1:3) that holds the pressure-fixing marks of
// the faces of each direction.
void k3d_bcr_prsmat(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<double, 3> cx, View<double, 3> cy,
                    View<double, 3> cz, View<int, 3> count, View<int, 4> mark,
                    const BoundaryTable& tb);

} // namespace ut
