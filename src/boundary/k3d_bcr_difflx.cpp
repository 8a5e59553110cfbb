#include "boundary/k3d_bcr_difflx.hpp"

#include "boundary/region_face_cells.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// One cell across a visited region face: the fluid cell, the face position with the same
// transverse indices, the slice of the fluid side and its side sign.
struct FaceCell {
    int i, j, k;    // fluid cell
    int fi, fj, fk; // face
    int slot;       // 1 fluid below the face, 2 above
    double sigma;   // -1 for slot 1, +1 for slot 2
    double width;   // width of the fluid cell along the pass direction
};

// Calls visit(region, FaceCell) for every cell across every face of direction d of every
// region, in table order.
template <typename Visit>
void for_each_region_face_cell(BlockExtents blk, int d, View<const double, 2> xgrd,
                               View<const double, 2> ygrd, View<const double, 2> zgrd,
                               const BoundaryTable& tb, Visit&& visit) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (d < 1 || d > 3) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    if (ng[d - 1] <= 0) {
        return;
    }
    const View<const double, 2> g = d == 1 ? xgrd : (d == 2 ? ygrd : zgrd);
    const RegionIndexBox box = extended_index_box(blk);
    const int a = d - 1;
    for (int b = 1; b <= tb.nbnd; ++b) {
        walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
            // A hand-made table could put a face beyond the arrays; the reader never does.
            if (!face_position_inside(rf, box)) {
                return;
            }
            const int slot = rf.side > 0 ? 2 : 1;
            const double sigma = rf.side;
            const double width = g(rf.cell, 3);
            for_each_face_cell(rf, box, [&](const std::array<int, 3>& idx) {
                const std::array<int, 3> face = with_index(idx, a, rf.face);
                visit(b, FaceCell{idx[0], idx[1], idx[2], face[0], face[1], face[2], slot, sigma,
                                  width});
            });
        });
    }
}

} // namespace

void k3d_bcr_difflx_ke(BlockExtents blk, int d, View<const double, 2> xgrd,
                       View<const double, 2> ygrd, View<const double, 2> zgrd,
                       View<const double, 4> q, View<const double, 4> dif, View<double, 5> flx,
                       const BoundaryTable& tb) {
    for_each_region_face_cell(blk, d, xgrd, ygrd, zgrd, tb, [&](int b, const FaceCell& c) {
        const bool fixed_value = tb.kndbnd(5, b) == 1;
        for (int n = 1; n <= 2; ++n) {
            flx(c.fi, c.fj, c.fk, c.slot, n) =
                fixed_value ? 2.0 * c.sigma * dif(c.i, c.j, c.k, n) *
                                  (q(c.i, c.j, c.k, n) - tb.akbnd(n, b)) / c.width
                            : 0.0;
        }
    });
}

void k3d_bcr_difflx_t(BlockExtents blk, int d, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 3> t, View<const double, 3> alamt,
                      View<const double, 4> htcf, View<const double, 3> exnr, View<double, 4> flt,
                      View<double, 4> sdgn, const BoundaryTable& tb, View<const double, 4> tw) {
    const bool have_wall_temperatures = tw.data() != nullptr;
    const bool exner = exnr.size() > 0; // an empty factor field stands for 1.0
    const int temperature = sdgn.lbound(3);
    for_each_region_face_cell(blk, d, xgrd, ygrd, zgrd, tb, [&](int b, const FaceCell& c) {
        const double conduction = 2.0 * alamt(c.i, c.j, c.k) / c.width;
        const double tc = t(c.i, c.j, c.k);
        double flux = 0.0;
        switch (tb.kndbnd(3, b)) {
        case 1:
            flux = c.sigma * conduction * (tc - tb.tbnd(b));
            break;
        case 3:
            flux = c.sigma * std::min(conduction, tb.hbnd(b)) * (tc - tb.tbnd(b));
            break;
        case 4: {
            const double ts =
                have_wall_temperatures ? tw(c.fi, c.fj, c.fk, c.slot) : no_wall_surface_temperature;
            // A face the radiosity model does not hold has no surface temperature;
            // exchanging heat with the marker would swamp the cell, so it stays
            // adiabatic.
            if (ts > no_wall_surface_temperature) {
                const double h = htcf(c.i, c.j, c.k, d);
                flux = c.sigma * h * (tc - (exner ? exnr(c.i, c.j, c.k) : 1.0) * ts);
                sdgn(c.i, c.j, c.k, temperature) += std::max(h - conduction, 0.0);
            }
            break;
        }
        default:
            break;
        }
        flt(c.fi, c.fj, c.fk, c.slot) = flux;
    });
}

void k3d_bcr_difflx_y(BlockExtents blk, int ns, int d, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      View<const double, 4> ys, View<const double, 4> adfst,
                      View<const double, 4> acps, View<const double, 3> cpmx, View<double, 4> fltx,
                      View<double, 4> flty, View<double, 4> fltz, View<double, 5> fls,
                      const BoundaryTable& tb) {
    const View<double, 4> h = d == 1 ? fltx : (d == 2 ? flty : fltz);
    for_each_region_face_cell(blk, d, xgrd, ygrd, zgrd, tb, [&](int b, const FaceCell& c) {
        double& correction = h(c.fi, c.fj, c.fk, c.slot);
        correction = 0.0;
        if (tb.kndbnd(4, b) == 1 && ns >= 1) {
            for (int s = 1; s <= ns; ++s) {
                const double flux = 2.0 * c.sigma * adfst(c.i, c.j, c.k, s) *
                                    (ys(c.i, c.j, c.k, s) - tb.ysbnd(s, b)) / c.width;
                fls(c.fi, c.fj, c.fk, c.slot, s) = flux;
                correction += flux * acps(c.i, c.j, c.k, s);
            }
            correction /= cpmx(c.i, c.j, c.k);
        } else {
            for (int s = 1; s <= ns; ++s) {
                fls(c.fi, c.fj, c.fk, c.slot, s) = 0.0;
            }
        }
    });
}

} // namespace ut
