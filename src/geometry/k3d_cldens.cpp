/*
 * Applies the ideal-gas law to every cell and every boundary region, and gives the non-fluid cells
 * fixed placeholder values while clearing the momenta of faces without flow. k3d_cldens reads
 * pressure, temperature and mass fractions and writes only r and the region densities.
 * k3d_set_obscell overwrites the fields of cells with iobs below 1, so any density formed there
 * earlier is replaced by 1.0.
 */
#include "geometry/k3d_cldens.hpp"

#include "common/block_extents.hpp"
#include "common/limits.hpp"

#include <array>

namespace ut {

namespace {

// The universal gas constant [J/(mol K)].
constexpr double gas_constant = 8.314;

// The momentum of a face is cleared when the face is closed or has no fluid cell on either
// side.
constexpr double closed_face_fraction = 1.0e-20;

// A face carries no flow when it is almost closed or when neither neighbour is a fluid cell (iobs
// of 1 or more). An open face with at least one fluid neighbour keeps its momentum.
inline bool face_without_flow(double open_fraction, int iobs_low, int iobs_high) {
    return open_fraction < closed_face_fraction || (iobs_low < 1 && iobs_high < 1);
}

} // namespace

void k3d_cldens(BlockExtents blk, int ns, double ppref, View<const double, 3> pr,
                View<const double, 3> t, View<const double, 4> ys, View<double, 3> r,
                const SpeciesData& spc, const k3d_module_exner::ExnerData& exner,
                BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Reciprocal molar masses are formed once, so the cell loop only multiplies; ns must not
    // exceed ms.
    std::array<double, ms> rwm{};
    for (int n = 1; n <= ns; ++n) {
        rwm[n - 1] = 1.0 / spc.wm(n);
    }
    const bool pressure_field = exner.idrdp == 2;

    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                double molar_sum = 0.0;
                for (int n = 1; n <= ns; ++n) {
                    molar_sum = molar_sum + ys(i, j, k, n) * rwm[n - 1];
                }
                const double p = pressure_field ? pr(i, j, k) : ppref;
                // For example, a single species with wm = 0.029 at T = 300 and P = 101325 gives S
                // = 34.48 and r = 101325/(8.314*34.48*300), about 1.18.
                r(i, j, k) = p / ((gas_constant * molar_sum) * t(i, j, k));
            }
        }
    }

    for (int n = 1; n <= tb.nbnd; ++n) {
        // A radiative wall region may carry no temperature of its own (0 or below): its gas
        // density is then 0 rather than an infinite or negative value.
        tb.rbnd(n) = tb.tbnd(n) > 0.0 ? ppref / (tb.tbnd(n) * tb.rgbnd(n)) : 0.0;
    }
}

void k3d_set_obscell(BlockExtents blk, int ns, View<const int, 3> iobs, View<double, 3> r,
                     View<double, 3> pr, View<double, 3> t, View<double, 4> ys, View<double, 3> ru,
                     View<double, 3> rv, View<double, 3> rw, View<double, 4> ak,
                     View<const double, 3> gmx, View<const double, 3> gmy,
                     View<const double, 3> gmz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Only interior cells are set; ghost cells keep whatever they hold.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    r(i, j, k) = 1.0;
                    pr(i, j, k) = 100000.0;
                    t(i, j, k) = 1.0;
                    ak(i, j, k, 1) = 1.0e-8;
                    ak(i, j, k, 2) = 1.0;
                }
            }
        }
    }
    // Every species of a non-fluid cell is set to 1.0, so the molar sum there is the plain sum of
    // 1/wm over all species.
    for (int n = 1; n <= ns; ++n) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (iobs(i, j, k) < 1) {
                        ys(i, j, k, n) = 1.0;
                    }
                }
            }
        }
    }

    // Face 0 exists only in a direction with ghost layers.
    if (ngx > 0) {
        // The face loop reads iobs of cells 0 and mx+1, which are ghost cells and exist only when
        // ngx is positive.
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    if (face_without_flow(gmx(i, j, k), iobs(i, j, k), iobs(i + 1, j, k))) {
                        ru(i, j, k) = 0.0;
                    }
                }
            }
        }
    }
    if (ngy > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (face_without_flow(gmy(i, j, k), iobs(i, j, k), iobs(i, j + 1, k))) {
                        rv(i, j, k) = 0.0;
                    }
                }
            }
        }
    }
    if (ngz > 0) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (face_without_flow(gmz(i, j, k), iobs(i, j, k), iobs(i, j, k + 1))) {
                        rw(i, j, k) = 0.0;
                    }
                }
            }
        }
    }
}

} // namespace ut
