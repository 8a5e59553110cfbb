/*
 * Reads the settings and data files of the radiation exchange between patch groups into one
 * Raddat, in the order inputdata, read_lf2fr, read_pgidprd, read_viewfactor, allocdata01.
 * read_lf2fr builds the group numbering, and group_of looks it up in read_pgidprd and
 * read_viewfactor. read_viewfactor then clears it. With several processes, the per-process
 * bookkeeping goes through the f2fr and vf helpers and ends in rd.lists. Each error is reported
 * where it is found. The routine then returns at once through fail, leaving ierr = 1 and the rest
 * of Raddat partly filled.
 */
#include "surface/series/tsrf_module_raddat.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/series/tsrf_module_raddat_f2fr.hpp"
#include "surface/series/tsrf_module_raddat_vf.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace ut::tsrf_module_raddat {

namespace {

// Writes the module and routine tag after an error report and sets ierr to 1; callers write return
// fail(...), so every error path leaves its routine at once.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_raddat)", routine);
    ierr = 1;
}

void data_error(int iunmsg) {
    list_write(iunmsg, "### error : data error");
}

// The group of a PgID, 0 for a PgID outside the range or without patches.
int group_of(const Raddat& rd, int pgid) {
    // pgid_index is filled by read_lf2fr and cleared at the end of read_viewfactor, so this lookup
    // serves read_pgidprd and read_viewfactor; the range test alone gives 0 for a PgID below
    // pgid_min or above pgid_max.
    return pgid < rd.pgid_min || pgid > rd.pgid_max ? 0 : rd.pgid_index.row(pgid);
}

// Reads the npatch lines of a one-process PatchIndex file into table (3, npatch); false after
// a report.
bool read_index_lines(int iunmsg, Unit& u, int npatch, View<int, 2> table) {
    // Only the first npatch data lines are read and later lines are ignored; column r of the table
    // takes rank, PID and PgID of line r.
    skip_header(u);
    for (int r = 1; r <= npatch; ++r) {
        DataLine line(u);
        line >> table(1, r) >> table(2, r) >> table(3, r);
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "PatchIndex", line);
            return false;
        }
    }
    return true;
}

} // namespace

