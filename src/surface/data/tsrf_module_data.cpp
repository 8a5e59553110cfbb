/*
 * Reads the surface model's general settings, sizes the state it keeps for each patch and each
 * layer node, and gives land patches simple leaf layers from a column file. The calls depend on
 * one another's results. allocdata01 starts wsky from WSKY0 and sizes the leaf arrays only when
 * LTRSMPL is set, so inputdata must run before it. allocdata02 starts every node from
 * TMP_INIT_LAND. read_lai_simpl writes the leaf arrays, so it needs allocdata01 with LTRSMPL. Each
 * routine ends a failure with the shared report helper, which names the module and routine and
 * sets ierr to 1.
 */
#include "surface/data/tsrf_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <array>
#include <optional>
#include <string>

namespace ut::tsrf_module_data {

namespace {

// Writes the module and routine names as the closing line of an error report and sets ierr to 1.
// Callers return its void result, so one statement both reports and leaves the routine.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_data)", routine);
    ierr = 1;
}

} // namespace

void inputdata(int ctl_unit, int iunlog, int iunmsg, TsrfData& d, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_DATA");
    nml.item("LCNVRG", d.LCNVRG)
        .item("DZG", d.DZG)
        .item("ZLG", d.ZLG)
        .item("DZW", d.DZW)
        .item("WSKY0", d.WSKY0)
        .item("HTRNS", d.HTRNS)
        .item("LTRSMPL", d.LTRSMPL)
        .item("LOUTSTR", d.LOUTSTR)
        .item("TMP_INIT_LAND", d.TMP_INIT_LAND)
        .item("TMP_INIT_BLDNG", d.TMP_INIT_BLDNG);
    // A negative status means the group is absent. Any other status goes to k3d_nml_errmsg0, which
    // decides whether the read failed.
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return; // no group: the defaults stand
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_data", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }

    // The conditions are written as negations so that a NaN value, for which every comparison is
    // false, also counts as a failure. Only the first failed entry in this order is reported.
    if (report_first_failed_check(
            iunmsg, nml.where(),
            {
                {!(d.DZG > 0.0), "dzg = ", d.DZG, "it must be > 0"},
                {!(d.ZLG > 0.0), "zlg = ", d.ZLG, "it must be > 0"},
                {!(d.DZW > 0.0), "dzw = ", d.DZW, "it must be > 0"},
                {!(d.WSKY0 >= 0.0 && d.WSKY0 <= 1.0), "wsky0 = ", d.WSKY0, "it must be >= 0 & <=1"},
                {!(d.HTRNS >= 0.0), "htrns = ", d.HTRNS, "it must be >= 0"},
                // A start temperature of 0 K or below would put every node in an impossible
                // state.
                {!(d.TMP_INIT_LAND > 0.0), "tmp_init_land = ", d.TMP_INIT_LAND, "it must be > 0"},
                {!(d.TMP_INIT_BLDNG > 0.0), "tmp_init_bldng = ", d.TMP_INIT_BLDNG,
                 "it must be > 0"},
            })) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

void allocdata01(int iunmsg, int mpatch, TsrfData& d, int& ierr) {
    ierr = 0;
    const Extent rows{1, mpatch};
    const bool ok = allocated([&] {
        d.ptch_solve.resize({rows}, 0);
        d.ptch_isrf.resize({rows}, 0);
        d.ptch_air.resize({Extent{1, 4}, rows}, 0.0);
        d.ptch_hc.resize({rows}, 11.0);
        // The moisture coefficient starts at 0.001 times the convective start value of 11.0, that
        // is 0.011.
        d.ptch_hm.resize({rows}, 0.001 * 11.0);
        d.ptch_hback.resize({rows}, 0.0);
        d.ptch_hflx.resize({Extent{1, 6}, rows}, 0.0);
        d.wsky.resize({rows}, d.WSKY0);
        d.ptch_mist.resize({Extent{1, 2}, rows}, 0.0);
        // The leaf arrays exist only with LTRSMPL. read_lai_simpl writes into them, so it may only
        // be called when this flag is set.
        if (d.LTRSMPL) {
            d.lai_simpl_idx.resize({rows}, 0);
            d.lai_simpl_val.resize({Extent{1, 3}, rows}, 0.0);
        }
    });
    if (!ok) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(allocdata01)", ierr);
    }
}

