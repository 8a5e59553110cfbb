// The flow run: owns the field arrays, runs the input phase and the time loop.
#pragma once

#include "run/k3d_main00.hpp"

namespace ut {

// The fifteen case-file units of the flow run, in slot order (slots 0 and 2..15).
struct CaseUnits {
    int u11 = 11, u13 = 13, u14 = 14, u15 = 15, u16 = 16, u17 = 17, u18 = 18, u19 = 19, u20 = 20,
        u21 = 21, u22 = 22, u23 = 23, u24 = 24, u25 = 25, u26 = 26;
};

// ierr is 0 after a completed run, 1 after a failure (whose messages end with "(k3d_main01)").
void k3d_main01(RunContext& ctx, int mx, int my, int mz, int ngx, int ngy, int ngz, int ns,
                const CaseUnits& units, int& ierr);

} // namespace ut
