/*
 * Both kernels work over the block's interior cells 1..mx, 1..my, 1..mz and take each cell's
 * widths from column 3 of xgrd, ygrd and zgrd. The ghost counts are unpacked but not used.
 * kkk_set_bldheat clears its output before summing patches into it, while kkk_set_rgas only adds
 * to its result.
 */
#include "coupling/kkk_set_bldheat.hpp"

#include <algorithm>
#include <array>

namespace ut {

void kkk_set_bldheat(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, const BuildingPatches& patches,
                     View<double, 4> heat) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Clearing all of heat, ghost layers included, makes every cell without a patch end at 0
    // rather than keep earlier values.
    std::ranges::fill(heat.flat(), 0.0);
    // marked records which cells received at least one patch, so that the division below scales
    // each such cell exactly once.
    Array<int, 3> marked(blk.interior_box(), 0);
    // Patch types 1..7 that carry building heat: building surfaces only.
    constexpr std::array<int, 7> switches{1, 0, 0, 0, 0, 0, 0};

    // Several patches in one cell add up: patches of 50 and 30 give 80 before the division.
    for (int p = 1; p <= patches.npatch; ++p) {
        const int type = patches.type(p);
        if (type < 1 || type > 7 || switches[type - 1] == 0) {
            continue;
        }
        const int i = patches.ptch_ijk_loc(1, p);
        const int j = patches.ptch_ijk_loc(2, p);
        const int k = patches.ptch_ijk_loc(3, p);
        // A cell outside this block's interior belongs to no field cell here.
        if (i < 1 || i > mx || j < 1 || j > my || k < 1 || k > mz) {
            continue;
        }
        marked(i, j, k) = 1;
        heat(i, j, k, 1) += patches.bld_work2(p);
        heat(i, j, k, 2) += patches.bld_work1(p);
    }
    // The division comes after all sums, because dividing inside the patch loop would scale a
    // shared cell once per patch. For example, 80 in a cell of 2 x 2 x 1 gives 20 per unit volume.
    for (int c = 1; c <= 2; ++c) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (marked(i, j, k) != 0) {
                        heat(i, j, k, c) /= xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
                    }
                }
            }
        }
    }
}

void kkk_set_rgas(BlockExtents blk, int ns, double d, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                  View<const double, 4> c, View<const double, 3> f, View<const double, 3> p,
                  View<const double, 4> y, std::span<const double> wm, View<const double, 3> gmc,
                  View<double, 3> result) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    constexpr double gas_constant = 8.314;
    // Only interior cells with iobs > 0 are summed into cm and rm; all other cells stay 0 and are
    // never read.
    Array<double, 3> cm(blk.extended_box(), 0.0);
    Array<double, 3> rm(blk.extended_box(), 0.0);
    // The species loop is outermost, so each cell's sums are complete only after all ns species;
    // the term is therefore formed in a separate loop.
    for (int s = 1; s <= ns; ++s) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (iobs(i, j, k) > 0) {
                        cm(i, j, k) += c(i, j, k, s) * y(i, j, k, s);
                        // wm holds the ns molar masses at indices 0..ns-1, so species s reads wm[s
                        // - 1].
                        rm(i, j, k) += y(i, j, k, s) * gas_constant / wm[s - 1];
                    }
                }
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) > 0) {
                    // (Cm - Rm) / Cm equals 1 - Rm / Cm. With Cm = 1000 and Rm = 287 the factor is
                    // 0.713, which is then scaled by f, the cell volume and gmc, and divided by d
                    // p.
                    result(i, j, k) += (cm(i, j, k) - rm(i, j, k)) * f(i, j, k) * xgrd(i, 3) *
                                       ygrd(j, 3) * zgrd(k, 3) * gmc(i, j, k) /
                                       (cm(i, j, k) * d * p(i, j, k));
                }
            }
        }
    }
}

} // namespace ut
