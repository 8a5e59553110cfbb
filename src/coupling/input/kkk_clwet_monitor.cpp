/*
 * Finds the largest absolute sensible and latent heat sources over this process's interior cells,
 * both as plain values and divided by gmc, each with its cell in global indices. Every process's
 * four maxima and cells are gathered, and one winner is picked per slot. The four lines are then
 * written to the run log. The slot helpers fix where each maximum lives, both in HeatSourceMaxima
 * and in the gathered buffers.
 */
#include "coupling/input/kkk_clwet_monitor.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ut {

namespace {

constexpr int n_maxima = 4;

// Slots of the maxima: per component c = 1, 2 the plain maximum at 2(c-1) and the per-gmc
// maximum at 2(c-1)+1.
int plain_slot(int c) {
    // For example, component 2 gives plain slot 2 and per-gmc slot 3.
    return 2 * (c - 1);
}
int per_gmc_slot(int c) {
    return 2 * (c - 1) + 1;
}

void take_if_larger(HeatSourceMaxima& m, int slot, double v, int gi, int gj, int gk) {
    // The test is strict, so the first cell met keeps a tie. Because values start at 0.0, a zero
    // source never replaces the initial cell 0 0 0.
    if (v > m.value[slot]) {
        m.value[slot] = v;
        m.cell[slot] = {gi, gj, gk};
    }
}

} // namespace

// The ghost widths only shape the fields; the search covers the interior cells.
HeatSourceMaxima kkk_clwet_monitor(BlockExtents blk, View<const double, 3> gmc,
                                   View<const double, 4> heat, const ProcessData& pd,
                                   const LogUnits& log) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    HeatSourceMaxima local;
    for (int c = 1; c <= 2; ++c) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const double h = heat(i, j, k, c);
                    // Converts local to global indices: with pd.ista = 41, local i = 1 becomes gi
                    // = 41.
                    const int gi = i + pd.ista - 1;
                    const int gj = j + pd.jsta - 1;
                    const int gk = k + pd.ksta - 1;
                    take_if_larger(local, plain_slot(c), std::abs(h), gi, gj, gk);
                    // Skipping cells with gmc <= 0 avoids dividing by zero or by a negative
                    // fraction.
                    if (gmc(i, j, k) > 0.0) {
                        take_if_larger(local, per_gmc_slot(c), std::abs(h / gmc(i, j, k)), gi, gj,
                                       gk);
                    }
                }
            }
        }
    }

    // Maxima of all processes, in process order; a later process wins only when strictly
    // larger.
    const int nprocs = std::max(pd.nprocs, 1);
    // The gathered values are laid out per process: slot s of process p sits at n_maxima * p + s.
    std::vector<double> values(static_cast<std::size_t>(n_maxima) * nprocs, 0.0);
    std::vector<std::int32_t> cells(static_cast<std::size_t>(3 * n_maxima) * nprocs, 0);
    // The cells are flattened to three ints per slot so that they can be gathered in one integer
    // call.
    std::array<std::int32_t, 3 * n_maxima> own_cells{};
    for (int s = 0; s < n_maxima; ++s) {
        for (int d = 0; d < 3; ++d) {
            own_cells[static_cast<std::size_t>(3 * s + d)] = local.cell[s][d];
        }
    }
    k3d_m_gathr(pd, n_maxima, n_maxima, local.value, values);
    k3d_m_gathi(pd, 3 * n_maxima, 3 * n_maxima, own_cells, cells);

    HeatSourceMaxima global;
    for (int s = 0; s < n_maxima; ++s) {
        int best = 0;
        // The search starts at process 0 and moves only on a strictly larger value, so an earlier
        // process keeps a tie.
        for (int p = 1; p < nprocs; ++p) {
            if (values[static_cast<std::size_t>(n_maxima * p + s)] >
                values[static_cast<std::size_t>(n_maxima * best + s)]) {
                best = p;
            }
        }
        global.value[s] = values[static_cast<std::size_t>(n_maxima * best + s)];
        for (int d = 0; d < 3; ++d) {
            // For example, p = 2, s = 1, d = 0 reads index 12 * 2 + 3 + 0 = 27.
            global.cell[s][d] = cells[static_cast<std::size_t>(3 * n_maxima * best + 3 * s + d)];
        }
    }

    struct Line {
        std::string_view label;
        int slot;
    };
    // The log order (plain 1, plain 2, per-gmc 1, per-gmc 2) differs from the slot order 0, 2, 1,
    // 3.
    const std::array<Line, n_maxima> lines{{{"max. hwst1 =", plain_slot(1)},
                                            {"max. hwst2 =", plain_slot(2)},
                                            {"max. hwst1/G =", per_gmc_slot(1)},
                                            {"max. hwst2/G =", per_gmc_slot(2)}}};
    for (const Line& line : lines) {
        const auto& cell = global.cell[line.slot];
        write_text(log.iunlog,
                   format_line("(a,1p,d25.17,3i10)",
                               {line.label, global.value[line.slot], cell[0], cell[1], cell[2]}));
    }
    return global;
}

} // namespace ut
