#include "turbulence/base/mkc_prep_init.hpp"

namespace ut {

void mkc_prep_init(int iun, const LogUnits& log, mkc_module_data::MkcData& mkc, int& ierr) {
    ierr = 0;
    mkc_module_data::inputdata(iun, log.iunlog, log.iunmsg, mkc, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mkc_prep_init");
    }
}

} // namespace ut
