#include "wallheat/sld_wall_coupl.hpp"

#include "boundary/region_face_cells.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Calls wall(fluid cell, face index f, wall cell index along d, side s) for every wall face of
// every region normal to direction d (table order, walk order), s = 1 when the wall cell lies
// above the face and 2 when it lies below. Faces and wall cells that the box does not hold,
// and cells across that it does not hold, are left out (a hand-made table could reach beyond
// it; the reader never does). Only the face and the wall cell are tested along d: the fluid
// side is not read, so a wall on the domain's lower face, whose fluid cell is the ghost cell 0
// and whose next face -1 lies outside the box of the conductances, keeps its wall side.
template <typename Wall>
void for_each_wall_face(const BoundaryTable& tb, int d, int ghost_width, const RegionIndexBox& box,
                        Wall&& wall) {
    const int a = d - 1;
    for (int b = 1; b <= tb.nbnd; ++b) {
        walk_region_faces(tb, b, d, ghost_width, [&](const RegionFace& rf) {
            const int wall_cell = 2 * rf.face - rf.cell + 1;
            if (!box.contains(a, rf.face) || !box.contains(a, wall_cell)) {
                return;
            }
            const int s = 1 + (rf.cell - rf.face);
            for_each_face_cell(rf, box, [&](const std::array<int, 3>& cell) {
                wall(b, cell, rf.face, wall_cell, s);
            });
        });
    }
}

// Grid table of direction d.
View<const double, 2> table_of(int d, View<const double, 2> xgrd, View<const double, 2> ygrd,
                               View<const double, 2> zgrd) {
    return d == 1 ? xgrd : d == 2 ? ygrd : zgrd;
}

} // namespace

void SldCouplWork::fit(BlockExtents blk) {
    for (Array<double, 4>* f : {&w, &tb, &ta}) {
        f->resize(blk.extended_box(2), 0.0);
    }
}

void sld_wall_coupl_dir(BlockExtents blk, int d, View<const double, 2> xgrd,
                        View<const double, 2> ygrd, View<const double, 2> zgrd,
                        View<const double, 3> t, View<const double, 3> lambda, View<double, 4> w,
                        const BoundaryTable& tb, const rad_module_data::RadData& rad,
                        SldCouplWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const int a = d - 1;
    const View<double, 4> tbs = work.tb.view();
    const View<double, 4> ta = work.ta.view();
    rad_module_data::rad_get_tbsrf(d, tbs, rad);
    std::copy(tbs.flat().begin(), tbs.flat().end(), ta.flat().begin());
    if (ng[static_cast<std::size_t>(a)] <= 0) {
        return;
    }
    const RegionIndexBox box = extended_index_box(blk);
    const View<const double, 2> g = table_of(d, xgrd, ygrd, zgrd);

    // Face temperatures of the wall sides.
    for_each_wall_face(tb, d, ng[static_cast<std::size_t>(a)], box,
                       [&](int b, const std::array<int, 3>& cell, int f, int, int s) {
                           const std::array<int, 3> fi = with_index(cell, a, f);
                           const int it = tb.kndbnd(3, b);
                           const double tbnd = tb.tbnd(b);
                           if (it == 1 || it == 3 || (it == 4 && tbnd > 0.0)) {
                               ta(fi[0], fi[1], fi[2], 1) = tbnd;
                               ta(fi[0], fi[1], fi[2], 2) = tbnd;
                           } else if (it == 4 && tbs(fi[0], fi[1], fi[2], s) > 0.0) {
                               ta(fi[0], fi[1], fi[2], s) = tbs(fi[0], fi[1], fi[2], s);
                           }
                       });
    // Heat the wall cells gain from their surfaces, over half a cell.
    for_each_wall_face(tb, d, ng[static_cast<std::size_t>(a)], box,
                       [&](int, const std::array<int, 3>& cell, int f, int wall_cell, int s) {
                           const std::array<int, 3> fi = with_index(cell, a, f);
                           const std::array<int, 3> c = with_index(cell, a, wall_cell);
                           const double surface = ta(fi[0], fi[1], fi[2], s);
                           const double gain = surface > 0.0 ? 2.0 * lambda(c[0], c[1], c[2]) *
                                                                   (surface - t(c[0], c[1], c[2])) /
                                                                   g(wall_cell, 3)
                                                             : 0.0;
                           if (s == 2) {
                               w(fi[0], fi[1], fi[2], 1) = gain;
                           } else {
                               w(fi[0], fi[1], fi[2], 2) = -gain;
                           }
                       });
}

