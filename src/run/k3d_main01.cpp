#include "run/k3d_main01.hpp"

#include "bookkeeping/acpuct.hpp"
#include "boundary/k3d_bcr_setvel.hpp"
#include "boundary/k3d_prep_ckbnd.hpp"
#include "boundary/k3d_read_bndcnd.hpp"
#include "budget/h18_out_eachtrm.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/storage.hpp"
#include "common/units.hpp"
#include "coupling/kpc_prep_init.hpp"
#include "geometry/k3d_cldens.hpp"
#include "geometry/mkofrac.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "run/chkmginit.hpp"
#include "run/k3d_open_files.hpp"
#include "run/k3d_prep_init.hpp"
#include "run/k3d_read_cntdat.hpp"
#include "run/k3d_read_grid.hpp"
#include "run/k3d_read_spcies.hpp"
#include "turbulence/base/mkc_prep_init.hpp"
#include "turbulence/base/nlk_prep_init.hpp"
#include "wallheat/rad_prep_init.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace ut {

namespace {

// Where the temperatures of the start came from, for the report of the temperature check: the
// line of t0 of the control data (uniform start), or the restart-in unit's file (the dump of
// step iters; after a start from a coarser mesh the last coarse file read).
std::string start_place_text(const RunControl& rc, int restart_unit) {
    if (rc.iters < 0) {
        return rc.source_file.empty() ? std::string()
                                      : where_text(rc.source_file, rc.group_line[14]) + ": " +
                                            list_items("t0 =", rc.t0) + " (uniform start)";
    }
    const std::string file = where_text(io().at(restart_unit).name(), 0);
    if (rc.iters == 0) {
        return file + ": record 4 (t) of the coarse-mesh dumps, this file the last read";
    }
    return file + ": record 4 (t) of the dump of step " + std::to_string(rc.iters);
}

} // namespace

bool k3d_main01_files(const RunContext& ctx, const FlowRunState& st) {
    RunFileSwitches switches;
    switches.mist = !ctx.fnames.mstcntrl.empty();
    if (st.rc.iters == 0) {
        switches.coarse_dumps = static_cast<long long>(st.init.ipr2) * st.init.jpr2;
    }
    for (const EachtrmFile& file : eachtrm_files) {
        if (eachtrm_writes(st.budget, file)) {
            switches.budget_files.emplace_back(file.key, eachtrm_file_name(file, ctx.proc.myrank));
        }
    }
    switches.budget_where = st.budget.where;
    const std::vector<NamedFile> files =
        k3d_run_files(ctx.files, ctx.main.cprcs, ctx.fnames, &switches);
    return files_are_their_own(ctx.main.log.iunmsg, files);
}

