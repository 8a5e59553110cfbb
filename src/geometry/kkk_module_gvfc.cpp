/*
 * Computes, once per run, a diffusion factor for each cell face from the open volume fractions of
 * the two cells beside it and the face's own open fraction, and stores them in GvfcData.
 * kkk_setsome calls setrgmxyz and adds its own name to the error trail when that fails.
 * release_unit_factors frees any field that holds 1.0 on every face, so readers must treat an
 * empty field as 1.0.
 */
#include "geometry/kkk_module_gvfc.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <new>

namespace ut::kkk_module_gvfc {

double face_factor(double p, double q, double g) {
    const double a = std::min(p, g);
    const double b = std::min(q, g);
    // A closed face (a = b = 0) would divide zero by zero: the floor of the denominator turns
    // it into 0, which the floor of the factor lifts to 1.
    const double d = std::max(a * b * (a + b), 1.0e-20);
    // Example: p = 0.5, q = 0.25, g = 1 gives a = 0.5 and b = 0.25. The numerator is 0.140625 and
    // d is 0.09375, so the factor is 1.5, which equals a/b + b/a - 1. Equal fractions give exactly
    // 1.
    return std::max((a * a * a + b * b * b) / (rgmfac * d), 1.0);
}

void setrgmxyz(const LogUnits& log, BlockExtents blk, View<const double, 3> gmc,
               View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
               GvfcData& gvfc, DebugSwitches dbg, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    if (gvfc.setrgmxyz_done) {
        list_write(unit_stdout, "### program error -1- ", "(kkk_module_gvfc)", "(setrgmxyz)");
        stop_code(999);
    }
    // The flag is set before allocating, so a call whose allocation failed still counts as the one
    // allowed call.
    gvfc.setrgmxyz_done = true;

    const auto box = blk.extended_box();
    try {
        // The fill value 1.0 is what the faces outside the loops below keep.
        gvfc.rgmx.resize(box, 1.0);
        gvfc.rgmy.resize(box, 1.0);
        gvfc.rgmz.resize(box, 1.0);
    } catch (const std::bad_alloc&) {
        list_write(log.iunmsg, "### error : allocation failed");
        list_write(log.iunmsg, "(kkk_module_gvfc)(setrgmxyz)");
        ierr = 1;
        return;
    }

    if (ngx > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                // The range i = 0..mx covers both boundary faces and reads gmc at ghost cells 0
                // and mx+1. Those ghost values must be set before this call.
                for (int i = 0; i <= mx; ++i) {
                    gvfc.rgmx(i, j, k) = face_factor(gmc(i, j, k), gmc(i + 1, j, k), gmx(i, j, k));
                }
            }
        }
    }
    if (ngy > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    gvfc.rgmy(i, j, k) = face_factor(gmc(i, j, k), gmc(i, j + 1, k), gmy(i, j, k));
                }
            }
        }
    }
    if (ngz > 0) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    gvfc.rgmz(i, j, k) = face_factor(gmc(i, j, k), gmc(i, j, k + 1), gmz(i, j, k));
                }
            }
        }
    }
    if (dbg.on(1)) {
        prt_array_real(dbg.at(), "rgmx/kkk_module_gvfc", blk, gvfc.rgmx.cview());
        prt_array_real(dbg.at(), "rgmy/kkk_module_gvfc", blk, gvfc.rgmy.cview());
        prt_array_real(dbg.at(), "rgmz/kkk_module_gvfc", blk, gvfc.rgmz.cview());
    }
}

void release_unit_factors(GvfcData& gvfc) {
    for (Array<double, 3>* a : {&gvfc.rgmx, &gvfc.rgmy, &gvfc.rgmz}) {
        const auto v = a->flat();
        // The exact comparison works because unfilled faces hold 1.0 and the factor's floor
        // returns exactly 1.0.
        if (std::all_of(v.begin(), v.end(), [](double x) { return x == 1.0; })) {
            *a = Array<double, 3>();
        }
    }
}

} // namespace ut::kkk_module_gvfc

namespace ut {

void kkk_setsome(BlockExtents blk, int /*ns*/, const LogUnits& log, View<const double, 3> gmc,
                 View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
                 kkk_module_gvfc::GvfcData& gvfc, DebugSwitches dbg, int& ierr) {
    ierr = 0;
    kkk_module_gvfc::setrgmxyz(log, blk, gmc, gmx, gmy, gmz, gvfc, dbg, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "kkk_setsome");
    }
}

} // namespace ut
