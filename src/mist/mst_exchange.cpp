/*
 * Keeps what the droplets exchange with the air during one flow step and applies it. The open
 * flags order the calls: mst_alloc_exch zeroes the arrays and sets both flags, mst_exch_air keeps
 * the air values, and mst_exch_add only adds while the arrays are open. mst_intrct_ty and
 * mst_intrct_uvw each apply their share and then clear their own flag. A second call in the same
 * step therefore does nothing. Closing only clears a flag, so the storage stays. The deposit store
 * sits outside this cycle: water is added to it and released with a time constant.
 */
#include "mist/mst_exchange.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "common/array.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Components lo..hi of a field with a component index.
View<double, 4> components(View<double, 4> f, int lo, int hi) {
    // The view uses f's storage without a copy and keeps the component numbers lo..hi, so
    // umst_velocity is read with c = 1..3.
    const std::array<Extent, 4> ext{Extent{f.lbound(0), f.ubound(0)},
                                    Extent{f.lbound(1), f.ubound(1)},
                                    Extent{f.lbound(2), f.ubound(2)}, Extent{lo, hi}};
    return View<double, 4>(f.ptr(f.lbound(0), f.lbound(1), f.lbound(2), lo),
                           detail::Layout<4>::make(ext));
}

void open_zeroed(Array<double, 4>& a, BlockExtents blk, int last) {
    const auto b = blk.extended_box();
    fit_extents(a, {b[0], b[1], b[2], Extent{0, last}});
    // The zeroing on every opening keeps one step's exchange from adding to the previous step's.
    a.fill(0.0);
}

} // namespace

void mst_alloc_exch(BlockExtents blk, MstExchange& ex) {
    // The frees only clear the flags; any exchange that was never applied is discarded by the
    // zeroing below, not carried over.
    mst_free_exch_ty(ex);
    mst_free_exch_uvw(ex);
    open_zeroed(ex.ymst, blk, 1);
    open_zeroed(ex.tmst, blk, 1);
    open_zeroed(ex.umst, blk, 3);
    ex.ty_open = true;
    ex.uvw_open = true;
}

void mst_exch_air(View<const double, 3> t, View<const double, 4> ys, MstExchange& ex) {
    // Component 2 of ys is the vapour mass fraction. This copy must be taken before the
    // temperature step changes t and ys.
    const View<const double, 3> q = component(ys, 2);
    const std::array<Extent, 3> box{Extent{t.lbound(0), t.ubound(0)},
                                    Extent{t.lbound(1), t.ubound(1)},
                                    Extent{t.lbound(2), t.ubound(2)}};
    fit_extents(ex.t_air, box);
    fit_extents(ex.q_air, box);
    // The copies run in storage order, and both copies use t's extents.
    std::copy(t.flat().begin(), t.flat().end(), ex.t_air.flat().begin());
    std::copy(q.flat().begin(), q.flat().end(), ex.q_air.flat().begin());
}

void mst_free_exch_ty(MstExchange& ex) {
    ex.ty_open = false;
}

void mst_free_exch_uvw(MstExchange& ex) {
    ex.uvw_open = false;
}

View<double, 4> umst_velocity(MstExchange& ex) {
    return components(ex.umst.view(), 1, 3);
}

void mst_intrct_ty(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                   View<const double, 4> r, View<const double, 4> acps, View<double, 3> t,
                   View<double, 4> ys, const MstGeometry& geo, MstExchange& ex) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The species check runs before the open check, so a wrong ns stops the run even in a step
    // without mist.
    if (ns != 2) {
        list_write(unit_stdout, "### program error -1- (mst_intrct_ty)");
        stop_plain();
    }
    // The arrays are closed in a flow step without a mist step, or after this routine has already
    // applied them.
    if (!ex.ty_open) {
        return;
    }
    const auto gmc = geo.fv.gmc.cview();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) <= 0) {
                    continue;
                }
                // The specific heat of the moist air from the mass fractions before the update.
                const double cp =
                    acps(i, j, k, 1) * ys(i, j, k, 1) + acps(i, j, k, 2) * ys(i, j, k, 2);
                // Air mass per step; the floor keeps that of a closed cell positive.
                const double m = xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3) * r(i, j, k, 1) *
                                 std::max(1.0e-20, gmc(i, j, k)) / dt;
                // The air gains what the droplets gave: their exchange with the air as they
                // saw it, not with the air the temperature step has moved on since, nor with
                // the air after this update, which would lose water and heat on the way.
                t(i, j, k) +=
                    (ex.tmst(i, j, k, 1) - ex.t_air(i, j, k) * ex.tmst(i, j, k, 0)) / (cp * m);
                double q = ys(i, j, k, 2);
                q += (ex.ymst(i, j, k, 1) - ex.q_air(i, j, k) * ex.ymst(i, j, k, 0)) / m;
                q = std::clamp(q, 0.0, 1.0);
                ys(i, j, k, 2) = q;
                // Dry air takes the remainder, so the two fractions always sum to one.
                ys(i, j, k, 1) = 1.0 - q;
            }
        }
    }
    // The flag is cleared before the ghost fill; the loop updated only interior cells, so their
    // ghost copies must be refreshed.
    mst_free_exch_ty(ex);
    k3d_bcg_scalar(blk, t, geo.bcdom, geo.pd, geo.indcmm);
    k3d_bcg_scalar(blk, ns, ys, geo.bcdom, geo.pd, geo.indcmm);
}

