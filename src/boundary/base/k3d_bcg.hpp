// Ghost cells at the six faces of the local block.
//
// Every field of the flow run carries ngx, ngy, ngz ghost layers (2, or 0 in a direction of
// one cell) beyond each face of its block. These routines fill them from the interior and
// then hand the field to the halo exchange, which overwrites the ghost cells that face a
// neighbouring process (none with one process).
//
// Fill rules, for ghost layer n = 1..ng of a direction with m interior cells:
//  - cell mirror:     q(1-n) = s*q(n),      q(m+n) = s*q(m+1-n);
//  - face mirror (the normal component of a face field, about the boundary face):
//                     u(1-n) = s*u(n-1),    u(m+n) = s*u(m-n)   (u(0) = s*u(0); u(m) stays);
//  - periodic copy (y only, when jminbc = jmaxbc = 1):
//                     q(1-n) = q(my+1-n),   q(my+n) = q(n).
// s = -1 only for a component that a symmetric face (its own code 2) reverses; every other
// code gives the plain mirror. The passes run x, y, z with ever wider rows, so that edges and
// corners are filled too. The boundary regions do not enter here.
//
// Domain-face codes `bcdom`: iminbc, imaxbc, jminbc, jmaxbc, kminbc, kmaxbc (0 regions,
// 1 periodic in y, 2 symmetric). Fields are views over the extended grid
// (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz[, components]). Nothing is allocated; the
// work is proportional to the surface of the block.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// A cell-centred field of ncomp components (none when ncomp <= 0), each a scalar: even
// mirrors on every face, the periodic copy in y. Halo exchange with axis code 0.
void k3d_bcg_scalar(BlockExtents blk, int ncomp, View<double, 4> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// The same for a cell-centred field of one component held as a three-dimensional array.
void k3d_bcg_scalar(BlockExtents blk, View<double, 3> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// A cell-centred vector (components x, y, z): the component normal to a symmetric face
// reverses across it.
void k3d_bcg_vec3(BlockExtents blk, View<double, 4> q, const std::array<int, 6>& bcdom,
                  const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// A cell-centred 3 x 3 tensor, component a + 3(b-1) holding T(a, b): across a symmetric face
// normal to d the entries with exactly one index equal to d reverse.
void k3d_bcg_tens9(BlockExtents blk, View<double, 4> q, const std::array<int, 6>& bcdom,
                   const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// A cell-centred field of three pairs of components, one pair per direction (1, 2 for x;
// 3, 4 for y; 5, 6 for z), whose members exchange roles in a mirror: the ghost cells beyond an
// x face get component 1 from the mirrored component 2 and component 2 from component 1, and
// so on; the other components of those ghost cells are not written. The periodic copy in y
// takes all six components unswapped. A component count other than 6 is a program error
// (stop 999) before the field is touched.
void k3d_bc_symprs6(BlockExtents blk, int ncomp, View<double, 4> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// The three face fields of the staggered grid: u on the x faces, v on the y faces, w on the
// z faces (index i of u is the upper face of cell i). Along its own direction a field takes
// the face mirror, reversed at a symmetric face when mode > 0 (u, v, w the components of one
// vector); mode <= 0 declares three independent face quantities, all mirrored evenly. Along
// the other directions the cell mirror, always even.
void k3d_bcg_velstg(BlockExtents blk, int mode, View<double, 3> u, View<double, 3> v,
                    View<double, 3> w, const std::array<int, 6>& bcdom, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
