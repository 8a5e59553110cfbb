#include "pressure/k3d_band_solvers.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ut {

namespace {

// ---- Helpers shared by both solvers ----

[[noreturn]] void interface_error(int number, const char* routine) {
    list_write(unit_stdout, std::string("### interface error -") + std::to_string(number) + "- (" +
                                routine + ")");
    stop_code(999);
}

// The checks -1 to -4 in their order: offsets, the fourth offset, the tolerance, the limit.
void check_band_arguments(const char* routine, int n, int o2, int o3, int o4,
                          bool tolerance_positive, int limit) {
    if (o2 < 1 || o3 < o2 || n < o3) {
        interface_error(1, routine);
    }
    if (o4 < 1 || o4 >= o3) {
        interface_error(2, routine);
    }
    if (!tolerance_positive) {
        interface_error(3, routine);
    }
    if (limit < 1) {
        interface_error(4, routine);
    }
}

// Error -5 when a diagonal entry is <= 0; an entry that is not a number passes.
void check_diagonal(const char* routine, View<const double, 2> a, int n, int column) {
    for (int i = 1; i <= n; ++i) {
        if (a(i, column) <= 0.0) {
            interface_error(5, routine);
        }
    }
}

// A vector over the rows 1-margin .. n+margin, zero outside 1..n, so that sweeps and products
// over the rows 1..n read zeros for every coupling that leaves the range. at[i] is row i.
class MarginVector {
public:
    MarginVector(int n, int margin)
        : store_(static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(margin), 0.0),
          at(store_.data() + (margin - 1)) {}
    MarginVector(const MarginVector&) = delete;
    MarginVector& operator=(const MarginVector&) = delete;

private:
    std::vector<double> store_;

public:
    double* const at;
};

// One step of the maximum norm: a value that is not a number makes the norm not a number, so
// that a spoilt residual never meets a convergence target.
double max_abs(double vmax, double value) {
    const double magnitude = std::fabs(value);
    if (std::isnan(vmax)) {
        return vmax;
    }
    return (magnitude > vmax || std::isnan(magnitude)) ? magnitude : vmax;
}

double max_norm(const double* __restrict v, int n) {
    double vmax = 0.0;
    for (int i = 1; i <= n; ++i) {
        vmax = max_abs(vmax, v[i]);
    }
    return vmax;
}

double dot(const double* __restrict u, const double* __restrict v, int n) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        sum += u[i] * v[i];
    }
    return sum;
}

// Copies column `column` of `a` (rows 1..n) into `dst` as scaled(value, i), leaving 0 on the
// rows whose coupling at `offset` (signed) would reach a row outside 1..n: such a coupling is
// absent whatever the matrix holds there.
template <typename Scaled>
void copy_coupling(View<const double, 2> a, int column, int n, int offset, double* dst,
                   Scaled scaled) {
    const int first = std::max(1, 1 - offset);
    const int last = std::min(n, n - offset);
    for (int i = first; i <= last; ++i) {
        dst[i] = scaled(a(i, column), i);
    }
}

// The right-hand side of the caller, rows 1..n, scaled in place while the solve runs:
// row(i) is x(i). Checked once against the extent of x.
struct RightHandSide {
    double* first; // x(1)
    int n;
    explicit RightHandSide(View<double, 1> x, int rows) : first(x.ptr(1)), n(rows) {
        (void)x.ptr(rows);
    }
    double& row(int i) const { return first[i - 1]; }
};

// The pending iteration number and breakdown flag of the restart loop, and the result.
struct IterationState {
    int pending = 1;
    bool breakdown = false;
    double residual_norm = 0.0;
};

// ---- Banded Bi-CGSTAB ----

// Row-scaled off-diagonal columns: l4 couples to i-o4, l3 to i-o3, l2 to i-o2, l1 to i-1,
// u1 to i+1, u2 to i+o2, u3 to i+o3, u4 to i+o4; e holds the inverse pivots.
struct NineBand {
    int n, o2, o3, o4;
    const double* l4;
    const double* l3;
    const double* l2;
    const double* l1;
    const double* u1;
    const double* u2;
    const double* u3;
    const double* u4;
    const double* e;
};

