// Dummy-grid offsets of the surface model: the flow grid may add dummy (far-field) cells in
// front of and behind the area that the surface model covers, in x and in y. Group DUMMYGRID
// of the surface model's control file says how many, so that the patch reader, the simple
// leaf layers and the writers of the flow run's Heat and SurfTemp rows can move between the
// surface model's cell indices and the flow grid's.
#pragma once

#include "parallel/k3d_mpi.hpp"

namespace ut::tsrf_module_grdindx {

struct GrdIndx {
    int NXF = 0;      // dummy cells in front of the area in x
    int NYF = 0;      // the same in y
    int NXB = -1;     // dummy cells behind the area in x; a negative value takes NXF
    int NYB = -1;     // the same in y
    double DXF = 1.0; // accepted and echoed; the surface model does not use it
    // Local offsets: surface-model cell i is local flow cell nxf_loc + i (likewise in y).
    int nxf_loc = 0;
    int nyf_loc = 0;

    // Cells of the surface model's area (the core of the flow domain without the margins).
    int nx_core(const ProcessData& pd) const { return pd.mxglb - NXF - NXB; }
    int ny_core(const ProcessData& pd) const { return pd.myglb - NYF - NYB; }
};

// Reads DUMMYGRID from the control unit after a rewind. An absent group keeps the defaults
// silently; a present one is echoed on `iunlog` and its read status reported on `iunmsg`
// ("dummygrid"). NXF or NYF below 0 is a data error. Then NXB and NYB below 0 take NXF and NYF;
// the margins of a present group must leave the area at least one cell of the global grid in
// each direction (NXF + NXB < mxglb, NYF + NYB < myglb). The local offsets follow from the
// first global cell of this process's block. A failure ends with
// "(tsrf_module_grdindx)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, const ProcessData& pd, GrdIndx& grd,
               int& ierr);

} // namespace ut::tsrf_module_grdindx
