/*
 * Checks the canopy switch CALJMK in each entry point and, with the canopy off, leaves its outputs
 * alone, except that jmk3_sundir clears SunTrn. With the canopy on, jmk3_prep_init, jmk3_sundir
 * and jmk3_difrad report through refuse_canopy and return ierr = 1, leaving the reaction to the
 * caller. jmk3_set_srftmp and jmk_sun_incidence_limit have no error argument, so they stop the run
 * instead.
 */
#include "surface/physics/jmk3_module_trcnpy.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

namespace ut::jmk3_module_trcnpy {

namespace {

// Writes the shared four-line report and sets ierr to 1.
void refuse_canopy(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, "caljmk =", true);
    list_write(iunmsg, "the tree canopy is not available in this build");
    list_write(iunmsg, "(jmk3_module_trcnpy)", routine);
    ierr = 1;
}

} // namespace

void jmk3_prep_init(jmk_module_data::JmkData& jmk, int ctl_unit, int iunlog, int iunmsg,
                    int /*treedat_unit*/, const StepGrid& /*grid*/, int& ierr) {
    ierr = 0;
    jmk_module_data::inputdata(jmk, ctl_unit, iunlog, iunmsg, ierr);
    // A failed read returns with inputdata's ierr before CALJMK is tested.
    if (ierr != 0) {
        list_write(iunmsg, "(jmk3_module_trcnpy)", "(jmk3_prep_init)");
        return;
    }
    if (jmk.CALJMK) {
        refuse_canopy(iunmsg, "(jmk3_prep_init)", ierr);
    }
}

void jmk3_set_srftmp(const jmk_module_data::JmkData& jmk, int /*mpatch*/, int /*npatch*/,
                     int /*mzg*/, View<double, 2> /*tsrf_tlyr*/) {
    // Having no ierr, this entry stops the run outright when the canopy is on.
    if (jmk.CALJMK) {
        list_write(unit_stdout, "### program error -1- (jmk3_module_trcnpy)(jmk3_set_srftmp)");
        stop_plain();
    }
}

void jmk3_sundir(const jmk_module_data::JmkData& jmk, int iunmsg, const StepGrid& /*grid*/,
                 const std::array<double, 3>& /*sun_vec*/, int mpatch,
                 View<const double, 1> /*sun_frac*/, View<const double, 1> /*shaded_direct*/,
                 View<double, 1> /*rad_dir*/, View<double, 1> SunTrn, int& ierr) {
    ierr = 0;
    // SunTrn is cleared before the switch test, so it reads zero even when the call is refused.
    for (int m = 1; m <= mpatch; ++m) {
        SunTrn(m) = 0.0;
    }
    if (jmk.CALJMK) {
        refuse_canopy(iunmsg, "(jmk3_sundir)", ierr);
    }
}

void jmk_sun_incidence_limit(const jmk_module_data::JmkData& jmk, int /*npatch*/,
                             const std::array<double, 3>& /*sun_vec*/, double /*direct_normal*/,
                             View<const double, 2> /*ptch_nvec*/, View<double, 1> /*SunTrn*/) {
    if (jmk.CALJMK) {
        list_write(unit_stdout,
                   "### program error -1- (jmk3_module_trcnpy)(jmk_sun_incidence_limit)");
        stop_plain();
    }
}

void jmk3_difrad(const jmk_module_data::JmkData& jmk, int iunmsg, View<const double, 1> /*rad_sw*/,
                 View<const double, 1> /*rad_lw*/, View<double, 1> /*lw_radiosity*/,
                 View<double, 1> /*sw_radiosity*/, int& ierr) {
    // Reset first so the canopy-off path always returns 0.
    ierr = 0;
    if (jmk.CALJMK) {
        refuse_canopy(iunmsg, "(jmk3_difrad)", ierr);
    }
}

} // namespace ut::jmk3_module_trcnpy
