/*
 * Reads the surface model's namelist groups and data files into SurfaceModel in a fixed order,
 * derives the layer, radiation and leaf-layer data, and starts the timer; every step is skipped
 * once ierr is nonzero. tsrf_prep_buildings is the building branch of that set-up. For
 * month-by-month runs, tsrf_prep_monthly reloads the month's inputs when the calendar month
 * changes, and tsrf_reopen_outfiles opens the month's output files and clears the OutFiles header
 * flags so each new file starts with its header. tsrf_check_outfiles checks ahead of the steps
 * that the files of every month the run reaches can be made. The filnam fields month_loaded and
 * month_written hold the month of the inputs and of the outputs in force.
 */
#include "surface/driver/tsrf_prep_init.hpp"

#include "canopy/trees/jmk3_module_treedat.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/physics/tsrf_set_rdata.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ut {

// Returns at the first nonzero ierr without a trail line of its own; the caller's failed() adds
// "(tsrf_prep_init)".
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
    // Reads the same RmHeat unit as read_rmheat, so it must follow it.
    tsrf_module_aircon::read_aircon(iunmsg, u.rmheat, m.aircon, ierr);
    if (ierr != 0) {
        return;
    }
    // Needs the building IDs that read_bldng has just filled.
    tsrf_module_lyrstrct::lyrstrct_set_bldng(iunmsg, m.data.DZW, m.patch, m.mat, b.nbld,
                                             b.BldID.cview(), m.lyr, ierr);
    if (ierr != 0) {
        return;
    }
    // Only possible once the RmHeat keys are read: each building's room key is looked up among
    // rmh_key.
    tsrf_module_bldng::check_bldcd(iunmsg, m.rmheat.rmh_nkey, m.rmheat.rmh_key.cview(), "RmHeat", b,
                                   ierr);
    if (ierr != 0) {
        return;
    }
    // Has no ierr; it copies the buildings' HTRNS into ptch_hback by patch type.
    tsrf_module_bldng::bldng_set_patch_htrns(m.patch.npatch, m.patch.type.cview(), b.HTRNS,
                                             m.data.ptch_hback.view());
    // Sized by mbld, known only after read_bldng.
    tsrf_module_aircon::allocdata01(iunmsg, b.mbld, m.aircon, ierr);
    if (ierr != 0) {
        return;
    }
    // Buildings only: the second table is left empty ({} and a count of 0).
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
    // Every step below tests ierr through this, so the first failure leaves one trail line for
    // this routine and skips all later steps.
    auto failed = [&] {
        if (ierr != 0) {
            trail(ierr, iunmsg, "tsrf_prep_init");
            return true;
        }
        return false;
    };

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
    // Relies on LCBLD, which read_nmlst_bldng has set above, so the TSRF_BLDNG group must come
    // first.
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

    // Uses NDIV from the TSRF_JUMOKU group and the grid offsets read at the start, so both groups
    // precede it.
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
    // Needs the patches and the materials of the two reads just above.
    tsrf_module_lyrstrct::lyrstrct_set_land(iunmsg, m.data.DZG, m.data.ZLG, m.patch, m.mat, m.lyr,
                                            ierr);
    if (failed()) {
        return;
    }
    const int mpatch = m.patch.mpatch;
    // Sized by mpatch, which the Patch file has set.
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
    // Taken after the buildings have added their layers, so mzg covers land and building layers
    // alike.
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
        // Fills wsky, which tsrf_set_rdata then reads; the two cannot swap.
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
    tsrf_module_wtrtmp::report_water_without_data(iunlog, m.wtrtmp, io().at(u.wtrtmp).name(),
                                                  m.patch);
    // With simple leaf layers the LAD file is read; otherwise both LCRADL and LCRADS must be at
    // least 1.
    if (m.data.LTRSMPL) {
        d::read_lai_simpl(iunmsg, u.lad_simple, mx, my, m.patch.npatch,
                          m.patch.ptch_ijk_loc.cview(), m.patch.type.cview(), ctx.pd, m.grd, m.data,
                          ierr);
        if (failed()) {
            return;
        }
    } else if (m.raddat.LCRADL < 1 || m.raddat.LCRADS < 1) {
        // Without simple leaf layers the trees take their radiation from both exchanges. The
        // run log names the switches that leave one off before the stop.
        write_where(iunmsg, m.raddat.group_where, "LCRADL,LCRADS =", m.raddat.LCRADL,
                    m.raddat.LCRADS,
                    ": without the simple leaf layers (LTRSMPL of TSRF_DATA) both "
                    "exchanges must be on");
        list_write(unit_stdout, "### program error -1- (tsrf_prep_init)");
        stop_plain();
    }
    // Reached only when every step succeeded; each failure returns before it.
    tsrf_module_timer::timer_start(m.timer);
}

