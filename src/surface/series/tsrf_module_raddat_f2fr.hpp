// The PatchIndex data of a run on several processes, and the group-sum lists. Each process
// reads a PatchIndex file of its own, one line per own patch with its rank in the first column.
// The group-sum lists would name the patch groups that have patches on several processes;
// as built, no entry is ever added to their records, so both lists are empty and each
// process's group sums cover its own patches only.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_raddat_exchange.hpp"

namespace ut::tsrf_module_raddat_f2fr {

struct GroupRecords {
    tsrf_module_raddat::RecordSet rcv; // per process
    tsrf_module_raddat::RecordSet snd;
};

// The counting pass over the PatchIndex file on `unit` (header line, then rank, PID, PgID per
// line): the number of lines, every rank this process; the two record sets with one empty
// record per process. Errors, each followed by "(tsrf_module_raddat_f2fr)(read_no)" and
// ierr = 1: a line that cannot be read, a rank other than this process.
void read_no(int iunmsg, int unit, const ProcessData& pd, int& nline, GroupRecords& rec, int& ierr);

// Reads the lines of the PatchIndex file, after the caller has rewound it and passed its
// header, into the rows of table (3, npatch): rank, PID, PgID. A line beyond the npatch-th
// stops the run ("### program error -1- (tsrf_module_raddat_f2fr)(read_domains)"); the
// counting pass has checked every line's form already. Then numbers both record sets.
void read_domains(int unit, int npatch, View<int, 2> table, GroupRecords& rec);

// The group-sum lists from the records: offsets from 0, totals pg_n1 and pg_n2, and the local
// group of each entry's PgID. The records are released. A send entry whose PgID has no group
// stops the run ("### program error -1- (tsrf_module_raddat_f2fr)(make_up_list)").
void make_up_list(int iunmsg, int pgid_min, int pgid_max, const IdIndex& pgid_index,
                  GroupRecords& rec, tsrf_module_raddat::ExchangeLists& lists, int& ierr);

} // namespace ut::tsrf_module_raddat_f2fr
