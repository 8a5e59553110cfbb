#include "pressure/k3d_iccg.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/k3d_dsr.hpp"

#include <algorithm>
#include <cmath>
#include <span>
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

// y = A v on the rows 1..n: the unit diagonal, the links to the lower neighbours stored at the
// row itself and the links to the upper neighbours stored at those neighbours.
void matrix_product(const PlanePointers<const double>& a, const Strides& s, int n,
                    const double* __restrict v, double* __restrict y) {
    const double* __restrict a2 = a.p2;
    const double* __restrict a3 = a.p3;
    const double* __restrict a4 = a.p4;
    const double* __restrict a5 = a.p5;
    const int s2 = s.s2, s3 = s.s3, s4 = s.s4, s5 = s.s5;
    for (int i = 1; i <= n; ++i) {
        y[i] = v[i] + a2[i] * v[i - s2] + a2[i + s2] * v[i + s2] + a3[i] * v[i - s3] +
               a3[i + s3] * v[i + s3] + a4[i] * v[i - s4] + a4[i + s4] * v[i + s4] +
               a5[i] * v[i - s5] + a5[i + s5] * v[i + s5];
    }
}

// r = b - A x on the rows 1..n, with the product formed exactly as in matrix_product.
void residual(const PlanePointers<const double>& a, const Strides& s, int n,
              const double* __restrict b, const double* __restrict x, double* __restrict r) {
    const double* __restrict a2 = a.p2;
    const double* __restrict a3 = a.p3;
    const double* __restrict a4 = a.p4;
    const double* __restrict a5 = a.p5;
    const int s2 = s.s2, s3 = s.s3, s4 = s.s4, s5 = s.s5;
    for (int i = 1; i <= n; ++i) {
        r[i] = b[i] - (x[i] + a2[i] * x[i - s2] + a2[i + s2] * x[i + s2] + a3[i] * x[i - s3] +
                       a3[i + s3] * x[i + s3] + a4[i] * x[i - s4] + a4[i + s4] * x[i + s4] +
                       a5[i] * x[i - s5] + a5[i + s5] * x[i + s5]);
    }
}

// The global sum of one value.
double global_sum(double v, const ProcessData& pd) {
    k3d_m_sumr(pd, std::span<double>(&v, 1));
    return v;
}

// Norm of v over the rows 1..n: the root mean square over `cells` cells when cells >= 0.5,
// otherwise the maximum norm; both global.
double vector_norm(const double* __restrict v, int n, double cells, const ProcessData& pd) {
    if (cells >= 0.5) {
        double sum = 0.0;
        for (int i = 1; i <= n; ++i) {
            sum += v[i] * v[i];
        }
        return std::sqrt(global_sum(sum, pd) / cells);
    }
    double vmax = 0.0;
    for (int i = 1; i <= n; ++i) {
        vmax = std::max(vmax, std::fabs(v[i]));
    }
    k3d_m_maxr(pd, std::span<double>(&vmax, 1));
    return vmax;
}

// sum of u(i) v(i) over the rows 1..n, global.
double inner_product(const double* __restrict u, const double* __restrict v, int n,
                     const ProcessData& pd) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        sum += u[i] * v[i];
    }
    return global_sum(sum, pd);
}

// x += alpha p and r -= alpha q on the rows 1..n; returns the norm of the new r. One pass
// over the four vectors; the norm sums the rows in the same ascending order as vector_norm.
double update_and_norm(double alpha, const double* __restrict p, const double* __restrict q,
                       double* __restrict x, double* __restrict r, int n, double cells,
                       const ProcessData& pd) {
    if (cells >= 0.5) {
        double sum = 0.0;
        for (int i = 1; i <= n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            sum += r[i] * r[i];
        }
        return std::sqrt(global_sum(sum, pd) / cells);
    }
    for (int i = 1; i <= n; ++i) {
        x[i] += alpha * p[i];
        r[i] -= alpha * q[i];
    }
    return vector_norm(r, n, cells, pd);
}

// The fluid cells of the lists: their rows in natural order for the sweeps, each with its
// position in the hyperplane lists for the preconditioned inner product.
struct FluidCells {
    const int* rows;      // ascending rows, nrows of them
    const int* positions; // positions[l]: position of rows[l] in icelhp (from 1)
    int nrows;
    const int* lhypln; // lhypln[s - 1] is lhypln(s, 1)
    int nhypln;
    double* products; // products[pos - 1]: z(c) r(c) of the cell at position pos
};

