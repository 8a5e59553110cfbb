// The skewed-blocks path of the pressure solver: the triangular sweeps of the preconditioner
// over skewed blocks of eight lines in 512-bit vectors, where r and z of the preconditioner stay
// between iterations, the sum of z r over the blocks, the update of r in the blocks, and the
// fused direction update and product eight rows at once. Taken by a solve where the work
// storage built the blocks (IccgLoops::skewed_blocks, the processor has 512-bit vector
// instructions, a 3-D box of fluid cells only with at least eight lines in y) and the solve
// runs on one process without received rows, with the ghost rows idle, links in planes 2, 3
// and 4 only (no periodic-y link) and the root-mean-square norm. The vector loops around the
// sweeps are those of the natural order (iccg_natural.hpp), which takes every other solve.
#pragma once

#include "pressure/iccg_natural.hpp"
#include "pressure/iccg_rows.hpp"
#include "pressure/k3d_iccg.hpp"

#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace ut::iccg {

// Code for processors with 512-bit vectors (see have_vector512), eight doubles to a vector.
#define UT_VECTOR512 __attribute__((target("avx512f")))

using Lane8 = double __attribute__((vector_size(64)));

UT_VECTOR512 [[gnu::always_inline]] inline Lane8 load8(const double* v) {
    Lane8 l;
    std::memcpy(&l, v, sizeof l);
    return l;
}
UT_VECTOR512 [[gnu::always_inline]] inline void store8(double* v, Lane8 l) {
    std::memcpy(v, &l, sizeof l);
}
// Lanes holding -0.0 (bit mask).
UT_VECTOR512 [[gnu::always_inline]] inline unsigned negative_zero_lanes(Lane8 l) {
    return _mm512_cmpeq_epi64_mask(
        _mm512_castpd_si512(l), _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull)));
}

// sum += e[0], then e[1], ... e[7]: eight terms added in order, without a loop to leave.
template <typename Eight>
[[gnu::always_inline]] inline void add_eight_in_order(double& sum, const Eight& e) {
    double t = sum;
    t += e[0];
    t += e[1];
    t += e[2];
    t += e[3];
    t += e[4];
    t += e[5];
    t += e[6];
    t += e[7];
    sum = t;
}

// Eight neighbouring rows i .. i+7 of y = A v at once, in 512-bit vectors, each y(i) v(i)
// then added to `sum` in ascending order: each lane by the expression of product_row (the same
// operations in the same order, so the same bits). The rows stay in one vector from the
// product to the store and the eight products of the sum; only the additions to the sum go
// one by one.
using EightRows = double __attribute__((vector_size(64), aligned(8), may_alias));
template <unsigned Planes>
UT_VECTOR512 inline void product_and_inner_rows8(const PlanePointers<const double>& a,
                                                 const Strides& s, const double* v, int i,
                                                 double* y, double& sum) {
    // The eight values from row i of u, as one vector.
#define UT_EIGHT_AT(u, row) (*reinterpret_cast<const EightRows*>((u) + (row)))
    const Lane8 vi = UT_EIGHT_AT(v, i);
    Lane8 yi = vi;
    // The terms of the links of one plane: the lower neighbour's, then the upper one's.
    const auto add_links = [&](const double* plane, int stride) __attribute__((always_inline)) {
        yi = yi + UT_EIGHT_AT(plane, i) * UT_EIGHT_AT(v, i - stride);
        yi = yi + UT_EIGHT_AT(plane, i + stride) * UT_EIGHT_AT(v, i + stride);
    };
#undef UT_EIGHT_AT
    if constexpr (reads<Planes>(2)) {
        add_links(a.p2, s.s2);
    }
    if constexpr (reads<Planes>(3)) {
        add_links(a.p3, s.s3);
    }
    if constexpr (reads<Planes>(4)) {
        add_links(a.p4, s.s4);
    }
    if constexpr (reads<Planes>(5)) {
        add_links(a.p5, s.s5);
    }
    if constexpr (Planes != all_planes) {
        for (unsigned redo = negative_zero_lanes(yi); redo != 0u; redo &= redo - 1u) {
            const int l = __builtin_ctz(redo);
            yi[l] = product_row<all_planes>(a, s, v, i + l);
        }
    }
    store8(y + i, yi);
    add_eight_in_order(sum, yi * vi);
}

// The paired rows of product_and_inner_of_run eight at a time, in code built for 512-bit
// vectors: rows i .. i+7 of y = A v from row i on while all eight lie in the run (up to
// `last`), each y v added to `sum` in ascending order; returns the first row left to the
// single rows.
struct RowEights {
    template <unsigned Planes>
    [[gnu::always_inline]] static int product_and_inner(const PlanePointers<const double>& a,
                                                        const Strides& s, int i, int last,
                                                        const double* v, double* y, double& sum) {
        // The streams that come from memory (the links of the row and of the rows one line
        // and one plane above, and y) are fetched 256 rows ahead: the processor's own
        // prefetching falls behind on this many streams.
        constexpr int ahead = 256;
        for (; i + 7 <= last; i += 8) {
            if constexpr (reads<Planes>(2)) {
                __builtin_prefetch(a.p2 + i + ahead);
            }
            if constexpr (reads<Planes>(3)) {
                __builtin_prefetch(a.p3 + i + s.s3 + ahead);
            }
            if constexpr (reads<Planes>(4)) {
                __builtin_prefetch(a.p4 + i + s.s4 + ahead);
            }
            __builtin_prefetch(y + i + ahead, 1);
            product_and_inner_rows8<Planes>(a, s, v, i, y, sum);
        }
        return i;
    }
};

