#include "surface/physics/tsrf_sundir.hpp"

#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/core/refined_cell.hpp"
#include "canopy/grid/jmk2_sundir.hpp"
#include "canopy/grid/jmk_sundir_trace.hpp"
#include "common/listout.hpp"
#include "surface/physics/tsrf_tree_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ut {

namespace {

constexpr int tree_patch = 2;

bool inside(int i, int j, int k, int nx, int ny, int nz) {
    return i >= 1 && i <= nx && j >= 1 && j <= ny && k >= 1 && k <= nz;
}

// Canopy cells and covered sub-cells inside the refined block nx x ny x nz.
bool check01(const jmk_module_data::JmkData& jmk, const Array<int, 2>& table, int npatch, int nx,
             int ny, int nz) {
    const int msg = jmk.jmk_msgunit;
    for (int n = 1; n <= jmk.njmk; ++n) {
        const int i = jmk.jmk_cell(1, n), j = jmk.jmk_cell(2, n), k = jmk.jmk_cell(3, n);
        if (!inside(i, j, k, nx, ny, nz)) {
            list_write(msg, "### error : data error");
            list_write(msg, "LAD data is out of range");
            list_write(msg, "i,j,k=", i, j, k);
            list_write(msg, "(check01)");
            return false;
        }
    }
    for (int m = 1; m <= npatch; ++m) {
        if (table(4, m) > 0 && !inside(table(1, m), table(2, m), table(3, m), nx, ny, nz)) {
            list_write(msg, "### error : data error");
            list_write(msg, "TreePatch data is out of range");
            list_write(msg, "i,j,k,bcd=", table(1, m), table(2, m), table(3, m), table(4, m));
            list_write(msg, "(check01)");
            return false;
        }
    }
    return true;
}

void report_invalid(int msg, const char* which, int i, int j, int k, int dir) {
    list_write(msg, "### error : data error");
    list_write(msg, which);
    list_write(msg, "i,j,k,dir=", i, j, k, dir);
    list_write(msg, "(check02)");
}

// Every sub-cell face between a canopy sub-cell and one without canopy, the faces on the edge
// of a flow cell with canopy included, carries exactly one tree patch of the matching code, and
// no tree patch lies elsewhere. `item` numbers the flow cells with canopy (0:mx, 0:my, 0:mz).
bool check02(const jmk_module_data::JmkData& jmk, const Array<int, 2>& table, int npatch,
             const Array<int, 3>& item, int mx, int my, int mz, int ncell, int nd) {
    const int msg = jmk.jmk_msgunit;
    Array<int, 3> num({Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1}}, 0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                num(i, j, k) = item(i, j, k);
            }
        }
    }
    // Sub-cell occupancy of every numbered cell with a border copied from its neighbours:
    // (a, b, l, c), a, b = 0..nd+1 across x and y, l = 0 the level below, 2 the level above.
    Array<int, 4> occ({Extent{0, nd + 1}, Extent{0, nd + 1}, Extent{0, 2}, Extent{1, ncell}}, 0);
    for (int n = 1; n <= jmk.njmk; ++n) {
        const RefinedCell r =
            refined_cell(jmk.jmk_cell(1, n), jmk.jmk_cell(2, n), jmk.jmk_cell(3, n), nd);
        occ(r.m1, r.m2, 1, num(r.i, r.j, r.k)) = 1;
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const int c = num(i, j, k);
                if (c < 1) {
                    continue;
                }
                for (int b = 1; b <= nd; ++b) {
                    if (const int w = num(i - 1, j, k); w > 0) {
                        occ(0, b, 1, c) = occ(nd, b, 1, w);
                    }
                    if (const int e = num(i + 1, j, k); e > 0) {
                        occ(nd + 1, b, 1, c) = occ(1, b, 1, e);
                    }
                }
                for (int a = 1; a <= nd; ++a) {
                    if (const int s = num(i, j - 1, k); s > 0) {
                        occ(a, 0, 1, c) = occ(a, nd, 1, s);
                    }
                    if (const int n = num(i, j + 1, k); n > 0) {
                        occ(a, nd + 1, 1, c) = occ(a, 1, 1, n);
                    }
                }
                for (int b = 1; b <= nd; ++b) {
                    for (int a = 1; a <= nd; ++a) {
                        if (const int d = num(i, j, k - 1); d > 0) {
                            occ(a, b, 0, c) = occ(a, b, 1, d);
                        }
                        if (const int u = num(i, j, k + 1); u > 0) {
                            occ(a, b, 2, c) = occ(a, b, 1, u);
                        }
                    }
                }
            }
        }
    }
    // The face codes the tree patches record.
    Array<int, 3> fx({Extent{0, nd}, Extent{1, nd}, Extent{1, ncell}}, 0);
    Array<int, 3> fy({Extent{1, nd}, Extent{0, nd}, Extent{1, ncell}}, 0);
    Array<int, 4> fz({Extent{1, nd}, Extent{1, nd}, Extent{0, 1}, Extent{1, ncell}}, 0);
    for (int m = 1; m <= npatch; ++m) {
        const int f = table(4, m);
        if (f < 1) {
            continue;
        }
        const RefinedCell r = refined_cell(table(1, m), table(2, m), table(3, m), nd);
        const int a = r.m1, b = r.m2;
        const int c = num(r.i, r.j, r.k);
        if (c < 1) {
            report_invalid(msg, "TreePatch data is invalid -1-", a, b, 1, f);
            return false;
        }
        const int o = f % 2;
        if (f <= 2) {
            fx(a - o, b, c) = f;
        } else if (f <= 4) {
            fy(a, b - o, c) = f;
        } else {
            fz(a, b, 1 - o, c) = f;
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const int c = num(i, j, k);
                if (c < 1) {
                    continue;
                }
                for (int b = 1; b <= nd; ++b) {
                    for (int a = 0; a <= nd; ++a) {
                        if (fx(a, b, c) !=
                            demanded_face_code(occ(a, b, 1, c), occ(a + 1, b, 1, c), 1)) {
                            report_invalid(msg, "TreePatch data is invalid -2-", a, b, 1, 1);
                            return false;
                        }
                    }
                }
                for (int b = 0; b <= nd; ++b) {
                    for (int a = 1; a <= nd; ++a) {
                        if (fy(a, b, c) !=
                            demanded_face_code(occ(a, b, 1, c), occ(a, b + 1, 1, c), 3)) {
                            report_invalid(msg, "TreePatch data is invalid -2-", a, b, 1, 2);
                            return false;
                        }
                    }
                }
                for (int l = 0; l <= 1; ++l) {
                    for (int b = 1; b <= nd; ++b) {
                        for (int a = 1; a <= nd; ++a) {
                            if (fz(a, b, l, c) !=
                                demanded_face_code(occ(a, b, l, c), occ(a, b, l + 1, c), 5)) {
                                report_invalid(msg, "TreePatch data is invalid -2-", a, b, l, 3);
                                return false;
                            }
                        }
                    }
                }
            }
        }
    }
    return true;
}

