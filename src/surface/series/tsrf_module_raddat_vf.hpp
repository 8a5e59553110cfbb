// The view-factor lists of a run on several processes. Each process reads a FormFactor file
// of its own that holds every line with the process at one end: a line is local when both
// ranks are this process, outgoing when only its source is (the destination group's
// radiosity must come from the other process), incoming when only its destination is (this
// process must send that group's radiosity). A counting pass checks the ranks and sizes one
// receive and one send record per process; the reading of the view factors fills them; the
// lists built from them give each remote destination group an entry above npg.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_raddat_exchange.hpp"

namespace ut::tsrf_module_raddat_vf {

struct VfRecords {
    tsrf_module_raddat::RecordSet rcv; // per process: destination PgIDs of outgoing lines
    tsrf_module_raddat::RecordSet snd; // per process: local destination PgIDs of its lines
};

// The counting pass over the FormFactor file on `unit` (header line, then rankSrc, SrcPgID,
// rankDst, DstPgID, FormFct per line): local, outgoing and incoming line counts, and the
// records of both sets with their capacities and PgID ranges. Errors, each followed by
// "(tsrf_module_raddat_vf)(read_no)" and ierr = 1: a line that cannot be read, a line with
// neither rank this process, a rank outside 0..nprocs-1.
void read_no(int iunmsg, int unit, const ProcessData& pd, VfRecords& rec, int& nlocal,
             int& noutgoing, int& nincoming, int& ierr);

// An outgoing line to rank_dst: its destination PgID, and the pair (index) whose destination
// the PgID's entry will fill. An incoming line from rank_src: its destination PgID. A rank
// outside the processes, a full record or a PgID outside the record's range stops the run
// ("### program error -1- (tsrf_module_raddat_vf)(set_rcv)" or "(set_snd)").
void set_rcv(VfRecords& rec, int rank_dst, int dst_pgid, int pair);
void set_snd(VfRecords& rec, int rank_src, int dst_pgid);

// Numbers both record sets, gives the destination of every outgoing pair its group entry
// above npg, and builds vf_rcvptr, vf_sndptr and vf_sndgrp; npg_ext becomes the last entry.
// The records are released. A send PgID without a local group stops the run ("### program
// error -1- (tsrf_module_raddat_vf)(make_up_list)").
void make_up_list(int iunmsg, int npg, int pgid_min, int pgid_max, const IdIndex& pgid_index,
                  View<int, 2> vf_pair, VfRecords& rec, tsrf_module_raddat::ExchangeLists& lists,
                  int& npg_ext, int& ierr);

} // namespace ut::tsrf_module_raddat_vf
