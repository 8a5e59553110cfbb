// One time step of the flow run: the operations in their fixed order, the step counter and
// the simulated time, the log line, the stop tests and the outputs.
#include "run/k3d_main01.hpp"

#include "budget/h18_eachtrm_add.hpp"
#include "budget/h18_out_eachtrm.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "coupling/kpc_module_flux.hpp"
#include "coupling/kpc_write_result.hpp"
#include "coupling/kpc_write_stamp.hpp"
#include "geometry/k3d_cldens.hpp"
#include "geometry/k3d_set_molprp.hpp"
#include "run/k3d_chk_step.hpp"
#include "transport/k3d_cldelt.hpp"
#include "transport/k3d_cldvdt.hpp"

#include <algorithm>
#include <filesystem>

namespace ut {

namespace {

// Level 2 of the density takes level 1 over the whole extended grid.
void keep_density_level(FlowFields& f) {
    const auto now = component(f.r.view(), 1).flat();
    const auto before = component(f.r.view(), 2).flat();
    std::copy(now.begin(), now.end(), before.begin());
}

// What the temperature and species step hands to the layers above it: the surface fluxes of
// the coupling and the term budget (which does nothing while it is off).
class TemperatureStepHooks final : public CldtdtHooks {
public:
    explicit TemperatureStepHooks(FlowRunState& st) : st_(st) {}
    void add_sflx(int n, BlockExtents blk, View<const double, 3> S) override {
        h18_module_eachtrm::h18_eachtrm_add_sflx(st_.budget, n, blk, S);
    }
    void add_sflx2(int n, BlockExtents blk, int ns, View<const double, 4> S) override {
        h18_module_eachtrm::h18_eachtrm_add_sflx2(st_.budget, n, blk, ns, S);
    }
    void add_ssrc(int n, BlockExtents blk, View<const double, 3> S) override {
        h18_module_eachtrm::h18_eachtrm_add_ssrc(st_.budget, n, blk, S);
    }
    void set_flux(int iunmsg, BlockExtents blk, int ns, View<const double, 3> dtdt,
                  View<const double, 4> dydt, View<const double, 4> heat, int& ierr) override {
        kpc_set_flux(iunmsg, blk, ns, dtdt, dydt, heat, st_.flux, ierr);
    }

private:
    FlowRunState& st_;
};

// The operators' face fluxes and the predictor's stages handed to the term budget. The flow
// run gives the operators these receivers only while the budget is on, so a run without it
// takes exactly the paths it took before.
class TermBudgetSinks final : public AdvectionTermSink,
                              public ScalarDiffusionTermSink,
                              public CldifvBudget,
                              public CldvdtBudget {
public:
    explicit TermBudgetSinks(FlowRunState& st) : st_(st) {}

    void add_adv(int kind, int comp, int d, BlockExtents blk, int level, int ncomp,
                 View<const double, 5> W, View<const double, 4> q,
                 View<const double, 4> F) override {
        // The temperature passes one component; the species pass ns, of which the budget
        // takes min(ns, 2).
        const int nsel = kind == 4 ? ncomp : 1;
        h18_module_eachtrm::h18_eachtrm_add_adv(st_.budget, kind, comp, d, blk, level, nsel,
                                                h18_module_eachtrm::merge_entries(W), q, F);
    }
    void add_sdif(int d, BlockExtents blk, int ns, View<const double, 4> flt,
                  View<const double, 5> fls) override {
        h18_module_eachtrm::h18_eachtrm_add_sdif(st_.budget, d, blk, ns, st_.f.iobs.cview(), flt,
                                                 h18_module_eachtrm::merge_entries(fls));
    }
    void add_difv(int c, const CldifvWork& w) override {
        // The faces of component c that the step updates: those its slit mask leaves open.
        const auto& slits = st_.slits;
        const View<const int, 3> open =
            c == 1 ? slits.islt.cview() : (c == 2 ? slits.jslt.cview() : slits.kslt.cview());
        h18_module_eachtrm::h18_eachtrm_add_difv(st_.budget, c, blk_, open, w.wstr.cview(),
                                                 w.sxx.cview(), w.txyu.cview(), w.txzu.cview(),
                                                 w.syy.cview(), w.txyv.cview(), w.tyzv.cview(),
                                                 w.szz.cview(), w.txzw.cview(), w.tyzw.cview());
    }
    void add_vsrc1(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, View<const double, 4> A,
                   View<const double, 4> Q) override {
        h18_module_eachtrm::h18_eachtrm_add_vsrc1(st_.budget, blk, xgrd, ygrd, zgrd, A, Q);
    }
    void add_vsrc2(int n, BlockExtents blk, View<const double, 4> S) override {
        h18_module_eachtrm::h18_eachtrm_add_vsrc2(st_.budget, n, blk, S);
    }

    void set_block(BlockExtents blk) { blk_ = blk; }

private:
    FlowRunState& st_;
    BlockExtents blk_{};
};

// The nonlinear stress and eddy-viscosity factor of the current face momenta (nothing while
// the model is off).
void nonlinear_stress(FlowRunState& st, const ProcessData& pd, BlockExtents blk) {
    const FlowFields& f = st.f;
    const NlkContext nc{st.ke.cmu, st.fv, st.bnd.bcdom, pd, st.indcmm};
    nlk_stress(blk, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), component(f.r.cview(), 1),
               f.ru.cview(), f.rv.cview(), f.rw.cview(), f.ak.cview(), st.nlkwork, nc, st.nlk);
}

// Hook at the end of every step; nothing to do.
void k3d_step_hook(int& ierr) {
    ierr = 0;
}

} // namespace

