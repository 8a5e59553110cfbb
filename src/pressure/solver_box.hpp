// Row numbering of the pressure-correction solvers. The box (0:mx+1, 0:my+1, 0:mz+1) of one
// process, x fastest, is numbered so that cell (1,1,1) is row 1:
//   row(i,j,k) = i + (mx+2)(j-1) + (mx+2)(my+2)(k-1).
// The span of unknowns runs from row 1 to n = row(mx,my,mz); vectors run over the rows
// 1-m .. n+m with m = (mx+2)(my+3)+1, which is exactly the whole box. The neighbour offsets
// (strides) of the five coefficient planes are s2 = 1, s3 = mx+2, s4 = (mx+2)(my+2) and the
// periodic-y link s5 = (mx+2)(my-1), at least 1.
#pragma once

#include "common/array.hpp"

#include <algorithm>
#include <cstddef>

namespace ut {

struct SolverBox {
    int mx = 0, my = 0, mz = 0;
    int n = 0; // last row of the span
    int m = 0; // offset: vectors run over 1-m .. n+m
    int s2 = 1, s3 = 0, s4 = 0, s5 = 1;
    int cells = 0; // (mx+2)(my+2)(mz+2), the number of rows 1-m .. n+m

    static SolverBox make(int mx, int my, int mz) {
        SolverBox b;
        b.mx = mx;
        b.my = my;
        b.mz = mz;
        b.s2 = 1;
        b.s3 = mx + 2;
        b.s4 = (mx + 2) * (my + 2);
        b.s5 = std::max(1, (mx + 2) * (my - 1));
        b.n = ((mz - 1) * (my + 2) + my - 1) * (mx + 2) + mx;
        b.m = (mx + 2) * (my + 3) + 1;
        b.cells = (mx + 2) * (my + 2) * (mz + 2);
        return b;
    }
    int row(int i, int j, int k) const { return i + s3 * (j - 1) + s4 * (k - 1); }

    // The box (0:mx+1, 0:my+1, 0:mz+1) of one value per cell.
    std::array<Extent, 3> box() const {
        return {Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1}};
    }
    // The same box with `np` planes.
    std::array<Extent, 4> box(int np) const {
        return {Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1}, Extent{1, np}};
    }
    // The rows 1-m .. n+m of one vector.
    std::array<Extent, 1> rows() const { return {Extent{1 - m, n + m}}; }
};

// A field over the box seen as a solver vector (rows 1-m .. n+m): same memory.
template <typename T> View<T, 1> as_rows(View<T, 3> box_field, const SolverBox& b) {
    return View<T, 1>(box_field.data(), detail::Layout<1>::make(b.rows()));
}
// Planes over the box seen as (rows 1-m .. n+m, planes 1..np).
template <typename T> View<T, 2> as_rows(View<T, 4> box_planes, const SolverBox& b) {
    const std::array<Extent, 2> ext{Extent{1 - b.m, b.n + b.m}, Extent{1, box_planes.extent(3)}};
    return View<T, 2>(box_planes.data(), detail::Layout<2>::make(ext));
}
// A solver vector as the one-component field that the halo exchange takes.
template <typename T> View<T, 2> as_halo_vector(View<T, 1> v) {
    const std::array<Extent, 2> ext{Extent{v.lbound(0), v.ubound(0)}, Extent{1, 1}};
    return View<T, 2>(v.data(), detail::Layout<2>::make(ext));
}

} // namespace ut
