// Hourly boundary conditions of the hourly unsteady mode. Each listed hour has a
// boundary-condition file of its own in its hourly directory; set_bndcnd keeps whole-table
// snapshots of the two listed hours that bracket the hour of the cycle, sets the values of the
// regions in use to the linear interpolation between them and lets a scalar kind that is 1 in
// one hour and 2 in the other follow the interpolated flow through the region's plane.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ut::kkk_module_bndcnd {

// One hour's region kinds and values, whole (every entry of the table's capacity).
struct BndSnapshot {
    Array<int, 2> kndbnd;
    Array<double, 2> vbnd;
    Array<double, 1> tbnd;
    Array<double, 2> ysbnd;
    Array<double, 2> xsbnd;
    Array<double, 2> akbnd;
    Array<double, 1> rgbnd;
    Array<double, 1> pbnd;
    Array<double, 1> hbnd;
    Array<double, 1> rbnd;
};

// Module data, one copy per run.
struct BndcndData {
    std::array<BndSnapshot, 2> bndslot;
    kkk_module_unstdy::HourBracket bracket;
    bool first_call_done = false;
    std::string fname; // the hourly file name last built
    // The first listed hour's regions, the reference of the consistency test.
    int nbnd_ref = 0;
    std::array<int, 6> bcdom_ref{};
    Array<int, 2> indbnd_ref;
    Array<int, 2> kndbnd_ref;
};

// What the driver reads besides its own data: the hourly settings, the run log and message
// unit, and what the boundary-condition reader needs (molar masses, floors of k and epsilon,
// the turbulence switch, process data), with the name of the case's b.c. file ("b.c. data
// (in)").
struct BndcndContext {
    const kkk_module_unstdy::UnstdyData& unstdy;
    const LogUnits& log;
    std::span<const double> wm;
    double aklw;
    double aelw;
    int lturb;
    const ProcessData& pd;
    std::string_view bc_file;
};

// Sets the live table `tb` for the simulated time [s]: nothing when no hour is listed; at the
// first call check_alldata; then bracketing and loading of the hours that no snapshot holds
// ("%%% open file = " and the name on the message unit, read with k3d_read_bndcnd, saved into
// the free snapshot), interpolation of the value arrays of regions 1..nbnd (A w + B (1 - w),
// A and B the snapshots of bracket end 1 and 2) and reset_kndbnd. A failed first-call check
// writes "(kkk_module_bndcnd)(set_bndcnd)" with ierr = 1 (the live table may then be empty or
// hold the hour read last). Later, an hourly file that cannot be opened ("### error : cannot
// open hourly file", its name, the reason) or does not read (the reader's messages,
// "hourly file = " and its name) ends the call with "(kkk_module_bndcnd)(set_bndcnd)" and
// ierr = 1, the live table restored whole to what it held before the call; the next call
// brackets afresh, reading both ends.
void set_bndcnd(int iun, BlockExtents blk, int ns, double time, int& ierr, const BndcndContext& ctx,
                BoundaryTable& tb, BndcndData& data);

// First call: clears the live table's boxes, kinds and values; with CHECK_DATA > 0 reads the
// file of every listed hour and refuses hours whose region count, domain-face codes, boxes or
// kinds differ from the first hour's (a row (2, 1, 2, 2, 2) counts as (2, 1, 1, 1, 1)). A
// failure ends with "(kkk_module_bndcnd)(check_alldata)" and ierr = 1; a file that does not
// read is named after the reader's messages ("hourly file = ").
void check_alldata(int iun, BlockExtents blk, int ns, const BndcndContext& ctx, BoundaryTable& tb,
                   BndcndData& data, int& ierr);

// Copies the live kinds and the nine value arrays, whole, into snapshot `slot` (1 or 2).
void save_bndcnd(int slot, const BoundaryTable& tb, BndcndData& data);

// Sets the live kinds from the snapshot of bracket end 1 (`slot1`); in each region in use
// whose kinds differ between the two snapshots, every scalar kind (it, iy, ik) that is 1 in one
// and 2 in the other becomes 1 when the live velocity across the region's plane points the way
// it does in the snapshot with 1, else 2. A region that is not a plane in exactly one
// direction, or kinds that differ otherwise, stop the run (program errors -1- and -2- on
// standard output, plain stop).
void reset_kndbnd(int ngx, int ngy, int ngz, int slot1, int slot2, BoundaryTable& tb,
                  const BndcndData& data);

// Builds the hourly file name of `hour` in data.fname from the case's b.c. file name.
void set_fname(int hour, const BndcndContext& ctx, BndcndData& data, int& ierr);

} // namespace ut::kkk_module_bndcnd
