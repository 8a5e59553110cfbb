// The surface model's restart file: one snapshot of its state, rewritten at every dump (the
// driver dumps after each step that ends at midnight and after the last step). A record file:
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
// run (iters = 1, time = 0); otherwise the snapshot must have the run's sizes and the iteration
// asked for (ITERS of TSRF_IO when given, with a warning when it differs from the control
// file's), and the run continues with iters + 1 at the stored time (or TIMES when given).
// Errors ("### error : restart file (surface temp.)" with "size not consistent" and every count
// that differs, "specified iteration counts not found", or a damaged or missing record), and a
// TIMES that takes effect but is negative or not before the end of the calendar ("### error :
// data error", "times =" with the value), end with "(tsrf_io_restart)" and ierr = 1.
void tsrf_io_restart(SurfaceModel& m, int mode, int iunmsg, int unit, int& iters, double& time,
                     int& ierr);

// The start temperatures: every node of every building surface and panel takes TMP_INIT_BLDNG;
// the other patches keep TMP_INIT_LAND.
void tsrf_init_lyrtmp(SurfaceModel& m);

} // namespace ut
