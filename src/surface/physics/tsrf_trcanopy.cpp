/*
 * Couples the surface patches to the grid canopy once per flow block. The tree patches become a
 * face table, which check01 compares with the canopy cells and check02 compares with the pairs'
 * geometry, until one call passes both. On every call, mkbndlst turns the table into pairs of
 * domain numbers, outer then inner. The patches' long-wave and diffuse short-wave are copied into
 * working columns, passed to jmk2_cal_radflux and then jmk2_cal_canopy, and handed back as the
 * tree patches' outputs. TrCanopyState carries the pass flag and the ray between calls.
 */
#include "surface/physics/tsrf_trcanopy.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/grid/jmk2_cal_canopy.hpp"
#include "canopy/grid/jmk2_cal_radflux.hpp"
#include "common/listout.hpp"
#include "surface/physics/tsrf_tree_faces.hpp"

#include <algorithm>
#include <vector>

namespace ut {

namespace {

// The canopy grid: cells nx x ny x nz, ghost widths g (below 1: a direction of reduced
// dimension).
struct CanopyGrid {
    int nx, ny, nz;
    std::array<int, 3> g;
};

void report(int msg, const char* what, const char* label, const std::vector<int>& values) {
    list_write(msg, "### error : data error");
    list_write(msg, what);
    list_write(msg, label, values);
    list_write(msg, "(check01)");
}

// The tree patches lie exactly on the faces between canopy cells and cells without canopy,
// each with the code of its side, and nowhere across a direction of reduced dimension.
bool check01(const jmk_module_data::JmkData& jmk, const Array<int, 2>& table, int npatch,
             const CanopyGrid& cg) {
    const int msg = jmk.jmk_msgunit;
    const int nx = cg.nx, ny = cg.ny, nz = cg.nz;
    // The bounds 0..n+1 let the face loop read the neighbour past the grid; those cells stay 0, as
    // if without canopy.
    Array<int, 3> occ({Extent{0, nx + 1}, Extent{0, ny + 1}, Extent{0, nz + 1}}, 0);
    for (int n = 1; n <= jmk.njmk; ++n) {
        const int i = jmk.jmk_cell(1, n), j = jmk.jmk_cell(2, n), k = jmk.jmk_cell(3, n);
        if (i < 1 || i > nx || j < 1 || j > ny || k < 1 || k > nz) {
            report(msg, "LAD data is out of range", "i,j,k=", {i, j, k});
            return false;
        }
        occ(i, j, k) = 1;
    }
    // Entry (i, j, k, a) is the face between cell (i, j, k) and its upper neighbour along axis a,
    // for positions 0..n.
    Array<int, 4> code({Extent{0, nx}, Extent{0, ny}, Extent{0, nz}, Extent{1, 3}}, 0);
    for (int m = 1; m <= npatch; ++m) {
        const int i = table(1, m), j = table(2, m), k = table(3, m), f = table(4, m);
        if (f < 1) {
            continue;
        }
        if (i < 1 || i > nx || j < 1 || j > ny || k < 1 || k > nz) {
            report(msg, "TreePatch data is out of range", "i,j,k,bcd=", {i, j, k, f});
            return false;
        }
        // (f + 1) / 2 maps codes 1,2 to axis 1, codes 3,4 to axis 2 and codes 5,6 to axis 3; two
        // tree patches on one face leave the later code.
        code(i, j, k, (f + 1) / 2) = f;
    }
    // Every face is visited, the grid's bounds included, so a missing tree patch fails just as a
    // wrong one does.
    for (int k = 0; k <= nz; ++k) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                const int upper[3] = {occ(i + 1, j, k), occ(i, j + 1, k), occ(i, j, k + 1)};
                for (int a = 1; a <= 3; ++a) {
                    const int f = code(i, j, k, a);
                    if (cg.g[static_cast<std::size_t>(a - 1)] < 1) {
                        if (f != 0) {
                            report(msg, "TreePatch data is defined in reduced dimension",
                                   "i,j,k,dir=", {i, j, k, a});
                            return false;
                        }
                    } else if (f != demanded_face_code(occ(i, j, k), upper[a - 1], 2 * a - 1)) {
                        report(msg, "TreePatch data is invalid", "i,j,k,dir=", {i, j, k, a});
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// The boundary pairs (2, npatch) of the tree patches: the domain cells outside and inside each
// face; (0, 0) for the other patches.
void mkbndlst(const jmk_module_data::JmkData& jmk, const Array<int, 2>& table, int npatch,
              const CanopyGrid& cg, Array<int, 2>& pairs) {
    // Ghost widths below 1 add no layer, so a reduced direction keeps only the cells 1..n.
    const int gx = std::max(cg.g[0], 0), gy = std::max(cg.g[1], 0), gz = std::max(cg.g[2], 0);
    const std::array<Extent, 3> box{Extent{1 - gx, cg.nx + gx}, Extent{1 - gy, cg.ny + gy},
                                    Extent{1 - gz, cg.nz + gz}};
    // dom holds the number n of the domain cell at each position of the box, and 0 where there is
    // none.
    Array<int, 3> dom(box, 0);
    const auto in_box = [&](int i, int j, int k) {
        return i >= box[0].lo && i <= box[0].hi && j >= box[1].lo && j <= box[1].hi &&
               k >= box[2].lo && k <= box[2].hi;
    };
    for (int n = 1; n <= jmk.njmkdm; ++n) {
        const int i = jmk.jmk_bface(1, n), j = jmk.jmk_bface(2, n), k = jmk.jmk_bface(3, n);
        if (in_box(i, j, k)) {
            dom(i, j, k) = n;
        }
    }
    // Later calls do not check the tree patches again: a cell beyond the grid counts as no
    // domain cell rather than being read outside the field.
    const auto cell_number = [&](int i, int j, int k) {
        return in_box(i, j, k) ? dom(i, j, k) : 0;
    };
    pairs.fill(0);
    bool missing = false;
    for (int m = 1; m <= npatch; ++m) {
        const int f = table(4, m);
        if (f < 1) {
            continue;
        }
        const int i = table(1, m), j = table(2, m), k = table(3, m);
        const int a = (f + 1) / 2;
        // lower is the cell at the face's position; upper is its neighbour one step up the face's
        // axis.
        const int lower = cell_number(i, j, k);
        const int upper =
            cell_number(i + (a == 1 ? 1 : 0), j + (a == 2 ? 1 : 0), k + (a == 3 ? 1 : 0));
        // An odd code, which is demanded where the lower cell has no canopy, puts the lower cell
        // outside; an even code swaps the two.
        const bool low_face = f % 2 == 1;
        pairs(1, m) = low_face ? lower : upper;
        pairs(2, m) = low_face ? upper : lower;
        // The scan goes on past a tree patch that has no outer domain cell; a single stop follows
        // once all patches are done.
        missing = missing || pairs(1, m) < 1;
    }
    if (missing) {
        jmk_program_stop_plain(jmk.jmk_msgunit,
                               {"### program error -1- (tsrf_trcanopy)(mkbndlst)"});
    }
}

// Every pair names a canopy cell inside, and the two cells of a pair are face neighbours.
bool check02(const jmk_module_data::JmkData& jmk, const Array<int, 2>& pairs, int npatch) {
    // Faults from all patches are gathered into one report; a row without an outer cell is no tree
    // patch, since mkbndlst stops on such tree patches.
    bool bad = false;
    for (int m = 1; m <= npatch; ++m) {
        const int outer = pairs(1, m), inner = pairs(2, m);
        if (outer < 1) {
            continue;
        }
        if (inner < 1) {
            bad = true;
            continue;
        }
        // The two cells must differ on exactly one axis.
        int differ = 0;
        for (int a = 1; a <= 3; ++a) {
            differ += jmk.jmk_bface(a, outer) != jmk.jmk_bface(a, inner) ? 1 : 0;
        }
        bad = bad || differ != 1;
    }
    if (bad) {
        const int msg = jmk.jmk_msgunit;
        list_write(msg, "### error : data error");
        list_write(msg, "TreePatch data & LAD data not consistent");
        list_write(msg, "(check02)");
    }
    return !bad;
}

} // namespace

void tsrf_trcanopy(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, TrCanopyState& state,
                   const ProcessData& pd, int mx, int my, int gx, int gy, int gz,
                   const std::array<double, 3>& sun, double dn, const TrCanopyPatches& patches,
                   View<const double, 1> lw, View<const double, 1> sd, View<double, 1> lwout,
                   View<double, 1> sdout, int& ierr) {
    // Cleared first, so with the canopy off the call returns 0 and leaves the outputs alone.
    ierr = 0;
    const jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const int msg = jmk.jmk_msgunit;
    const int npatch = patches.npatch;
    const CanopyGrid cg{jmu.NDIV * mx, jmu.NDIV * my, jmu.jmk_nzgrid, {gx, gy, gz}};
    // fail returns void, so return fail() writes the label, sets ierr and leaves in one statement.
    const auto fail = [&] {
        list_write(msg, "(tsrf_trcanopy)");
        ierr = 1;
    };
    // Each tree patch's entry is its face's position: the lower of the two cells it separates.
    const Array<int, 2> table =
        tree_patch_faces(npatch, patches.cell, patches.type, patches.face, 0, -1);
    // Once state.passed is set, later calls skip both checks.
    if (!state.passed && !check01(jmk, table, npatch, cg)) {
        return fail();
    }
    // At least one column, so the arrays keep a valid extent when there are no patches.
    const int nrow = std::max(npatch, 1);
    Array<int, 2> pairs({Extent{1, 2}, Extent{1, nrow}}, 0);
    mkbndlst(jmk, table, npatch, cg, pairs);
    if (!state.passed && !check02(jmk, pairs, npatch)) {
        return fail();
    }
    state.passed = true;
    state.ray = {-sun[0], -sun[1], -sun[2]};
    // These are working copies, because jmk2_cal_canopy receives them as writable views while lw
    // and sd are const.
    Array<double, 1> lwc({Extent{1, nrow}}, 0.0), sdc({Extent{1, nrow}}, 0.0);
    for (int m = 1; m <= npatch; ++m) {
        lwc(m) = lw(m);
        sdc(m) = sd(m);
    }
    const View<const double, 1> dx = jmu.jmk_sdx.cview(), dy = jmu.jmk_sdy.cview(),
                                dz = jmu.jmk_gdz.cview();
    jmk2_cal_radflux(cnp, jmu, pd, BlockExtents{cg.nx, cg.ny, cg.nz, gx, gy, gz}, state.ray, dx, dy,
                     dz, npatch, dn, pairs.cview(), lwc.cview(), sdc.cview(), ierr);
    if (ierr != 0) {
        return fail();
    }
    jmk2_cal_canopy(cnp, jmu, pd, BlockExtents{cg.nx, cg.ny, cg.nz, gx, gy, gz}, dx, dy, dz, npatch,
                    pairs.cview(), lwc.view(), sdc.view(), ierr);
    if (ierr != 0) {
        return fail();
    }
    // Only tree patches receive results; other rows of lwout and sdout keep their values.
    for (int m = 1; m <= npatch; ++m) {
        if (table(4, m) > 0) {
            lwout(m) = lwc(m);
            sdout(m) = sdc(m);
        }
    }
}

} // namespace ut
