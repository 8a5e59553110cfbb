/*
 * Sets up the second grid canopy from its inputs: the control-file groups, the LAD data file, the
 * canopy state on the refined grid and the tree table. jmk2_prep_init runs the steps in a fixed
 * order and stops at the first failure with its trail. read_lad turns the LAD records into a 0/1
 * leaf marker and a tree-id field over the refined grid, cut to the highest level named. The
 * constructor and the tree table then read these fields. read_lad_failed gives every reader
 * failure the same trail and ierr.
 */
#include "canopy/grid/jmk2_prep_init.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace ut {

namespace {

// The fields the LAD reader builds over the refined extended grid of nzc levels.
struct LadFields {
    Array<double, 3> marker; // 1.0 in every sub-cell named by a record
    Array<int, 3> treemesh;  // tree id of the last record naming the sub-cell
    int nzc = 1;             // highest level named
};

void read_lad_failed(int& ierr, int msg_unit) {
    list_write(msg_unit, "(jmk2_prep_init)(read_lad)");
    ierr = 1;
}

// Reads the LAD data file (read_lad).
void read_lad(const jmk_module_data::JmkData& jmk, int ndiv, const ProcessData& pd,
              const tsrf_module_grdindx::GrdIndx& grd, int lad_unit, int msg_unit, BlockExtents blk,
              View<double, 3> cellfield, LadFields& lad, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const int nx = ndiv * mx;
    const int ny = ndiv * my;
    // The scratch fields cover all mz levels with ghosts, because the top level is known only
    // after the whole file is read.
    const auto box = BlockExtents{nx, ny, mz, ngx, ngy, ngz}.extended_box();
    Array<float, 3> marker(box, 0.0F);
    Array<int, 3> ids(box, 0);
    Unit& u = io().at(lad_unit);
    // Entry 0 says whether any record was accepted, and entry 1 is the highest level filled. Entry
    // 1 starts at 1 so the refined grid keeps at least one level even without records.
    int found_top[2] = {0, 1};
    const int ilast = ndiv * grd.nx_core(pd);
    const int jlast = ndiv * grd.ny_core(pd);
    // Without a header line nothing is read, and found_top keeps its start values.
    if (skip_header(u)) {
        std::optional<DataLine> next;
        while (next_data_line(u, next, BlankLines::skip)) {
            DataLine& line = *next;
            int i = 0, j = 0, k = 0, id = 0;
            line >> i >> j >> k >> id;
            if (!line.ok()) {
                report_unreadable_line(msg_unit, "LAD", line);
                return read_lad_failed(ierr, msg_unit);
            }
            // The file's i and j are checked against the whole refined core (ilast, jlast) and,
            // after the process offset is added, against this process's part.
            const int ri = i + ndiv * grd.nxf_loc;
            const int rj = j + ndiv * grd.nyf_loc;
            const bool inside = ri >= 1 && ri <= nx && rj >= 1 && rj <= ny && k >= 0 && k < mz &&
                                i >= 1 && i <= ilast && j >= 1 && j <= jlast;
            if (!inside) {
                write_where(msg_unit, line.file_name(), line.line_number(), "i,j,k =", i, j, k,
                            "outside the canopy grid");
                list_write(msg_unit, "### error : data error");
                list_write(msg_unit, "i,j,k of LAD data=", i, j, k);
                list_write(msg_unit, "they are out of range");
                return read_lad_failed(ierr, msg_unit);
            }
            // The file counts k from 0, so a record with k = 4 fills level 5 and raises the top to
            // at least 5. Since k < mz, the top is never above mz.
            ids(ri, rj, k + 1) = id;
            marker(ri, rj, k + 1) = 1.0F;
            found_top[1] = std::max(found_top[1], k + 1);
            found_top[0] = 1;
        }
    }
    // Both entries go through k3d_m_maxi with pd before they are tested, so the test and nzc use
    // the combined values.
    k3d_m_maxi(pd, found_top);
    if (jmk.CALJMK && found_top[0] == 0) {
        write_where(msg_unit, u.name(), 0, "no leaf cell, where CALJMK asks for the canopy");
        list_write(msg_unit, "### error : data error");
        list_write(msg_unit, "lack of LAD data");
        return read_lad_failed(ierr, msg_unit);
    }
    // The caller's cell field is cleared only after a read without error, so a failure leaves it
    // as it was.
    std::fill(cellfield.flat().begin(), cellfield.flat().end(), 0.0);
    lad.nzc = found_top[1];
    const auto refined = BlockExtents{nx, ny, lad.nzc, ngx, ngy, ngz}.extended_box();
    lad.marker.resize(refined, 0.0);
    lad.treemesh.resize(refined, 0);
    // Only nzc levels plus ghosts are copied, and nzc ≤ mz keeps every read inside the scratch
    // fields. The float markers become double.
    for (int k = 1 - ngz; k <= lad.nzc + ngz; ++k) {
        for (int j = 1 - ngy; j <= ny + ngy; ++j) {
            for (int i = 1 - ngx; i <= nx + ngx; ++i) {
                lad.marker(i, j, k) = static_cast<double>(marker(i, j, k));
                lad.treemesh(i, j, k) = ids(i, j, k);
            }
        }
    }
}

} // namespace