// y = M^-1 q with the diagonal incomplete LU factor, natural order.
void nine_band_precondition(const NineBand& m, const double* __restrict q, double* __restrict y) {
    const double* __restrict l4 = m.l4;
    const double* __restrict l3 = m.l3;
    const double* __restrict l2 = m.l2;
    const double* __restrict l1 = m.l1;
    const double* __restrict u1 = m.u1;
    const double* __restrict u2 = m.u2;
    const double* __restrict u3 = m.u3;
    const double* __restrict u4 = m.u4;
    const double* __restrict e = m.e;
    const int n = m.n, o2 = m.o2, o3 = m.o3, o4 = m.o4;
    for (int i = 1; i <= n; ++i) {
        y[i] = (q[i] -
                (l4[i] * y[i - o4] + l1[i] * y[i - 1] + l3[i] * y[i - o3] + l2[i] * y[i - o2])) *
               e[i];
    }
    for (int i = n; i >= 1; --i) {
        y[i] = y[i] - e[i] * (u4[i] * y[i + o4] + u1[i] * y[i + 1] + u3[i] * y[i + o3] +
                              u2[i] * y[i + o2]);
    }
}

// w = A y for the row-scaled matrix (unit diagonal).
void nine_band_product(const NineBand& m, const double* __restrict y, double* __restrict w) {
    const double* __restrict l4 = m.l4;
    const double* __restrict l3 = m.l3;
    const double* __restrict l2 = m.l2;
    const double* __restrict l1 = m.l1;
    const double* __restrict u1 = m.u1;
    const double* __restrict u2 = m.u2;
    const double* __restrict u3 = m.u3;
    const double* __restrict u4 = m.u4;
    const int n = m.n, o2 = m.o2, o3 = m.o3, o4 = m.o4;
    for (int i = 1; i <= n; ++i) {
        w[i] = y[i] + l4[i] * y[i - o4] + l3[i] * y[i - o3] + l2[i] * y[i - o2] + l1[i] * y[i - 1] +
               u1[i] * y[i + 1] + u2[i] * y[i + o2] + u3[i] * y[i + o3] + u4[i] * y[i + o4];
    }
}

// Work storage of one Bi-CGSTAB call.
struct BicgstabWork {
    MarginVector l4, l3, l2, l1, u1, u2, u3, u4;
    MarginVector xs, r, rhat, p, phat, v, s, t, e;
    BicgstabWork(int n, int margin)
        : l4(n, margin), l3(n, margin), l2(n, margin), l1(n, margin), u1(n, margin), u2(n, margin),
          u3(n, margin), u4(n, margin), xs(n, margin), r(n, margin), rhat(n, margin), p(n, margin),
          phat(n, margin), v(n, margin), s(n, margin), t(n, margin), e(n, margin) {}
};

// The Bi-CGSTAB iterations with restarts after breakdowns; rhs holds the row-scaled
// right-hand side. Returns the final residual norm; sets itr and iret.
double bicgstab_iterate(const NineBand& m, BicgstabWork& w, const RightHandSide& rhs, double tau,
                        int limit, int& itr, int& iret) {
    const int n = m.n;
    double* const xs = w.xs.at;
    double* const r = w.r.at;
    double* const rhat = w.rhat.at;
    double* const p = w.p.at;
    double* const phat = w.phat.at;
    double* const v = w.v.at;
    double* const s = w.s.at;
    double* const t = w.t.at;
    IterationState st;
    for (;;) {
        // Restart from the true residual of xs.
        nine_band_product(m, xs, r);
        for (int i = 1; i <= n; ++i) {
            r[i] = rhs.row(i) - r[i];
        }
        st.residual_norm = max_norm(r, n);
        if (st.residual_norm <= tau) {
            return st.residual_norm;
        }
        // Shadow residual: the residual with every entry raised to at least 1 in magnitude.
        for (int i = 1; i <= n; ++i) {
            p[i] = r[i];
            const double magnitude = std::max(1.0, std::fabs(r[i]));
            rhat[i] = r[i] < 0.0 ? -magnitude : magnitude;
        }
        double rho = dot(r, rhat, n);
        if (rho == 0.0 || st.breakdown) {
            // One plain preconditioned correction, counted as an iteration.
            nine_band_precondition(m, r, phat);
            for (int i = 1; i <= n; ++i) {
                xs[i] += phat[i];
            }
            itr = st.pending + 1;
            st.breakdown = false;
            if (st.pending >= limit) {
                iret = 1;
                return st.residual_norm;
            }
            ++st.pending;
            continue;
        }
        itr = st.pending;
        for (int k = st.pending;; ++k) {
            nine_band_precondition(m, p, phat);
            nine_band_product(m, phat, v);
            const double sigma = dot(rhat, v, n);
            st.breakdown = true;
            if (sigma == 0.0) {
                st.pending = k;
                break;
            }
            const double alpha = rho / sigma;
            for (int i = 1; i <= n; ++i) {
                s[i] = r[i] - alpha * v[i];
            }
            // s-hat goes into the storage of r, which is formed anew below.
            double* const shat = r;
            nine_band_precondition(m, s, shat);
            nine_band_product(m, shat, t);
            const double ts = dot(t, s, n);
            const double tt = dot(t, t, n);
            if (tt == 0.0) {
                st.pending = k;
                break;
            }
            const double omega = ts / tt;
            for (int i = 1; i <= n; ++i) {
                xs[i] = xs[i] + alpha * phat[i] + omega * shat[i];
                r[i] = s[i] - omega * t[i];
            }
            st.residual_norm = max_norm(r, n);
            if (st.residual_norm <= tau) {
                return st.residual_norm;
            }
            const double rho_new = dot(r, rhat, n);
            if (rho * omega == 0.0) {
                st.pending = k;
                break;
            }
            const double beta = (rho_new / (rho * omega)) * alpha;
            for (int i = 1; i <= n; ++i) {
                p[i] = r[i] + beta * (p[i] - omega * v[i]);
            }
            rho = rho_new;
            itr = k + 1;
            if (k >= limit) {
                iret = 1;
                return st.residual_norm;
            }
        }
    }
}

