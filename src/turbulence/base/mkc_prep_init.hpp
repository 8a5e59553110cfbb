// Start-up of the MKC correction model in the input phase of the flow run.
#pragma once

#include "common/messages.hpp"
#include "turbulence/base/mkc_module_data.hpp"

namespace ut {

// Reads the model switch (group MKCMODEL) from the control-data unit `iun`, echoing on the
// run log; on failure writes "(mkc_prep_init)" to the message unit and returns ierr = 1.
void mkc_prep_init(int iun, const LogUnits& log, mkc_module_data::MkcData& mkc, int& ierr);

} // namespace ut
