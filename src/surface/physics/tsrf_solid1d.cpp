/*
 * Advances the layer temperatures of each solid patch by one step of one-dimensional conduction,
 * with absorbed short-wave as a source, and measures how far they moved. tsrf_solid1d chooses an
 * explicit or a backward-Euler scheme for each patch from its stability number and passes the
 * implicit rows to tsrf_solid1d_solve, a Thomas solver that works only on rows with a given scheme
 * code. tsrf_layer_resid relies on tsrf_tlyr_prev holding the previous temperatures and then
 * overwrites it for the next call.
 */
#include "surface/physics/tsrf_solid1d.hpp"

#include "common/keep_nan.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace ut {

namespace {

// The work arrays keep their size across calls and are resized only when the flux array stops
// matching mpatch by mzg, so a first call with empty work sizes them all.
void size_work(int mpatch, int mzg, Solid1dWork& w) {
    if (w.flux.size() > 0 && w.flux.ubound(0) == mpatch && w.flux.ubound(1) == mzg) {
        return;
    }
    const Extent rows{1, mpatch};
    w.flux.resize({rows, Extent{0, mzg}}, 0.0);
    w.rate.resize({rows}, 0.0);
    w.scheme.resize({rows}, scheme_none);
    w.a.resize({rows, Extent{1, mzg}}, 0.0);
    w.b.resize({rows, Extent{1, mzg}}, 0.0);
    w.c.resize({rows, Extent{1, mzg}}, 0.0);
    w.rhs.resize({rows, Extent{1, mzg}}, 0.0);
}

} // namespace

void tsrf_solid1d(double dt, int mzg, int mpatch, int npatch, View<const int, 1> ptch_solve,
                  View<const int, 1> tsrf_nlyr, View<const double, 2> tsrf_lyr_dz,
                  View<const double, 2> tsrf_lyr_rhoc, View<const double, 2> tsrf_lyr_cond,
                  View<const double, 2> lyr_swabs, View<double, 2> tsrf_tlyr, Solid1dWork& work) {
    if (mpatch < 1 || mzg < 1) {
        return;
    }
    size_work(mpatch, mzg, work);
    auto& F = work.flux;
    const auto& K = tsrf_lyr_cond;
    const auto& d = tsrf_lyr_dz;
    const auto& C = tsrf_lyr_rhoc;
    const auto& Sw = lyr_swabs;
    auto& T = tsrf_tlyr;

    // Fluxes from the temperatures at the start of the step.
    for (int j = 0; j <= mzg - 1; ++j) {
        for (int p = 1; p <= npatch; ++p) {
            // F(p, j) is the flux between nodes j and j+1, with K acting as a conductance: K = 2,
            // T(j+1) = 301 and T(j) = 300 give F = 2.
            F(p, j) = K(p, j) * (T(p, j + 1) - T(p, j));
        }
    }
    for (int p = 1; p <= npatch; ++p) {
        // The lowest face carries no flux.
        F(p, mzg) = 0.0;
    }

    // Stability number and scheme of every patch.
    for (int p = 1; p <= npatch; ++p) {
        work.rate(p) = 0.0;
    }
    for (int j = 1; j <= mzg; ++j) {
        for (int p = 1; p <= npatch; ++p) {
            if (ptch_solve(p) > 0) {
                // Largest (K above + K below) / (C d) over the layers; multiplied by dt it is the
                // stability number, e.g. a K sum of 4, C d = 2 and dt = 1 give 2.
                work.rate(p) =
                    std::max(work.rate(p), (K(p, j - 1) + K(p, j)) / (C(p, j) * d(p, j)));
            }
        }
    }
    bool any_implicit = false;
    for (int p = 1; p <= npatch; ++p) {
        int scheme = scheme_none;
        if (ptch_solve(p) > 0) {
            scheme = work.rate(p) * dt > explicit_limit ? scheme_implicit : scheme_explicit;
        }
        work.scheme(p) = scheme;
        any_implicit = any_implicit || scheme == scheme_implicit;
    }

    for (int j = 1; j <= mzg; ++j) {
        for (int p = 1; p <= npatch; ++p) {
            if (work.scheme(p) == scheme_explicit) {
                // The explicit update uses start-of-step fluxes only, which is why every flux is
                // computed before any temperature changes.
                T(p, j) += dt * ((F(p, j) - F(p, j - 1)) / d(p, j) + Sw(p, j)) / C(p, j);
            }
        }
    }
    if (!any_implicit) {
        return;
    }

    // Backward Euler in increment form; both boundary nodes keep their values.
    for (int j = 1; j <= mzg; ++j) {
        for (int p = 1; p <= mpatch; ++p) {
            if (p <= npatch && work.scheme(p) == scheme_implicit) {
                work.a(p, j) = -K(p, j - 1) / d(p, j);
                work.c(p, j) = -K(p, j) / d(p, j);
                // The unknown is the increment: the neighbour couplings sit on the left, and the
                // right side is the full start-of-step tendency, so the solved rhs is added to T
                // below.
                work.b(p, j) = C(p, j) / dt + (K(p, j - 1) + K(p, j)) / d(p, j);
                work.rhs(p, j) = (F(p, j) - F(p, j - 1)) / d(p, j) + Sw(p, j);
            } else {
                work.a(p, j) = 0.0;
                work.c(p, j) = 0.0;
                // Other rows become identity rows, so every row of the arrays holds defined
                // values.
                work.b(p, j) = 1.0;
                work.rhs(p, j) = 0.0;
            }
        }
    }
    for (int p = 1; p <= npatch; ++p) {
        if (work.scheme(p) == scheme_implicit) {
            // Zeroing these couplings cuts layers 1..nlyr(p) off from their boundary nodes.
            work.a(p, 1) = 0.0;
            work.c(p, tsrf_nlyr(p)) = 0.0;
        }
    }
    for (int p = npatch + 1; p <= mpatch; ++p) {
        // Rows past npatch may keep a scheme from an earlier call; marking them none keeps the
        // solver, which visits all mpatch rows, off them.
        work.scheme(p) = scheme_none;
    }
    tsrf_solid1d_solve(mpatch, mzg, scheme_implicit, work.scheme.cview(), work.a.cview(),
                       work.b.cview(), work.c.cview(), work.rhs.view(), work.tridiag);
    for (int j = 1; j <= mzg; ++j) {
        for (int p = 1; p <= npatch; ++p) {
            if (work.scheme(p) == scheme_implicit) {
                T(p, j) += work.rhs(p, j);
            }
        }
    }
}

