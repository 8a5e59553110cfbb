/*
 * Builds the integer face masks in two passes. mkslits closes the faces that lie on or inside
 * boundary-region boxes, using padded flag arrays, then copies the interior faces into masks
 * freshly allocated over the extended grid and fills their ghost faces. mkslit1, which needs the
 * masks from mkslits, then zeroes further interior faces whose open-area fraction is below a
 * tolerance and fills the ghosts again. Both passes share fill_ghost_faces, which takes the masks
 * through real work fields for the staggered ghost routine, and list_masks for debug output.
 */
#include "geometry/k3d_module_slits.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace ut::k3d_module_slits {

namespace {

// Fills the ghost faces of the three masks through the staggered ghost routine with its sign
// switch 0 (plain mirror or periodic copies, no sign change): the masks go through real work
// fields and come back rounded to the nearest integer.
void fill_ghost_faces(BlockExtents blk, const BoundaryTable& tb, const ProcessData& pd,
                      const k3d_module_indcmm::ExchangeBoxes& indcmm, SlitsData& slits) {
    // The work fields use the same extended box as the masks, so the flat sequences line up
    // element for element in the transforms below.
    const auto box = blk.extended_box();
    Array<double, 3> rx(box, 0.0);
    Array<double, 3> ry(box, 0.0);
    Array<double, 3> rz(box, 0.0);
    const auto to_real = [](const Array<int, 3>& m, Array<double, 3>& r) {
        std::transform(m.flat().begin(), m.flat().end(), r.flat().begin(),
                       [](int v) { return static_cast<double>(v); });
    };
    const auto to_int = [](const Array<double, 3>& r, Array<int, 3>& m) {
        // Rounding to the nearest integer turns a mirrored 1.0 or 0.0 back into exactly 1 or 0,
        // even after small floating-point drift.
        std::transform(r.flat().begin(), r.flat().end(), m.flat().begin(),
                       [](double v) { return static_cast<int>(std::lround(v)); });
    };
    to_real(slits.islt, rx);
    to_real(slits.jslt, ry);
    to_real(slits.kslt, rz);
    k3d_bcg_velstg(blk, 0, rx.view(), ry.view(), rz.view(), tb.bcdom, pd, indcmm);
    to_int(rx, slits.islt);
    to_int(ry, slits.jslt);
    to_int(rz, slits.kslt);
}

// The three masks under the labels of the routine that built them (first debug switch).
void list_masks(DebugSwitches dbg, BlockExtents blk, const SlitsData& slits,
                const std::array<const char*, 3>& labels) {
    if (dbg.on(1)) {
        prt_array_int(dbg.at(), labels[0], blk, slits.islt.cview());
        prt_array_int(dbg.at(), labels[1], blk, slits.jslt.cview());
        prt_array_int(dbg.at(), labels[2], blk, slits.kslt.cview());
    }
}

} // namespace

