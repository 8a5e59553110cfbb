#include "coupling/input/kkk_dist_srftmp.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "parallel/zeros_everywhere.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Work components: 1..4 the tdrg values, 5..7 the swlr values.
constexpr int n_tdrg = 4;
constexpr int n_swlr = 3;
constexpr int n_work = n_tdrg + n_swlr;

// Share components: side capacity P, upward shares S12 and S3.
constexpr int share_p = 1;
constexpr int share_s12 = 2;
constexpr int share_s3 = 3;

// Move marks: M1 (swlr(1), swlr(2) and the S12 share of tdrg went up), M2 (swlr(3) and the
// S3 share of tdrg went up).
constexpr int mark_m1 = 1;
constexpr int mark_m2 = 2;

struct Box {
    int mx, my, mz;
};

bool enclosed(View<const int, 3> igrp, int i, int j, int k) {
    return igrp(i, j, k) > 0;
}

// One sideways pass: every interior fluid cell t takes from its neighbour s = t + (di, dj) the
// part of the data that s did not send up, in the proportion of the face between them, times
// the open fraction of t, to the side capacity of s. `factor` is the direction factor, `gface`
// the face fractions of the direction.
void take_from_side(const Box& b, int di, int dj, int factor, View<const double, 3> gface,
                    View<const int, 3> iobs, View<const double, 3> open,
                    View<const double, 4> shares, View<const double, 4> marks,
                    View<const double, 4> tdrg, View<const double, 4> swlr, View<double, 4> work) {
    const int fi = std::min(di, 0); // the face between s and t is the upper face of the lower
    const int fj = std::min(dj, 0);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                if (iobs(i, j, k) <= 0) {
                    continue;
                }
                const int si = i + di;
                const int sj = j + dj;
                const double cap = shares(si, sj, k, share_p);
                if (!(cap > 0.0)) {
                    continue;
                }
                const double g = gface(i + fi, j + fj, k) * factor;
                const double w = g * open(i, j, k) / cap;
                const double m1 = marks(si, sj, k, mark_m1);
                const double m2 = marks(si, sj, k, mark_m2);
                const double keep_t =
                    1.0 - (m1 * shares(si, sj, k, share_s12) + m2 * shares(si, sj, k, share_s3));
                for (int c = 1; c <= n_tdrg; ++c) {
                    work(i, j, k, c) += tdrg(si, sj, k, c) * keep_t * w;
                }
                work(i, j, k, 5) += swlr(si, sj, k, 1) * (1.0 - m1) * w;
                work(i, j, k, 6) += swlr(si, sj, k, 2) * (1.0 - m1) * w;
                work(i, j, k, 7) += swlr(si, sj, k, 3) * (1.0 - m2) * w;
            }
        }
    }
}

// What the enclosed cells without side capacity (no open fluid neighbour beside them) keep
// of their input values after the upward move: the sideways share, which has nowhere to go
// and is lost when the cells are emptied.
void note_dropped(const Box& b, View<const int, 3> igrp, View<const double, 4> shares,
                  View<const double, 4> marks, View<const double, 4> tdrg,
                  View<const double, 4> swlr, DroppedData& dropped) {
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                if (!enclosed(igrp, i, j, k) || shares(i, j, k, share_p) > 0.0) {
                    continue;
                }
                const double m1 = marks(i, j, k, mark_m1);
                const double m2 = marks(i, j, k, mark_m2);
                const double keep_t =
                    1.0 - (m1 * shares(i, j, k, share_s12) + m2 * shares(i, j, k, share_s3));
                std::array<double, n_work> lost{};
                for (int c = 1; c <= n_tdrg; ++c) {
                    lost[c - 1] = tdrg(i, j, k, c) * keep_t;
                }
                lost[4] = swlr(i, j, k, 1) * (1.0 - m1);
                lost[5] = swlr(i, j, k, 2) * (1.0 - m1);
                lost[6] = swlr(i, j, k, 3) * (1.0 - m2);
                if (std::ranges::all_of(lost, [](double v) { return v == 0.0; })) {
                    continue;
                }
                dropped.cells(i, j, k) = 1;
                for (std::size_t c = 0; c < lost.size(); ++c) {
                    dropped.amount[c] += lost[c];
                }
            }
        }
    }
}

} // namespace

