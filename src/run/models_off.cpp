#include "run/models_off.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"
#include "run/support/k3d_nml_errmsg0.hpp"

#include <string>

namespace ut::models_off {

void refuse_model(int iunmsg, std::string_view what, std::string_view routine, int& ierr) {
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, what);
    trail(ierr, iunmsg, routine);
}

void refuse_radiosity_step(const rad_module_data::RadData& rad, int iunmsg, int& ierr) {
    ierr = 0;
    if (rad.nfc >= 1) {
        refuse_model(iunmsg,
                     "radiosity surface-temperature step is not available : RADIATION NFC=" +
                         std::to_string(rad.nfc),
                     "rad_prep_init", ierr);
    }
}

void sld_prep_init(int control_unit, const LogUnits& log, int& ierr) {
    ierr = 0;
    bool calsld = false;
    double tmp = 0.0;
    double rho = 0.0;
    double cp = 0.0;
    double rmd = 0.0;
    Namelist solid("SOLID");
    solid.item("CALSLD", calsld).item("TMP", tmp).item("RHO", rho).item("CP", cp).item("RMD", rmd);
    const int status = read_group(solid, control_unit, log.iunlog);
    if (status < 0) {
        return; // no group: the model stays off
    }
    k3d_nml_errmsg0(log.iunmsg, status, "solid", ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "sld_prep_init");
    }
    if (calsld) {
        refuse_model(log.iunmsg, "solid conduction model is not available : SOLID CALSLD=T",
                     "sld_prep_init", ierr);
    }
}

void refuse_term_budget(const h18_module_eachtrm::TermBudget& tb, int iunmsg, int& ierr) {
    ierr = 0;
    if (tb.eachtrm_on) {
        refuse_model(iunmsg, "term-budget output is not available : namelist EACHTRM",
                     "h18_eachtrm_cnstrctr", ierr);
    }
}

void refuse_nonlinear_model(const nlk_module_data::NlkData& nlk, int iunmsg, int& ierr) {
    ierr = 0;
    if (nlk.NLKMDL >= 1) {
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
