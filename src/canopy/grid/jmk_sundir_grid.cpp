/*
 * Prepares one band and one sun direction for the trace and then runs it. The strips arriving at
 * the sun-side boundary become whole-cell face beams. The sub-faces of item cells are marked
 * unset, and those behind sunlit listed faces are preset. Geometric fractions are filled for whole
 * cells and for item sub-cells, and sub-cells holding an element are overwritten with element
 * optics. The sweep structure is shared with jmk_sundir_trace: its strips are read here and
 * rewritten there, and its sub-face arrays must be marked before facebeam presets them.
 */
#include "canopy/grid/jmk_sundir_grid.hpp"

#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/core/jmk_sundir_absorb.hpp"
#include "canopy/core/refined_cell.hpp"
#include "canopy/grid/jmk_sundir_pathlen.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// A refined cell with `it` its item number, 0 when it lies outside the block or in a whole
// cell.
struct ItemCell : RefinedCell {
    int it;
};

// Maps a refined column and level to its grid cell and sub-column through refined_cell. A cell
// outside the nx x ny x nz block gets item 0 without item being read.
ItemCell locate(int ri, int rj, int k, int ndiv, int nx, int ny, int nz, int nitem,
                View<const int, 3> item) {
    ItemCell c{refined_cell(ri, rj, k, ndiv), 0};
    c.it = c.in_block(nx, ny, nz) ? item(c.i, c.j, k) : 0;
    // Item numbers above nitem count as whole cells, because the sub-face and fraction arrays only
    // hold items 1..nitem.
    if (c.it > nitem) {
        c.it = 0;
    }
    return c;
}

// Presets the sub-faces of the listed faces through which the rays enter their refined cells
// (jmk_sundir_grid_facebeam). A zero component presets both faces of its axis with 0.
void facebeam(int nx, int ny, int nz, const std::array<double, 3>& s, View<const double, 1> dx,
              View<const double, 1> dy, View<const double, 1> dz, int nface,
              View<const int, 2> facelist, View<const double, 1> faceweight, int ndiv, int nitem,
              View<const int, 3> item, SundirSweep& sw) {
    // An x or y sub-face is one sub-column wide and a whole cell high, so its area is the cell
    // face over ndiv; a z sub-face is the cell face over ndiv squared. For dy = 2, dz = 1, ndiv =
    // 4, s[0] = 0.5 and weight 1, the x preset is 0.25 x 0.5 x 2 x 1 = 0.25.
    const double w = 1.0 / ndiv;
    for (int n = 1; n <= nface; ++n) {
        const int f = facelist(4, n);
        if (f < 1) {
            continue;
        }
        const ItemCell c =
            locate(facelist(1, n), facelist(2, n), facelist(3, n), ndiv, nx, ny, nz, nitem, item);
        if (c.it < 1) {
            continue;
        }
        // (2f - 3) is -1 for f = 1 and +1 for f = 2, so a face is taken only when the rays move
        // into the sub-column through it. With s[0] = 0.5, face 1 is preset and face 2 is skipped.
        if (f <= 2 && (2 * f - 3) * s[0] <= 0.0) {
            // Face 1 is the lower sub-face m1 - 1 of sub-column m1, and face 2 its upper sub-face
            // m1. In subz, slot 1 is the lower face and slot 2 the upper.
            sw.subx(f == 1 ? c.m1 - 1 : c.m1, c.m2, c.it) =
                w * std::abs(s[0]) * dy(c.j) * dz(c.k) * faceweight(n);
        } else if ((f == 3 || f == 4) && (2 * f - 7) * s[1] <= 0.0) {
            sw.suby(c.m1, f == 3 ? c.m2 - 1 : c.m2, c.it) =
                std::abs(s[1]) * w * dz(c.k) * dx(c.i) * faceweight(n);
        } else if ((f == 5 || f == 6) && (2 * f - 11) * s[2] <= 0.0) {
            sw.subz(c.m1, c.m2, f == 5 ? 1 : 2, c.it) =
                w * w * std::abs(s[2]) * dx(c.i) * dy(c.j) * faceweight(n);
        }
    }
}

