// The file table of a coupled run of the flow solver and the surface model: the file-name list
// "file_name" (unit 10) names 33 files, one a line, echoed to the run log and opened each on its
// unit (slot s on unit 11 + s, the surface model's LAD data on unit 23, the flow run's Lad
// unit); then the group UNSTEADY of the hourly mode is read from the control file.
//
// The flow run's radiation-flux, SurfTemp and Lad slots have no line of their own: units 21 and
// 22 of the unit table are set to -1, so that a routine handed them gets -1. The BldSurf line
// must be present and is never opened.
#pragma once

#include "common/messages.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "surface/driver/files/k3d_open_files_tsrf.hpp"

#include <string>

namespace ut {

// Reads the 33 names from unit 10 (each checked as in the surface model's table), writes their
// echo lines to the log unit, sets units 21 and 22 of the table to -1, opens the 32 files, and
// reads UNSTEADY from `iunctl` (kkk_module_unstdy::inputdata), rewinding that unit whatever the
// result. A bad or missing line and a file that cannot be opened end with
// "(k3d_open_files_cpl)" and ierr = 1; so does a failure of the group, after every file is open.
void k3d_open_files_cpl(const LogUnits& log, const std::string& cprcs, int iunctl,
                        TsrfFileTable& table, kkk_module_unstdy::UnstdyData& unstdy, int& ierr);

} // namespace ut
