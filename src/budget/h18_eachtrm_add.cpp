#include "budget/h18_eachtrm_add.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

// Every addition widens the single-precision accumulator element, adds the double-precision
// term and stores the sum back in single precision.

namespace ut::h18_module_eachtrm {

namespace {

inline void add_to(float& acc, double term) {
    acc = static_cast<float>(static_cast<double>(acc) + term);
}

// Shift to the lower neighbour: 1 in a direction with ghost layers, 0 in one without (there
// the neighbour is the cell itself).
inline int shift(int ng) {
    return std::min(ng, 1);
}

} // namespace

View<const double, 4> merge_entries(View<const double, 5> a) {
    const std::array<Extent, 4> ext{
        Extent{a.lbound(0), a.ubound(0)}, Extent{a.lbound(1), a.ubound(1)},
        Extent{a.lbound(2), a.ubound(2)}, Extent{1, a.extent(3) * a.extent(4)}};
    return View<const double, 4>(a.data(), detail::Layout<4>::make(ext));
}

void h18_eachtrm_add_adv(TermBudget& tb, int ivar, int comp, int d, BlockExtents blk, int l,
                         int nsel, View<const double, 4> F, View<const double, 4> phi,
                         View<const double, 4> M) {
    if (!tb.eachtrm_on) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    int q = 0;
    int t = 0;
    if (ivar == 2) {
        q = comp;
        if (q < 1 || q > 3) {
            return;
        }
    } else if (ivar == 3) {
        q = 4;
    } else if (ivar == 4) {
        // Without species there is no slot to fill.
        if (std::min(nsel, 2) < 1) {
            return;
        }
        q = 5;
        t = std::min(nsel, 2) - 1;
    } else {
        return;
    }
    // A pass direction outside x, y, z has no slot in the accumulator.
    if (d < 1 || d > 3) {
        return;
    }
    const int sx = d == 1 ? shift(ngx) : 0;
    const int sy = d == 2 ? shift(ngy) : 0;
    const int sz = d == 3 ? shift(ngz) : 0;
    const int lm = std::min(l, 2);
    auto& adv = tb.eachtrm_adv;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double p = phi(i, j, k, t + 1);
                add_to(adv(i, j, k, d, 1, q), F(i, j, k, 2 * t + 1) - M(i, j, k, 1) * p);
                add_to(adv(i - sx, j - sy, k - sz, d, 2, q),
                       F(i - sx, j - sy, k - sz, 2 * t + 2) - p * M(i - sx, j - sy, k - sz, lm));
            }
        }
    }
}

void h18_eachtrm_add_difv(TermBudget& tb, int c, BlockExtents blk, View<const int, 3> open,
                          View<const double, 4> W, View<const double, 3> F11,
                          View<const double, 4> F12, View<const double, 4> F13,
                          View<const double, 3> F22, View<const double, 4> F21,
                          View<const double, 4> F23, View<const double, 3> F33,
                          View<const double, 4> F31, View<const double, 4> F32) {
    if (!tb.eachtrm_on || c < 1 || c > 3) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    auto& difv = tb.eachtrm_difv;

    // Normal flux: the index along c reaches m + 1, a ghost layer that only a direction with
    // ghost layers has.
    const View<const double, 3> normal = c == 1 ? F11 : (c == 2 ? F22 : F33);
    {
        std::array<int, 3> hi = m;
        if (ng[c - 1] > 0) {
            hi[c - 1] += 1;
        }
        for (int k = 1; k <= hi[2]; ++k) {
            for (int j = 1; j <= hi[1]; ++j) {
                for (int i = 1; i <= hi[0]; ++i) {
                    add_to(difv(i, j, k, c, c), normal(i, j, k));
                }
            }
        }
    }

    // Tangential fluxes: the two other directions in increasing order, weight entries 1, 2.
    const std::array<std::array<View<const double, 4>, 3>, 3> tangential{
        {{View<const double, 4>(), F12, F13},
         {F21, View<const double, 4>(), F23},
         {F31, F32, View<const double, 4>()}}};
    int e = 0;
    for (int d = 1; d <= 3; ++d) {
        if (d == c) {
            continue;
        }
        ++e;
        const View<const double, 4> F = tangential[c - 1][d - 1];
        const int ex = d == 1, ey = d == 2, ez = d == 3;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    // A wall between a closed control volume below and an open one above
                    // carries its stress only in the entry of the open one; the closed one's
                    // entry is not a term of any momentum the step updates.
                    const int f = d == 1 ? i : (d == 2 ? j : k);
                    const bool open_above_only =
                        f < m[d - 1] && open(i, j, k) < 1 && open(i + ex, j + ey, k + ez) >= 1;
                    const int entry = open_above_only ? 2 : 1;
                    add_to(difv(i, j, k, d, c), F(i, j, k, entry) * W(i, j, k, e));
                }
            }
        }
        // The lower layer (index 0 along d) exists only where d has ghost layers; in a
        // direction of one cell it lies outside the accumulator and the weights.
        if (ng[d - 1] <= 0) {
            continue;
        }
        std::array<int, 3> lo{1, 1, 1};
        std::array<int, 3> hi = m;
        lo[d - 1] = 0;
        hi[d - 1] = 0;
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    add_to(difv(i, j, k, d, c), F(i, j, k, 2) * W(i, j, k, e));
                }
            }
        }
    }
}

