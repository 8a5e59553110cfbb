#include "boundary/k3d_bcr_keval.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

// Flags of the k-epsilon condition of a region.
constexpr int ik_wall_function = 3;
constexpr int ik_given_values = 4;

// Column of the grid tables that holds the cell width.
constexpr int width_column = 3;

// Marks the imposed cells in ak and flag: interior cells whose marks sum to more than 0.
void impose_marked(BlockExtents blk, int nmarks, View<double, 4> ak, View<int, 3> flag,
                   const RegionKeWork& work, double aklw, double aelw) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                int sum = 0;
                for (int d = 1; d <= nmarks; ++d) {
                    sum += work.mark(i, j, k, d);
                }
                if (sum > 0) {
                    ak(i, j, k, 1) = std::max(aklw, work.pair(i, j, k, 1));
                    ak(i, j, k, 2) = std::max(aelw, work.pair(i, j, k, 2));
                    flag(i, j, k) = 0;
                }
            }
        }
    }
}

} // namespace

void RegionKeWork::create(BlockExtents blk) {
    pair.resize(blk.extended_box(2), 0.0);
    mark.resize(blk.extended_box(3), 0);
}

void k3d_bcr_wallfn_ke(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                       View<const double, 2> zgrd, View<const double, 4> uc,
                       View<const double, 3> r, View<const double, 3> amu, View<double, 4> ak,
                       View<int, 3> flag, const BoundaryTable& tb, const KeConstants& ke,
                       double aklw, double aelw, RegionKeWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::fill(work.mark.flat().begin(), work.mark.flat().end(), 0);
    const double kappa = ke.vkappa;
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
                const double y = 0.5 * grid[a](rf.cell, width_column);
                const double y_e = y * e_log;
                const double kappa_y = kappa * y;
                // The two velocity components parallel to the face.
                const int c1 = a == 0 ? 2 : 1;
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
                    work.pair(i, j, k, 1) = std::max(aklw, u2 / sqrt_cmu);
                    work.pair(i, j, k, 2) = std::max(aelw, u2 * ustar / kappa_y);
                    work.mark(i, j, k, 1) = 1;
                });
            });
        }
    }
    impose_marked(blk, 1, ak, flag, work, aklw, aelw);
}

void k3d_bcr_keval(BlockExtents blk, View<double, 4> ak, View<int, 3> flag, const BoundaryTable& tb,
                   double aklw, double aelw, RegionKeWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::fill(work.mark.flat().begin(), work.mark.flat().end(), 0);
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const RegionIndexBox box = extended_index_box(blk);
    for (int b = 1; b <= tb.nbnd; ++b) {
        const bool given = tb.kndbnd(5, b) == ik_given_values;
        const double kb = tb.akbnd(1, b);
        const double eb = tb.akbnd(2, b);
        for (int d = 1; d <= 3; ++d) {
            walk_region_faces(tb, b, d, ng[d - 1], [&](const RegionFace& rf) {
                if (!face_position_inside(rf, box)) {
                    return;
                }
                for_each_face_cell(rf, box, [&](const std::array<int, 3>& p) {
                    if (given) {
                        work.pair(p[0], p[1], p[2], 1) = kb;
                        work.pair(p[0], p[1], p[2], 2) = eb;
                        work.mark(p[0], p[1], p[2], d) = 1;
                    } else {
                        work.mark(p[0], p[1], p[2], d) = 0;
                    }
                });
            });
        }
    }
    impose_marked(blk, 3, ak, flag, work, aklw, aelw);
}

} // namespace ut
