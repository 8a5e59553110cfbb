/*
 * Builds one process's view-factor exchange lists in three steps that must run in order. read_no
 * classifies every FormFactor line as local, outgoing or incoming, and sizes one receive record
 * and one send record per process. set_rcv and set_snd then add each outgoing or incoming line's
 * destination PgID to the record of the other process. make_up_list numbers the records, writes
 * each outgoing pair's group entry into vf_pair, turns the records into the offset and group
 * lists, and releases them.
 */
#include "surface/series/tsrf_module_raddat_vf.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <climits>
#include <string>

namespace ut::tsrf_module_raddat_vf {

namespace {

using tsrf_module_raddat::add_entry;
using tsrf_module_raddat::ExchangeRecord;
using tsrf_module_raddat::make_record;
using tsrf_module_raddat::number_records;
using tsrf_module_raddat::record_offsets;
using tsrf_module_raddat::RecordSet;

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_raddat_vf)", routine);
    ierr = 1;
}

// Handles states the counting pass should already have ruled out; it writes to standard output,
// not to iunmsg, and ends the run.
[[noreturn]] void program_error(const char* routine) {
    list_write(unit_stdout, "### program error -1- (tsrf_module_raddat_vf)", routine);
    stop_plain();
}

// Lines and the range of their destination PgIDs, per process.
struct LineCount {
    int count = 0;
    // Starting at INT_MAX and INT_MIN lets the first add set both bounds; records_of never uses
    // them while count is 0.
    int low = INT_MAX;
    int high = INT_MIN;
    void add(int pgid) {
        ++count;
        low = std::min(low, pgid);
        high = std::max(high, pgid);
    }
};

// Builds one record per process in rank order; a process without lines still gets one, built from
// (1, 1, 1), so record_of can reach every rank.
RecordSet records_of(const std::vector<LineCount>& counts) {
    RecordSet set;
    set.reserve(counts.size());
    for (const LineCount& c : counts) {
        set.push_back(c.count > 0 ? make_record(c.count, c.low, c.high) : make_record(1, 1, 1));
    }
    return set;
}

ExchangeRecord& record_of(RecordSet& set, int rank, const char* routine) {
    if (rank < 0 || rank >= static_cast<int>(set.size())) {
        program_error(routine);
    }
    return set[static_cast<std::size_t>(rank)];
}

} // namespace

void read_no(int iunmsg, int unit, const ProcessData& pd, VfRecords& rec, int& nlocal,
             int& noutgoing, int& nincoming, int& ierr) {
    ierr = 0;
    nlocal = 0;
    noutgoing = 0;
    nincoming = 0;
    std::vector<LineCount> rcv(static_cast<std::size_t>(pd.nprocs));
    std::vector<LineCount> snd(static_cast<std::size_t>(pd.nprocs));
    Unit& u = io().at(unit);
    skip_header(u);
    for (;;) {
        DataLine line(u);
        if (line.at_end()) {
            break;
        }
        int rank_src = 0, src_pgid = 0, rank_dst = 0, dst_pgid = 0;
        line >> rank_src >> src_pgid >> rank_dst >> dst_pgid;
        if (!line.ok()) {
            report_unreadable_line(iunmsg, "FormFactor", line);
            return fail(iunmsg, "(read_no)", ierr);
        }
        // This check comes before the range check, so a line naming two other processes is
        // reported as such even if one of its ranks is out of range.
        if (rank_src != pd.myrank && rank_dst != pd.myrank) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "rank in FormFactor data =", rank_src, rank_dst);
            list_write(iunmsg, "neither of them is not myrank =", pd.myrank);
            return fail(iunmsg, "(read_no)", ierr);
        }
        if (rank_src < 0 || rank_src >= pd.nprocs || rank_dst < 0 || rank_dst >= pd.nprocs) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "PE in FormFactor data =", rank_src, rank_dst);
            list_write(iunmsg, "it is out of range");
            return fail(iunmsg, "(read_no)", ierr);
        }
        if (rank_src == pd.myrank && rank_dst == pd.myrank) {
            ++nlocal;
        } else if (rank_dst == pd.myrank) {
            snd[static_cast<std::size_t>(rank_src)].add(dst_pgid);
        } else {
            rcv[static_cast<std::size_t>(rank_dst)].add(dst_pgid);
        }
    }
    // The sums cross because receive records hold outgoing lines and send records hold incoming
    // ones.
    for (int p = 0; p < pd.nprocs; ++p) {
        noutgoing += rcv[static_cast<std::size_t>(p)].count;
        nincoming += snd[static_cast<std::size_t>(p)].count;
    }
    if (!allocated([&] {
            rec.rcv = records_of(rcv);
            rec.snd = records_of(snd);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_no)", ierr);
    }
}

void set_rcv(VfRecords& rec, int rank_dst, int dst_pgid, int pair) {
    if (!add_entry(record_of(rec.rcv, rank_dst, "(set_rcv)"), dst_pgid, pair)) {
        program_error("(set_rcv)");
    }
}

void set_snd(VfRecords& rec, int rank_src, int dst_pgid) {
    if (!add_entry(record_of(rec.snd, rank_src, "(set_snd)"), dst_pgid, 0)) {
        program_error("(set_snd)");
    }
}

void make_up_list(int iunmsg, int npg, int pgid_min, int pgid_max, const IdIndex& pgid_index,
                  View<int, 2> vf_pair, VfRecords& rec, tsrf_module_raddat::ExchangeLists& lists,
                  int& npg_ext, int& ierr) {
    ierr = 0;
    // Receive side: the remote destination groups follow the local ones.
    int running = npg;
    // running starts at npg, so remote destination groups are numbered above the local ones; e.g.
    // npg = 100 with two distinct remote PgIDs gives entries 101 and 102, and npg_ext = 102.
    number_records(rec.rcv, running);
    for (const ExchangeRecord& r : rec.rcv) {
        for (int e = 0; e < r.count; ++e) {
            const auto k = static_cast<std::size_t>(e);
            // entry_slot holds the pair passed to set_rcv, and row 2 of that pair receives its
            // destination's group entry.
            vf_pair(2, r.entry_slot[k]) = r.numbers.at(r.entry_pgid[k]);
        }
    }
    npg_ext = running;
    int nsend = 0;
    number_records(rec.snd, nsend);

    const bool ok = allocated([&] {
        record_offsets(rec.rcv, npg, lists.vf_rcvptr);
        record_offsets(rec.snd, 0, lists.vf_sndptr);
        if (nsend > 0) {
            lists.vf_sndgrp.resize({Extent{1, nsend}}, 0);
        }
    });
    if (!ok) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(make_up_list)", ierr);
    }
    for (const ExchangeRecord& r : rec.snd) {
        for (const auto& [pgid, k] : r.numbers) {
            // A PgID outside pgid_min..pgid_max is treated like one without a row: g = 0 stops the
            // run.
            const int g = pgid < pgid_min || pgid > pgid_max ? 0 : pgid_index.row(pgid);
            if (g <= 0) {
                program_error("(make_up_list)");
            }
            lists.vf_sndgrp(k) = g;
        }
    }
    rec.rcv.clear();
    rec.snd.clear();
}

} // namespace ut::tsrf_module_raddat_vf
