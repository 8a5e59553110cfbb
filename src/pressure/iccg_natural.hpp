// The natural-order path of the pressure solver: the vector loops (products, residual,
// updates, norms and inner products) over the rows that a solve visits, and the triangular
// sweeps of the preconditioner over the fluid rows in ascending and descending order, lines
// of fluid cells advancing together in groups. Every solve takes the vector loops; the sweeps
// are taken by every solve that does not run over the skewed blocks (iccg_skewed.hpp says
// when that is).
//
// Included by k3d_iccg.cpp only: the solver is one translation unit, its functions internal to
// it, so that the compiler inlines across the paths (as units of their own, the backward sweep
// of a group became a call, about 1% more instructions per solve).
#pragma once

#include "pressure/iccg_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ut {

namespace {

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

// The paired rows of product_and_inner_of_run two at a time: rows i, i+1 of y = A v from row
// i on while both lie in the run (up to `last`), each y v added to `sum` in ascending order;
// returns the first row left to the single rows.
struct RowPairs {
    template <unsigned Planes>
    [[gnu::always_inline]] static int product_and_inner(const PlanePointers<const double>& a,
                                                        const Strides& s, int i, int last,
                                                        const double* v, double* y, double& sum) {
        for (; i < last; i += 2) {
            double y0 = 0.0, y1 = 0.0;
            product_row_pair<Planes>(a, s, v, i, y0, y1);
            y[i] = y0;
            y[i + 1] = y1;
            sum += y0 * v[i];
            sum += y1 * v[i + 1];
        }
        return i;
    }
};

// y = A v on the rows first .. last, each y(i) v(i) added to `sum` in ascending order. Paired
// rows go as `Paired` takes them (RowPairs: two at a time), the rest one at a time.
template <unsigned Planes, typename Paired = RowPairs>
[[gnu::always_inline]] inline void
product_and_inner_of_run(const PlanePointers<const double>& a, const Strides& s, int first,
                         int last, bool paired, const double* v, double* y, double& sum) {
    int i = first;
    if (paired) {
        i = Paired::template product_and_inner<Planes>(a, s, i, last, v, y, sum);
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
// RowsZ). Paired rows go as `Paired` takes them (see product_and_inner_of_run).
//
// The update goes a reach of rows (a plane of the box) at a time, so it leads by one to two
// reaches: the update and the product each run unbroken over a plane. With a line of update
// before each line of product, the pass took 9 to 15% longer on a 128^3 box.
template <unsigned Planes, typename ZSource, typename Paired = RowPairs>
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
        product_and_inner_of_run<Planes, Paired>(a, s, first, last, paired, p, y, sum);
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
// when it is read (see may_advance_together in k3d_iccg.cpp), and every row is computed by the same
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

} // namespace

} // namespace ut