void h18_eachtrm_add_vsrc1(TermBudget& tb, BlockExtents blk, View<const double, 2> xgrd,
                           View<const double, 2> ygrd, View<const double, 2> zgrd,
                           View<const double, 4> A, View<const double, 4> Q) {
    if (!tb.eachtrm_on) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int sx = shift(ngx);
    const int sy = shift(ngy);
    const int sz = shift(ngz);
    auto& vsrc = tb.eachtrm_vsrc;
    for (int k = 1 - sz; k <= mz; ++k) {
        for (int j = 1 - sy; j <= my; ++j) {
            for (int i = 1 - sx; i <= mx; ++i) {
                const double dx0 = xgrd(i, 3);
                const double dx1 = xgrd(i + sx, 3);
                const double dy0 = ygrd(j, 3);
                const double dy1 = ygrd(j + sy, 3);
                const double dz0 = zgrd(k, 3);
                const double dz1 = zgrd(k + sz, 3);
                add_to(vsrc(i, j, k, 1, 1), Q(i, j, k, 1) *
                                                (A(i, j, k, 1) * dx0 + A(i + sx, j, k, 1) * dx1) /
                                                (dx0 + dx1));
                add_to(vsrc(i, j, k, 2, 1), Q(i, j, k, 2) *
                                                (A(i, j, k, 2) * dy0 + A(i, j + sy, k, 2) * dy1) /
                                                (dy0 + dy1));
                add_to(vsrc(i, j, k, 3, 1), Q(i, j, k, 3) *
                                                (A(i, j, k, 3) * dz0 + A(i, j, k + sz, 3) * dz1) /
                                                (dz0 + dz1));
            }
        }
    }
}

void h18_eachtrm_add_vsrc2(TermBudget& tb, int n, BlockExtents blk, View<const double, 4> S) {
    if (!tb.eachtrm_on || n < 1 || n > 5) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int sx = shift(ngx);
    const int sy = shift(ngy);
    const int sz = shift(ngz);
    auto& vsrc = tb.eachtrm_vsrc;
    for (int c = 1; c <= 3; ++c) {
        for (int k = 1 - sz; k <= mz; ++k) {
            for (int j = 1 - sy; j <= my; ++j) {
                for (int i = 1 - sx; i <= mx; ++i) {
                    add_to(vsrc(i, j, k, c, n), S(i, j, k, c));
                }
            }
        }
    }
}

void h18_eachtrm_add_sdif(TermBudget& tb, int d, BlockExtents blk, int ns, View<const int, 3> iobs,
                          View<const double, 4> B, View<const double, 4> C) {
    if (!tb.eachtrm_on || d < 1 || d > 3) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int p = std::min(ns, 2); // 0 without species: the species half is skipped
    auto& s1 = tb.eachtrm_sdif1;
    auto& s2 = tb.eachtrm_sdif2;
    const int ex = d == 1, ey = d == 2, ez = d == 3;
    const int m = d == 1 ? mx : (d == 2 ? my : mz);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // A face between a closed cell below and a fluid cell above carries the
                // region's flux only in the entry of the fluid cell; the closed cell's entry
                // (a flux towards its held temperature) is not a term of any fluid cell.
                const int f = d == 1 ? i : (d == 2 ? j : k);
                const bool fluid_above =
                    f < m && iobs(i, j, k) < 1 && iobs(i + ex, j + ey, k + ez) >= 1;
                const int e = fluid_above ? 2 : 1;
                add_to(s1(i, j, k, d), B(i, j, k, e));
                if (p >= 1) {
                    add_to(s2(i, j, k, d), C(i, j, k, 2 * p - 2 + e));
                }
            }
        }
    }
    // The lower domain face as the first interior cell sees it; a direction without ghost
    // layers has no index 0.
    const std::array<int, 3> ng{ngx, ngy, ngz};
    if (ng[d - 1] <= 0) {
        return;
    }
    std::array<int, 3> lo{1, 1, 1};
    std::array<int, 3> hi{mx, my, mz};
    lo[d - 1] = 0;
    hi[d - 1] = 0;
    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                add_to(s1(i, j, k, d), B(i, j, k, 2));
                if (p >= 1) {
                    add_to(s2(i, j, k, d), C(i, j, k, 2 * p));
                }
            }
        }
    }
}

void h18_eachtrm_add_sflx(TermBudget& tb, int n, BlockExtents blk, View<const double, 3> S) {
    if (!tb.eachtrm_on || n < 1 || n > 3) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                add_to(tb.eachtrm_sflx(i, j, k, n), S(i, j, k));
            }
        }
    }
}

void h18_eachtrm_add_sflx2(TermBudget& tb, int n, BlockExtents blk, int ns,
                           View<const double, 4> S) {
    const int p = std::min(ns, 2);
    if (!tb.eachtrm_on || n < 1 || n > 3 || p < 1) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                add_to(tb.eachtrm_sflx2(i, j, k, n), S(i, j, k, p));
            }
        }
    }
}

void h18_eachtrm_add_ssrc(TermBudget& tb, int n, BlockExtents blk, View<const double, 3> S) {
    if (!tb.eachtrm_on || (n != 1 && n != 2)) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    auto& acc = n == 1 ? tb.eachtrm_ssrc1 : tb.eachtrm_ssrc2;
    // An empty factor (n = 2) stands for 1.0.
    const bool given = S.size() > 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                add_to(acc(i, j, k), given ? S(i, j, k) : 1.0);
            }
        }
    }
}

} // namespace ut::h18_module_eachtrm
