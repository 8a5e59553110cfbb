#include "turbulence/base/nlk_prep_init.hpp"

namespace ut {

void nlk_prep_init(int iun, int mx, int my, int mz, int ngx, int ngy, int ngz, const LogUnits& log,
                   nlk_module_data::NlkData& nlk, int& ierr) {
    ierr = 0;
    nlk_module_data::inputdata(iun, log.iunlog, log.iunmsg, mx, my, mz, ngx, ngy, ngz, nlk, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "nlk_prep_init");
    }
}

} // namespace ut
