// Face fluxes and flux divergence shared by the scalar diffusion operators (k and epsilon;
// temperature and mass fractions): second-order central differences with the cell
// coefficient interpolated linearly to the face, and a divergence weighted by the open-area
// fractions of the faces.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ut::scalar_diffusion {

// Sizes a face-flux work array to the extended grid x 2 slices (x components when R = 5,
// keeping at least the components it holds); reallocates only when the grid changes or more
// components are needed.
template <std::size_t R> void fit_face_flux(Array<double, R>& a, BlockExtents blk, int ncomp) {
    static_assert(R == 4 || R == 5, "face fluxes carry slices, and components when R = 5");
    const auto cells = blk.extended_box();
    std::array<Extent, R> box{};
    for (std::size_t e = 0; e < 3; ++e) {
        box[e] = cells[e];
    }
    box[3] = Extent{1, 2};
    bool same = a.size() != 0;
    for (std::size_t e = 0; same && e < 4; ++e) {
        same = a.lbound(e) == box[e].lo && a.ubound(e) == box[e].hi;
    }
    if constexpr (R == 5) {
        const int held = a.size() == 0 ? 0 : a.ubound(4);
        box[4] = Extent{1, std::max({ncomp, held, 1})};
        same = same && a.lbound(4) == 1 && held >= ncomp;
    }
    if (!same) {
        a.resize(box, 0.0);
    }
}

// One pass direction d (1 x, 2 y, 3 z): its grid table, unit offset and the ranges of its
// faces (0..m along d, interior rows across) and cells (interior).
struct Pass {
    int d;
    View<const double, 2> g;
    std::array<int, 3> e;
    std::array<int, 3> m;

    int along(int i, int j, int k) const { return d == 1 ? i : (d == 2 ? j : k); }
    int face_lo(int axis) const { return axis == d - 1 ? 0 : 1; }
};

inline Pass make_pass(int d, int mx, int my, int mz, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd) {
    Pass p{d, d == 1 ? xgrd : (d == 2 ? ygrd : zgrd), {0, 0, 0}, {mx, my, mz}};
    p.e[d - 1] = 1;
    return p;
}

// Linear interpolation of cell values a(P), a(N) to their common face, each value weighted
// by the width of the other cell.
inline double to_face(double a_p, double a_n, double w_p, double w_n) {
    return (a_p * w_n + a_n * w_p) / (w_p + w_n);
}

// Calls face(i, j, k, p) for every face (i, j, k) of the pass range, p the index along d of
// the cell below the face; i innermost.
template <typename Face> void for_each_face(const Pass& pass, Face&& face) {
    for (int k = pass.face_lo(2); k <= pass.m[2]; ++k) {
        for (int j = pass.face_lo(1); j <= pass.m[1]; ++j) {
            for (int i = pass.face_lo(0); i <= pass.m[0]; ++i) {
                face(i, j, k, pass.along(i, j, k));
            }
        }
    }
}

// tendency(P) += (gm(f) F(f, slice 1) - gm(f-1) F(f-1, slice 2)) / w(P) over the interior
// cells, f the upper face of P; F(i, j, k, slice) reads the flux of one component.
template <typename Flux>
void add_divergence(const Pass& pass, View<const double, 3> gm, Flux&& flux,
                    View<double, 3> tendency) {
    const int ei = pass.e[0];
    const int ej = pass.e[1];
    const int ek = pass.e[2];
    for (int k = 1; k <= pass.m[2]; ++k) {
        for (int j = 1; j <= pass.m[1]; ++j) {
            for (int i = 1; i <= pass.m[0]; ++i) {
                const double w = pass.g(pass.along(i, j, k), 3);
                tendency(i, j, k) +=
                    (gm(i, j, k) * flux(i, j, k, 1) -
                     gm(i - ei, j - ej, k - ek) * flux(i - ei, j - ej, k - ek, 2)) /
                    w;
            }
        }
    }
}

} // namespace ut::scalar_diffusion