void jmk2_prep_init(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu,
                    tsrf_module_treedat::TsrfTreedat& tree, const ProcessData& pd,
                    const tsrf_module_grdindx::GrdIndx& grd, int ctl_unit, int lad_unit,
                    int tree_unit, const LogUnits& log, BlockExtents blk,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<double, 3> cellfield, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    const int msg = log.iunmsg;
    // JMK_DATA comes first because it holds CALJMK, which decides whether anything else is read.
    jmk_module_data::inputdata(jmk, ctl_unit, log.iunlog, msg, ierr);
    if (ierr != 0) {
        return trail(ierr, msg, "jmk2_prep_init");
    }
    if (!jmk.CALJMK) {
        return;
    }
    jmk2_set_units(jmk, 0, msg, log.iunlog);
    cnp.debug.log_unit = msg;
    jmk_module_radiat::inputdata(cnp.radiat, ctl_unit, log.iunlog, msg, ierr);
    if (ierr == 0) {
        jmk_module_htrans::inputdata(cnp.htrans, ctl_unit, log.iunlog, msg, ierr);
    }
    if (ierr != 0) {
        return trail(ierr, msg, "jmk2_prep_init");
    }
    const int ndiv = jmu.NDIV;
    LadFields lad;
    // The LAD file must come before the constructor, because its top level fixes jmk_nzgrid and
    // the vertical size of the canopy state.
    read_lad(jmk, ndiv, pd, grd, lad_unit, msg, blk, cellfield, lad, ierr);
    if (ierr != 0) {
        return trail(ierr, msg, "jmk2_prep_init");
    }
    jmu.jmk_nzgrid = lad.nzc;
    // The canopy state is built on NDIV mx by NDIV my by nzc cells, with the surface grid's ghost
    // widths, from the leaf marker.
    jmk_module_data::cnstrctr(jmk, msg, BlockExtents{ndiv * mx, ndiv * my, lad.nzc, ngx, ngy, ngz},
                              lad.marker.cview(), ierr);
    if (ierr == 0) {
        tsrf_module_treedat::read_treedat(tree, msg, tree_unit, ierr);
    }
    if (ierr == 0) {
        // Tree ids are matched only after the constructor, because set_meshid reads njmk, njmkal
        // and the cells' indices in jmk_cell.
        tsrf_module_treedat::set_meshid(tree, msg, jmk.njmkal, jmk.njmk, lad.treemesh.cview(),
                                        jmk.jmk_cell.cview(), ierr);
    }
    if (ierr != 0) {
        return trail(ierr, msg, "jmk2_prep_init");
    }
    // These last two steps run only when every earlier step succeeded, and neither of them sets
    // ierr here.
    tsrf_module_treedat::treedat_pass_jmk2(tree, jmk);
    tsrf_module_jumoku::set_grid(jmu, msg, mx, my, mz, xgrd, ygrd, zgrd);
}

void jmk2_set_units(jmk_module_data::JmkData& jmk, int /*dummy*/, int msg_unit, int log_unit) {
    jmk.jmk_msgunit = msg_unit;
    jmk.jmk_logunit = log_unit;
}

} // namespace ut