void mst_intrct_uvw(BlockExtents blk, double dt, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                    View<double, 3> ru, View<double, 3> rv, View<double, 3> rw,
                    const MstGeometry& geo, MstExchange& ex) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (!ex.uvw_open) {
        return;
    }
    // Open volume of every cell; the floor keeps that of a closed cell positive.
    fit_extents(ex.work, blk.extended_box());
    ex.work.fill(0.0);
    const auto gmc = geo.fv.gmc.cview();
    const auto vol = ex.work.view();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                vol(i, j, k) =
                    std::max(1.0e-20, gmc(i, j, k)) * xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
            }
        }
    }
    // The ghost volumes are needed because the faces at the block edges read vol(i + dx).
    k3d_bcg_scalar(blk, vol, geo.bcdom, geo.pd, geo.indcmm);

    const auto& u = ex.umst;
    const auto& sl = geo.slits;
    // With ngx = 0, dx = 0, the loop starts at 1 and both cells of a face are the same cell. Then
    // rho = r, a = 2 u0/r, and the update uses 2 u1 and 2 V, so the ratio is unchanged.
    const int dx = std::min(ngx, 1);
    const int dy = std::min(ngy, 1);
    const int dz = std::min(ngz, 1);
    // Starting at 1 - dx covers the low face of the block, between ghost cell 0 and cell 1.
    for (int k = 1 - dz; k <= mz; ++k) {
        for (int j = 1 - dy; j <= my; ++j) {
            for (int i = 1 - dx; i <= mx; ++i) {
                if (sl.islt(i, j, k) > 0) {
                    // Example: widths 0.1 and 0.3 with densities 1.0 and 1.4 give rho = (0.1 +
                    // 0.42)/0.4 = 1.3.
                    const double rho =
                        mst_wavg(xgrd(i, 3), xgrd(i + dx, 3), r(i, j, k, 1), r(i + dx, j, k, 1));
                    const double a = (u(i, j, k, 0) + u(i + dx, j, k, 0)) / rho;
                    // This solves (V/dt)(ru' - ru) = S1 - a ru' for the new value ru'. Under a
                    // strong drag ru' tends to S1/a, the face density times the mean droplet
                    // velocity, and never overshoots it.
                    ru(i, j, k) += (u(i, j, k, 1) + u(i + dx, j, k, 1) - a * ru(i, j, k)) /
                                   ((vol(i, j, k) + vol(i + dx, j, k)) / dt + a);
                }
                if (sl.jslt(i, j, k) > 0) {
                    const double rho =
                        mst_wavg(ygrd(j, 3), ygrd(j + dy, 3), r(i, j, k, 1), r(i, j + dy, k, 1));
                    const double a = (u(i, j, k, 0) + u(i, j + dy, k, 0)) / rho;
                    rv(i, j, k) += (u(i, j, k, 2) + u(i, j + dy, k, 2) - a * rv(i, j, k)) /
                                   ((vol(i, j, k) + vol(i, j + dy, k)) / dt + a);
                }
                if (sl.kslt(i, j, k) > 0) {
                    const double rho =
                        mst_wavg(zgrd(k, 3), zgrd(k + dz, 3), r(i, j, k, 1), r(i, j, k + dz, 1));
                    const double a = (u(i, j, k, 0) + u(i, j, k + dz, 0)) / rho;
                    rw(i, j, k) += (u(i, j, k, 3) + u(i, j, k + dz, 3) - a * rw(i, j, k)) /
                                   ((vol(i, j, k) + vol(i, j, k + dz)) / dt + a);
                }
            }
        }
    }
    mst_free_exch_uvw(ex);
    k3d_bcg_velstg(blk, 1, ru, rv, rw, geo.bcdom, geo.pd, geo.indcmm);
}

