#include "transport/k3d_cladv.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/row_values.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace ut {

namespace {

// minmod(x, y): the common sign times the smaller magnitude, 0 when the signs differ.
inline double minmod(double x, double y) {
    const double sx = x >= 0.0 ? 0.5 : -0.5;
    const double sy = y >= 0.0 ? 0.5 : -0.5;
    return (sx + sy) * std::min(std::fabs(x), std::fabs(y));
}

// Face-value scheme of one call.
struct Scheme {
    bool muscl = false;
    double c_minus = 0.0; // 0.25 (1 - kappa)
    double c_plus = 0.0;  // 0.25 (1 + kappa)
    double b = 0.0;       // limiter factor (3 - kappa) / (1 - kappa)
};

Scheme choose_scheme(double acrk) {
    Scheme s;
    // The negated test also sends a value that is not a number to first-order upwinding.
    if (!(std::fabs(acrk) < 1.01)) {
        return s;
    }
    const double kappa = std::max(-1.0, std::min(acrk, 1.0));
    s.muscl = true;
    s.c_minus = 0.25 * (1.0 - kappa);
    s.c_plus = 0.25 * (1.0 + kappa);
    s.b = (3.0 - kappa) / std::max(1.0 - kappa, 1.0e-20);
    return s;
}

// MUSCL face values and face transports along a row of n faces: q0, q1 the values of the
// cells below and above each face, dm, d0, dp the differences across the faces below, at and
// above it, f1, fl the mass fluxes of slices 1 and L; written to w1, w2 (work storage that no
// input shares).
void face_transport_row(int n, const double* q0, const double* q1, const double* dm,
                        const double* d0, const double* dp, const double* f1, const double* fl,
                        const Scheme& scheme, double* __restrict w1, double* __restrict w2) {
    const double cm = scheme.c_minus;
    const double cp = scheme.c_plus;
    const double b = scheme.b;
    for (int i = 0; i < n; ++i) {
        const double ql = q0[i] + (cm * minmod(dm[i], b * d0[i]) + cp * minmod(d0[i], b * dm[i]));
        const double qr = q1[i] - (cm * minmod(dp[i], b * d0[i]) + cp * minmod(d0[i], b * dp[i]));
        w1[i] = std::max(f1[i], 0.0) * ql + std::min(f1[i], 0.0) * qr;
        w2[i] = std::max(fl[i], 0.0) * ql + std::min(fl[i], 0.0) * qr;
    }
}

template <std::size_t R>
bool has_box(const Array<double, R>& a, const std::array<Extent, R>& box, std::size_t dims) {
    if (a.size() == 0) {
        return false;
    }
    for (std::size_t e = 0; e < dims; ++e) {
        if (a.lbound(e) != box[e].lo || a.ubound(e) != box[e].hi) {
            return false;
        }
    }
    return true;
}

// A view of the first ncomp components of a work array whose last index is the component.
template <std::size_t R> View<double, R> first_components(Array<double, R>& a, int ncomp) {
    std::array<Extent, R> ext{};
    for (std::size_t e = 0; e + 1 < R; ++e) {
        ext[e] = Extent{a.lbound(e), a.ubound(e)};
    }
    ext[R - 1] = Extent{1, ncomp};
    return View<double, R>(a.data(), detail::Layout<R>::make(ext));
}

} // namespace

void AdvectionWork::fit(BlockExtents blk, int ncomp) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto cells = blk.extended_box();
    const std::array<Extent, 5> wbox{cells[0], cells[1], cells[2], Extent{1, 2},
                                     Extent{1, std::max(ncomp, 1)}};
    if (!has_box(face_transport, wbox, 4) || face_transport.ubound(4) < ncomp) {
        const int held = face_transport.size() == 0 ? 0 : face_transport.ubound(4);
        std::array<Extent, 5> grown = wbox;
        grown[4].hi = std::max({ncomp, held, 1});
        face_transport.resize(grown, 0.0);
    }
    const std::array<Extent, 4> dbox{Extent{-ngx, mx + ngx}, Extent{-ngy, my + ngy},
                                     Extent{-ngz, mz + ngz}, Extent{1, std::max(ncomp, 1)}};
    if (!has_box(slope_difference, dbox, 3) || slope_difference.ubound(3) < ncomp) {
        const int held = slope_difference.size() == 0 ? 0 : slope_difference.ubound(3);
        std::array<Extent, 4> grown = dbox;
        grown[3].hi = std::max({ncomp, held, 1});
        slope_difference.resize(grown, 0.0);
    }
    region_edges.fit(blk);
}