void mkslits(int iunmsg, BlockExtents blk, const BoundaryTable& tb, const ProcessData& pd,
             const k3d_module_indcmm::ExchangeBoxes& indcmm, SlitsData& slits, DebugSwitches dbg,
             int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Face flags over faces and cells 0..m+1 of every direction, with one face more below:
    // the box of a region of a block may start at face -1.
    const std::array<Extent, 3> flag_box{Extent{-1, mx + 1}, Extent{-1, my + 1},
                                         Extent{-1, mz + 1}};
    Array<int, 3> fx(flag_box, 1);
    Array<int, 3> fy(flag_box, 1);
    Array<int, 3> fz(flag_box, 1);
    // Each region row holds face indices i1..i2, j1..j2, k1..k2. For example, i1 = i2 = 3, j1 = 0,
    // j2 = 2, k1 = 0, k2 = 1 is a plane region: it closes fx(3,1,1) and fx(3,2,1) only, because
    // the y and z tests below need i1 < i2.
    for (int n = 1; n <= tb.nbnd; ++n) {
        const int i1 = tb.indbnd(1, n);
        const int i2 = tb.indbnd(2, n);
        const int j1 = tb.indbnd(3, n);
        const int j2 = tb.indbnd(4, n);
        const int k1 = tb.indbnd(5, n);
        const int k2 = tb.indbnd(6, n);
        if (k1 < k2 && j1 < j2 && i1 <= i2) {
            for (int k = k1 + 1; k <= k2; ++k) {
                for (int j = j1 + 1; j <= j2; ++j) {
                    for (int i = i1; i <= i2; ++i) {
                        fx(i, j, k) = 0;
                    }
                }
            }
        }
        // Same rule for y faces: j1..j2 are faces, while i and k run over the cells inside the
        // box.
        if (k1 < k2 && j1 <= j2 && i1 < i2) {
            for (int k = k1 + 1; k <= k2; ++k) {
                for (int j = j1; j <= j2; ++j) {
                    for (int i = i1 + 1; i <= i2; ++i) {
                        fy(i, j, k) = 0;
                    }
                }
            }
        }
        // Same rule for z faces; k1 <= k2 lets a horizontal plane region close its own layer of z
        // faces.
        if (k1 <= k2 && j1 < j2 && i1 < i2) {
            for (int k = k1; k <= k2; ++k) {
                for (int j = j1 + 1; j <= j2; ++j) {
                    for (int i = i1 + 1; i <= i2; ++i) {
                        fz(i, j, k) = 0;
                    }
                }
            }
        }
    }

    const auto box = blk.extended_box();
    // Every entry starts at 1. Only interior faces are overwritten from the flags below; the ghost
    // entries are left for fill_ghost_faces.
    try {
        slits.islt.resize(box, 1);
        slits.jslt.resize(box, 1);
        slits.kslt.resize(box, 1);
    } catch (const std::bad_alloc&) {
        list_write(iunmsg, "### error : allocation failed");
        list_write(iunmsg, "(k3d_module_slits)(mkslits)");
        ierr = 1;
        return;
    }
    // ierr is cleared only once the masks exist, so a failed allocation returns with ierr = 1 and
    // the masks unfinished.
    ierr = 0;

    // A direction with a single cell stores no face 0.
    const int i0 = ngx > 0 ? 0 : 1;
    const int j0 = ngy > 0 ? 0 : 1;
    const int k0 = ngz > 0 ? 0 : 1;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            // Face 0 is the lower domain face. The flag box starts at -1, so index 0 is always
            // inside it.
            for (int i = i0; i <= mx; ++i) {
                slits.islt(i, j, k) = fx(i, j, k);
            }
        }
        for (int j = j0; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                slits.jslt(i, j, k) = fy(i, j, k);
            }
        }
    }
    for (int k = k0; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                slits.kslt(i, j, k) = fz(i, j, k);
            }
        }
    }
    // The ghost faces are filled from the finished interior masks, so this call has to follow both
    // copy loops.
    fill_ghost_faces(blk, tb, pd, indcmm, slits);
    list_masks(dbg, blk, slits, {"islt/k3d_bc_makslt", "jslt/k3d_bc_makslt", "kslt/k3d_bc_makslt"});
}

void mkslit1(BlockExtents blk, View<const double, 3> gmx, View<const double, 3> gmy,
             View<const double, 3> gmz, double tolerance, const BoundaryTable& tb,
             const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
             SlitsData& slits, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int i0 = ngx > 0 ? 0 : 1;
    const int j0 = ngy > 0 ? 0 : 1;
    const int k0 = ngz > 0 ? 0 : 1;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = i0; i <= mx; ++i) {
                // The test is strict: with tolerance 0.05, a face with gmx exactly 0.05 stays
                // open. A face is only ever set to 0 here, so faces closed by mkslits stay closed.
                if (gmx(i, j, k) < tolerance) {
                    slits.islt(i, j, k) = 0;
                }
            }
        }
        for (int j = j0; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (gmy(i, j, k) < tolerance) {
                    slits.jslt(i, j, k) = 0;
                }
            }
        }
    }
    for (int k = k0; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (gmz(i, j, k) < tolerance) {
                    slits.kslt(i, j, k) = 0;
                }
            }
        }
    }
    // The ghost faces are filled again so that they reflect the faces just closed in the interior.
    fill_ghost_faces(blk, tb, pd, indcmm, slits);
    list_masks(dbg, blk, slits, {"islt/mkslit1", "jslt/mkslit1", "kslt/mkslit1"});
}

} // namespace ut::k3d_module_slits
