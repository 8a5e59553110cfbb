#include "boundary/k3d_bcr_implicit.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

void k3d_bcr_implicit(BlockExtents blk, int kind, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 3> d1, View<const double, 3> d2, View<double, 4> cx,
                      View<double, 4> cy, View<double, 4> cz, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (tb.nbnd < 1) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 3>, 3> dif{d1, d1, d2};
    const std::array<View<double, 4>, 3> coef{cx, cy, cz};
    // The diffusivity is read in the fluid cell (extended grid), the coefficient written at
    // the face (coefficient box 0..m+1). Across the face both must hold the cell; along the
    // face direction the face must lie in the coefficient box and the fluid cell in the
    // extended grid. The cut keeps a hand-made table or a one-cell direction from reaching
    // entries the arrays do not hold.
    const RegionIndexBox ext = extended_index_box(blk);
    const RegionIndexBox cbox{{0, 0, 0}, {mx + 1, my + 1, mz + 1}};
    RegionIndexBox across;
    for (int e = 0; e < 3; ++e) {
        across.lo[e] = std::max(ext.lo[e], cbox.lo[e]);
        across.hi[e] = std::min(ext.hi[e], cbox.hi[e]);
    }

    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool zero_flux = tb.kndbnd(kind, b) == 2;
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                if (!cbox.contains(a, rf.face) || !ext.contains(a, rf.cell)) {
                    return;
                }
                // Conductance between the face and the centre of the fluid cell: the
                // diffusivity over half the cell width.
                const double e = zero_flux ? 0.0 : 2.0 / grid[a](rf.cell, 3);
                const int slot = rf.cell == rf.face ? 1 : 2;
                const View<const double, 3> dd = dif[a];
                const View<double, 4> c = coef[a];
                for_each_face_cell(rf, across, [&](const std::array<int, 3>& idx) {
                    const std::array<int, 3> f = with_index(idx, a, rf.face);
                    c(f[0], f[1], f[2], slot) = dd(idx[0], idx[1], idx[2]) * e;
                });
            });
        }
    }
}

} // namespace ut
