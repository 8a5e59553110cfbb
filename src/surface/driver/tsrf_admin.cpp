/*
 * Advances the surface model by one time step and writes that step's results. tsrf_admin runs the
 * sub-steps in a fixed order over one shared SurfaceModel. The work arrays in m.step, sized by
 * tsrf_alloc_step, carry the sun vector, the radiation split and the per-patch radiation from the
 * radiation step into the energy balance, window absorption and layered conduction. Each of these
 * updates the layer temperatures in m.data.tsrf_tlyr. When a sub-step fails, the step returns at
 * once through fail. Results are either written every step or, in month-by-month mode, accumulated
 * per hour and later averaged by tsrf_io_output.
 */
#include "surface/driver/tsrf_admin.hpp"

#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/driver/tsrf_prep_init.hpp"
#include "surface/physics/tsrf_solid1d.hpp"
#include "surface/physics/tsrf_therm1d.hpp"
#include "surface/physics/tsrf_window.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace ut {

namespace {

using tsrf_module_calendar::DateRecord;

// Heat taken up by evaporating water [J/kg], for the Mist column of the patch rows.

constexpr int patch_out_columns = 7;

// Tags the message unit and sets ierr. Callers write `return fail(...)`, so the sub-steps after a
// failing one do not run in that step.
void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_admin)");
    ierr = 1;
}

} // namespace

// The fmod result is rounded to the nearest second, so an end time that rounding has pushed
// slightly past or short of a boundary still lands on it. For example, 86400.0000001 with a period
// of 86400 gives 0, which is then returned as 86400; 90000 gives 3600.
int second_of_period(double end_time, long long period) {
    const long long s = std::llround(std::fmod(end_time, static_cast<double>(period)));
    // A result of 0 becomes `period`, so a step ending exactly on a boundary counts as the last
    // second of the period it closes. Midnight is therefore 86400, which the daily convergence
    // test below relies on.
    return static_cast<int>(s == 0 ? period : s);
}

// Copies the tree counts and flags and takes read-only views of the model's tree arrays. It is
// built right before each output call, so it sees arrays such as tree_flag after any resize.
SrftmpTrees srftmp_trees(const SurfaceModel& m) {
    SrftmpTrees t;
    t.CALJMK = m.jmk.CALJMK;
    t.njmk = m.jmk.njmk;
    t.njmkal = m.jmk.njmkal;
    t.ntree = m.trees.treedat.ntree;
    t.NDIV = m.jumoku.NDIV;
    t.jmk_tleaf = m.jmk.jmk_tleaf.cview();
    t.jmk_leafflx = m.jmk.jmk_leafflx.cview();
    t.jmk_tqair = m.jumoku.jmk_tqair.cview();
    t.tree_flag = m.step.tree_flag.cview();
    t.abc0 = m.trees.treedat.abc0.cview();
    t.jmk3_xyzrange = m.trees.strct.jmk3_xyzrange.cview();
    t.jmk3_ijkrange_sub = m.trees.strct.jmk3_ijkrange_sub.cview();
    t.jmk3_patch2tree = m.trees.strct.jmk_patch2tree.cview();
    return t;
}

// Holds the same counts as srftmp_trees but only the sub-range table that the air state needs.
TreeAirCanopy tree_air_canopy(const SurfaceModel& m) {
    TreeAirCanopy c;
    c.CALJMK = m.jmk.CALJMK;
    c.njmk = m.jmk.njmk;
    c.njmkal = m.jmk.njmkal;
    c.NDIV = m.jumoku.NDIV;
    c.jmk3_ijkrange_sub = m.trees.strct.jmk3_ijkrange_sub.cview();
    return c;
}

