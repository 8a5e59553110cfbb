#include "geometry/kkk_makgrp.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/k3d_dsr.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ut {

namespace {

// The cells that carry labels: the interior and one ghost layer on each side of every
// direction that has ghost layers.
struct LabelRing {
    int i1, i2, j1, j2, k1, k2;
};

LabelRing label_ring(BlockExtents blk) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int cx = std::min(ngx, 1);
    const int cy = std::min(ngy, 1);
    const int cz = std::min(ngz, 1);
    return {1 - cx, mx + cx, 1 - cy, my + cy, 1 - cz, mz + cz};
}

// Replaces every label L of the ring by table[L].
void relabel_ring(const LabelRing& ring, View<int, 3> labels, const std::vector<int>& table) {
    for (int k = ring.k1; k <= ring.k2; ++k) {
        for (int j = ring.j1; j <= ring.j2; ++j) {
            for (int i = ring.i1; i <= ring.i2; ++i) {
                labels(i, j, k) = table[static_cast<std::size_t>(labels(i, j, k))];
            }
        }
    }
}

void copy_to_real(View<const int, 3> from, View<double, 3> to) {
    std::transform(from.flat().begin(), from.flat().end(), to.flat().begin(),
                   [](int v) { return static_cast<double>(v); });
}

void copy_to_nearest_int(View<const double, 3> from, View<int, 3> to) {
    std::transform(from.flat().begin(), from.flat().end(), to.flat().begin(),
                   [](double v) { return static_cast<int>(std::lround(v)); });
}

[[noreturn]] void program_error(int unit, const char* text) {
    list_write(unit, text);
    stop_code(999);
}

} // namespace

void kkk_makgrp(BlockExtents blk, double tol, View<const double, 3> gmx, View<const double, 3> gmy,
                View<const double, 3> gmz, View<int, 3> igrp, const LogUnits& log,
                const std::array<int, 6>& bcdom, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Only the top layer of the whole domain seeds the top group, so the block must reach it.
    if (mz != pd.mzglb) {
        program_error(unit_stdout, "### program error -1- (kkk_makgrp)");
    }

    // The top layer itself must be one open group.
    bool top_rejected = false;
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            top_rejected = top_rejected || igrp(i, j, mz) >= 1;
        }
    }
    if (ngx >= 1) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 0; i <= mx; ++i) {
                top_rejected = top_rejected || gmx(i, j, mz) < tol;
            }
        }
    }
    if (ngy >= 1) {
        for (int j = 0; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                top_rejected = top_rejected || gmy(i, j, mz) < tol;
            }
        }
    }
    if (top_rejected) {
        program_error(unit_stdout, "### program error -2- (kkk_makgrp)");
    }

    // One label per cell of the ring that is not marked, numbered from the top down.
    const auto box = blk.extended_box();
    Array<int, 3> labels(box, 0);
    const LabelRing ring = label_ring(blk);
    int t = 1;
    for (int k = ring.k2; k >= ring.k1; --k) {
        for (int j = ring.j1; j <= ring.j2; ++j) {
            for (int i = ring.i1; i <= ring.i2; ++i) {
                if (igrp(i, j, k) < 1) {
                    ++t;
                    labels(i, j, k) = t;
                }
            }
        }
    }
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            labels(i, j, mz) = 1;
        }
    }

    int nlabel = t;
    k3d_makgrp0(blk, 1, nlabel, tol, gmx, gmy, gmz, labels.view(), log, pd, indcmm);
    int nglobal = 0;
    kkk_makgrp1(blk, nlabel, labels.view(), nglobal, log, pd, indcmm);
    nlabel = nglobal;
    if (nglobal >= 2) {
        // Groups shared between processes remain: spread the global labels across the blocks.
        k3d_makgrp0(blk, 2, nlabel, tol, gmx, gmy, gmz, labels.view(), log, pd, indcmm);
    }

    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (labels(i, j, k) != 1) {
                    igrp(i, j, k) = 1;
                }
            }
        }
    }

    Array<double, 3> work(box, 0.0);
    copy_to_real(igrp, work.view());
    k3d_bcg_scalar(blk, work.view(), bcdom, pd, indcmm);
    copy_to_nearest_int(work.cview(), igrp);
    if (dbg.on(1)) {
        prt_array_int(dbg.at(), "idel/makgrp", blk, igrp);
    }
}

