// The surface model's restart file: one snapshot of its state, replaced at every dump (the
// driver dumps after each step that ends at midnight and after the last step). Each snapshot is
// written whole to "<name>.new" beside the file and renamed over it once complete, so that a
// failed or killed run leaves the previous snapshot as it was. A record file:
//
//   1  iter, time, mpatch, mzg, njmkal, mbld       (int32, real64, four int32)
//   2  tsrf_tlyr (mpatch, 0:mzg), patch fastest     (real64)
//   3  lw_radiosity (mpatch)   } with radiation exchanged between patch groups
//   4  sw_radiosity (mpatch)   }
//   5  room_temp (mbld, 3)        with the building model (building index fastest)
//   6  jmk_tleaf (njmkal)         with the tree canopy set up
//
// iter is the iteration after which the snapshot was taken and time the simulated time at its
// end [s].
#pragma once

#include "surface/driver/tsrf_model.hpp"

namespace ut {

constexpr int restart_read = 0;
constexpr int restart_write = 1;

// Mode 0 reads, any mode above 0 writes. Write: the snapshot of iteration `iters` at `time`,
// flushed. Read: on entry `iters` is the first iteration the control file asks for; the start
// temperatures are set (tsrf_init_lyrtmp); a negative iteration or an empty file starts a new
// run (iters = 1, time = 0), the empty file with a line on the message unit (the run log) that
// names the file, says it holds no snapshot and that the run starts new; otherwise the snapshot
// must have the run's sizes and the iteration asked for (ITERS of TSRF_IO when given, with a
// warning when it differs from the control file's), and the run continues with iters + 1 at the
// stored time (or TIMES when given). Every value read is checked: the stored time finite, the
// layer, room and leaf temperatures finite and above 0 K (the conditioned zone's 0 or above, 0
// meaning none), the radiosities finite and 0 or above. The start time, stored or TIMES, must be >=
// 0, before the end of the calendar and a whole number of steps of the control data's dt, and the
// run's last step (iteration itere of the control data) must end before the end of the calendar.
// Errors of the file
// ("### error : restart file (surface temp.)" with "size not consistent" and every count that
// differs, after a line naming record 1 of the file with the stored and the run's sizes; "specified
// iteration counts not found", after a line naming the line of the control file that asked for the
// iteration, ITERS of TSRF_IO or the first iteration; a damaged or missing record, or a refused
// value with its record, its number in the record and the value, then the file's name) and of the
// start time ("### error : data error" for TIMES and the run's end, with where they stand in the
// control file) end with "(tsrf_io_restart)" and ierr = 1.
void tsrf_io_restart(SurfaceModel& m, int mode, int iunmsg, int unit, int& iters, double& time,
                     int& ierr);

// The start temperatures: every node of every building surface and panel takes TMP_INIT_BLDNG;
// the other patches keep TMP_INIT_LAND.
void tsrf_init_lyrtmp(SurfaceModel& m);

} // namespace ut