// Every row runs from patch 1 to mpatch. sun_frac starts at 1, while the other arrays start at 0.
// lyr_swabs has one column per layer from 1 to mzg, and patch_out has patch_out_columns columns.
void tsrf_alloc_step(SurfaceModel& m) {
    auto& s = m.step;
    const Extent rows{1, m.patch.mpatch};
    // The five per-patch arrays share one shape, so a single loop over their addresses sizes them
    // all.
    for (Array<double, 1>* a : {&s.wemit, &s.rad_lw, &s.rad_sw, &s.rad_dir, &s.ts}) {
        a->resize({rows}, 0.0);
    }
    s.sun_frac.resize({rows}, 1.0);
    s.lyr_swabs.resize({rows, Extent{1, m.data.mzg}}, 0.0);
    s.patch_out.resize({rows, Extent{1, patch_out_columns}}, 0.0);
}

void tsrf_admin_solrad(SurfaceModel& m) {
    auto& sun_rad = m.step.sun_rad;
    // s is the vertical component of the sun vector, i.e. the sine of the sun height.
    const double s = m.step.sun_vec[2];
    double idn = 0.0;
    double id = 0.0;
    tsrf_module_phydat::phydat_solar_rad(m.phydat, s, idn, id);
    // g is the clear-sky global radiation on a horizontal plane: direct normal times s, plus
    // diffuse.
    const double g = s * idn + id;
    const auto& w = m.weather.wthr_rad; // SunRad, SunJdn, SunJsh, AtmJsh
    if (g > split_threshold) {
        // The measured global radiation w[0] is shared out in the clear-sky proportions. For
        // example, idn=800, id=100 and s=0.5 give g=500. With w[0]=400 this yields 640 direct
        // normal and 80 diffuse, and 0.5*640+80 gives back 400.
        sun_rad[0] = idn * w[0] / g;
        sun_rad[1] = id * w[0] / g;
    } else {
        // When the clear sky gives no global radiation, as at night, all measured global radiation
        // counts as diffuse.
        sun_rad[0] = 0.0;
        sun_rad[1] = w[0];
    }
    // A given SunJdn (0 or above) replaces the computed split with the weather's own direct and
    // diffuse values; a negative value keeps the split.
    if (w[1] >= 0.0) {
        sun_rad[0] = w[1];
        sun_rad[1] = w[2];
    }
}

void tsrf_admin_skylw(SurfaceModel& m) {
    m.step.sun_rad[2] = tsrf_module_phydat::phydat_sky_lw(m.weather.wthr_tair, m.weather.wthr_vap);
    // Only a positive AtmJsh overrides the computed value; 0 or a negative value keeps it.
    if (m.weather.wthr_rad[3] > 0.0) {
        m.step.sun_rad[2] = m.weather.wthr_rad[3];
    }
}

void tsrf_admin_fixtmp(SurfaceModel& m) {
    auto& d = m.data;
    const auto& p = m.patch;
    tsrf_module_fixtmp::calc_temp_farbd(p.npatch, p.type.cview(), p.area.cview(),
                                        d.ptch_solve.cview(), d.tsrf_tlyr.cview(), m.fixtmp);
    // A positive fixed temperature overwrites every node 0..mzg of its patch, so the surface and
    // all layers hold it. Zero or a negative value leaves the conducted temperatures in place.
    for (int q = 1; q <= p.npatch; ++q) {
        const double fixed = m.fixtmp.fixtmp(q);
        if (fixed > 0.0) {
            for (int k = 0; k <= d.mzg; ++k) {
                d.tsrf_tlyr(q, k) = fixed;
            }
        }
    }
    // Runs after the fixed-temperature loop, so whatever it writes into tsrf_tlyr stands over the
    // fixed values. It uses this step's short-wave radiation.
    tsrf_module_fixtmp::calc_temp_pv(p.npatch, p.type.cview(), d.ptch_air.cview(),
                                     m.step.rad_sw.cview(), m.fixtmp, d.tsrf_tlyr.view());
}

