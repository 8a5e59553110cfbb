#include "pressure/k3d_bcgstb.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/k3d_dsr.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace ut {

namespace {

[[noreturn]] void stop_with_line(const char* line) {
    list_write(unit_stdout, line);
    stop_code(999);
}

// Row-indexed pointers to the nine columns: c[k][l] is a(l, k) for k = 1..9 (c[0] unused).
template <typename T> struct Columns { T* c[10]; };

template <typename T> Columns<T> columns(View<T, 2> a, int n, int m) {
    Columns<T> cols{};
    // The first and the last row of every column, checked once in the checked build; the
    // loops below stay inside these rows.
    for (int k = 1; k <= 9; ++k) {
        (void)a.ptr(1 - m, k);
        (void)a.ptr(n + m, k);
        cols.c[k] = a.ptr(0, k);
    }
    return cols;
}

// Row-indexed pointer to a vector over the rows 1-m .. n+m (v[l] is row l).
template <typename T> T* row_pointer(View<T, 1> v, int n, int m) {
    (void)v.ptr(1 - m);
    (void)v.ptr(n + m);
    return v.ptr(0);
}

struct Offsets {
    int o1, o2, o3, o4;
};

void check_offsets(int m, const Offsets& o, const char* line1, const char* line2) {
    if (o.o2 < 1 || o.o3 < o.o2 || m < o.o3) {
        stop_with_line(line1);
    }
    if (o.o4 < 1 || o.o4 >= o.o3) {
        stop_with_line(line2);
    }
}

// The hyperplanes h = 3..nh of the table column t and the cell list: f(l) for every row of
// each, h ascending (or descending), the rows of each hyperplane in list order.
template <typename F>
void for_hyperplanes_ascending(int nh, View<const int, 1> t, View<const int, 1> icelhp, F f) {
    for (int h = 3; h <= nh; ++h) {
        for (int pos = t(h - 1) + 1; pos <= t(h); ++pos) {
            f(icelhp(pos));
        }
    }
}
template <typename F>
void for_hyperplanes_descending(int nh, View<const int, 1> t, View<const int, 1> icelhp, F f) {
    for (int h = nh; h >= 3; --h) {
        for (int pos = t(h - 1) + 1; pos <= t(h); ++pos) {
            f(icelhp(pos));
        }
    }
}

// The two sweeps of y = M^-1 q for one row, with the scaled links and e = column 5.
inline void forward_row(const Columns<const double>& a, const Offsets& o, const double* q,
                        double* y, int l) {
    y[l] = (q[l] - (a.c[1][l] * y[l - o.o4] + a.c[4][l] * y[l - o.o1] + a.c[2][l] * y[l - o.o3] +
                    a.c[3][l] * y[l - o.o2])) *
           a.c[5][l];
}
inline void backward_row(const Columns<const double>& a, const Offsets& o, double* y, int l) {
    y[l] = y[l] - a.c[5][l] * (a.c[9][l] * y[l + o.o4] + a.c[6][l] * y[l + o.o1] +
                               a.c[8][l] * y[l + o.o3] + a.c[7][l] * y[l + o.o2]);
}

// y = M^-1 q on the listed rows; unlisted rows keep what y holds. In row order when the
// matrix allows it (same values), otherwise hyperplane by hyperplane.
struct ListedRows {
    bool row_order;
    const std::vector<int>* ascending;
    int nh;
    View<const int, 1> t;
    View<const int, 1> icelhp;
};

void precondition_listed(const Columns<const double>& a, const Offsets& o, const ListedRows& lr,
                         const double* q, double* y) {
    if (lr.row_order) {
        const std::vector<int>& rows = *lr.ascending;
        for (const int l : rows) {
            forward_row(a, o, q, y, l);
        }
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            backward_row(a, o, y, *it);
        }
        return;
    }
    for_hyperplanes_ascending(lr.nh, lr.t, lr.icelhp, [&](int l) { forward_row(a, o, q, y, l); });
    for_hyperplanes_descending(lr.nh, lr.t, lr.icelhp, [&](int l) { backward_row(a, o, y, l); });
}

