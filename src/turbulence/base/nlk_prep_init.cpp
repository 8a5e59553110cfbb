/*
 * Start-up wrapper that creates the nonlinear k-epsilon fields and reads their switch, adding its
 * own name to any error trail.
 */
#include "turbulence/base/nlk_prep_init.hpp"
#include "common/block_extents.hpp"

namespace ut {

void nlk_prep_init(int iun, BlockExtents blk, const LogUnits& log, nlk_module_data::NlkData& nlk,
                   int& ierr) {
    ierr = 0;
    nlk_module_data::inputdata(iun, log.iunlog, log.iunmsg, blk, nlk, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "nlk_prep_init");
    }
}

} // namespace ut
