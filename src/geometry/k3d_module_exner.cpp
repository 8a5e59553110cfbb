#include "geometry/k3d_module_exner.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

namespace ut::k3d_module_exner {

void exner_input(int iun, int iunlog, ExnerData& exner) {
    ListInput(io().at(iun)) >> exner.idrdp >> exner.itmpt >> exner.ifcro;
    exner.idrdp = exner.idrdp == 1 ? 1 : 2;
    exner.itmpt = exner.itmpt == 1 ? 1 : 2;
    exner.ifcro = exner.ifcro > 0 ? 1 : 0;
    list_write(iunlog, "idrdp,itmpt,ifcro=", exner.idrdp, exner.itmpt, exner.ifcro);
}

void chk_bc_exnr(int /*iunmsg*/, int /*mx*/, int /*my*/, int /*mz*/, const ExnerData& exner,
                 double& ramb, int& ierr) {
    ierr = 0;
    if (exner.idrdp == 1 && exner.itmpt == 2) {
        // A potential temperature needs the Exner factor of the pressure field, which the
        // reference-pressure option sets to 1.
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_exner)", "(chk_bc_exnr)");
        stop_code(999);
    }
    if (exner.idrdp == 2) {
        ramb = 0.0;
    }
}

} // namespace ut::k3d_module_exner
