// The hooks through which the flow run calls the water mist, at fixed points of its input
// phase and of every time step.
#include "run/k3d_main01.hpp"

#include "common/listout.hpp"
#include "common/units.hpp"
#include "mist/mst_io_restart.hpp"

namespace ut {

namespace {

void hook_failed(int iunmsg, const char* hook, int& ierr) {
    list_write(iunmsg, "(k3d_main01)", hook);
    ierr = 1;
}

} // namespace

void mst_cntrl01(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int iters,
                 int& ierr) {
    ierr = 0;
    if (ctx.fnames.mstcntrl.empty()) {
        return;
    }
    const LogUnits& log = ctx.main.log;
    const FlowFields& f = st.f;
    const int unit = file_io::openFile(ctx.fio, ctx.fnames.mstcntrl, "txt", "read");
    mst_prep_init(unit, blk, ns, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), log, ctx.proc,
                  st.mst, ierr);
    // The control file is closed on every way out, a failed set-up included.
    io().close(unit);
    if (ierr == 0) {
        mst_io_restart(0, log.iunmsg, iters, 0.0, blk, ctx.fio, ctx.fnames, st.mst.data, ierr);
    }
    if (ierr != 0) {
        hook_failed(log.iunmsg, "(mst_cntrl01)", ierr);
    }
}

void mst_cntrl02a(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int& ierr) {
    ierr = 0;
    if (!st.mst.data.mst_on) {
        return;
    }
    const FlowFields& f = st.f;
    const MstGeometry geo{st.fv, st.bnd.bcdom, ctx.proc, st.indcmm};
    acpuct(ctx.cpu, "mist", "start", 0);
    mst_admin(blk, ns, st.run.dt, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(),
              f.t.cview(), f.ys.cview(), f.pr.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
              f.amu.cview(), f.alam.cview(), geo, ctx.main.log, st.mst, ierr);
    if (ierr != 0) {
        return hook_failed(ctx.main.log.iunmsg, "(mst_cntrl02a)", ierr);
    }
    acpuct(ctx.cpu, "mist", "end", 0);
}

// The tracking step does not give the air an exchange yet: there is nothing to add.
void mst_hook_heat(FlowRunState& st) {
    if (!st.mst.data.mst_on) {
        return;
    }
}

// Nothing to add while the mist step has left no momentum exchange, as in every step of a
// mist run with the temperature off, where no mist step runs.
void mst_hook_mom(FlowRunState& st) {
    if (!st.mst.data.mst_on) {
        return;
    }
}

void mst_cntrl03(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int& ierr) {
    ierr = 0;
    if (!st.mst.data.mst_on) {
        return;
    }
    const RunState& run = st.run;
    mst_module_io::mst_write_field(blk.mx, blk.my, blk.mz, st.kcp.nxf, st.kcp.nyf, run.iter,
                                   run.time, run.lstop, st.mst.data, ctx.fio, ctx.fnames,
                                   st.mst.out);
    if (run.lstop) {
        mst_io_restart(1, ctx.main.log.iunmsg, run.iter, run.time, blk, ctx.fio, ctx.fnames,
                       st.mst.data, ierr);
        if (ierr != 0) {
            hook_failed(ctx.main.log.iunmsg, "(mst_cntrl03)", ierr);
        }
    }
}

} // namespace ut
