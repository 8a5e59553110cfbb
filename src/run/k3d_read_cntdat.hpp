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
// intprs, timee) are fields of `rc`, which also keeps the file's name and the line on which
// each group ended. The time-step pairs are also tested against the hourly mode `unstdy`.
// `lturb` = 2 (a large-eddy model, which this build does not have) is refused after its echo.
// With the k-epsilon model a uniform start also checks its k and epsilon (k3d_chk_keini, with
// ke.cmu). A failed check writes a line naming the file, the line and the value, "### data
// error (k3d_read_cntdat)", its item line and "(k3d_read_cntdat)" to log.iunmsg, sets ierr = 1
// and returns without reading further. A value that cannot be read ends the program through
// the input layer.
void k3d_read_cntdat(int unit, int ns, const LogUnits& log,
                     const kkk_module_unstdy::UnstdyData& unstdy, const KeConstants& ke,
                     RunControl& rc, int& ierr);

// The k and epsilon of the initial state (akini, aeini), which the k-epsilon model (lturb = 1)
// takes wherever no start supplies its fields: both must be above 0 and give an eddy
// viscosity cmu*k*k/eps (as the model forms it) that is a finite normal number, since an
// epsilon of 0 gives an infinite eddy viscosity and a step of 0 s, a k of 1e-300 one of 0 and
// NaN in the residuals, and a negative k a run of no meaning. Otherwise a line naming the
// control-data file, the line of the values and the eddy viscosity (when rc holds a file),
// "### data error (" routine ")", the line "akini,aeini = " with both values, "(" routine ")"
// on iunmsg, and ierr = 1. Nothing is tested while lturb is not 1.
void k3d_chk_keini(int iunmsg, const RunControl& rc, double cmu, const char* routine, int& ierr);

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
