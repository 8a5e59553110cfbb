// State of the nonlinear k-epsilon model: its switch and the two per-cell fields that the eddy
// viscosity, the shear production and the viscous term of momentum read in every step.
//
// The fields exist for the whole run with neutral values (fnlk = 1.0, snlk = 0.0) while the
// model is off, so their readers need not test the switch.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::nlk_module_data {

struct NlkData {
    // Model switch (key NLKMDL of group NONLNRKE): 0 off, 1 the quadratic stress model (2, a
    // model without a stress of its own, is refused at input).
    int NLKMDL = 0;
    // Nonlinear Reynolds stress per unit mass [m^2/s^2] over the extended grid x 6 components,
    // the lower triangle column by column: T11, T21, T31, T22, T32, T33.
    Array<double, 4> snlk;
    // Factor on the eddy viscosity over the extended grid, 0..1 with the model.
    Array<double, 3> fnlk;
};

// Creates snlk (0.0) and fnlk (1.0) over the extended grid and reads group NONLNRKE (key
// NLKMDL) from the control-data unit `iun` after a rewind. An absent group leaves the model
// off and echoes nothing; otherwise the group is echoed on `iunlog`. A faulty group (reported
// by the namelist error reporter), an NLKMDL outside 0..2 ("it must be >= 0 & <=2"), NLKMDL = 2
// ("model 2 computes no stress : it must be 0 or 1") or a failed allocation is reported on
// `iunmsg`, ending with "(nlk_module_data)(inputdata)", and gives ierr = 1.
void inputdata(int iun, int iunlog, int iunmsg, BlockExtents blk, NlkData& nlk, int& ierr);

} // namespace ut::nlk_module_data
