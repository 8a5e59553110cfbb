// Multigrid path of the pressure-correction equation: its switch and the two control values
// that the control-data file sets on the multigrid control line.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::k3d_module_amg {

// Module data of the multigrid path. The flow run creates it once and hands it to the
// routines of the path; the level tables of the path join it when they are built.
struct AmgData {
    bool iamg = true;     // multigrid path on (the default: a run must switch it off)
    double dumpp = 0.001; // second value of the control line, kept >= 0; nothing else reads it
    double veldmp = 10.0; // velocity scale [m/s] of the damping term, kept >= 1.0e-20

    // Level tables (k3d_amg_setup). Level l is a box of amg_nx(l) x amg_ny(l) x amg_nz(l)
    // cells, one boundary layer on each side included, x fastest; entry l of the arrays
    // below is element l-1.
    std::array<int, 16> amg_nx{}, amg_ny{}, amg_nz{};
    int amg_nlev = 0;
    std::array<int, 16> amg_ipt{};  // start of each level, one value per cell; [nlev] = npt
    std::array<int, 16> amg_ipt3{}; // the same for three values per cell; [nlev] = npt3
    int amg_npt = 0, amg_npt3 = 0;
    std::array<int, 6> amg_nbr{}; // neighbour process beyond each face, -1 where none
    // Index data (k3d_amg_index), allocated once.
    Array<int, 1> amg_index;         // 1..amg_npt: 1 active, -1 inactive
    Array<int, 1> amg_icelhp;        // 1..amg_npt: per level, active cells in hyperplane order
    std::array<int, 16> amg_ipthp{}; // start of each level in amg_lhypln
    Array<int, 1> amg_lhypln;        // per level, hyperplane end positions
};

// Reads the multigrid control line "iamg,dumpp,veldmp=" from the control-data unit `iun` at
// its current position (no rewind): an integer, then `dumpp`, then `veldmp`. The end of the
// file anywhere in the line leaves the switch as it is and writes nothing (a real read before
// the end stays as read). Otherwise an integer <= 0 switches the path off, the two reals are
// raised to their lower bounds, and the line is echoed on `iunlog`. A value that cannot be
// read ends the program through the input layer.
void k3d_amg_input(int iun, int iunlog, AmgData& amg);

// Level tables and neighbours of the local block. Blocks of unequal size on the processes:
// "### error : data error", "all domains must have the same size", the minimum and maximum
// sizes and "(k3d_module_amg)(k3d_amg_setup)" on `iunmsg`, ierr = 1. More than one neighbour
// beyond one face: "### program error -1- (k3d_module_amg)(k3d_amg_setup)" on standard
// output and stop code 9999.
void k3d_amg_setup(int iunmsg, int mx, int my, int mz, AmgData& amg, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, int& ierr);

// Active-cell flags of every level and their hyperplane lists; returns at once when the
// path is off.
void k3d_amg_index(BlockExtents blk, View<const int, 3> iobs, AmgData& amg);

// Flags of a coarse level (nxc x nyc x nzc, boundary layers included) from the next finer
// level: a coarse interior cell is active when any of the fine cells it covers is. The coarse
// boundary layers are not written. `fine` and `coarse` are the levels' parts of amg_index,
// indexed from 1.
void k3d_amg_order(int nxf, int nyf, int nzf, int nxc, int nyc, int nzc, View<const int, 1> fine,
                   View<int, 1> coarse);

// The index map of one direction: map(ic) = 2 ic - 2 and step 1 when the direction was
// coarsened (nc < nf), otherwise map(ic) = ic and step 0. `map` runs over 1..nc.
void k3d_amg_order2(int nf, int nc, View<int, 1> map, int& step);

} // namespace ut::k3d_module_amg
