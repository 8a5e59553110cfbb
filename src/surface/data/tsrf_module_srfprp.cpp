/*
 * Fills the surface-property table from a SurfProp file. It counts the records, sizes the table on
 * the first call with two rows beyond the data, puts every row back to start values, then reads
 * one line per record, checks its ranges and derives heat capacity and conductivity. After the
 * rows it records the code range, refuses a repeated code and fixes the radiative values of the
 * two extra rows. On a re-read it compares the codes row by row with those kept before the read.
 * Every error writes its message lines and ends through fail.
 */
#include "surface/data/tsrf_module_srfprp.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ut::tsrf_module_srfprp {

namespace {

// The trailer of every error of read_srfprp; each caller returns right after it, so ierr = 1 is
// the last value set.
void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_srfprp)", "(read_srfprp)");
    ierr = 1;
}

// Each array gets rows 1..rows. A bad_alloc or length_error from any resize makes allocated return
// false, and the arrays resized before it keep their new size.
bool allocate(SurfPropTable& t, int rows) {
    return allocated([&] {
        const std::array<Extent, 1> r{Extent{1, rows}};
        t.SurfCD.resize(r);
        t.alb.resize(r);
        t.ems.resize(r);
        t.beta.resize(r);
        t.srf_rhocp.resize(r);
        t.srf_lambda.resize(r);
        t.wext.resize(r);
    });
}

// SurfCD starts at 1 and the heat terms at 1.0, so the two extra rows, which no data line fills,
// keep a code of 1 and unit heat capacity and conductivity; the other values start at 0.
void set_start_values(SurfPropTable& t) {
    t.SurfCD.fill(1);
    t.alb.fill(0.0);
    t.ems.fill(0.0);
    t.beta.fill(0.0);
    t.srf_rhocp.fill(1.0);
    t.srf_lambda.fill(1.0);
    t.wext.fill(0.0);
}

} // namespace

