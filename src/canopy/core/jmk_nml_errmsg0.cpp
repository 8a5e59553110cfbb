/*
 * Passes a namelist read status to the shared reporter under this routine's name.
 */
#include "canopy/core/jmk_nml_errmsg0.hpp"

#include "common/messages.hpp"

namespace ut {

void jmk_nml_errmsg0(int unit, int iostat, std::string_view name, int& ierr) {
    report_read_status(unit, iostat, name, "jmk_nml_errmsg0", ierr);
}

} // namespace ut