// y = M^-1 q over every row 1..n in natural order (unlisted rows come out as 0, e being 0).
void precondition_natural(const Columns<const double>& a, const Offsets& o, int n, const double* q,
                          double* y) {
    for (int l = 1; l <= n; ++l) {
        forward_row(a, o, q, y, l);
    }
    for (int l = n; l >= 1; --l) {
        backward_row(a, o, y, l);
    }
}

// Whether the row-order sweeps give the values of the hyperplane sweeps: every nonzero lower
// link of a listed row reaches an unlisted row or a listed row of an earlier hyperplane, every
// nonzero upper link an unlisted row or a listed row of a later hyperplane.
bool row_order_is_equivalent(const Columns<const double>& a, const Offsets& o,
                             const BcgstbWork& work) {
    const int* hp = work.hyperplane_of_row.data() - work.hyperplane_of_row.lbound(0);
    const int delta[10] = {0, -o.o4, -o.o3, -o.o2, -o.o1, 0, o.o1, o.o2, o.o3, o.o4};
    for (const int l : work.listed_rows) {
        for (int c = 1; c <= 9; ++c) {
            if (c == 5 || a.c[c][l] == 0.0) {
                continue;
            }
            const int h = hp[l + delta[c]];
            if (h != 0 && (c < 5 ? h >= hp[l] : h <= hp[l])) {
                return false;
            }
        }
    }
    return true;
}

// w = y + sum over the off-diagonal columns of a(l,c) y(l+delta_c), rows 1..n.
void matrix_product(const Columns<const double>& a, const Offsets& o, int n,
                    const double* __restrict y, double* __restrict w) {
    const double* __restrict a1 = a.c[1];
    const double* __restrict a2 = a.c[2];
    const double* __restrict a3 = a.c[3];
    const double* __restrict a4 = a.c[4];
    const double* __restrict a6 = a.c[6];
    const double* __restrict a7 = a.c[7];
    const double* __restrict a8 = a.c[8];
    const double* __restrict a9 = a.c[9];
    const int o1 = o.o1, o2 = o.o2, o3 = o.o3, o4 = o.o4;
    for (int l = 1; l <= n; ++l) {
        w[l] = y[l] + a1[l] * y[l - o4] + a2[l] * y[l - o3] + a3[l] * y[l - o2] +
               a4[l] * y[l - o1] + a6[l] * y[l + o1] + a7[l] * y[l + o2] + a8[l] * y[l + o3] +
               a9[l] * y[l + o4];
    }
}

double global_sum(double v, const ProcessData& pd) {
    k3d_m_sumr(pd, std::span<double>(&v, 1));
    return v;
}

// Norm over the rows 1..n: root mean square over `cells` when cells >= 0.5, else the maximum
// of |w|; both global. A value that is not a number makes the maximum norm not a number too,
// so that it fails every convergence test.
double vector_norm(const double* __restrict w, int n, double cells, const ProcessData& pd) {
    if (cells >= 0.5) {
        double sum = 0.0;
        for (int l = 1; l <= n; ++l) {
            sum += w[l] * w[l];
        }
        return std::sqrt(global_sum(sum, pd) / cells);
    }
    double wmax = 0.0;
    bool not_a_number = false;
    for (int l = 1; l <= n; ++l) {
        const double aw = std::fabs(w[l]);
        not_a_number = not_a_number || std::isnan(aw);
        wmax = std::max(wmax, aw);
    }
    if (not_a_number) {
        wmax = std::numeric_limits<double>::quiet_NaN();
    }
    k3d_m_maxr(pd, std::span<double>(&wmax, 1));
    return wmax;
}

double local_dot(const double* __restrict u, const double* __restrict w, int n) {
    double sum = 0.0;
    for (int l = 1; l <= n; ++l) {
        sum += u[l] * w[l];
    }
    return sum;
}

// Values received from other processes enter only the products: their rows are cleared.
void clear_received_rows(int nrcv, View<const int, 1> lstrcv, double* u, double* w) {
    for (int e = 1; e <= nrcv; ++e) {
        const int row = lstrcv(e);
        u[row] = 0.0;
        w[row] = 0.0;
    }
}