void k3d_cladv0(BlockExtents blk, int level, int ncomp, int kind, int comp, View<const int, 3> islt,
                View<const int, 3> jslt, View<const int, 3> kslt, double acrk,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 4> Fx, View<const double, 4> Fy, View<const double, 4> Fz,
                View<const double, 4> q, View<double, 4> dqdt, const BoundaryTable& tb,
                AdvectionWork& work, AdvectionTermSink* terms, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (ncomp < 1) {
        return;
    }
    const int L = std::min(level, 2);
    const Scheme scheme = choose_scheme(acrk);

    work.fit(blk, ncomp);
    // Each pass reads the differences and the face transports only where it has written
    // them (the inflow kernels only write); the term budget reads every face transport, so
    // with it they start as 0.
    const View<double, 5> W = first_components(work.face_transport, ncomp);
    if (terms != nullptr) {
        std::fill(W.flat().begin(), W.flat().end(), 0.0);
    }
    const View<double, 4> D = first_components(work.slope_difference, ncomp);

    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const int, 3>, 3> slit{islt, jslt, kslt};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 4>, 3> flux{Fx, Fy, Fz};

    for (int d = 1; d <= 3; ++d) {
        if (ng[d - 1] <= 0) {
            continue;
        }
        const View<const int, 3> s = slit[d - 1];
        const View<const double, 2> g = grid[d - 1];
        const View<const double, 4> F = flux[d - 1];
        // Unit step along the pass direction.
        const int ex = d == 1 ? 1 : 0;
        const int ey = d == 2 ? 1 : 0;
        const int ez = d == 3 ? 1 : 0;
        // Index ranges: interior cells across the pass, along it as each stage needs.
        const auto range = [&](int lo_along, int hi_along) {
            std::array<int, 3> lo{1, 1, 1};
            std::array<int, 3> hi{mx, my, mz};
            lo[d - 1] = lo_along;
            hi[d - 1] = hi_along + m[d - 1];
            return std::array<std::array<int, 3>, 2>{lo, hi};
        };

        // Differences across faces -1..m+1; a face closed by a slit gives a zero difference,
        // so the limiter then gives the cells on either side a zero slope.
        if (scheme.muscl) {
            const auto [lo, hi] = range(-1, 1);
            for (int c = 1; c <= ncomp; ++c) {
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            D(i, j, k, c) =
                                s(i, j, k) * (q(i + ex, j + ey, k + ez, c) - q(i, j, k, c));
                        }
                    }
                }
            }
        }

        // Face values and face transports of faces 0..m, a row along x at a time (unit
        // stride; the neighbours along the pass are rows of their own).
        {
            const auto [lo, hi] = range(0, 0);
            const int n = hi[0] - lo[0] + 1;
            for (int c = 1; c <= ncomp; ++c) {
                for (int k = lo[2]; k <= hi[2] && n > 0; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        const int i0 = lo[0];
                        const double* q0 = q.ptr(i0, j, k, c);
                        const double* q1 = q.ptr(i0 + ex, j + ey, k + ez, c);
                        const double* f1 = F.ptr(i0, j, k, 1);
                        const double* fl = F.ptr(i0, j, k, L);
                        double* w1 = W.ptr(i0, j, k, 1, c);
                        double* w2 = W.ptr(i0, j, k, 2, c);
                        if (scheme.muscl) {
                            face_transport_row(
                                n, q0, q1, D.ptr(i0 - ex, j - ey, k - ez, c), D.ptr(i0, j, k, c),
                                D.ptr(i0 + ex, j + ey, k + ez, c), f1, fl, scheme, w1, w2);
                        } else {
                            for (int i = 0; i < n; ++i) {
                                const double ql = q0[i];
                                const double qr = q1[i];
                                w1[i] = std::max(f1[i], 0.0) * ql + std::min(f1[i], 0.0) * qr;
                                w2[i] = std::max(fl[i], 0.0) * ql + std::min(fl[i], 0.0) * qr;
                            }
                        }
                    }
                }
            }
        }

        // Inflow through boundary regions.
        switch (kind) {
        case 2:
            k3d_bcr_advflx_v(blk, comp, d, F, W, tb, work.region_edges);
            break;
        case 3:
            k3d_bcr_advflx_t(blk, ncomp, d, Fx, Fy, Fz, W, tb);
            break;
        case 4:
            k3d_bcr_advflx_y(blk, ncomp, d, Fx, Fy, Fz, W, tb);
            break;
        case 5:
            k3d_bcr_advflx_ke(blk, ncomp, d, Fx, Fy, Fz, W, tb);
            break;
        default:
            list_write(unit_stdout, "### program error -" + std::to_string(d) + "- (k3d_cladv0)");
            stop_code(999);
        }

        // Non-conservative update of the interior cells: q (F_out - F_in) - (W_out - W_in),
        // per unit width along the pass; a row along x at a time.
        {
            const auto [lo, hi] = range(1, 0);
            const int n = hi[0] - lo[0] + 1;
            for (int c = 1; c <= ncomp; ++c) {
                for (int k = lo[2]; k <= hi[2] && n > 0; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        const int i0 = lo[0];
                        const double* f_out = F.ptr(i0, j, k, 1);
                        const double* f_in = F.ptr(i0 - ex, j - ey, k - ez, L);
                        const double* w_out = W.ptr(i0, j, k, 1, c);
                        const double* w_in = W.ptr(i0 - ex, j - ey, k - ez, 2, c);
                        const double* qc = q.ptr(i0, j, k, c);
                        double* out = dqdt.ptr(i0, j, k, c);
                        const auto update = [&](auto width) {
                            for (int i = 0; i < n; ++i) {
                                const double net_flux = f_out[i] - f_in[i];
                                const double net_transport = w_out[i] - w_in[i];
                                out[i] += (qc[i] * net_flux - net_transport) / width(i);
                            }
                        };
                        if (d == 1) {
                            const double* wx = g.ptr(i0, 3);
                            update(RowValues{wx});
                        } else {
                            const double w = g(d == 2 ? j : k, 3);
                            update(FixedValue{w});
                        }
                    }
                }
            }
        }

        if (terms != nullptr) {
            terms->add_adv(kind, comp, d, blk, level, ncomp, W, q, F);
        }
    }
    if (dbg.on(11)) {
        list_write(unit_stdout, "kn=", kind);
        prt_array_real(dbg.at(), "dqdt/k3d_cladv0", blk, dqdt, ncomp);
    }
}