void allocdata02(int iunmsg, int mpatch, int mzg, TsrfData& d, int& ierr) {
    ierr = 0;
    d.mzg = mzg;
    const Extent rows{1, mpatch};
    // Node arrays run from 0, the outer surface, while layer property arrays start at layer 1.
    const Extent nodes{0, mzg};
    const Extent layers{1, mzg};
    const bool ok = allocated([&] {
        d.tsrf_nlyr.resize({rows}, 0);
        d.tsrf_lyr_dz.resize({rows, layers}, 1e10);
        // Every node of every patch starts at TMP_INIT_LAND, including building patches.
        // TMP_INIT_BLDNG is not applied here.
        d.tsrf_tlyr.resize({rows, nodes}, d.TMP_INIT_LAND);
        d.tsrf_tlyr_prev.resize({rows, nodes}, 0.0);
        d.tsrf_lyr_rhoc.resize({rows, layers}, 1.0);
        d.tsrf_lyr_lambda.resize({rows, layers}, 0.0);
        d.tsrf_lyr_cond.resize({rows, nodes}, 0.0);
        d.tsrf_lyr_wext.resize({rows, layers}, 1e10);
        d.tsrf_uvalue.resize({rows, Extent{1, 2}}, 0.0);
    });
    if (!ok) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(allocdata02)", ierr);
    }
}

void read_lai_simpl(int iunmsg, int lad_unit, int mx, int my, int npatch,
                    View<const int, 2> ptch_ijk_loc, View<const int, 1> type, const ProcessData& pd,
                    const tsrf_module_grdindx::GrdIndx& grd, TsrfData& d, int& ierr) {
    ierr = 0;
    const std::array<Extent, 2> columns{Extent{1, mx}, Extent{1, my}};
    Array<double, 2> density(columns, 0.0);
    Array<double, 2> thickness(columns, 0.0);
    // Keeps the line number, not just a flag, so that a duplicate can be reported together with
    // the place where the column was first given.
    Array<long, 2> first_line(columns, 0); // the line that gave the column; 0: not given

    Unit& unit = io().at(lad_unit);
    // When the file has no header the routine returns with ierr still 0 and no leaf layers.
    if (!skip_header(unit)) {
        return; // an empty file sets nothing
    }
    const long long nx_core = grd.nx_core(pd);
    const long long ny_core = grd.ny_core(pd);
    std::optional<DataLine> next;
    while (next_data_line(unit, next, BlankLines::skip)) {
        DataLine& line = *next;
        int i = 0, j = 0;
        double lad = 0.0, thick = 0.0;
        line >> i >> j >> lad >> thick;
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "simple-LAD", line);
            return fail(iunmsg, "(read_lai_simpl)", ierr);
        }
        // i and j are checked against the whole area before they are moved into the local block. A
        // bad index is therefore an error on every process, not only on the one that owns the
        // column.
        if (i < 1 || i > nx_core || j < 1 || j > ny_core) {
            write_where(iunmsg, line.file_name(), line.line_number(), "i,j =", i, j, "outside the",
                        nx_core, "x", ny_core, "columns of the area");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "i,j of simple-LAD data=", i, j);
            list_write(iunmsg, "they are out of range");
            return fail(iunmsg, "(read_lai_simpl)", ierr);
        }
        // The shift to local cells is done in 64 bits so the sum cannot overflow int. For example,
        // NXF = 3 on a block whose first global cell is 11 gives nxf_loc = -7. Then i = 1 maps to
        // -6 and is skipped, while i = 15 maps to local cell 8.
        const long long il = static_cast<long long>(i) + grd.nxf_loc;
        const long long jl = static_cast<long long>(j) + grd.nyf_loc;
        if (il < 1 || il > mx || jl < 1 || jl > my) {
            continue; // a column of another process's block
        }
        const int ic = static_cast<int>(il);
        const int jc = static_cast<int>(jl);
        // Duplicates are caught only among this block's columns. A repeat of a column outside the
        // block is skipped here and caught by the process that owns it.
        if (first_line(ic, jc) != 0) {
            write_where(iunmsg, line.file_name(), line.line_number(), "i,j =", i, j,
                        "given before in " + where_text(line.file_name(), first_line(ic, jc)));
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "duplicated i,j of simple-LAD data=", i, j);
            return fail(iunmsg, "(read_lai_simpl)", ierr);
        }
        first_line(ic, jc) = line.line_number();
        density(ic, jc) = lad;
        thickness(ic, jc) = thick;
    }

    // Only land patches receive a leaf layer. The start leaf temperature is a fixed 300 K,
    // independent of TMP_INIT_LAND.
    for (int m = 1; m <= npatch; ++m) {
        if (type(m) != tsrf_module_patch::type_land) {
            continue;
        }
        const int ic = ptch_ijk_loc(1, m);
        const int jc = ptch_ijk_loc(2, m);
        if (first_line(ic, jc) != 0) {
            d.lai_simpl_idx(m) = 1;
            d.lai_simpl_val(1, m) = density(ic, jc);
            d.lai_simpl_val(2, m) = thickness(ic, jc);
            d.lai_simpl_val(3, m) = 300.0;
        }
    }
}

} // namespace ut::tsrf_module_data