// ---- Banded ICCG ----

// Scaled lower couplings: w1 to i-1, w2 to i-o2, w3 to i-o3, w4 to i-o4 (the coupling to the
// higher row j is that stored at j); e holds the inverse pivots.
struct FiveBand {
    int n, o2, o3, o4;
    const double* w1;
    const double* w2;
    const double* w3;
    const double* w4;
    const double* e;
};

// z = M^-1 q with the incomplete Cholesky factor, natural order.
void five_band_precondition(const FiveBand& m, const double* __restrict q, double* __restrict z) {
    const double* __restrict w1 = m.w1;
    const double* __restrict w2 = m.w2;
    const double* __restrict w3 = m.w3;
    const double* __restrict w4 = m.w4;
    const double* __restrict e = m.e;
    const int n = m.n, o2 = m.o2, o3 = m.o3, o4 = m.o4;
    for (int i = 1; i <= n; ++i) {
        z[i] = (q[i] -
                (w4[i] * z[i - o4] + w1[i] * z[i - 1] + w3[i] * z[i - o3] + w2[i] * z[i - o2])) *
               e[i];
    }
    for (int i = n; i >= 1; --i) {
        z[i] = z[i] - e[i] * (w4[i + o4] * z[i + o4] + w1[i + 1] * z[i + 1] +
                              w3[i + o3] * z[i + o3] + w2[i + o2] * z[i + o2]);
    }
}

// u = A y for the symmetrically scaled matrix (unit diagonal).
void five_band_product(const FiveBand& m, const double* __restrict y, double* __restrict u) {
    const double* __restrict w1 = m.w1;
    const double* __restrict w2 = m.w2;
    const double* __restrict w3 = m.w3;
    const double* __restrict w4 = m.w4;
    const int n = m.n, o2 = m.o2, o3 = m.o3, o4 = m.o4;
    for (int i = 1; i <= n; ++i) {
        u[i] = y[i] + w1[i] * y[i - 1] + w2[i] * y[i - o2] + w3[i] * y[i - o3] + w4[i] * y[i - o4] +
               w1[i + 1] * y[i + 1] + w2[i + o2] * y[i + o2] + w3[i + o3] * y[i + o3] +
               w4[i + o4] * y[i + o4];
    }
}

// Work storage of one ICCG call.
struct IccgBandWork {
    std::vector<double> d; // d[i - 1]: scaling factor of row i
    MarginVector w1, w2, w3, w4;
    MarginVector xs, r, p, q, e;
    IccgBandWork(int n, int margin)
        : d(static_cast<std::size_t>(n), 0.0), w1(n, margin), w2(n, margin), w3(n, margin),
          w4(n, margin), xs(n, margin), r(n, margin), p(n, margin), q(n, margin), e(n, margin) {}
};

