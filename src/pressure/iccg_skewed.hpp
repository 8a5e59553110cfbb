// The skewed-blocks path of the pressure solver: the triangular sweeps of the preconditioner
// over skewed blocks of eight lines in 512-bit vectors, where r and z of the preconditioner stay
// between iterations, the sum of z r over the blocks, the update of r in the blocks, and the
// fused direction update and product eight rows at once. Taken by a solve where the work
// storage built the blocks (IccgLoops::skewed_blocks, the processor has 512-bit vector
// instructions, a 3-D box of fluid cells only with at least eight lines in y) and the solve
// runs on one process without received rows, with the ghost rows idle, links in planes 2, 3
// and 4 only (no periodic-y link) and the root-mean-square norm. The vector loops around the
// sweeps are those of the natural order (iccg_natural.hpp), which takes every other solve.
//
// Included by k3d_iccg.cpp only: the solver is one translation unit, its functions internal to
// it, so that the compiler inlines across the paths (as units of their own, the backward sweep
// of a group became a call, about 1% more instructions per solve).
#pragma once

#include "pressure/iccg_natural.hpp"
#include "pressure/iccg_rows.hpp"
#include "pressure/k3d_iccg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace ut {

namespace {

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

// The lanes jb, among `cells`, whose cell t - jb at step t lies in 1 .. mx.
UT_VECTOR512 [[gnu::always_inline]] inline __mmask8 lanes_in_lines(int t, int mx, __mmask8 cells) {
    const unsigned started = t >= 8 ? 0xffu : (1u << t) - 1u; // jb <= t - 1
    const unsigned not_ended = t <= mx       ? 0xffu
                               : t - mx >= 8 ? 0u
                                             : 0xffu << (t - mx); // jb >= t - mx
    return static_cast<__mmask8>(started & not_ended & cells);
}

// Forward sweep z = L^-1 r over block blk of plane k. The lanes 0 .. valid - 1 hold cells.
// Every step goes in one vector, the first and last seven steps (where the lines start and
// end one after another) and a part block with lanes left out: a lane that holds no cell at
// that step keeps what its place held. What such a lane reads lies in the block, the one below
// it or the plane below: places of the blocks, all of them finite.
UT_VECTOR512 void skewed_forward_block(const SkewedSweep& w, int k, int blk) {
    const int valid = std::min(8, w.my - 8 * (blk - 1));
    const std::ptrdiff_t base = w.block_base(k, blk);
    const std::ptrdiff_t below = -w.plane_size;
    const std::ptrdiff_t south_block = base - w.block_size; // lane 7 is line 8 (blk - 1)
    double* const z = w.z;
    const __mmask8 cells = static_cast<__mmask8>((1u << valid) - 1u);
    // Steps full_first .. full_last, where every lane of `cells` holds a cell of its line
    // (none when the lines are shorter than eight cells).
    const int full_first = w.mx >= 8 ? 8 : w.mx + 8;
    const int full_last = w.mx >= 8 ? w.mx : w.mx + 7;
    Lane8 west = load8(z + base);
    for (int t = 1; t <= w.mx + 7; ++t) {
        const std::ptrdiff_t c = base + static_cast<std::ptrdiff_t>(t) * 8;
        const bool full = t >= full_first && t <= full_last;
        const __mmask8 lanes = full ? cells : lanes_in_lines(t, w.mx, cells);
        Lane8 south = __builtin_shufflevector(west, west, 0, 0, 1, 2, 3, 4, 5, 6);
        south[0] = z[south_block + (t + 7) * 8 + 7];
        Lane8 sum = load8(w.p4 + c) * load8(z + c + below);
        sum = sum + load8(w.p3 + c) * south;
        sum = sum + load8(w.p2 + c) * west;
        unsigned redo = negative_zero_lanes(sum) & lanes;
        while (redo != 0u) {
            const int jb = __builtin_ctz(redo);
            sum[jb] = w.lower_sum_all(t - jb, 8 * (blk - 1) + jb + 1, k);
            redo &= redo - 1u;
        }
        const Lane8 zc = (load8(w.r + c) - sum) * load8(w.p1 + c);
        // Where every lane holds a cell the old values are not read: the next step would wait
        // for them (a line that memory has not yet delivered).
        west = full && valid == 8 ? zc : _mm512_mask_blend_pd(lanes, load8(z + c), zc);
        store8(z + c, west);
    }
}

// Backward sweep z = U^-1 z over block blk of plane k, storing z(c) r(c) at the cell's place
// in the products (blocks of eight lines, `products` at the block's first place). Every step
// in one vector, as in the forward sweep; the products of the lanes that hold no cell go to
// places that no sum reads.
UT_VECTOR512 void skewed_backward_block(const SkewedSweep& w, int k, int blk, double* products) {
    const int valid = std::min(8, w.my - 8 * (blk - 1));
    const std::ptrdiff_t base = w.block_base(k, blk);
    const std::ptrdiff_t above = w.plane_size;
    const std::ptrdiff_t north_block = base + w.block_size; // lane 0 is line 8 blk + 1
    double* const z = w.z;
    const __mmask8 cells = static_cast<__mmask8>((1u << valid) - 1u);
    const int full_first = w.mx >= 8 ? 8 : w.mx + 8;
    const int full_last = w.mx >= 8 ? w.mx : w.mx + 7;
    const std::ptrdiff_t last_step = base + static_cast<std::ptrdiff_t>(w.mx + 8) * 8;
    Lane8 east = load8(z + last_step);
    Lane8 east_link = load8(w.p2 + last_step);
    for (int t = w.mx + 7; t >= 1; --t) {
        const std::ptrdiff_t c = base + static_cast<std::ptrdiff_t>(t) * 8;
        const bool full = t >= full_first && t <= full_last;
        const __mmask8 lanes = full ? cells : lanes_in_lines(t, w.mx, cells);
        const std::ptrdiff_t north_lane = north_block + (t - 7) * 8;
        Lane8 north = __builtin_shufflevector(east, east, 1, 2, 3, 4, 5, 6, 7, 7);
        north[7] = z[north_lane];
        const Lane8 link_east = load8(w.p3 + c + 8);
        Lane8 north_link = __builtin_shufflevector(link_east, link_east, 1, 2, 3, 4, 5, 6, 7, 7);
        north_link[7] = w.p3[north_lane];
        Lane8 sum = load8(w.p4 + c + above) * load8(z + c + above);
        sum = sum + north_link * north;
        sum = sum + east_link * east;
        unsigned redo = negative_zero_lanes(sum) & lanes;
        while (redo != 0u) {
            const int jb = __builtin_ctz(redo);
            sum[jb] = w.upper_sum_all(t - jb, 8 * (blk - 1) + jb + 1, k);
            redo &= redo - 1u;
        }
        const Lane8 old = load8(z + c);
        const Lane8 zc = old - load8(w.p1 + c) * sum;
        east = _mm512_mask_blend_pd(lanes, old, zc);
        east_link = load8(w.p2 + c);
        store8(z + c, east);
        store8(products + (t - 1) * 8, east * load8(w.r + c));
    }
}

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
bool have_vector512() {
    static const bool have = __builtin_cpu_supports("avx512f");
    return have;
}

SkewedSweep skewed_sweep(IccgWork::Skewed& sk, const PlanePointers<const double>& a,
                         const Strides& s) {
    const std::ptrdiff_t block_size = static_cast<std::ptrdiff_t>(sk.width) * 8;
    return SkewedSweep{sk.p1.data(),
                       sk.p2.data(),
                       sk.p3.data(),
                       sk.p4.data(),
                       sk.r.data(),
                       sk.z.data(),
                       sk.mx,
                       sk.my,
                       sk.mz,
                       sk.blocks,
                       block_size,
                       (sk.blocks + 2) * block_size,
                       a,
                       s};
}

// Calls f(row of cell (0, j, k), place of cell (0, j, k)) for every line of cells, in row
// order; cell (i, j, k) is then row + i, place + 8 i.
template <typename F> void for_each_line(const SkewedSweep& w, F&& f) {
    for (int k = 1; k <= w.mz; ++k) {
        for (int j = 1; j <= w.my; ++j) {
            f(w.row(0, j, k), w.place(0, j, k));
        }
    }
}

// Copies the factor's planes 1 to 4 into the skewed blocks, every row of the box.
void copy_planes_to_skewed(const SkewedSweep& w) {
    for (int k = 0; k <= w.mz + 1; ++k) {
        for (int j = 0; j <= w.my + 1; ++j) {
            const int row0 = w.row(0, j, k);
            const std::ptrdiff_t place0 = w.place(0, j, k);
            for (int i = 0; i <= w.mx + 1; ++i) {
                const std::ptrdiff_t c = place0 + 8 * i;
                w.p1[c] = w.a.p1[row0 + i];
                w.p2[c] = w.a.p2[row0 + i];
                w.p3[c] = w.a.p3[row0 + i];
                w.p4[c] = w.a.p4[row0 + i];
            }
        }
    }
}

// x += alpha p over the fluid rows, still to be made (none when x is null).
struct SolutionUpdate {
    double alpha = 0.0;
    const double* p = nullptr;
    double* x = nullptr;
};

// x += alpha p of a SolutionUpdate on a skewed box taken in pieces, the lines of x in row
// order: eight rows (or the rest of a line) at a time, x and p fetched a kilobyte ahead, or
// all that is left by finish. Each row's value is that of the plain loop.
class RowsAlongside {
public:
    RowsAlongside(const SkewedSweep& w, const SolutionUpdate& u) : w_(w), u_(u) {
        k_ = u.x != nullptr ? 1 : w.mz + 1;
        row0_ = w.row(0, 1, 1);
    }
    UT_VECTOR512 [[gnu::always_inline]] void next_eight() {
        if (k_ > w_.mz) {
            return;
        }
        double* const x = u_.x + row0_ + i_;
        const double* const p = u_.p + row0_ + i_;
        __builtin_prefetch(x + ahead, 1);
        __builtin_prefetch(p + ahead);
        if (i_ + 7 <= w_.mx) {
            store8(x, load8(x) + u_.alpha * load8(p));
            i_ += 8;
            if (i_ > w_.mx) {
                next_line();
            }
        } else {
            rest_of_line();
        }
    }
    void finish() {
        while (k_ <= w_.mz) {
            rest_of_line();
        }
    }

private:
    static constexpr int ahead = 128; // rows
    void rest_of_line() {
        for (; i_ <= w_.mx; ++i_) {
            u_.x[row0_ + i_] += u_.alpha * u_.p[row0_ + i_];
        }
        next_line();
    }
    void next_line() {
        i_ = 1;
        if (++j_ > w_.my) {
            j_ = 1;
            ++k_;
        }
        row0_ = w_.row(0, j_, k_);
    }
    const SkewedSweep& w_;
    SolutionUpdate u_;
    int i_ = 1, j_ = 1, k_ = 1;
    int row0_ = 0;
};

// The sum of preconditioned_sum where every cell of the box is a fluid cell: the lists then
// hold, for each hyperplane h, the cells (h - j - k, j, k) with k and then j ascending, and
// the cells of one plane and one block of eight lines sit side by side in the products (one
// cache line), so the sum takes them without the positions' places, each cache line fetched
// a few hyperplanes ahead. The same terms in the same order.
//
// The sum is a chain of dependent additions that leaves memory mostly idle, so x += alpha p
// of the iteration before, when `xu` brings it, is made alongside: eight rows of x with each
// whole block of terms, line after line, the rows left over at the end.
UT_VECTOR512 double skewed_sum(const SkewedSweep& w, const double* products, const ProcessData& pd,
                               const SolutionUpdate& xu) {
    constexpr int ahead = 4; // hyperplanes: the cache line of a block four places below
    const std::ptrdiff_t block_size = w.product_block_size();
    double rho = 0.0;
    RowsAlongside x_rows(w, xu);
    for (int h = w.mx + w.my + w.mz; h >= 3; --h) {
        for (int k = std::max(1, h - w.mx - w.my); k <= std::min(w.mz, h - 2); ++k) {
            // Lines j of the hyperplane in plane k: i = h - j - k in 1 .. mx.
            const int j_first = std::max(1, h - k - w.mx);
            const int j_last = std::min(w.my, h - k - 1);
            const double* const plane =
                products + static_cast<std::ptrdiff_t>(k - 1) * w.blocks * block_size;
            for (int j = j_first; j <= j_last;) {
                const int blk = (j - 1) / 8;
                const int end = std::min(j_last, 8 * blk + 8);
                // Line of the block: i - 1 + jb = h - k - 2 - 8 blk.
                const double* const line =
                    plane + blk * block_size + static_cast<std::ptrdiff_t>(h - k - 2 - 8 * blk) * 8;
                __builtin_prefetch(line - ahead * 8);
                const int jb_first = j - 1 - 8 * blk;
                const int jb_last = end - 1 - 8 * blk;
                if (jb_first == 0 && jb_last == 7) {
                    // A whole block: eight terms, without a loop to leave.
                    add_eight_in_order(rho, line);
                    x_rows.next_eight();
                } else {
                    for (int jb = jb_first; jb <= jb_last; ++jb) {
                        rho += line[jb];
                    }
                }
                j = end + 1;
            }
        }
    }
    x_rows.finish();
    return global_sum(rho, pd);
}

// z = M^-1 r as apply_preconditioner, over the skewed blocks, with rho as there. r is taken
// from the rows `r_rows` when given, otherwise it is the one the blocks hold (left there by
// update_and_norm_skewed); z is left in the blocks, and copied to the rows `z_rows` when given.
// The update of x that `xu` brings is made on the way (see skewed_sum).
double apply_preconditioner_skewed(const SkewedSweep& w, const FluidCells& fc, const double* r_rows,
                                   double* z_rows, const ProcessData& pd,
                                   const SolutionUpdate& xu) {
    if (r_rows != nullptr) {
        for_each_line(w, [&](int row0, std::ptrdiff_t place0) {
            for (int i = 1; i <= w.mx; ++i) {
                w.r[place0 + 8 * i] = r_rows[row0 + i];
            }
        });
    }
    for (int k = 1; k <= w.mz; ++k) {
        for (int blk = 1; blk <= w.blocks; ++blk) {
            skewed_forward_block(w, k, blk);
        }
    }
    const std::ptrdiff_t product_block_size = w.product_block_size();
    for (int k = w.mz; k >= 1; --k) {
        for (int blk = w.blocks; blk >= 1; --blk) {
            double* const products =
                fc.products +
                ((k - 1) * static_cast<std::ptrdiff_t>(w.blocks) + blk - 1) * product_block_size;
            skewed_backward_block(w, k, blk, products);
        }
    }
    if (z_rows != nullptr) {
        for_each_line(w, [&](int row0, std::ptrdiff_t place0) {
            for (int i = 1; i <= w.mx; ++i) {
                z_rows[row0 + i] = w.z[place0 + 8 * i];
            }
        });
    }
    return skewed_sum(w, fc.products, pd, xu);
}

// r -= alpha q as update_and_norm with the root-mean-square norm (`cells` at least 0.5), r
// held in the skewed blocks: the same operations, the squares summed in row order. x += alpha
// p is left to the caller (see skewed_sum).
double update_and_norm_skewed(double alpha, const double* __restrict q, const SkewedSweep& w,
                              double cells, const ProcessData& pd) {
    // The r of a block's first line each sits in a cache line of its own that the last sweep
    // left to memory; the block after is fetched for writing an eighth per line ahead.
    const std::ptrdiff_t lines_per_step = (w.block_size / 8 + 7) / 8;
    double sum = 0.0;
    for (int k = 1; k <= w.mz; ++k) {
        for (int j = 1; j <= w.my; ++j) {
            const int row0 = w.row(0, j, k);
            const int jb = (j - 1) % 8;
            double* const r = w.r + w.place(0, j, k);
            const double* const next = w.r + w.block_base(k, (j - 1) / 8 + 2);
            for (std::ptrdiff_t l = jb * lines_per_step; l < (jb + 1) * lines_per_step; ++l) {
                __builtin_prefetch(next + 8 * l, 1);
            }
            for (int i = 1; i <= w.mx; ++i) {
                const double ri = r[8 * i] - alpha * q[row0 + i];
                r[8 * i] = ri;
                sum += ri * ri;
            }
        }
    }
    return std::sqrt(global_sum(sum, pd) / cells);
}

} // namespace

} // namespace ut