// Solves in place in r each tridiagonal system whose row i has id(i) == g, with a, b and c as the
// sub, main and super diagonals over j = 1..mr.
void tsrf_solid1d_solve(int mi, int mr, int g, View<const int, 1> id, View<const double, 2> a,
                        View<const double, 2> b, View<const double, 2> c, View<double, 2> r,
                        TridiagWork& work) {
    if (mi < 1 || mr < 1) {
        return;
    }
    if (work.e.size() == 0 || work.e.ubound(0) != mi || work.e.ubound(1) != mr) {
        work.e.resize({Extent{1, mi}, Extent{1, mr}}, 0.0);
        work.f.resize({Extent{1, mi}, Extent{1, mr}}, 0.0);
    }
    auto& e = work.e;
    auto& f = work.f;
    for (int i = 1; i <= mi; ++i) {
        if (id(i) == g) {
            // The forward sweep writes each unknown as x(j) = e(j) x(j+1) + f(j); with mr = 1, b =
            // 2, c = 0 and r = 4 the result is r = 2.
            e(i, 1) = -c(i, 1) / b(i, 1);
            f(i, 1) = r(i, 1) / b(i, 1);
        }
    }
    for (int j = 2; j <= mr; ++j) {
        for (int i = 1; i <= mi; ++i) {
            if (id(i) == g) {
                const double gamma = 1.0 / (a(i, j) * e(i, j - 1) + b(i, j));
                e(i, j) = -c(i, j) * gamma;
                f(i, j) = (r(i, j) - a(i, j) * f(i, j - 1)) * gamma;
            }
        }
    }
    for (int i = 1; i <= mi; ++i) {
        if (id(i) == g) {
            // The last unknown has no successor, so it equals f; back substitution then fills the
            // rows upward.
            r(i, mr) = f(i, mr);
        }
    }
    for (int j = mr - 1; j >= 1; --j) {
        for (int i = 1; i <= mi; ++i) {
            if (id(i) == g) {
                r(i, j) = e(i, j) * r(i, j + 1) + f(i, j);
            }
        }
    }
}

// Result is the square root of the largest sum (T - Tprev)^2 / sum T^2 over nodes 0..nlyr, taken
// over solved patches and processes; T = (300, 300) with Tprev = (299, 300) gives about 2.36e-3.
void tsrf_layer_resid(const ProcessData& pd, int npatch, View<const int, 1> tsrf_nlyr,
                      View<const int, 1> ptch_solve, View<const double, 2> tsrf_tlyr,
                      View<double, 2> tsrf_tlyr_prev, double& result) {
    double res = 0.0;
    for (int p = 1; p <= npatch; ++p) {
        if (ptch_solve(p) <= 0) {
            continue;
        }
        double change = 0.0;
        double square = 0.0;
        for (int j = 0; j <= tsrf_nlyr(p); ++j) {
            const double dtj = tsrf_tlyr(p, j) - tsrf_tlyr_prev(p, j);
            change += dtj * dtj;
            square += tsrf_tlyr(p, j) * tsrf_tlyr(p, j);
        }
        // A patch of temperatures that are no numbers counts (and makes the result no number);
        // only one whose temperatures are all zero is left out.
        if (!(square <= 0.0)) {
            res = max_keep_nan(res, change / square);
        }
    }
    k3d_m_maxr(pd, std::span<double>(&res, 1));
    result = std::sqrt(res);
    // The whole array is copied, so both arrays need the same shape.
    std::copy(tsrf_tlyr.flat().begin(), tsrf_tlyr.flat().end(), tsrf_tlyr_prev.flat().begin());
}

} // namespace ut
