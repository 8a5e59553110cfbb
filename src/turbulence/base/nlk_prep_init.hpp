// Start-up of the nonlinear k-epsilon model in the input phase of the flow run.
#pragma once

#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "turbulence/base/nlk_module_data.hpp"

namespace ut {

// Creates the model's fields over the extended grid and reads its switch (group NONLNRKE)
// from the control-data unit `iun`, echoing on the run log; on failure writes
// "(nlk_prep_init)" to the message unit and returns ierr = 1.
void nlk_prep_init(int iun, BlockExtents blk, const LogUnits& log, nlk_module_data::NlkData& nlk,
                   int& ierr);

} // namespace ut