void sld_wall_coupl(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 3> t,
                    View<const double, 3> lambda, View<const double, 3> fx,
                    View<const double, 3> fy, View<const double, 3> fz, View<double, 3> q,
                    const BoundaryTable& tb, const rad_module_data::RadData& rad,
                    SldCouplWork& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 3>, 3> closed{fx, fy, fz};
    const View<double, 4> w = work.w.view();
    for (int d = 1; d <= 3; ++d) {
        if (ng[static_cast<std::size_t>(d - 1)] <= 0) {
            continue;
        }
        // The unit step along d, and the grid table of d.
        const int ex = d == 1 ? 1 : 0;
        const int ey = d == 2 ? 1 : 0;
        const int ez = d == 3 ? 1 : 0;
        const View<const double, 2> g = table_of(d, xgrd, ygrd, zgrd);
        for_each_conduction_face(blk, d, [&](int i, int j, int k, int f) {
            const double w0 = g(f, 3);
            const double w1 = g(f + 1, 3);
            const double l0 = lambda(i, j, k);
            const double l1 = lambda(i + ex, j + ey, k + ez);
            const double lf = l0 * l1 * (w0 + w1) / (w0 * l1 + w1 * l0);
            const double flux = lf * (t(i + ex, j + ey, k + ez) - t(i, j, k)) / g(f, 4);
            w(i, j, k, 1) = flux;
            w(i, j, k, 2) = flux;
        });
        sld_wall_coupl_dir(blk, d, xgrd, ygrd, zgrd, t, lambda, w, tb, rad, work);
        const View<const double, 3> fd = closed[static_cast<std::size_t>(d - 1)];
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const int c = d == 1 ? i : d == 2 ? j : k;
                    q(i, j, k) += (fd(i, j, k) * w(i, j, k, 1) -
                                   fd(i - ex, j - ey, k - ez) * w(i - ex, j - ey, k - ez, 2)) /
                                  g(c, 3);
                }
            }
        }
    }
}

void sld_wall_matrix(BlockExtents blk, int flag, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> lambda, View<double, 4> cx, View<double, 4> cy,
                     View<double, 4> cz, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    // The conductances span the interior with one layer around it.
    const RegionIndexBox box{{0, 0, 0}, {mx + 1, my + 1, mz + 1}};
    for (int d = 1; d <= 3; ++d) {
        const int a = d - 1;
        if (ng[static_cast<std::size_t>(a)] <= 0) {
            continue;
        }
        const View<double, 4> c = d == 1 ? cx : d == 2 ? cy : cz;
        const View<const double, 2> g = table_of(d, xgrd, ygrd, zgrd);
        for_each_wall_face(tb, d, ng[static_cast<std::size_t>(a)], box,
                           [&](int b, const std::array<int, 3>& cell, int f, int wall_cell, int s) {
                               const std::array<int, 3> fi = with_index(cell, a, f);
                               const std::array<int, 3> wc = with_index(cell, a, wall_cell);
                               // s = 1: the wall cell lies above, its side is component 2.
                               const int side = 3 - s;
                               c(fi[0], fi[1], fi[2], side) =
                                   tb.kndbnd(flag, b) == 2
                                       ? 0.0
                                       : 2.0 * lambda(wc[0], wc[1], wc[2]) / g(wall_cell, 3);
                           });
    }
}

} // namespace ut
