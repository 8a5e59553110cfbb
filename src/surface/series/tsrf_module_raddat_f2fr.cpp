/*
 * Handles the PatchIndex file with several processes and turns its per-process group records into
 * exchange lists. read_no makes a counting pass that checks every line's rank and sets up one
 * receive and one send record per process. read_domains then reads the lines into the caller's
 * table and numbers both record sets. make_up_list converts the numbered records into offsets and
 * group lists in ExchangeLists and empties the records. The calls must come in this order, with
 * the caller rewinding past the header between the two passes.
 */
#include "surface/series/tsrf_module_raddat_f2fr.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <string>

namespace ut::tsrf_module_raddat_f2fr {

namespace {

using tsrf_module_raddat::ExchangeRecord;
using tsrf_module_raddat::make_record;
using tsrf_module_raddat::number_records;
using tsrf_module_raddat::record_offsets;
using tsrf_module_raddat::RecordSet;

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_raddat_f2fr)", routine);
    ierr = 1;
}

// Reports an internal inconsistency on standard output and stops the run; it never returns.
[[noreturn]] void program_error(const char* routine) {
    list_write(unit_stdout, "### program error -1- (tsrf_module_raddat_f2fr)", routine);
    stop_plain();
}

// The list of one record set: offsets from 0 and the group of every numbered PgID.
void list_of(const RecordSet& set, int pgid_min, int pgid_max, const IdIndex& pgid_index,
             bool check_range, Array<int, 1>& dsp, Array<int, 1>& list, int& total) {
    // The last offset is the total count of numbered PgIDs. Each number k places the PgID's group
    // at list(k). An out-of-range PgID gives 0 when check_range is false and stops the run when it
    // is true.
    record_offsets(set, 0, dsp);
    total = dsp(dsp.ubound(0));
    list.resize({Extent{1, std::max(total, 1)}}, 0);
    for (const ExchangeRecord& r : set) {
        for (const auto& [pgid, k] : r.numbers) {
            const bool inside = pgid >= pgid_min && pgid <= pgid_max;
            if (check_range && !inside) {
                program_error("(make_up_list)");
            }
            list(k) = inside ? pgid_index.row(pgid) : 0;
        }
    }
}

} // namespace

// Each data line to the end of the file must hold three numbers and a rank equal to this process;
// nline counts them, and the caller compares it with npatch.
void read_no(int iunmsg, int unit, const ProcessData& pd, int& nline, GroupRecords& rec,
             int& ierr) {
    ierr = 0;
    nline = 0;
    Unit& u = io().at(unit);
    skip_header(u);
    for (;;) {
        DataLine line(u);
        if (line.at_end()) {
            break;
        }
        int rank = 0, pid = 0, pgid = 0;
        line >> rank >> pid >> pgid;
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "PatchIndex", line);
            return fail(iunmsg, "(read_no)", ierr);
        }
        if (rank != pd.myrank) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "rank in PatchIndex data =", rank, rank);
            list_write(iunmsg, "neither of them is not myrank =", pd.myrank);
            return fail(iunmsg, "(read_no)", ierr);
        }
        ++nline;
    }
    if (!allocated([&] {
            // One receive and one send record for each process, each started by make_record(1, 1,
            // 1).
            rec.rcv.assign(static_cast<std::size_t>(pd.nprocs), make_record(1, 1, 1));
            rec.snd.assign(static_cast<std::size_t>(pd.nprocs), make_record(1, 1, 1));
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_no)", ierr);
    }
}

void read_domains(int unit, int npatch, View<int, 2> table, GroupRecords& rec) {
    Unit& u = io().at(unit);
    for (int r = 1;; ++r) {
        DataLine line(u);
        if (line.at_end()) {
            break;
        }
        // The caller has already matched the line count to npatch, so more lines here stop the run
        // as a program error.
        if (r > npatch) {
            program_error("(read_domains)");
        }
        line >> table(1, r) >> table(2, r) >> table(3, r);
    }
    // No entry is ever added to the group records, so the numbering moves no PgID of the
    // table.
    int running = 0;
    // Each record set is numbered from 0 on its own.
    number_records(rec.rcv, running);
    running = 0;
    number_records(rec.snd, running);
}

void make_up_list(int iunmsg, int pgid_min, int pgid_max, const IdIndex& pgid_index,
                  GroupRecords& rec, tsrf_module_raddat::ExchangeLists& lists, int& ierr) {
    ierr = 0;
    // Receive lists take PgIDs outside the range as 0, while every PgID of a send list must lie
    // inside it or the run stops.
    const bool ok = allocated([&] {
        list_of(rec.rcv, pgid_min, pgid_max, pgid_index, false, lists.pg_dsp1, lists.pg_list1,
                lists.pg_n1);
        list_of(rec.snd, pgid_min, pgid_max, pgid_index, true, lists.pg_dsp2, lists.pg_list2,
                lists.pg_n2);
    });
    if (!ok) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(make_up_list)", ierr);
    }
    // The records are emptied once the lists hold their content.
    rec.rcv.clear();
    rec.snd.clear();
}

} // namespace ut::tsrf_module_raddat_f2fr
