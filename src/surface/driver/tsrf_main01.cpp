#include "surface/driver/tsrf_main01.hpp"

#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/driver/tsrf_admin.hpp"
#include "surface/driver/tsrf_io_restart.hpp"
#include "surface/driver/tsrf_prep_init.hpp"

#include <climits>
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

// Longest time step [s]: one day. The model follows the day: its dated inputs repeat at least
// daily, and it writes by the hour and dumps and tests its convergence at midnight; a step of
// several days passes whole cycles of its inputs at once, and soon more than a dated series
// can follow in one evaluation.
constexpr double max_dt = 86400.0;

// The first lines of the report of a control-data value: the value and where it stands.
template <typename Value>
void report_control_value(int iunmsg, const char* label, Value value, const Unit& unit, long line) {
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, label, value);
    write_data_place(iunmsg, "control", line, unit.name());
}

// Whether a molar mass [kg/mol] is one the model can compute with: finite, > 0, and the
// quantities the leaves' heat transfer forms from it, R/wm and L wm/R, finite and above the
// smallest normal number (a smaller one is flushed to 0).
bool molar_mass_fits(double wm) {
    return std::isfinite(wm) && wm > 0.0 && std::isnormal(gas_constant / wm) &&
           std::isnormal(latent_heat_vaporisation * wm / gas_constant);
}

// One direction of the Grid data: the face count, which must be `n` + 1, and the faces 0..n
// into column 1 of `g`, each finite and above the one before it (faces out of order give cells
// of no or negative width, and so wrong volumes and heat densities). False after its report.
bool read_faces(int iunmsg, Unit& unit, int n, const char* axis, const ProcessData& pd,
                Array<double, 2>& g) {
    int faces = 0;
    const std::string count_name = std::string("the ") + axis + " face count";
    {
        ListInput in(unit, OnError::report);
        in >> faces;
        if (in.iostat() < 0) {
            write_where(iunmsg, unit.name(), 0, "the file ends before " + count_name);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "lack of grid data");
            return false;
        }
        if (in.iostat() > 0) {
            write_where(iunmsg, unit.name(), unit.current_line(), count_name + " cannot be read");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "Grid data cannot be read : " + in.message());
            return false;
        }
    }
    // The count minus 1 in 64 bits: the count may be any integer of the file.
    if (static_cast<long long>(faces) - 1 != n) {
        write_where(iunmsg, unit.name(), unit.current_line(), count_name + " =", faces,
                    ": it must be the cell count + 1 =", static_cast<long long>(n) + 1);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "grid size in Grid data not consistent");
        list_write(iunmsg, "mxg,myg,mzg must be =", pd.mxglb, pd.myglb, pd.mzglb);
        return false;
    }
    ListInput in(unit, OnError::report);
    for (int i = 0; i <= n; ++i) {
        in >> g(i, 1);
        if (!in.ok()) {
            break;
        }
        const double x = g(i, 1);
        if (!std::isfinite(x) || (i > 0 && !(x > g(i - 1, 1)))) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, std::string(axis) + " of face no.", i, "in Grid data =", x);
            if (i > 0 && std::isfinite(x)) {
                list_write(iunmsg, std::string(axis) + " of face no.", i - 1, "=", g(i - 1, 1));
            }
            write_data_place(iunmsg, "Grid", unit.current_line(), unit.name());
            list_write(iunmsg, std::isfinite(x) ? "the faces must increase" : "it must be finite");
            return false;
        }
    }
    if (!in.ok()) {
        if (in.iostat() < 0) {
            write_where(iunmsg, unit.name(), 0, "the file ends before the",
                        static_cast<long long>(n) + 1, std::string(axis) + " faces are read");
        } else {
            write_where(iunmsg, unit.name(), unit.current_line(),
                        std::string("an ") + axis + " face cannot be read");
        }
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
    ierr = 0;
    const int iunmsg = ctx.log.iunmsg;
    Unit& u = io().at(unit);
    u.rewind();
    skip_lines(u, 2);
    ListInput(u) >> iters >> itere;
    const long iters_line = u.current_line();
    skip_lines(u, 1);
    double first = 0.0;
    ListInput(u) >> first >> m.ctl.dt;
    const long dt_line = u.current_line();
    skip_lines(u, 20);
    long wm_line[2] = {};
    for (int k = 0; k < 2; ++k) {
        ListInput(u) >> m.ctl.wm[static_cast<std::size_t>(k)];
        wm_line[k] = u.current_line();
    }
    m.ctl.iters = iters;
    m.ctl.itere = itere;
    m.ctl.file = u.name();
    m.ctl.iters_line = iters_line;
    m.ctl.dt_line = dt_line;

    // A run that continues a snapshot starts at the iteration after the one asked for.
    if (iters == INT_MAX) {
        report_control_value(iunmsg, "iters in control data =", iters, u, iters_line);
        list_write(iunmsg, "it must be <", INT_MAX);
        return trail(ierr, iunmsg, "tsrf_read_ctl");
    }
    // A step that is not a positive length of time would write non-finite temperatures and
    // heat, or put the steps in hourly slots before the first one.
    if (!(m.ctl.dt > 0.0 && m.ctl.dt <= max_dt)) {
        report_control_value(iunmsg, "dt in control data =", m.ctl.dt, u, dt_line);
        list_write(iunmsg, "it must be > 0 and <=", max_dt);
        return trail(ierr, iunmsg, "tsrf_read_ctl");
    }
    // Molar masses that are no numbers, not above 0 or beyond what can be computed with give
    // the leaves and the air no sound vapour pressure and density.
    for (int k = 0; k < 2; ++k) {
        const double wm = m.ctl.wm[static_cast<std::size_t>(k)];
        const bool ratio_fits = k == 0 || std::isnormal(m.ctl.wm[1] / m.ctl.wm[0]);
        if (!(molar_mass_fits(wm) && ratio_fits)) {
            const char* label = k == 0 ? "wm(1) in control data =" : "wm(2) in control data =";
            report_control_value(iunmsg, label, wm, u, wm_line[k]);
            list_write(iunmsg, !(std::isfinite(wm) && wm > 0.0)
                                   ? "it must be > 0 and finite"
                                   : "it is out of range : R/wm, L*wm/R and wm(2)/wm(1) must be "
                                     "finite and > 0");
            return trail(ierr, iunmsg, "tsrf_read_ctl");
        }
    }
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
    const char* const axes[3] = {"x", "y", "z"};
    for (int d = 0; d < 3; ++d) {
        if (!read_faces(iunmsg, unit, nglb[d], axes[d], pd, g[d])) {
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
    tsrf_check_outfiles(ctx, m, time, iters, itere, ierr);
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
        if (lstop) {
            // The file stays: a run started later in this folder stops after its first
            // iteration too, and this line tells why.
            list_write(iunlog, "%%% file \"EXIT\" found : the run stops after iteration", iter);
        }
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
