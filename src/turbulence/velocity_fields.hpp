// Velocities that the turbulence models form from the face momenta: the staggered face
// velocities and the cell-centre velocity, with the loops over the cells of a block that the
// models share.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <algorithm>

#include <array>
#include <cstddef>

namespace ut {

// 1 where the smaller of two open area fractions is open (at least 1e-20), 0 where it is
// closed: the factor of a velocity difference between the two faces.
inline double open_factor(double a, double b) {
    const double g = std::min(a, b);
    return g / std::max(g, 1e-20);
}

template <typename Body> void for_interior(BlockExtents blk, Body body) {
    for (int k = 1; k <= blk.mz; ++k) {
        for (int j = 1; j <= blk.my; ++j) {
            for (int i = 1; i <= blk.mx; ++i) {
                body(i, j, k);
            }
        }
    }
}

template <typename Body> void for_extended(BlockExtents blk, Body body) {
    for (int k = 1 - blk.ngz; k <= blk.mz + blk.ngz; ++k) {
        for (int j = 1 - blk.ngy; j <= blk.my + blk.ngy; ++j) {
            for (int i = 1 - blk.ngx; i <= blk.mx + blk.ngx; ++i) {
                body(i, j, k);
            }
        }
    }
}

// The faces of direction d (0..2) that carry flow: 0..m along d (face 0 is the lower domain
// face), 0..m (or 1..m in a direction of one cell) across it. A direction of one cell has no
// such faces at all: its only face would join a cell that does not exist.
template <typename Body> void for_flow_faces(BlockExtents blk, int d, Body body) {
    const std::array<int, 3> ng{blk.ngx, blk.ngy, blk.ngz};
    if (ng[static_cast<std::size_t>(d)] <= 0) {
        return;
    }
    const int i0 = blk.ngx > 0 ? 0 : 1;
    const int j0 = blk.ngy > 0 ? 0 : 1;
    const int k0 = blk.ngz > 0 ? 0 : 1;
    for (int k = k0; k <= blk.mz; ++k) {
        for (int j = j0; j <= blk.my; ++j) {
            for (int i = i0; i <= blk.mx; ++i) {
                body(i, j, k);
            }
        }
    }
}

// How the density of a face is formed from the densities ra, rb of its two cells of widths
// da, db: `other_width` weights each cell by the width of the other (linear interpolation
// between the cell centres, (ra db + rb da)/(da + db)); `own_width` weights each cell by its
// own width ((ra da + rb db)/(da + db)). The two coincide on a uniform grid.
enum class FaceDensity { other_width, own_width };

// Face velocities u, v, w = face momentum / face density on the flow faces of every direction
// with ghost layers (for_flow_faces); every other entry, a whole direction of one cell
// included, is 0. The ghost layers are left to the caller.
void face_velocities(BlockExtents blk, FaceDensity weighting, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> r, View<const double, 3> ru, View<const double, 3> rv,
                     View<const double, 3> rw, View<double, 3> u, View<double, 3> v,
                     View<double, 3> w);

// Cell velocity (3 components) of the interior cells from the open-area weighted momenta of
// the two faces of each direction, divided by the cell density; a cell whose two faces are
// closed gets 0. In a direction of one cell the cell's only face stands for both. Ghost cells
// are set to 0 for the caller's ghost fill.
void cell_velocities(BlockExtents blk, View<const double, 3> r, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, View<double, 4> uc,
                     const k3d_module_fv::FvData& fv);

// Both of the above with their ghost layers: face velocities (face_velocities, then
// k3d_bcg_velstg in velocity sign mode 1) and cell velocities (cell_velocities, then
// k3d_bcg_vec3).
void velocities_with_ghosts(BlockExtents blk, FaceDensity weighting, View<const double, 2> xgrd,
                            View<const double, 2> ygrd, View<const double, 2> zgrd,
                            View<const double, 3> r, View<const double, 3> ru,
                            View<const double, 3> rv, View<const double, 3> rw, View<double, 3> u,
                            View<double, 3> v, View<double, 3> w, View<double, 4> uc,
                            const k3d_module_fv::FvData& fv, const std::array<int, 6>& bcdom,
                            const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