void tsrf_print_minmax(const TsrfContext& ctx, const SurfaceModel& m, int unit) {
    // The sentinels are so large that any real temperature replaces them. A process without solved
    // patches passes them unchanged into the reductions, where they lose.
    double tmin = 1e20;
    double tmax = -1e20;
    int pmin = 0;
    int pmax = 0;
    double n = 0.0;
    double sum = 0.0;
    double sumsq = 0.0;
    for (int p = 1; p <= m.patch.npatch; ++p) {
        // Only patches with ptch_solve > 0 enter the extremes and the statistics.
        if (m.data.ptch_solve(p) <= 0) {
            continue;
        }
        const double t = m.data.tsrf_tlyr(p, 0);
        if (t < tmin) {
            tmin = t;
            pmin = p;
        }
        if (t > tmax) {
            tmax = t;
            pmax = p;
        }
        n += 1.0;
        sum += t;
        sumsq += t * t;
    }
    // The minimum is carried as the maximum of its negation, so a single max reduction yields both
    // extremes.
    std::array<double, 2> extremes{-tmin, tmax};
    k3d_m_maxr(ctx.pd, extremes);
    std::array<double, 3> sums{n, sum, sumsq};
    k3d_m_sumr(ctx.pd, sums);
    tmin = -extremes[0];
    tmax = extremes[1];
    double mean = sums[1];
    double meansq = sums[2];
    // When no process has a solved patch, the count is 0 and the raw sums, which are 0, stand as
    // the mean.
    if (sums[0] > 0.5) {
        mean = sums[1] / sums[0];
        meansq = sums[2] / sums[0];
    }
    // The variance is computed as the mean of squares minus the squared mean. It is clamped at 0
    // because rounding can make it slightly negative when all temperatures are equal, e.g. all 300
    // K.
    const double sd = std::sqrt(std::max(0.0, meansq - mean * mean));
    write_text(unit, format_line("('%%% surf. temp. min&max=',1p,4e23.15,2i8)",
                                 {tmin, tmax, mean, sd, pmin, pmax}));
}

void write_sunskyrad(const TsrfContext& ctx, SurfaceModel& m, int unit, int isoc,
                     const DateRecord& end_date, const std::array<double, 3>& sun_rad) {
    // Only process 0 writes, and only at whole hours of the cycle, e.g. isoc 3600, 7200 and so on.
    if (ctx.pd.myrank != 0 || isoc % 3600 != 0) {
        return;
    }
    const int ihr = isoc / 3600;
    const bool monthly = m.filnam.lmonthly > 0;
    bool header = false;
    // Without a rewind per cycle, or in monthly mode, the header is written once per run, tracked
    // by sunsky_header_done. Otherwise it is written at the first hour of every cycle, and the
    // rewind starts the file over.
    if (m.io.REWIND_OUTFILE < 1 || monthly) {
        header = !m.step.sunsky_header_done;
    } else {
        header = isoc == 3600;
    }
    if (header) {
        m.step.sunsky_header_done = true;
        io().at(unit).rewind();
        write_text(unit, monthly ? "### mn, dy, hr, normal-direct-solar-rad., "
                                   "scattered-solar-rad, atmos.-long-rad"
                                 : "### hr, normal-direct-solar-rad., scattered-solar-rad, "
                                   "atmos.-long-rad");
    }
    // The hour of the cycle modulo 24 must match the end date's hour. For example, isoc 90000
    // gives ihr 25, so the end date must show hour 1.
    if (ihr % 24 != std::lround(end_date(4))) {
        list_write(unit_stdout, "### program error -1- (tsrf_admin)(write_sunskyrad)");
        stop_plain();
    }
    // The values are narrowed to float, matching the 4-byte reals of the line format.
    const float r1 = static_cast<float>(sun_rad[0]);
    const float r2 = static_cast<float>(sun_rad[1]);
    const float r3 = static_cast<float>(sun_rad[2]);
    if (monthly) {
        write_text(unit, format_line("(3i3,1p,3e13.5)", {static_cast<int>(std::lround(end_date(2))),
                                                         static_cast<int>(std::lround(end_date(3))),
                                                         ihr % 24, r1, r2, r3}));
    } else {
        write_text(unit, format_line("(i6,1p,3e13.5)", {ihr, r1, r2, r3}));
    }
}

