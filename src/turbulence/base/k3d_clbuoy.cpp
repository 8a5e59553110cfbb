#include "turbulence/base/k3d_clbuoy.hpp"

#include "common/row_values.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Column of the grid tables that holds the distance between the centres of cells i and i+1.
constexpr int centre_distance_column = 4;

// A field along a row and its neighbours below and above along the direction of the gradient:
// phi = v (Factor: v e, the factor e of each cell).
struct PhiRow {
    const double *v_lo, *v, *v_up;
    const double *e_lo, *e, *e_up;
};

// acc += gd (glo dup + gup dlo) / (dlo + dup) along a row of n cells, glo and gup the slit
// flags times the differences of phi to the cells below and above over the centre distances
// dlo(i), dup(i); acc shares no storage with the inputs.
template <bool Factor, typename Distance>
void gradient_row(int n, const PhiRow& f, const int* s_lo, const int* s_up, Distance dlo_of,
                  Distance dup_of, double gd, double* __restrict acc) {
    const PhiRow q = f;
    for (int i = 0; i < n; ++i) {
        const double p_lo = Factor ? q.v_lo[i] * q.e_lo[i] : q.v_lo[i];
        const double p = Factor ? q.v[i] * q.e[i] : q.v[i];
        const double p_up = Factor ? q.v_up[i] * q.e_up[i] : q.v_up[i];
        const double dlo = dlo_of(i);
        const double dup = dup_of(i);
        const double glo = s_lo[i] * (p - p_lo) / dlo;
        const double gup = s_up[i] * (p_up - p) / dup;
        acc[i] += gd * (glo * dup + gup * dlo) / (dlo + dup);
    }
}

// acc += g_d * (central gradient of phi along d) on the interior cells, for each direction d
// with ghost cells, a row along i at a time. phi is the field v, or with a factor field e
// (non-empty) v e cell by cell.
void add_gravity_gradient(BlockExtents blk, const std::array<View<const double, 2>, 3>& grid,
                          const std::array<double, 3>& g, const k3d_module_slits::SlitsData& sl,
                          View<const double, 3> v, View<const double, 3> e, View<double, 3> acc) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const int, 3>, 3> slit{sl.islt.cview(), sl.jslt.cview(), sl.kslt.cview()};
    const bool factor = e.size() > 0;
    for (int d = 0; d < 3 && mx >= 1; ++d) {
        if (ng[d] <= 0) {
            continue;
        }
        const int oi = d == 0 ? 1 : 0;
        const int oj = d == 1 ? 1 : 0;
        const int ok = d == 2 ? 1 : 0;
        const auto dc = grid[d];
        const double gd = g[d];
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const PhiRow f{v.ptr(1 - oi, j - oj, k - ok),
                               v.ptr(1, j, k),
                               v.ptr(1 + oi, j + oj, k + ok),
                               factor ? e.ptr(1 - oi, j - oj, k - ok) : nullptr,
                               factor ? e.ptr(1, j, k) : nullptr,
                               factor ? e.ptr(1 + oi, j + oj, k + ok) : nullptr};
                const int* s_lo = slit[d].ptr(1 - oi, j - oj, k - ok);
                const int* s_up = slit[d].ptr(1, j, k);
                double* const out = acc.ptr(1, j, k);
                if (d == 0) {
                    const RowValues lo{dc.ptr(0, centre_distance_column)};
                    const RowValues up{dc.ptr(1, centre_distance_column)};
                    (factor ? gradient_row<true, RowValues>
                            : gradient_row<false, RowValues>)(mx, f, s_lo, s_up, lo, up, gd, out);
                } else {
                    const int c = d == 1 ? j : k;
                    const FixedValue lo{dc(c - 1, centre_distance_column)};
                    const FixedValue up{dc(c, centre_distance_column)};
                    (factor ? gradient_row<true, FixedValue>
                            : gradient_row<false, FixedValue>)(mx, f, s_lo, s_up, lo, up, gd, out);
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
    // Without the factor, theta = t times 1.0, which is t.
    add_gravity_gradient(blk, grid, g, ctx.slits, t, exner ? exnr.cview() : View<const double, 3>(),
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
        add_gravity_gradient(blk, grid, g, ctx.slits, component(ys, n), View<const double, 3>(),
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
