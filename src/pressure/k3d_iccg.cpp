#include "pressure/k3d_iccg.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/k3d_dsr.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace ut {

namespace {

[[noreturn]] void stop_with_line(const char* line) {
    list_write(unit_stdout, line);
    stop_code(999);
}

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

// Two neighbouring rows i, i+1 of A v at once, each lane by the expression of product_row
// (the same operations in the same order, so the same bits): y0, y1 receive the rows.
using DoublePair = double __attribute__((vector_size(16)));
[[gnu::always_inline]] inline DoublePair load_pair(const double* p) {
    DoublePair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <unsigned Planes>
[[gnu::always_inline]] inline void product_row_pair(const PlanePointers<const double>& a,
                                                    const Strides& s, const double* v, int i,
                                                    double& y0, double& y1) {
    DoublePair y = load_pair(v + i);
    if constexpr (reads<Planes>(2)) {
        y = y + load_pair(a.p2 + i) * load_pair(v + i - s.s2);
        y = y + load_pair(a.p2 + i + s.s2) * load_pair(v + i + s.s2);
    }
    if constexpr (reads<Planes>(3)) {
        y = y + load_pair(a.p3 + i) * load_pair(v + i - s.s3);
        y = y + load_pair(a.p3 + i + s.s3) * load_pair(v + i + s.s3);
    }
    if constexpr (reads<Planes>(4)) {
        y = y + load_pair(a.p4 + i) * load_pair(v + i - s.s4);
        y = y + load_pair(a.p4 + i + s.s4) * load_pair(v + i + s.s4);
    }
    if constexpr (reads<Planes>(5)) {
        y = y + load_pair(a.p5 + i) * load_pair(v + i - s.s5);
        y = y + load_pair(a.p5 + i + s.s5) * load_pair(v + i + s.s5);
    }
    y0 = y[0];
    y1 = y[1];
    if constexpr (Planes != all_planes) {
        if (is_negative_zero(y0)) {
            y0 = product_row<all_planes>(a, s, v, i);
        }
        if (is_negative_zero(y1)) {
            y1 = product_row<all_planes>(a, s, v, i + 1);
        }
    }
}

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

// The rows that a vector loop visits: runs (first, last) of ascending rows, flattened.
struct RowRuns {
    const int* bounds;
    int nruns;
};

// y = A v on the rows first .. last, each y(i) v(i) added to `sum` in ascending order. Paired
// rows go two at a time, or eight (Width 8) in code built for 512-bit vectors.
template <unsigned Planes, int Width = 2>
[[gnu::always_inline]] inline void
product_and_inner_of_run(const PlanePointers<const double>& a, const Strides& s, int first,
                         int last, bool paired, const double* v, double* y, double& sum) {
    int i = first;
    if (paired) {
        if constexpr (Width == 8) {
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
        } else {
            for (; i < last; i += 2) {
                double y0 = 0.0, y1 = 0.0;
                product_row_pair<Planes>(a, s, v, i, y0, y1);
                y[i] = y0;
                y[i + 1] = y1;
                sum += y0 * v[i];
                sum += y1 * v[i + 1];
            }
        }
    }
    for (; i <= last; ++i) {
        const double yi = product_row<Planes>(a, s, v, i);
        y[i] = yi;
        sum += yi * v[i];
    }
}

// y = A v on the rows of the runs, fused with the sum of y(i) v(i) over them in ascending
// order (global).
template <unsigned Planes>
double product_and_inner(const PlanePointers<const double>& a, const Strides& s,
                         const RowRuns& runs, bool paired, const double* __restrict v,
                         double* __restrict y, const ProcessData& pd) {
    double sum = 0.0;
    for (int k = 0; k < runs.nruns; ++k) {
        product_and_inner_of_run<Planes>(a, s, runs.bounds[2 * k], runs.bounds[2 * k + 1], paired,
                                         v, y, sum);
    }
    return global_sum(sum, pd);
}

// The largest stride of the link planes `Planes`: the product of a row reads rows up to
// this far above it.
template <unsigned Planes> int reach(const Strides& s) {
    int r = 0;
    if constexpr (reads<Planes>(2)) {
        r = std::max(r, s.s2);
    }
    if constexpr (reads<Planes>(3)) {
        r = std::max(r, s.s3);
    }
    if constexpr (reads<Planes>(4)) {
        r = std::max(r, s.s4);
    }
    if constexpr (reads<Planes>(5)) {
        r = std::max(r, s.s5);
    }
    return r;
}

// z held in the rows themselves: z(i) at z + i. A run of rows lies at `step` apart.
struct RowsZ {
    const double* z;
    static constexpr int step = 1;
    const double* at(int row) const { return z + row; }
};

// p = z + beta p on the rows of the runs, then y = A p on them fused with the sum of
// y(i) p(i) in ascending order (global), in one pass: the update runs ahead of the product
// by at least the reach of the links, so every row of p that the product reads holds its new
// value, and z(i) is read before y(i) replaces it when y and z share storage. The values are
// those of update_direction followed by product_and_inner. z(i) is read through `z` (see
// RowsZ). Paired rows go two at a time, or eight (Width 8) in code built for 512-bit vectors.
//
// The update goes a reach of rows (a plane of the box) at a time, so it leads by one to two
// reaches: the update and the product each run unbroken over a plane. With a line of update
// before each line of product, the pass took 9 to 15% longer on a 128^3 box.
template <unsigned Planes, typename ZSource, int Width = 2>
double update_product_and_inner(double beta, const PlanePointers<const double>& a, const Strides& s,
                                const RowRuns& runs, bool paired, const ZSource& z,
                                double* __restrict p, double* y, const ProcessData& pd) {
    const int ahead = reach<Planes>(s);
    // The update has done the rows of the runs before run urun and those of run urun below
    // row urow.
    int urun = 0;
    int urow = runs.nruns > 0 ? runs.bounds[0] : 0;
    const auto update_to = [&](int limit) __attribute__((always_inline)) {
        while (urun < runs.nruns && urow <= limit) {
            const int last = runs.bounds[2 * urun + 1];
            const int end = std::min(last, limit);
            const double* zi = z.at(urow);
            for (int i = urow; i <= end; ++i, zi += ZSource::step) {
                p[i] = *zi + beta * p[i];
            }
            if (end < last) {
                urow = end + 1;
                return;
            }
            ++urun;
            if (urun < runs.nruns) {
                urow = runs.bounds[2 * urun];
            }
        }
    };
    double sum = 0.0;
    for (int k = 0; k < runs.nruns; ++k) {
        const int first = runs.bounds[2 * k];
        const int last = runs.bounds[2 * k + 1];
        if (urun < runs.nruns && urow <= last + ahead) {
            update_to(last + 2 * ahead);
        }
        product_and_inner_of_run<Planes, Width>(a, s, first, last, paired, p, y, sum);
    }
    return global_sum(sum, pd);
}

// y = A v on the rows of the runs.
template <unsigned Planes>
void product(const PlanePointers<const double>& a, const Strides& s, const RowRuns& runs,
             const double* __restrict v, double* __restrict y) {
    for (int k = 0; k < runs.nruns; ++k) {
        for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i) {
            y[i] = product_row<Planes>(a, s, v, i);
        }
    }
}

// sum of u(i) v(i) over the rows of the runs in ascending order, global.
double inner_product(const double* __restrict u, const double* __restrict v, const RowRuns& runs,
                     const ProcessData& pd) {
    double sum = 0.0;
    for (int k = 0; k < runs.nruns; ++k) {
        for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i) {
            sum += u[i] * v[i];
        }
    }
    return global_sum(sum, pd);
}

