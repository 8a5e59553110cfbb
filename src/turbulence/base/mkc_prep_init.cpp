/*
 * Reads the MKC switch at start-up and checks that the run's other switches let the model's factor
 * fields be both produced and consumed in each step.
 */
#include "turbulence/base/mkc_prep_init.hpp"

#include "common/listout.hpp"

#include <string>

namespace ut {

void mkc_prep_init(int iun, const LogUnits& log, mkc_module_data::MkcData& mkc, int& ierr) {
    ierr = 0;
    mkc_module_data::inputdata(iun, log.iunlog, log.iunmsg, mkc, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mkc_prep_init");
    }
}

void mkc_check_switches(const mkc_module_data::MkcData& mkc, const RunControl& rc, int iunmsg,
                        int& ierr) {
    ierr = 0;
    // With the model off, any combination of switches is accepted.
    if (mkc.MKCMDL < 1) {
        return;
    }
    // All four conditions must hold together; failing any one of them refuses the run.
    if (rc.lturb == 1 && rc.ltemp > 0 && rc.ldift > 0 && rc.lvisc > 0) {
        return;
    }
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, "mkc model needs lturb = 1, ltemp > 0, ldift > 0 and lvisc > 0 : mkcmdl = " +
                           std::to_string(mkc.MKCMDL) + ", lturb = " + std::to_string(rc.lturb) +
                           ", ltemp = " + std::to_string(rc.ltemp) + ", ldift = " +
                           std::to_string(rc.ldift) + ", lvisc = " + std::to_string(rc.lvisc));
    trail(ierr, iunmsg, "mkc_prep_init");
}

} // namespace ut
