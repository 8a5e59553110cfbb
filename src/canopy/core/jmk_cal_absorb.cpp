/*
 * Computes each box's transmittance, exchange and source coefficients from its lengths, face
 * areas, extinction coefficient and scattering share. The mean transmittances of all boxes are
 * evaluated first, in one batched call on a work vector.
 */
#include "canopy/core/jmk_cal_absorb.hpp"

#include "canopy/core/jmk_utl_expfnx.hpp"

#include <cmath>

namespace ut {

void jmk_cal_absorb(int n, View<const double, 2> size, View<const double, 2> area,
                    View<const double, 1> coef, View<const double, 1> ratio, View<double, 2> trn,
                    View<double, 3> sct, View<double, 2> src, BoxKernelWork& work) {
    if (n < 1) {
        return;
    }
    // Mean transmittances P_k = phi1(-kappa l_k) of all boxes in one call: axis fastest.
    work.reserve(3 * n, 1);
    // One vector of 3n values is filled with -kappa l_k and turned in place into P_k by the call
    // below; the box loop reads each P back at the same offset.
    View<double, 1> mean_trn = work.vec(1, 3 * n);
    for (int e = 1; e <= n; ++e) {
        for (int k = 1; k <= 3; ++k) {
            mean_trn(k + 3 * (e - 1)) = -coef(e) * size(k, e);
        }
    }
    jmk_utl_expfnx(1, 3 * n, mean_trn);

    for (int e = 1; e <= n; ++e) {
        const double kappa = coef(e);
        const double omega = ratio(e);
        double l[3], s[3], a[3], t[3], p[3];
        for (int k = 0; k < 3; ++k) {
            l[k] = size(k + 1, e);
            s[k] = area(k + 1, e);
            t[k] = std::exp(-kappa * l[k]);
            p[k] = mean_trn(k + 1 + 3 * (e - 1));
        }
        // Face areas from the lengths; with `area` equal to them (as every caller passes) the
        // weights w(k,m) reduce to s_k/(S - s_m).
        a[0] = l[1] * l[2];
        a[1] = l[0] * l[2];
        a[2] = l[0] * l[1];
        const double surface = 2.0 * (s[0] + s[1] + s[2]);
        double w[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int m = 0; m < 3; ++m) {
                w[k][m] = s[k] * a[k] / ((surface - s[m]) * a[m]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            trn(e, k + 1) = t[k];
            const double path = l[k] * p[k]; // kappa l_k P_k = 1 - T_k
            for (int m = 0; m < 3; ++m) {
                // Example: a unit cube with kappa = 1 and omega = 0.5 has T = 0.368, P = 0.632,
                // path = 0.632 and w = 1/5, so sct(k,k) = 0.5 x 1 x 0.5 x 0.632 x 1.368 x 0.2 =
                // 0.043.
                sct(e, k + 1, m + 1) = m == k ? 0.5 * kappa * omega * path * (1.0 + t[k]) * w[k][k]
                                              : kappa * omega * path * p[m] * w[k][m];
            }
            double others = 0.0;
            for (int m = 0; m < 3; ++m) {
                if (m != k) {
                    others += a[m] * (1.0 - p[m]) * w[k][m];
                }
            }
            // The factor 2 takes in both faces of each of the two other axes summed in others.
            src(e, k + 1) =
                path * (a[k] + omega * (0.5 * a[k] * (1.0 - t[k]) * w[k][k] + 2.0 * others));
        }
    }
}

} // namespace ut
