// The hooks through which the flow run calls the water mist, at fixed points of its input
// phase and of every time step.
#include "run/k3d_main01.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"
#include "mist/mst_io_restart.hpp"
#include "mist/tsrf_set_mist.hpp"

#include <array>

namespace ut {

namespace {

void hook_failed(int iunmsg, const char* hook, int& ierr) {
    list_write(iunmsg, "(k3d_main01)", hook);
    ierr = 1;
}

MstGeometry mist_geometry(const RunContext& ctx, const FlowRunState& st) {
    return {st.fv, st.slits, st.bnd.bcdom, ctx.proc, st.indcmm};
}

// The air pressure of the droplets is the one the equation of state uses: the pressure field
// where it holds the pressure itself (idrdp = 2); otherwise the field holds only the deviation
// from the reference pressure (0 at a uniform start), which would give the droplets a
// saturation humidity and a vapour diffusivity of no air at all, and they see the reference
// pressure in every cell.
MstAirPressure mist_air_pressure(const FlowRunState& st) {
    if (st.exner.idrdp == 2) {
        return MstAirPressure::field(st.f.pr.cview());
    }
    return MstAirPressure::uniform(st.run.ppref);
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
        mst_io_restart(0, log.iunmsg, iters, 0.0, blk,
                       {{f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview()}}, ctx.fio, ctx.fnames,
                       st.mst.data, ierr);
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
    const std::array<double, 3> gravity{st.rc.gx, st.rc.gy, st.rc.gz};
    const MstAirPressure pressure = mist_air_pressure(st);
    acpuct(ctx.cpu, "mist", "start", 0);
    mst_admin(blk, ns, st.run.dt, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(),
              f.t.cview(), f.ys.cview(), pressure, f.ru.cview(), f.rv.cview(), f.rw.cview(),
              f.amu.cview(), f.alam.cview(), gravity, mist_geometry(ctx, st), ctx.main.log, st.mst,
              ierr);
    if (ierr != 0) {
        return hook_failed(ctx.main.log.iunmsg, "(mst_cntrl02a)", ierr);
    }
    acpuct(ctx.cpu, "mist", "end", 0);
    // The flow run holds no surface patches: their evaporation adds nothing.
    const MstPatchTable no_patches{};
    tsrf_set_mist(1, blk, st.run.dt, no_patches, st.mst);
}

void mst_hook_heat(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns) {
    if (!st.mst.data.mst_on) {
        return;
    }
    FlowFields& f = st.f;
    mst_intrct_ty(blk, ns, st.run.dt, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                  f.iobs.cview(), f.r.cview(), f.acps.cview(), f.t.view(), f.ys.view(),
                  mist_geometry(ctx, st), st.mst.exch);
}

// A step without a mist step (the temperature off) has no momentum exchange: nothing is added.
void mst_hook_mom(const RunContext& ctx, FlowRunState& st, BlockExtents blk) {
    if (!st.mst.data.mst_on) {
        return;
    }
    FlowFields& f = st.f;
    mst_intrct_uvw(blk, st.run.dt, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(),
                   f.ru.view(), f.rv.view(), f.rw.view(), mist_geometry(ctx, st), st.mst.exch);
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
        const FlowFields& f = st.f;
        mst_io_restart(1, ctx.main.log.iunmsg, run.iter, run.time, blk,
                       {{f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview()}}, ctx.fio, ctx.fnames,
                       st.mst.data, ierr);
        if (ierr != 0) {
            hook_failed(ctx.main.log.iunmsg, "(mst_cntrl03)", ierr);
        }
    }
}

} // namespace ut
