/*
 * Fills three per-cell outputs from the surface patches and then adds the tree crowns: the
 * exchange sums tdrg, the area sums swlr and the cell mark. tsrf_set_srftmp clears all three. Each
 * included patch then adds its heat and moisture coefficients times its area to its own cell.
 * set_jmk then adds the trees through add_exchange, so both passes accumulate into the same slots.
 * Each pass computes its saturation humidities in one batched call through saturation, before the
 * loops that index it.
 */
#include "surface/driver/tsrf_set_srftmp.hpp"

#include "canopy/core/refined_cell.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/series/tsrf_module_phydat.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ut {

namespace {

using tsrf_module_patch::type_building;

// Entries past `used` get these values so every slot of the batched call holds a defined state;
// their results are never read.
constexpr double fill_pressure = 100000.0;
constexpr double fill_temperature = 300.0;

// Saturation humidity of `count` entries, the first `used` of them at (p, t) from the caller,
// the others at the fill values.
std::vector<double> saturation(int count, int used, auto pressure_of, auto temperature_of) {
    // Sized to `count`, and a negative count gives empty vectors. The callers count from 1, the
    // vectors from 0.
    std::vector<double> p(static_cast<std::size_t>(std::max(count, 0)), fill_pressure);
    std::vector<double> t(p.size(), fill_temperature);
    for (int n = 1; n <= used; ++n) {
        p[static_cast<std::size_t>(n - 1)] = pressure_of(n);
        t[static_cast<std::size_t>(n - 1)] = temperature_of(n);
    }
    std::vector<double> qs(p.size(), 0.0);
    std::vector<double> dqs(p.size(), 0.0);
    // Only qs is returned; the derivative dqs is discarded.
    tsrf_module_phydat::phydat_qsat_vec(p, t, qs, dqs);
    return qs;
}

// Checks against mark's own bounds, which may differ from 1..mx, 1..my, 1..mz; set_jmk tests both.
bool inside(View<int, 3> mark, int i, int j, int k) {
    return i >= mark.lbound(0) && i <= mark.ubound(0) && j >= mark.lbound(1) &&
           j <= mark.ubound(1) && k >= mark.lbound(2) && k <= mark.ubound(2);
}

// Accumulates, so several patches or trees in one cell add up. Slot 1 is the heat coefficient, 2
// that times temperature, 3 the moisture coefficient, 4 that times saturation humidity.
void add_exchange(View<double, 4> tdrg, int i, int j, int k, double h, double hv, double temp,
                  double qs) {
    tdrg(i, j, k, 1) += h;
    tdrg(i, j, k, 2) += h * temp;
    tdrg(i, j, k, 3) += hv;
    tdrg(i, j, k, 4) += hv * qs;
}

// Number 1 is a tree-count mismatch and number 3 a crown cell whose patch count is not two.
[[noreturn]] void program_error(int number) {
    list_write(unit_stdout,
               "### program error -" + std::to_string(number) + "- (set_jmk)(tsrf_set_srftmp)");
    stop_plain();
}

// The tree crowns' share of the sums.
void set_jmk(int mx, int my, int mz, const SrftmpPatches& p, const SrftmpTrees& tr,
             View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
             View<double, 4> tdrg, View<int, 3> mark) {
    // With the canopy off, the patch sums stand as they are.
    if (!tr.CALJMK) {
        return;
    }
    // Tree indices from jmk3_patch2tree index both tree_flag and the jmk arrays, so the two counts
    // must agree.
    if (tr.ntree != tr.njmk) {
        program_error(1);
    }
    // Uses each tree's air pressure (row 1 of jmk_tqair) with its leaf temperature.
    const std::vector<double> qs = saturation(
        tr.njmkal, tr.njmk, [&](int t) { return tr.jmk_tqair(1, t); },
        [&](int t) { return tr.jmk_tleaf(t); });
    auto qs_of = [&](int t) { return qs[static_cast<std::size_t>(t - 1)]; };
    const int ndiv = tr.NDIV;

    // Trees of flag > 0: over the cells of the crown box, by the crown volume in each cell.
    for (int t = 1; t <= tr.njmk; ++t) {
        if (tr.tree_flag(t) <= 0) {
            continue;
        }
        const double hw = tr.jmk_leafflx(t, 2, 1);
        const double hvw = tr.jmk_leafflx(t, 2, 2);
        const auto& box = tr.jmk3_xyzrange;
        const auto& r = tr.jmk3_ijkrange_sub;
        // The crown cells are clipped to the block: no sum lands outside the arrays.
        const int k1 = std::max(r(5, t), 1);
        const int k2 = std::min(r(6, t), mz);
        // The x and y bounds are on the canopy grid, so they are mapped to flow cells with NDIV
        // before clipping; z bounds are already flow cells.
        const int j1 = std::max(refined_position(r(3, t), ndiv).cell, 1);
        const int j2 = std::min(refined_position(r(4, t), ndiv).cell, my);
        const int i1 = std::max(refined_position(r(1, t), ndiv).cell, 1);
        const int i2 = std::min(refined_position(r(2, t), ndiv).cell, mx);
        for (int k = k1; k <= k2; ++k) {
            // Overlap of the crown box with the cell in z, floored at 0. For example, a box from 2
            // to 7 m and cell faces at 5 and 10 give 7 - 5 = 2; faces at 8 and 10 give 0.
            const double vz = std::max(0.0, std::min(box(6, t), zgrd(k, 1)) -
                                                std::max(box(5, t), zgrd(k - 1, 1)));
            for (int j = j1; j <= j2; ++j) {
                const double vy = std::max(0.0, std::min(box(4, t), ygrd(j, 1)) -
                                                    std::max(box(3, t), ygrd(j - 1, 1)));
                for (int i = i1; i <= i2; ++i) {
                    const double vx = std::max(0.0, std::min(box(2, t), xgrd(i, 1)) -
                                                        std::max(box(1, t), xgrd(i - 1, 1)));
                    const double v = vx * vy * vz;
                    // The cell is marked even when the overlap volume v is 0.
                    mark(i, j, k) = 1;
                    add_exchange(tdrg, i, j, k, hw * v, hvw * v, tr.jmk_tleaf(t), qs_of(t));
                }
            }
        }
    }

    // Trees of flag <= 0: over the crown cells behind their tree patches, each patch weighted by
    // its area times half the crown height.
    Array<int, 3> pairs({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, 0);
    const auto& patch = p.patch;
    for (int m = 1; m <= patch.npatch; ++m) {
        const int t = tr.jmk3_patch2tree(m);
        if (t <= 0 || tr.tree_flag(t) > 0) {
            continue;
        }
        // For example, a patch area of 2 and abc0(3, t) = 4 give s = 2 × 0.5 × 4 = 4.
        const double s = patch.area(m) * 0.5 * tr.abc0(3, t);
        // The patch lies outside its crown face: the receiving crown cell is one step inwards
        // (face codes 1..6: -x, +x, -y, +y, -z, +z); x and y count canopy-grid cells.
        std::array<int, 3> c{patch.ptch_ijk_loc(1, m), patch.ptch_ijk_loc(2, m),
                             patch.ptch_ijk_loc(3, m)};
        const int f = patch.SurfID(m);
        if (f >= 1 && f <= 6) {
            // The axis is (f - 1) / 2; odd codes step +1 and even codes -1. For example, f = 4
            // (+y) gives axis 1 and c[1] -= 1.
            c[static_cast<std::size_t>((f - 1) / 2)] += f % 2 == 1 ? 1 : -1;
        }
        const int i = refined_position(c[0], ndiv).cell;
        const int j = refined_position(c[1], ndiv).cell;
        const int k = c[2];
        // A receiving cell outside the block gets nothing, rather than a sum written outside
        // the arrays.
        if (c[0] < 1 || c[1] < 1 || !inside(mark, i, j, k) || i > mx || j > my || k > mz) {
            continue;
        }
        const double hw = tr.jmk_leafflx(t, 2, 1);
        const double hvw = tr.jmk_leafflx(t, 2, 2);
        mark(i, j, k) = 1;
        add_exchange(tdrg, i, j, k, hw * s, hvw * s, tr.jmk_tleaf(t), qs_of(t));
        pairs(i, j, k) += 1;
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Only crown-box trees are skipped here; each cell reached by flag <= 0 patches
                // must be reached exactly twice.
                if (pairs(i, j, k) > 0 && pairs(i, j, k) != 2) {
                    program_error(3);
                }
            }
        }
    }
}

} // namespace

