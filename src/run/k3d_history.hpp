// History points: cells of the flow grid at which the flow run records a time series of
// temperature, pressure, mass fractions and cell-centre velocity in the history file, on a
// schedule of its own and always on the last step.
//
// History file (a record file): at the first output (nhpnt, ns) and the global (i, j, k) of
// every point; then per output (time, iter) and one record with t at every point, pr at every
// point, the ns mass fractions of every point (species fastest) and u, v, w of every point.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Largest number of history points.
constexpr int mhpnt = 100;

// The history points of this process with their output schedule.
struct HistoryPoints {
    int nhpnt = 0;                                         // points of this process
    Array<int, 2> ihpnt{{Extent{1, mhpnt}, Extent{1, 3}}}; // local i, j, k of each point
    double thstps = 0.0;           // next due output (step number or time), advanced by the writer
    double thstpe = 0.0;           // last scheduled output
    double thstpd = 0.0;           // interval; the writer replaces it by the interval it uses
    int lthst = 0;                 // > 0 time-based, otherwise step-based
    bool header_written = false;   // records of the point list have been written
    bool schedule_aligned = false; // the schedule has been moved to the current step or time
};

// Reads the history section of the control-data file (the number of points; when there are
// any, the schedule start, interval, end and mode, then the global i, j, k of each point),
// echoes it to the run log and keeps the points that lie in this process's block, turned into
// local indices. A count above mhpnt is a data error as soon as it is read, before the rest of
// the section; a point outside the grid is one after the echo (ierr = 1 for both).
void k3d_read_hstpnt(const LogUnits& log, const ProcessData& pd, HistoryPoints& hst, int unit,
                     int mx, int my, int mz, int& ierr);

// Called once at the end of every step: writes the values at the history points to the record
// file on `unit` when the schedule makes an output due, and always when `lstop` marks the last
// step. `r` and `ys` carry their level or species as the last index; the velocity at a point
// is the mean of the face momenta of the cell over the current density (level 1).
void k3d_out_hist(HistoryPoints& hst, const ProcessData& pd, int unit, BlockExtents blk, int ns,
                  double dt, double time, int iter, bool lstop, View<const double, 4> r,
                  View<const double, 3> t, View<const double, 3> pr, View<const double, 4> ys,
                  View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw);

} // namespace ut
