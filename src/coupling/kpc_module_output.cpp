/*
 * Reads the CFD_OUTPUT group into an OutputSchedule and checks it. Both failure paths end through
 * fail, so the message trail names this reader once.
 */
#include "coupling/kpc_module_output.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

namespace ut::kpc_module_output {

namespace {

// Shared trailer of both failure paths: it writes the chain entry and sets ierr = 1.
void fail(int unit, int& ierr) {
    list_write(unit, "(kpc_module_output)(inputdata)");
    ierr = 1;
}

} // namespace

void inputdata(int control_unit, const LogUnits& log, OutputSchedule& out, int& ierr) {
    ierr = 0;
    Namelist nml("CFD_OUTPUT");
    nml.item("OUT_BINARY", out.out_binary)
        .item("CYCLE", out.cycle)
        .item("OUT_START", out.out_start)
        .item("OUT_INTRVL", out.out_intrvl);
    const int status = read_group(nml, control_unit, log.iunlog);
    // A negative status is the absent-group case; returning before k3d_nml_errmsg0 keeps ierr at
    // 0.
    if (status < 0) {
        return;
    }
    // The value checks below run only when this call leaves ierr at 0.
    k3d_nml_errmsg0(log.iunmsg, status, "cfd_output", ierr);
    if (ierr != 0) {
        return fail(log.iunmsg, ierr);
    }
    // Both values are checked, so that one run reports every bad one.
    bool bad = false;
    if (out.cycle < 1) {
        write_where(log.iunmsg, nml.where(), "CYCLE =", out.cycle);
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "cycle =", out.cycle);
        list_write(log.iunmsg, "it must be > 0");
        bad = true;
    }
    if (out.out_intrvl < 1) {
        write_where(log.iunmsg, nml.where(), "OUT_INTRVL =", out.out_intrvl);
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "out_intrvl =", out.out_intrvl);
        list_write(log.iunmsg, "it must be > 0");
        bad = true;
    }
    if (bad) {
        fail(log.iunmsg, ierr);
    }
}

} // namespace ut::kpc_module_output
