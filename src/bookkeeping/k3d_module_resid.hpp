// Residual norms of the flow run's equations: one line per time step in the run log, the
// root-mean-square residual over the fluid cells and the largest residual in alternate lines
// (mean first), and the residual stop test of the time loop.
//
// The equation steps hand their per-cell residual fields to `clresid` as they run; the time
// loop writes the line with `resid_print` and asks `resid_stop` at the end of every step.
// Equation index (not the variable-kind code of the transport operators):
//   0 continuity, 1 temperature, 2 species, 3 momentum, 4 k, 5 epsilon.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::k3d_module_resid {

// Number of equation indices (0..5).
constexpr int neq = 6;

// Continuity residual below which the run would stop. A norm is never negative, so the test
// never fires.
constexpr double rsdstp = -1.0;

// The module's data, one instance per process, created by the flow run.
struct ResidData {
    double ncellf = 0.0; // fluid cells (iobs >= 1), summed over all processes
    double ncellt = 0.0; // all interior cells, summed over all processes
    // Per equation the sum over the fluid cells of the squared residual; after a mean line
    // the printed mean.
    std::array<double, neq> rsdsum{};
    // Per equation the largest squared residual of a fluid cell; after a maximum line the
    // printed maximum.
    std::array<double, neq> rsdmax{};
    // The entry of rsdsum / rsdmax was set by clresid since the last line of that kind.
    std::array<bool, neq> lsetsum{};
    std::array<bool, neq> lsetmax{};
    // The same residuals formed without overflow, for the lines whose plain sum or maximum of
    // squares does not fit a real: per equation a scale (the largest |component| of a fluid
    // cell, or the root of the plain sum where that fits), the sum of the squares scaled by
    // it (so that rsdsum = rsdscl^2 * rsdssq), and the largest root of a squared residual.
    std::array<double, neq> rsdscl{};
    std::array<double, neq> rsdssq{};
    std::array<double, neq> rsdnrm{};
    int iprtrsd = 1;      // 1: the next line is a mean line, 2: a maximum line
    bool lprtsum = false; // a mean line has been written in this run
    bool lprtmax = false; // a maximum line has been written in this run
    int lastprt = 0;      // the last line written: 0 none yet, 1 a mean line, 2 a maximum line
};

// Stores the sum and the largest value over the fluid cells of the squared residual (the sum
// of the squares of the `ncomp` components of `res`) as the residual of equation `ieq`,
// replacing an earlier value of the same step. Where the plain sum of squares overflows, the
// scaled sum and the largest root are formed in a second pass, so that finite residuals
// always give finite norms. An `ieq` outside 0..5, an `ncomp` below 1 or
// beyond the components of `res` is a program error (message on standard output, stop 999).
void clresid(ResidData& rd, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
             View<const double, 4> res);

// The same for a field of one component.
void clresid(ResidData& rd, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
             View<const double, 3> res);

// Counts the fluid cells and all interior cells over all processes (ncellf, ncellt), writes
// the line "no. of total cells=" on `iun` and clears the residual data. Called once before
// the first step.
void resid_count_cells(ResidData& rd, int iun, BlockExtents blk, View<const int, 3> iobs,
                       const ProcessData& pd);

// Writes the residual line of step `iter` on `iun`: a mean line and a maximum line in turn.
// A unit below 1 writes nothing and leaves the turn where it is.
void resid_print(ResidData& rd, int iun, int iter, const ProcessData& pd);

// After the residual line of step `iter`: a value of that line that is not finite (a residual
// that is itself not a number or infinite) writes "### error : residual not finite
// (resid_chk_finite)", the step, the line, the equation and the value, then
// "(resid_chk_finite)", and sets ierr = 1; otherwise ierr = 0. Nothing is looked at before the
// first line.
void resid_chk_finite(const ResidData& rd, int iunmsg, int iter, int& ierr);

// May set the stop flag of the time loop; with the threshold rsdstp it never does.
void resid_stop(const ResidData& rd, bool& lstop);

// A mean line only, without touching the alternation of resid_print.
void resid_print2(ResidData& rd, int iun, int iter, const ProcessData& pd);

} // namespace ut::k3d_module_resid
