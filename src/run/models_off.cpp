/*
 * Refuses the nonlinear and mkc k-epsilon corrections: each check clears ierr, and a switch at 1
 * or more writes the error block through refuse_model, which sets ierr = 1.
 */
#include "run/models_off.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"

#include <string>

namespace ut::models_off {

void refuse_model(int iunmsg, std::string_view what, std::string_view routine, int& ierr) {
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, what);
    trail(ierr, iunmsg, routine);
}

void refuse_nonlinear_model(const nlk_module_data::NlkData& nlk, int iunmsg, int& ierr) {
    // Cleared first, so a switch of 0 or below leaves ierr at 0.
    ierr = 0;
    if (nlk.NLKMDL >= 1) {
        // The line names the value read, e.g. "NLKMDL=2".
        refuse_model(iunmsg,
                     "nonlinear k-eps. model is not available : NONLNRKE NLKMDL=" +
                         std::to_string(nlk.NLKMDL),
                     "nlk_prep_init", ierr);
    }
}

void refuse_mkc_model(const mkc_module_data::MkcData& mkc, int iunmsg, int& ierr) {
    ierr = 0;
    if (mkc.MKCMDL >= 1) {
        refuse_model(iunmsg,
                     "mkc model is not available : MKCMODEL MKCMDL=" + std::to_string(mkc.MKCMDL),
                     "mkc_prep_init", ierr);
    }
}

} // namespace ut::models_off
