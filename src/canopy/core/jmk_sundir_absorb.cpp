#include "canopy/core/jmk_sundir_absorb.hpp"

#include "canopy/core/jmk_utl_expfnx.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Optical depth at which the longest chord is capped.
constexpr double max_chord_depth = 20.0;

// Work vectors, one value per box. The phi-function vectors of one entry axis k (with the two
// other axes i and j, index 0 and 1) are refilled for each k.
struct Vectors {
    View<double, 1> chord[3]; // chord vector V
    View<double, 1> chord_len;
    View<double, 1> kappa;           // extinction after the depth cap
    View<double, 1> tau;             // optical depth of the chord
    View<double, 1> trans;           // exp(-tau)
    View<double, 1> p1t, p2t, p1mt;  // phi1(tau), phi2(tau), phi1(-tau)
    View<double, 1> core_mean[2];    // phi1(-kappa' lambda_p): mean escape across the core width
    View<double, 1> core_sun[2];     // phi1(-(a_p + tau))
    View<double, 1> core_far[2];     // phi1(a_p - tau)
    View<double, 1> p1mb, p2mb, p3b; // phi1(-b), phi2(-b), phi3(b) with b = tau + a_k
    View<double, 1> p1c, p2c, p3mc;  // phi1(c), phi2(c), phi3(-c) with c = a_k - tau
    View<double, 1> band[2][5];      // of the band of axis p, in the order of BandVec
};

template <class Take> Vectors lay_out(Take&& take) {
    Vectors v;
    for (View<double, 1>& c : v.chord) {
        c = take();
    }
    v.chord_len = take();
    v.kappa = take();
    v.tau = take();
    v.trans = take();
    v.p1t = take();
    v.p2t = take();
    v.p1mt = take();
    for (int s = 0; s < 2; ++s) {
        v.core_mean[s] = take();
    }
    for (int s = 0; s < 2; ++s) {
        v.core_sun[s] = take();
        v.core_far[s] = take();
    }
    v.p1mb = take();
    v.p2mb = take();
    v.p3b = take();
    v.p1c = take();
    v.p2c = take();
    v.p3mc = take();
    for (auto& band : v.band) {
        for (View<double, 1>& b : band) {
            b = take();
        }
    }
    return v;
}

enum BandVec : int {
    band_phi1_a = 0,   // phi1(a_p)
    band_phi2_ma = 1,  // phi2(-a_p)
    band_phi2_a = 2,   // phi2(a_p)
    band_phi2_mta = 3, // phi2(-(tau + a_p))
    band_phi2_amt = 4  // phi2(a_p - tau)
};

} // namespace

