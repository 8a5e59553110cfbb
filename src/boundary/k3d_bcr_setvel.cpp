/*
 * Imposes region boundary values on face momenta and on advective face velocities. k3d_bcr_setvel
 * first zeroes the normal momentum on symmetric domain faces. It then walks each region's faces
 * per direction, setting the face momentum either by a zero-gradient copy with an optional force
 * correction or from density times the region velocity, and it always copies the face factor from
 * the neighbour face. k3d_bcr_advvel snapshots vel into entry and rewrites vel on region faces
 * only from that snapshot. As a result, where regions share a face, the last region in table order
 * wins.
 */
#include "boundary/k3d_bcr_setvel.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Sets the normal momentum m to 0 on the domain face `face` of direction axis, over the
// interior cells of the two other directions.
void zero_domain_face(View<double, 3> m, int axis, int face, const std::array<int, 3>& count) {
    // Across the face, only interior cells 1..count are set, not ghost cells. For example, count
    // (10,8,6), axis 0 and face 10 cover j 1..8 and k 1..6 at i = 10.
    std::array<int, 3> lo{1, 1, 1};
    std::array<int, 3> hi = count;
    lo[axis] = face;
    hi[axis] = face;
    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                m(i, j, k) = 0.0;
            }
        }
    }
}

} // namespace

void k3d_bcr_setvel(BlockExtents blk, View<const double, 4> g, View<double, 4> f,
                    View<const double, 3> r, View<double, 3> ru, View<double, 3> rv,
                    View<double, 3> rw, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> count{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<double, 3>, 3> momentum{ru, rv, rw};

    // Symmetric domain faces: no flow through them.
    for (int a = 0; a < 3; ++a) {
        if (ng[a] <= 0) {
            continue;
        }
        // bcdom holds two codes per axis: index 2a is the lower domain face (face 0) and 2a+1 is
        // the upper face (face count[a]).
        if (tb.bcdom[2 * a] == 2) {
            zero_domain_face(momentum[a], a, 0, count);
        }
        if (tb.bcdom[2 * a + 1] == 2) {
            zero_domain_face(momentum[a], a, count[a], count);
        }
    }

    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool zero_gradient = velocity_class(tb.kndbnd(2, b)) == 2;
        // The force correction applies only on fixed-pressure regions (ip 3). Elsewhere c3 = 0
        // reduces the formula to a plain copy from the neighbour face.
        const double c3 = tb.kndbnd(1, b) == 3 ? 1.0 : 0.0;
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            const View<double, 3> m = momentum[a];
            const View<const double, 3> gd = component(g, d);
            const View<double, 3> fd = component(f, d);
            const double vnormal = tb.vbnd(d, b);
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                // Faces whose normal position lies outside the extended grid are skipped whole, so
                // no field is indexed out of range.
                if (!face_position_inside(rf, box)) {
                    return;
                }
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    const auto at = with_index(p, a, rf.face);
                    const auto nb = with_index(p, a, rf.next);
                    double& m_face = m(at[0], at[1], at[2]);
                    const double f_next = fd(nb[0], nb[1], nb[2]);
                    if (zero_gradient) {
                        // For example, m(n) = 1.2, g(fc) = 0.5, g(n) = 0.3, f(n) = 2 and c3 = 1
                        // give 1.6; with c3 = 0 the result is 1.2.
                        m_face = m(nb[0], nb[1], nb[2]) +
                                 c3 * (gd(at[0], at[1], at[2]) - gd(nb[0], nb[1], nb[2])) * f_next;
                    } else {
                        m_face = r(p[0], p[1], p[2]) * vnormal;
                    }
                    // The face factor is copied in both classes, so the face keeps the neighbour's
                    // factor whichever momentum rule was applied.
                    fd(at[0], at[1], at[2]) = f_next;
                });
            });
        }
    }
}

void k3d_bcr_advvel(BlockExtents blk, int idir, View<double, 3> vel, View<double, 3> entry,
                    const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // These early returns leave entry untouched as well as vel.
    if (idir < 1 || idir > 3) {
        return;
    }
    const int a = idir - 1;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    if (ng[a] <= 0 || tb.nbnd < 1) {
        return;
    }
    // Every pass over a face starts from the value on entry, so that a later region of
    // class 1 restores it and the two sides of a thin plate do not compound.
    for (int k = vel.lbound(2); k <= vel.ubound(2); ++k) {
        for (int j = vel.lbound(1); j <= vel.ubound(1); ++j) {
            for (int i = vel.lbound(0); i <= vel.ubound(0); ++i) {
                entry(i, j, k) = vel(i, j, k);
            }
        }
    }

    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool zero_gradient = velocity_class(tb.kndbnd(2, b)) == 2;
        walk_region_faces(tb, b, idir, ng[a], [&](const RegionFace& rf) {
            if (!face_position_inside(rf, box)) {
                return;
            }
            const double s = rf.side;
            for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                const auto at = with_index(p, a, rf.face);
                const double v0 = entry(at[0], at[1], at[2]);
                // With s = +1, v0 = -2 stays -2 (leaving the fluid), while v0 = 3 becomes 0. With
                // s = -1, v0 = 3 stays 3.
                vel(at[0], at[1], at[2]) = zero_gradient ? s * std::min(0.0, s * v0) : v0;
            });
        });
    }
}

} // namespace ut