void kkk_dist_srftmp(BlockExtents blk, View<const int, 3> iobs, View<const int, 3> igrp,
                     View<const double, 3> gmc, View<const double, 3> gmx0,
                     View<const double, 3> gmy0, View<double, 4> tdrg, View<double, 4> swlr,
                     const std::array<int, 6>& bcdom, const ProcessData& pd,
                     const k3d_module_indcmm::ExchangeBoxes& indcmm, DroppedData* dropped) {
    if (dropped != nullptr) {
        dropped->clear(blk, n_work);
    }
    // Surface data that are zero everywhere have nothing to move: every share taken from them
    // is +-0 added to +0, and the emptied cells get +0 too. Nothing is made or written then.
    if (zeros_on_every_process(pd, {tdrg.flat(), swlr.flat()})) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int fx = std::min(ngx, 1);
    const int fy = std::min(ngy, 1);
    const Box b{mx, my, mz};
    const auto box = blk.extended_box();
    const int ilo = 1 - ngx, ihi = mx + ngx;
    const int jlo = 1 - ngy, jhi = my + ngy;
    const int klo = 1 - ngz, khi = mz + ngz;

    // Open fraction of the fluid cells.
    Array<double, 3> open(box, 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double f = iobs(i, j, k) > 0 ? 1.0 : 0.0;
                open(i, j, k) = std::min(gmc(i, j, k), f);
            }
        }
    }
    k3d_bcg_scalar(blk, open.view(), bcdom, pd, indcmm);

    // Side capacity and upward shares of the enclosed cells.
    Array<double, 4> shares(blk.extended_box(3), 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (!enclosed(igrp, i, j, k)) {
                    continue;
                }
                shares(i, j, k, share_p) = fx * (gmx0(i - fx, j, k) * open(i - fx, j, k) +
                                                 gmx0(i, j, k) * open(i + fx, j, k)) +
                                           fy * (gmy0(i, j - fy, k) * open(i, j - fy, k) +
                                                 gmy0(i, j, k) * open(i, j + fy, k));
                const double d =
                    std::max(1.0e-20, swlr(i, j, k, 1) + swlr(i, j, k, 2) + swlr(i, j, k, 3));
                shares(i, j, k, share_s12) = (swlr(i, j, k, 1) + swlr(i, j, k, 2)) / d;
                shares(i, j, k, share_s3) = swlr(i, j, k, 3) / d;
            }
        }
    }
    k3d_bcg_scalar(blk, 3, shares.view(), bcdom, pd, indcmm);

    // Work copy of the seven values.
    Array<double, 4> work(blk.extended_box(n_work), 0.0);
    for (int c = 1; c <= n_tdrg; ++c) {
        for (int k = klo; k <= khi; ++k) {
            for (int j = jlo; j <= jhi; ++j) {
                for (int i = ilo; i <= ihi; ++i) {
                    work(i, j, k, c) = tdrg(i, j, k, c);
                }
            }
        }
    }
    for (int c = 1; c <= n_swlr; ++c) {
        for (int k = klo; k <= khi; ++k) {
            for (int j = jlo; j <= jhi; ++j) {
                for (int i = ilo; i <= ihi; ++i) {
                    work(i, j, k, n_tdrg + c) = swlr(i, j, k, c);
                }
            }
        }
    }
    Array<double, 4> marks(blk.extended_box(2), 0.0);

    // Upward move by one layer, from an enclosed cell to the fluid cell above it; the top
    // layer has no cell above.
    for (int k = 1; k <= mz - 1; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (!enclosed(igrp, i, j, k) || iobs(i, j, k + 1) <= 0) {
                    continue;
                }
                const double s12 = shares(i, j, k, share_s12);
                const double s3 = shares(i, j, k, share_s3);
                if (swlr(i, j, k, 2) > 0.0) {
                    for (int c = 1; c <= n_tdrg; ++c) {
                        work(i, j, k + 1, c) += tdrg(i, j, k, c) * s12;
                    }
                    work(i, j, k + 1, 5) += swlr(i, j, k, 1);
                    work(i, j, k + 1, 6) += swlr(i, j, k, 2);
                    marks(i, j, k, mark_m1) = 1.0;
                }
                for (int c = 1; c <= n_tdrg; ++c) {
                    work(i, j, k + 1, c) += tdrg(i, j, k, c) * s3;
                }
                work(i, j, k + 1, 7) += swlr(i, j, k, 3);
                marks(i, j, k, mark_m2) = 1.0;
            }
        }
    }
    k3d_bcg_scalar(blk, 2, marks.view(), bcdom, pd, indcmm);
    if (dropped != nullptr) {
        note_dropped(b, igrp, shares.cview(), marks.cview(), tdrg, swlr, *dropped);
    }

    // Sideways move: from the lower-x, upper-x, lower-y and upper-y neighbour, in this order.
    take_from_side(b, -fx, 0, fx, gmx0, iobs, open.cview(), shares.cview(), marks.cview(), tdrg,
                   swlr, work.view());
    take_from_side(b, fx, 0, fx, gmx0, iobs, open.cview(), shares.cview(), marks.cview(), tdrg,
                   swlr, work.view());
    take_from_side(b, 0, -fy, fy, gmy0, iobs, open.cview(), shares.cview(), marks.cview(), tdrg,
                   swlr, work.view());
    take_from_side(b, 0, fy, fy, gmy0, iobs, open.cview(), shares.cview(), marks.cview(), tdrg,
                   swlr, work.view());

    // The enclosed cells are emptied.
    for (int c = 1; c <= n_work; ++c) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (enclosed(igrp, i, j, k)) {
                        work(i, j, k, c) = 0.0;
                    }
                }
            }
        }
    }
    k3d_bcg_scalar(blk, n_work, work.view(), bcdom, pd, indcmm);

    for (int c = 1; c <= n_tdrg; ++c) {
        for (int k = klo; k <= khi; ++k) {
            for (int j = jlo; j <= jhi; ++j) {
                for (int i = ilo; i <= ihi; ++i) {
                    tdrg(i, j, k, c) = work(i, j, k, c);
                }
            }
        }
    }
    for (int c = 1; c <= n_swlr; ++c) {
        for (int k = klo; k <= khi; ++k) {
            for (int j = jlo; j <= jhi; ++j) {
                for (int i = ilo; i <= ihi; ++i) {
                    swlr(i, j, k, c) = work(i, j, k, n_tdrg + c);
                }
            }
        }
    }
}

} // namespace ut
