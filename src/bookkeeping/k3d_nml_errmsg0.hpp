// The flow run's reporter of a failed namelist or free-format read.
#pragma once

#include <string_view>

namespace ut {

// Nothing for status 0 (ierr = 0); otherwise the read-error or end-of-file report naming the
// group and the status, ending with "(k3d_nml_errmsg0)", and ierr = 1.
void k3d_nml_errmsg0(int unit, int status, std::string_view name, int& ierr);

} // namespace ut
