/*
 * Reads the canopy switch CALJMK from the JMK_DATA group of the control file, leaving it unchanged
 * when the group is absent.
 */
#include "canopy/jmk_module_data.hpp"

#include "canopy/jmk_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

namespace ut::jmk_module_data {

void inputdata(JmkData& jmk, int ctl_unit, int echo_unit, int msg_unit, int& ierr) {
    ierr = 0;
    Namelist nml("JMK_DATA");
    nml.item("CALJMK", jmk.CALJMK);
    const int status = read_group(nml, ctl_unit, echo_unit);
    if (status < 0) {
        return; // no group: the canopy stays as it is
    }
    // A status of 0 or above is reported here, and any nonzero ierr that comes back is made 1
    // after the trailer.
    jmk_nml_errmsg0(msg_unit, status, "jmk_data", ierr);
    if (ierr != 0) {
        list_write(msg_unit, "(jmk_module_data)(inputdata)");
        ierr = 1;
    }
}

} // namespace ut::jmk_module_data
