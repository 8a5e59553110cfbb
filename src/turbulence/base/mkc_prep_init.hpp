// Start-up of the MKC correction model in the input phase of the flow run.
#pragma once

#include "common/messages.hpp"
#include "control/run_control.hpp"
#include "turbulence/base/mkc_module_data.hpp"

namespace ut {

// Reads the model switch (group MKCMODEL) from the control-data unit `iun`, echoing on the
// run log; on failure writes "(mkc_prep_init)" to the message unit and returns ierr = 1.
void mkc_prep_init(int iun, const LogUnits& log, mkc_module_data::MkcData& mkc, int& ierr);

// With the model on, its factors must be made and taken in every step: the k-epsilon model
// makes them (lturb = 1), the temperature step with its diffusion (ltemp > 0, ldift > 0) takes
// fbt and the viscous term of momentum (lvisc > 0) takes fbv. Any other combination is refused
// here, before the run starts: "### error : data error", a line naming the switches and their
// values, "(mkc_prep_init)", ierr = 1.
void mkc_check_switches(const mkc_module_data::MkcData& mkc, const RunControl& rc, int iunmsg,
                        int& ierr);

} // namespace ut
