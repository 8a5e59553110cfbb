// The mist restart file: the parcels of the store, kept across runs in a record file of their
// own, written once at the last step of a run and read once at the set-up of the next. The file
// is written whole to "<name>.new" beside it and renamed over it once complete, so that a failed
// or killed run leaves it as it was.
//
// Layout (each record framed by its byte count):
//   record 1:        step (i4), simulated time [s] (r8), number of parcels n (i4)
//   records 2..n+1:  x, y, z, u, v, w, rad, tmp, no_drops (r8), i, j, k, status (i4)
// The parcel's clock within the step is not stored; dead parcels are stored as they are.
// The nozzles' injection bookkeeping and the deposit store are not part of the file.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_module_data.hpp"

namespace ut {

// The grid tables xgrd, ygrd, zgrd (face coordinates in column 1), which place a parcel in
// its cell.
struct MstRestartGrid {
    View<const double, 2> grd[3];
};

// mode > 0 writes the file named by MSTRSTRT and the process tag, with `step` and `time`.
// mode <= 0 reads the file named by MSTINIT and the process tag (nothing when MSTINIT is
// blank; an empty file leaves the store empty); its step must equal `step`, the start step of
// the run, its parcels must fit the store and lie in the block `blk`, and nothing may follow
// the parcels that its first record counts. A live parcel
// (status >= 0) must also be possible: its nine reals finite, its radius, temperature and drop
// count above 0, its position inside its cell of `grid`, its drop no wider than the smallest
// width of that cell; otherwise "### error : restart file (mist)", the parcel's number, cell
// and values. Every failure is reported on `iunmsg` with a first line naming the file, the
// record and the value (file "name" record n: ...), and ends with "(mst_io_restart)" and
// ierr = 1, with the file closed.
void mst_io_restart(int mode, int iunmsg, int step, double time, BlockExtents blk,
                    const MstRestartGrid& grid, const file_io::FileIo& fio,
                    const file_io::FileNames& names, mst_module_data::MstData& md, int& ierr);

} // namespace ut
