/*
 * Carries the pressure flag of the boundary regions into the momentum predictor and the
 * pressure-correction matrix. Every kernel walks the regions in table order and, per region, the
 * x, y then z faces (a direction only when it has ghost layers), skipping face positions outside
 * the extended grid and visiting each cell across a face. k3d_bcr_prsgrad and kkk_bc_grdprs keep
 * the same filter and the same order for the ip 3 entries, so the npfx counted by the first is the
 * capacity of the list the second gathers into and scatters from. k3d_bcr_prsmat writes
 * coefficients and marks first and then sums the marks per interior cell.
 */
#include "boundary/k3d_bcr_fixprs.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>

namespace ut {

void k3d_bcr_prsgrad(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 3> pr,
                     View<const double, 4> body_force, View<double, 4> face_term, int& npfx,
                     const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Reset on entry, so npfx counts only this call's entries; it stays 0 when the table has no
    // regions.
    npfx = 0;
    if (tb.nbnd < 1) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        // Only ip 3 counts and sets a gradient; every other flag zeroes the face term, and at a
        // face shared by two regions the later one decides.
        const bool fixed_pressure = tb.kndbnd(1, b) == 3;
        const double pbnd = tb.pbnd(b);
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            const View<double, 3> term = component(face_term, d);
            const View<const double, 3> force = component(body_force, d);
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                if (!face_position_inside(rf, box)) {
                    return;
                }
                // Negative pressure gradient over the half cell between the region face, which
                // holds pbnd, and the centre of the fluid cell.
                const double two_s = 2.0 * rf.side;
                // Worked example: pbnd 100, pr(P) 90, fluid above the face (side +1, two_s 2),
                // w(P) 0.5 gives (100 - 90) * 2 / 0.5 = 40, plus the body force of P.
                const double width = grid[a](rf.cell, 3);
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    const auto at = with_index(p, a, rf.face);
                    double& value = term(at[0], at[1], at[2]);
                    if (fixed_pressure) {
                        value =
                            (pbnd - pr(p[0], p[1], p[2])) * two_s / width + force(p[0], p[1], p[2]);
                        // One count per cell across a fixed-pressure face; kkk_bc_grdprs must
                        // reach the same total with its entry counter e.
                        ++npfx;
                    } else {
                        value = 0.0;
                    }
                });
            });
        }
    }
}

void kkk_bc_grdprs(int direction, BlockExtents blk, int capacity, View<double, 4> field,
                   View<double, 2> list, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (tb.nbnd < 1) {
        return;
    }
    // Any direction of 1 or more gathers; 0 or below scatters.
    const bool gather = direction >= 1;
    // The entries that fit: the capacity given, within the list that holds them.
    const int last_entry = std::min(capacity, list.ubound(1));
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const RegionIndexBox box = extended_index_box(blk);
    int e = 0;
    for (int b = 1; b <= tb.nbnd; ++b) {
        // The same ip 3 filter and walk as k3d_bcr_prsgrad's counted entries, which keeps e
        // aligned with npfx.
        if (tb.kndbnd(1, b) != 3) {
            continue;
        }
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            const View<double, 3> q = component(field, d);
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                if (!face_position_inside(rf, box)) {
                    return;
                }
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    ++e;
                    // Tested before the list is touched, so no element beyond last_entry is read
                    // or written.
                    if (e > last_entry) {
                        list_write(unit_stdout, "### program error -1- (kkk_bc_grdprs)");
                        stop_code(9999);
                    }
                    const auto at = with_index(p, a, rf.face);
                    // rf.next is the neighbour face along the pass direction; each entry moves the
                    // pair of values of the region face and that neighbour.
                    const auto nb = with_index(p, a, rf.next);
                    if (gather) {
                        list(1, e) = q(at[0], at[1], at[2]);
                        list(2, e) = q(nb[0], nb[1], nb[2]);
                    } else {
                        q(at[0], at[1], at[2]) = list(1, e);
                        q(nb[0], nb[1], nb[2]) = list(2, e);
                    }
                });
            });
        }
    }
}

void k3d_bcr_prsmat(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<double, 3> cx, View<double, 3> cy,
                    View<double, 3> cz, View<int, 3> count, View<int, 4> mark,
                    const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // All marks are cleared first, so a face no region reaches adds 0 to the counts below, also
    // when the table has no regions.
    const auto all_marks = mark.flat();
    std::fill(all_marks.begin(), all_marks.end(), 0);

    if (tb.nbnd >= 1) {
        const std::array<int, 3> ng{ngx, ngy, ngz};
        const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
        const std::array<View<double, 3>, 3> coef{cx, cy, cz};
        const RegionIndexBox cells = extended_index_box(blk);
        // The coefficient arrays hold the faces and cells 0..m+1 of each direction; a face
        // outside them (or, across a face, a cell outside the extended grid) is left out.
        RegionIndexBox faces;
        for (int a = 0; a < 3; ++a) {
            // The face box is the extended grid clipped to 0..m+1, the index range of the
            // coefficient arrays and of mark.
            faces.lo[a] = std::max(cells.lo[a], 0);
            faces.hi[a] = std::min(cells.hi[a], std::array<int, 3>{mx, my, mz}[a] + 1);
        }
        for (int b = 1; b <= tb.nbnd; ++b) {
            // Any flag other than 2 is treated as fixing the pressure: coefficient 2 / w(P) and
            // mark 1.
            const bool closed = tb.kndbnd(1, b) == 2;
            for (int d = 1; d <= 3; ++d) {
                const int a = d - 1;
                const View<double, 3> c = coef[a];
                const View<int, 3> m = component(mark, d);
                walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                    if (!faces.contains(a, rf.face) || !cells.contains(a, rf.cell)) {
                        return;
                    }
                    // 2 / w(P): the inverse distance from the fluid cell's centre to the face.
                    const double value = closed ? 0.0 : 2.0 / grid[a](rf.cell, 3);
                    // A later closed region on a shared face resets the mark to 0, so the face
                    // counts only when the last region in table order fixes it.
                    const int fixes = closed ? 0 : 1;
                    for_each_face_cell(rf, faces, [&](const std::array<int, 3>& p) {
                        const auto at = with_index(p, a, rf.face);
                        c(at[0], at[1], at[2]) = value;
                        m(at[0], at[1], at[2]) = fixes;
                    });
                });
            }
        }
    }

    const View<int, 3> mx_mark = component(mark, 1);
    const View<int, 3> my_mark = component(mark, 2);
    const View<int, 3> mz_mark = component(mark, 3);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Face f is the upper face of cell f, so cell i has x faces i-1 and i; a cell with
                // fixed-pressure faces below it in x and above it in z gets 2.
                count(i, j, k) = mx_mark(i - 1, j, k) + mx_mark(i, j, k) + my_mark(i, j - 1, k) +
                                 my_mark(i, j, k) + mz_mark(i, j, k - 1) + mz_mark(i, j, k);
            }
        }
    }
}

} // namespace ut
