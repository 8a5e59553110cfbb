// The run-control groups of the control-data file (groups 3 to 21) and the ambient state
// derived from them.
#pragma once

#include "common/messages.hpp"
#include "control/run_control.hpp"
#include "coupling/kkk_module_unstdy.hpp"

namespace ut {

// Reads groups 3 to 21 from the control-data unit `unit`, positioned after the species count
// (group 2), into `rc`; echoes them to log.iunlog and checks them. `ns` is the number of
// species of the run. The values that the flow run keeps for itself (iters, itere, intstp,
// intprs, timee) are fields of `rc`. The time-step pairs are also tested against the hourly
// mode `unstdy`. With the k-epsilon model a uniform start also checks its k and epsilon
// (k3d_chk_keini). A failed check writes "### data error (k3d_read_cntdat)", its item line and
// "(k3d_read_cntdat)" to log.iunmsg, sets ierr = 1 and returns without reading further. A
// value that cannot be read ends the program through the input layer.
void k3d_read_cntdat(int unit, int ns, const LogUnits& log,
                     const kkk_module_unstdy::UnstdyData& unstdy, RunControl& rc, int& ierr);

// The k and epsilon of the initial state (akini, aeini), which the k-epsilon model (lturb = 1)
// takes wherever no start supplies its fields: both must be finite and above 0, since an
// epsilon of 0 gives an infinite eddy viscosity and a step of 0 s, and a negative k a run of no
// meaning. Otherwise "### data error (" routine ")", the line "akini,aeini = " with both values,
// "(" routine ")" on iunmsg, and ierr = 1. Nothing is tested while lturb is not 1.
void k3d_chk_keini(int iunmsg, const RunControl& rc, const char* routine, int& ierr);

// Normalises the ambient mass fractions of the `ns` species, derives the ambient density
// from pp0 and tamb with the molar masses of `species`, and the lower limits of k and
// epsilon from the viscosity amu0 and cmu; echoes them to log.iunlog. Relies on the checks
// of the readers (sum of ysamb, tamb and the molar masses positive). A density that is not a
// positive finite number, or floors that are not finite (inputs so large that the products
// overflow), are refused: "### data error (k3d_prep_ambient)", the inputs and the results,
// "(k3d_prep_ambient)" on log.iunmsg, and ierr = 1.
void k3d_prep_ambient(int ns, const LogUnits& log, const SpeciesData& species,
                      const KeConstants& ke, RunControl& rc, int& ierr);

} // namespace ut
