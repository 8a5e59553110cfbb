/*
 * Computes a Smagorinsky eddy viscosity for a block from its staggered face velocities. k3d_clsgs
 * fills the filter cell sizes in ClsgsWork, calls k3d_clvgrd for |S|^2 into work.s2, then forms
 * rmut on interior cells. k3d_clvgrd fills six edge-derivative arrays with two copies per edge,
 * and lets the wall-gradient routine replace copies at no-slip faces. It then zeroes derivatives
 * across closed faces and averages the edge terms onto cells. ClsgsWork::create must run before
 * either call; the edge arrays are cleared on each call.
 */
#include "turbulence/k3d_clsgs.hpp"

#include "boundary/k3d_bcr_wallgrad_v.hpp"
#include "turbulence/velocity_fields.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Column 3 divides differences across a cell (u(i) - u(i-1)); column 4 divides differences between
// neighbouring points (u(j+1) - u(j)).
constexpr int width_column = 3;
constexpr int distance_column = 4;

// Calls body(i, j, k) over i = i0..mx, j = j0..my, k = k0..mz.
template <typename Body> void for_edges(BlockExtents blk, int i0, int j0, int k0, Body body) {
    // The lower bounds, 0 or 1 per direction, decide whether edges on the lower block boundary are
    // included; the upper bound is always the last interior index.
    for (int k = k0; k <= blk.mz; ++k) {
        for (int j = j0; j <= blk.my; ++j) {
            for (int i = i0; i <= blk.mx; ++i) {
                body(i, j, k);
            }
        }
    }
}

} // namespace

void ClsgsWork::create(BlockExtents blk) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The edge arrays reach index m + 1, one beyond what for_edges visits; the fourth index holds
    // the two copies.
    const std::array<Extent, 4> edges{Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1},
                                      Extent{1, 2}};
    for (Array<double, 4>* a : {&g_uy, &g_vx, &g_vz, &g_wy, &g_wx, &g_uz}) {
        a->resize(edges, 0.0);
    }
    // Sizes start at 1.0, the value a direction without ghost cells keeps.
    dx.resize({Extent{1, mx}}, 1.0);
    dy.resize({Extent{1, my}}, 1.0);
    dz.resize({Extent{1, mz}}, 1.0);
    s2.resize(blk.interior_box(), 0.0);
}

void k3d_setval(View<double, 1> a, double value, int n) {
    for (int i = 1; i <= n; ++i) {
        a(i) = value;
    }
}