// A copy of a flow-grid fraction over (0:mx, 0:my, 0:mz); index 0 of a direction without
// ghost cells stays open (1.0).
Array<double, 3> fraction_copy(View<const double, 3> g, const SundirFlowGrid& fg) {
    Array<double, 3> copy(sundir_face_extents(fg.mx, fg.my, fg.mz), 1.0);
    const int i0 = fg.ngx > 0 ? 0 : 1, j0 = fg.ngy > 0 ? 0 : 1, k0 = fg.ngz > 0 ? 0 : 1;
    for (int k = k0; k <= fg.mz; ++k) {
        for (int j = j0; j <= fg.my; ++j) {
            for (int i = i0; i <= fg.mx; ++i) {
                copy(i, j, k) = g(i, j, k);
            }
        }
    }
    return copy;
}

// Traces the beam of both bands and keeps it in the sun-direction buffers; false after a
// failed check.
bool rebuild(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, const SundirFlowGrid& fg,
             const std::array<double, 3>& ray, const SundirPatches& p) {
    const jmk_module_data::JmkData& jmk = cnp.data;
    const int nd = jmu.NDIV;
    // Each tree patch's entry is the canopy sub-cell it covers: its cell moved back across the
    // face.
    const Array<int, 2> table = tree_patch_faces(p.npatch, p.cell, p.type, p.face, 1, -1);
    if (!check01(jmk, table, p.npatch, nd * fg.mx, nd * fg.my, fg.mz)) {
        return false;
    }
    Array<int, 3> item(sundir_face_extents(fg.mx, fg.my, fg.mz), 0);
    const int ncell = std::max(jmk2_sundir_items(jmk, nd, fg.mx, fg.my, fg.mz, item), 1);
    if (!check02(jmk, table, p.npatch, item, fg.mx, fg.my, fg.mz, ncell, nd)) {
        return false;
    }
    const std::array<int, 3> isign{ray[0] >= 0.0 ? 1 : -1, ray[1] >= 0.0 ? 1 : -1,
                                   ray[2] >= 0.0 ? 1 : -1};
    const Array<double, 3> gmc = fraction_copy(fg.gmc, fg);
    const Array<double, 3> gmx = fraction_copy(fg.gmx, fg);
    const Array<double, 3> gmy = fraction_copy(fg.gmy, fg);
    const Array<double, 3> gmz = fraction_copy(fg.gmz, fg);
    jmk2_sundir_main01(cnp, jmu, fg.mx, fg.my, fg.mz, isign, ray, jmu.jmk_gdx.cview(),
                       jmu.jmk_gdy.cview(), jmu.jmk_gdz.cview(), gmc.cview(), gmx.cview(),
                       gmy.cview(), gmz.cview(), p.npatch, table.cview(), p.weight);
    return true;
}

} // namespace

