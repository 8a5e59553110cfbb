/*
 * Passes the unreflected short-wave of each window patch through its layers, adding each layer's
 * share to lyr_swabs and giving the remainder to bld_insol.
 */
#include "surface/physics/tsrf_window.hpp"

#include "surface/physics/tsrf_therm1d.hpp"

#include <cmath>

namespace ut {

void tsrf_window(int mpatch, int npatch, View<const int, 1> ptch_isrf, View<const double, 1> alb,
                 View<const int, 1> lyr_mat, View<const int, 1> mat_pos,
                 View<const int, 1> tsrf_nlyr, View<const double, 2> tsrf_lyr_dz,
                 View<const double, 2> tsrf_lyr_wext, View<const double, 1> rad_sw,
                 View<double, 2> lyr_swabs, View<double, 1> bld_insol) {
    // Zeroed over 1..mpatch, past npatch as well, before the windows are set.
    for (int p = 1; p <= mpatch; ++p) {
        bld_insol(p) = 0.0;
    }
    for (int p = 1; p <= npatch; ++p) {
        if (!is_window_patch(p, lyr_mat, mat_pos)) {
            continue;
        }
        double beam = (1.0 - alb(ptch_isrf(p))) * rad_sw(p);
        for (int j = 1; j <= tsrf_nlyr(p); ++j) {
            // Example: a beam of 100 with wext 10 and dz 0.01 gives passed 90.48 and adds 951.6
            // W/m3 to the layer.
            const double passed = beam * std::exp(-tsrf_lyr_wext(p, j) * tsrf_lyr_dz(p, j));
            // What the layer takes from the beam heats it, per unit volume.
            lyr_swabs(p, j) += (beam - passed) / tsrf_lyr_dz(p, j);
            beam = passed;
        }
        bld_insol(p) = beam;
    }
}

} // namespace ut