// The conjugate-gradient iterations with restarts after breakdowns; rhs holds the scaled
// right-hand side. Returns the final residual norm; sets itr and iret.
double cg_iterate(const FiveBand& m, IccgBandWork& w, const RightHandSide& rhs, double tau,
                  int limit, int& itr, int& iret) {
    const int n = m.n;
    double* const xs = w.xs.at;
    double* const r = w.r.at;
    double* const p = w.p.at;
    double* const q = w.q.at;
    IterationState st;
    for (;;) {
        // Restart from the true residual of xs.
        five_band_product(m, xs, r);
        for (int i = 1; i <= n; ++i) {
            r[i] = rhs.row(i) - r[i];
        }
        st.residual_norm = max_norm(r, n);
        if (st.residual_norm <= tau) {
            return st.residual_norm;
        }
        five_band_precondition(m, r, p);
        double rho = dot(r, p, n);
        if (rho == 0.0 || st.breakdown) {
            // One plain preconditioned correction, counted as an iteration.
            for (int i = 1; i <= n; ++i) {
                xs[i] += p[i];
            }
            itr = st.pending + 1;
            st.breakdown = false;
            if (st.pending >= limit) {
                iret = 1;
                return st.residual_norm;
            }
            ++st.pending;
            continue;
        }
        itr = st.pending;
        for (int k = st.pending;; ++k) {
            five_band_product(m, p, q);
            const double sigma = dot(q, p, n);
            if (sigma == 0.0) {
                st.breakdown = true;
                st.pending = k;
                break;
            }
            const double alpha = rho / sigma;
            for (int i = 1; i <= n; ++i) {
                xs[i] += alpha * p[i];
                r[i] -= alpha * q[i];
            }
            st.residual_norm = max_norm(r, n);
            if (st.residual_norm <= tau) {
                return st.residual_norm;
            }
            // z goes into the storage of q.
            double* const z = q;
            five_band_precondition(m, r, z);
            const double rho_new = dot(r, z, n);
            if (rho_new == 0.0) {
                st.breakdown = true;
                st.pending = k;
                break;
            }
            const double beta = rho_new / rho;
            for (int i = 1; i <= n; ++i) {
                p[i] = z[i] + beta * p[i];
            }
            rho = rho_new;
            itr = k + 1;
            if (k >= limit) {
                iret = 1;
                return st.residual_norm;
            }
        }
    }
}

} // namespace

void bcgstb(int n, int o2, int o3, int o4, int& itr, View<const double, 2> a, View<double, 1> x,
            double& eps_abs, double& eps_rel, int& iret) {
    static const char* const routine = "bcgstb";
    // Error -3 when the larger tolerance is <= 0; a tolerance that is not a number is passed
    // over in taking the larger, here and in the target.
    check_band_arguments(routine, n, o2, o3, o4, !(eps_abs <= 0.0 && eps_rel <= 0.0), itr);
    check_diagonal(routine, a, n, 5);
    iret = 0;
    const int limit = itr;
    itr = 0;

    BicgstabWork w(n, o3);
    // Row scaling to a unit diagonal, which is not stored.
    const auto per_diagonal = [&](double value, int i) { return value / a(i, 5); };
    copy_coupling(a, 1, n, -o4, w.l4.at, per_diagonal);
    copy_coupling(a, 2, n, -o3, w.l3.at, per_diagonal);
    copy_coupling(a, 3, n, -o2, w.l2.at, per_diagonal);
    copy_coupling(a, 4, n, -1, w.l1.at, per_diagonal);
    copy_coupling(a, 6, n, 1, w.u1.at, per_diagonal);
    copy_coupling(a, 7, n, o2, w.u2.at, per_diagonal);
    copy_coupling(a, 8, n, o3, w.u3.at, per_diagonal);
    copy_coupling(a, 9, n, o4, w.u4.at, per_diagonal);
    const RightHandSide rhs(x, n);
    double beta = 0.0;
    for (int i = 1; i <= n; ++i) {
        rhs.row(i) = rhs.row(i) / a(i, 5);
        beta = max_abs(beta, rhs.row(i));
    }
    if (beta <= eps_abs) {
        eps_abs = beta;
        eps_rel = beta;
        std::fill(&rhs.row(1), &rhs.row(1) + n, 0.0);
        return;
    }

    // Inverse pivots of the diagonal incomplete LU factor in natural order.
    const double* const l4 = w.l4.at;
    const double* const l3 = w.l3.at;
    const double* const l2 = w.l2.at;
    const double* const l1 = w.l1.at;
    const double* const u1 = w.u1.at;
    const double* const u2 = w.u2.at;
    const double* const u3 = w.u3.at;
    const double* const u4 = w.u4.at;
    double* const e = w.e.at;
    bool pivot_failed = false;
    for (int i = 1; i <= n; ++i) {
        const double pivot =
            1.0 - (l4[i] * e[i - o4] * u4[i - o4] + l1[i] * e[i - 1] * u1[i - 1] +
                   l3[i] * e[i - o3] * u3[i - o3] + l2[i] * e[i - o2] * u2[i - o2]);
        pivot_failed = pivot_failed || pivot <= 0.0;
        e[i] = 1.0 / pivot;
    }
    if (pivot_failed) {
        interface_error(6, routine);
    }

    const NineBand m{n, o2, o3, o4, l4, l3, l2, l1, u1, u2, u3, u4, e};
    const double tau = std::fmax(eps_abs, eps_rel * beta);
    const double residual_norm = bicgstab_iterate(m, w, rhs, tau, limit, itr, iret);
    eps_abs = residual_norm;
    eps_rel = residual_norm / beta;
    // The row scaling leaves the solution unchanged.
    std::copy(w.xs.at + 1, w.xs.at + n + 1, &rhs.row(1));
}

