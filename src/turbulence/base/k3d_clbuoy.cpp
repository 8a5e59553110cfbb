#include "turbulence/base/k3d_clbuoy.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Column of the grid tables that holds the distance between the centres of cells i and i+1.
constexpr int centre_distance_column = 4;

// acc += g_d * (central gradient of phi along d) on the interior cells, for each direction d
// with ghost cells. phi(i, j, k) is read through the callable.
template <typename Phi>
void add_gravity_gradient(BlockExtents blk, const std::array<View<const double, 2>, 3>& grid,
                          const std::array<double, 3>& g, const k3d_module_slits::SlitsData& sl,
                          Phi phi, View<double, 3> acc) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const int, 3>, 3> slit{sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview()};
    for (int d = 0; d < 3; ++d) {
        if (ng[d] <= 0) {
            continue;
        }
        const std::array<int, 3> off{d == 0 ? 1 : 0, d == 1 ? 1 : 0, d == 2 ? 1 : 0};
        const auto dc = grid[d];
        const double gd = g[d];
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const std::array<int, 3> p{i, j, k};
                    const int c = p[d];
                    const int il = i - off[0];
                    const int jl = j - off[1];
                    const int kl = k - off[2];
                    const int iu = i + off[0];
                    const int ju = j + off[1];
                    const int ku = k + off[2];
                    const double dlo = dc(c - 1, centre_distance_column);
                    const double dup = dc(c, centre_distance_column);
                    const double glo = slit[d](il, jl, kl) * (phi(i, j, k) - phi(il, jl, kl)) / dlo;
                    const double gup = slit[d](i, j, k) * (phi(iu, ju, ku) - phi(i, j, k)) / dup;
                    acc(i, j, k) += gd * (glo * dup + gup * dlo) / (dlo + dup);
                }
            }
        }
    }
}

} // namespace

void ClbuoyWork::create(BlockExtents blk) {
    exnr.resize(blk.extended_box(), 0.0);
    molm.resize(blk.extended_box(), 0.0);
    acc.resize(blk.extended_box(), 0.0);
}

void k3d_clbuoy(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<double, 3> gb, const ClbuoyContext& ctx,
                ClbuoyWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::fill(gb.flat().begin(), gb.flat().end(), 0.0);
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<double, 3> g{ctx.rc.gx, ctx.rc.gy, ctx.rc.gz};
    const double ap = ctx.rc.prturb > 0.0 ? 1.0 / ctx.rc.prturb : 0.0;
    const double as = ctx.rc.scturb > 0.0 ? 1.0 / ctx.rc.scturb : 0.0;
    auto& exnr = work.exnr;
    auto& molm = work.molm;
    auto& acc = work.acc;

    // Temperature pass: theta = t times the Exner factor, or t times 1.0 (the factor field is
    // then neither formed nor read).
    const bool exner = ctx.exner.itmpt == 2;
    if (exner) {
        k3d_module_exner::exner_calc(blk, ns, t, ys, pr, exnr.view(), ctx.exner, ctx.spc);
    }
    const auto factor = [&](int i, int j, int k) { return exner ? exnr(i, j, k) : 1.0; };
    acc.fill(0.0);
    add_gravity_gradient(
        blk, grid, g, ctx.slits, [&](int i, int j, int k) { return t(i, j, k) * factor(i, j, k); },
        acc.view());
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                gb(i, j, k) += ap * acc(i, j, k) / (t(i, j, k) * factor(i, j, k));
            }
        }
    }
    if (ns < 2) {
        return;
    }

    // Species passes, weighted by the mixture molar mass.
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                double s = 0.0;
                for (int n = 1; n <= ns; ++n) {
                    s += ys(i, j, k, n) / ctx.spc.wm(n);
                }
                molm(i, j, k) = 1.0 / s;
            }
        }
    }
    for (int n = 1; n <= ns; ++n) {
        acc.fill(0.0);
        add_gravity_gradient(
            blk, grid, g, ctx.slits, [&](int i, int j, int k) { return ys(i, j, k, n); },
            acc.view());
        const double f = as / ctx.spc.wm(n);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    gb(i, j, k) += f * acc(i, j, k) * molm(i, j, k);
                }
            }
        }
    }
}

} // namespace ut