// z = M^-1 r on the fluid rows with the incomplete factor held in the matrix (inverse pivots
// in plane 1, scaled links in planes 2 to 5); returns rho = sum of z(c) r(c) over the fluid
// cells, global. Rows that are not fluid cells keep what z holds.
//
// The factor couples a row only to its lower neighbours (forward) and upper neighbours
// (backward), so sweeping the rows in ascending and descending order computes the same values
// as sweeping hyperplane by hyperplane. The link sums run from plane 5 down to plane 2, so
// that the term of the neighbouring row just written enters last and the chain from one row
// to the next is short. rho is summed hyperplane by hyperplane from the last to the third,
// the cells of each in list order: the backward sweep leaves each product at the cell's list
// position, and the sum then reads them in that order.
double apply_preconditioner(const PlanePointers<const double>& a, const Strides& s,
                            const FluidCells& fc, const double* __restrict r, double* __restrict z,
                            const ProcessData& pd) {
    const double* __restrict a1 = a.p1;
    const double* __restrict a2 = a.p2;
    const double* __restrict a3 = a.p3;
    const double* __restrict a4 = a.p4;
    const double* __restrict a5 = a.p5;
    const int s2 = s.s2, s3 = s.s3, s4 = s.s4, s5 = s.s5;
    const int* __restrict rows = fc.rows;
    const int* __restrict positions = fc.positions;
    double* __restrict products = fc.products;
    const int nrows = fc.nrows;
    // Within a run of rows c, c+s2, c+2 s2, .. the value just computed is carried to the next
    // row in a register instead of being read back from memory.
    for (int l = 0; l < nrows;) {
        int c = rows[l];
        double z_lower = z[c - s2];
        for (;;) {
            const double t =
                a5[c] * z[c - s5] + a4[c] * z[c - s4] + a3[c] * z[c - s3] + a2[c] * z_lower;
            z_lower = (r[c] - t) * a1[c];
            z[c] = z_lower;
            if (++l == nrows || rows[l] != c + s2) {
                break;
            }
            c += s2;
        }
    }
    for (int l = nrows - 1; l >= 0;) {
        int c = rows[l];
        double z_upper = z[c + s2];
        for (;;) {
            const double t = a5[c + s5] * z[c + s5] + a4[c + s4] * z[c + s4] +
                             a3[c + s3] * z[c + s3] + a2[c + s2] * z_upper;
            z_upper = z[c] - a1[c] * t;
            z[c] = z_upper;
            products[positions[l] - 1] = z_upper * r[c];
            if (--l < 0 || rows[l] != c - s2) {
                break;
            }
            c -= s2;
        }
    }
    double rho = 0.0;
    for (int hp = fc.nhypln; hp >= 3; --hp) {
        for (int pos = fc.lhypln[hp - 2] + 1; pos <= fc.lhypln[hp - 1]; ++pos) {
            rho += products[pos - 1];
        }
    }
    return global_sum(rho, pd);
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

} // namespace

void IccgWork::create(const SolverBox& b, View<const int, 2> lhypln, View<const int, 1> icelhp) {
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
    fluid_positions.resize(count);
    for (std::size_t l = 0; l < count; ++l) {
        fluid_rows[l] = cells[l].first;
        fluid_positions[l] = cells[l].second;
    }
    products.assign(count, 0.0);
}