// The triangular sweeps over the skewed blocks of lines (see IccgWork::Skewed), eight lines
// at once in 512-bit vectors. Each lane computes its cell by the expression of lower_sum and
// upper_sum over planes 2 to 4 (the periodic-y plane is zero and not read) and of the
// forward and backward steps, operation by operation, without fused multiply-adds: the same
// bits as the natural order. A lane whose link sum is -0.0 is formed again with every plane,
// as lower_sum and upper_sum do, from the values of natural order (all final by then).
struct SkewedSweep {
    double* p1;
    double* p2;
    double* p3;
    double* p4;
    double* r;
    double* z;
    int mx, my, mz, blocks;
    std::ptrdiff_t block_size; // places of a block: width * 8
    std::ptrdiff_t plane_size; // places of a plane: (blocks + 2) * block_size
    // The row layout, for the rows formed again with every plane.
    PlanePointers<const double> a;
    Strides s;

    std::ptrdiff_t block_base(int k, int blk) const {
        return (static_cast<std::ptrdiff_t>(k) * (blocks + 2) + blk) * block_size;
    }
    std::ptrdiff_t place(int i, int j, int k) const {
        int blk = 0;
        int jb = 7;
        if (j >= 1) {
            blk = (j - 1) / 8 + 1;
            jb = (j - 1) % 8;
        }
        return block_base(k, blk) + static_cast<std::ptrdiff_t>(i + jb) * 8 + jb;
    }
    // The place of solver row `row` (any row of the box).
    std::ptrdiff_t place_of_row(int row) const {
        const int u = row + s.s3 + s.s4; // i + s3 j + s4 k
        const int k = u / s.s4;
        const int j = (u - k * s.s4) / s.s3;
        return place(u - k * s.s4 - j * s.s3, j, k);
    }
    int row(int i, int j, int k) const { return i + s.s3 * (j - 1) + s.s4 * (k - 1); }
    // Places of a block of eight lines in the products: steps 1 .. mx + 7, eight to a step.
    std::ptrdiff_t product_block_size() const { return static_cast<std::ptrdiff_t>(mx + 7) * 8; }

    // Link sums over every plane, as lower_sum<all_planes> and upper_sum<all_planes>.
    double lower_sum_all(int i, int j, int k) const {
        const int c = row(i, j, k);
        double t = a.p5[c] * z[place_of_row(c - s.s5)];
        t = t + a.p4[c] * z[place_of_row(c - s.s4)];
        t = t + a.p3[c] * z[place_of_row(c - s.s3)];
        return t + a.p2[c] * z[place_of_row(c - s.s2)];
    }
    double upper_sum_all(int i, int j, int k) const {
        const int c = row(i, j, k);
        double t = a.p5[c + s.s5] * z[place_of_row(c + s.s5)];
        t = t + a.p4[c + s.s4] * z[place_of_row(c + s.s4)];
        t = t + a.p3[c + s.s3] * z[place_of_row(c + s.s3)];
        return t + a.p2[c + s.s2] * z[place_of_row(c + s.s2)];
    }
};

// z held in the skewed blocks: row i of line (j, k) at place(i, j, k), the rows of a line
// eight places apart.
struct SkewedZ {
    const SkewedSweep* w;
    static constexpr int step = 8;
    const double* at(int row) const { return w->z + w->place_of_row(row); }
};

// update_product_and_inner with z in the skewed blocks, the product formed eight rows at once
// in 512-bit vectors.
template <unsigned Planes>
UT_VECTOR512 __attribute__((flatten)) double
update_product_and_inner_skewed(double beta, const PlanePointers<const double>& a, const Strides& s,
                                const RowRuns& runs, const SkewedZ& z, double* __restrict p,
                                double* y, const ProcessData& pd) {
    return update_product_and_inner<Planes, SkewedZ, RowEights>(beta, a, s, runs, true, z, p, y,
                                                                pd);
}

// True where the processor runs the 512-bit vector instructions of the skewed sweeps.
bool have_vector512();

// The sweep over the skewed blocks `sk` of the work storage; `a` and `s` give the row layout.
SkewedSweep skewed_sweep(IccgWork::Skewed& sk, const PlanePointers<const double>& a,
                         const Strides& s);

// Copies the factor's planes 1 to 4 into the skewed blocks, every row of the box.
void copy_planes_to_skewed(const SkewedSweep& w);

// x += alpha p over the fluid rows, still to be made (none when x is null).
struct SolutionUpdate {
    double alpha = 0.0;
    const double* p = nullptr;
    double* x = nullptr;
};

// Makes the update x += alpha p of `xu` on every row that it has still to make (nothing when
// xu is empty).
void finish_solution_update(const SkewedSweep& w, const SolutionUpdate& xu);

// z = M^-1 r as apply_preconditioner, over the skewed blocks, with rho as there. r is taken
// from the rows `r_rows` when given, otherwise it is the one the blocks hold (left there by
// update_and_norm_skewed); z is left in the blocks, and copied to the rows `z_rows` when given.
// The products z(c) r(c) go to `products` (see IccgWork::products).
// The update of x that `xu` brings is made on the way, alongside the sum of z r.
double apply_preconditioner_skewed(const SkewedSweep& w, double* products, const double* r_rows,
                                   double* z_rows, const ProcessData& pd, const SolutionUpdate& xu);

// r -= alpha q as update_and_norm with the root-mean-square norm (`cells` at least 0.5), r
// held in the skewed blocks: the same operations, the squares summed in row order. x += alpha
// p is left to the caller (see SolutionUpdate).
double update_and_norm_skewed(double alpha, const double* __restrict q, const SkewedSweep& w,
                              double cells, const ProcessData& pd);

} // namespace ut::iccg
