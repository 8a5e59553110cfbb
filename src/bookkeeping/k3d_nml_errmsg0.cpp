/*
 * Forwards the read status to the shared reporter, passing this routine's name for the report.
 */
#include "bookkeeping/k3d_nml_errmsg0.hpp"

#include "common/messages.hpp"

namespace ut {

void k3d_nml_errmsg0(int unit, int status, std::string_view name, int& ierr) {
    report_read_status(unit, status, name, "k3d_nml_errmsg0", ierr);
}

} // namespace ut