namespace {

namespace fnm = kkk_module_filnam;

// Opens the month's file of position n on its unit to be read, and logs it.
bool open_month_input(const TsrfContext& ctx, const SurfaceModel& m, int n, int month) {
    std::string name;
    if (!fnm::filnam_open_named(ctx.log.iunmsg, m.filnam, n, month, 0, true, name)) {
        return false;
    }
    list_write(ctx.log.iunlog, "%%% open file=", name);
    return true;
}

// n must be a valid slot index; it is cast to size_t without a check.
int slot_unit(const SurfaceModel& m, int n) {
    return m.filnam.slot_unit[static_cast<std::size_t>(n)];
}

// Reads the input files of `month`; false after the report.
bool load_month(const TsrfContext& ctx, SurfaceModel& m, int month, int& ierr) {
    // Each file is opened before it is read; the first failure returns false and leaves the files
    // already read in force.
    const int iunmsg = ctx.log.iunmsg;
    if (!open_month_input(ctx, m, fnm::slot_srfprp, month)) {
        return false;
    }
    tsrf_module_srfprp::read_srfprp(iunmsg, slot_unit(m, fnm::slot_srfprp), m.srfprp, ierr);
    if (ierr != 0) {
        return false;
    }
    // The month's TreeData file lists the same trees in the same order; the canopy takes its
    // leaf-area densities.
    if (m.jmk.CALJMK) {
        if (!open_month_input(ctx, m, fnm::slot_lad_simple, month)) {
            return false;
        }
        jmk3_module_treedat::read_treedat(m.trees.treedat, m.jmk, m.patch, iunmsg,
                                          slot_unit(m, fnm::slot_lad_simple), ierr);
        if (ierr != 0) {
            return false;
        }
        jmk3_module_treedat::set_treedata(m.trees.treedat, m.jmk);
    }
    if (m.bldng.LCBLD > 0) {
        if (!open_month_input(ctx, m, fnm::slot_building, month)) {
            return false;
        }
        tsrf_module_bldng::read_bldng(iunmsg, slot_unit(m, fnm::slot_building), m.patch, m.bldng,
                                      ierr);
        if (ierr != 0) {
            return false;
        }
        if (!open_month_input(ctx, m, fnm::slot_rmheat, month)) {
            return false;
        }
        // RmHeat is only opened here; the resets make the room conditions and the air-conditioning
        // schedule start again from the new file.
        tsrf_module_rmheat::rmheat_reset(m.rmheat);
        tsrf_module_aircon::aircon_reset(m.aircon);
    }
    if (!open_month_input(ctx, m, fnm::slot_wtrtmp, month)) {
        return false;
    }
    // Like RmHeat, WaterTemp is only opened; its series restarts from the new file.
    tsrf_module_wtrtmp::wtrtmp_reset(m.wtrtmp);
    tsrf_module_phydat::phydat_set_ppa_month(m.phydat, month);
    return true;
}

} // namespace