// r = b - A x on the rows of the runs, with the product formed as in product_row.
template <unsigned Planes>
void residual(const PlanePointers<const double>& a, const Strides& s, const RowRuns& runs,
              const double* __restrict b, const double* __restrict x, double* __restrict r) {
    for (int k = 0; k < runs.nruns; ++k) {
        const int first = runs.bounds[2 * k];
        const int last = runs.bounds[2 * k + 1];
        for (int i = first; i <= last; ++i) {
            r[i] = b[i] - product_row<Planes>(a, s, x, i);
        }
    }
}

// Norm of v over the rows of the runs: the root mean square over `cells` cells when
// cells >= 0.5, otherwise the maximum norm; both global.
double vector_norm(const double* __restrict v, const RowRuns& runs, double cells,
                   const ProcessData& pd) {
    if (cells >= 0.5) {
        double sum = 0.0;
        for (int k = 0; k < runs.nruns; ++k) {
            for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i) {
                sum += v[i] * v[i];
            }
        }
        return std::sqrt(global_sum(sum, pd) / cells);
    }
    double vmax = 0.0;
    for (int k = 0; k < runs.nruns; ++k) {
        for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i) {
            vmax = std::max(vmax, std::fabs(v[i]));
        }
    }
    k3d_m_maxr(pd, std::span<double>(&vmax, 1));
    return vmax;
}

// x += alpha p and r -= alpha q on the rows of the runs; returns the norm of the new r. One
// pass over the four vectors; the norm sums the rows in the same ascending order as
// vector_norm.
double update_and_norm(double alpha, const double* __restrict p, const double* __restrict q,
                       double* __restrict x, double* __restrict r, const RowRuns& runs, bool paired,
                       double cells, const ProcessData& pd) {
    if (cells >= 0.5) {
        double sum = 0.0;
        const DoublePair alpha2 = {alpha, alpha};
        for (int k = 0; k < runs.nruns; ++k) {
            const int last = runs.bounds[2 * k + 1];
            int i = runs.bounds[2 * k];
            if (paired) {
                // Two rows at once, each by the expression below; the sum in row order.
                for (; i < last; i += 2) {
                    const DoublePair x2 = load_pair(x + i) + alpha2 * load_pair(p + i);
                    const DoublePair r2 = load_pair(r + i) - alpha2 * load_pair(q + i);
                    std::memcpy(x + i, &x2, sizeof x2);
                    std::memcpy(r + i, &r2, sizeof r2);
                    const DoublePair squares = r2 * r2;
                    sum += squares[0];
                    sum += squares[1];
                }
            }
            for (; i <= last; ++i) {
                x[i] += alpha * p[i];
                r[i] -= alpha * q[i];
                sum += r[i] * r[i];
            }
        }
        return std::sqrt(global_sum(sum, pd) / cells);
    }
    for (int k = 0; k < runs.nruns; ++k) {
        for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
    }
    return vector_norm(r, runs, cells, pd);
}

// p = z + beta p on the rows of the runs, z(i) read through `z` (see RowsZ).
template <typename ZSource>
void update_direction(double beta, const ZSource& z, double* __restrict p, const RowRuns& runs) {
    for (int k = 0; k < runs.nruns; ++k) {
        const double* zi = z.at(runs.bounds[2 * k]);
        for (int i = runs.bounds[2 * k]; i <= runs.bounds[2 * k + 1]; ++i, zi += ZSource::step) {
            p[i] = *zi + beta * p[i];
        }
    }
}

// The fluid cells of the lists: their rows in natural order for the sweeps, each with its
// position in the hyperplane lists for the preconditioned inner product, and the groups of
// runs of consecutive rows that the sweeps advance together.
struct FluidCells {
    const int* rows; // ascending rows, nrows of them
    int nrows;
    const int* run_first;   // index in rows of the first row of each run
    const int* run_length;  // rows of each run
    const int* group_first; // index in group_runs of the first run of each group
    const int* group_count;
    const int* group_runs;
    int ngroups;
    int skew;          // rows by which each run of a group trails the run it follows
    const int* lhypln; // lhypln[s - 1] is lhypln(s, 1)
    int nhypln;
    double* products;       // z(c) r(c) of the fluid cells (see IccgWork::products)
    const int* product_at;  // product_at[pos - 1]: index in products of the cell at pos
    const int* run_product; // index in products of the first row of each run
    int product_step;       // from one row of a run to the next in products
};

// Link sum of the forward sweep at row c, z(c - s2) passed in: from plane 5 down to plane 2,
// so that the term of the neighbouring row just written enters last.
template <unsigned Planes>
[[gnu::always_inline]] inline double lower_sum(const PlanePointers<const double>& a,
                                               const Strides& s, const double* z, int c,
                                               double z_lower) {
    double t = -0.0; // the sum not yet started: -0.0 + x is x for every x
    bool started = false;
    const auto add = [&](double term) {
        t = started ? t + term : term;
        started = true;
    };
    if constexpr (reads<Planes>(5)) {
        add(a.p5[c] * z[c - s.s5]);
    }
    if constexpr (reads<Planes>(4)) {
        add(a.p4[c] * z[c - s.s4]);
    }
    if constexpr (reads<Planes>(3)) {
        add(a.p3[c] * z[c - s.s3]);
    }
    if constexpr (reads<Planes>(2)) {
        add(a.p2[c] * z_lower);
    }
    if constexpr (Planes != all_planes) {
        if (is_negative_zero(t)) {
            t = lower_sum<all_planes>(a, s, z, c, z_lower);
        }
    }
    return t;
}

// Link sum of the backward sweep at row c, z(c + s2) passed in, in the same plane order.
template <unsigned Planes>
[[gnu::always_inline]] inline double upper_sum(const PlanePointers<const double>& a,
                                               const Strides& s, const double* z, int c,
                                               double z_upper) {
    double t = -0.0;
    bool started = false;
    const auto add = [&](double term) {
        t = started ? t + term : term;
        started = true;
    };
    if constexpr (reads<Planes>(5)) {
        add(a.p5[c + s.s5] * z[c + s.s5]);
    }
    if constexpr (reads<Planes>(4)) {
        add(a.p4[c + s.s4] * z[c + s.s4]);
    }
    if constexpr (reads<Planes>(3)) {
        add(a.p3[c + s.s3] * z[c + s.s3]);
    }
    if constexpr (reads<Planes>(2)) {
        add(a.p2[c + s.s2] * z_upper);
    }
    if constexpr (Planes != all_planes) {
        if (is_negative_zero(t)) {
            t = upper_sum<all_planes>(a, s, z, c, z_upper);
        }
    }
    return t;
}

