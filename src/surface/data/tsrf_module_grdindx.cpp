#include "surface/data/tsrf_module_grdindx.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"

#include <algorithm>

namespace ut::tsrf_module_grdindx {

namespace {

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_grdindx)", "(inputdata)");
    ierr = 1;
}

} // namespace

void inputdata(int ctl_unit, int iunlog, int iunmsg, const ProcessData& pd, GrdIndx& grd,
               int& ierr) {
    ierr = 0;
    Namelist nml("DUMMYGRID");
    nml.item("NXF", grd.NXF)
        .item("NYF", grd.NYF)
        .item("NXB", grd.NXB)
        .item("NYB", grd.NYB)
        .item("DXF", grd.DXF);
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status >= 0) {
        k3d_nml_errmsg0(iunmsg, status, "dummygrid", ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        if (std::min(grd.NXF, grd.NYF) < 0) {
            write_where(iunmsg, nml.where(), "NXF,NYF =", grd.NXF, grd.NYF);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "nxf,nyf =", grd.NXF, grd.NYF);
            list_write(iunmsg, "they must be >= 0");
            return fail(iunmsg, ierr);
        }
    }
    if (grd.NXB < 0) {
        grd.NXB = grd.NXF;
    }
    if (grd.NYB < 0) {
        grd.NYB = grd.NYF;
    }
    // The margins are cells of the flow grid and leave the surface model's area at least one
    // cell in each direction; margins beyond the grid leave no place for a patch and overflow
    // the cell offsets formed from them. Summed in 64 bits.
    if (status >= 0) {
        const long long x_margins = static_cast<long long>(grd.NXF) + grd.NXB;
        const long long y_margins = static_cast<long long>(grd.NYF) + grd.NYB;
        if (x_margins >= pd.mxglb || y_margins >= pd.myglb) {
            write_where(iunmsg, nml.where(), "NXF,NXB,NYF,NYB =", grd.NXF, grd.NXB, grd.NYF,
                        grd.NYB, "with mx,my =", pd.mxglb, pd.myglb);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "nxf,nxb,nyf,nyb =", grd.NXF, grd.NXB, grd.NYF, grd.NYB);
            list_write(iunmsg, "mxg,myg =", pd.mxglb, pd.myglb);
            list_write(iunmsg, "they must be nxf+nxb < mxg and nyf+nyb < myg");
            return fail(iunmsg, ierr);
        }
    }
    grd.nxf_loc = grd.NXF - pd.ista + 1;
    grd.nyf_loc = grd.NYF - pd.jsta + 1;
}

} // namespace ut::tsrf_module_grdindx