// The fluid rows come from `work`, which holds those of the same lists in ascending order.
void k3d_iccg_pre(int mx, int my, int mz, View<double, 4> aprs, View<double, 3> dscl,
                  View<const int, 2> /*lhypln*/, View<const int, 1> /*icelhp*/, double gsfcg,
                  const IccgWork& work, const ProcessData& pd,
                  const k3d_module_dc1::CellLists& dc1) {
    const SolverBox b = SolverBox::make(mx, my, mz);
    const int n = b.n;
    const int m = b.m;
    const View<double, 1> dscl_rows = as_rows(dscl, b);
    const PlanePointers<double> a = plane_pointers(as_rows(aprs, b), n, m);
    double* const d = row_pointer(dscl_rows, n, m);

    // Symmetric scaling to a unit diagonal.
    std::fill(dscl_rows.flat().begin(), dscl_rows.flat().end(), 0.0);
    for (int r = 1; r <= n; ++r) {
        d[r] = 1.0 / std::sqrt(a.p1[r]);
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
    // keeps 0, so its links add nothing to the pivots of its neighbours.
    for (int r = 1 - m; r <= n + m; ++r) {
        a.p1[r] = 0.0;
    }
    const double alpha = std::min(std::max(gsfcg, 0.0), 1.0);
    const double d0 = std::max(1.0, gsfcg);
    const int s2 = b.s2, s3 = b.s3, s4 = b.s4, s5 = b.s5;
    // U(q): the links that row q stores at its upper neighbours.
    const auto upper_links = [&](int q) {
        return a.p2[q + s2] + a.p3[q + s3] + a.p4[q + s4] + a.p5[q + s5];
    };
    // A pivot's lower neighbours lie on earlier hyperplanes and on lower rows alike, so the
    // ascending rows give the pivots of the hyperplane order.
    bool all_positive = true;
    for (const int r : work.fluid_rows) {
        const int q2 = r - s2, q3 = r - s3, q4 = r - s4, q5 = r - s5;
        const double t2 = a.p2[r] * a.p1[q2] * (a.p2[r] + alpha * (upper_links(q2) - a.p2[r]));
        const double t3 = a.p3[r] * a.p1[q3] * (a.p3[r] + alpha * (upper_links(q3) - a.p3[r]));
        const double t4 = a.p4[r] * a.p1[q4] * (a.p4[r] + alpha * (upper_links(q4) - a.p4[r]));
        const double t5 = a.p5[r] * a.p1[q5] * (a.p5[r] + alpha * (upper_links(q5) - a.p5[r]));
        const double pivot = d0 - (t2 + t3 + t4 + t5);
        // Written so that a pivot that is not a number (a fluid cell with a zero diagonal)
        // fails the test too instead of spreading through the solution, wherever it stands.
        all_positive = all_positive && pivot > 0.0;
        a.p1[r] = 1.0 / pivot;
    }
    if (!all_positive) {
        stop_with_line("### interface error -1- (k3d_iccg_pre)");
    }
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

    FluidCells fc{work.fluid_rows.data(),
                  work.fluid_positions.data(),
                  static_cast<int>(work.fluid_rows.size()),
                  nullptr,
                  nhypln,
                  work.products.data()};
    if (nhypln >= 1) {
        fc.lhypln = lhypln.ptr(1, 1);
        (void)lhypln.ptr(nhypln, 1);
    }
    icode = 0;
    iter = 0;
    const double b0 = vector_norm(bb, n, cells, pd);
    if (b0 <= abs_tol) {
        std::fill(bb + 1, bb + n + 1, 0.0); // the zero solution
        abs_tol = b0;
        rel_tol = b0;
        return;
    }
    const double tau = std::max(abs_tol, rel_tol * b0);
    int k = 1;
    bool breakdown = false;
    double rnorm = 0.0;

    for (;;) {
        // Restart from the true residual of x.
        k3d_dsr_halo(n, m, 1, x_halo, pd, dc1);
        residual(a, st, n, bb, x, r);
        clear_received_rows(nrcv, lstrcv, x, r);
        rnorm = vector_norm(r, n, cells, pd);
        if (rnorm <= tau) {
            break;
        }
        double rho = apply_preconditioner(a, st, fc, r, p, pd);
        if (rho == 0.0 || breakdown) {
            // One plain preconditioned step, counted as an iteration.
            for (int i = 1; i <= n; ++i) {
                x[i] += p[i];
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
        for (;;) {
            iter = k;
            k3d_dsr_halo(n, m, 1, p_halo, pd, dc1);
            matrix_product(a, st, n, p, q);
            clear_received_rows(nrcv, lstrcv, p, q);
            const double sigma = inner_product(q, p, n, pd);
            breakdown = true;
            if (sigma == 0.0) {
                outcome = Outcome::restart;
                break;
            }
            const double alpha = rho / sigma;
            rnorm = update_and_norm(alpha, p, q, x, r, n, cells, pd);
            if (rnorm <= tau) {
                outcome = Outcome::converged;
                break;
            }
            const double rho_new = apply_preconditioner(a, st, fc, r, q, pd);
            if (rho_new == 0.0) {
                outcome = Outcome::restart;
                break;
            }
            const double beta = rho_new / rho;
            rho = rho_new;
            for (int i = 1; i <= n; ++i) {
                p[i] = q[i] + beta * p[i];
            }
            iter = k + 1;
            if (k >= limit) {
                outcome = Outcome::limit_reached;
                break;
            }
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

    abs_tol = rnorm;
    rel_tol = rnorm / b0;
    std::copy(x + 1, x + n + 1, bb + 1);
}

} // namespace ut