void iccg(int n, int o2, int o3, int o4, View<const double, 2> a, View<double, 1> x, double gamma,
          double& eps, int& itr, int& iret) {
    static const char* const routine = "iccg";
    check_band_arguments(routine, n, o2, o3, o4, !(eps <= 0.0), itr);
    check_diagonal(routine, a, n, 1);
    iret = 0;
    const int limit = itr;
    itr = 0;

    IccgBandWork w(n, o3);
    // e holds the scaling factors while the couplings are scaled (0 outside 1..n).
    double* const e = w.e.at;
    for (int i = 1; i <= n; ++i) {
        e[i] = 1.0 / std::sqrt(a(i, 1));
        w.d[static_cast<std::size_t>(i - 1)] = e[i];
    }
    // Symmetric scaling D A D; d is 0 outside 1..n.
    const auto scaled_by = [e](int offset) {
        return [e, offset](double value, int i) { return value * e[i] * e[i - offset]; };
    };
    copy_coupling(a, 2, n, -1, w.w1.at, scaled_by(1));
    copy_coupling(a, 3, n, -o2, w.w2.at, scaled_by(o2));
    copy_coupling(a, 4, n, -o3, w.w3.at, scaled_by(o3));
    copy_coupling(a, 5, n, -o4, w.w4.at, scaled_by(o4));
    const RightHandSide rhs(x, n);
    double beta = 0.0;
    for (int i = 1; i <= n; ++i) {
        rhs.row(i) = e[i] * rhs.row(i);
        beta = max_abs(beta, rhs.row(i));
    }
    if (beta <= 0.0) {
        eps = beta;
        std::fill(&rhs.row(1), &rhs.row(1) + n, 0.0);
        return;
    }

    // Inverse pivots of the modified incomplete Cholesky factor in natural order. Each
    // eliminated lower neighbour j of row i contributes its coupling to i and, weighted by mu,
    // the fill-in that dropping its couplings to its other higher neighbours leaves out.
    const double c = std::max(1.0, gamma);
    const double mu = std::max(0.0, std::min(1.0, gamma));
    const double* const w1 = w.w1.at;
    const double* const w2 = w.w2.at;
    const double* const w3 = w.w3.at;
    const double* const w4 = w.w4.at;
    bool pivot_failed = false;
    for (int i = 1; i <= n; ++i) {
        const int j4 = i - o4, j1 = i - 1, j3 = i - o3, j2 = i - o2;
        const double x4 = w1[j4 + 1] + w2[j4 + o2] + w3[j4 + o3];
        const double x1 = w2[j1 + o2] + w3[j1 + o3] + w4[j1 + o4];
        const double x3 = w1[j3 + 1] + w2[j3 + o2] + w4[j3 + o4];
        const double x2 = w1[j2 + 1] + w3[j2 + o3] + w4[j2 + o4];
        const double pivot = c - e[j4] * w4[i] * (w4[i] + mu * x4) -
                             e[j1] * w1[i] * (w1[i] + mu * x1) - e[j3] * w3[i] * (w3[i] + mu * x3) -
                             e[j2] * w2[i] * (w2[i] + mu * x2);
        pivot_failed = pivot_failed || pivot <= 0.0;
        e[i] = 1.0 / pivot;
    }
    if (pivot_failed) {
        interface_error(6, routine);
    }

    const FiveBand m{n, o2, o3, o4, w1, w2, w3, w4, e};
    const double tau = eps * beta;
    const double residual_norm = cg_iterate(m, w, rhs, tau, limit, itr, iret);
    eps = residual_norm / beta;
    const double* const xs = w.xs.at;
    for (int i = 1; i <= n; ++i) {
        rhs.row(i) = w.d[static_cast<std::size_t>(i - 1)] * xs[i];
    }
}

} // namespace ut