// The forward and the backward sweep over one group of `Lines` runs of equal length. Within
// a run, the value just computed is carried to the next row in a register. The runs of a
// group advance row by row together: in the forward sweep the lowest run leads and each
// higher run trails the one below it by `skew` rows; in the backward sweep the highest run
// leads and each lower run trails the one above it by `skew` rows. With skew 0 the runs
// advance side by side, the leading run first in each step. Every value a row reads is final
// when it is read (see may_advance_together), and every row is computed by the same
// expression as when the runs are swept one after the other. A skew lets a run read the row
// of the run it trails one step or more after it was written, so that the chains of the runs
// of a step do not wait for one another.
//
// Steps t = 0 .. len - 1 + (Lines - 1) skew; in the steps from (Lines - 1) skew to len - 1
// every run has a row, in the others only some do.
// Steps t = 0 .. len - 1 + (Lines - 1) skew of `Lines` runs of `len` rows, the leading run
// q = 0 first in each step and run q trailing it by q skew rows: step(q, t) for every run that
// has a row in step t (t - q skew in 0 .. len - 1).
template <int Lines, typename Step>
[[gnu::always_inline]] inline void advance_lines(int len, int skew, Step&& step) {
    const auto partial_steps = [&](int t_begin, int t_end) __attribute__((always_inline)) {
        for (int t = t_begin; t < t_end; ++t) {
            for (int q = 0; q < Lines; ++q) {
                const int column = t - q * skew;
                if (column >= 0 && column < len) {
                    step(q, t);
                }
            }
        }
    };
    const int lag = (Lines - 1) * skew;
    const int steps = len + lag;
    if (lag >= len) {
        partial_steps(0, steps);
        return;
    }
    partial_steps(0, lag);
    for (int t = lag; t < len; ++t) {
        for (int q = 0; q < Lines; ++q) {
            step(q, t);
        }
    }
    partial_steps(len, steps);
}

template <unsigned Planes, int Lines>
void forward_group(const PlanePointers<const double>& a, const Strides& s, const FluidCells& fc,
                   int g, int skew, const double* __restrict r, double* __restrict z) {
    const int* const group = fc.group_runs + fc.group_first[g];
    const int len = fc.run_length[group[0]];
    int base[Lines]; // row of run h in step t: base[h] + t
    double z_lower[Lines];
    for (int h = 0; h < Lines; ++h) {
        const int first = fc.rows[fc.run_first[group[h]]];
        base[h] = first - h * skew;
        z_lower[h] = z[first - s.s2];
    }
    const auto row_step = [&](int h, int row) __attribute__((always_inline)) {
        const double sum = lower_sum<Planes>(a, s, z, row, z_lower[h]);
        z_lower[h] = (r[row] - sum) * a.p1[row];
        z[row] = z_lower[h];
    };
    advance_lines<Lines>(
        len, skew, [&](int h, int t) __attribute__((always_inline)) { row_step(h, base[h] + t); });
}

template <unsigned Planes, int Lines>
void backward_group(const PlanePointers<const double>& a, const Strides& s, const FluidCells& fc,
                    int g, int skew, const double* __restrict r, double* __restrict z) {
    const int* const group = fc.group_runs + fc.group_first[g];
    const int len = fc.run_length[group[0]];
    const int step = fc.product_step;
    int top[Lines];  // row of run h in step t: top[h] - t
    int ptop[Lines]; // index in fc.products of that row: ptop[h] - t step
    double z_upper[Lines];
    for (int h = 0; h < Lines; ++h) {
        const int first = fc.rows[fc.run_first[group[h]]];
        const int last = len - 1 + (Lines - 1 - h) * skew; // offset in the run of step 0
        top[h] = first + last;
        ptop[h] = fc.run_product[group[h]] + last * step;
        z_upper[h] = z[first + len - 1 + s.s2];
    }
    const auto row_step = [&](int h, int t) __attribute__((always_inline)) {
        const int row = top[h] - t;
        const double sum = upper_sum<Planes>(a, s, z, row, z_upper[h]);
        z_upper[h] = z[row] - a.p1[row] * sum;
        z[row] = z_upper[h];
        fc.products[ptop[h] - t * step] = z_upper[h] * r[row];
    };
    // The highest run leads.
    advance_lines<Lines>(
        len,
        skew, [&](int q, int t) __attribute__((always_inline)) { row_step(Lines - 1 - q, t); });
}

// Calls f(std::integral_constant<int, lines>{}) for the lines of a sweep group (1 to 4).
template <typename F> void with_lines(int lines, F&& f) {
    switch (lines) {
    case 4:
        f(std::integral_constant<int, 4>{});
        break;
    case 3:
        f(std::integral_constant<int, 3>{});
        break;
    case 2:
        f(std::integral_constant<int, 2>{});
        break;
    default:
        f(std::integral_constant<int, 1>{});
        break;
    }
}

double preconditioned_sum(const FluidCells& fc, const ProcessData& pd);

// z = M^-1 r on the fluid rows with the incomplete factor held in the matrix (inverse pivots
// in plane 1, scaled links in planes 2 to 5); returns rho = sum of z(c) r(c) over the fluid
// cells, global. Rows that are not fluid cells keep what z holds.
//
// The factor couples a row only to its lower neighbours (forward) and upper neighbours
// (backward), so sweeping the rows in ascending and descending order computes the same values
// as sweeping hyperplane by hyperplane. rho is summed hyperplane by hyperplane from the last
// to the third, the cells of each in list order: the backward sweep stores each product at
// its cell's place in the blocks of lines of IccgWork::products (a line's products a fixed
// step apart, not a scatter over the hyperplanes), and the sum reads them in list order
// through the place of each list position, the cells of a hyperplane in one block side by
// side. At 128^3 the sum took about 2 ms per iteration this way, against about 4.5 ms reading
// row-ordered products, for about the same backward sweep.
template <unsigned Planes>
double apply_preconditioner(const PlanePointers<const double>& a, const Strides& s,
                            const FluidCells& fc_natural, const FluidCells& fc_planes,
                            const double* __restrict r, double* __restrict z,
                            const ProcessData& pd) {
    // The groups of lines across planes where the periodic-y links are not read (see
    // IccgWork::create), otherwise those of neighbouring runs.
    const FluidCells& fc = (!reads<Planes>(5) && fc_planes.ngroups > 0) ? fc_planes : fc_natural;
    for (int g = 0; g < fc.ngroups; ++g) {
        with_lines(fc.group_count[g], [&](auto lines) {
            forward_group<Planes, decltype(lines)::value>(a, s, fc, g, fc.skew, r, z);
        });
    }
    for (int g = fc.ngroups - 1; g >= 0; --g) {
        with_lines(fc.group_count[g], [&](auto lines) {
            backward_group<Planes, decltype(lines)::value>(a, s, fc, g, fc.skew, r, z);
        });
    }
    return preconditioned_sum(fc, pd);
}

// The sum of the products z(c) r(c) that the backward sweep stored: hyperplane by hyperplane
// from the last to the third, the cells of each in list order, global.
double preconditioned_sum(const FluidCells& fc, const ProcessData& pd) {
    // The sum is a chain of dependent additions; the product that each position reads is
    // fetched `ahead` positions in advance (in the order of the sum, across the end of a
    // hyperplane into the next one summed), so that the chain does not wait for memory.
    constexpr int ahead = 512;
    const double* const products = fc.products;
    const int* const product_at = fc.product_at;
    const int npos = fc.nhypln >= 1 ? fc.lhypln[fc.nhypln - 1] : 0;
    double rho = 0.0;
    for (int hp = fc.nhypln; hp >= 3; --hp) {
        // Positions begin .. end - 1 (from 0) of hyperplane hp; the next one summed, hp - 1,
        // starts at position next.
        const int begin = fc.lhypln[hp - 2];
        const int end = fc.lhypln[hp - 1];
        const int next = fc.lhypln[hp - 3];
        const int split = std::max(begin, end - ahead);
        for (int q = begin; q < split; ++q) {
            __builtin_prefetch(products + product_at[q + ahead]);
            rho += products[product_at[q]];
        }
        for (int q = split; q < end; ++q) {
            const int later = next + (q + ahead - end);
            if (later < npos) {
                __builtin_prefetch(products + product_at[later]);
            }
            rho += products[product_at[q]];
        }
    }
    return global_sum(rho, pd);
}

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
    return update_product_and_inner<Planes, SkewedZ, 8>(beta, a, s, runs, true, z, p, y, pd);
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