void k3d_main01_input(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns,
                      const CaseUnits& units, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const LogUnits& log = ctx.main.log;
    const int iunmsg = log.iunmsg;
    // The debug switches of the input phase's routines.
    const DebugSwitches dbg = ctx.debug.switches({log.iunlog, st.run.iter, st.run.time});
    ierr = 0;
    if (!allocate_storage(iunmsg, "field arrays of the flow run", FlowFields::bytes(blk, ns),
                          [&] { st.f.create(blk, ns); })) {
        return trail(ierr, iunmsg, "k3d_main01");
    }

    // 1. k-epsilon constants.
    k3d_prep_kecnst(st.ke);
    // 2. Control data.
    k3d_read_cntdat(units.u11, ns, log, st.unstdy, st.ke, st.rc, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // The eddy viscosity is formed by the k-epsilon model only: without it every reader
    // takes 0 and no storage is kept.
    if (st.rc.lturb != 1) {
        st.f.rmut = Array<double, 3>();
    }
    // 3. Species data.
    k3d_read_spcies(units.u11, ns, log, st.sp, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 4. History points.
    k3d_read_hstpnt(log, ctx.proc, st.hist, units.u11, mx, my, mz, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 5.-8. The single control lines: multigrid switch, coarse-mesh start, Exner options,
    // fraction limits.
    k3d_module_amg::k3d_amg_input(units.u11, log.iunlog, st.amg);
    kkk_module_init::init_read_mgdiv(units.u11, log, ctx.proc, st.rc.iters == 0, st.init, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    k3d_module_exner::exner_input(units.u11, log.iunlog, st.exner);
    k3d_module_fv::fv_input_clim(units.u11, log.iunlog, iunmsg, st.fv, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 9. Term-budget set-up.
    h18_module_eachtrm::h18_eachtrm_cnstrctr(units.u11, log, blk, st.budget, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 10. Coupling set-up.
    kpc_prep_init(units.u11, log, ctx.proc, st.kcp, st.kpc_out, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 11. Ambient state.
    k3d_prep_ambient(ns, log, st.sp, st.ke, st.rc, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }

    // 12. Boundary-condition file.
    k3d_read_bndcnd(units.u14, blk, ns,
                    std::span<const double>(&st.sp.wm(1), static_cast<std::size_t>(ns)), st.rc.aklw,
                    st.rc.aelw, st.rc.lturb, ctx.proc, log, st.bnd, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 13. Consistency of the Exner options.
    k3d_module_exner::chk_bc_exnr(iunmsg, mx, my, mz, st.exner, st.rc.ramb, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 14. Domain exchange lists.
    k3d_list_cmmbnd(units.u14, units.u18, ngx, ngy, ngz, ctx.proc, log, st.dc1, st.indcmm, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 15. Grid.
    k3d_read_grid(log, ctx.proc, st.bnd.bcdom, units.u13, mx, my, mz, st.f.xgrd.view(),
                  st.f.ygrd.view(), st.f.zgrd.view(), ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 16. Slit masks.
    k3d_module_slits::mkslits(iunmsg, blk, st.bnd, ctx.proc, st.indcmm, st.slits, dbg, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 17. Cell flags.
    k3d_prep_stiobs(blk, st.slits.islt.cview(), st.slits.jslt.cview(), st.slits.kslt.cview(),
                    st.f.iobs.view(), st.bnd.bcdom, ctx.proc, st.indcmm, dbg);
    // 18. Every boundary face covered by a condition.
    const View<const int, 2> irbox =
        st.indcmm.nrbox > 0 ? st.indcmm.irbox.cview() : View<const int, 2>();
    k3d_prep_ckbnd1(blk, st.f.iobs.cview(), st.bnd, irbox, st.indcmm.nrbox, log, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 19. No flow-driving region on an inner plate.
    k3d_prep_ckbnd2(blk, st.f.iobs.cview(), st.bnd, log, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 20. Group VFRAC.
    k3d_module_fv::inputdata(units.u11, log.iunlog, iunmsg, st.fv, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 21. Volume and face fractions with the Porous, SurfTemp, Lad and Heat files.
    k3d_module_fv::mkofrac(log, {units.u19, units.u20, units.u22, units.u23}, blk,
                           st.f.xgrd.cview(), st.f.ygrd.cview(), st.f.zgrd.cview(),
                           st.f.iobs.view(), st.kcp, st.unstdy.lunstdy, st.bnd, ctx.proc, st.indcmm,
                           st.fv, dbg, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // Only the hourly unsteady mode distributes inputs again with the face fractions as read;
    // otherwise their copies have served.
    if (st.unstdy.lunstdy <= 0) {
        k3d_module_fv::release_face_copies(st.fv);
    }
    // 22. Faces that the fractions close block their slits too.
    k3d_module_slits::mkslit1(blk, st.fv.gmx.cview(), st.fv.gmy.cview(), st.fv.gmz.cview(), 1.0e-20,
                              st.bnd, ctx.proc, st.indcmm, st.slits, dbg);
    // 23. Fluid-cell count of the residual norms.
    k3d_module_resid::resid_count_cells(st.resid, log.iunlog, blk, st.f.iobs.cview(), ctx.proc);
    // 24. Solver ordering (hyperplane lists).
    st.run.nhpcap = std::min({my * mz, mx * mz, mx * my});
    sld_list_hypln(blk, st.run.nhpcap, st.f.iobs.cview(), st.f.icelhp.view(), st.f.lhypln.view());
    // 25. Diffusion factors of partly open faces.
    kkk_setsome(blk, ns, log, st.fv.gmc.cview(), st.fv.gmx.cview(), st.fv.gmy.cview(),
                st.fv.gmz.cview(), st.gvfc, dbg, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    kkk_module_gvfc::release_unit_factors(st.gvfc);
    // 26. Radiation set-up: the wall heat-transfer option and the radiosity model.
    rad_prep_init(units.u11, ctx.fio, ctx.fnames, blk, st.f.iobs.cview(), st.f.xgrd.cview(),
                  st.f.ygrd.cview(), st.f.zgrd.cview(), log, st.bnd, ctx.proc, st.rc.prturb,
                  st.htrans, st.rad, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 27.-28. Nonlinear k-epsilon and "mkc" set-ups.
    nlk_prep_init(units.u11, blk, log, st.nlk, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // The eddy-viscosity factor is read with the nonlinear model only: without it the factor
    // would stay 1.0 for the whole run.
    if (st.nlk.NLKMDL < 1) {
        st.nlk.fnlk = Array<double, 3>();
    }
    mkc_prep_init(units.u11, log, st.mkc, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    mkc_check_switches(st.mkc, st.rc, iunmsg, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 29. Solid-conduction set-up.
    sld_module_data::sld_prep_init(units.u11, blk, log, st.sld, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 30. The run's files, each a file of its own, then the water mist. The check is the first
    // step of the mist's set-up: with the mist on, a refusal ends as a failure of its set-up does.
    if (!k3d_main01_files(ctx, st)) {
        if (!ctx.fnames.mstcntrl.empty()) {
            list_write(iunmsg, "(k3d_main01)", "(mst_cntrl01)");
        }
        return trail(ierr, iunmsg, "k3d_main01");
    }
    mst_cntrl01(ctx, st, blk, ns, st.rc.iters, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 31. Initial state: uniform, from a coarser mesh or from the restart file; the boundary
    // regions impose their face momenta on the uniform state.
    const RegionMomentumStep set_region_momenta =
        [&tb = st.bnd](BlockExtents blk_, View<double, 4> w1, View<double, 4> w2,
                       View<const double, 3> r, View<double, 3> ru, View<double, 3> rv,
                       View<double, 3> rw) { k3d_bcr_setvel(blk_, w1, w2, r, ru, rv, rw, tb); };
    FlowFields& f = st.f;
    int iters = st.rc.iters;
    double start_time = 0.0;
    k3d_prep_init(log, units.u15, blk, ns, f.xgrd.cview(), f.ygrd.cview(), f.zgrd.cview(),
                  f.iobs.cview(), iters, start_time, st.run.ppref, f.pr.view(), f.r.view(),
                  f.t.view(), f.ys.view(), f.ru.view(), f.rv.view(), f.rw.view(), f.ak.view(),
                  st.rc, st.ke, st.sp, st.exner, st.bnd, st.jmk, st.rad, st.sld, st.init,
                  ctx.files.fnamtb[4], ctx.proc, st.indcmm, set_region_momenta, dbg, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 32. Fixed values in non-fluid cells.
    k3d_set_obscell(blk, ns, f.iobs.cview(), component(f.r.view(), 1), f.pr.view(), f.t.view(),
                    f.ys.view(), f.ru.view(), f.rv.view(), f.rw.view(), f.ak.view(),
                    st.fv.gmx.cview(), st.fv.gmy.cview(), st.fv.gmz.cview());
    // 33. Temperatures of the start.
    kkk_module_init::chkmginit(iunmsg, start_place_text(st.rc, units.u15), blk, f.iobs.cview(),
                               f.t.cview(), ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 34. Work size of the pressure matrix: the multigrid storage of all levels, or five
    // coefficient planes over the interior with one ghost layer on every side.
    if (st.amg.iamg) {
        k3d_module_amg::k3d_amg_setup(iunmsg, mx, my, mz, st.amg, ctx.proc, st.indcmm, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, "k3d_main01");
        }
        st.run.nwork = st.amg.amg_npt3 + st.amg.amg_npt;
        k3d_module_amg::k3d_amg_index(blk, st.f.iobs.cview(), st.amg);
    } else {
        st.run.nwork = (5 * mx + 10) * (my + 2) * (mz + 2);
    }
    // Inputs that hold only zeros and that no model in use writes or reads later are read as
    // zeros from empty storage from here on: the canopy model writes the surface data and the
    // areas, the hourly mode redistributes every input, the k-epsilon wall law, the mist and
    // the term budget read the areas, the budget the heat sources too.
    const bool hourly = st.unstdy.lunstdy > 0;
    const bool canopy = st.jmk.CALJMK;
    k3d_module_fv::release_zero_inputs(
        st.fv, ctx.proc,
        {.adrg = hourly,
         .tdrg = hourly || canopy,
         .swlr = hourly || canopy || st.rc.lturb == 1 || st.mst.data.mst_on || st.budget.eachtrm_on,
         .heat = hourly || st.budget.eachtrm_on});
    // The work storage of the steps, sized once for the run: the pressure correction, the
    // momentum predictor, the temperature and species step, the surface temperatures and the
    // solid conduction of the models in use.
    const bool radiosity = st.rad.nfc >= 1;
    const bool implicit_solid = st.rc.intstp == -1;
    const auto create_work = [&] {
        st.prs.create(blk, st.run.nwork, ctx.proc.nprocs, st.f.lhypln.cview(), st.f.icelhp.cview());
        st.cldvdt = CldvdtWork(blk, CldvdtModels{st.rc.intstp == -1, st.nlk.NLKMDL >= 1,
                                                 st.mkc.MKCMDL >= 1, st.rc.lturb == 1,
                                                 st.budget.eachtrm_on, st.unstdy.lunstdy >= 1});
        // The temperature step and the predictor advect in turn: one storage of the
        // advective terms serves both.
        st.cldtdt = CldtdtWork(blk, ns, st.rc.intstp == -1, false);
        st.cldvdt.advection.fit(blk, std::max(ns, 1));
        if (st.rc.lturb == 1) {
            st.clkeps.create(blk);
            if (st.nlk.NLKMDL >= 1) {
                st.nlkwork.create(blk);
            }
        }
        if (st.mkc.MKCMDL >= 1) {
            st.mkcwork.create(blk, ns);
        }
        if (radiosity) {
            st.srftmp.fit(blk, st.rad);
            for (Array<double, 4>& faces : st.tbsrf_faces) {
                faces.resize(blk.extended_box(2), rad_module_data::no_surface_temperature);
            }
        }
        if (st.sld.calsld) {
            st.sldwork.fit(blk, implicit_solid, st.fv, st.f.iobs.cview(), st.bnd);
        }
    };
    // At least the matrix planes of the pressure correction and the storage of the wall heat
    // models.
    const std::uint64_t work_bytes =
        8 * static_cast<std::uint64_t>(st.run.nwork) +
        (radiosity ? SrftmpWork::bytes(blk, st.rad) +
                         3 * 16 * static_cast<std::uint64_t>(blk.extended_cells())
                   : 0) +
        (st.sld.calsld ? SldStepWork::bytes(blk, implicit_solid) : 0);
    if (!allocate_storage(iunmsg, "work storage of the time step", work_bytes, create_work)) {
        return trail(ierr, iunmsg, "k3d_main01");
    }
    // 35. The clock of the run starts.
    st.run.iter = iters;
    st.run.time = start_time;
    acpuct(ctx.cpu, "total", "start", 0);
}

void k3d_main01(RunContext& ctx, BlockExtents blk, int ns, const CaseUnits& units, int& ierr) {
    // The state is large (field arrays, the boundary-region table): it lives on the heap for
    // the length of the run.
    auto st = std::make_unique<FlowRunState>();
    k3d_main01_input(ctx, *st, blk, ns, units, ierr);
    if (ierr != 0) {
        return;
    }
    for (;;) {
        k3d_main01_step(ctx, *st, blk, ns, units, ierr);
        if (ierr != 0) {
            return;
        }
        if (st->run.lstop) {
            acpuct(ctx.cpu, "total", "end", 0);
            acpuct(ctx.cpu, "", "print", ctx.main.log.iunlog);
            return;
        }
    }
}

} // namespace ut