void tsrf_admin_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my,
                       int mz, int isoc) {
    auto& w = m.step.patch_out;
    const auto& d = m.data;
    const int mpatch = m.patch.mpatch;
    // The rows are cleared every call, so columns without a source, such as the radiosities when
    // there is no radiation data, are written as 0.
    std::ranges::fill(w.flat(), 0.0);
    if (m.raddat.lw_radiosity.size() > 0) {
        for (int p = 1; p <= mpatch; ++p) {
            w(p, 1) = m.raddat.lw_radiosity(p);
            w(p, 2) = m.raddat.sw_radiosity(p);
            w(p, 6) = m.raddat.SunTrn(p);
        }
    }
    for (int p = 1; p <= mpatch; ++p) {
        // Columns 3 and 4 take rows 4 and 5 of the patch heat fluxes.
        w(p, 3) = d.ptch_hflx(4, p);
        w(p, 4) = d.ptch_hflx(5, p);
        w(p, 5) = m.patch.area(p);
        // The Mist column is ptch_mist row 1 times the negated latent heat, so evaporation yields
        // a heat flux.
        w(p, 7) = d.ptch_mist(1, p) * (-latent_heat_vaporisation);
    }
    const OutContext oc{m.io, ctx.fio, m.grd};
    const SrftmpPatches sp{m.patch,           d.ptch_isrf.cview(), m.srfprp.beta.cview(),
                           m.step.ts.cview(), d.ptch_hc.cview(),   d.ptch_hm.cview(),
                           d.ptch_air.cview()};
    const OutGrid grid{m.xgrd.cview(), m.ygrd.cview(), m.zgrd.cview()};
    // The trees' crown-box flags of their current kinds.
    if (m.jmk.CALJMK) {
        auto& flag = m.step.tree_flag;
        // The flag array is resized to njmkal entries (default 1) only when its size differs.
        // treeprp_get_flag then writes the flags of the njmk current trees.
        if (flag.size() != static_cast<std::size_t>(m.jmk.njmkal)) {
            flag.resize({Extent{1, m.jmk.njmkal}}, 1);
        }
        tsrf_module_treeprp::treeprp_get_flag(m.trees.treeprp, m.jmk.njmk,
                                              m.trees.treedat.TreeCD.cview(), flag.view());
    }
    // srftmp_trees is built here, after the flags are set, so its view covers the resized and
    // filled tree_flag.
    tsrf_out_canopy(m.out, oc, u.surftemp, mx, my, mz, isoc, sp, srftmp_trees(m), grid);
    tsrf_out_patch(m.out, oc, u.patchsurftemp, m.patch.npatch, patch_out_columns, isoc, m.patch,
                   m.step.ts.cview(), w.cview());
}

void tsrf_admin_rmtmp(SurfaceModel& m) {
    auto& d = m.data;
    for (int p = 1; p <= m.patch.npatch; ++p) {
        const int b = m.lyr.lyr_bldidx(p);
        // A positive lyr_bldidx names the patch's building; all other patches keep their back-side
        // node.
        if (b > 0) {
            d.tsrf_tlyr(p, d.tsrf_nlyr(p) + 1) = m.aircon.room_temp(b, 1);
        }
    }
}

void tsrf_admin_building_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx,
                                int my, int mz, int isoc) {
    const auto& b = m.bldng;
    const OutContext oc{m.io, ctx.fio, m.grd};
    const BldLoadTable table{b.nbld, b.BldID.cview(), b.floor.cview(), b.area.cview()};
    // The load table takes this step's building heat and room temperatures, then the heat sources
    // take the sensible and latent releases.
    tsrf_out_bldload(m.out, oc, u.bldload, isoc, table, b.bld_heat.cview(),
                     m.aircon.room_temp.cview());
    const OutGrid grid{m.xgrd.cview(), m.ygrd.cview(), m.zgrd.cview()};
    tsrf_out_heatsrc(m.out, oc, u.heat, u.stheat, mx, my, mz, isoc, m.patch, grid,
                     b.bld_relsens.cview(), b.bld_rellat.cview());
}