// Values received from other processes enter only the products: their rows are cleared in
// both vectors afterwards.
void clear_received_rows(int nrcv, View<const int, 1> lstrcv, double* u, double* v) {
    for (int l = 1; l <= nrcv; ++l) {
        const int row = lstrcv(l);
        u[row] = 0.0;
        v[row] = 0.0;
    }
}

// The rows that the vector loops of one solve visit.
//
// Today's loops run over the whole span 1..n. A ghost row g of the span (not an interior
// cell) that no nonzero link touches (neither its own links nor those that its upper
// neighbours store for it) and whose right-hand side is zero keeps +0.0 in x, p and q all
// through the solve: they start at +0.0, (A p)(g) is +0.0 plus zero terms, which is +0.0, and
// the updates add zeros to +0.0. Its residual is a zero. Such a row adds +0.0 to the sums of
// squares (which stay +0.0 or positive, so the sum is unchanged), nothing to the maximum
// norm, and +0.0 to the (q, p) sum, which by the argument above product_row is then unchanged
// unless the result is zero, where the solve only tests sigma = 0. It is not a fluid cell,
// so the sweeps do not write it; what they read of it is the +0.0 it holds either way. So
// the loops leave such rows out, and every value of the rows they visit is today's. The
// product also reads the rows next to the visited ones: their values are the same in both.
void select_rows(IccgWork& w, int n, const Strides& s, const PlanePointers<const double>& a,
                 const double* b) {
    std::vector<int>& act = w.active;
    act.clear();
    w.ghosts_idle = false;
    // The interior lines come from the box that the work storage was made for.
    const bool lines_fit = !w.cell_lines.empty() && w.cell_lines.back() <= n;
    if (!w.loops.cell_rows || !lines_fit) {
        act.push_back(1);
        act.push_back(n);
        return;
    }
    const auto add = [&](int first, int last) {
        if (!act.empty() && act.back() == first - 1) {
            act.back() = last;
        } else {
            act.push_back(first);
            act.push_back(last);
        }
    };
    const auto takes_part = [&](int g) {
        return b[g] != 0.0 || a.p2[g] != 0.0 || a.p2[g + s.s2] != 0.0 || a.p3[g] != 0.0 ||
               a.p3[g + s.s3] != 0.0 || a.p4[g] != 0.0 || a.p4[g + s.s4] != 0.0 || a.p5[g] != 0.0 ||
               a.p5[g + s.s5] != 0.0;
    };
    bool ghost_taken = false;
    int next = 1;
    for (std::size_t k = 0; k + 1 < w.cell_lines.size(); k += 2) {
        const int first = w.cell_lines[k];
        const int last = w.cell_lines[k + 1];
        for (int g = next; g < first; ++g) {
            if (takes_part(g)) {
                add(g, g);
                ghost_taken = true;
            }
        }
        add(first, last);
        next = last + 1;
    }
    for (int g = next; g <= n; ++g) {
        if (takes_part(g)) {
            add(g, g);
            ghost_taken = true;
        }
    }
    w.ghosts_idle = !ghost_taken;
}

// The link planes that hold a nonzero anywhere on the rows that the loops read (1 .. n+m).
unsigned planes_in_use(const IccgWork& w, int n, int m, const PlanePointers<const double>& a) {
    if (!w.loops.skip_zero_planes) {
        return all_planes;
    }
    const double* const planes[4] = {a.p2, a.p3, a.p4, a.p5};
    unsigned mask = 0u;
    for (int p = 0; p < 4; ++p) {
        const double* const ap = planes[p];
        for (int r = 1; r <= n + m; ++r) {
            if (ap[r] != 0.0) {
                mask |= 1u << p;
                break;
            }
        }
    }
    return mask;
}

// Calls f(std::integral_constant<unsigned, mask>{}) for a mask of the planes 2..5.
template <typename F> decltype(auto) with_planes(unsigned mask, F&& f) {
    using std::integral_constant;
    switch (mask) {
    case 0:
        return f(integral_constant<unsigned, 0>{});
    case 1:
        return f(integral_constant<unsigned, 1>{});
    case 2:
        return f(integral_constant<unsigned, 2>{});
    case 3:
        return f(integral_constant<unsigned, 3>{});
    case 4:
        return f(integral_constant<unsigned, 4>{});
    case 5:
        return f(integral_constant<unsigned, 5>{});
    case 6:
        return f(integral_constant<unsigned, 6>{});
    case 7:
        return f(integral_constant<unsigned, 7>{});
    case 8:
        return f(integral_constant<unsigned, 8>{});
    case 9:
        return f(integral_constant<unsigned, 9>{});
    case 10:
        return f(integral_constant<unsigned, 10>{});
    case 11:
        return f(integral_constant<unsigned, 11>{});
    case 12:
        return f(integral_constant<unsigned, 12>{});
    case 13:
        return f(integral_constant<unsigned, 13>{});
    case 14:
        return f(integral_constant<unsigned, 14>{});
    default:
        return f(integral_constant<unsigned, all_planes>{});
    }
}

// Runs of fluid rows that the sweeps may advance together: runs g < h of one group, offset
// d = first(h) - first(g), length len each, the run h trailing the run g by e = (h - g) skew
// rows (see forward_group). In the forward sweep the row of column t of run h reads the rows
// first(h) + t - s for every stride s; one of them in run g is the row of column
// t' = t + d - s, which run g writes in step t' + (g's lag), and it is final when read
// exactly when t' <= t + e (in the same step the run g comes first). In the backward sweep
// the row of column t of run g reads first(g) + t + s, the column t' = t + s - d of run h,
// final exactly when t' >= t - e. Both hold for every t exactly when d - s <= e or
// d - s >= len, for every stride. The runs of a group follow one another in the list, so no
// fluid row lies between them.
bool may_advance_together(int first_g, int first_h, int len, int trail, const SolverBox& b) {
    const int d = first_h - first_g;
    for (const int s : {b.s2, b.s3, b.s4, b.s5}) {
        if (!(d - s <= trail || d - s >= len)) {
            return false;
        }
    }
    return true;
}

// Lines of the sweeps advanced together, and the rows by which each trails the one before,
// by the size of the box. The sweeps are chains of dependent operations along i; lines that
// trail one another run as independent chains (a line reads the row of the line before one
// or more steps after it was written), lines side by side overlap only in part. Measured
// (M cell-iterations/s, paired runs on a shared machine): a cavity of 128 x 1 x 128 cells
// (about 49 000 rows) gains with four lines two rows apart over two side by side
// (179 / 144 / 143 against 147 / 138 / 139); a 64^3 box (about 282 000 rows) loses with
// four lines (103 / 92 / 107 with one row apart, 86 / 81 / 94 with two, against
// 62 / 114 / 127 side by side) and gains nothing with two lines one row apart; a 128^3 box,
// which streams from memory, runs best with one line (81 / 74 / 84 / 79 against
// 70 / 79 / 75 / 74 with two lines one row apart). The limits lie between those sizes.
constexpr long long small_rows_limit = 100000;
constexpr long long cached_rows_limit = 400000;

