/*
 * Runs the two readers in order on one control unit, skips the output reader once the first fails,
 * and adds one trailer for either failure.
 */
#include "coupling/kpc_prep_init.hpp"

namespace ut {

void kpc_prep_init(int control_unit, const LogUnits& log, const ProcessData& pd,
                   kcp_module_data::CouplingSetup& kcp, kpc_module_output::OutputSchedule& out,
                   int& ierr) {
    ierr = 0;
    kcp_module_data::inputdata(log, control_unit, pd, kcp, ierr);
    if (ierr == 0) {
        kpc_module_output::inputdata(control_unit, log, out, ierr);
    }
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "kpc_prep_init");
    }
}

} // namespace ut
