/*
 * Computes the nonlinear part of the k-epsilon model on one block and stores it in the shared
 * model data: a velocity-gradient tensor from the face momenta, then a quadratic Reynolds stress
 * and an eddy-viscosity factor. nlk_stress runs the steps in a fixed order. nlk_clvgrd fills
 * work.g with the gradient, nlk_clcoef overwrites that same g with the stress and writes f, the
 * ghost layers of both are filled, and setfnlk copies them out. work.g holds a gradient before
 * nlk_clcoef and a stress after it, so no step can move across another.
 */
#include "turbulence/nlk_stress.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "turbulence/velocity_fields.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Grid table columns as the differences below use them: 3 is a cell's width, 4 the distance from
// its centre to the next cell's centre.
constexpr int width_column = 3;
constexpr int distance_column = 4;

// Tolerance of the sums of open-area weights.
constexpr double weight_tolerance = 1e-20;

// Component of the tensor entry (p, q), p and q 1..3.
constexpr int tc(int p, int q) {
    // Column-major packing with p running fastest: (1,1)->1, (2,1)->2, (1,2)->4, (3,3)->9.
    return p + 3 * (q - 1);
}

using Mat3 = std::array<std::array<double, 3>, 3>;

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t q = 0; q < 3; ++q) {
            c[p][q] = a[p][0] * b[0][q] + a[p][1] * b[1][q] + a[p][2] * b[2][q];
        }
    }
    return c;
}

double trace(const Mat3& a) {
    return a[0][0] + a[1][1] + a[2][2];
}

double sum_of_squares(const Mat3& a) {
    double s = 0.0;
    for (const auto& row : a) {
        for (const double x : row) {
            s += x * x;
        }
    }
    return s;
}

} // namespace

// g holds nine components per cell, and f starts at 1, the neutral eddy-viscosity factor.
void NlkWork::create(BlockExtents blk) {
    u.resize(blk.extended_box(), 0.0);
    v.resize(blk.extended_box(), 0.0);
    w.resize(blk.extended_box(), 0.0);
    uc.resize(blk.extended_box(3), 0.0);
    g.resize(blk.extended_box(9), 0.0);
    f.resize(blk.extended_box(), 1.0);
}

void nlk_clvgrd(BlockExtents blk, double tol, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<double, 4> g, NlkWork& work, const NlkContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    velocities_with_ghosts(blk, FaceDensity::own_width, xgrd, ygrd, zgrd, r, ru, rv, rw,
                           work.u.view(), work.v.view(), work.w.view(), work.uc.view(), ctx.fv,
                           ctx.bcdom, ctx.pd, ctx.indcmm);

    // Cleared first because only interior cells are written below, so ghost cells and every
    // component of a skipped direction stay 0.
    std::fill(g.flat().begin(), g.flat().end(), 0.0);
    const auto u = work.u.cview();
    const auto v = work.v.cview();
    const auto w = work.w.cview();
    const auto uc = work.uc.cview();
    const auto gmx = ctx.fv.gmx.cview();
    const auto gmy = ctx.fv.gmy.cview();
    const auto gmz = ctx.fv.gmz.cview();
    // Weighted mean of the differences across the two faces of a cell: lower face fa with
    // difference da, upper face fb with db.
    const auto mean = [tol](double fa, double da, double fb, double db) {
        // Example: fa = 0 (closed lower face) and fb = 1 give db alone. With both faces closed the
        // numerator is 0, and the max with tol gives 0 instead of 0/0.
        return (fa * da + fb * db) / std::max(fa + fb, tol);
    };
    for_interior(blk, [&](int i, int j, int k) {
        // ngx of 0 marks a direction without ghost layers, the direction of one cell. Skipping it
        // means i-1 and i+1 are never read and its components stay 0.
        if (ngx > 0) {
            // Example: u(i) = 2 and u(i-1) = 1 across a cell of width 0.5 give du/dx = 2.
            g(i, j, k, tc(1, 1)) = (u(i, j, k) - u(i - 1, j, k)) / xgrd(i, width_column);
            const double dl = xgrd(i - 1, distance_column);
            const double du = xgrd(i, distance_column);
            for (int p = 2; p <= 3; ++p) {
                // lo spans the lower face, between centres i-1 and i, and hi spans the upper face,
                // between i and i+1. Each is weighted by the open fraction of its own face.
                const double lo = (uc(i, j, k, p) - uc(i - 1, j, k, p)) / dl;
                const double hi = (uc(i + 1, j, k, p) - uc(i, j, k, p)) / du;
                g(i, j, k, tc(p, 1)) = mean(gmx(i - 1, j, k), lo, gmx(i, j, k), hi);
            }
        }
        if (ngy > 0) {
            g(i, j, k, tc(2, 2)) = (v(i, j, k) - v(i, j - 1, k)) / ygrd(j, width_column);
            const double dl = ygrd(j - 1, distance_column);
            const double du = ygrd(j, distance_column);
            for (const int p : {1, 3}) {
                const double lo = (uc(i, j, k, p) - uc(i, j - 1, k, p)) / dl;
                const double hi = (uc(i, j + 1, k, p) - uc(i, j, k, p)) / du;
                g(i, j, k, tc(p, 2)) = mean(gmy(i, j - 1, k), lo, gmy(i, j, k), hi);
            }
        }
        if (ngz > 0) {
            g(i, j, k, tc(3, 3)) = (w(i, j, k) - w(i, j, k - 1)) / zgrd(k, width_column);
            const double dl = zgrd(k - 1, distance_column);
            const double du = zgrd(k, distance_column);
            for (int p = 1; p <= 2; ++p) {
                const double lo = (uc(i, j, k, p) - uc(i, j, k - 1, p)) / dl;
                const double hi = (uc(i, j, k + 1, p) - uc(i, j, k, p)) / du;
                g(i, j, k, tc(p, 3)) = mean(gmz(i, j, k - 1), lo, gmz(i, j, k), hi);
            }
        }
    });
}

