/*
 * Reads the canopy's control groups and builds its state, then works out the ground's long-wave
 * input to the canopy cells. jmk_prep_init runs its steps in a fixed order and stops at the first
 * one that sets ierr. The canopy switch from the first read decides whether anything else runs.
 * jmk_set_lwrbnd reports through the message unit that jmk_prep_init sets, and it reads the canopy
 * cells of the data the constructor builds.
 */
#include "canopy/grid/jmk_prep_init.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"

#include <algorithm>

namespace ut {

void jmk_prep_init(GridCanopy& cnp, JmkBndtyp& bnd, int ctl_unit, const LogUnits& log,
                   const std::array<int, 6>& bcdom, const double (&wm)[2], BlockExtents blk,
                   View<const double, 3> lad, int& ierr) {
    ierr = 0;
    // This read comes first because it sets CALJMK; with the canopy off, the function returns
    // before any other group is read.
    jmk_module_data::inputdata(cnp.data, ctl_unit, log.iunlog, log.iunmsg, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "jmk_prep_init");
    }
    if (!cnp.data.CALJMK) {
        return;
    }
    jmk_set_units(cnp.data, log.iunmsg, log.iunlog);
    cnp.debug.log_unit = log.iunmsg;
    jmk_set_bndtyp(bnd, bcdom[0], bcdom[1], bcdom[2], bcdom[3], bcdom[4], bcdom[5], 1e-20);
    jmk_module_radiat::inputdata(cnp.radiat, ctl_unit, log.iunlog, log.iunmsg, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "jmk_prep_init");
    }
    // The moist-air constants are set before JMK_HTRANS is read.
    jmk_module_htrans::jmk_htrans_set_const(cnp.htrans, 8.314, latent_heat_vaporisation, wm);
    jmk_module_htrans::inputdata(cnp.htrans, ctl_unit, log.iunlog, log.iunmsg, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "jmk_prep_init");
    }
    // The constructor runs last, once every group has been read and checked.
    jmk_module_data::cnstrctr(cnp.data, log.iunmsg, blk, lad, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "jmk_prep_init");
    }
}

void jmk_set_units(jmk_module_data::JmkData& jmk, int msg_unit, int echo_unit) {
    jmk.jmk_msgunit = msg_unit;
    jmk.jmk_logunit = echo_unit;
}

void jmk_set_lwrbnd(const jmk_module_data::JmkData& jmk, const JmkBndtyp& bnd,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                    BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 4> tdrg,
                    View<const double, 4> swlr, View<double, 4> fx, View<double, 4> fy,
                    View<double, 4> fz, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const Array<double, 1> dx = jmk_cell_widths(xgrd, mx);
    const Array<double, 1> dy = jmk_cell_widths(ygrd, my);
    const Array<double, 1> dz = jmk_cell_widths(zgrd, mz);

    // Ground emission of every cell with ground surface data, -1 elsewhere.
    Array<double, 3> emission(blk.extended_box(), -1.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (tdrg(i, j, k, 1) > 0.0 && (swlr(i, j, k, 3) > 0.0 || swlr(i, j, k, 2) > 0.0)) {
                    // Surface temperature is tdrg(2)/tdrg(1). For example, tdrg(1) = 2 and tdrg(2)
                    // = 600 give ts = 300, so emission = 5.10336e-8 * 8.1e9 ≈ 413.4.
                    const double ts = tdrg(i, j, k, 2) / tdrg(i, j, k, 1);
                    emission(i, j, k) = 5.10336e-8 * (ts * ts * ts * ts);
                }
            }
        }
    }
    // Filling the ghost cells matters because the loop below reads columns i-1 and i+1 of edge
    // cells. Left at -1, those columns would send nothing.
    k3d_bcg_scalar(blk, emission.view(), bnd.jmk_bndtyp, pd, indcmm);
    const Array<int, 3> canopy = jmk_canopy_flag(jmk, blk, bnd.jmk_bndtyp, pd, indcmm);
    // Emission of the ground of column (i, j): the lowest layer.
    auto ground = [&](int i, int j) { return emission(i, j, 1); };

    // The flag collects every faulty column, so all of them are listed before the single failure
    // return.
    bool lacking = false;
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            bool holds_canopy = false;
            for (int k = 1; k <= mz; ++k) {
                // A column counts as canopy if any of its layers is flagged 1.
                holds_canopy = holds_canopy || canopy(i, j, k) == 1;
            }
            if (holds_canopy && ground(i, j) < 0.0) {
                list_write(jmk.jmk_msgunit, "### error : data error");
                list_write(jmk.jmk_msgunit, "no land found ; (i,j)=", i, j);
                lacking = true;
            }
        }
    }
    if (lacking) {
        return trail(ierr, jmk.jmk_msgunit, "jmk_set_lwrbnd");
    }

    // An open cell over a column without ground data (a building, the edge of the data) sends
    // nothing: its marker -1 is no emission.
    auto sent = [&](int i, int j) { return std::max(ground(i, j), 0.0); };
    // Only neighbours flagged 0 (open) are written, and each open neighbour sends the emission of
    // its own column. If two canopy cells share an open neighbour, both write the same value.
    for (int n = 1; n <= jmk.njmk; ++n) {
        const int i = jmk.jmk_cell(1, n);
        const int j = jmk.jmk_cell(2, n);
        const int k = jmk.jmk_cell(3, n);
        if (ngx >= 1) {
            if (canopy(i - 1, j, k) == 0) {
                // For example, dy = 2, dz = 1 and sent = 400 give 0.5 * 2 * 1 * 400 = 400 W.
                fx(i - 1, j, k, 1) = 0.5 * dy(j) * dz(k) * sent(i - 1, j);
            }
            if (canopy(i + 1, j, k) == 0) {
                fx(i + 1, j, k, 2) = 0.5 * dy(j) * dz(k) * sent(i + 1, j);
            }
        }
        if (ngy >= 1) {
            if (canopy(i, j - 1, k) == 0) {
                fy(i, j - 1, k, 1) = 0.5 * dx(i) * dz(k) * sent(i, j - 1);
            }
            if (canopy(i, j + 1, k) == 0) {
                fy(i, j + 1, k, 2) = 0.5 * dx(i) * dz(k) * sent(i, j + 1);
            }
        }
        // Only the cell below is written, with the full emission of this cell's own column over
        // the face area dx * dy.
        if (ngz >= 1 && canopy(i, j, k - 1) == 0) {
            fz(i, j, k - 1, 1) = dx(i) * dy(j) * sent(i, j);
        }
    }
}

} // namespace ut
