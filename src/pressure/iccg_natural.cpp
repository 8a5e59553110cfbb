// The natural-order path of the pressure solver: its loops that are not templates (see
// iccg_natural.hpp).
#include "pressure/iccg_natural.hpp"

#include "parallel/k3d_mpi.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace ut::iccg {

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

} // namespace ut::iccg