void nlk_clcoef(BlockExtents blk, double cmu, View<const double, 4> ak, View<double, 4> g,
                View<double, 3> f) {
    for_interior(blk, [&](int i, int j, int k) {
        Mat3 s{};
        Mat3 rot{};
        for (int p = 1; p <= 3; ++p) {
            for (int q = 1; q <= 3; ++q) {
                const double gpq = g(i, j, k, tc(p, q));
                const double gqp = g(i, j, k, tc(q, p));
                s[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(q - 1)] =
                    0.5 * (gpq + gqp);
                rot[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(q - 1)] =
                    0.5 * (gpq - gqp);
            }
        }
        const double kk = ak(i, j, k, 1);
        const double ee = ak(i, j, k, 2);
        const double tau = kk / ee;
        const double sstar = tau * std::sqrt(2.0 * sum_of_squares(s));
        const double wstar = tau * std::sqrt(2.0 * sum_of_squares(rot));
        // Example with cmu = 0.09: S* = 10 and W* = 0 give 0.09 * 11.25 = 1.0125, so f = 0.658. S*
        // = W* = 0 give 5.93, which is clamped to 1.
        f(i, j, k) = std::min(1.0, (2.0 / 3.0) / (cmu * (1.25 + sstar + 0.9 * wstar)));
        // Example: S* = 10 gives den = 2000, so c1 = 0.0035, c2 = -0.0115 and c3 = -0.0075. The
        // coefficients shrink as the strain grows.
        const double den = 1000.0 + sstar * sstar * sstar;
        const double c1 = 7.0 / den;
        const double c2 = -23.0 / den;
        const double c3 = -15.0 / den;
        const Mat3 ss = product(s, s);
        const Mat3 sw = product(s, rot);
        const Mat3 ws = product(rot, s);
        const Mat3 ww = product(rot, rot);
        const double tss = trace(ss) / 3.0;
        const double tww = trace(ww) / 3.0;
        const double scale = kk * kk * kk / (ee * ee);
        for (int p = 1; p <= 3; ++p) {
            for (int q = 1; q <= 3; ++q) {
                const auto a = static_cast<std::size_t>(p - 1);
                const auto b = static_cast<std::size_t>(q - 1);
                const double delta = p == q ? 1.0 : 0.0;
                // s and rot were copied out of g above, so overwriting this cell's g with the
                // stress cannot disturb a gradient still to be read.
                g(i, j, k, tc(p, q)) =
                    scale * (c1 * (ss[a][b] - tss * delta) + c2 * (sw[a][b] - ws[a][b]) +
                             c3 * (ww[a][b] - tww * delta));
            }
        }
    });
}

void setfnlk(BlockExtents blk, View<const double, 4> g, View<const double, 3> f,
             nlk_module_data::NlkData& nlk) {
    // All three terms are symmetric (SW - WS included), so the lower triangle, components 1, 2, 3,
    // 5, 6 and 9, carries the whole stress.
    constexpr std::array<int, 6> stored{tc(1, 1), tc(2, 1), tc(3, 1), tc(2, 2), tc(3, 2), tc(3, 3)};
    for_extended(blk, [&](int i, int j, int k) {
        nlk.fnlk(i, j, k) = f(i, j, k);
        for (int c = 1; c <= 6; ++c) {
            nlk.snlk(i, j, k, c) = g(i, j, k, stored[static_cast<std::size_t>(c - 1)]);
        }
    });
}

void nlk_stress(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> r, View<const double, 3> ru,
                View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
                NlkWork& work, const NlkContext& ctx, nlk_module_data::NlkData& nlk) {
    if (nlk.NLKMDL < 1) {
        return;
    }
    // nlk_clcoef writes f only on interior cells, so the reset leaves a neutral 1 everywhere else.
    // For NLKMDL above 1 the stored factor is 1 everywhere and the stress is 0.
    work.f.fill(1.0);
    nlk_clvgrd(blk, weight_tolerance, xgrd, ygrd, zgrd, r, ru, rv, rw, work.g.view(), work, ctx);
    if (nlk.NLKMDL == 1) {
        nlk_clcoef(blk, ctx.cmu, ak, work.g.view(), work.f.view());
    } else {
        // No other model has a stress of its own (the input phase refuses them): neutral
        // values, never a gradient taken for a stress.
        work.g.fill(0.0);
    }
    // Ghost layers are filled after nlk_clcoef, so they carry the stress and the factor rather
    // than the zeros nlk_clvgrd left there.
    k3d_bcg_tens9(blk, work.g.view(), ctx.bcdom, ctx.pd, ctx.indcmm);
    k3d_bcg_scalar(blk, work.f.view(), ctx.bcdom, ctx.pd, ctx.indcmm);
    setfnlk(blk, work.g.cview(), work.f.cview(), nlk);
}

} // namespace ut
