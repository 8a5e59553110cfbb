#include "surface/data/tsrf_module_bldng.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "run/support/k3d_nml_errmsg0.hpp"
#include "surface/data/tsrf_utl.hpp"

namespace ut::tsrf_module_bldng {

void read_nmlst_bldng(int ctl_unit, int iunlog, int iunmsg, Bldng& b, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_BLDNG");
    nml.item("LCBLD", b.LCBLD)
        .item("BETA", b.BETA)
        .item("HTRNS", b.HTRNS)
        .item("HEIGHT", b.HEIGHT)
        .item("BHRED", b.BHRED)
        .item("DHRED", b.DHRED);
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_bldng", ierr);
    if (ierr == 0) {
        const char* unit_range = "it must be >= 0 and <= 1";
        if (report_first_failed_check(
                iunmsg, {{!(b.BETA > 0.0), "beta = ", b.BETA, "it must be > 0"},
                         {!(b.HTRNS > 0.0), "htrns = ", b.HTRNS, "it must be > 0"},
                         {!(b.HEIGHT > 0.0), "height = ", b.HEIGHT, "it must be > 0"},
                         {!(b.BHRED >= 0.0 && b.BHRED <= 1.0), "bhred = ", b.BHRED, unit_range},
                         {!(b.DHRED >= 0.0 && b.DHRED <= 1.0), "dhred = ", b.DHRED, unit_range}})) {
            ierr = 1;
        } else if (b.LCBLD > 0) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "lcbld =", b.LCBLD);
            list_write(iunmsg, "the building model is not available in this build");
            ierr = 1;
        }
    }
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_bldng)(read_nmlst_bldng)");
    }
}

} // namespace ut::tsrf_module_bldng
