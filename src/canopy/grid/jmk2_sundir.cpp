/*
 * Runs the direct beam through a grid block for the second grid canopy. jmk2_sundir_items numbers
 * the grid cells that hold canopy cells. jmk2_sundir_main01 uses that count to size the sweep,
 * lays the entry beam on the sun-side strips, and calls jmk_sundir_grid and then store_sundir for
 * each of the two bands. jmk2_sundir_main02 merges refined widths into whole cells, marks the
 * faces the sweep must fill, and runs jmk_sundir_pathlen and then jmk_sundir_flux. It then spreads
 * the boundary beam back over the refined strips.
 */
#include "canopy/grid/jmk2_sundir.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/core/refined_cell.hpp"
#include "canopy/grid/jmk_sundir_grid.hpp"
#include "canopy/grid/jmk_sundir_pathlen.hpp"
#include "canopy/grid/jmk_sundir_trace.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

int jmk2_sundir_items(const jmk_module_data::JmkData& jmk, int ndiv, int nx, int ny, int nz,
                      Array<int, 3>& item) {
    // Several canopy cells in one grid cell mark it once; the mark stays 1 until the numbering
    // pass below.
    for (int e = 1; e <= jmk.njmk; ++e) {
        const RefinedCell c =
            refined_cell(jmk.jmk_cell(1, e), jmk.jmk_cell(2, e), jmk.jmk_cell(3, e), ndiv);
        if (c.in_block(nx, ny, nz)) {
            item(c.i, c.j, c.k) = 1;
        }
    }
    // Numbering runs with k outermost and i fastest. Example: marks at (2,1,1) and (1,2,1) get 1
    // and 2, because row j = 1 comes first.
    int nitem = 0;
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                if (item(i, j, k) > 0) {
                    item(i, j, k) = ++nitem;
                }
            }
        }
    }
    return nitem;
}

void jmk2_sundir_main01(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, int nx, int ny,
                        int nz, const std::array<int, 3>& isign,
                        const std::array<double, 3>& sundir, View<const double, 1> dx,
                        View<const double, 1> dy, View<const double, 1> dz,
                        View<const double, 3> vfrac, View<const double, 3> fx,
                        View<const double, 3> fy, View<const double, 3> fz, int nface,
                        View<const int, 2> facelist, View<const double, 1> faceweight) {
    const jmk_module_data::JmkData& jmk = cnp.data;
    const int ndiv = jmu.NDIV;
    Array<int, 3> item(sundir_face_extents(nx, ny, nz), 0);
    const int nitem = jmk2_sundir_items(jmk, ndiv, nx, ny, nz, item);
    SundirSweep sw;
    // The sweep is sized by the item count, so the numbering has to run before it.
    sw.resize(nx, ny, nz, ndiv, nitem);
    const double ax = std::abs(sundir[0]);
    const double ay = std::abs(sundir[1]);
    const double az = std::abs(sundir[2]);
    // The entry strips are rewritten at the start of each band, so both bands start from the same
    // entry beam.
    for (int band = 1; band <= 2; ++band) {
        // The unit beam arriving at the sun-side boundary: the projected area of each face,
        // split evenly into its strips.
        for (int k = 1; k <= nz; ++k) {
            for (int j = 1; j <= ny; ++j) {
                for (int m = 1; m <= ndiv; ++m) {
                    // Example: dy 2, dz 1, |sundir x| 0.6 and NDIV 3 give 0.4 per strip and 1.2
                    // over the face, its area seen along the beam.
                    sw.xstrip(m, j, k) = dy(j) * dz(k) * ax / ndiv;
                }
            }
            for (int i = 1; i <= nx; ++i) {
                for (int m = 1; m <= ndiv; ++m) {
                    sw.ystrip(m, i, k) = dx(i) * dz(k) * ay / ndiv;
                }
            }
        }
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                for (int m2 = 1; m2 <= ndiv; ++m2) {
                    for (int m1 = 1; m1 <= ndiv; ++m1) {
                        // Top faces are split into NDIV × NDIV pieces, which is why the divisor is
                        // squared.
                        sw.zstrip(m1, m2, i, j) = dx(i) * dy(j) * az / (ndiv * ndiv);
                    }
                }
            }
        }
        jmk_sundir_grid(nx, ny, nz, band, isign, sundir, dx, dy, dz, vfrac, fx, fy, fz, jmk.njmk,
                        jmk.jmk_cell.cview(), jmk.jmk_lad.cview(), nface, facelist, faceweight,
                        ndiv, nitem, item.cview(), sw, cnp.work);
        tsrf_module_jumoku::store_sundir(jmu, jmk, nx, ny, nz, nitem, band, item.cview(),
                                         sw.subx.cview(), sw.suby.cview(), sw.subz.cview(),
                                         sw.subsctx.cview(), sw.subscty.cview(), sw.subsctz.cview(),
                                         sw.bx.cview(), sw.by.cview(), sw.bz.cview());
    }
}