void jmk_sundir_absorb(int n, const std::array<double, 3>& sundir, View<const double, 2> size,
                       View<const double, 2> area, View<const double, 1> coef,
                       View<const double, 1> ratio, View<double, 3> btrn, View<double, 3> bsct,
                       BoxKernelWork& work) {
    if (n < 1) {
        return;
    }
    const Vectors w = work.vectors(n, [](auto&& take) { return lay_out(take); });
    // Fills vector x with arg(e) and turns it into phi_mode of those values.
    auto phi = [n](View<double, 1> x, int mode, auto&& arg) {
        for (int e = 1; e <= n; ++e) {
            x(e) = arg(e);
        }
        jmk_utl_expfnx(mode, n, x);
    };

    // The chord: the longest segment parallel to the beam that fits in the box. Its component
    // along the limiting axis equals that edge; rounding of |s|/t could put it a hair beyond,
    // so every component is held to its edge and no chord leaves the box.
    const double s1 = std::fabs(sundir[0]);
    const double s2 = std::fabs(sundir[1]);
    const double s3 = std::fabs(sundir[2]);
    const View<double, 1>(&v)[3] = w.chord;
    const View<double, 1> chord = w.chord_len;
    const View<double, 1> kappa = w.kappa;
    const View<double, 1> tau = w.tau;
    const View<double, 1> trans = w.trans;
    for (int e = 1; e <= n; ++e) {
        const double t = std::max({s1 / size(1, e), s2 / size(2, e), s3 / size(3, e)});
        v[0](e) = std::min(size(1, e), s1 / t);
        v[1](e) = std::min(size(2, e), s2 / t);
        v[2](e) = std::min(size(3, e), s3 / t);
        chord(e) = std::sqrt(v[0](e) * v[0](e) + v[1](e) * v[1](e) + v[2](e) * v[2](e));
        const double depth = coef(e) * chord(e);
        tau(e) = std::min(max_chord_depth, depth);
        kappa(e) = depth >= max_chord_depth ? tau(e) / chord(e) : coef(e);
        trans(e) = std::exp(-tau(e));
    }
    phi(w.p1t, 1, [&](int e) { return tau(e); });
    phi(w.p2t, 2, [&](int e) { return tau(e); });
    phi(w.p1mt, 1, [&](int e) { return -tau(e); });
    const View<double, 1> p1t = w.p1t;
    const View<double, 1> p2t = w.p2t;
    const View<double, 1> p1mt = w.p1mt;

    // Beam entering through the sun-side face of axis k, with i and j the two other axes. The
    // entry face splits into the core, (L_i - V_i) x (L_j - V_j), whose rays run the whole chord
    // to the far face of k (empty unless k is the limiting axis), and two bands whose rays leave
    // through the far face of i or of j part way along the chord. Every term below is the closed
    // form of the model's integral over a region, the path and the scattering point.
    for (int k = 1; k <= 3; ++k) {
        const int i = k == 1 ? 2 : 1;
        const int j = k == 3 ? 2 : 3;
        // Optical depth of the chord component along axis m.
        auto a = [&](int m, int e) { return kappa(e) * v[m - 1](e); };

        phi(w.core_mean[0], 1, [&](int e) { return -kappa(e) * (size(i, e) - v[i - 1](e)); });
        phi(w.core_mean[1], 1, [&](int e) { return -kappa(e) * (size(j, e) - v[j - 1](e)); });
        phi(w.core_sun[0], 1, [&](int e) { return -(a(i, e) + tau(e)); });
        phi(w.core_far[0], 1, [&](int e) { return a(i, e) - tau(e); });
        phi(w.core_sun[1], 1, [&](int e) { return -(a(j, e) + tau(e)); });
        phi(w.core_far[1], 1, [&](int e) { return a(j, e) - tau(e); });
        phi(w.p1mb, 1, [&](int e) { return -(tau(e) + a(k, e)); });
        phi(w.p2mb, 2, [&](int e) { return -(tau(e) + a(k, e)); });
        phi(w.p3b, 3, [&](int e) { return tau(e) + a(k, e); });
        phi(w.p1c, 1, [&](int e) { return a(k, e) - tau(e); });
        phi(w.p2c, 2, [&](int e) { return a(k, e) - tau(e); });
        phi(w.p3mc, 3, [&](int e) { return -(a(k, e) - tau(e)); });
        for (int s = 0; s < 2; ++s) {
            const int p = s == 0 ? i : j;
            const View<double, 1>(&b)[5] = w.band[s];
            phi(b[band_phi1_a], 1, [&](int e) { return a(p, e); });
            phi(b[band_phi2_ma], 2, [&](int e) { return -a(p, e); });
            phi(b[band_phi2_a], 2, [&](int e) { return a(p, e); });
            phi(b[band_phi2_mta], 2, [&](int e) { return -(tau(e) + a(p, e)); });
            phi(b[band_phi2_amt], 2, [&](int e) { return a(p, e) - tau(e); });
        }
        const View<double, 1>(&core_mean)[2] = w.core_mean;
        const View<double, 1>(&core_sun)[2] = w.core_sun;
        const View<double, 1>(&core_far)[2] = w.core_far;
        const View<double, 1> p1mb = w.p1mb;
        const View<double, 1> p2mb = w.p2mb;
        const View<double, 1> p3b = w.p3b;
        const View<double, 1> p1c = w.p1c;
        const View<double, 1> p2c = w.p2c;
        const View<double, 1> p3mc = w.p3mc;
        const View<double, 1>(&band)[2][5] = w.band;

        for (int e = 1; e <= n; ++e) {
            const double c = chord(e);
            const double kp = kappa(e);
            const double tu = tau(e);
            const double tr = trans(e);
            const double omega = ratio(e);
            const double sigma = kp * omega;
            const double surface = 2.0 * (area(1, e) + area(2, e) + area(3, e));
            const int axis[2] = {i, j};
            double len[2], ar[2], vv[2], av[2], lambda[2];
            for (int s = 0; s < 2; ++s) {
                len[s] = size(axis[s], e);
                ar[s] = area(axis[s], e);
                vv[s] = v[axis[s] - 1](e);
                av[s] = kp * vv[s];
                lambda[s] = len[s] - vv[s];
            }
            const double len_k = size(k, e);
            const double area_k = area(k, e);
            const double ak = kp * v[k - 1](e);
            const double face = len[0] * len[1];

            // Unscattered: the core leaves through the far face of k, each band through the
            // far face of its own axis.
            btrn(e, k, k) = tr * lambda[0] * lambda[1] / face;
            btrn(e, i, k) = tr * vv[0] * (len[1] * p1t(e) - vv[1] * p2t(e)) / face;
            btrn(e, j, k) = tr * vv[1] * (len[0] * p1t(e) - vv[0] * p2t(e)) / face;

            // Scattered, per face: sun[s] and far[s] for the faces of axis i (s = 0) and j (1).
            double sun[2], far[2];
            const double core = sigma * c * lambda[0] * lambda[1] / (surface - area_k);
            for (int s = 0; s < 2; ++s) {
                sun[s] = core * ar[s] * core_mean[s](e) * core_sun[s](e);
                far[s] = core * ar[s] * core_mean[s](e) * std::exp(-av[s]) * core_far[s](e);
            }
            double sun_k = core * area_k * p1mb(e);
            double far_k = 0.0;

            const double eb = std::exp(-(tu + ak));
            const double ec = std::exp(ak - tu);
            const double exit_k = std::exp(-kp * len_k);
            // The band leaving through the far face of p = axis[s], q = axis[o] the other axis:
            // light it scatters reaches both faces of q, the sun-side face of p and both faces
            // of k.
            for (int s = 0; s < 2; ++s) {
                const int o = 1 - s;
                const View<double, 1>* bp = band[s];
                const View<double, 1>* bq = band[o];
                const double other = surface - ar[s];
                const double weight = omega * c * vv[s] / other;
                const double weight_k = sigma * c * area_k * vv[s] / other;
                const double u = vv[o] / c;
                const double g = std::exp(av[o] - kp * len[o]);
                const double eq = std::exp(-av[o]);
                sun[s] += omega * c * ar[s] * vv[s] * std::exp(-kp * len[s]) *
                          (len[o] * (bp[band_phi1_a](e) - p1mt(e)) -
                           vv[o] * (std::exp(av[s]) * bp[band_phi2_ma](e) - tr * p2t(e))) /
                          ((c + vv[s]) * other);
                // (1 - (1+u) g) and (1-u) e^-a_q - e^-kappa'L_q, grouped so that they vanish
                // exactly without leaves.
                sun[o] +=
                    weight * ar[o] *
                    (((1.0 - g) - u * g) * bq[band_phi2_mta](e) + u * g * bq[band_phi2_ma](e));
                far[o] += weight * ar[o] *
                          (((eq - std::exp(-kp * len[o])) - u * eq) * bq[band_phi2_amt](e) +
                           u * eq * bq[band_phi2_a](e));
                sun_k += weight_k * (len[o] * p2mb(e) - vv[o] * (0.5 * p1mb(e) - eb * p3b(e)));
                far_k +=
                    weight_k * exit_k * (len[o] * p2c(e) - vv[o] * (0.5 * p1c(e) - ec * p3mc(e)));
            }
            bsct(e, i, k) = sun[0] / face;
            bsct(e, j, k) = sun[1] / face;
            bsct(e, k, k) = sun_k / face;
            bsct(e, i + 3, k) = far[0] / face;
            bsct(e, j + 3, k) = far[1] / face;
            bsct(e, k + 3, k) = far_k / face;
        }
    }
}

} // namespace ut