int sweep_lines_by_size(const SolverBox& b) {
    const auto rows = static_cast<long long>(b.n);
    return rows <= small_rows_limit ? 4 : rows <= cached_rows_limit ? 2 : 1;
}

// Planes whose lines the sweeps advance together, by the size of the box. Lines of
// neighbouring planes read nothing of each other, so each chain runs free; each plane adds its
// own streams from memory. Measured (M cell-iterations/s, paired runs on a shared machine, with
// the direction update joined to the product): a 128^3 box gains with two planes (73 / 79 /
// 87 / 87 / 91) over one line (61 / 70 / 72 / 74 / 79) and loses with three (67 / 71 / 74 /
// 76 / 77) or four (59 / 65 / 65 / 67 / 70); a 64^3 box gains nothing over two lines of one
// plane (two planes 81 / 114 / 119 / 123 / 125 / 138, three 108 / 109 / 120 / 125 / 133 / 138,
// against 114 / 117 / 118 / 118 / 126 / 126).
int sweep_planes_by_size(const SolverBox& b) {
    return static_cast<long long>(b.n) > cached_rows_limit ? 2 : 1;
}

int sweep_skew_by_size(const SolverBox& b) {
    return static_cast<long long>(b.n) <= small_rows_limit ? 2 : 0;
}

} // namespace

void IccgWork::create(const SolverBox& b, View<const int, 2> lhypln, View<const int, 1> icelhp,
                      IccgLoops loop_forms) {
    loops = loop_forms;
    plain_factor_reported = false;
    x.resize(b.rows(), 0.0);
    r.resize(b.rows(), 0.0);
    p.resize(b.rows(), 0.0);
    q.resize(b.rows(), 0.0);
    const int nfluid = lhypln(b.mx + b.my + b.mz, 1);
    const auto count = static_cast<std::size_t>(nfluid);
    // (row, position) of every fluid cell, ordered by row.
    std::vector<std::pair<int, int>> cells(count);
    for (int pos = 1; pos <= nfluid; ++pos) {
        cells[static_cast<std::size_t>(pos - 1)] = {icelhp(pos), pos};
    }
    std::sort(cells.begin(), cells.end());
    fluid_rows.resize(count);
    for (std::size_t l = 0; l < count; ++l) {
        fluid_rows[l] = cells[l].first;
    }
    // Where the products of the sweep sit (see the declaration of `products`).
    product_block = std::min(8, std::max(1, b.my));
    const int blocks = (b.my + product_block - 1) / product_block;
    const int width = b.mx + product_block - 1;
    const auto product_index = [&](int row) {
        const int k = (row - 1) / b.s4;
        const int j = (row - 1 - k * b.s4) / b.s3;
        const int i = row - 1 - k * b.s4 - j * b.s3;
        const int jb = j % product_block;
        return ((k * blocks + j / product_block) * width + i + jb) * product_block + jb;
    };
    // Storage taken whole from the system starts on a page: the skewed sweeps store whole
    // cache lines of products.
    const int nproducts = std::max(0, b.mz) * std::max(0, blocks * width * product_block);
    products = Array<double, 1>(std::array<Extent, 1>{Extent{0, nproducts - 1}}, 0.0);
    product_at_position.resize(count);
    for (int pos = 1; pos <= nfluid; ++pos) {
        product_at_position[static_cast<std::size_t>(pos - 1)] = product_index(icelhp(pos));
    }

    // Runs of consecutive fluid rows.
    run_first.clear();
    run_length.clear();
    run_product.clear();
    for (int l = 0; l < nfluid;) {
        int e = l + 1;
        while (e < nfluid && fluid_rows[static_cast<std::size_t>(e)] ==
                                 fluid_rows[static_cast<std::size_t>(e - 1)] + 1) {
            ++e;
        }
        run_first.push_back(l);
        run_length.push_back(e - l);
        run_product.push_back(product_index(fluid_rows[static_cast<std::size_t>(l)]));
        l = e;
    }
    // Groups of up to `lines` neighbouring runs of equal length.
    const int lines =
        std::clamp(loops.sweep_lines > 0 ? loops.sweep_lines : sweep_lines_by_size(b), 1, 4);
    groups = SweepGroups{};
    groups.skew = loops.sweep_skew >= 0 ? loops.sweep_skew : sweep_skew_by_size(b);
    const int skew = groups.skew;
    const int nruns = static_cast<int>(run_first.size());
    const auto first_row = [&](int run) {
        return fluid_rows[static_cast<std::size_t>(run_first[static_cast<std::size_t>(run)])];
    };
    const auto length = [&](int run) { return run_length[static_cast<std::size_t>(run)]; };
    for (int k = 0; k < nruns;) {
        int e = k + 1;
        while (e < nruns && e - k < lines && length(e) == length(k)) {
            bool fits = true;
            for (int g = k; g < e && fits; ++g) {
                fits =
                    may_advance_together(first_row(g), first_row(e), length(k), (e - g) * skew, b);
            }
            if (!fits) {
                break;
            }
            ++e;
        }
        groups.first.push_back(k);
        groups.count.push_back(e - k);
        k = e;
    }
    groups.runs.resize(static_cast<std::size_t>(nruns));
    std::iota(groups.runs.begin(), groups.runs.end(), 0);

    // Lines across planes: `planes` neighbouring planes k, k + 1, ... advance together, line
    // t of plane k with line t - 1 of plane k + 1 and so on. A row of line j of plane k' reads,
    // in the forward sweep, the rows before it in its line and the same column of line j - 1
    // of plane k' and of line j of plane k' - 1: both were swept in the step before (or in the
    // block of planes before), and the lines of one step read nothing of each other. The
    // backward sweep takes the groups in reverse order and reads line j + 1 of plane k' and
    // line j of plane k' + 1: swept in the step after. So every value read is final, and each
    // row is computed by its own expression as in natural order. The periodic-y link of a row
    // reads the row my - 1 lines away, which this order does not make final: these groups are
    // taken only where that link is not read. Lines that are a single run of the common length
    // go together, other lines alone, in the same order.
    plane_lines = SweepGroups{};
    const int planes =
        std::clamp(loops.sweep_planes > 0 ? loops.sweep_planes : sweep_planes_by_size(b), 1, 4);
    if (planes > 1 && b.my > 1 && b.mz > 1) {
        // Runs of each line (j, k): [line_run[l], line_run[l + 1]).
        const auto line_of = [&](int j, int k) { return (k - 1) * b.my + (j - 1); };
        std::vector<int> line_run(static_cast<std::size_t>(b.my * b.mz + 1), 0);
        {
            int run = 0;
            for (int k = 1; k <= b.mz; ++k) {
                for (int j = 1; j <= b.my; ++j) {
                    line_run[static_cast<std::size_t>(line_of(j, k))] = run;
                    while (run < nruns && first_row(run) <= b.row(b.mx, j, k)) {
                        ++run;
                    }
                }
            }
            line_run.back() = run;
        }
        const auto runs_of = [&](int j, int k) {
            const auto l = static_cast<std::size_t>(line_of(j, k));
            return std::pair<int, int>{line_run[l], line_run[l + 1]};
        };
        const auto add_group = [&](std::span<const int> group_runs) {
            plane_lines.first.push_back(static_cast<int>(plane_lines.runs.size()));
            plane_lines.count.push_back(static_cast<int>(group_runs.size()));
            plane_lines.runs.insert(plane_lines.runs.end(), group_runs.begin(), group_runs.end());
        };
        for (int k = 1; k <= b.mz; k += planes) {
            const int top = std::min(b.mz, k + planes - 1);
            for (int t = 1; t <= b.my + top - k; ++t) {
                int step_runs[4];
                int nstep = 0;
                bool single = true;
                for (int kk = k; kk <= top; ++kk) {
                    const int j = t - (kk - k);
                    if (j < 1 || j > b.my) {
                        continue;
                    }
                    const auto [r0, r1] = runs_of(j, kk);
                    single = single && r1 - r0 == 1 &&
                             (nstep == 0 || length(r0) == length(step_runs[0]));
                    step_runs[nstep++] = r0;
                }
                if (single) {
                    add_group(std::span<const int>(step_runs, static_cast<std::size_t>(nstep)));
                    continue;
                }
                for (int kk = k; kk <= top; ++kk) {
                    const int j = t - (kk - k);
                    if (j < 1 || j > b.my) {
                        continue;
                    }
                    const auto [r0, r1] = runs_of(j, kk);
                    for (int run = r0; run < r1; ++run) {
                        add_group(std::span<const int>(&run, 1));
                    }
                }
            }
        }
    }

    // Interior cell rows, one run per line of cells.
    cell_lines.clear();
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            cell_lines.push_back(b.row(1, j, k));
            cell_lines.push_back(b.row(b.mx, j, k));
        }
    }
    active.clear();
    active.reserve(3 * cell_lines.size() + 8);

    // Skewed blocks of lines for a 3-D box whose cells are all fluid.
    skewed = Skewed{};
    if (loops.skewed_blocks && have_vector512() && b.my >= 8 && b.mx >= 1 && b.mz >= 1 &&
        static_cast<long long>(nfluid) == static_cast<long long>(b.mx) * b.my * b.mz) {
        skewed.built = true;
        skewed.mx = b.mx;
        skewed.my = b.my;
        skewed.mz = b.mz;
        skewed.blocks = (b.my + 7) / 8;
        skewed.width = b.mx + 9;
        const std::ptrdiff_t places =
            static_cast<std::ptrdiff_t>(b.mz + 2) * (skewed.blocks + 2) * skewed.width * 8;
        const std::array<Extent, 1> ext{Extent{0, static_cast<int>(places - 1)}};
        for (Array<double, 1>* v :
             {&skewed.p1, &skewed.p2, &skewed.p3, &skewed.p4, &skewed.r, &skewed.z}) {
            *v = Array<double, 1>(ext, 0.0);
        }
    }
}

