#include "boundary/k3d_bcr_wallgrad_v.hpp"

#include "boundary/base/region_faces.hpp"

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
    const std::array<int, 3> m{mx, my, mz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const auto inside_extended = [&](const std::array<int, 3>& c) {
        for (std::size_t e = 0; e < 3; ++e) {
            if (c[e] < 1 - ng[e] || c[e] > m[e] + ng[e]) {
                return false;
            }
        }
        return true;
    };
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
                // The gradient arrays hold faces 0..m along the normal; the fluid cell must
                // be an interior cell.
                if (rf.face < 0 || rf.face > m[a] || rf.cell < 1 || rf.cell > m[a]) {
                    return;
                }
                const double g = 2.0 * rf.side / grid[a](rf.cell, width_column);
                const int slot = rf.side > 0 ? 2 : 1;
                for (const Tangential& t : tangential[a]) {
                    if (no_slip && !t.active) {
                        continue;
                    }
                    // Across the face: faces lo-1..hi along the component's own axis, cells
                    // lo..hi along the other; both cut to 0..m+1.
                    std::array<int, 3> lo{};
                    std::array<int, 3> hi{};
                    for (std::size_t e = 0; e < 3; ++e) {
                        const int first = static_cast<int>(e) == t.axis ? rf.lo[e] - 1 : rf.lo[e];
                        lo[e] = std::max(first, 0);
                        hi[e] = std::min(rf.hi[e], m[e] + 1);
                    }
                    lo[a] = rf.face;
                    hi[a] = rf.face;
                    const double vb = tb.vbnd(t.comp, b);
                    std::array<int, 3> p{};
                    for (p[2] = lo[2]; p[2] <= hi[2]; ++p[2]) {
                        for (p[1] = lo[1]; p[1] <= hi[1]; ++p[1]) {
                            for (p[0] = lo[0]; p[0] <= hi[0]; ++p[0]) {
                                double value = 0.0;
                                if (no_slip) {
                                    std::array<int, 3> c = p;
                                    c[a] = rf.cell;
                                    if (!inside_extended(c)) {
                                        continue; // a hand-made box beyond the grid
                                    }
                                    value = (t.vel(c[0], c[1], c[2]) - vb) * g;
                                }
                                t.grad(p[0], p[1], p[2], slot) = value;
                            }
                        }
                    }
                }
            });
        }
    }
}

} // namespace ut