// Geometric fractions of the sub-cells of every item cell (jmk_sundir_grid_path): one sub-cell
// computed anew only when the cell's widths differ from those of the item cell computed last.
void path(int nx, int ny, int nz, const std::array<double, 3>& sundir, View<const double, 1> dx,
          View<const double, 1> dy, View<const double, 1> dz, int ndiv, View<const int, 3> item,
          SundirFractions& frac) {
    // This is one layer of sub-cells, every one fully open. sub holds the fractions for all ndiv x
    // ndiv sub-cells of one item cell, which share the widths dx/ndiv, dy/ndiv and dz.
    Array<double, 1> sdx({Extent{1, ndiv}}), sdy({Extent{1, ndiv}}), sdz({Extent{1, 1}});
    const Array<double, 3> open({Extent{0, ndiv}, Extent{0, ndiv}, Extent{0, 1}}, 1.0);
    Array<double, 5> sub(
        {Extent{0, ndiv}, Extent{0, ndiv}, Extent{0, 1}, Extent{1, 3}, Extent{1, 3}});
    // The -1 start forces a computation for the first item cell. After that, pathlen runs again
    // only when the widths change by more than 1e-8 in sum.
    double last_x = -1.0, last_y = -1.0, last_z = -1.0;
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const int it = item(i, j, k);
                if (it < 1) {
                    continue;
                }
                if (std::abs(dz(k) - last_z) + std::abs(dx(i) - last_x) + std::abs(dy(j) - last_y) >
                    1e-8) {
                    std::fill(sdx.flat().begin(), sdx.flat().end(), dx(i) / ndiv);
                    std::fill(sdy.flat().begin(), sdy.flat().end(), dy(j) / ndiv);
                    sdz(1) = dz(k);
                    jmk_sundir_pathlen(ndiv, ndiv, 1, sundir, sdx.cview(), sdy.cview(), sdz.cview(),
                                       open.cview(), sub.view());
                    last_x = dx(i);
                    last_y = dy(j);
                    last_z = dz(k);
                }
                for (int c = 1; c <= 3; ++c) {
                    for (int e = 1; e <= 3; ++e) {
                        for (int m2 = 1; m2 <= ndiv; ++m2) {
                            for (int m1 = 1; m1 <= ndiv; ++m1) {
                                // Every item cell gets its own copy, so the element optics can
                                // later overwrite single sub-cells.
                                frac.sfrac(m1, m2, it, e, c) = sub(m1, m2, 1, e, c);
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace

void jmk_sundir_grid(int nx, int ny, int nz, int band, const std::array<int, 3>& isign,
                     const std::array<double, 3>& sundir, View<const double, 1> dx,
                     View<const double, 1> dy, View<const double, 1> dz,
                     View<const double, 3> vfrac, View<const double, 3> fx,
                     View<const double, 3> fy, View<const double, 3> fz, int njmk,
                     View<const int, 2> jmk_cell, View<const double, 1> jmk_lad, int nface,
                     View<const int, 2> facelist, View<const double, 1> faceweight, int ndiv,
                     int nitem, View<const int, 3> item, SundirSweep& sweep, BoxKernelWork& work) {
    SundirSweep& sw = sweep;
    sw.bx.fill(0.0);
    sw.by.fill(0.0);
    sw.bz.fill(0.0);
    // The beam arriving at the sun-side boundary faces, from the strips.
    const int i0 = isign[0] < 0 ? nx : 0;
    const int j0 = isign[1] < 0 ? ny : 0;
    const int k0 = isign[2] < 0 ? nz : 0;
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            double sum = 0.0;
            for (int m = 1; m <= ndiv; ++m) {
                sum += sw.xstrip(m, j, k);
            }
            sw.bx(i0, j, k) = sum;
        }
        for (int i = 1; i <= nx; ++i) {
            double sum = 0.0;
            for (int m = 1; m <= ndiv; ++m) {
                sum += sw.ystrip(m, i, k);
            }
            sw.by(i, j0, k) = sum;
        }
    }
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            double sum = 0.0;
            for (int m2 = 1; m2 <= ndiv; ++m2) {
                for (int m1 = 1; m1 <= ndiv; ++m1) {
                    sum += sw.zstrip(m1, m2, i, j);
                }
            }
            sw.bz(i, j, k0) = sum;
        }
    }
    // The sub-face arrays are empty when nitem is 0. Otherwise -999 marks each sub-face as not
    // given, so the trace fills from the strips every sub-face that facebeam does not preset.
    if (nitem > 0) {
        sw.subx.fill(-999.0);
        sw.suby.fill(-999.0);
        sw.subz.fill(-999.0);
    }
    facebeam(nx, ny, nz, sundir, dx, dy, dz, nface, facelist, faceweight, ndiv, nitem, item, sw);

    // pscat stays 0 after resize, which is how whole cells scatter nothing.
    SundirFractions frac;
    frac.resize(nx, ny, nz, ndiv, nitem);
    jmk_sundir_pathlen(nx, ny, nz, sundir, dx, dy, dz, vfrac, frac.pfrac.view());
    // Item cells pass the beam on their raster by geometry, also when (against the callers'
    // rule) no element lies in them, so that no beam is lost in an empty item cell.
    if (nitem > 0) {
        path(nx, ny, nz, sundir, dx, dy, dz, ndiv, item, frac);
    }
    if (njmk > 0) {
        // Element optics on the refined grid, replacing the geometry of its sub-cell
        // (jmk_sundir_grid_absorb).
        Array<double, 1> rdx({Extent{1, nx * ndiv}}), rdy({Extent{1, ny * ndiv}});
        // The width of each refined column is the width of its grid cell over ndiv.
        for (int ri = 1; ri <= nx * ndiv; ++ri) {
            rdx(ri) = dx(refined_position(ri, ndiv).cell) / ndiv;
        }
        for (int rj = 1; rj <= ny * ndiv; ++rj) {
            rdy(rj) = dy(refined_position(rj, ndiv).cell) / ndiv;
        }
        const Extent elems{1, njmk};
        Array<double, 2> size({Extent{1, 3}, elems}), area({Extent{1, 3}, elems});
        Array<double, 1> coef({elems}), ratio({elems});
        Array<double, 3> btrn({elems, Extent{1, 3}, Extent{1, 3}});
        Array<double, 3> bsct({elems, Extent{1, 6}, Extent{1, 3}});
        jmk_module_radiat::jmk_radiat_swscat(njmk, band, rdx.cview(), rdy.cview(), dz, jmk_cell,
                                             jmk_lad, size.view(), area.view(), coef.view(),
                                             ratio.view());
        jmk_sundir_absorb(njmk, sundir, size.cview(), area.cview(), coef.cview(), ratio.cview(),
                          btrn.view(), bsct.view(), work);
        // Elements outside the item cells are skipped. A sub-cell without an element keeps its
        // geometric fractions and a zero scattered share.
        for (int e = 1; e <= njmk; ++e) {
            const ItemCell c = locate(jmk_cell(1, e), jmk_cell(2, e), jmk_cell(3, e), ndiv, nx, ny,
                                      nz, nitem, item);
            if (c.it < 1) {
                continue;
            }
            for (int a = 1; a <= 3; ++a) {
                for (int m = 1; m <= 3; ++m) {
                    frac.sfrac(c.m1, c.m2, c.it, m, a) = btrn(e, m, a);
                }
                for (int r = 1; r <= 6; ++r) {
                    frac.sscat(c.m1, c.m2, c.it, r, a) = bsct(e, r, a);
                }
            }
        }
    }
    // The trace reads frac and the prepared sweep, then writes back the face, sub-face, scattered
    // and strip beams.
    jmk_sundir_trace(nx, ny, nz, nitem, ndiv, isign, item, fx, fy, fz, frac, sw);
}

} // namespace ut
