#include "surface/driver/tsrf_main01.hpp"

#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/driver/tsrf_admin.hpp"
#include "surface/driver/tsrf_io_restart.hpp"
#include "surface/driver/tsrf_prep_init.hpp"

#include <cmath>
#include <filesystem>
#include <string>

namespace ut {

namespace {

// Gas constant [J/(mol K)] and latent heat of vaporisation [J/kg] of the canopy's heat transfer.
constexpr double gas_constant = 8.314;

// Passes `n` lines of a fixed text input, whatever they hold.
void skip_lines(Unit& unit, int n) {
    std::string line;
    for (int k = 0; k < n; ++k) {
        if (!unit.next_line(line)) {
            input_error(unit.name(), unit.current_line() + 1,
                        "expected a line of the control data, found the end of the file");
        }
    }
}

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_main01)");
    ierr = 1;
}

// One direction of the Grid data: the face count, which must be `n` + 1, and the faces 0..n
// into column 1 of `g`. False after its report.
bool read_faces(int iunmsg, Unit& unit, int n, const ProcessData& pd, Array<double, 2>& g) {
    int faces = 0;
    {
        ListInput in(unit, OnError::report);
        in >> faces;
        if (in.iostat() < 0) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "lack of grid data");
            return false;
        }
        if (in.iostat() > 0) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "Grid data cannot be read : " + in.message());
            return false;
        }
    }
    if (faces - 1 != n) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "grid size in Grid data not consistent");
        list_write(iunmsg, "mxg,myg,mzg must be =", pd.mxglb, pd.myglb, pd.mzglb);
        return false;
    }
    ListInput in(unit, OnError::report);
    for (int i = 0; i <= n; ++i) {
        in >> g(i, 1);
    }
    if (!in.ok()) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, in.iostat() < 0 ? std::string("lack of grid data")
                                           : "Grid data cannot be read : " + in.message());
        return false;
    }
    return true;
}

// Ghost faces by linear extrapolation, then centres and widths of the cells lo..hi.
void complete_direction(Array<double, 2>& g, int n, int lo, int hi) {
    auto x = [&](int i) -> double& { return g(i, 1); };
    // The first ghost faces before the second ones, so that a direction of one cell
    // extrapolates from set faces only.
    x(-1) = 2.0 * x(0) - x(1);
    x(n + 1) = 2.0 * x(n) - x(n - 1);
    x(-2) = 2.0 * x(0) - x(2);
    x(n + 2) = 2.0 * x(n) - x(n - 2);
    for (int i = lo; i <= hi; ++i) {
        g(i, 2) = (x(i - 1) + x(i)) * 0.5;
        g(i, 3) = x(i) - x(i - 1);
    }
}

} // namespace

void tsrf_set_jmkconst(const TsrfContext& ctx, SurfaceModel& m, int unit, int& ierr) {
    const double wm[2] = {m.ctl.wm[0], m.ctl.wm[1]};
    jmk_module_htrans::jmk_htrans_set_const(m.ht, gas_constant, latent_heat_vaporisation, wm);
    jmk_module_htrans::inputdata(m.ht, unit, ctx.log.iunlog, ctx.log.iunmsg, ierr);
}

void tsrf_read_ctl(const TsrfContext& ctx, SurfaceModel& m, int unit, int& iters, int& itere,
                   int& ierr) {
    Unit& u = io().at(unit);
    u.rewind();
    skip_lines(u, 2);
    ListInput(u) >> iters >> itere;
    skip_lines(u, 1);
    double first = 0.0;
    ListInput(u) >> first >> m.ctl.dt;
    skip_lines(u, 20);
    ListInput(u) >> m.ctl.wm[0];
    ListInput(u) >> m.ctl.wm[1];
    m.ctl.iters = iters;
    m.ctl.itere = itere;
    tsrf_set_jmkconst(ctx, m, unit, ierr);
}

void tsrf_get_dt(const SurfaceModel& m, double& dt) {
    dt = m.ctl.dt;
}

void tsrf_alloc_grid(SurfaceModel& m, int mx, int my, int mz) {
    m.xgrd.resize({Extent{-1, mx + 2}, Extent{1, 4}}, 1.0);
    m.ygrd.resize({Extent{-1, my + 2}, Extent{1, 4}}, 1.0);
    m.zgrd.resize({Extent{-1, mz + 2}, Extent{1, 4}}, 1.0);
}

