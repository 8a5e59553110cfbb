// The state of the flow at the start of the time loop: a uniform state from the control
// values, the results of a run on a coarser mesh, or one dump of the restart file, then
// completed the same way for every start (turbulence fields, mass fractions, ghost cells,
// density, face momenta).
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "run/init_read_mgdiv.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_module_data.hpp"

#include <functional>
#include <string>

namespace ut {

// The boundary conditions' imposition of the face momenta of the boundary regions and of the
// symmetric domain faces (k3d_bcr_setvel): the block's extents, two work fields of three
// components over the extended grid (passed cleared), the current density level and the face
// momenta.
using RegionMomentumStep = std::function<void(
    BlockExtents blk, View<double, 4> work1, View<double, 4> work2, View<const double, 3> r,
    View<double, 3> ru, View<double, 3> rv, View<double, 3> rw)>;

// Builds the initial state once, near the end of the input phase. `iters` chooses the start:
//  < 0  uniform state: iters = 0, time = 0, ppref = pp0; t0, ys0 and the initial velocities in
//       the interior cells, the hydrostatic state of k3d_init_exner when it applies;
//  = 0  the results of a run on a coarser mesh (iters becomes 1, time 0);
//  > 0  the dump of step `iters` of the restart file on the record-file `unit`, read from its
//       current position (the start of the file); every dump before it is read in full.
// Then, for every start: k and epsilon from akini, aeini when no start supplied them, else
// raised to their floors aklw, aelw (all 1e-20 without the k-epsilon model); mass fractions at
// least 1e-20 and normalised after the uniform and the coarse-mesh start (a restart takes them
// as the dump holds them); ghost cells of pr, t, ys, ak; the current density level of `r`;
// after the uniform start the velocities become face momenta with the density interpolated to
// the face, and `set_region_momenta` (when given) puts the boundary-region momenta in; ghost
// faces of the momenta; momenta of a direction without ghost layers cleared.
//
// A failure writes its lines to the message unit, ends them with "(k3d_prep_init)" and sets
// ierr = 1: a restart file that ends before the dump of step `iters`, holds a dump of another
// grid, skips that step, or has a record that is damaged or of another length than the header
// gives ("### error : restart file (k3d_prep_init)" and the record that could not be read);
// a canopy or radiation part of a dump that this run cannot take (counts other than the
// set-up's), or a radiation or solid record that cannot be read whole; a value of the dump of
// step `iters` that no state can have (time or momenta not finite; temperatures, the reference
// pressure and, where the equation of state takes the pressure field (idrdp = 2), the pressure
// not above 0; mass fractions outside [0, 1] or all 0 in a cell; with the k-epsilon model k,
// epsilon or the third value not above 0), and radiation or solid values that the restart
// leaves in the models (surface and solid temperatures not above 0, radiosities not finite).
// The values of the dumps before it are not looked at. Each refusal names the file, the dump
// (its number and step), the record as the dump holds it and in the file, and the cell; the
// failures of the start from a coarser mesh are those of read_init and rstmgini.
//
// `iobs`, `init` and `restart_name` serve the start from a coarser mesh; `jmk` receives the
// canopy record of a dump, `rad` its radiation record (radrsrtio) and `sld` its solid record
// (sld_io_restart: read past while the solid conduction is off). Debug switch 2 lists the
// initial state.
void k3d_prep_init(const LogUnits& log, int unit, BlockExtents blk, int ns,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, View<const int, 3> iobs, int& iters, double& time,
                   double& ppref, View<double, 3> pr, View<double, 4> r, View<double, 3> t,
                   View<double, 4> ys, View<double, 3> ru, View<double, 3> rv, View<double, 3> rw,
                   View<double, 4> ak, const RunControl& rc, const KeConstants& ke,
                   const SpeciesData& spc, const k3d_module_exner::ExnerData& exner,
                   BoundaryTable& tb, jmk_module_data::JmkData& jmk, rad_module_data::RadData& rad,
                   sld_module_data::SldData& sld, const kkk_module_init::InitData& init,
                   const std::string& restart_name, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm,
                   const RegionMomentumStep& set_region_momenta, DebugSwitches dbg, int& ierr);

} // namespace ut
