// Set-up data of the coupling with the surface-temperature model: where the surface model's
// grid sits inside the flow grid (group DUMMYGRID) and the date and place of the case (group
// DATE_AND_PLACE), both read once from the control-data file.
#pragma once

#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::kcp_module_data {

struct CouplingSetup {
    // Dummy cells in front of and behind the surface model's area in x and y: surface-model
    // cell (i, j) is flow cell (i + nxf, j + nyf); k is not shifted.
    int nxf = 0;
    int nyf = 0;
    double dxf = 1.0;
    // Year, month, day, hour; the coupling readers keep the rows of the hour date[3].
    std::array<int, 4> date{2005, 7, 31, 14};
    // Site values, stored by a successful read of DATE_AND_PLACE; lng is counted from the
    // reference meridian at 135 degrees east.
    double lat = 0.0;
    double lng = 0.0;
    double rangle = 0.0;
    double sdecl = 0.0;
};

// Reads DUMMYGRID and then DATE_AND_PLACE from the control unit (both required), echoing each
// group to log.iunlog and reporting on log.iunmsg; ierr = 1 on a missing or unreadable group
// or a value out of range. The margins must leave the surface model's area at least one cell
// of the global grid (pd.mxglb, pd.myglb): 2 NXF < mx and 2 NYF < my. DATE must be a date of
// the calendar: month 1..12, a day of that month (February has 28), hour 0..24. A value out of
// range is named with the file and the line of its group.
void inputdata(const LogUnits& log, int control_unit, const ProcessData& pd, CouplingSetup& kcp,
               int& ierr);

} // namespace ut::kcp_module_data
