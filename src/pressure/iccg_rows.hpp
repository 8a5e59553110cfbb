// What every path of the pressure solver shares: row-indexed pointers to the matrix planes and
// to the vectors, the strides, the mask of the link planes that a loop reads, the product of
// one row, and the runs of rows that the vector loops visit.
//
// Included by k3d_iccg.cpp only: the solver is one translation unit, its functions internal to
// it, so that the compiler inlines across the paths (as units of their own, the backward sweep
// of a group became a call, about 1% more instructions per solve).
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"

#include <cmath>
#include <span>

namespace ut {

namespace {

// Row-indexed pointers to the five planes of the matrix: p1[r] is aprs(r, 1), and so on for
// every row r of 1-m .. n+m. Taken once per call so that the inner loops index plain memory.
template <typename T> struct PlanePointers {
    T* p1;
    T* p2;
    T* p3;
    T* p4;
    T* p5;
};

template <typename T> PlanePointers<T> plane_pointers(View<T, 2> a, int n, int m) {
    // The first and the last row of every plane, checked once in the checked build; the loops
    // below stay inside these rows.
    for (int p = 1; p <= 5; ++p) {
        (void)a.ptr(1 - m, p);
        (void)a.ptr(n + m, p);
    }
    return {a.ptr(0, 1), a.ptr(0, 2), a.ptr(0, 3), a.ptr(0, 4), a.ptr(0, 5)};
}

// Row-indexed pointer to a vector over the rows 1-m .. n+m (v[r] is row r).
template <typename T> T* row_pointer(View<T, 1> v, int n, int m) {
    (void)v.ptr(1 - m);
    (void)v.ptr(n + m);
    return v.ptr(0);
}

// The strides of planes 2 to 5.
struct Strides {
    int s2, s3, s4, s5;
};

// The global sum of one value.
double global_sum(double v, const ProcessData& pd) {
    k3d_m_sumr(pd, std::span<double>(&v, 1));
    return v;
}

// The link planes that a loop reads: bit p-2 is set when plane p (2..5) is read.
constexpr unsigned all_planes = 15u;
template <unsigned Planes> constexpr bool reads(int plane) {
    return ((Planes >> (plane - 2)) & 1u) != 0u;
}

[[gnu::always_inline]] inline bool is_negative_zero(double v) {
    return v == 0.0 && std::signbit(v);
}

// Leaving out link planes that are zero everywhere, without changing a bit of any result.
//
// A sum t1 + t2 + ... + tk, added from left to right, is formed again with some of its terms
// left out, each of them a zero (+0.0 or -0.0). Claim: the shorter sum has the value of the
// full sum, bit for bit, unless the shorter sum is -0.0 (and the full one +0.0). Proof, term
// by term: after each term the two partial sums are either equal or the shorter is -0.0 and
// the full one +0.0 (a sum that has not started counts as -0.0, which added to any x gives x).
// A term in both: equal partial sums stay equal; from (-0.0, +0.0) a nonzero t gives t in
// both (0 + t is exact), +0.0 gives (+0.0, +0.0) and -0.0 gives (-0.0, +0.0). A zero left
// out of the shorter sum only: x + 0 is x for x nonzero, +0.0 + z is +0.0, and -0.0 + z is
// -0.0 or +0.0: equal or (-0.0, +0.0). No other pair arises. So wherever the shorter sum
// gives -0.0, the row is formed again with every plane, and every other value is the full
// sum's. This holds with denormals flushed on results and operands (the run's mode: no
// partial sum is then a denormal) and without flushing; it needs the values multiplied by
// the zero links to be finite (0 times an infinity is not a zero), which they are as long
// as the solve itself stays finite.
//
// (A v)(i): the unit diagonal, the links to the lower neighbours stored at the row itself
// and the links to the upper neighbours stored at those neighbours, in the planes `Planes`.
template <unsigned Planes>
[[gnu::always_inline]] inline double product_row(const PlanePointers<const double>& a,
                                                 const Strides& s, const double* v, int i) {
    double y = v[i];
    if constexpr (reads<Planes>(2)) {
        y = y + a.p2[i] * v[i - s.s2];
        y = y + a.p2[i + s.s2] * v[i + s.s2];
    }
    if constexpr (reads<Planes>(3)) {
        y = y + a.p3[i] * v[i - s.s3];
        y = y + a.p3[i + s.s3] * v[i + s.s3];
    }
    if constexpr (reads<Planes>(4)) {
        y = y + a.p4[i] * v[i - s.s4];
        y = y + a.p4[i + s.s4] * v[i + s.s4];
    }
    if constexpr (reads<Planes>(5)) {
        y = y + a.p5[i] * v[i - s.s5];
        y = y + a.p5[i + s.s5] * v[i + s.s5];
    }
    if constexpr (Planes != all_planes) {
        if (is_negative_zero(y)) {
            y = product_row<all_planes>(a, s, v, i);
        }
    }
    return y;
}

// The rows that a vector loop visits: runs (first, last) of ascending rows, flattened.
struct RowRuns {
    const int* bounds;
    int nruns;
};

} // namespace

} // namespace ut
