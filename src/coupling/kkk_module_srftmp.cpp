/*
 * Rereads the hourly surface data of the unsteady mode once per whole hour of the cycle: the
 * truncated hour is compared with the one loaded last, kept in SrftmpData, and only a change calls
 * kpc_read_surftemp2 to replace fv.tdrg.
 */
#include "coupling/kkk_module_srftmp.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "coupling/input/kpc_read_files.hpp"

#include <cmath>

namespace ut::kkk_module_srftmp {

void srftmp_update(int iunmsg, int iun, BlockExtents blk, double time, int& ierr,
                   View<const int, 3> iobs, const SrftmpContext& ctx, k3d_module_fv::FvData& fv,
                   SrftmpData& data) {
    // Truncation goes toward zero, so an hour of the cycle of -0.5 gives 0; only hours of -1 or
    // less are negative.
    const int hw = static_cast<int>(std::trunc(kkk_module_unstdy::hour_of_cycle(ctx.unstdy, time)));
    if (hw == data.ihour_srf) {
        return;
    }
    data.ihour_srf = hw;
    if (hw < 0) {
        list_write(unit_stdout, "### program error -1- (kkk_module_srftmp)");
        stop_plain();
    }
    // The hour's swlr columns are weights of the distribution only.
    Array<double, 4> swlr_hour(blk.extended_box(3), 0.0);
    kpc_read_surftemp2(iunmsg, iun, blk, hw, ctx.unstdy.cyclehr, fv.tdrg.view(), swlr_hour.view(),
                       ierr, iobs, fv.igrp.cview(), fv.gmc.cview(), fv.gmx0.cview(),
                       fv.gmy0.cview(), ctx.kcp, ctx.pd, ctx.bcdom, ctx.indcmm);
    if (ierr != 0) {
        return kkk_module_unstdy::module_trail(ierr, iunmsg, "(kkk_module_srftmp)(srftmp_update)");
    }
}

} // namespace ut::kkk_module_srftmp