namespace {

// The inverse pivot of fluid row r of the modified incomplete factor from the inverse pivots
// of its lower neighbours; false when the pivot is not positive.
struct PivotRow {
    PlanePointers<double> a;
    int s2, s3, s4, s5;
    double alpha, d0;

    // U(q): the links that row q stores at its upper neighbours.
    [[gnu::always_inline]] double upper_links(int q) const {
        return a.p2[q + s2] + a.p3[q + s3] + a.p4[q + s4] + a.p5[q + s5];
    }
    // The pivot D of row r.
    [[gnu::always_inline]] double pivot(int r) const {
        const int q2 = r - s2, q3 = r - s3, q4 = r - s4, q5 = r - s5;
        const double t2 = a.p2[r] * a.p1[q2] * (a.p2[r] + alpha * (upper_links(q2) - a.p2[r]));
        const double t3 = a.p3[r] * a.p1[q3] * (a.p3[r] + alpha * (upper_links(q3) - a.p3[r]));
        const double t4 = a.p4[r] * a.p1[q4] * (a.p4[r] + alpha * (upper_links(q4) - a.p4[r]));
        const double t5 = a.p5[r] * a.p1[q5] * (a.p5[r] + alpha * (upper_links(q5) - a.p5[r]));
        return d0 - (t2 + t3 + t4 + t5);
    }
    [[gnu::always_inline]] bool operator()(int r) const {
        const double d = pivot(r);
        a.p1[r] = 1.0 / d;
        // Written so that a pivot that is not a number (a fluid cell with a zero diagonal)
        // fails the test too instead of spreading through the solution, wherever it stands.
        return d > 0.0;
    }
};

// The pivots of one sweep group of `Lines` runs: a pivot reads the inverse pivots of the
// same lower neighbours as the forward sweep reads its values, so the runs advance together
// in the sweep's schedule (see forward_group) and every pivot is formed from final values.
template <int Lines> bool pivot_group(const PivotRow& pivot_row, const IccgWork& work, int g) {
    const IccgWork::SweepGroups& groups = work.groups;
    const int* const group = groups.runs.data() + groups.first[static_cast<std::size_t>(g)];
    const int len = work.run_length[static_cast<std::size_t>(group[0])];
    int base[Lines]; // row of run h in step t: base[h] + t
    for (int h = 0; h < Lines; ++h) {
        const int first = work.fluid_rows[static_cast<std::size_t>(
            work.run_first[static_cast<std::size_t>(group[h])])];
        base[h] = first - h * groups.skew;
    }
    bool positive = true;
    advance_lines<Lines>(
        len, groups.skew, [&](int h, int t) __attribute__((always_inline)) {
            positive = pivot_row(base[h] + t) && positive;
        });
    return positive;
}

// The cell whose pivot is not positive: the first fluid row, in ascending order, whose own
// diagonal is not positive (or not a number), else the first such row of all. A broken
// diagonal spoils the scaled links of its row and through them pivots of rows below it, so
// the cell that caused the failure is named; otherwise the lower neighbours of the first
// failing row have positive pivots, and its pivot formed again is the one the factor met.
struct FailedPivot {
    int i = 0, j = 0, k = 0;
    double pivot = 0.0;
};

FailedPivot first_failed_pivot(const PivotRow& pivot_row, const double* scale, const IccgWork& work,
                               const SolverBox& b) {
    int failed = 0;
    for (const bool own_diagonal : {true, false}) {
        for (const int r : work.fluid_rows) {
            if (!(pivot_row.pivot(r) > 0.0) && (!own_diagonal || !std::isfinite(scale[r]))) {
                failed = r;
                break;
            }
        }
        if (failed != 0) {
            break;
        }
    }
    FailedPivot f;
    if (failed != 0) {
        const int offset = failed - 1; // (i-1) + s3 (j-1) + s4 (k-1), 0 <= i-1 < mx
        f.k = offset / b.s4 + 1;
        f.j = (offset % b.s4) / b.s3 + 1;
        f.i = offset % b.s3 + 1;
        f.pivot = pivot_row.pivot(failed);
    }
    return f;
}

} // namespace