void k3d_main01_step(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns,
                     const CaseUnits& units, int& ierr) {
    const LogUnits& log = ctx.main.log;
    const int iunmsg = log.iunmsg;
    FlowFields& f = st.f;
    RunState& run = st.run;
    const RunControl& rc = st.rc;
    const auto r1 = component(f.r.view(), 1);
    ierr = 0;

    // 1.-2. Density from the equation of state; molecular properties.
    k3d_cldens(blk, ns, run.ppref, f.pr.cview(), f.t.cview(), f.ys.cview(), r1, st.sp, st.exner,
               st.bnd);
    k3d_set_molprp(blk, ns, f.t.cview(), f.ys.cview(), f.amu.view(), f.alam.view(), f.adfs.view(),
                   f.acps.view(), st.sp, st.bnd.bcdom, ctx.proc, st.indcmm);
    // The temperature step divides by the heat capacities and the temperature: they are
    // checked once, at the first step.
    if (!run.start_checked && rc.ltemp > 0) {
        k3d_cldtdt_check_start(iunmsg, blk, ns, f.acps.cview(), f.t.cview(), ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        run.start_checked = true;
    }
    // 3. With the k-epsilon model: the nonlinear stress, the eddy viscosity from the k and
    // epsilon of the last step, and the "mkc" factors that the temperature step and the
    // viscous term take later in this step.
    if (rc.lturb == 1) {
        nonlinear_stress(st, ctx.proc, blk);
        k3d_clnut(blk, r1, f.ak.cview(), f.amu.cview(), f.rmut.view(), st.ke, st.nlk, st.mkc);
        MkcContext mc{rc,           st.sp,    st.exner,  st.fv, st.slits, st.nlk.snlk.cview(),
                      st.bnd.bcdom, ctx.proc, st.indcmm, iunmsg};
        mc.debug = ctx.debug.switches({log.iunlog, run.iter, run.time});
        mkc_clfbvt(blk, ns, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.ru.cview(),
                   f.rv.cview(), f.rw.cview(), r1, f.t.cview(), f.pr.cview(), f.rmut.cview(),
                   f.ak.cview(), st.mkcwork, mc, st.mkc, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
    }

    // 4.-5. Size of the step; the solid conduction may lower it.
    DeltSetBy dt_set_by;
    k3d_cldelt(blk, rc.intstp, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(),
               f.ru.cview(), f.rv.cview(), f.rw.cview(), f.amu.cview(), f.rmut.cview(),
               f.iobs.cview(), run.dt, rc, st.fv.gmx.cview(), st.fv.gmy.cview(), st.fv.gmz.cview(),
               ctx.proc, &dt_set_by.cell);
    const double dt_flow = run.dt;
    sld_prep_step(blk, rc.intstp, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.iobs.cview(),
                  run.dt, st.sld, st.sldwork, rc, ctx.proc);
    dt_set_by.solid = run.dt < dt_flow;

    // 6.-8. Step counter and time; the log line; the ProgressLog line.
    ++run.iter;
    run.time += run.dt;
    const DebugSwitches dbg = ctx.debug.switches({log.iunlog, run.iter, run.time});
    write_text(log.iunlog,
               format_line("('*** iter=(',i10,'), time=(',1pe12.5,'), delta-t=(',1pe12.5,')')",
                           {run.iter, run.time, run.dt}));
    io().at(log.iunlog).flush();
    // A step that has collapsed (a flow running away) ends the run here.
    k3d_chk_delt(iunmsg, run.iter, run.dt, run.dt_largest, dt_set_by, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    kpc_write_stamp(units.u26, run.iter, rc.itere, ctx.clock);

    // 9. Density of the previous stage; reference pressure before the temperature phase.
    keep_density_level(f);
    run.pprefo = run.ppref;

    // 10. Temperature phase.
    if (rc.ltemp > 0) {
        // Surface temperatures of the radiative walls; then the solid conduction, which meets
        // them at its wall faces.
        const SrftmpContext sc{rc,     st.ke,    st.htrans, st.fv, st.bnd,
                               st.sld, ctx.proc, st.indcmm, log,   ctx.cpu};
        rad_cal_srftmp(run.iter, blk, ns, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                       f.iobs.cview(), r1, f.t.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
                       f.acps.cview(), f.ys.cview(), f.amu.cview(), f.ak.cview(), st.rad, st.srftmp,
                       sc, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        const SldStepContext lc{rc,
                                st.resid.ncellf,
                                st.resid.ncellt,
                                st.unstdy.lunstdy,
                                st.bnd,
                                st.rad,
                                ctx.proc,
                                st.indcmm,
                                st.dc1,
                                log,
                                dbg};
        sld_cltsld(blk, rc.intstp, run.dt, f.iobs.cview(), hyperplane_column(f.lhypln.cview(), 2),
                   f.icelhp.cview(), f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), st.sld,
                   st.sldwork, lc, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        // The mist step.
        mst_cntrl02a(ctx, st, blk, ns, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        // Temperature and species step.
        TemperatureStepHooks hooks(st);
        CldtdtContext ct{rc,        st.ke,    st.unstdy.lunstdy, st.tmprl,  st.fv,
                         st.gvfc,   st.slits, st.exner,          st.sp,     st.bnd,
                         st.htrans, st.mkc,   st.resid,          st.rsdprf, ctx.proc,
                         st.indcmm, iunmsg};
        ct.hooks = &hooks;
        TermBudgetSinks budget_sinks(st);
        if (st.budget.eachtrm_on) {
            ct.adv_terms = &budget_sinks;
            ct.dif_terms = &budget_sinks;
        }
        // The radiative walls' surface temperatures as the wall heat-flux kernel reads them.
        if (st.rad.nfc >= 1) {
            for (int d = 1; d <= 3; ++d) {
                Array<double, 4>& faces = st.tbsrf_faces[static_cast<std::size_t>(d - 1)];
                rad_module_data::rad_get_tbsrf(d, faces.view(), st.rad);
                ct.tbsrf[static_cast<std::size_t>(d - 1)] = faces.cview();
            }
        }
        ct.imd = &st.imd;
        ct.advection = &st.cldvdt.advection;
        ct.ncellf = st.resid.ncellf;
        ct.dc1 = &st.dc1;
        ct.iunlog = log.iunlog;
        ct.debug = dbg;
        k3d_cldtdt(blk, ns, rc.intstp, run.dt, f.iobs.cview(), f.lhypln.cview(), f.icelhp.cview(),
                   f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), run.ppref, run.pprefo,
                   f.pr.cview(), f.r.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
                   f.alam.cview(), f.adfs.cview(), f.acps.cview(), f.rmut.cview(), f.amu.cview(),
                   f.ak.cview(), f.t.view(), f.ys.view(), st.cldtdt, ct, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        // The mist's heat and vapour exchange; the density after the temperature phase.
        mst_hook_heat(ctx, st, blk, ns);
        k3d_cldens(blk, ns, run.ppref, f.pr.cview(), f.t.cview(), f.ys.cview(), r1, st.sp, st.exner,
                   st.bnd);
        keep_density_level(f);
    }

    // 11. Pressure cleared before the momentum step unless it accumulates.
    if (rc.intprs <= 0) {
        f.pr.fill(0.0);
    }
    // 12. Momentum predictor; its stages, face fluxes and stresses go to the term budget
    // while it is on; the unsteady term of the hourly mode is its own (the mode is off in the
    // flow run).
    CldvdtContext cv{
        rc,     st.ke,  st.exner.ifcro, st.unstdy.lunstdy, st.tmprl, st.fv,     st.slits, st.bnd,
        st.nlk, st.mkc, st.resid,       st.rsdprf,         ctx.proc, st.indcmm, iunmsg};
    cv.imd = &st.imd;
    cv.ncellf = st.resid.ncellf;
    cv.dc1 = &st.dc1;
    cv.iunlog = log.iunlog;
    cv.debug = dbg;
    TermBudgetSinks budget_sinks(st);
    budget_sinks.set_block(blk);
    if (st.budget.eachtrm_on) {
        cv.budget = &budget_sinks;
        cv.adv_terms = &budget_sinks;
        cv.difv_terms = &budget_sinks;
    }
    k3d_cldvdt(blk, rc.intstp, run.dt, f.iobs.cview(), f.lhypln.cview(), f.icelhp.cview(),
               f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(), f.pr.cview(),
               f.amu.cview(), f.rmut.cview(), f.ak.cview(), f.ru.view(), f.rv.view(), f.rw.view(),
               f.dqdt.view(), st.cldvdt, cv, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 13. The mist's momentum exchange.
    mst_hook_mom(ctx, st, blk);
    // 14. Pressure correction.
    k3d_main01_prscrr(ctx, st, blk, ns, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 15. With the k-epsilon model, the nonlinear stress of the corrected velocities and the
    // k and epsilon step.
    if (rc.lturb == 1) {
        nonlinear_stress(st, ctx.proc, blk);
        ClkepsContext ck{rc,       st.ke,    st.sp,    st.exner,  st.fv,
                         st.slits, st.bnd,   st.nlk,   st.mkc,    st.unstdy.lunstdy,
                         st.tmprl, st.resid, ctx.proc, st.indcmm, iunmsg};
        ck.imd = &st.imd;
        ck.ncellf = st.resid.ncellf;
        ck.dc1 = &st.dc1;
        ck.iunlog = log.iunlog;
        ck.debug = dbg;
        k3d_clkeps(blk, ns, rc.intstp, f.iobs.cview(), f.lhypln.cview(), f.icelhp.cview(), run.dt,
                   f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(), f.r.cview(), f.t.cview(),
                   f.ys.cview(), f.pr.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
                   f.amu.cview(), f.rmut.cview(), f.ak.view(), st.clkeps, ck, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
    }

    // 16. Fixed values in non-fluid cells.
    k3d_set_obscell(blk, ns, f.iobs.cview(), r1, f.pr.view(), f.t.view(), f.ys.view(), f.ru.view(),
                    f.rv.view(), f.rw.view(), f.ak.view(), st.fv.gmx.cview(), st.fv.gmy.cview(),
                    st.fv.gmz.cview());

    // Fields that are no longer finite end the run before any output of the step.
    k3d_chk_finite(iunmsg, run.iter, blk, f.iobs.cview(), f.ru.cview(), f.rv.cview(), f.rw.cview(),
                   f.t.cview(), f.pr.cview(), f.ys.cview(),
                   rc.lturb == 1 ? f.ak.cview() : View<const double, 4>{},
                   st.sld.calsld ? st.sld.tsld.cview() : View<const double, 3>{}, ctx.proc, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }

    // 17.-18. Monitor, residual line and residual profiles.
    k3d_out_monitor(st.monitor, blk, f.iobs.cview(), f.r.cview(), f.t.cview(), f.ru.cview(),
                    f.rv.cview(), f.rw.cview(), f.ak.cview(), f.rmut.cview(), st.fv.gmx.cview(),
                    st.fv.gmy.cview(), st.fv.gmz.cview(), ctx.proc, log);
    k3d_module_resid::resid_print(st.resid, log.iunlog, run.iter, ctx.proc);
    k3d_module_rsdprf::rsdprf_output(st.rsdprf, log.iunlog, run.iter, ctx.proc);
    // A monitor value or a residual norm that is not finite (the fields are finite, but a value
    // formed from them is lost) ends the run before any output of the step.
    k3d_chk_monitor(iunmsg, run.iter, st.monitor, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    k3d_module_resid::resid_chk_finite(st.resid, iunmsg, run.iter, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }

    // 19. Stop tests: the marker file "EXIT" (looked at afresh every step), the end step, the
    // end time, the residual test.
    run.lstop = std::filesystem::exists("EXIT");
    if (run.lstop) {
        // The file stays: a run started later in this folder stops after its first step too,
        // and this line tells why.
        list_write(log.iunlog, "%%% file \"EXIT\" found : the run stops after step", run.iter);
    }
    if (run.iter >= rc.itere) {
        run.lstop = true;
    }
    if (run.time >= rc.timee) {
        run.lstop = true;
    }
    k3d_module_resid::resid_stop(st.resid, run.lstop);

    // 20.-25. Outputs, which write their final records on the last step.
    kpc_write_result(units.u24, units.u25, blk, ns, run.iter, run.time,
                     {f.iobs.cview(), component(f.r.cview(), 1), f.t.cview(), f.ys.cview(),
                      f.ru.cview(), f.rv.cview(), f.rw.cview(), f.ak.cview(), st.fv.gmx.cview(),
                      st.fv.gmy.cview(), st.fv.gmz.cview(), st.fv.swlr.cview()},
                     {st.kcp, st.kpc_out, st.kpc_state, st.flux, log, ctx.fio});
    k3d_out_rstrt(st.rstout, st.rc, st.jmk, st.rad, st.sld, log, units.u16, blk, ns, run.iter,
                  run.lstop, run.dt, run.time, run.ppref, f.pr.cview(), f.t.cview(), f.ys.cview(),
                  f.ru.cview(), f.rv.cview(), f.rw.cview(), f.ak.cview());
    k3d_out_hist(st.hist, ctx.proc, units.u17, blk, ns, run.dt, run.time, run.iter, run.lstop,
                 f.r.cview(), f.t.cview(), f.pr.cview(), f.ys.cview(), f.ru.cview(), f.rv.cview(),
                 f.rw.cview());
    h18_out_eachtrm(st.budget, blk, ns, run.iter, run.time, run.dt, run.lstop, f.iobs.cview(),
                    f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                    {st.fv, st.bnd.bcdom, st.slits, ctx.proc.myrank, iunmsg}, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // The mist's field output and restart file.
    mst_cntrl03(ctx, st, blk, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    k3d_step_hook(ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
}

} // namespace ut