void read_grid(const ProcessData& pd, int iunmsg, int grid_unit, int mx, int my, int mz,
               View<double, 2> xgrd, View<double, 2> ygrd, View<double, 2> zgrd, int& ierr) {
    ierr = 0;
    const int nglb[3] = {pd.mxglb, pd.myglb, pd.mzglb};
    Array<double, 2> g[3];
    for (int d = 0; d < 3; ++d) {
        g[d].resize({Extent{-2, nglb[d] + 2}, Extent{1, 3}}, 1.0);
    }
    Unit& unit = io().at(grid_unit);
    unit.rewind();
    for (int d = 0; d < 3; ++d) {
        if (!read_faces(iunmsg, unit, nglb[d], pd, g[d])) {
            list_write(iunmsg, "(tsrf_main01)(read_grid)");
            ierr = 1;
            return;
        }
    }
    complete_direction(g[0], nglb[0], -1, nglb[0] + 2);
    complete_direction(g[1], nglb[1], -1, nglb[1] + 2);
    complete_direction(g[2], nglb[2], 1, nglb[2]);

    const int m_loc[3] = {mx, my, mz};
    const int first[3] = {pd.ista, pd.jsta, pd.ksta};
    View<double, 2> tables[3] = {xgrd, ygrd, zgrd};
    for (int d = 0; d < 3; ++d) {
        std::ranges::fill(tables[d].flat(), 1.0);
        for (int i = -1; i <= m_loc[d] + 1; ++i) {
            for (int c = 1; c <= 3; ++c) {
                tables[d](i, c) = g[d](first[d] - 1 + i, c);
            }
        }
    }
}

void tsrf_main01(TsrfContext& ctx, SurfaceModel& m, BlockExtents blk, int ns, const TsrfUnits& u,
                 int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const int iunmsg = ctx.log.iunmsg;
    const int iunlog = ctx.log.iunlog;

    int iters = 0;
    int itere = 0;
    tsrf_read_ctl(ctx, m, u.control, iters, itere, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    // A step that is not a positive length of time would write non-finite temperatures and
    // heat, or put the steps in hourly slots before the first one.
    if (!(std::isfinite(m.ctl.dt) && m.ctl.dt > 0.0)) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "dt in control data =", m.ctl.dt);
        list_write(iunmsg, "file = " + io().at(u.control).name());
        list_write(iunmsg, "it must be > 0 and finite");
        return fail(iunmsg, ierr);
    }
    tsrf_prep_init(ctx, m, u, mx, my, mz, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    tsrf_alloc_grid(m, mx, my, mz);
    // The grid tables serve the trees' crowns and the cell volumes of the buildings' heat rows:
    // read whenever either is in the run.
    if (!m.data.LTRSMPL || m.bldng.LCBLD > 0) {
        read_grid(ctx.pd, iunmsg, u.grid, mx, my, mz, m.xgrd.view(), m.ygrd.view(), m.zgrd.view(),
                  ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
    }
    if (!m.data.LTRSMPL) {
        const jmk3_module_trcnpy::StepGrid grid{
            mx, my, mz, m.xgrd.cview(), m.ygrd.cview(), m.zgrd.cview()};
        const PatchComm comm = patch_comm(ctx, m);
        const jmk3_module_trcnpy::TreeSetUp su{
            ctx.log, ctx.fio, ctx.fnames.treeprop, m.patch, m.grd, comm, m.gthr, m.jumoku.NDIV};
        // The tree data come on the unit of the simple leaf layers, which this run does not have.
        jmk3_module_trcnpy::jmk3_prep_init(m.trees, m.jmk, m.ht, m.dbg, su, u.control, u.lad_simple,
                                           grid, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
    }
    double time = 0.0;
    tsrf_io_restart(m, restart_read, iunmsg, u.restart, iters, time, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    tsrf_prep_monthly(ctx, m, -999.0, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    double dt = 0.0;
    tsrf_get_dt(m, dt);
    tsrf_alloc_step(m);
    acpuct(ctx.cpu, "total", "start", 0);

    FlowAirFields flow;
    flow.ns = ns;
    if (itere < iters) {
        list_write(iunlog, "%%% no iteration : itere < iters, itere,iters =", itere, iters);
    }
    for (int iter = iters; iter <= itere; ++iter) {
        write_text(iunlog, format_line("('iter=',i8,1p,2e13.5)", {iter, time / 86400.0, dt}));
        io().at(iunlog).flush();

        // The surface model alone takes the air from the weather: no flow fields, the hourly
        // driving off.
        tsrf_set_tqair(patch_comm(ctx, m), u.weather, mx, my, mz, time, dt, 0, flow, m.patch,
                       tree_air_canopy(m), m.cal, m.weather, m.data.ptch_air.view(),
                       m.step.tree_air, m.step.tqair, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        tsrf_module_jumoku::storetqair(m.jumoku, iunmsg, m.jmk.njmkal, m.jmk.njmk,
                                       m.step.tree_air.cview(), ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        tsrf_prep_monthly(ctx, m, time, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        int lconv = 0;
        tsrf_admin(ctx, m, u, mx, my, mz, time, dt, lconv, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        bool lstop = std::filesystem::exists("EXIT");
        if (lconv > 0 || iter == itere) {
            lstop = true;
        }
        time += dt;
        tsrf_io_output(ctx, m, u, mx, my, mz, lstop, time, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        if (std::lround(std::fmod(time, 86400.0)) == 0 || lstop) {
            int dump_iter = iter;
            tsrf_io_restart(m, restart_write, iunmsg, u.restart, dump_iter, time, ierr);
        }
        if (lstop) {
            break;
        }
    }

    acpuct(ctx.cpu, "total", "end", 0);
    acpuct(ctx.cpu, "", "print", iunlog);
}

} // namespace ut