void jmk2_sundir_main02(int log_unit, int nx, int ny, int nz, int nfx, int nfy, int nk,
                        const std::array<int, 3>& isign, const std::array<double, 3>& sundir,
                        View<const double, 1> rdx, View<const double, 1> rdy,
                        View<const double, 1> dz, View<const double, 3> vfrac,
                        View<const double, 3> fx, View<const double, 3> fy,
                        View<const double, 3> fz, View<double, 3> outx, View<double, 3> outy,
                        View<double, 2> outz) {
    // An empty block or fewer refined strips than cells would divide by zero below.
    const int e = nx >= 1 ? nfx / nx : 0;
    // e comes from x alone, so y must divide by the same factor. Example: nx 4 and nfx 8 give e =
    // 2, and ny 3 then needs nfy 6.
    if (e < 1 || nfx != e * nx || nfy != e * ny) {
        jmk_program_stop_plain(log_unit, {"### program error -1- (jmk2_sundir_main02)"});
    }
    Array<double, 1> dx({Extent{1, nx}}, 0.0), dy({Extent{1, ny}}, 0.0);
    for (int ri = 1; ri <= nfx; ++ri) {
        // Refined widths are summed per whole cell. With e = 2, strips 1 and 2 form cell 1 and
        // strips 3 and 4 form cell 2.
        dx((ri - 1) / e + 1) += rdx(ri);
    }
    for (int rj = 1; rj <= nfy; ++rj) {
        dy((rj - 1) / e + 1) += rdy(rj);
    }
    // Every face but the entry faces of the sun-side boundary is marked to be computed by the
    // sweep, which fills only faces holding a negative value.
    const auto faces = sundir_face_extents(nx, ny, nz);
    Array<double, 3> bx(faces, -1.0), by(faces, -1.0), bz(faces, -1.0);
    const std::array<Extent, 4> cells{faces[0], faces[1], faces[2], Extent{1, 2}};
    Array<double, 4> sctx(cells, 0.0), scty(cells, 0.0), sctz(cells, 0.0);
    // The sun-side plane is index 0 for a sign ≥ 0 and the last plane for a negative one. Its
    // faces get their whole projected area, just as the strips of main01 add up to.
    const int i0 = isign[0] < 0 ? nx : 0;
    const int j0 = isign[1] < 0 ? ny : 0;
    const int k0 = isign[2] < 0 ? nz : 0;
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            bx(i0, j, k) = dy(j) * std::abs(sundir[0]) * dz(k);
        }
        for (int i = 1; i <= nx; ++i) {
            by(i, j0, k) = dx(i) * dz(k) * std::abs(sundir[1]);
        }
    }
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            bz(i, j, k0) = dx(i) * dy(j) * std::abs(sundir[2]);
        }
    }
    SundirFractions frac;
    // The fractions are sized for one sub-column per cell and no items.
    frac.resize(nx, ny, nz, 1, 0);
    jmk_sundir_pathlen(nx, ny, nz, sundir, dx.cview(), dy.cview(), dz, vfrac, frac.pfrac.view());
    const int cap = std::min({nz * nx, ny * nz, nx * ny});
    jmk_sundir_flux(log_unit, nx, ny, nz, cap, isign, fx, fy, fz, frac.pfrac.cview(),
                    frac.pscat.cview(), bx.view(), by.view(), bz.view(), sctx.view(), scty.view(),
                    sctz.view());

    // The outputs are cleared first, so their index-0 entries, which the loops below never write,
    // hold zero.
    std::fill(outx.flat().begin(), outx.flat().end(), 0.0);
    std::fill(outy.flat().begin(), outy.flat().end(), 0.0);
    std::fill(outz.flat().begin(), outz.flat().end(), 0.0);
    for (int k = 1; k <= nk; ++k) {
        for (int rj = 1; rj <= nfy; ++rj) {
            const int j = (rj - 1) / e + 1;
            // Each refined strip takes 1/e of its cell's boundary face. Example: bx(0,3,k) = 1.2
            // with e = 2 gives 0.6 to strips 5 and 6.
            outx(rj, k, 1) = bx(0, j, k) / e;
            outx(rj, k, 2) = bx(nx, j, k) / e;
        }
        for (int ri = 1; ri <= nfx; ++ri) {
            const int i = (ri - 1) / e + 1;
            outy(ri, k, 1) = by(i, 0, k) / e;
            outy(ri, k, 2) = by(i, ny, k) / e;
        }
    }
    for (int rj = 1; rj <= nfy; ++rj) {
        for (int ri = 1; ri <= nfx; ++ri) {
            // Top values are read at face level nk and split evenly over e·e refined columns.
            outz(ri, rj) = bz((ri - 1) / e + 1, (rj - 1) / e + 1, nk) / (e * e);
        }
    }
}

} // namespace ut