void k3d_makgrp0(BlockExtents blk, int iloop, int nlabel, double tol, View<const double, 3> gmx,
                 View<const double, 3> gmy, View<const double, 3> gmz, View<int, 3> labels,
                 const LogUnits& log, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (nlabel <= 0) {
        program_error(log.iunmsg, "### program error -1- (k3d_makgrp0)");
    }
    std::vector<int> map(static_cast<std::size_t>(nlabel) + 1);
    for (int l = 0; l <= nlabel; ++l) {
        map[static_cast<std::size_t>(l)] = l;
    }
    const LabelRing ring = label_ring(blk);
    Array<double, 3> work;
    if (iloop >= 2) {
        work.resize(blk.extended_box(), 0.0);
    }

    std::int32_t changed = 0;
    // Joins the two cells of an open face: both cells and both map entries take the smaller
    // of the two mapped labels. Cells without a label (0) take no part.
    const auto join = [&](int& c1, int& c2, double fraction) {
        const int a = c1;
        const int b = c2;
        if (a != b && std::min(a, b) >= 1 && fraction > tol) {
            auto& ma = map[static_cast<std::size_t>(a)];
            auto& mb = map[static_cast<std::size_t>(b)];
            const int m = std::min(ma, mb);
            c1 = m;
            c2 = m;
            ma = m;
            mb = m;
            changed = 1;
        }
    };

    for (int pass = 1;; ++pass) {
        if (iloop >= 2) {
            copy_to_real(labels, work.view());
            k3d_dsr_dc2(blk, 0, work.view(), pd, indcmm);
            copy_to_nearest_int(work.cview(), labels);
        }

        // The sweeps work in place: a label lowered early is seen by the later faces.
        changed = 0;
        if (ngz >= 1) {
            for (int k = mz; k >= 0; --k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        join(labels(i, j, k), labels(i, j, k + 1), gmz(i, j, k));
                    }
                }
            }
        }
        if (ngx >= 1) {
            for (int k = mz; k >= 1; --k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 0; i <= mx; ++i) {
                        join(labels(i, j, k), labels(i + 1, j, k), gmx(i, j, k));
                    }
                }
            }
        }
        if (ngy >= 1) {
            for (int k = mz; k >= 1; --k) {
                for (int j = 0; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        join(labels(i, j, k), labels(i, j + 1, k), gmy(i, j, k));
                    }
                }
            }
        }
        if (iloop >= 2) {
            k3d_m_maxi(pd, std::span<std::int32_t>(&changed, 1));
        }
        if (changed == 0) {
            list_write(log.iunlog, "loop of making cell groups=", pass);
            return;
        }
        relabel_ring(ring, labels, map);
        if (pass == nlabel) {
            program_error(log.iunmsg, "### program error -1- (k3d_makgrp0)");
        }
    }
}

namespace {

// Marks (mark[label] = 1) the labels of the interior cells next to a ghost cell that another
// process owns: after the exchange of the owners' numbers such a ghost cell holds that
// process's number.
void mark_foreign_labels(BlockExtents blk, View<const int, 3> labels, const ProcessData& pd,
                         const k3d_module_indcmm::ExchangeBoxes& indcmm, std::vector<int>& mark) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto box = blk.extended_box();
    Array<double, 3> owner_real(box, static_cast<double>(pd.myrank));
    k3d_dsr_dc2(blk, 0, owner_real.view(), pd, indcmm);
    Array<int, 3> owner(box, 0);
    copy_to_nearest_int(owner_real.cview(), owner.view());
    const auto mark_if_foreign = [&](int gi, int gj, int gk, int ii, int ij, int ik) {
        if (owner(gi, gj, gk) != pd.myrank) {
            mark[static_cast<std::size_t>(labels(ii, ij, ik))] = 1;
        }
    };
    if (ngx >= 1 && mz >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                mark_if_foreign(0, j, k, 1, j, k);
                mark_if_foreign(mx + 1, j, k, mx, j, k);
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                mark_if_foreign(i, 0, k, i, 1, k);
                mark_if_foreign(i, my + 1, k, i, my, k);
            }
        }
    }
    if (ngz >= 1) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                mark_if_foreign(i, j, 0, i, j, 1);
                mark_if_foreign(i, j, mz + 1, i, j, mz);
            }
        }
    }
}

} // namespace

void kkk_makgrp1(BlockExtents blk, int nlabel, View<int, 3> labels, int& nglobal,
                 const LogUnits& log, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    // Marks of the labels that reach a neighbouring process.
    const std::size_t table_size = static_cast<std::size_t>(std::max(nlabel, 1)) + 1;
    std::vector<int> mark(table_size, 0);
    // A single process owns every cell, ghost cells included: no label reaches another one.
    if (pd.nprocs >= 2) {
        mark_foreign_labels(blk, labels, pd, indcmm, mark);
    }
    mark[0] = 0;
    mark[1] = 1;

    // Local numbers: label 1 stays 1, the marked labels count on from 2, the others drop to 0.
    std::vector<int> renumber(table_size, 0);
    renumber[1] = 1;
    int last = 1;
    for (int l = 2; l <= nlabel; ++l) {
        if (mark[static_cast<std::size_t>(l)] != 0) {
            ++last;
            renumber[static_cast<std::size_t>(l)] = last;
        }
    }
    const std::int32_t local_count = last - 1;

    const int nprocs = std::max(pd.nprocs, 1);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(nprocs), 0);
    k3d_m_gathi(pd, 1, 1, std::span<const std::int32_t>(&local_count, 1), counts);
    double total = 1.0;
    for (const std::int32_t c : counts) {
        total += static_cast<double>(c);
    }
    // The global numbers must stay representable as 4-byte integers.
    if (total > 2126008809.54) {
        program_error(unit_stdout, "### program error -1- (kkk_makgrp1)");
    }
    std::vector<int> offset(static_cast<std::size_t>(nprocs) + 1, 0);
    for (int p = 0; p < nprocs; ++p) {
        offset[static_cast<std::size_t>(p) + 1] =
            offset[static_cast<std::size_t>(p)] + counts[static_cast<std::size_t>(p)];
    }
    nglobal = offset[static_cast<std::size_t>(nprocs)] + 1;
    list_write(log.iunlog, "no. of local & global groups=", last, nglobal);

    const int own_offset = offset[static_cast<std::size_t>(pd.myrank)];
    for (std::size_t l = 0; l < table_size; ++l) {
        if (renumber[l] >= 2) {
            renumber[l] += own_offset;
        }
    }
    relabel_ring(label_ring(blk), labels, renumber);
}

} // namespace ut