void mst_alloc_deposit(BlockExtents blk, MstExchange& ex) {
    // The store is created only if it is empty, so water already deposited survives a later call.
    if (ex.mst_deposit.size() == 0) {
        ex.mst_deposit.resize(blk.extended_box(), 0.0);
    }
}

void mst_deposit_add(BlockExtents /*blk*/, View<const double, 3> field, MstExchange& ex) {
    const auto add = field.flat();
    auto store = ex.mst_deposit.flat();
    // The addition runs element by element in storage order, so field must span the same extended
    // grid as the store.
    for (std::size_t n = 0; n < store.size(); ++n) {
        store[n] += add[n];
    }
}

void mst_deposit_release(BlockExtents /*blk*/, double dt, double delt_adhes, View<double, 3> rate,
                         MstExchange& ex) {
    // Taking tau at least dt means a step never releases more than is stored. Example: store 0.02
    // kg, delt_adhes 10 s, dt 0.5 s gives a rate of 0.002 kg/s and leaves 0.019 kg. With
    // delt_adhes 0.1 s, tau is 0.5 s and the whole store is released.
    const double tau = std::max(delt_adhes, dt);
    auto store = ex.mst_deposit.flat();
    const auto out = rate.flat();
    for (std::size_t n = 0; n < store.size(); ++n) {
        out[n] = store[n] / tau;
        store[n] -= out[n] * dt;
    }
}

void mst_exch_add(BlockExtents /*blk*/, View<const double, 4> field, MstExchange& ex) {
    // The vapour exchange of a step exists from the tracking step to the heat hook.
    if (!ex.ty_open) {
        // Vapour arriving while the arrays are closed is dropped.
        return;
    }
    // Components 1 and 2 of field go to ymst components 0 and 1.
    for (int c = 0; c <= 1; ++c) {
        const auto add = component(field, c + 1).flat();
        auto y = component(ex.ymst.view(), c).flat();
        for (std::size_t n = 0; n < y.size(); ++n) {
            y[n] += add[n];
        }
    }
}

namespace {

// The smallest and largest value of a per-cell quantity, each with the cell where it first
// occurs.
struct MinMax {
    double lo = 1.0e20;
    double hi = -1.0e20;
    std::array<int, 3> at_lo{};
    std::array<int, 3> at_hi{};
    void take(double v, int i, int j, int k) {
        // Strict comparisons keep the first cell in loop order, with i running fastest.
        if (v < lo) {
            lo = v;
            at_lo = {i, j, k};
        }
        if (v > hi) {
            hi = v;
            at_hi = {i, j, k};
        }
    }
};

} // namespace

void mst_print_exch_minmax(int unit, BlockExtents blk, const MstExchange& ex) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::array<MinMax, 4> m{}; // mean droplet velocity x, y, z and temperature
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Only cells with a positive conductance are taken, which also avoids dividing by
                // zero.
                if (ex.tmst(i, j, k, 0) > 0.0) {
                    m[3].take(ex.tmst(i, j, k, 1) / ex.tmst(i, j, k, 0), i, j, k);
                }
                if (ex.umst(i, j, k, 0) > 0.0) {
                    for (int c = 1; c <= 3; ++c) {
                        m[c - 1].take(ex.umst(i, j, k, c) / ex.umst(i, j, k, 0), i, j, k);
                    }
                }
            }
        }
    }
    const char* labels[4] = {"%%% min./max. umst =", "%%% min./max. vmst =", "%%% min./max. wmst =",
                             "%%% min./max. tmst ="};
    for (std::size_t q = 0; q < 4; ++q) {
        const MinMax& v = m[q];
        // Each line holds the label, the two values, then the three indices of the smallest value
        // and of the largest.
        write_text(unit, format_line("(a20,1p2e13.5,6i5)",
                                     {labels[q], v.lo, v.hi, v.at_lo[0], v.at_lo[1], v.at_lo[2],
                                      v.at_hi[0], v.at_hi[1], v.at_hi[2]}));
    }
}

void mst_print_exch(int iunlog, BlockExtents blk, const MstExchange& ex) {
    // The step's listing on the run log is only the min/max table.
    mst_print_exch_minmax(iunlog, blk, ex);
}

} // namespace ut