void read_srfprp(int iunmsg, int unit_no, SurfPropTable& tab, int& ierr) {
    ierr = 0;
    // A table that already has rows means an earlier call filled it, so this call is a re-read.
    // The codes are copied now because the loop below overwrites them before the comparison at the
    // end.
    const bool reread = tab.SurfCD.size() > 0;
    std::vector<int> kept_codes;
    if (reread) {
        for (int j = 1; j <= tab.nsrfprp; ++j) {
            kept_codes.push_back(tab.SurfCD(j));
        }
    }

    int n = 0;
    // n is the number of lines after the header, blank ones included; a file holding only its
    // header gives 0.
    tsrf_utl_count_records(unit_no, n);
    if (n < 1) {
        write_where(iunmsg, io().at(unit_no).name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of SurfProp data");
        return fail(iunmsg, ierr);
    }
    // A re-read does not resize the table, so the record count must equal nsrfprp.
    if (reread) {
        if (n != tab.nsrfprp) {
            list_write(iunmsg, "### error : invalid multi-day data");
            return fail(iunmsg, ierr);
        }
    } else {
        // For example, 5 records give 7 rows: rows 1..5 for the data, row 6 for trees and row 7
        // for the reflector.
        if (!allocate(tab, n + 2)) {
            list_write(iunmsg, "### error : allocation failed");
            return fail(iunmsg, ierr);
        }
        tab.nsrfprp = n;
        tab.msrfprp = n + 2;
    }
    // Also runs on a re-read, so no value is left over from the file read before.
    set_start_values(tab);

    Unit& unit = io().at(unit_no);
    skip_header(unit);
    // An error partway leaves rows before j filled from this file and the rest at start values.
    for (int j = 1; j <= tab.nsrfprp; ++j) {
        int code = 0;
        double alb = 0.0, ems = 0.0, beta = 0.0, rho = 0.0, cp = 0.0, alf = 0.0, wext = 0.0;
        // The records are the lines after the header: a blank one is a record that cannot be
        // read.
        std::optional<DataLine> line;
        // next_data_line leaves a DataLine in line even at the end of the file (at_end), so the
        // dereference below has a line, and ok() then reports the missing record.
        next_data_line(unit, line, BlankLines::record);
        *line >> code >> alb >> ems >> beta >> rho >> cp >> alf >> wext;
        if (!line->ok()) {
            report_unreadable_line(iunmsg, "SurfProp", *line);
            return fail(iunmsg, ierr);
        }
        // These four values are stored before the checks, so a failed check returns with them
        // already in row j.
        tab.SurfCD(j) = code;
        tab.alb(j) = alb;
        tab.ems(j) = ems;
        tab.beta(j) = beta;
        tab.wext(j) = wext;

        // The checks run in this order and only the first failing one is reported, followed by the
        // line's code. rho, cp and alf are checked but not stored as given.
        if (report_first_failed_check(
                iunmsg, *line,
                {
                    {!(alb >= 0.0 && alb <= 1.0), "alb in SurfProp data =", alb,
                     "it must be >=0 and <=1"},
                    {!(ems >= 0.0 && ems <= 1.0), "ems in SurfProp data =", ems,
                     "it must be >=0 and <=1"},
                    {!(beta >= 0.0 && beta <= 1.0), "beta in SurfProp data =", beta,
                     "it must be >= 0 and <= 1"},
                    {!(rho > 0.0), "rho in SurfProp data =", rho, "it must be > 0"},
                    {!(cp > 0.0), "cp in SurfProp data =", cp, "it must be > 0"},
                    {!(alf >= 0.0), "alf in SurfProp data =", alf, "it must be >= 0"},
                    {!(wext >= 0.0), "wext in SurfProp data =", wext, "it must be >= 0"},
                })) {
            list_write(iunmsg, "surfcd =", code);
            return fail(iunmsg, ierr);
        }
        // For example, rho 2000 and cp 800 give a heat capacity of 1.6e6; with alf 5e-7 the
        // conductivity is 0.8.
        tab.srf_rhocp(j) = cp * rho;
        tab.srf_lambda(j) = alf * cp * rho;
    }

    // srfcd_min and srfcd_max span only the data rows, not the two extra ones.
    tsrf_utl_minmax_int(tab.SurfCD.cview(), tab.nsrfprp, tab.srfcd_min, tab.srfcd_max);
    int n1 = 0, n2 = 0;
    if (find_repeated_key(tab.SurfCD.cview(), tab.nsrfprp, n1, n2)) {
        // Row j of the table is line j + 1 of the file (after the header; blank lines count).
        write_where(iunmsg, unit.name(), n2 + 1L, "SurfCD", tab.SurfCD(n2),
                    "given before in " + where_text(unit.name(), n1 + 1L));
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "SurfCD in SurfProp data =", tab.SurfCD(n2));
        list_write(iunmsg, "it is specified redundantly in line no. n1 & n2");
        list_write(iunmsg, "n1,n2 =", n1, n2);
        return fail(iunmsg, ierr);
    }

    // Set after the reading, so the tree and reflector rows get these values whatever the file
    // holds; their SurfCD stays 1 from the start values.
    tab.alb(tab.tree_row()) = 0.0;
    tab.ems(tab.tree_row()) = 1.0;
    tab.alb(tab.reflector_row()) = 1.0;
    tab.ems(tab.reflector_row()) = 0.0;

    // A month's file with the same count but other codes, or the same codes in another order,
    // fails here, after the table already holds its values.
    if (reread) {
        for (int j = 1; j <= tab.nsrfprp; ++j) {
            if (tab.SurfCD(j) != kept_codes[static_cast<std::size_t>(j - 1)]) {
                list_write(iunmsg, "### error : invalid multi-day data");
                return fail(iunmsg, ierr);
            }
        }
    }
}

} // namespace ut::tsrf_module_srfprp
