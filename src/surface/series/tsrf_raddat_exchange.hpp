// The lists by which group values of the view-factor data move between processes, and the
// records from which the set-up builds them.
//
// With several processes every process holds only the patches of its own block, so a patch
// group may see groups whose patches live on another process. The view-factor lists name, for
// each other process, the local groups whose radiosity it needs (send side) and the group
// entries above npg that receive its groups' radiosities (receive side); the group-sum lists
// name the groups whose sums several processes combine. With one process none of this is
// built: the lists stay empty and every exchange over them returns at once.
#pragma once

#include "common/array.hpp"

#include <map>
#include <vector>

namespace ut::tsrf_module_raddat {

// The lists kept after set-up. Offset tables run over 0..nprocs.
struct ExchangeLists {
    // The values that process p sends fill the group entries vf_rcvptr(p)+1..vf_rcvptr(p+1)
    // (vf_rcvptr(0) = npg, vf_rcvptr(nprocs) = npg_ext); the values for process p are those of
    // the local groups vf_sndgrp(vf_sndptr(p)+1..vf_sndptr(p+1)) (vf_sndptr(0) = 0).
    Array<int, 1> vf_rcvptr;
    Array<int, 1> vf_sndptr;
    Array<int, 1> vf_sndgrp;
    // Group-sum lists: list 1 the local groups whose sums are combined at another process,
    // list 2 the local groups that receive sums from other processes, each grouped by process
    // through its offsets.
    Array<int, 1> pg_dsp1;
    Array<int, 1> pg_list1;
    int pg_n1 = 0;
    Array<int, 1> pg_dsp2;
    Array<int, 1> pg_list2;
    int pg_n2 = 0;
};

// What one process exchanges with one other process: the PgIDs of its entries, in the order
// the data lines gave them. Numbering gives the distinct PgIDs the numbers first+1..last in
// increasing PgID order, so that both sides of a process pair order their values alike.
struct ExchangeRecord {
    int capacity = 1; // entries foreseen
    int count = 0;    // entries filled
    int low = 1;      // range of the PgIDs of the entries
    int high = 1;
    int first = 0;
    int last = 0;
    std::vector<int> entry_pgid;
    std::vector<int> entry_slot; // receive records of the view-factor lists: the pair it fills
    std::map<int, int> numbers;  // the PgIDs present; after numbering, their numbers
};

// One record per process 0..nprocs-1.
using RecordSet = std::vector<ExchangeRecord>;

// A record with room for `capacity` entries (at least 1) of PgIDs in low..high.
ExchangeRecord make_record(int capacity, int low, int high);

// Adds an entry of `pgid` (and the pair `slot` it fills, 0 for none). False when the record is
// full or the PgID lies outside its range, which the counting pass rules out.
bool add_entry(ExchangeRecord& rec, int pgid, int slot);

// Numbers the records of the set in process order, each from the running number on.
void number_records(RecordSet& set, int& running);

// ptr(0) = base and ptr(p+1) = ptr(p) + (last - first of record p), over 0..nprocs.
void record_offsets(const RecordSet& set, int base, Array<int, 1>& ptr);

} // namespace ut::tsrf_module_raddat
