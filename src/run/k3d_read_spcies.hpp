// The species data of the control-data file: the viscosity law of the gas mixture, its laminar
// Prandtl and Schmidt numbers, and per species the molar mass and heat-capacity polynomial.
#pragma once

#include "common/messages.hpp"
#include "control/run_control.hpp"

namespace ut {

// Reads the species data from the control-data unit `unit`, positioned after the run-control
// groups, into `species`; echoes them to log.iunlog and checks them against the number of
// species `ns` of the run. A failed check writes "### data error (k3d_read_spcies)", its item
// line and "(k3d_read_spcies)" to log.iunmsg, sets ierr = 1 and returns without reading
// further. A value that cannot be read ends the program through the input layer.
void k3d_read_spcies(int unit, int ns, const LogUnits& log, SpeciesData& species, int& ierr);

} // namespace ut