void k3d_clvgrd(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> u, View<const double, 3> v,
                View<const double, 3> w, View<double, 3> s2, ClsgsWork& work,
                const ClsgsContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    auto& guy = work.g_uy;
    auto& gvx = work.g_vx;
    auto& gvz = work.g_vz;
    auto& gwy = work.g_wy;
    auto& gwx = work.g_wx;
    auto& guz = work.g_uz;
    // The fill is needed each call because planes lacking a ghost direction are skipped below and
    // must read zero in step 4.
    for (Array<double, 4>* a : {&guy, &gvx, &gvz, &gwy, &gwx, &guz}) {
        a->fill(0.0);
    }
    const auto gmx = ctx.fv.gmx.cview();
    const auto gmy = ctx.fv.gmy.cview();
    const auto gmz = ctx.fv.gmz.cview();
    const bool xy = ngx > 0 && ngy > 0;
    const bool yz = ngy > 0 && ngz > 0;
    const bool xz = ngx > 0 && ngz > 0;

    // 1. Edge derivatives, both copies.
    const auto both = [](Array<double, 4>& a, int i, int j, int k, double value) {
        a(i, j, k, 1) = value;
        a(i, j, k, 2) = value;
    };
    if (xy) {
        for_edges(blk, 0, 0, 1, [&](int i, int j, int k) {
            // Example: u(i,j+1,k) = 1.0, u(i,j,k) = 0.4 and a distance of 0.2 give 3.0 in both
            // copies.
            both(guy, i, j, k, (u(i, j + 1, k) - u(i, j, k)) / ygrd(j, distance_column));
            both(gvx, i, j, k, (v(i + 1, j, k) - v(i, j, k)) / xgrd(i, distance_column));
        });
    }
    if (yz) {
        for_edges(blk, 1, 0, 0, [&](int i, int j, int k) {
            both(gvz, i, j, k, (v(i, j, k + 1) - v(i, j, k)) / zgrd(k, distance_column));
            both(gwy, i, j, k, (w(i, j + 1, k) - w(i, j, k)) / ygrd(j, distance_column));
        });
    }
    if (xz) {
        for_edges(blk, 0, 1, 0, [&](int i, int j, int k) {
            both(guz, i, j, k, (u(i, j, k + 1) - u(i, j, k)) / zgrd(k, distance_column));
            both(gwx, i, j, k, (w(i + 1, j, k) - w(i, j, k)) / xgrd(i, distance_column));
        });
    }

    // 2. One-sided gradients at no-slip walls.
    k3d_bcr_wallgrad_v(blk, xgrd, ygrd, zgrd, u, v, w, guy.view(), gvx.view(), gvz.view(),
                       gwy.view(), gwx.view(), guz.view(), ctx.tb);

    // 3. Derivatives across closed faces vanish.
    const auto scale = [](Array<double, 4>& a, int i, int j, int k, double phi) {
        a(i, j, k, 1) *= phi;
        a(i, j, k, 2) *= phi;
    };
    if (xy) {
        for_edges(blk, 0, 0, 1, [&](int i, int j, int k) {
            // du/dy differences two u values on x-faces, so the open fractions of exactly those
            // two faces (j and j+1) decide the factor.
            scale(guy, i, j, k, open_factor(gmx(i, j, k), gmx(i, j + 1, k)));
            scale(gvx, i, j, k, open_factor(gmy(i, j, k), gmy(i + 1, j, k)));
        });
    }
    if (yz) {
        for_edges(blk, 1, 0, 0, [&](int i, int j, int k) {
            scale(gvz, i, j, k, open_factor(gmy(i, j, k), gmy(i, j, k + 1)));
            scale(gwy, i, j, k, open_factor(gmz(i, j, k), gmz(i, j + 1, k)));
        });
    }
    if (xz) {
        for_edges(blk, 0, 1, 0, [&](int i, int j, int k) {
            scale(guz, i, j, k, open_factor(gmx(i, j, k), gmx(i, j, k + 1)));
            scale(gwx, i, j, k, open_factor(gmz(i, j, k), gmz(i + 1, j, k)));
        });
    }

    // 4. Cell values. Copy 2 of an edge at the lower index along the direction of
    // differentiation serves this cell, copy 1 at the upper index.
    for_interior(blk, [&](int i, int j, int k) {
        // A direction without ghost cells contributes no normal strain.
        const double d11 = ngx > 0 ? open_factor(gmx(i - 1, j, k), gmx(i, j, k)) *
                                         (u(i, j, k) - u(i - 1, j, k)) / xgrd(i, width_column)
                                   : 0.0;
        const double d22 = ngy > 0 ? open_factor(gmy(i, j - 1, k), gmy(i, j, k)) *
                                         (v(i, j, k) - v(i, j - 1, k)) / ygrd(j, width_column)
                                   : 0.0;
        const double d33 = ngz > 0 ? open_factor(gmz(i, j, k - 1), gmz(i, j, k)) *
                                         (w(i, j, k) - w(i, j, k - 1)) / zgrd(k, width_column)
                                   : 0.0;
        double edges = 0.0;
        // a and b walk the four edges of the cell in each plane, twelve edges in all. The lower
        // edge along the differentiation direction gives copy 2. Example: edge (i-1, j-1, k) gives
        // copy 2 of both guy and gvx.
        for (int a = 0; a <= 1; ++a) {
            for (int b = 0; b <= 1; ++b) {
                // x-y plane, edge (i-1+a, j-1+b, k): du/dy along y, dv/dx along x.
                const double sxy = guy(i - 1 + a, j - 1 + b, k, b == 0 ? 2 : 1) +
                                   gvx(i - 1 + a, j - 1 + b, k, a == 0 ? 2 : 1);
                // y-z plane, edge (i, j-1+a, k-1+b): dv/dz along z, dw/dy along y.
                const double syz = gvz(i, j - 1 + a, k - 1 + b, b == 0 ? 2 : 1) +
                                   gwy(i, j - 1 + a, k - 1 + b, a == 0 ? 2 : 1);
                // x-z plane, edge (i-1+a, j, k-1+b): du/dz along z, dw/dx along x.
                const double sxz = guz(i - 1 + a, j, k - 1 + b, b == 0 ? 2 : 1) +
                                   gwx(i - 1 + a, j, k - 1 + b, a == 0 ? 2 : 1);
                edges += sxy * sxy + syz * syz + sxz * sxz;
            }
        }
        // 0.25 averages the four edges of a plane. Example: a uniform du/dy = 3 gives sxy = 3 on
        // all four xy edges, so edges = 36 and s2 = 9. A uniform D11 = 1 alone gives s2 = 2.
        s2(i, j, k) = 0.25 * edges + 2.0 * (d11 * d11 + d22 * d22 + d33 * d33);
    });
}

void k3d_clsgs(BlockExtents blk, double csmag, View<const double, 2> xgrd,
               View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
               View<const double, 3> u, View<const double, 3> v, View<const double, 3> w,
               View<double, 3> rmut, ClsgsWork& work, const ClsgsContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // 1. Cell sizes of the filter width; a direction of one cell counts 1.0.
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> m{mx, my, mz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<Array<double, 1>*, 3> size{&work.dx, &work.dy, &work.dz};
    // nd counts the directions with ghost cells and sets the root taken of the cell volume.
    int nd = 0;
    for (std::size_t d = 0; d < 3; ++d) {
        if (ng[d] > 0) {
            ++nd;
            for (int i = 1; i <= m[d]; ++i) {
                (*size[d])(i) = grid[d](i, width_column);
            }
        } else {
            // A direction without ghost cells gets size 1.0 so it leaves the product unchanged.
            k3d_setval(size[d]->view(), 1.0, m[d]);
        }
    }
    // 2. The strain rate.
    k3d_clvgrd(blk, xgrd, ygrd, zgrd, u, v, w, work.s2.view(), work, ctx);
    // 3. The eddy viscosity.
    const double exponent = nd > 0 ? 1.0 / nd : 1.0;
    for_interior(blk, [&](int i, int j, int k) {
        const double delta = std::pow(work.dx(i) * work.dy(j) * work.dz(k), exponent);
        const double l = csmag * delta;
        // Example: csmag = 0.1, Delta = 0.2, r = 1.2, s2 = 9 give l^2 = 4e-4 and rmut = 1.2 * 4e-4
        // * 3 = 1.44e-3.
        rmut(i, j, k) = r(i, j, k) * l * l * std::sqrt(work.s2(i, j, k));
    });
}

} // namespace ut