void tsrf_sundir(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, double step, int counter,
                 const SundirFlowGrid& grid, const std::array<double, 3>& sun, double dn,
                 const SundirPatches& patches, View<double, 1> direct, View<double, 3> beam,
                 int& ierr) {
    ierr = 0;
    const jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const int mx = grid.mx, my = grid.my, mz = grid.mz;
    if (sun[2] < 1e-20 || dn < 1e-20) {
        tsrf_module_jumoku::alloc_sundir(jmu, jmk, mx, my, mz);
        return;
    }
    const std::array<double, 3> ray{-sun[0], -sun[1], -sun[2]};
    // A period of 0 (a step value below one half) has no multiples: every call rebuilds then,
    // where the remainder would divide by zero.
    const long period = std::abs(std::lround(step) * static_cast<long>(jmu.NSKIP_SUNDIR));
    if (period == 0 || counter % period == 0) {
        if (!rebuild(cnp, jmu, grid, ray, patches)) {
            list_write(jmk.jmk_msgunit, "(tsrf_sundir)");
            ierr = 1;
            return;
        }
    }

    // Without a rebuild for this block (a first sunny call between rebuilds) the buffers are
    // made empty here, so the beam is zero rather than read outside them.
    const auto& gx = jmu.jmk_gbeamx;
    if (gx.size() == 0 || gx.ubound(0) != mx || gx.ubound(1) != my || gx.ubound(2) != mz) {
        tsrf_module_jumoku::alloc_sundir(jmu, jmk, mx, my, mz);
    }

    const View<const double, 1> dx = jmu.jmk_gdx.cview(), dy = jmu.jmk_gdy.cview(),
                                dz = jmu.jmk_gdz.cview();
    const double rx = std::abs(ray[0]), ry = std::abs(ray[1]), rz = std::abs(ray[2]);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                beam(i, j, k) = 0.0;
            }
        }
    }
    const auto& fx = jmu.jmk_gbeamx;
    const auto& fy = jmu.jmk_gbeamy;
    const auto& fz = jmu.jmk_gbeamz;
    for (int b = 1; b <= 2; ++b) {
        const double w =
            b == 1 ? jmk_module_radiat::jmk_sunshare : 1.0 - jmk_module_radiat::jmk_sunshare;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    // The beam crossing the cell's six faces over twice its cross-section seen
                    // along the beam: an unshaded cell gets the band's share of dn.
                    const double through = fx(i - 1, j, k, b) + fx(i, j, k, b) +
                                           fy(i, j - 1, k, b) + fy(i, j, k, b) +
                                           fz(i, j, k - 1, b) + fz(i, j, k, b);
                    const double section =
                        dx(i) * dy(j) * rz + dx(i) * dz(k) * ry + dy(j) * dz(k) * rx;
                    beam(i, j, k) += 0.5 * w * dn * through / section;
                }
            }
        }
    }
    for (int m = 1; m <= patches.npatch; ++m) {
        if (patches.type(m) == tree_patch) {
            continue;
        }
        const double cosine = sun[0] * patches.normal(1, m) + sun[1] * patches.normal(2, m) +
                              sun[2] * patches.normal(3, m);
        const double v = std::max(0.0, cosine) *
                         beam(patches.cell(1, m), patches.cell(2, m), patches.cell(3, m));
        direct(m) = std::max(direct(m), v);
    }
}

} // namespace ut