void tsrf_prep_monthly(const TsrfContext& ctx, SurfaceModel& m, double time, int& ierr) {
    ierr = 0;
    auto& fn = m.filnam;
    if (fn.lmonthly == 0) {
        return;
    }
    int first = fn.MONTHS[0];
    int last = fn.MONTHS[1];
    // The first call (month_loaded still -999) loads the whole range MONTHS[0]..MONTHS[1] in turn,
    // so the last month stays in force.
    if (fn.month_loaded != -999) {
        // The second element of the date is the month; lround turns the real into an integer.
        const int month =
            static_cast<int>(std::lround(tsrf_module_calendar::sec2date(m.cal, time)(2)));
        if (month == fn.month_loaded) {
            return;
        }
        // If the month lies in the range, first = last = month; if not, first > last and nothing
        // is read. Example: MONTHS 4..9 and month 11 give first 11, last 9, so month 9's data
        // stay.
        first = std::max(month, fn.MONTHS[0]);
        last = std::min(month, fn.MONTHS[1]);
    }
    for (int k = first; k <= last; ++k) {
        if (!load_month(ctx, m, k, ierr)) {
            ierr = 1;
            list_write(ctx.log.iunmsg, "(tsrf_prep_monthly)");
            return;
        }
    }
    // Called only when a month was read, so an out-of-range month leaves the record of the loaded
    // month unchanged.
    if (first <= last) {
        fnm::filnam_set_flag(fn, last);
    }
}

void tsrf_reopen_outfiles(const TsrfContext& ctx, SurfaceModel& m, double time, int& ierr) {
    ierr = 0;
    auto& fn = m.filnam;
    if (m.io.out_scheme != 2 || fn.lmonthly == 0) {
        return;
    }
    int month = 0;
    int first_instant = 0;
    tsrf_module_calendar::calendar_sec2month(m.cal, time, month, first_instant);
    // Files of the same month stay open; only a change of month reopens them.
    if (month == fn.month_written) {
        return;
    }
    fn.month_written = month;
    for (const int n : fnm::month_switched_slots) {
        std::string name;
        // Stops at the first slot that cannot be opened; the slots before it are already switched.
        if (!fnm::filnam_open_named(ctx.log.iunmsg, fn, n, month, 0, false, name)) {
            ierr = 1;
            list_write(ctx.log.iunmsg, "(tsrf_reopen_outfiles)");
            return;
        }
    }
    // The flow run's readers skip the first line of these files: a new month's file starts
    // with its header, never with a row.
    restart_headers(m.out);
}

namespace {

// The months to which the ends of `steps` steps of `dt` from `time` count (calendar_sec2month),
// in their order. A step is at most a day and a month is longer: the months of the steps' ends
// are those of one time a day from the first end on, and of the last end; a year of days holds
// all twelve.
std::vector<int> months_of_step_ends(tsrf_module_calendar::Calendar& cal, double time, double dt,
                                     long long steps) {
    // Returns an empty list for no steps.
    std::vector<int> months;
    if (steps < 1) {
        return months;
    }
    const auto add = [&](double t) {
        int month = 0;
        int first_instant = 0;
        tsrf_module_calendar::calendar_sec2month(cal, t, month, first_instant);
        // Each month is kept once, in the order it is first met.
        if (std::ranges::find(months, month) == months.end()) {
            months.push_back(month);
        }
    };
    // Example: time 0, dt 3600, 48 steps: last = 172800; the loop tests t = 3600 and 90000 (176400
    // is past last), then last itself, so three times are looked up.
    const double last = time + static_cast<double>(steps) * dt;
    // Stops early once all twelve months are found.
    for (double t = time + dt; t < last && months.size() < 12; t += 86400.0) {
        add(t);
    }
    add(last);
    return months;
}

} // namespace

void tsrf_check_outfiles(const TsrfContext& ctx, SurfaceModel& m, double time, int iters, int itere,
                         int& ierr) {
    ierr = 0;
    if (m.io.out_scheme != 2 || m.filnam.lmonthly == 0) {
        return;
    }
    // Counted in long long so the subtraction cannot overflow int; itere < iters gives at most 0
    // steps and no months.
    const long long steps = static_cast<long long>(itere) - iters + 1;
    const std::vector<int> months = months_of_step_ends(m.cal, time, m.ctl.dt, steps);
    if (!month_outputs_are_their_own(ctx.log.iunmsg, m.filnam, months)) {
        // trail records the routine's name and sets ierr.
        return trail(ierr, ctx.log.iunmsg, "tsrf_check_outfiles");
    }
}

} // namespace ut
