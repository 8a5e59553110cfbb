/*
 * Computes log-law values of k and epsilon for the fluid cells beside wall-function region faces
 * and imposes them. First, component 1 of work.mark is cleared. Each region's faces are then
 * walked per direction: a wall-function face stores its pair in work.pair and sets the mark, while
 * any other face clears the mark of its cells. Only after all regions are walked does
 * impose_marked_ke write the marked pairs into ak and the flag, so table order decides which write
 * stands.
 */
#include "boundary/k3d_bcr_wallfn_ke.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

// The k-epsilon flag of a wall-function region.
constexpr int ik_wall_function = 3;

// Column of the grid tables that holds the cell width.
constexpr int width_column = 3;

} // namespace

void k3d_bcr_wallfn_ke(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                       View<const double, 2> zgrd, View<const double, 4> uc,
                       View<const double, 3> r, View<const double, 3> amu, View<double, 4> ak,
                       View<int, 3> flag, const BoundaryTable& tb, const KeConstants& ke,
                       double aklw, double aelw, RegionKeWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Clearing the marks first stops marks left by an earlier call from imposing stale pairs.
    std::fill(work.mark.flat().begin(), work.mark.flat().end(), 0);
    const double kappa = ke.vkappa;
    // E and sqrt(Cmu) depend only on the constants, so they are computed once per call.
    const double e_log = std::exp(kappa * ke.logb);
    const double sqrt_cmu = std::sqrt(ke.cmu);
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool wall = tb.kndbnd(5, b) == ik_wall_function;
        for (int d = 1; d <= 3; ++d) {
            const int a = d - 1;
            walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
                if (!face_position_inside(rf, box)) {
                    return;
                }
                if (!wall) {
                    for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                        work.mark(p[0], p[1], p[2], 1) = 0;
                    });
                    return;
                }
                // The wall distance is half the width of the fluid cell along the normal; for
                // example, width 0.1 gives y = 0.05.
                const double y = 0.5 * grid[a](rf.cell, width_column);
                const double y_e = y * e_log;
                const double kappa_y = kappa * y;
                // The two velocity components parallel to the face.
                const int c1 = a == 0 ? 2 : 1;
                // For x faces this gives components 2 and 3, for y faces 1 and 3, and for z faces
                // 1 and 2.
                const int c2 = a == 2 ? 2 : 3;
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    const int i = p[0];
                    const int j = p[1];
                    const int k = p[2];
                    const double uk = std::sqrt(ak(i, j, k, 1) * sqrt_cmu);
                    const double ua = uc(i, j, k, c1);
                    const double ub = uc(i, j, k, c2);
                    const double ut = std::sqrt(ua * ua + ub * ub);
                    const double lg = std::log(r(i, j, k) * y_e * uk / amu(i, j, k));
                    // L = 0 has no finite friction velocity: taken as still air.
                    const double ustar =
                        lg == 0.0 ? 0.0 : std::sqrt(std::fabs(kappa * uk * ut / lg));
                    const double u2 = ustar * ustar;
                    // With u* = 0.1 and Cmu = 0.09 (sqrt 0.3), k = 0.01/0.3 ≈ 0.033. Then vkappa =
                    // 0.4 and y = 0.05 give epsilon = 0.001/0.02 = 0.05, before the floors are
                    // applied.
                    work.pair(i, j, k, 1) = std::max(aklw, u2 / sqrt_cmu);
                    work.pair(i, j, k, 2) = std::max(aelw, u2 * ustar / kappa_y);
                    work.mark(i, j, k, 1) = 1;
                });
            });
        }
    }
    // Component 1 of the mark selects the cells. Imposing only after the walk lets a later
    // non-wall face still cancel a cell marked earlier.
    impose_marked_ke(blk, 1, ak, flag, work, aklw, aelw);
}

} // namespace ut
