// Residual and flux profiles of the flow run: every 50 steps a block in the run log with, for
// the temperature (t), momentum (u) and continuity (d) equations, a histogram of the fluid
// cells over the nine decades 10^-8 .. 10^0 of their residual relative to a fixed reference,
// and for each boundary between two decades the net number of cells that crossed it since
// the previous block.
//
// The equation steps hand their residual fields to `setrsdprf` right after `clresid` (same
// equation index: 0 continuity, 1 temperature, 2 species, 3 momentum, 4 k, 5 epsilon); the
// time loop calls `rsdprf_output` once per step, right after `resid_print`.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::k3d_module_rsdprf {

// Number of equation indices (0..5), of histogram bins (decade exponents -8..0) and of
// boundaries between two bins.
constexpr int neq = 6;
constexpr int nbin = 9;
constexpr int nbnd = 8;

// Steps between two profile blocks.
constexpr int nprfstep = 50;

// Reference residual per equation index.
constexpr std::array<double, neq> rsdref{1000.0, 1.0, 1.0, 10.0, 10.0, 1.0};

// The module's data, one instance per process, created by the flow run.
struct RsdprfData {
    int nprfcnt = 0; // step counter; a profile step when nprfcnt mod 50 = 0
    // Per equation e the number of fluid cells in bin b (b = 1..9 for the exponents -8..0):
    // rsdprf(b, e); rsdprf0 the histograms of the previous block.
    Array<double, 2> rsdprf{{Extent{1, nbin}, Extent{0, neq - 1}}, 0.0};
    Array<double, 2> rsdprf0{{Extent{1, nbin}, Extent{0, neq - 1}}, 0.0};
    // Net number of cells that crossed the boundary between bin j and bin j+1 upwards since
    // the previous block: rsdflx(j, e), j = 1..8.
    Array<double, 2> rsdflx{{Extent{1, nbnd}, Extent{0, neq - 1}}, 0.0};
    std::array<bool, neq> lsetprf{}; // histogram set by setrsdprf since the last block
    bool lprf1st = false;            // a block has been written
};

// On a profile step, replaces the histogram of equation `ieq` by the distribution of the fluid
// cells (iobs >= 1) over the decades of 0.5 log10(max(w / rsdref(ieq)^2, 1e-16)), w the sum
// of the squares of the `ncomp` components of `res` at the cell, rounded to the nearest
// exponent (halves away from zero) and held within -8..0. On other steps it does nothing and
// checks nothing. An `ieq` outside 0..5, an `ncomp` below 1 or beyond the components of `res`
// is a program error on a profile step (message on standard output, stop 999).
void setrsdprf(RsdprfData& pf, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
               View<const double, 4> res);

// The same for a field of one component.
void setrsdprf(RsdprfData& pf, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
               View<const double, 3> res);

// Advances the step counter and, on a profile step (the 1st, 51st, 101st, ... call), sums the
// histograms over all processes and writes the block of seven lines on `iun`: the header of
// the exponents, the profile lines of t, u and d, and their flux lines. A unit below 1 writes
// nothing and does not advance the counter.
void rsdprf_output(RsdprfData& pf, int iun, int iter, const ProcessData& pd);

} // namespace ut::k3d_module_rsdprf
