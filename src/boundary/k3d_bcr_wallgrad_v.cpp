#include "boundary/k3d_bcr_wallgrad_v.hpp"

#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

constexpr int width_column = 3;

// One tangential component of a face direction: the velocity, its gradient array, its
// component number in vbnd, the axis along which it is a face field, and whether that axis
// has ghost cells.
struct Tangential {
    View<const double, 3> vel;
    View<double, 4> grad;
    int comp; // 1 u, 2 v, 3 w
    int axis; // 0..2
    bool active;
};

} // namespace

void k3d_bcr_wallgrad_v(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                        View<const double, 2> zgrd, View<const double, 3> u,
                        View<const double, 3> v, View<const double, 3> w, View<double, 4> g_uy,
                        View<double, 4> g_vx, View<double, 4> g_vz, View<double, 4> g_wy,
                        View<double, 4> g_wx, View<double, 4> g_uz, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    // The gradient arrays, and the part of them whose velocities the fields hold (a no-slip
    // gradient reads the velocity of the fluid cell across the face).
    const RegionIndexBox arrays{{0, 0, 0}, {mx + 1, my + 1, mz + 1}};
    const RegionIndexBox cells = extended_index_box(blk);
    RegionIndexBox readable;
    for (std::size_t e = 0; e < 3; ++e) {
        readable.lo[e] = std::max(arrays.lo[e], cells.lo[e]);
        readable.hi[e] = std::min(arrays.hi[e], cells.hi[e]);
    }
    const RegionIndexBox interior{{1, 1, 1}, {mx, my, mz}};
    // The two tangential components of the faces of each direction, in table order.
    const std::array<std::array<Tangential, 2>, 3> tangential{{
        {{{v, g_vx, 2, 1, ngy > 0}, {w, g_wx, 3, 2, ngz > 0}}},
        {{{u, g_uy, 1, 0, ngx > 0}, {w, g_wy, 3, 2, ngz > 0}}},
        {{{u, g_uz, 1, 0, ngx > 0}, {v, g_vz, 2, 1, ngy > 0}}},
    }};
    for (int b = 1; b <= tb.nbnd; ++b) {
        const int iv = tb.kndbnd(2, b);
        const bool no_slip = iv == 1 || iv == 4;
        for (int d = 1; d <= 3; ++d) {
            const auto a = static_cast<std::size_t>(d - 1);
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                // The fluid cell must be an interior cell (its face then lies in 0..m).
                if (!interior.contains(static_cast<int>(a), rf.cell)) {
                    return;
                }
                const double g = 2.0 * rf.side / grid[a](rf.cell, width_column);
                const int slot = rf.side > 0 ? 2 : 1;
                for (const Tangential& t : tangential[a]) {
                    if (no_slip && !t.active) {
                        continue;
                    }
                    // Across the face: the faces lo - 1 .. hi along the component's own axis,
                    // the cells lo .. hi along the other.
                    RegionFace edges = rf;
                    edges.lo[static_cast<std::size_t>(t.axis)] -= 1;
                    const double vb = tb.vbnd(t.comp, b);
                    for_each_face_cell(edges, no_slip ? readable : arrays,
                                       [&](const std::array<int, 3>& c) {
                                           const std::array<int, 3> p =
                                               with_index(c, static_cast<int>(a), rf.face);
                                           t.grad(p[0], p[1], p[2], slot) =
                                               no_slip ? (t.vel(c[0], c[1], c[2]) - vb) * g : 0.0;
                                       });
                }
            });
        }
    }
}

} // namespace ut