void k3d_mask_gmface(BlockExtents blk, int d, View<double, 3> e8, View<double, 3> e9,
                     View<double, 3> e10, View<const double, 3> gmx, View<const double, 3> gmy,
                     View<const double, 3> gmz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (d < 1 || d > 3) {
        return;
    }
    // Pairs (fraction direction d, neighbour direction n, cleared array):
    //   d = 1: gmx along y -> e9, along z -> e10
    //   d = 2: gmy along x -> e8, along z -> e10
    //   d = 3: gmz along x -> e8, along y -> e9
    const std::array<View<const double, 3>, 3> gm{gmx, gmy, gmz};
    const std::array<View<double, 3>, 3> e{e8, e9, e10};
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const View<const double, 3> a = gm[d - 1];
    for (int n = 1; n <= 3; ++n) {
        if (n == d || ng[n - 1] <= 0) {
            continue;
        }
        const View<double, 3> out = e[n - 1];
        std::array<int, 3> lo{1, 1, 1};
        std::array<int, 3> hi{mx, my, mz};
        // Faces 0..m along d and n; face 0 exists only where the direction has ghost cells
        // (a one-cell direction d has no face 0 in the field).
        lo[d - 1] = ng[d - 1] > 0 ? 0 : 1;
        lo[n - 1] = 0;
        hi[d - 1] = m[d - 1];
        hi[n - 1] = m[n - 1];
        const int sx = n == 1 ? 1 : 0;
        const int sy = n == 2 ? 1 : 0;
        const int sz = n == 3 ? 1 : 0;
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    if (std::min(a(i, j, k), a(i + sx, j + sy, k + sz)) < 1.0e-20) {
                        out(i, j, k) = 0.0;
                    }
                }
            }
        }
    }
}

} // namespace ut
