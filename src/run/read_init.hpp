// Start from a coarser mesh: the results of an earlier run on a mesh with ndv times fewer
// cells in x and y (same vertical layers), split into ipr2 x jpr2 processes that each wrote
// their own restart file, are carried over cell by cell onto this mesh; the cells that
// received no fluid data are then rebuilt from the column above them.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_mpi.hpp"
#include "run/init_read_mgdiv.hpp"

#include <string>

namespace ut::kkk_module_init {

// The name of the coarse restart file of coarse process p: `base` (the full name of the
// restart/initial file of the file-name list) followed by p in four digits or more.
std::string coarse_file_name(const std::string& base, long long p);

// Reads the first dump of every coarse restart file that this block needs and fills the
// fields. The coarse file of coarse process p is `restart_name` (the full name of the
// restart/initial file of the file-name list) followed by p in four digits; `unit` (the
// restart-in unit) is reconnected to each of them in turn and stays connected to the last.
//
// Sets iters := 1, time := 0.0, ppref from the last coarse file read, and clears the
// turbulence-fill flag. Over the whole extended grid pr, t := 1.0, ys := (1, 0), components 1
// and 2 of ak := 0 and the momenta := 0; then pr, t, ys, ak (1 and 2) and rw take the value of
// the containing coarse cell (layers 0..mz), ru and rv are interpolated linearly between the
// two coarse faces around each fine face. The third component of ak is not touched.
//
// Every value taken must be one a state can have: the reference pressure (and, with
// `absolute_pressure`, the pressure field, which the equation of state then takes) finite and
// above 0, the temperatures finite and above 0, the mass fractions within [0, 1], the face
// momenta finite, k and epsilon finite and above 0.
//
// Failures (sizes that do not divide, named with the control line's file and line; a grid with
// a single cell in a direction; an empty coarse file; header sizes that differ; a value out of
// its range, named with the file, the record and the coarse block's cell) are written to
// log.iunmsg, closed by "(kkk_module_init)(read_init)", and return ierr = 1. A missing coarse
// file or a damaged record after the header ends the program through the input layer.
void read_init(int unit, const LogUnits& log, const ProcessData& pd, const InitData& init,
               const std::string& restart_name, BlockExtents blk, int ns, bool absolute_pressure,
               View<double, 3> pr, View<double, 3> t, View<double, 4> ys, View<double, 3> ru,
               View<double, 3> rv, View<double, 3> rw, View<double, 4> ak, int& iters, double& time,
               double& ppref, int& turbulence_fill, int& ierr);

// Resets the interior cells that the coarse data did not reach (temperature below 100 K) and
// that are fluid cells: each receives a hydrostatic atmosphere of constant potential
// temperature continuing the state of the cell above the highest such cell of its column,
// the mass fractions ys0 and the turbulence start values akini, aeini of the control data.
// Writes "no. of reset point in MG restart =" and the count to log.iunlog. A column whose
// highest cell below 100 K is the top layer, while some cell must be reset, is an internal
// inconsistency: stop with code 999.
//
// What the reset derives must be a state: mass fractions ys0 that the uniform start would take
// (none below 0, a positive sum), and a pressure of the cell above (taken as an absolute
// pressure), its potential temperature and the pressure and temperature of every reset cell
// finite and above 0. Otherwise the data error names the coarse file and cell of that pressure
// (or the control-data line of ys0), the cells and the values, closed by
// "(kkk_module_init)(rstmgini)" on log.iunmsg, and ierr = 1; `pd`, `init` and `restart_name`
// locate the coarse files as read_init does.
void rstmgini(const LogUnits& log, const ProcessData& pd, const InitData& init,
              const std::string& restart_name, BlockExtents blk, int ns, const RunControl& rc,
              View<const int, 3> iobs, View<const double, 2> zgrd, View<double, 3> pr,
              View<double, 3> t, View<double, 4> ys, View<double, 4> ak, int& ierr);

} // namespace ut::kkk_module_init
