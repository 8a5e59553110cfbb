// Domain lists of a run on several processes: who exchanges which cells with whom.
//
// The grid is cut into rectangular blocks, one per process, listed in the domain data file.
// Once per run, before the grid is read, `k3d_list_cmmbnd` reads that file and builds
//  - the cell lists of `k3d_module_dc1` (linear indices of a block with one ghost layer),
//    used by the halo exchange of the Krylov solvers, and
//  - the exchange boxes of `k3d_module_indcmm` (index boxes on the extended grid with the
//    full ghost widths), used by the halo exchange of the ghost-cell routines.
// With one process nothing is read or built: every count stays 0 and no list array exists,
// which every reader accepts.
//
// The builders `mklist` and `mkindex` and the overlap search `k3d_list_ovlp` exchange no
// messages: they are pure functions of the process number, the number of processes, the
// periods and the domain table.
#pragma once

#include "common/array.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Domain table `idom`: idom(1..6, p) = i1, i2, j1, j2, k1, k2, the first and last global cell
// index of the block of process p = 0..nprocs-1 in x, y and z.
using DomainTable = Array<int, 2>;
inline DomainTable make_domain_table(int nprocs) {
    return DomainTable({Extent{1, 6}, Extent{0, nprocs - 1}});
}

// Exchange box: record box(0..7, b) = partner process; i1, i2; j1, j2; k1, k2 (inclusive local
// cell indices of the own block); face 1..6 (x-min, x-max, y-min, y-max, z-min, z-max). In a
// receive box the face is the face of the own block beyond which the box lies; in a send box
// it is the face of the partner's block whose ghost layer the box fills.
using BoxTable = Array<int, 2>;
inline BoxTable make_box_table(int capacity) {
    return BoxTable({Extent{0, 7}, Extent{1, capacity}});
}

namespace k3d_module_dc1 {

// Cell lists of the solvers' halo exchange. Cells are numbered in the block with one ghost
// layer: l = i + nxl*((j-1) + nyl*(k-1)), nxl = i2-i1+3, nyl = j2-j1+3 of the own block.
struct CellLists {
    bool built = false;       // set by the first call of mklist
    Array<int, 1> isndptr;    // 0..nprocs-1: running count of send cells up to partner p
    Array<int, 1> isndlst;    // 1..mxsnd: send cells grouped by ascending partner
    Array<int, 1> ircvptr;    // 0..nprocs-1: running count of receive cells up to partner p
    Array<int, 1> ircvlst;    // 1..mxrcv: ghost cells to receive into
    int mxsnd = 0, mxrcv = 0; // list capacities (at least 1 once built)
    int nsnd = 0, nrcv = 0;   // entries filled
};

// Builds the cell lists (ghost depth 1, no tangential widening). A second call is a program
// error (stop 999), as are send or receive boxes out of partner order. An allocation failure
// writes its message to `iunmsg` and sets ierr = 1.
void mklist(CellLists& dc1, int iunmsg, int myrank, int nprocs, int iper, int jper, int kper,
            View<const int, 2> idom, int& ierr);

} // namespace k3d_module_dc1

namespace k3d_module_indcmm {

// Exchange boxes of fields on the extended grid.
struct ExchangeBoxes {
    bool built = false;         // set by the first call of mkindex
    BoxTable isbox;             // send boxes, first nsbox used, ascending partner
    BoxTable irbox;             // receive boxes, first nrbox used, ascending partner
    int mxsbox = 0, mxrbox = 0; // allocated box counts
    int nsbox = 0, nrbox = 0;   // box counts
    int mxsval = 0, mxrval = 0; // value capacities of one component (exchange buffer sizes)
};

// Builds the exchange boxes with ghost depth max(ngx, ngy, ngz) and no tangential widening.
// A second call, or boxes that do not fit after one enlargement, is a program error (stop
// 999). An allocation failure writes its message to `iunmsg` and sets ierr = 1.
void mkindex(ExchangeBoxes& indcmm, int iunmsg, int myrank, int nprocs, int iper, int jper,
             int kper, int ngx, int ngy, int ngz, View<const int, 2> idom, int& ierr);

} // namespace k3d_module_indcmm

// The overlap search shared by both builders: the receive and send boxes of process `myrank`
// with ghost depth `ndepth` across each face and tangential widening `nwide`, in ascending
// partner order (the receive boxes that A holds from B come in the order of the send boxes
// that B holds for A). Periods iper, jper, kper are the global cell counts of periodic
// directions, else 0. Boxes beyond a capacity are counted but not kept (the last slot is
// overwritten); only when both counts fit are the boxes made local and the value capacities
// (sum of (i2-i1+2)(j2-j1+2)(k2-k1+2), at least 1) set.
void k3d_list_ovlp(int myrank, int nprocs, int iper, int jper, int kper, View<const int, 2> idom,
                   int mxrbox, int mxsbox, int ndepth, int nwide, int& nrbox, int& nsbox,
                   View<int, 2> irbox, View<int, 2> isbox, int& mxrval, int& mxsval);

// Reads the domain-face codes (first record of the boundary-condition file on `iunbc`) and
// the domain data file on `iundom`, echoes them to the run log and builds both module data.
// With fewer than two processes it returns at once, reading and writing nothing. A failed
// builder adds "(k3d_list_cmmbnd)" on the message unit and sets ierr = 1.
void k3d_list_cmmbnd(int iunbc, int iundom, int ngx, int ngy, int ngz, const ProcessData& pd,
                     const LogUnits& log, k3d_module_dc1::CellLists& dc1,
                     k3d_module_indcmm::ExchangeBoxes& indcmm, int& ierr);

} // namespace ut
