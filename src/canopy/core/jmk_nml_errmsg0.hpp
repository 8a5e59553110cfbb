// The canopy's reporter of a failed namelist read (also used by the term-budget set-up).
#pragma once

#include <string_view>

namespace ut {

// Nothing for iostat 0 (ierr = 0); otherwise the read-error or end-of-file report naming the
// group and the status, ending with "(jmk_nml_errmsg0)", and ierr = 1.
void jmk_nml_errmsg0(int unit, int iostat, std::string_view name, int& ierr);

} // namespace ut
