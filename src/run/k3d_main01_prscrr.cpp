// The pressure-correction step of the flow run.
#include "common/block_extents.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "pressure/k3d_clslvp.hpp"
#include "run/k3d_main01.hpp"
#include "transport/k3d_cldiv.hpp"

#include <algorithm>

namespace ut {

// Sizes the work storage once, before any pressure step, because k3d_main01_prscrr builds views
// straight over cwork.data(). cwork is one flat range from 1 to nwork: the ICCG path reads it as
// the coefficient array, and the AMG path reads it as diagonal followed by links.
void PressureStepWork::create(BlockExtents blk, int nwork, int nprocs, View<const int, 2> lhypln,
                              View<const int, 1> icelhp) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const SolverBox b = SolverBox::make(mx, my, mz);
    cwork.resize({Extent{1, nwork}}, 0.0);
    dscl.resize(b.box(), 0.0);
    // dpc covers the extended box, ghost cells included, while dscl and x cover only the solver
    // box.
    dpc.resize(blk.extended_box(), 0.0);
    x.resize(b.rows(), 0.0);
    matrix.create(mx, my, mz, nprocs);
    cg.create(b, lhypln, icelhp);
    clmodv.create(blk);
}

// Any nonzero ierr from the preconditioner or the solve returns at once, so the velocities and
// pressure stay as the predictor left them.
void k3d_main01_prscrr(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    FlowFields& f = st.f;
    PressureStepWork& w = st.prs;
    RunState& run = st.run;
    const SolverBox b = SolverBox::make(mx, my, mz);
    const DebugSwitches dbg = ctx.debug.switches({ctx.main.log.iunlog, run.iter, run.time});
    // ierr is cleared first so that a caller sees zero whenever every stage succeeds.
    ierr = 0;

    // 1. Source: the mass imbalance of the predicted fluxes, with no additional source.
    k3d_cldiv(blk, st.rc.intstp, run.dt, f.iobs.cview(), f.xgrd.cview(), f.ygrd.cview(),
              f.zgrd.cview(), f.r.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
              View<const double, 3>(), w.dpc.view(), st.rc, st.fv.gmx.cview(), st.fv.gmy.cview(),
              st.fv.gmz.cview(), st.fv.gmc.cview(), st.resid, st.rsdprf, dbg);

    // 2. Matrix and preconditioner.
    const MatrixInputs in{st.fv.gmx.cview(),
                          st.fv.gmy.cview(),
                          st.fv.gmz.cview(),
                          st.slits.islt.cview(),
                          st.slits.jslt.cview(),
                          st.slits.kslt.cview(),
                          st.bnd,
                          ctx.proc,
                          ctx.main.log.iunlog};
    // aprs aliases cwork over b.box(5). In the AMG path, diag and links write into the same
    // memory, and aprs still reaches k3d_clslvp.
    const View<double, 4> aprs(w.cwork.data(), detail::Layout<4>::make(b.box(5)));
    if (!st.amg.iamg) {
        k3d_matrix(blk, run.lclosed, f.iobs.cview(), f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                   f.dqdt.cview(), aprs, w.matrix, in);
        k3d_iccg_pre(mx, my, mz, aprs, w.dscl.view(), f.lhypln.cview(), f.icelhp.cview(),
                     st.rc.gsfcg, w.cg, ctx.proc, st.dc1, {ctx.main.log.iunmsg, run.iter}, ierr);
        // On failure, the return skips the closed-domain compression and the solve.
        if (ierr != 0) {
            return;
        }
    } else {
        const int npt = st.amg.amg_npt;
        // The diagonal takes the first npt entries of cwork, and the links begin right after them,
        // at offset npt.
        const View<double, 1> diag(w.cwork.data(), detail::Layout<1>::make({Extent{1, npt}}));
        const View<double, 1> links(w.cwork.data() + npt,
                                    detail::Layout<1>::make({Extent{1, st.amg.amg_npt3}}));
        k3d_matrix_amg(blk, run.lclosed, f.iobs.cview(), f.xgrd.cview(), f.ygrd.cview(),
                       f.zgrd.cview(), f.dqdt.cview(), diag, links, st.amg.amg_ipt[0],
                       st.amg.amg_ipt3[0], w.matrix, in);
        kkk_amg_veldmp(blk, f.iobs.cview(), f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                       st.fv.gmc.cview(), st.amg.veldmp, st.rc.dtlim(2, 2), diag,
                       st.amg.amg_ipt[0]);
        // k3d_iccg_pre does not run on this path, so dscl gets ones in place of computed scaling.
        w.dscl.fill(1.0);
    }

    // 3. A closed domain: the source that no correction can absorb compresses the gas.
    if (run.lclosed != 0) {
        // This writes into dpc, the source that k3d_cldiv produced, and into the level-1 density
        // and the temperature. It must therefore come after step 1 and before the solve reads dpc.
        k3d_clslvp_cmpr(blk, ns, run.lclosed, f.iobs.cview(), run.ppref, run.dt, f.xgrd.cview(),
                        f.ygrd.cview(), f.zgrd.cview(), f.ys.cview(), f.acps.cview(), w.dpc.view(),
                        component(f.r.view(), 1), f.t.view(), st.sp, st.bnd.bcdom, ctx.proc,
                        st.indcmm);
    }

    // 4. Solve.
    const ClslvpContext cctx{st.rc,
                             st.resid.ncellf,
                             st.amg,
                             st.bnd.bcdom,
                             ctx.proc,
                             st.dc1,
                             st.indcmm,
                             ctx.main.log.iunlog,
                             ctx.main.log.iunmsg};
    // dpc goes in writable, holding the source, and k3d_clslvp then reads it read-only.
    k3d_clslvp(blk, f.lhypln.cview(), f.icelhp.cview(), aprs, w.dscl.cview(), w.dpc.view(),
               w.x.view(), w.cg, cctx, ierr);
    if (ierr != 0) {
        return;
    }

    // 5.-7. Velocity and pressure update; the potential temperature (kept in the conductivity
    // field, which the next step recomputes) is carried across the pressure change.
    k3d_module_exner::k3d_cnv_ptmp(1, blk, ns, f.pr.cview(), f.ys.cview(), f.t.view(),
                                   f.alam.view(), st.exner, st.sp);
    // ru, rv, rw and pr change here, between the two conversions.
    k3d_clmodv(blk, run.ppref, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(),
               w.dpc.cview(), f.dqdt.cview(), f.ru.view(), f.rv.view(), f.rw.view(), f.pr.view(),
               w.clmodv, st.bnd, ctx.proc, st.indcmm, dbg);
    // The back conversion (flag -1) reads the pr that k3d_clmodv has just written. Swapping it
    // with the call above would carry the temperature across no pressure change.
    k3d_module_exner::k3d_cnv_ptmp(-1, blk, ns, f.pr.cview(), f.ys.cview(), f.t.view(),
                                   f.alam.view(), st.exner, st.sp);
}

} // namespace ut