void tsrf_io_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my,
                    int mz, bool lstop, double time, int& ierr) {
    namespace fnm = kkk_module_filnam;
    namespace tio = tsrf_module_io;
    ierr = 0;
    auto& io_set = m.io;
    // Only output scheme 1 in month-by-month mode writes averaged months.
    if (io_set.out_scheme != 1 || m.filnam.lmonthly == 0) {
        return;
    }
    int month = 0;
    int first_instant = 0;
    tsrf_module_calendar::calendar_sec2month(m.cal, time, month, first_instant);
    // Nothing is written except at the first instant of a month or at the run's last step.
    if (first_instant != 1 && !lstop) {
        return;
    }
    const bool buildings = io_set.io_bld24.size() > 0;
    std::vector<int> slots{fnm::slot_surftemp, fnm::slot_patchsurftemp};
    if (buildings) {
        // The building files are added only when building accumulators exist. Every file is opened
        // before any row is written, and the first failure ends the call.
        slots.insert(slots.end(), {fnm::slot_bldload, fnm::slot_stheat, fnm::slot_heat});
    }
    for (const int n : slots) {
        std::string name;
        if (!fnm::filnam_open_named(ctx.log.iunmsg, m.filnam, n, month, 0, false, name)) {
            ierr = 1;
            list_write(ctx.log.iunmsg, "(tsrf_io_output)");
            return;
        }
    }
    // Each month's files start with their headers.
    restart_headers(m.out);

    const int mpatch = m.patch.mpatch;
    const auto& d = m.data;
    const auto& b = m.bldng;
    // The divisor is at least 1, so an hour with no samples writes its raw sum, which is 0 after a
    // reset, instead of dividing by zero.
    auto mean = [](double sum, int count) { return sum / std::max(count, 1); };
    Array<double, 1> ts({Extent{1, mpatch}}, 0.0);
    Array<double, 2> w({Extent{1, mpatch}, Extent{1, 6}}, 0.0);
    Array<double, 3> heat({Extent{1, 7}, Extent{1, 2}, Extent{1, b.mbld}}, 0.0);
    Array<double, 2> room({Extent{1, b.mbld}, Extent{1, 3}}, 0.0);
    Array<double, 1> rel_s({Extent{1, mpatch}}, 0.0);
    Array<double, 1> rel_l({Extent{1, mpatch}}, 0.0);
    const OutContext oc{io_set, ctx.fio, m.grd};
    const OutGrid grid{m.xgrd.cview(), m.ygrd.cview(), m.zgrd.cview()};
    const bool radiation = io_set.io_rad24.size() > 0;
    for (int t = 1; t <= 24; ++t) {
        // Hour t is written as second 3600*t, so the last hour is 86400, matching the midnight
        // convention of isod.
        const int s = 3600 * t;
        const auto slot = static_cast<std::size_t>(t);
        for (int p = 1; p <= mpatch; ++p) {
            ts(p) = mean(io_set.io_tsrf24(p, t), io_set.io_cnt24_tsrf[slot]);
        }
        const SrftmpPatches sp{m.patch,           d.ptch_isrf.cview(), m.srfprp.beta.cview(),
                               ts.cview(),        d.ptch_hc.cview(),   d.ptch_hm.cview(),
                               d.ptch_air.cview()};
        tsrf_out_canopy(m.out, oc, u.surftemp, mx, my, mz, s, sp, srftmp_trees(m), grid);
        for (int p = 1; p <= mpatch; ++p) {
            if (radiation) {
                const int c = io_set.io_cnt24_rad[slot];
                w(p, 1) = mean(io_set.io_rad24(p, 1, t), c);
                w(p, 2) = mean(io_set.io_rad24(p, 2, t), c);
                w(p, 6) = mean(io_set.io_rad24(p, 3, t), c);
            }
            w(p, 3) = mean(io_set.io_flux24(p, 1, t), io_set.io_cnt24_flux[slot]);
            w(p, 4) = mean(io_set.io_flux24(p, 2, t), io_set.io_cnt24_flux[slot]);
            w(p, 5) = m.patch.area(p);
        }
        // Six columns are written because the Mist column is not accumulated; w keeps only columns
        // 1..6.
        tsrf_out_patch(m.out, oc, u.patchsurftemp, m.patch.npatch, 6, s, m.patch, ts.cview(),
                       w.cview());
        if (!buildings) {
            continue;
        }
        const int c = io_set.io_cnt24_bldng[slot];
        for (int bl = 1; bl <= b.mbld; ++bl) {
            for (int j = 1; j <= 2; ++j) {
                for (int k = 1; k <= 7; ++k) {
                    heat(k, j, bl) = mean(io_set.io_bld24(k, j, bl, t), c);
                }
                // Only the first two room columns are averaged; column 3 stays 0.
                room(bl, j) = mean(io_set.io_room24(bl, j, t), c);
            }
        }
        const BldLoadTable table{b.nbld, b.BldID.cview(), b.floor.cview(), b.area.cview()};
        tsrf_out_bldload(m.out, oc, u.bldload, s, table, heat.cview(), room.cview());
        for (int p = 1; p <= mpatch; ++p) {
            rel_s(p) = mean(io_set.io_rel24(p, 1, t), c);
            rel_l(p) = mean(io_set.io_rel24(p, 2, t), c);
        }
        tsrf_out_heatsrc(m.out, oc, u.heat, u.stheat, mx, my, mz, s, m.patch, grid, rel_s.cview(),
                         rel_l.cview());
    }
    io().close(u.surftemp);
    io().close(u.patchsurftemp);
    // The accumulators restart so the next month averages only its own steps. The radiation and
    // building sets are reset only when they were accumulated.
    tio::io_reset_tsrf(io_set);
    tio::io_reset_flux(io_set);
    if (radiation) {
        tio::io_reset_rad(io_set);
    }
    if (buildings) {
        io().close(u.bldload);
        io().close(u.heat);
        tio::io_reset_bldng(io_set);
    }
}