// The fluid rows and their runs and groups come from `work`, which holds those of the same
// lists in ascending order.
void k3d_iccg_pre(int mx, int my, int mz, View<double, 4> aprs, View<double, 3> dscl,
                  View<const int, 2> /*lhypln*/, View<const int, 1> /*icelhp*/, double gsfcg,
                  IccgWork& work, const ProcessData& pd, const k3d_module_dc1::CellLists& dc1,
                  const IccgPreLog& log, int& ierr) {
    ierr = 0;
    const SolverBox b = SolverBox::make(mx, my, mz);
    const int n = b.n;
    const int m = b.m;
    const View<double, 1> dscl_rows = as_rows(dscl, b);
    const PlanePointers<double> a = plane_pointers(as_rows(aprs, b), n, m);
    double* const d = row_pointer(dscl_rows, n, m);

    // Symmetric scaling to a unit diagonal; the rows past the span take 0. A unit diagonal
    // (every row outside the interior) keeps the scale 1.0, which is 1/sqrt(1.0).
    std::fill(d + 1 - m, d + 1, 0.0);
    std::fill(d + n + 1, d + n + m + 1, 0.0);
    for (int r = 1; r <= n; ++r) {
        const double diagonal = a.p1[r];
        d[r] = diagonal == 1.0 ? 1.0 : 1.0 / std::sqrt(diagonal);
    }
    k3d_dsr_halo(n, m, 1, as_halo_vector(dscl_rows), pd, dc1);
    // Rows past the span whose scale stayed 0 lose their links.
    double* const links[4] = {a.p2, a.p3, a.p4, a.p5};
    const int strides[4] = {b.s2, b.s3, b.s4, b.s5};
    for (int l = 0; l < 4; ++l) {
        double* const ap = links[l];
        const int sp = strides[l];
        for (int r = 1; r <= n + m; ++r) {
            ap[r] = ap[r] * d[r] * d[r - sp];
        }
    }

    // Inverse pivots of the modified incomplete factor; every row that is not a fluid cell
    // keeps 0, so its links add nothing to the pivots of its neighbours. The runs of fluid
    // rows are ascending: the rows before, between and after them are cleared.
    int cleared = 1 - m;
    for (std::size_t run = 0; run < work.run_first.size(); ++run) {
        const int first = work.fluid_rows[static_cast<std::size_t>(work.run_first[run])];
        std::fill(a.p1 + cleared, a.p1 + first, 0.0);
        cleared = first + work.run_length[run];
    }
    std::fill(a.p1 + cleared, a.p1 + n + m + 1, 0.0);
    const double alpha = std::min(std::max(gsfcg, 0.0), 1.0);
    const double d0 = std::max(1.0, gsfcg);
    // A pivot's lower neighbours lie on earlier hyperplanes and on lower rows alike, so the
    // ascending rows give the pivots of the hyperplane order; the runs of a group advance
    // together as in the forward sweep over the groups of neighbouring runs (a pivot reads
    // the periodic-y link's neighbour too). Every fluid row is written, so a second factor
    // replaces the first whole.
    const auto factor = [&](double weight) {
        const PivotRow pivot_row{a, b.s2, b.s3, b.s4, b.s5, weight, d0};
        bool all_positive = true;
        for (int g = 0; g < static_cast<int>(work.groups.first.size()); ++g) {
            with_lines(work.groups.count[static_cast<std::size_t>(g)], [&](auto lines) {
                all_positive =
                    pivot_group<decltype(lines)::value>(pivot_row, work, g) && all_positive;
            });
        }
        return all_positive;
    };
    if (factor(alpha)) {
        return;
    }
    // Lumping the dropped entries can take a pivot to zero or below where the links of
    // neighbouring rows differ much (after the scaling to a unit diagonal, rows then lose
    // their diagonal dominance). The plain factor (no lumping) keeps its pivots positive on
    // such a matrix (links <= 0, each diagonal at least the sum of its links' magnitudes,
    // every group of fluid cells tied to a fixed correction); it serves this step, and the
    // run log hears of it once per run.
    if (alpha > 0.0) {
        const FailedPivot modified =
            first_failed_pivot(PivotRow{a, b.s2, b.s3, b.s4, b.s5, alpha, d0}, d, work, b);
        if (!work.plain_factor_reported) {
            list_write(log.iunmsg,
                       "%%% warning : pivot <= 0 of the modified incomplete factor (k3d_iccg_pre);"
                       " the plain factor is used where this occurs, first at iter,i,j,k,pivot=",
                       log.iter, modified.i, modified.j, modified.k, modified.pivot);
            work.plain_factor_reported = true;
        }
        if (factor(0.0)) {
            return;
        }
    }
    // Even the plain factor fails (a pocket of fluid cells that no face ties to a pressure, a
    // value that is not a number): the run ends here instead of solving with it.
    const FailedPivot plain =
        first_failed_pivot(PivotRow{a, b.s2, b.s3, b.s4, b.s5, 0.0, d0}, d, work, b);
    list_write(log.iunmsg, "### error : pivot <= 0 of the incomplete factor (k3d_iccg_pre)");
    list_write(log.iunmsg, "iter,i,j,k,pivot=", log.iter, plain.i, plain.j, plain.k, plain.pivot);
    list_write(log.iunmsg, "(k3d_iccg_pre)");
    ierr = 1;
}

