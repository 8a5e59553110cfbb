// The surface model's driver: reads the control file, sets the model up, takes its start state
// from the restart file and runs its time loop, one step per iteration, with a log line, the
// result output and a restart dump after every step that ends at midnight and after the last
// one, until the last iteration, a converged day or a file "EXIT" in the working directory.
//
// Control file (the flow run's control data, read by line): line 3 the first and last
// iteration, line 5 the time step as its second value, lines 26 and 27 the molar masses of dry
// air and water vapour; every namelist group of the model anywhere in it.
//
// Grid data file (free format): per direction the number of faces (cells + 1) and the face
// coordinates [m], x, then y, then z.
#pragma once

#include "common/block_extents.hpp"
#include "surface/driver/files/k3d_open_files_tsrf.hpp"
#include "surface/driver/tsrf_model.hpp"

namespace ut {

// Runs the whole model on the block of mx x my x mz cells; ierr = 0 after a normal end, 1 after
// a failure (whose messages end with "(tsrf_main01)"). `ns` and the ghost widths are those of
// the flow run's grid, which the model's air state would read in a coupled run.
void tsrf_main01(TsrfContext& ctx, SurfaceModel& m, BlockExtents blk, int ns, const TsrfUnits& u,
                 int& ierr);

// Reads the control file (after a rewind): iters and itere, the time step and the two molar
// masses into m.ctl (with the file's name and the lines of the iterations and the time step),
// then tsrf_set_jmkconst. A line missing or a value that cannot be read ends the program
// through the input layer. Each value is checked where it is read: iters below 2147483647, the
// time step above 0 and at most one day, each molar mass finite and above 0 with R/wm, L wm/R
// and wm(2)/wm(1) finite and above 0. A refusal ("### error : data error", the value, "line no.
// in control data =" with its line, "file = " with the file's name, the rule) ends with
// "(tsrf_read_ctl)" and ierr = 1; otherwise ierr is that of the canopy groups.
void tsrf_read_ctl(const TsrfContext& ctx, SurfaceModel& m, int unit, int& iters, int& itere,
                   int& ierr);

// Hands the gas constant 8.314 J/(mol K), the latent heat 2.501e6 J/kg and the two molar masses
// to the canopy's heat transfer and reads JMK_HTRANS and JMK_STOMATAL from the unit.
void tsrf_set_jmkconst(const TsrfContext& ctx, SurfaceModel& m, int unit, int& ierr);

// The run-control time step [s].
void tsrf_get_dt(const SurfaceModel& m, double& dt);

// Builds the grid tables (rows -1..n+2, columns face, centre, width, and a fourth left at 1.0)
// of the block from the Grid data file: the faces of the block and two ghost faces on each side
// by linear extrapolation; centres and widths in x and y for every row, in z for the interior
// cells only (the z ghost rows keep 1.0). Errors (a line naming the file, and the line where
// there is one, then "### error : data error" with "lack of grid data", "grid size in Grid
// data not consistent" and "mxg,myg,mzg must be =" with the global counts, a value that cannot
// be read, or a face that is not finite or not above the one before it, named with its number,
// value, line and file) end with "(tsrf_main01)(read_grid)" and ierr = 1.
void read_grid(const ProcessData& pd, int iunmsg, int grid_unit, int mx, int my, int mz,
               View<double, 2> xgrd, View<double, 2> ygrd, View<double, 2> zgrd, int& ierr);

// The grid tables of a block of mx x my x mz cells, every entry 1.0.
void tsrf_alloc_grid(SurfaceModel& m, int mx, int my, int mz);

} // namespace ut