void inputdata(int ctl_unit, int iunlog, int iunmsg, Raddat& rd, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_RADDAT");
    nml.item("LCRADL", rd.LCRADL)
        .item("LCRADS", rd.LCRADS)
        .item("LOPREF", rd.LOPREF)
        .item("LVFSKY", rd.LVFSKY);
    const int status = read_group(nml, ctl_unit, iunlog);
    // Stored before the status test, so an absent group still records where it was looked for.
    rd.group_where = nml.where();
    if (status < 0) {
        return; // no group: the exchange stays off
    }
    // A non-zero read status is reported here and leaves ierr set; fail then adds this routine's
    // tag.
    k3d_nml_errmsg0(iunmsg, status, "tsrf_raddat", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // An absent group never reaches this check and keeps the default LOPREF of 1.
    if (rd.LOPREF <= 0) {
        write_where(iunmsg, nml.where(), "LOPREF =", rd.LOPREF);
        data_error(iunmsg);
        list_write(iunmsg, "lopref =", rd.LOPREF);
        list_write(iunmsg, "it must be > 0");
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

void read_lf2fr(int iunmsg, int unit, const tsrf_module_patch::PatchTable& patch,
                const ProcessData& pd, Raddat& rd, int& ierr) {
    ierr = 0;
    const int mpatch = patch.mpatch;
    const int npatch = patch.npatch;
    Array<int, 1> pgid_of;  // PgID of each patch
    Array<int, 1> named_in; // line that named each patch
    Array<int, 2> table;    // (3, npatch) rank, PID, PgID of each line
    // The table gets at least one column, so npatch = 0 still gives a valid array; ptch_pg has
    // mpatch entries, and only the first npatch are set below, so the rest stay 0.
    if (!allocated([&] {
            rd.ptch_pg.resize({Extent{1, mpatch}}, 0);
            pgid_of.resize({Extent{1, mpatch}}, 0);
            named_in.resize({Extent{1, mpatch}}, 0);
            table.resize({Extent{1, 3}, Extent{1, std::max(npatch, 1)}}, 0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_lf2fr)", ierr);
    }

    Unit& u = io().at(unit);
    tsrf_module_raddat_f2fr::GroupRecords records;
    // With several processes the file is read twice: read_no counts the lines, checking each rank,
    // and sets up the group records; read_domains fills the table only once the count equals
    // npatch.
    if (pd.nprocs >= 2) {
        int nline = 0;
        tsrf_module_raddat_f2fr::read_no(iunmsg, unit, pd, nline, records, ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
        if (nline != npatch) {
            data_error(iunmsg);
            list_write(iunmsg, "no. of PIDs in PatchIndex data =", nline);
            list_write(iunmsg, "it must be = no. of PIDs in Patch data");
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
        skip_header(u);
        tsrf_module_raddat_f2fr::read_domains(unit, npatch, table.view(), records);
    } else if (!read_index_lines(iunmsg, u, npatch, table.view())) {
        return fail(iunmsg, "(read_lf2fr)", ierr);
    }

    // The line of row r of the table: with one process the rows are the lines after the header
    // (several processes take their rows from the domain lists: the line is not known).
    const auto index_line = [&](int r) { return pd.nprocs >= 2 ? 0L : r + 1L; };
    // Maps each PID of the patch table to its patch number m, so a PatchIndex row finds its patch
    // whatever the line order.
    IdIndex row_of_pid;
    for (int r = 1; r <= npatch; ++r) {
        // Every row is checked for PgID 0, including rows whose PID names no patch.
        if (table(3, r) == 0) {
            write_where(iunmsg, u.name(), index_line(r), "PID", table(2, r), ": PgID = 0");
            data_error(iunmsg);
            list_write(iunmsg, "PgID in PatchIndex data = 0");
            list_write(iunmsg, "it must be != 0");
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
        row_of_pid.insert(patch.PID(r), r);
    }
    for (int r = 1; r <= npatch; ++r) {
        const int m = row_of_pid.row(table(2, r)); // 0: a PID of no patch, skipped
        if (m == 0) {
            continue;
        }
        // named_in holds the row that first named patch m; a second row with the same PID is an
        // error naming both, e.g. rows 4 and 9 give n1,n2 = 4 9.
        if (named_in(m) != 0) {
            write_where(iunmsg, u.name(), index_line(r), "PID", table(2, r),
                        "given before in " + where_text(u.name(), index_line(named_in(m))));
            data_error(iunmsg);
            list_write(iunmsg, "PID in PatchIndex data =", table(2, r));
            list_write(iunmsg, "it is specified redundantly in line no. n1 & n2");
            list_write(iunmsg, "n1,n2 =", named_in(m), r);
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
        pgid_of(m) = table(3, r);
        named_in(m) = r;
    }
    // Every patch 1..npatch must have been named; the first one left out is reported at its place
    // in the Patch data.
    for (int m = 1; m <= npatch; ++m) {
        if (named_in(m) == 0) {
            write_where(iunmsg, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                        "has no line in " + where_text(u.name(), 0));
            data_error(iunmsg);
            list_write(iunmsg, "PID in Patch data =", patch.PID(m));
            list_write(iunmsg, "it is not defined in PatchIndex data");
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
    }

    // Groups: the PgIDs in use, numbered in increasing order.
    tsrf_utl_minmax_int(pgid_of.cview(), npatch, rd.pgid_min, rd.pgid_max);
    // Example: PgIDs 7, 3, 7, 12 of four patches give pgid_min 3, pgid_max 12, npg 3, groups 3 to
    // 1, 7 to 2, 12 to 3, and ptch_pg 2, 1, 2, 3.
    std::vector<int> pgids(pgid_of.data(), pgid_of.data() + npatch);
    std::sort(pgids.begin(), pgids.end());
    pgids.erase(std::unique(pgids.begin(), pgids.end()), pgids.end());
    rd.npg = static_cast<int>(pgids.size());
    rd.pgid_index.clear();
    // At least one entry, so npg = 0 still gives an array.
    rd.pg_pgid.resize({Extent{1, std::max(rd.npg, 1)}}, 0);
    for (int g = 1; g <= rd.npg; ++g) {
        rd.pgid_index.insert(pgids[static_cast<std::size_t>(g - 1)], g);
        rd.pg_pgid(g) = pgids[static_cast<std::size_t>(g - 1)];
    }
    for (int m = 1; m <= npatch; ++m) {
        rd.ptch_pg(m) = rd.pgid_index.row(pgid_of(m));
    }

    // The exchange lists need the finished pgid_index, so they are built only after the groups.
    if (pd.nprocs >= 2) {
        tsrf_module_raddat_f2fr::make_up_list(iunmsg, rd.pgid_min, rd.pgid_max, rd.pgid_index,
                                              records, rd.lists, ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(read_lf2fr)", ierr);
        }
    }
}

void read_pgidprd(int iunmsg, int unit, Raddat& rd, int& ierr) {
    ierr = 0;
    // The array gets one column first, so it exists even when the file has no data line, which is
    // allowed.
    rd.pgidprd.resize({Extent{1, 2}, Extent{1, 1}}, 0);
    tsrf_utl_count_records(unit, rd.npgidprd);
    if (rd.npgidprd == 0) {
        return;
    }
    if (!allocated([&] { rd.pgidprd.resize({Extent{1, 2}, Extent{1, rd.npgidprd}}, 0); })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_pgidprd)", ierr);
    }
    Unit& u = io().at(unit);
    skip_header(u);
    for (int p = 1; p <= rd.npgidprd; ++p) {
        int first = 0, second = 0;
        DataLine line(u);
        line >> first >> second;
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "PgidPrd", line);
            return fail(iunmsg, "(read_pgidprd)", ierr);
        }
        // The ranges first, then the groups; the first failing PgID is reported.
        const auto outside = [&](int pgid) { return pgid < rd.pgid_min || pgid > rd.pgid_max; };
        // The order decides which PgID is reported: with first = 5 inside the range but of no
        // group and second = 99 outside it, 99 is reported, since both range tests come before the
        // group tests.
        const int* bad = nullptr;
        if (outside(first)) {
            bad = &first;
        } else if (outside(second)) {
            bad = &second;
        } else if (group_of(rd, first) == 0) {
            bad = &first;
        } else if (group_of(rd, second) == 0) {
            bad = &second;
        }
        if (bad != nullptr) {
            write_where(iunmsg, line.file_name(), line.line_number(), "PgID", *bad,
                        "is no group of the PatchIndex data");
            data_error(iunmsg);
            list_write(iunmsg, "PgID in PgidPrd data =", *bad);
            list_write(iunmsg, "it is not defined in PatchIndex data");
            return fail(iunmsg, "(read_pgidprd)", ierr);
        }
        // Stored as group numbers, not PgIDs.
        rd.pgidprd(1, p) = group_of(rd, first);
        rd.pgidprd(2, p) = group_of(rd, second);
    }
}

void read_viewfactor(int iunmsg, int unit, int mpatch, int npatch, const ProcessData& pd,
                     View<double, 1> wsky, Raddat& rd, int& ierr) {
    ierr = 0;
    const bool several = pd.nprocs >= 2;
    tsrf_module_raddat_vf::VfRecords records;
    int nread = 0; // data lines of this process
    // Only lines whose source is on this process are stored as pairs, so vf_nline bounds the
    // pairs; nread also covers the incoming lines. With one process every line is read and each
    // non-sky line becomes a pair.
    if (several) {
        int nlocal = 0, noutgoing = 0, nincoming = 0;
        tsrf_module_raddat_vf::read_no(iunmsg, unit, pd, records, nlocal, noutgoing, nincoming,
                                       ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
        rd.vf_nline = nlocal + noutgoing; // lines that can become pairs
        nread = rd.vf_nline + nincoming;
    } else {
        tsrf_utl_count_records(unit, nread);
        rd.vf_nline = nread;
    }
    // A file without data lines is an error in either mode.
    if (nread < 1) {
        write_where(iunmsg, io().at(unit).name(), 0, "no view-factor line");
        data_error(iunmsg);
        list_write(iunmsg, "lack of FormFactor data");
        return fail(iunmsg, "(read_viewfactor)", ierr);
    }

    // Group arrays get at least one entry. vf_sum also has slot 0, so a line whose source is on
    // another process (s = 0) can be added at the end of the loop like any other.
    const int ng = std::max(rd.npg, 1);
    Array<double, 1> sky;      // sky factor of each group
    Array<double, 1> vf_sum;   // view factors of each group; slot 0 those of remote sources
    Array<int, 1> sky_line;    // data line (record) of each group's sky factor
    Array<long, 1> sky_at;     // line of the file of each group's sky factor
    Array<long, 1> first_line; // line of the file of each group's first line as a source
    if (!allocated([&] {
            rd.vf_pair.resize({Extent{1, 2}, Extent{1, std::max(rd.vf_nline, 1)}}, 1);
            rd.vf_val.resize({Extent{1, std::max(rd.vf_nline, 1)}}, 0.0f);
            sky.resize({Extent{1, ng}}, 0.0);
            vf_sum.resize({Extent{0, ng}}, 0.0);
            sky_line.resize({Extent{1, ng}}, 0);
            sky_at.resize({Extent{1, ng}}, 0);
            first_line.resize({Extent{1, ng}}, 0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_viewfactor)", ierr);
    }

    Unit& u = io().at(unit);
    skip_header(u);
    int npair = 0;
    for (int l = 1; l <= nread; ++l) {
        int rank_src = 0, src_pgid = 0, rank_dst = 0, dst_pgid = 0;
        double fct = 0.0;
        DataLine line(u);
        line >> rank_src >> src_pgid >> rank_dst >> dst_pgid >> fct;
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "FormFactor", line);
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
        // With one process the rank columns are overwritten, so every line has both ends here.
        if (!several) {
            rank_src = pd.myrank;
            rank_dst = pd.myrank;
        } else if (dst_pgid == 0 && rank_src != rank_dst) {
            write_where(iunmsg, line.file_name(), line.line_number(), "SrcPgID", src_pgid,
                        ": a sky line of ranks", rank_src, rank_dst);
            data_error(iunmsg);
            list_write(iunmsg, "SrcPgID,DstPgID of FormFactor data =", src_pgid, dst_pgid);
            list_write(iunmsg, "rank of them =", rank_src, rank_dst);
            list_write(iunmsg, "they must be =", pd.myrank);
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
        // The negated test also rejects NaN. A value in (1, 1.0001] passes and is cut to 1, e.g.
        // 1.00005 becomes 1.0.
        if (!(fct >= 0.0 && fct <= 1.0001)) {
            write_where(iunmsg, line.file_name(), line.line_number(), "FormFct =", fct);
            data_error(iunmsg);
            list_write(iunmsg, "FormFct = ", fct);
            list_write(iunmsg, "it must be >= 0 and <= 1");
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
        fct = std::min(fct, 1.0);

        const bool source_here = rank_src == pd.myrank;
        int s = 0;
        // first_line keeps the file line of the group's first line as a source, used to place the
        // later sky and sum messages.
        if (source_here) {
            s = group_of(rd, src_pgid);
            if (s == 0) {
                write_where(iunmsg, line.file_name(), line.line_number(), "SrcPgID", src_pgid,
                            "is no group of the PatchIndex data");
                data_error(iunmsg);
                list_write(iunmsg, "SrcPgID of FormFactor data =", src_pgid);
                list_write(iunmsg, "it is not defined in PatchIndex data");
                return fail(iunmsg, "(read_viewfactor)", ierr);
            }
            if (first_line(s) == 0) {
                first_line(s) = line.line_number();
            }
        }
        // Sky lines are kept by data-line number l for the duplicate message and by file line for
        // its place; they become no pair and add nothing to vf_sum.
        if (dst_pgid == 0) {
            // A sky line: its ranks are equal, one of them this process, so s is a group here.
            if (sky_line(s) != 0) {
                write_where(iunmsg, line.file_name(), line.line_number(), "SrcPgID", src_pgid,
                            ": a second sky line, the first in " +
                                where_text(line.file_name(), sky_at(s)));
                data_error(iunmsg);
                list_write(iunmsg, "SrcPgID of FormFactor data =", src_pgid);
                list_write(iunmsg, "it is specified redundantly in line no. n1 & n2");
                list_write(iunmsg, "n1,n2 =", sky_line(s), l);
                return fail(iunmsg, "(read_viewfactor)", ierr);
            }
            sky(s) = fct;
            sky_line(s) = l;
            sky_at(s) = line.line_number();
            continue;
        }
        const bool destination_here = rank_dst == pd.myrank;
        int d = 0;
        // The destination group is only looked up when it is on this process; otherwise d stays 0.
        if (destination_here) {
            d = group_of(rd, dst_pgid);
            if (d == 0) {
                write_where(iunmsg, line.file_name(), line.line_number(), "DstPgID", dst_pgid,
                            "is no group of the PatchIndex data");
                data_error(iunmsg);
                list_write(iunmsg, "DstPgID of FormFactor data =", dst_pgid);
                list_write(iunmsg, "it is not defined in PatchIndex data");
                return fail(iunmsg, "(read_viewfactor)", ierr);
            }
        }
        // A pair is stored only when the source is here, and set_rcv records a remote destination
        // with its pair number. A line whose source is on another process instead goes to set_snd
        // and stores no pair.
        if (source_here) {
            ++npair;
            rd.vf_pair(1, npair) = s;
            rd.vf_pair(2, npair) = d; // a remote destination gets its entry in make_up_list
            rd.vf_val(npair) = static_cast<float>(fct);
            if (!destination_here) {
                tsrf_module_raddat_vf::set_rcv(records, rank_dst, dst_pgid, npair);
            }
        } else {
            tsrf_module_raddat_vf::set_snd(records, rank_src, dst_pgid);
        }
        // s is 0 for a remote source, so those factors go to vf_sum(0) and take part in no group's
        // check.
        vf_sum(s) += fct;
    }
    rd.vf_npair = npair;
    // npg_ext starts at npg and is only changed by make_up_list when several processes run.
    rd.npg_ext = rd.npg;
    if (several) {
        tsrf_module_raddat_vf::make_up_list(iunmsg, rd.npg, rd.pgid_min, rd.pgid_max, rd.pgid_index,
                                            rd.vf_pair.view(), records, rd.lists, rd.npg_ext, ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
    }
    // The PgID lookup is not needed after this point, so group_of is not used below.
    rd.pgid_index.clear();

    // LVFSKY <= 0: sky lines are forbidden, and each group's sky factor is the rest of 1, e.g.
    // view factors summing to 0.75 give 0.25 and a sum of 1.004 gives 0.
    if (rd.LVFSKY <= 0) {
        for (int g = 1; g <= rd.npg; ++g) {
            if (sky_line(g) != 0) {
                write_where(iunmsg, u.name(), sky_at(g), "SrcPgID", rd.pg_pgid(g),
                            ": a sky line, where LVFSKY =", rd.LVFSKY,
                            "takes the sky factor from the others");
                data_error(iunmsg);
                list_write(iunmsg, "SrcPgID of FormFactor data =", rd.pg_pgid(g));
                list_write(iunmsg, "it has view factor of sky");
                return fail(iunmsg, "(read_viewfactor)", ierr);
            }
            sky(g) = std::clamp(1.0 - vf_sum(g), 0.0, 1.0);
        }
    } else {
        // LVFSKY >= 1: a group without a sky line only gets a warning, and its sky factor stays 0
        // from the allocation.
        for (int g = 1; g <= rd.npg; ++g) {
            if (sky_line(g) == 0) {
                // The group's first line, and the sum of its other view factors, which the
                // missing sky factor would make up to 1.
                if (first_line(g) > 0) {
                    write_where(iunmsg, u.name(), first_line(g), "SrcPgID", rd.pg_pgid(g),
                                "has no line with DstPgID 0 (the sky): its sky factor is 0, its "
                                "view factors add up to ",
                                format_records("(f0.5)", {vf_sum(g)}).front());
                } else {
                    write_where(iunmsg, u.name(), 0, "SrcPgID", rd.pg_pgid(g),
                                "has no line: its sky factor is 0");
                }
                list_write(iunmsg, "%%% warning : data error");
                list_write(iunmsg, "SrcPgID of FormFactor data =", rd.pg_pgid(g));
                list_write(iunmsg, "it does not have view factor of sky");
            }
        }
    }
    // With LVFSKY <= 0 the total is 1 whenever vf_sum <= 1, so only view factors above 1.01 fail;
    // with LVFSKY >= 1, e.g. 0.9 plus a sky factor of 0.15 gives 1.05 and fails.
    for (int g = 1; g <= rd.npg; ++g) {
        const double total = vf_sum(g) + sky(g);
        if (total > 1.01) {
            write_where(iunmsg, u.name(), first_line(g), "SrcPgID", rd.pg_pgid(g),
                        ": its view factors add up to", total);
            data_error(iunmsg);
            list_write(iunmsg, "SrcPgID of FormFactor data =", rd.pg_pgid(g));
            list_write(iunmsg, "sum of view factor =", total);
            list_write(iunmsg, "it must be < 1.01");
            return fail(iunmsg, "(read_viewfactor)", ierr);
        }
    }

    // Patches beyond npatch keep 0; their ptch_pg is 0, which no group has, so the lookup stops at
    // npatch.
    for (int m = 1; m <= mpatch; ++m) {
        wsky(m) = 0.0;
    }
    for (int m = 1; m <= npatch; ++m) {
        wsky(m) = sky(rd.ptch_pg(m));
    }
}

// Needs npg from read_lf2fr; each array is filled with its start value on allocation.
void allocdata01(int iunmsg, int mpatch, Raddat& rd, int& ierr) {
    ierr = 0;
    const Extent rows{1, mpatch};
    if (!allocated([&] {
            rd.pg_vfcor.resize({Extent{1, std::max(rd.npg, 1)}}, 1.0);
            rd.lw_radiosity.resize({rows}, lw_radiosity_start);
            rd.sw_radiosity.resize({rows}, 0.0);
            rd.SunTrn.resize({rows}, 0.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(allocdata01)", ierr);
    }
}

} // namespace ut::tsrf_module_raddat