// The fluid cells of the lists (rows and list positions) come from `work`, which holds those
// of the same lists; the hyperplane ends are read from `lhypln`.
void k3d_iccg(int n, int m, int s2, int s3, int s4, int s5, View<const double, 2> aprs,
              View<double, 1> b, double& abs_tol, double& rel_tol, double cells, int& iter,
              int& icode, int nhypln, int /*ncell*/, View<const int, 2> lhypln,
              View<const int, 1> /*icelhp*/, int /*lrcv_alloc*/, int nrcv,
              View<const int, 1> lstrcv, IccgWork& work, const ProcessData& pd,
              const k3d_module_dc1::CellLists& dc1) {
    if (!(s2 <= s3 && s3 <= s4 && s4 <= m)) {
        stop_with_line("### interface error -1- (k3d_iccg)");
    }
    if (!(1 <= s5 && s5 < s4)) {
        stop_with_line("### interface error -2- (k3d_iccg)");
    }
    if (!(std::max(abs_tol, rel_tol) > 0.0)) {
        stop_with_line("### interface error -3- (k3d_iccg)");
    }
    const int limit = iter;
    if (limit <= 0) {
        stop_with_line("### interface error -4- (k3d_iccg)");
    }

    const PlanePointers<const double> a = plane_pointers(aprs, n, m);
    const Strides st{s2, s3, s4, s5};
    (void)b.ptr(1);
    (void)b.ptr(n);
    double* const bb = b.ptr(0);
    work.x.fill(0.0);
    work.r.fill(0.0);
    work.p.fill(0.0);
    work.q.fill(0.0);
    double* const x = row_pointer(work.x.view(), n, m);
    double* const r = row_pointer(work.r.view(), n, m);
    double* const p = row_pointer(work.p.view(), n, m);
    double* const q = row_pointer(work.q.view(), n, m);
    const View<double, 2> x_halo = as_halo_vector(work.x.view());
    const View<double, 2> p_halo = as_halo_vector(work.p.view());

    const auto fluid_cells = [&](const IccgWork::SweepGroups& gr) {
        FluidCells cells_of{work.fluid_rows.data(),
                            static_cast<int>(work.fluid_rows.size()),
                            work.run_first.data(),
                            work.run_length.data(),
                            gr.first.data(),
                            gr.count.data(),
                            gr.runs.data(),
                            static_cast<int>(gr.first.size()),
                            gr.skew,
                            nullptr,
                            nhypln,
                            work.products.data(),
                            work.product_at_position.data(),
                            work.run_product.data(),
                            work.product_block};
        if (nhypln >= 1) {
            cells_of.lhypln = lhypln.ptr(1, 1);
            (void)lhypln.ptr(nhypln, 1);
        }
        return cells_of;
    };
    const FluidCells fc = fluid_cells(work.groups);
    const FluidCells fc_planes = fluid_cells(work.plane_lines);
    select_rows(work, n, st, a, bb);
    const RowRuns runs{work.active.data(), static_cast<int>(work.active.size() / 2)};
    icode = 0;
    iter = 0;
    const double b0 = vector_norm(bb, runs, cells, pd);
    if (b0 <= abs_tol) {
        std::fill(bb + 1, bb + n + 1, 0.0); // the zero solution
        abs_tol = b0;
        rel_tol = b0;
        return;
    }
    const double tau = std::max(abs_tol, rel_tol * b0);

    // One process, no received rows: the halo exchange of p does nothing, so the direction
    // update joins the product that follows it.
    const bool fuse_update = work.loops.fused_update && pd.nprocs < 2 && nrcv == 0;
    // The skewed sweeps where the box was made for them, one process, no received rows, the
    // ghost rows idle and the links in planes 2 to 4 only (see apply_preconditioner_skewed).
    const bool skewed_ready =
        work.skewed.built && work.ghosts_idle && pd.nprocs < 2 && nrcv == 0 && cells >= 0.5;
    const auto iterate = [&](auto planes_tag) {
        constexpr unsigned planes = decltype(planes_tag)::value;
        constexpr unsigned skewed_planes = 7u; // planes 2, 3 and 4
        const bool use_skewed = planes == skewed_planes && skewed_ready;
        const SkewedSweep sweep = skewed_sweep(work.skewed, a, st);
        if (use_skewed) {
            copy_planes_to_skewed(sweep);
        }
        // z = M^-1 r into z. On the skewed blocks, r comes from the rows and z goes to them
        // only after a restart (z into p); in the iterations r and z stay in the blocks, where
        // update_and_norm_skewed and the direction update (through SkewedZ) take them, and
        // the x += alpha p that `xu` brings is made alongside the sum of z r (elsewhere xu is
        // empty).
        const auto precondition = [&](double* z, const SolutionUpdate& xu) {
            if constexpr (planes == skewed_planes) {
                if (use_skewed) {
                    const bool restart = z == p;
                    return apply_preconditioner_skewed(sweep, fc, restart ? r : nullptr,
                                                       restart ? z : nullptr, pd, xu);
                }
            }
            return apply_preconditioner<planes>(a, st, fc, fc_planes, r, z, pd);
        };
        // p = z + beta p in a pass of its own, z in the blocks or in q.
        const auto update_direction_apart = [&](double beta) {
            if (use_skewed) {
                update_direction(beta, SkewedZ{&sweep}, p, runs);
            } else {
                update_direction(beta, RowsZ{q}, p, runs);
            }
        };
        int k = 1;
        bool breakdown = false;
        double rnorm = 0.0;
        for (;;) {
            // Restart from the true residual of x.
            k3d_dsr_halo(n, m, 1, x_halo, pd, dc1);
            residual<planes>(a, st, runs, bb, x, r);
            clear_received_rows(nrcv, lstrcv, x, r);
            rnorm = vector_norm(r, runs, cells, pd);
            if (rnorm <= tau) {
                break;
            }
            double rho = precondition(p, SolutionUpdate{});
            if (rho == 0.0 || breakdown) {
                // One plain preconditioned step, counted as an iteration.
                for (int l = 0; l < runs.nruns; ++l) {
                    for (int i = runs.bounds[2 * l]; i <= runs.bounds[2 * l + 1]; ++i) {
                        x[i] += p[i];
                    }
                }
                iter = k + 1;
                breakdown = false;
                if (k < limit) {
                    ++k;
                    continue;
                }
                icode = 1;
                break;
            }

            // Conjugate-gradient iterations k, k+1, ... until convergence, the limit, or a
            // breakdown that sends the solve back to the restart.
            enum class Outcome { converged, limit_reached, restart };
            Outcome outcome = Outcome::restart;
            // The direction update p = z + beta p still to be made before the product.
            bool update_pending = false;
            double beta = 0.0;
            for (;;) {
                iter = k;
                if (update_pending && !fuse_update) {
                    update_direction_apart(beta);
                    update_pending = false;
                }
                k3d_dsr_halo(n, m, 1, p_halo, pd, dc1);
                double sigma = 0.0;
                if (update_pending) {
                    sigma = !use_skewed ? update_product_and_inner<planes>(beta, a, st, runs,
                                                                           work.loops.row_pairs,
                                                                           RowsZ{q}, p, q, pd)
                            : work.loops.row_pairs
                                ? update_product_and_inner_skewed<planes>(beta, a, st, runs,
                                                                          SkewedZ{&sweep}, p, q, pd)
                                : update_product_and_inner<planes>(beta, a, st, runs, false,
                                                                   SkewedZ{&sweep}, p, q, pd);
                    update_pending = false;
                } else if (nrcv == 0) {
                    sigma = product_and_inner<planes>(a, st, runs, work.loops.row_pairs, p, q, pd);
                } else {
                    // Received rows are cleared before the sum: the product and the sum apart.
                    product<planes>(a, st, runs, p, q);
                    clear_received_rows(nrcv, lstrcv, p, q);
                    sigma = inner_product(q, p, runs, pd);
                }
                breakdown = true;
                if (sigma == 0.0) {
                    outcome = Outcome::restart;
                    break;
                }
                const double alpha = rho / sigma;
                // On the skewed blocks, x += alpha p waits for the sum of z r that follows, or
                // is made here when the iterations end.
                rnorm = use_skewed ? update_and_norm_skewed(alpha, q, sweep, cells, pd)
                                   : update_and_norm(alpha, p, q, x, r, runs, work.loops.row_pairs,
                                                     cells, pd);
                const SolutionUpdate x_update =
                    use_skewed ? SolutionUpdate{alpha, p, x} : SolutionUpdate{};
                if (rnorm <= tau) {
                    RowsAlongside(sweep, x_update).finish();
                    outcome = Outcome::converged;
                    break;
                }
                const double rho_new = precondition(q, x_update);
                if (rho_new == 0.0) {
                    outcome = Outcome::restart;
                    break;
                }
                beta = rho_new / rho;
                rho = rho_new;
                iter = k + 1;
                if (k >= limit) {
                    update_direction_apart(beta);
                    outcome = Outcome::limit_reached;
                    break;
                }
                update_pending = true;
                ++k;
            }
            if (outcome == Outcome::converged) {
                break;
            }
            if (outcome == Outcome::limit_reached) {
                icode = 1;
                break;
            }
        }
        return rnorm;
    };
    const double rnorm = with_planes(planes_in_use(work, n, m, a), iterate);

    abs_tol = rnorm;
    rel_tol = rnorm / b0;
    std::copy(x + 1, x + n + 1, bb + 1);
}

} // namespace ut
