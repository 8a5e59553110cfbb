// Set-up of the coupling with the surface-temperature model, run once in the input phase of
// the flow run: the dummy-grid margins, the date and place, and the output schedule of the
// result and surface-flux files.
#pragma once

#include "common/messages.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kpc_module_output.hpp"

namespace ut {

// Reads DUMMYGRID and DATE_AND_PLACE into `kcp`, then (when they are sound) CFD_OUTPUT into
// `out`, from the control-data unit; on failure the readers' messages end with
// "(kpc_prep_init)" on log.iunmsg and ierr = 1. `pd` gives the global cell counts that the
// margins must leave room in.
void kpc_prep_init(int control_unit, const LogUnits& log, const ProcessData& pd,
                   kcp_module_data::CouplingSetup& kcp, kpc_module_output::OutputSchedule& out,
                   int& ierr);

} // namespace ut
