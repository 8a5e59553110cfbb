/*
 * Turns face momenta into velocities for the turbulence models. face_velocities divides each
 * flow-face momentum by a face density built from the two adjoining cells. cell_velocities
 * averages the two face momenta of each direction with open-area weights and divides by the cell
 * density. velocities_with_ghosts runs both and then fills their ghost layers.
 */
#include "turbulence/velocity_fields.hpp"

#include "boundary/base/k3d_bcg.hpp"

#include <algorithm>

namespace ut {

namespace {

constexpr int width_column = 3;

} // namespace

void face_velocities(BlockExtents blk, FaceDensity weighting, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> r, View<const double, 3> ru, View<const double, 3> rv,
                     View<const double, 3> rw, View<double, 3> u, View<double, 3> v,
                     View<double, 3> w) {
    // One loop serves all three directions through these arrays, with d = 0, 1, 2 picking x, y, z.
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 3>, 3> mom{ru, rv, rw};
    const std::array<View<double, 3>, 3> vel{u, v, w};
    const bool own = weighting == FaceDensity::own_width;
    for (int d = 0; d < 3; ++d) {
        const auto g = grid[static_cast<std::size_t>(d)];
        const auto q = mom[static_cast<std::size_t>(d)];
        const auto out = vel[static_cast<std::size_t>(d)];
        // Zeroed first because only flow faces are written, so every other entry and any skipped
        // direction stay 0.
        std::fill(out.flat().begin(), out.flat().end(), 0.0);
        // Unit step along d to the cell above the face.
        const std::array<int, 3> off{d == 0 ? 1 : 0, d == 1 ? 1 : 0, d == 2 ? 1 : 0};
        for_flow_faces(blk, d, [&](int i, int j, int k) {
            const std::array<int, 3> p{i, j, k};
            const int f = p[static_cast<std::size_t>(d)];
            // Face f lies between cells f and f+1 along d, so face 0 reads the width and density
            // of ghost cell 0.
            const double da = g(f, width_column);
            const double db = g(f + 1, width_column);
            const double ra = r(i, j, k);
            const double rb = r(i + off[0], j + off[1], k + off[2]);
            // Example: ra = 1, rb = 2, da = 1, db = 3. own_width gives rd = 7 and a face density
            // of 1.75; other_width gives rd = 5 and 1.25. out is q divided by rd/(da+db).
            const double rd = own ? ra * da + rb * db : ra * db + rb * da;
            out(i, j, k) = q(i, j, k) * (da + db) / rd;
        });
    }
}

void cell_velocities(BlockExtents blk, View<const double, 3> r, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, View<double, 4> uc,
                     const k3d_module_fv::FvData& fv) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::fill(uc.flat().begin(), uc.flat().end(), 0.0);
    // fx is 0 in a direction without ghost layers, so face index i then stands for both faces.
    const int fx = std::min(ngx, 1);
    const int fy = std::min(ngy, 1);
    const int fz = std::min(ngz, 1);
    const auto gmx = fv.gmx.cview();
    const auto gmy = fv.gmy.cview();
    const auto gmz = fv.gmz.cview();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double rc = r(i, j, k);
                // Example: gmx = 0.5 and 1, ru = 2 and 4, rc = 1 give (1 + 4) / 1.5 = 3.33. With
                // both faces closed the result is 0 / 1e-20 = 0.
                uc(i, j, k, 1) =
                    (gmx(i - fx, j, k) * ru(i - fx, j, k) + gmx(i, j, k) * ru(i, j, k)) /
                    (std::max(gmx(i - fx, j, k) + gmx(i, j, k), 1e-20) * rc);
                uc(i, j, k, 2) =
                    (gmy(i, j - fy, k) * rv(i, j - fy, k) + gmy(i, j, k) * rv(i, j, k)) /
                    (std::max(gmy(i, j - fy, k) + gmy(i, j, k), 1e-20) * rc);
                uc(i, j, k, 3) =
                    (gmz(i, j, k - fz) * rw(i, j, k - fz) + gmz(i, j, k) * rw(i, j, k)) /
                    (std::max(gmz(i, j, k - fz) + gmz(i, j, k), 1e-20) * rc);
            }
        }
    }
}

void velocities_with_ghosts(BlockExtents blk, FaceDensity weighting, View<const double, 2> xgrd,
                            View<const double, 2> ygrd, View<const double, 2> zgrd,
                            View<const double, 3> r, View<const double, 3> ru,
                            View<const double, 3> rv, View<const double, 3> rw, View<double, 3> u,
                            View<double, 3> v, View<double, 3> w, View<double, 4> uc,
                            const k3d_module_fv::FvData& fv, const std::array<int, 6>& bcdom,
                            const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    face_velocities(blk, weighting, xgrd, ygrd, zgrd, r, ru, rv, rw, u, v, w);
    k3d_bcg_velstg(blk, 1, u, v, w, bcdom, pd, indcmm);
    cell_velocities(blk, r, ru, rv, rw, uc, fv);
    k3d_bcg_vec3(blk, uc, bcdom, pd, indcmm);
}

} // namespace ut
