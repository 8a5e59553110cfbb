// The models that this build of the flow run does not contain yet (the nonlinear and "mkc"
// corrections of the k-epsilon model). A case that switches one of them on is refused at
// input with "### error : data error", a line naming the model and its switch, and the failure
// chain from the set-up step where the switch is met; a run never leaves a model out
// silently. Each model replaces its part here when it is built.
#pragma once

#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/base/nlk_module_data.hpp"

#include <string_view>

namespace ut::models_off {

// Writes "### error : data error", the line `what` and the trailer "(routine)" to the message
// unit and sets ierr = 1.
void refuse_model(int iunmsg, std::string_view what, std::string_view routine, int& ierr);

// The nonlinear k-epsilon model (NLKMDL of group NONLNRKE at 1 or more) and the "mkc"
// correction (MKCMDL of group MKCMODEL at 1 or more): refused after their groups are read.
// Trailers "(nlk_prep_init)" and "(mkc_prep_init)".
void refuse_nonlinear_model(const nlk_module_data::NlkData& nlk, int iunmsg, int& ierr);
void refuse_mkc_model(const mkc_module_data::MkcData& mkc, int iunmsg, int& ierr);

} // namespace ut::models_off