void tsrf_set_srftmp(int mx, int my, int mz, const SrftmpPatches& p, const SrftmpTrees& trees,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<double, 4> tdrg, View<double, 4> swlr,
                     View<int, 3> mark) {
    const auto& patch = p.patch;
    const std::vector<double> qs = saturation(
        patch.mpatch, patch.npatch, [&](int m) { return p.ptch_air(1, m); },
        [&](int m) { return p.ts(m); });

    // Cleared first because every later write accumulates.
    std::ranges::fill(mark.flat(), 0);
    std::ranges::fill(tdrg.flat(), 0.0);
    std::ranges::fill(swlr.flat(), 0.0);

    for (int m = 1; m <= patch.npatch; ++m) {
        const int type = patch.type(m);
        // Indexed directly by the patch type, so a type outside 0..7 reads past the table.
        if (srftmp_included[static_cast<std::size_t>(type)] == 0) {
            continue;
        }
        const int i = patch.ptch_ijk_loc(1, m);
        const int j = patch.ptch_ijk_loc(2, m);
        const int k = patch.ptch_ijk_loc(3, m);
        const double a = patch.area(m);
        mark(i, j, k) = 1;
        // The moisture coefficient is scaled by beta of the patch's outer-surface row.
        add_exchange(tdrg, i, j, k, p.ptch_hc(m) * a, p.ptch_hm(m) * p.beta(p.ptch_isrf(m)) * a,
                     p.ts(m), qs[static_cast<std::size_t>(m - 1)]);
        // Class 2 covers non-building patches. A building patch goes to class 3 (roof) when the z
        // normal is within 0.001 of 1, for example 0.9995, and otherwise to class 1 (wall).
        int c = 2;
        if (type == type_building) {
            c = std::abs(patch.ptch_nvec(3, m) - 1.0) < 0.001 ? 3 : 1;
        }
        swlr(i, j, k, c) += a;
    }
    // Runs after the patch loop so the crowns add to the cleared, filled sums and marks.
    set_jmk(mx, my, mz, p, trees, xgrd, ygrd, zgrd, tdrg, mark);
}

} // namespace ut