void tsrf_admin(TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my, int mz,
                double time, double dt, int& lconv, int& ierr) {
    lconv = 0;
    ierr = 0;
    const int iunmsg = ctx.log.iunmsg;
    const int iunlog = ctx.log.iunlog;
    auto& d = m.data;
    auto& s = m.step;
    const auto& patch = m.patch;
    const int mpatch = patch.mpatch;
    const int npatch = patch.npatch;
    // The date, isod and isoc all belong to the step's end, time+dt.
    const DateRecord end_date = tsrf_module_calendar::sec2date(m.cal, time + dt);
    const int isod = second_of_period(time + dt, 86400);
    // The cycle in seconds, formed in 64 bits (the read keeps it below 2147483647).
    const int isoc = second_of_period(time + dt, 3600LL * m.io.CYCLEHR);

    // The accumulators receive the surface temperatures as they stand before this step's physics,
    // filed under the hour slot of the step's end.
    for (int p = 1; p <= mpatch; ++p) {
        s.ts(p) = d.tsrf_tlyr(p, 0);
    }
    tsrf_module_io::io_accum_tsrf(m.io, m.filnam.lmonthly, isod, mpatch, npatch, s.ts.cview());
    if (m.raddat.lw_radiosity.size() > 0) {
        tsrf_module_io::io_accum_rad(m.io, isod, mpatch, npatch, m.raddat.lw_radiosity.cview(),
                                     m.raddat.sw_radiosity.cview(), m.raddat.SunTrn.cview());
    }
    // Output files are switched before anything of this step is written.
    tsrf_reopen_outfiles(ctx, m, time + dt, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    const bool buildings = m.bldng.LCBLD > 0;
    if (buildings) {
        // Allocates temporary building data; the call with 0 near the end of the step releases it.
        tsrf_module_bldng::bldng_alloc_tmpdata(1, mpatch, m.bldng);
        tsrf_module_rmheat::set_rmheat(iunmsg, u.rmheat, time, m.cal, m.rmheat, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        tsrf_module_aircon::set_aircon(iunmsg, u.rmheat, m.bldng, m.aircon, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        // Only a step starting at time 0 initialises the air conditioning. The half-step margin
        // absorbs rounding, and a restart at a later time skips this.
        if (time < dt / 2.0) {
            tsrf_module_aircon::aircon_init(d.TMP_INIT_BLDNG, m.aircon);
        }
    }

    // Gives set_shade a way to open the sun file of a given month and day. It captures m by
    // reference, so it must not outlive the step.
    const tsrf_multiday::DayFileOpener open_sun_day = [&m, iunmsg](int month, int day,
                                                                   std::string& name) {
        return kkk_module_filnam::filnam_open_named(iunmsg, m.filnam, kkk_module_filnam::slot_sun,
                                                    month, day, true, name);
    };
    tsrf_module_shade::set_shade(iunmsg, iunlog, u.sun, time, m.cal, patch, open_sun_day, m.shade,
                                 s.sun_frac.view(), ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    tsrf_module_wtrtmp::set_wtrtmp(iunmsg, u.wtrtmp, time, m.cal, m.wtrtmp, ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }

    // In month-by-month mode the sun position comes from the calendar date; otherwise it comes
    // from the hours elapsed.
    if (m.filnam.lmonthly > 0) {
        s.sun_vec = tsrf_module_phydat::tsrf_sun_by_date(m.cal, time, m.phydat.site);
    } else {
        s.sun_vec = tsrf_module_phydat::phydat_sun_position(m.phydat, time / 3600.0);
    }
    tsrf_admin_solrad(m);
    tsrf_admin_skylw(m);
    // Writes the radiation just set by the split and the sky long-wave.
    write_sunskyrad(ctx, m, u.sunsky, isoc, end_date, s.sun_rad);

    acpuct(ctx.cpu, "rad_admin", "start", 0);
    for (int p = 1; p <= mpatch; ++p) {
        // wemit starts from wsky every step before rad_admin receives it as a writable view.
        s.wemit(p) = d.wsky(p);
    }
    const StepSun sun{s.sun_vec, s.sun_rad, s.sun_frac.cview()};
    const jmk3_module_trcnpy::StepGrid grid{
        mx, my, mz, m.xgrd.cview(), m.ygrd.cview(), m.zgrd.cview()};
    rad_admin(grid, sun, patch, m.srfprp, d, m.raddat, patch_comm(ctx, m),
              RadCanopy{m.jmk, m.ht, m.dbg, m.jumoku, m.trees}, ctx.cpu, s.rad, s.wemit.view(),
              s.rad_lw.view(), s.rad_sw.view(), s.rad_dir.view(), ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    acpuct(ctx.cpu, "rad_admin", "end", 0);

    acpuct(ctx.cpu, "therm1d", "start", 0);
    // The surface energy balance runs up to admin_therm1d_sweeps sweeps, using the radiation just
    // computed.
    tsrf_therm1d(admin_therm1d_sweeps, mpatch, npatch, d.ptch_solve.cview(), d.ptch_isrf.cview(),
                 m.srfprp.alb.cview(), m.srfprp.ems.cview(), m.srfprp.beta.cview(),
                 m.lyr.lyr_mat.cview(), m.mat.pos.cview(), d.ptch_air.cview(), s.wemit.cview(),
                 s.rad_lw.cview(), s.rad_sw.cview(), d.ptch_hc.cview(), d.ptch_hm.cview(),
                 d.tsrf_lyr_dz.cview(), d.tsrf_lyr_lambda.cview(), d.ptch_mist.view(),
                 d.tsrf_tlyr.view(), d.ptch_hflx.view(), s.therm);
    acpuct(ctx.cpu, "therm1d", "end", 0);

    acpuct(ctx.cpu, "window", "start", 0);
    // Cleared every step, so without buildings the conduction sees no short-wave absorbed inside
    // the layers.
    std::ranges::fill(s.lyr_swabs.flat(), 0.0);
    if (buildings) {
        tsrf_window(mpatch, npatch, d.ptch_isrf.cview(), m.srfprp.alb.cview(),
                    m.lyr.lyr_mat.cview(), m.mat.pos.cview(), d.tsrf_nlyr.cview(),
                    d.tsrf_lyr_dz.cview(), d.tsrf_lyr_wext.cview(), s.rad_sw.cview(),
                    s.lyr_swabs.view(), m.bldng.bld_insol.view());
        // The room temperatures become back-side nodes after the windows and before solid1d
        // conducts through the layers.
        tsrf_admin_rmtmp(m);
    }
    acpuct(ctx.cpu, "window", "end", 0);

    acpuct(ctx.cpu, "solid1d", "start", 0);
    tsrf_solid1d(dt, d.mzg, mpatch, npatch, d.ptch_solve.cview(), d.tsrf_nlyr.cview(),
                 d.tsrf_lyr_dz.cview(), d.tsrf_lyr_rhoc.cview(), d.tsrf_lyr_cond.cview(),
                 s.lyr_swabs.cview(), d.tsrf_tlyr.view(), s.solid);
    acpuct(ctx.cpu, "solid1d", "end", 0);

    // Runs after conduction, so fixed and panel temperatures, then water temperatures, override
    // the conducted layers. Leaf temperatures are set from the final layers.
    tsrf_admin_fixtmp(m);
    tsrf_set_wtrtmp(iunmsg, npatch, d.mzg, patch.PID.cview(), patch.type.cview(), m.wtrtmp,
                    d.tsrf_tlyr.view(), ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    jmk3_module_trcnpy::jmk3_set_srftmp(m.trees, m.jmk, mpatch, npatch, d.mzg, d.tsrf_tlyr.view());

    acpuct(ctx.cpu, "building", "start", 0);
    if (buildings) {
        const BuildingInputs in{patch, m.lyr, m.mat.pos.cview(), d, m.rmheat};
        tsrf_building(patch_comm(ctx, m), time, dt, in, m.bldng, m.aircon, s.building, ierr);
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
        // Building accumulation happens only in month-by-month mode, which is the only mode whose
        // averaged output reads it.
        if (m.filnam.lmonthly > 0) {
            const auto& b = m.bldng;
            tsrf_module_io::io_accum_bldng(m.io, isod, mpatch, npatch, b.mbld, b.nbld,
                                           b.bld_heat.cview(), m.aircon.room_temp.cview(),
                                           b.bld_relsens.cview(), b.bld_rellat.cview());
        }
    }
    acpuct(ctx.cpu, "building", "end", 0);

    if (d.LCNVRG >= 1) {
        double r = resid_unmeasured;
        // The residual is measured only at the day's end (isod 86400). On other steps r stays
        // 1e20, so lconv becomes 1 only if cnvtol exceeds that.
        if (isod == 86400) {
            tsrf_layer_resid(ctx.pd, npatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(),
                             d.tsrf_tlyr.cview(), d.tsrf_tlyr_prev.view(), r);
        }
        if (r < d.cnvtol) {
            lconv = 1;
        }
        tsrf_module_timer::timer_progress(m.timer, ctx.pd, u.progresslog, isod, r, d.cnvtol);
        if (isod == 86400) {
            list_write(iunlog, "%%% res=", r);
        }
    }

    for (int p = 1; p <= mpatch; ++p) {
        // ts is copied again after all sub-steps, so this step's output shows end-of-step surface
        // temperatures.
        s.ts(p) = d.tsrf_tlyr(p, 0);
    }
    // Output is written every step unless the mode is month-by-month with a scheme other than 2.
    const bool output_now = m.filnam.lmonthly == 0 || m.io.out_scheme == 2;
    if (output_now) {
        tsrf_admin_output(ctx, m, u, mx, my, mz, isoc);
    }
    if (m.filnam.lmonthly > 0) {
        // Fluxes are accumulated after the sub-steps, so the averages use end-of-step fluxes.
        tsrf_module_io::io_accum_flux(m.io, isod, mpatch, npatch, d.ptch_hflx.cview());
    }
    if (buildings) {
        if (output_now) {
            tsrf_admin_building_output(ctx, m, u, mx, my, mz, isoc);
        }
        // Releases the temporary building data allocated at the start of the step.
        tsrf_module_bldng::bldng_alloc_tmpdata(0, mpatch, m.bldng);
    }
    // The min/max line is written to the log unit every step.
    tsrf_print_minmax(ctx, m, iunlog);
}

} // namespace ut
