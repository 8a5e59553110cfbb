// Output schedule of the result and surface-flux files (group CFD_OUTPUT of the control-data
// file; the group may be absent, and then the defaults stand).
#pragma once

#include "common/messages.hpp"

namespace ut::kpc_module_output {

struct OutputSchedule {
    bool out_binary = false; // record files instead of text files
    int cycle = 86400;       // [s] the files are rewound once per cycle
    int out_start = 0;       // [s] no output before this simulated time
    int out_intrvl = 3600;   // [s] output interval
};

// Where the output schedule stands; kpc_out_time sets both at its first call past OUT_START and
// then only moves them forward.
struct OutputState {
    double next_out = -1.0;   // [s] next output time, negative until set
    double next_cycle = -1.0; // [s] next rewind time, compared with time - out_intrvl
};

// Reads CFD_OUTPUT from the control unit; an absent group leaves the defaults and writes
// nothing. A present group is echoed to log.iunlog; a read error or a non-positive cycle or
// interval is reported on log.iunmsg with ierr = 1.
void inputdata(int control_unit, const LogUnits& log, OutputSchedule& out, int& ierr);

} // namespace ut::kpc_module_output
