#include "surface/driver/tsrf_prep_init.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/physics/tsrf_set_rdata.hpp"

namespace ut {

void tsrf_prep_buildings(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int& ierr) {
    const int iunmsg = ctx.log.iunmsg;
    auto& b = m.bldng;
    tsrf_module_bldng::read_bldng(iunmsg, u.building, m.patch, b, ierr);
    if (ierr != 0) {
        return;
    }
    tsrf_module_rmheat::read_rmheat(iunmsg, u.rmheat, m.rmheat, ierr);
    if (ierr != 0) {
        return;
    }
    tsrf_module_aircon::read_aircon(iunmsg, u.rmheat, m.aircon, ierr);
    if (ierr != 0) {
        return;
    }
    tsrf_module_lyrstrct::lyrstrct_set_bldng(iunmsg, m.data.DZW, m.patch, m.mat, b.nbld,
                                             b.BldID.cview(), m.lyr, ierr);
    if (ierr != 0) {
        return;
    }
    tsrf_module_bldng::check_bldcd(iunmsg, m.rmheat.rmh_nkey, m.rmheat.rmh_key.cview(), "RmHeat", b,
                                   ierr);
    if (ierr != 0) {
        return;
    }
    tsrf_module_bldng::bldng_set_patch_htrns(m.patch.npatch, m.patch.type.cview(), b.HTRNS,
                                             m.data.ptch_hback.view());
    tsrf_module_aircon::allocdata01(iunmsg, b.mbld, m.aircon, ierr);
    if (ierr != 0) {
        return;
    }
    const tsrf_module_bldcmm::ObjectTables ids{b.BldID.cview(), b.nbld, {}, 0};
    tsrf_module_bldcmm::bldcmm_set_list(iunmsg, tsrf_module_bldcmm::kind_building, m.patch, ids,
                                        ctx.pd, m.gthr, m.bldcmm, ierr);
}

void tsrf_prep_init(TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my, int mz,
                    int& ierr) {
    ierr = 0;
    const int ctl = u.control;
    const int iunlog = ctx.log.iunlog;
    const int iunmsg = ctx.log.iunmsg;
    auto failed = [&] {
        if (ierr != 0) {
            trail(ierr, iunmsg, "tsrf_prep_init");
            return true;
        }
        return false;
    };

    // Month-by-month data need the monthly roll-over of inputs and outputs, which this build
    // does not have: refused before anything is read.
    if (m.filnam.lmonthly > 0) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "dir_name is given in the file-name list");
        list_write(iunmsg, "month-by-month data are not available in this build");
        ierr = 1;
        failed();
        return;
    }

    namespace d = tsrf_module_data;
    tsrf_module_grdindx::inputdata(ctl, iunlog, iunmsg, ctx.pd, m.grd, ierr);
    if (failed()) {
        return;
    }
    d::inputdata(ctl, iunlog, iunmsg, m.data, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_phydat::inputdata(ctl, iunlog, iunmsg, m.phydat, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_bldng::read_nmlst_bldng(ctl, iunlog, iunmsg, m.bldng, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_raddat::inputdata(ctl, iunlog, iunmsg, m.raddat, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_shade::inputdata(ctl, iunlog, iunmsg, m.filnam.lmonthly > 0, m.shade, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_weather::inputdata(ctl, iunlog, iunmsg, m.weather, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_rmheat::inputdata(ctl, iunlog, iunmsg, m.bldng.LCBLD > 0, m.rmheat, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_fixtmp::inputdata(ctl, iunlog, iunmsg, m.fixtmp, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_wtrtmp::inputdata(ctl, iunlog, iunmsg, m.wtrtmp, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_jumoku::inputdata(m.jumoku, ctl, iunlog, iunmsg, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_io::inputdata(ctl, iunlog, iunmsg, m.io, ierr);
    if (failed()) {
        return;
    }

    tsrf_module_patch::read_patch(iunmsg, u.patch, u.treepatch, mx, my, mz, ctx.pd, m.grd,
                                  m.jumoku.NDIV, m.patch, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_srfprp::read_srfprp(iunmsg, u.srfprp, m.srfprp, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_matprp::read_matprp(iunmsg, u.mateleprop, m.mat, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_lyrstrct::lyrstrct_set_land(iunmsg, m.data.DZG, m.data.ZLG, m.patch, m.mat, m.lyr,
                                            ierr);
    if (failed()) {
        return;
    }
    const int mpatch = m.patch.mpatch;
    d::allocdata01(iunmsg, mpatch, m.data, ierr);
    if (failed()) {
        return;
    }
    if (m.bldng.LCBLD > 0) {
        tsrf_prep_buildings(ctx, m, u, ierr);
        if (failed()) {
            return;
        }
    }
    int mzg = 0;
    tsrf_module_lyrstrct::lyrstrct_max_layers(m.lyr, mzg);
    d::allocdata02(iunmsg, mpatch, mzg, m.data, ierr);
    if (failed()) {
        return;
    }
    tsrf_set_gdata(iunmsg, m.patch, m.lyr, m.srfprp, m.data, ierr);
    if (failed()) {
        return;
    }
    tsrf_layer_conduct(iunlog, m.data);
    tsrf_layer_uvalue(m.data);

    if (tsrf_module_raddat::exchange_on(m.raddat)) {
        namespace r = tsrf_module_raddat;
        r::read_lf2fr(iunmsg, u.patch_index, m.patch, ctx.pd, m.raddat, ierr);
        if (failed()) {
            return;
        }
        r::read_pgidprd(iunmsg, u.pgidprd, m.raddat, ierr);
        if (failed()) {
            return;
        }
        r::read_viewfactor(iunmsg, u.form_factor, mpatch, m.patch.npatch, ctx.pd,
                           m.data.wsky.view(), m.raddat, ierr);
        if (failed()) {
            return;
        }
        r::allocdata01(iunmsg, mpatch, m.raddat, ierr);
        if (failed()) {
            return;
        }
        tsrf_set_rdata(iunlog, patch_comm(ctx, m), m.patch, m.raddat, m.data.wsky.view(), ierr);
        if (failed()) {
            return;
        }
    }
    tsrf_module_fixtmp::read_fixtmp(iunmsg, mpatch, m.fixtmp, ierr);
    if (failed()) {
        return;
    }
    tsrf_module_wtrtmp::read_wtrtmp(iunmsg, u.wtrtmp, m.wtrtmp, ierr);
    if (failed()) {
        return;
    }
    if (m.data.LTRSMPL) {
        d::read_lai_simpl(iunmsg, u.lad_simple, mx, my, m.patch.npatch,
                          m.patch.ptch_ijk_loc.cview(), m.patch.type.cview(), ctx.pd, m.grd, m.data,
                          ierr);
        if (failed()) {
            return;
        }
    } else if (m.raddat.LCRADL < 1 || m.raddat.LCRADS < 1) {
        // Without simple leaf layers the trees take their radiation from both exchanges.
        list_write(unit_stdout, "### program error -1- (tsrf_prep_init)");
        stop_plain();
    }
    tsrf_module_timer::timer_start(m.timer);
}

void tsrf_prep_monthly(SurfaceModel& m, double /*time*/, int& ierr) {
    ierr = 0;
    if (m.filnam.lmonthly == 0) {
        return;
    }
    // tsrf_prep_init refuses a run with month-by-month data before any step.
    list_write(unit_stdout, "### program error -1- (tsrf_prep_monthly)");
    stop_plain();
}

void tsrf_reopen_outfiles(SurfaceModel& m, double /*time*/) {
    if (m.io.out_scheme != 2 || m.filnam.lmonthly == 0) {
        return;
    }
    list_write(unit_stdout, "### program error -1- (tsrf_reopen_outfiles)");
    stop_plain();
}

} // namespace ut