View<double, 2> halo_vector(Array<double, 1>& v) {
    const std::array<Extent, 2> ext{Extent{v.lbound(0), v.ubound(0)}, Extent{1, 1}};
    return View<double, 2>(v.data(), detail::Layout<2>::make(ext));
}

} // namespace

void BcgstbWork::create(int n_rows, int margin, int nh, View<const int, 1> lhypln,
                        View<const int, 1> icelhp) {
    n = n_rows;
    m = margin;
    const std::array<Extent, 1> rows{Extent{1 - m, n + m}};
    for (Array<double, 1>* w : {&xs, &r, &rhat, &p, &phat, &v, &s, &t}) {
        w->resize(rows, 0.0);
    }
    hyperplane_of_row.resize(rows, 0);
    listed_rows.clear();
    table_.assign(static_cast<std::size_t>(std::max(nh, 0)), 0);
    cells_.clear();
    for (int h = 1; h <= nh; ++h) {
        table_[static_cast<std::size_t>(h - 1)] = lhypln(h);
    }
    for (int h = 3; h <= nh; ++h) {
        for (int pos = lhypln(h - 1) + 1; pos <= lhypln(h); ++pos) {
            hyperplane_of_row(icelhp(pos)) = h;
            listed_rows.push_back(icelhp(pos));
            cells_.push_back(icelhp(pos));
        }
    }
    std::sort(listed_rows.begin(), listed_rows.end());
}

bool BcgstbWork::made_for(int n_rows, int margin, int nh, View<const int, 1> lhypln,
                          View<const int, 1> icelhp) const {
    if (n_rows != n || margin != m || static_cast<std::size_t>(std::max(nh, 0)) != table_.size()) {
        return false;
    }
    for (int h = 1; h <= nh; ++h) {
        if (lhypln(h) != table_[static_cast<std::size_t>(h - 1)]) {
            return false;
        }
    }
    std::size_t c = 0;
    for (int h = 3; h <= nh; ++h) {
        for (int pos = lhypln(h - 1) + 1; pos <= lhypln(h); ++pos, ++c) {
            if (c >= cells_.size() || icelhp(pos) != cells_[c]) {
                return false;
            }
        }
    }
    return c == cells_.size();
}

void k3d_bcgstb_pre(int n, int m, int o1, int o2, int o3, int o4, View<double, 2> a,
                    View<double, 1> d, int nh, int /*nc*/, View<const int, 1> lhypln,
                    View<const int, 1> icelhp, const ProcessData& pd,
                    const k3d_module_dc1::CellLists& dc1) {
    const Offsets o{o1, o2, o3, o4};
    check_offsets(m, o, "### interface error -1- (k3d_bcgstb_pre)",
                  "### interface error -2- (k3d_bcgstb_pre)");
    const Columns<double> ac = columns(a, n, m);
    double* const dd = row_pointer(d, n, m);

    // Scaling factors; the sign of the diagonal is not tested here (a negative or missing
    // diagonal shows as a scale that is not a positive number below).
    std::fill(dd + 1 - m, dd + n + m + 1, 0.0);
    for (int l = 1; l <= n; ++l) {
        dd[l] = 1.0 / std::sqrt(ac.c[5][l]);
    }
    const std::array<Extent, 2> halo_ext{Extent{1 - m, n + m}, Extent{1, 1}};
    k3d_dsr_halo(n, m, 1, View<double, 2>(d.ptr(1 - m), detail::Layout<2>::make(halo_ext)), pd,
                 dc1);
    const int delta[10] = {0, -o4, -o3, -o2, -o1, 0, o1, o2, o3, o4};
    for (int c = 1; c <= 9; ++c) {
        if (c == 5) {
            continue;
        }
        double* const col = ac.c[c];
        const int dc = delta[c];
        for (int l = 1; l <= n; ++l) {
            col[l] = col[l] * dd[l] * dd[l + dc];
        }
    }

    // Inverse pivots of the diagonal incomplete factor, hyperplane by hyperplane; rows not yet
    // reached and unlisted rows hold 0 and add nothing.
    double* const e = ac.c[5];
    std::fill(e + 1 - m, e + n + m + 1, 0.0);
    // The smallest pivot (from 1.0). A pivot or a scale that is not a number counts as minus
    // infinity, so that it stops the preparation instead of spreading into every solve.
    constexpr double not_a_pivot = -std::numeric_limits<double>::infinity();
    double smallest = 1.0;
    for (int l = 1; l <= n; ++l) {
        if (!(dd[l] > 0.0)) {
            smallest = not_a_pivot;
        }
    }
    for_hyperplanes_ascending(nh, lhypln, icelhp, [&](int l) {
        const double pivot =
            1.0 -
            (ac.c[2][l] * e[l - o3] * ac.c[8][l - o3] + ac.c[1][l] * e[l - o4] * ac.c[9][l - o4] +
             ac.c[3][l] * e[l - o2] * ac.c[7][l - o2] + ac.c[4][l] * e[l - o1] * ac.c[6][l - o1]);
        if (!(pivot >= smallest)) {
            smallest = std::isnan(pivot) ? not_a_pivot : pivot;
        }
        e[l] = 1.0 / pivot;
    });
    k3d_m_minr(pd, std::span<double>(&smallest, 1));
    if (!(smallest > 0.0)) {
        stop_with_line("### interface error -3- (k3d_bcgstb_pre)");
    }
}

