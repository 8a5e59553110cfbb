#include "geometry/k3d_set_molprp.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/limits.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

void k3d_set_molprp(BlockExtents blk, int ns, View<const double, 3> t, View<const double, 4> ys,
                    View<double, 3> amu, View<double, 3> alam, View<double, 4> adfs,
                    View<double, 4> acps, const SpeciesData& spc, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Reciprocals of the molar masses, formed once per call (at most ms species).
    std::array<double, ms> rwm{};
    for (int n = 1; n <= ns; ++n) {
        rwm[n - 1] = 1.0 / spc.wm(n);
    }
    const bool sutherland = spc.lsuth >= 1;
    const double rtsuth = sutherland ? 1.0 / spc.tsuth : 0.0;
    const double sutherland_scale = (spc.csuth + spc.tsuth) * spc.amu0;
    const double rprl = 1.0 / spc.prlmnr;
    const double rscl = 1.0 / spc.sclmnr;

    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double temp = t(i, j, k);
                double cpmix = 0.0;
                double molar_sum = 0.0;
                std::array<double, ms> molar{};
                for (int n = 1; n <= ns; ++n) {
                    const double cp = species_heat_capacity(spc, n, temp);
                    acps(i, j, k, n) = cp;
                    cpmix = cpmix + cp * ys(i, j, k, n);
                    molar[n - 1] = ys(i, j, k, n) * rwm[n - 1];
                    molar_sum = molar_sum + molar[n - 1];
                }
                double visc = spc.amu0;
                if (sutherland) {
                    // (T/tsuth)^1.5 as the square root of the cube: no general power per cell.
                    const double tau = temp * rtsuth;
                    visc = std::sqrt(tau * tau * tau) * sutherland_scale / (temp + spc.csuth);
                }
                amu(i, j, k) = visc;
                alam(i, j, k) = cpmix * visc * rprl;
                for (int n = 1; n <= ns; ++n) {
                    adfs(i, j, k, n) = ((1.0 - ys(i, j, k, n)) * molar_sum * visc * rscl) /
                                       std::max(molar_sum - molar[n - 1], 1.0e-20);
                }
            }
        }
    }

    // Ghost cells of the four fields, component by component; each field goes to the ghost
    // routine in place, which gives the same values as one packed field of 2 ns + 2 components.
    k3d_bcg_scalar(blk, amu, bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, alam, bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, ns, adfs, bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, ns, acps, bcdom, pd, indcmm);
}

} // namespace ut
