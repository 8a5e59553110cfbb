// Restart dumps of the flow run, appended to the restart file on the restart schedule and
// after the last step, from which a later run can continue (see k3d_prep_init).
//
// Restart file: a sequence of dumps, each the records below (record files: a 4-byte byte
// count before and after every record; integers 4 bytes, reals 8 bytes; array sections x
// fastest, then y, z, component):
//   1  header: mx, my, mz, ns, turbulence flag (1 when the k-epsilon model runs), njmk,
//      njmkdm (canopy counts), nfc, nbsrf (radiation counts), solid flag      40 bytes
//   2  iter, time                                                             12
//   3  ppref, pr(1..mx, 1..my, 1..mz)                                         8(1 + mx my mz)
//   4  t(1..mx, 1..my, 1..mz)                                                 8 mx my mz
//   5  ys(1..mx, 1..my, 1..mz, 1..ns)                                         8 mx my mz ns
//   6  ru(0..mx, 1..my, 1..mz)                                                8(mx+1) my mz
//   7  rv(1..mx, 0..my, 1..mz)                                                8 mx(my+1) mz
//   8  rw(1..mx, 1..my, 0..mz)                                                8 mx my(mz+1)
//   9  ak(1..mx, 1..my, 1..mz, 1..3), when header item 5 > 0                  24 mx my mz
//  10  canopy record, when header item 6 >= 1
//  11  radiation record (tbsrf, radj), when header item 8 >= 1                8(nbsrf + nfc)
//  12  solid record tsld(1..mx, 1..my, 1..mz), when header item 10 > 0         8 mx my mz
// The face-0 plane of a direction without ghost layers, which the field lacks, is stored as
// zeros. The density is never stored; it follows from the equation of state after a start.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "control/run_control.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_module_data.hpp"

namespace ut {

// Number of integers of the dump header.
constexpr int restart_header_items = 10;

// The restart writer's own data for the run.
struct RestartOutData {
    bool schedule_aligned = false; // the first-call adjustment of the schedule has been made
    RecordOut rec;                 // one record being built; its storage is kept between dumps
};

// Called at the end of every step (after the result files, before the history points).
// Appends one dump to the record file on `unit` when the restart schedule of `rc` (trstps,
// trstpd, trstpe, ltrst) makes one due, and always when `lstop` marks the last step, then
// flushes the unit. A scheduled dump advances rc.trstps by rc.trstpd; the first test of the
// run aligns the schedule to the current step or time (see output_schedule.hpp); the last
// step neither tests nor advances it. nint(trstps) = nint(trstpe) = -999 means no dump at all,
// not even after the last step. Every dump writes "output restart file : iter,time = " with
// `iter` and `time` to the run log. Record 9 is written when rc.lturb = 1; the canopy record
// comes from `jmk` (none while it holds no elements), the radiation record from `rad` (none
// while the radiosity model is off: header counts 0 and 0), the solid record from `sld` (only
// while the solid conduction is on: header item 10 is then 1).
void k3d_out_rstrt(RestartOutData& rst, RunControl& rc, jmk_module_data::JmkData& jmk,
                   rad_module_data::RadData& rad, sld_module_data::SldData& sld,
                   const LogUnits& log, int unit, BlockExtents blk, int ns, int iter, bool lstop,
                   double dt, double time, double ppref, View<const double, 3> pr,
                   View<const double, 3> t, View<const double, 4> ys, View<const double, 3> ru,
                   View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak);

} // namespace ut