void k3d_bcgstb(int n, int m, int o1, int o2, int o3, int o4, View<const double, 2> a,
                View<double, 1> x, double& eps_abs, double& eps_rel, double cells, int& itr,
                int& iret, int nh, int /*nc*/, View<const int, 1> lhypln, View<const int, 1> icelhp,
                int /*mrcv*/, int nrcv, View<const int, 1> lstrcv, int lunstdy, BcgstbWork& work,
                const ProcessData& pd, const k3d_module_dc1::CellLists& dc1) {
    const Offsets o{o1, o2, o3, o4};
    check_offsets(m, o, "### interface error -1- (k3d_bcgstb)",
                  "### interface error -2- (k3d_bcgstb)");
    if (!(std::max(eps_abs, eps_rel) > 0.0)) {
        stop_with_line("### interface error -3- (k3d_bcgstb)");
    }
    const int limit = itr;
    if (limit < 1) {
        stop_with_line("### interface error -4- (k3d_bcgstb)");
    }
    iret = 0;
    itr = 0;
    if (!work.made_for(n, m, nh, lhypln, icelhp)) {
        work.create(n, m, nh, lhypln, icelhp);
    }

    const Columns<const double> ac = columns(a, n, m);
    double* const b = row_pointer(x, n, m);
    for (Array<double, 1>* w :
         {&work.xs, &work.r, &work.rhat, &work.p, &work.phat, &work.v, &work.s, &work.t}) {
        w->fill(0.0);
    }
    double* const xs = row_pointer(work.xs.view(), n, m);
    double* const r = row_pointer(work.r.view(), n, m);
    double* const rhat = row_pointer(work.rhat.view(), n, m);
    double* const p = row_pointer(work.p.view(), n, m);
    double* const phat = row_pointer(work.phat.view(), n, m);
    double* const v = row_pointer(work.v.view(), n, m);
    double* const s = row_pointer(work.s.view(), n, m);
    double* const t = row_pointer(work.t.view(), n, m);
    double* const shat = r; // s-hat lives in the storage of the residual
    const ListedRows lr{row_order_is_equivalent(ac, o, work), &work.listed_rows, nh, lhypln,
                        icelhp};

    const double beta = vector_norm(b, n, cells, pd);
    if (beta <= eps_abs) {
        std::fill(b + 1, b + n + 1, 0.0);
        eps_abs = beta;
        eps_rel = beta;
        return;
    }
    const double tau = std::max(eps_abs, eps_rel * beta);

    int pending = 1;  // N: the iteration number that runs next
    int restarts = 0; // K
    bool breakdown = false;
    double rnorm = 0.0;
    bool finished = false;
    while (!finished) {
        // Restart from the true residual of xs.
        k3d_dsr_halo(n, m, 1, halo_vector(work.xs), pd, dc1);
        matrix_product(ac, o, n, xs, r);
        for (int l = 1; l <= n; ++l) {
            r[l] = b[l] - r[l];
        }
        clear_received_rows(nrcv, lstrcv, xs, r);
        rnorm = vector_norm(r, n, cells, pd);
        if (rnorm <= tau && restarts >= 10) {
            break;
        }
        double rho = 0.0;
        for (int l = 1; l <= n; ++l) {
            p[l] = r[l];
            const double mag = std::fabs(r[l]) > 1.0 ? std::fabs(r[l]) : 1.0;
            rhat[l] = r[l] < 0.0 ? -mag : mag;
            rho += r[l] * rhat[l];
        }
        for (int e = 1; e <= nrcv; ++e) {
            rhat[lstrcv(e)] = 0.0;
        }
        rho = global_sum(rho, pd);

        if (rho == 0.0 || breakdown) {
            // One preconditioned Richardson step, counted as an iteration.
            precondition_natural(ac, o, n, r, phat);
            for (int l = 1; l <= n; ++l) {
                xs[l] += phat[l];
            }
            itr = pending + 1;
            breakdown = false;
            if (pending >= limit) {
                iret = 1;
                break;
            }
            pending = pending + 1;
            restarts = pending;
            continue;
        }

        itr = pending;
        for (int k = pending;; ++k) {
            precondition_listed(ac, o, lr, p, phat);
            k3d_dsr_halo(n, m, 1, halo_vector(work.phat), pd, dc1);
            matrix_product(ac, o, n, phat, v);
            double sigma = local_dot(rhat, v, n);
            clear_received_rows(nrcv, lstrcv, phat, v);
            sigma = global_sum(sigma, pd);
            if (sigma == 0.0) {
                breakdown = true;
                pending = restarts = k;
                break;
            }
            const double alpha = rho / sigma;
            for (int l = 1; l <= n; ++l) {
                s[l] = r[l] - alpha * v[l];
            }
            breakdown = true;

            precondition_listed(ac, o, lr, s, shat);
            k3d_dsr_halo(n, m, 1, halo_vector(work.r), pd, dc1);
            matrix_product(ac, o, n, shat, t);
            clear_received_rows(nrcv, lstrcv, shat, t);
            double sums[2] = {local_dot(t, s, n), local_dot(t, t, n)};
            k3d_m_sumr(pd, std::span<double>(sums, 2));
            if (sums[1] == 0.0) {
                pending = restarts = k;
                break;
            }
            const double omega = sums[0] / sums[1];
            for (int l = 1; l <= n; ++l) {
                xs[l] = xs[l] + alpha * phat[l] + omega * shat[l];
                r[l] = s[l] - omega * t[l];
            }
            rnorm = vector_norm(r, n, cells, pd);
            if (rnorm <= tau && (k >= 10 || lunstdy >= 1)) {
                finished = true;
                break;
            }
            const double rho_new = global_sum(local_dot(r, rhat, n), pd);
            if (rho * omega == 0.0) {
                pending = restarts = k;
                break;
            }
            const double beta_k = (rho_new / (rho * omega)) * alpha;
            for (int l = 1; l <= n; ++l) {
                p[l] = r[l] + beta_k * (p[l] - omega * v[l]);
            }
            rho = rho_new;
            itr = k + 1;
            if (k == limit) {
                iret = 1;
                finished = true;
                break;
            }
        }
    }

    eps_abs = rnorm;
    // A right-hand side of norm 0 reaches this point only with a negative absolute
    // tolerance; its residual is then 0 as well, and the ratio is taken as that residual
    // instead of 0/0.
    eps_rel = beta > 0.0 ? rnorm / beta : rnorm;
    std::copy(xs + 1, xs + n + 1, b + 1);
}

std::string bcgstb_report_line(int itr, bool rms_norm, double eps_rel, double eps_abs, int iret) {
    return format_line(
        "('*** bcg : iterations=',i10,a,1pe15.7,' &',1pe15.7,' / return code=',i5)",
        {itr, rms_norm ? " / L2 r.&a. error=" : " / maximal r.&a. error=", eps_rel, eps_abs, iret});
}

} // namespace ut
