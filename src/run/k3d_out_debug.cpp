/*
 * Writes the flow run's diagnostic dump, called once per step. Every call adds to the block sums.
 * On a scheduled step, or on the call with lstop, it does four things: builds work fields (cell
 * velocity, pt, leaf and solid temperatures, wall-face temperatures), lists them on the run log,
 * and appends them as records to the per-process file on unit 99, then flushes. DebugDumpState
 * carries the schedule, the aligned flag, the open flag and the sums from one call to the next.
 * The first dump opens the file, and the lstop call closes it.
 */
#include "run/k3d_out_debug.hpp"

#include "common/listout.hpp"
#include "common/prt_array.hpp"
#include "common/records.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ut {

namespace {

// Every record this file writes goes to this unit, which step 7 opens.
constexpr int unit_debugb = 99;

// Whether the step dumps: the schedule is aligned once, on the first call that passes the
// end test, onto start + k interval from the first point not passed yet.
bool dump_due(DebugDumpState& s, int iter) {
    // next is advanced after each dump, so it always holds the first step still due.
    int& next = s.schedule[0];
    const int last = s.schedule[1];
    int& interval = s.schedule[2];
    // With the start-up last of -1, every iter passes this test, so only lstop can make a dump.
    if (iter > last) {
        return false;
    }
    if (!s.aligned) {
        s.aligned = true;
        // Forcing the interval to at least 1 keeps the modulo below from dividing by zero and
        // keeps next moving forward.
        interval = std::max(1, interval);
        // Example with next 1, interval 5 and iter 12: d = 11, so next = 1 + 11 - 1 = 11. Since 12
        // > 11, next becomes 16, and no dump happens until step 16. With iter 11 instead, next
        // stays 11 and the dump happens at once.
        const int d = iter - next;
        if (d > 0) {
            next = next + d - d % interval;
            if (iter > next) {
                next = next + interval;
            }
        }
    }
    if (iter < next) {
        return false;
    }
    next = next + interval;
    return true;
}

// Rows of a field: for k = 1..mz, j = 1..my one record of F(1..mx, j, k) as 4-byte reals.
template <typename Field> void write_rows(BlockExtents blk, Field value) {
    // A negative mx gives an empty row. Each (j, k) pair is one record of mx values narrowed from
    // double to float.
    std::vector<float> row(static_cast<std::size_t>(std::max(blk.mx, 0)));
    RecordOut rec;
    for (int k = 1; k <= blk.mz; ++k) {
        for (int j = 1; j <= blk.my; ++j) {
            for (int i = 1; i <= blk.mx; ++i) {
                row[static_cast<std::size_t>(i - 1)] = static_cast<float>(value(i, j, k));
            }
            rec.clear();
            rec.r4(row);
            rec.write_to(unit_debugb);
        }
    }
}

void write_rows3(BlockExtents blk, View<const double, 3> f) {
    write_rows(blk, [&](int i, int j, int k) { return f(i, j, k); });
}

// Column n of the canopy's debug store for njmk elements; a column the store does not hold
// reads as zeros rather than beyond the store.
std::vector<double> debug_column(const jmk_module_debug::JmkDebug& dbg, int n, int njmk) {
    std::vector<double> v(static_cast<std::size_t>(std::max(njmk, 0)), 0.0);
    // For a column n beyond jmk_dbgncol, all elements stay 0. Elements past jmk_dbglen also stay
    // 0, because len is clipped to the store.
    if (n <= dbg.jmk_dbgncol) {
        const int len = std::min(njmk, dbg.jmk_dbglen);
        for (int e = 1; e <= len; ++e) {
            v[static_cast<std::size_t>(e - 1)] = dbg.jmk_dbgstore(e, n);
        }
    }
    return v;
}

// The view points into v's storage, so v must stay alive for as long as the view is used.
View<const double, 1> as_view(const std::vector<double>& v) {
    return View<const double, 1>(v.data(),
                                 detail::Layout<1>::make({Extent{1, static_cast<int>(v.size())}}));
}

} // namespace

void k3d_out_debug(DebugDumpState& state, const DebugDumpContext& ctx, BlockExtents blk, int ns,
                   int iter, double time, bool lstop, View<const double, 4> r,
                   View<const double, 3> pr, View<const double, 3> t, View<const double, 4> ys,
                   View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                   View<const double, 4> ak, View<const double, 3> rmut) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto& fv = ctx.fv;
    constexpr double floor = 1.0e-20;

    // 1. Block sums, on every call.
    kkk_module_outsum::storedata(state.sums, ctx.iunmsg, blk, iter, floor, fv.gmx.cview(),
                                 fv.gmy.cview(), fv.gmz.cview(), r, t, ru, rv, rw);
    // 2. Schedule, unless this is the last call.
    if (!lstop && !dump_due(state, iter)) {
        return;
    }

    // 3. Work fields: cell velocity, potential temperature, leaf temperatures.
    Array<double, 4> uvw({Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 3}}, 0.0);
    kkk_module_outsum::cell_velocity(blk, floor, fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview(), r,
                                     ru, rv, rw, uvw.view());
    // exner_calc fills pt over the extended box. The loop then multiplies it cell by cell with t,
    // which has the same layout, so the flat indices line up.
    Array<double, 3> pt(blk.extended_box(), 0.0);
    k3d_module_exner::exner_calc(blk, ns, t, ys, pr, pt.view(), ctx.exner, ctx.spc);
    {
        const auto tf = t.flat();
        const auto pf = pt.flat();
        for (std::size_t n = 0; n < pf.size(); ++n) {
            pf[n] = pf[n] * tf[n];
        }
    }
    const auto& jmk = ctx.jmk;
    Array<double, 3> tc(blk.extended_box(), 0.0);
    // tc is also reused as scratch in step 8, where the canopy's debug columns overwrite it.
    jmk_module_data::jmk_data_scatter3d(jmk, blk, jmk.jmk_tleaf.cview(), tc.view());

    // 4. Solid temperatures on a copy of t: the run's own t stays as it is.
    Array<double, 3> tt(blk.extended_box());
    // The whole extended box is copied, ghosts included, but only interior cells are replaced
    // below.
    std::copy(t.flat().begin(), t.flat().end(), tt.flat().begin());
    if (ctx.sld.calsld) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (tt(i, j, k) < 10.0) {
                        tt(i, j, k) = ctx.sld.tsld(i, j, k);
                    }
                }
            }
        }
    }

    // 5. Surface temperatures of the radiative wall faces.
    const bool radiation = ctx.rad.nfc > 0;
    // tsrf is sized only when radiation is on, and every read of it is under the same test.
    Array<double, 4> tsrf;
    if (radiation) {
        tsrf.resize(blk.extended_box(3), 0.0);
        rad_module_data::rad_out_field(1, tsrf.view(), ctx.rad);
    }

    // 6. Listings on the run log.
    const ListingStamp at{ctx.iunlog, iter, time};
    // These bounds include the ghost layers; uvw has only the interior, so it gets 1..mx etc.
    const int i1 = 1 - ngx, i2 = mx + ngx, j1 = 1 - ngy, j2 = my + ngy, k1 = 1 - ngz, k2 = mz + ngz;
    const auto one = [](View<const double, 3> f) { return as_one_component(f); };
    // The product is taken in long long so large meshes cannot overflow int. For example, 1000 ×
    // 1000 = 1000000 is above 640000, so the listings are skipped, but the records are still
    // written.
    if (static_cast<long long>(ctx.mxglb) * ctx.myglb <= 640000) {
        prt_array_real(at, "r", one(component(r, 1)), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "p", one(pr), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "t", one(tt.cview()), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "ys", ys, i1, i2, j1, j2, k1, k2, ns);
        prt_array_real(at, "ru", one(ru), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "rv", one(rv), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "rw", one(rw), i1, i2, j1, j2, k1, k2, 1);
        prt_array_real(at, "uvw", uvw.cview(), 1, mx, 1, my, 1, mz, 3);
        prt_array_real(at, "ak", ak, i1, i2, j1, j2, k1, k2, 2);
        // Without an eddy viscosity (empty rmut) its zeros are listed.
        Array<double, 3> no_eddy_viscosity;
        if (rmut.size() == 0) {
            no_eddy_viscosity.resize(blk.extended_box(), 0.0);
        }
        prt_array_real(at, "rmut", one(rmut.size() > 0 ? rmut : no_eddy_viscosity.cview()), i1, i2,
                       j1, j2, k1, k2, 1);
        prt_array_real(at, "pt", one(pt.cview()), i1, i2, j1, j2, k1, k2, 1);
        if (jmk.CALJMK) {
            prt_array_real(at, "tc", one(tc.cview()), i1, i2, j1, j2, k1, k2, 1);
        }
        if (radiation) {
            prt_array_real(at, "tsrf", tsrf.cview(), i1, i2, j1, j2, k1, k2, 3);
        }
    }

    // 7. The file, opened by the first dump of the run.
    if (!state.file_open) {
        char tag[16];
        // With rank 7 the file is "debugb0007"; ranks above 9999 just give more digits within the
        // 16-character tag.
        std::snprintf(tag, sizeof tag, "%04d", ctx.myrank);
        io().open_or_stop(unit_debugb, OpenSpec{std::string("debugb") + tag, Form::unformatted,
                                                Status::unknown, Action::write});
        // The flag stays true across dumps, so later dumps append to the same open unit.
        state.file_open = true;
    }

    // 8. Records.
    {
        RecordOut rec;
        // The two header records let a reader size what follows. The ak pair is present only when
        // lturb is 1, and species 2..ns give ns - 1 fields, none when ns ≤ 1.
        rec.i4(iter).r8(time);
        rec.write_to(unit_debugb);
        rec.clear();
        rec.i4(mx).i4(my).i4(mz).i4(ns).i4(ctx.lturb);
        rec.write_to(unit_debugb);
    }
    write_rows3(blk, tt.cview());
    for (int l = 1; l <= 3; ++l) {
        write_rows(blk, [&](int i, int j, int k) { return uvw(i, j, k, l); });
    }
    if (ctx.lturb == 1) {
        write_rows3(blk, component(ak, 1));
        write_rows3(blk, component(ak, 2));
    }
    write_rows3(blk, pt.cview());
    for (int l = 2; l <= ns; ++l) {
        write_rows3(blk, component(ys, l));
    }
    {
        RecordOut rec;
        // The counts of the two sum levels come first; then, for each level, one temperature block
        // and three velocity blocks follow.
        rec.i4(state.sums.nsum[0]).i4(state.sums.nsum[1]);
        rec.write_to(unit_debugb);
    }
    for (int level = 1; level <= 2; ++level) {
        write_rows(blk, [&](int i, int j, int k) { return state.sums.tsum(i, j, k, level); });
        for (int l = 1; l <= 3; ++l) {
            write_rows(blk,
                       [&](int i, int j, int k) { return state.sums.vsum(i, j, k, l, level); });
        }
    }
    // Six more blocks follow in the order of columns 1, 2, 3, 4, 5, 7. Each one is listed on the
    // log and also written as records.
    if (jmk.CALJMK) {
        write_rows3(blk, tc.cview());
        Array<double, 3> extra(blk.extended_box(), 0.0);
        for (int n : {1, 2, 3, 4, 5, 7}) {
            const auto values = debug_column(ctx.jmk_debug, n, jmk.njmk);
            jmk_module_debug::jmk_debug_scatter3d(blk, jmk.njmk, jmk.jmk_cell.cview(),
                                                  as_view(values), tc.view());
            // For column 3, column 6 is scattered into extra and added cell by cell, so that block
            // holds the sum of the two columns.
            if (n == 3) {
                const auto column6 = debug_column(ctx.jmk_debug, 6, jmk.njmk);
                jmk_module_debug::jmk_debug_scatter3d(blk, jmk.njmk, jmk.jmk_cell.cview(),
                                                      as_view(column6), extra.view());
                const auto tf = tc.flat();
                const auto ef = extra.flat();
                for (std::size_t e = 0; e < tf.size(); ++e) {
                    tf[e] += ef[e];
                }
            }
            list_write(ctx.iunlog, "tc/l=", n);
            prt_array_real(at, "tc", one(tc.cview()), i1, i2, j1, j2, k1, k2, 1);
            write_rows3(blk, tc.cview());
        }
    }
    if (radiation) {
        // Each component reaches one index below the interior in its own direction.
        Array<double, 4> faces({Extent{0, mx}, Extent{0, my}, Extent{0, mz}, Extent{1, 3}}, 0.0);
        // In a direction without ghost layers, s is 0, so the loop starts at 1 and face index 0 in
        // that direction stays 0.
        const int sx = std::min(1, ngx), sy = std::min(1, ngy), sz = std::min(1, ngz);
        for (int k = 1 - sz; k <= mz; ++k) {
            for (int j = 1 - sy; j <= my; ++j) {
                for (int i = 1 - sx; i <= mx; ++i) {
                    if (j >= 1 && k >= 1) {
                        faces(i, j, k, 1) = tsrf(i, j, k, 1);
                    }
                    if (i >= 1 && k >= 1) {
                        faces(i, j, k, 2) = tsrf(i, j, k, 2);
                    }
                    if (i >= 1 && j >= 1) {
                        faces(i, j, k, 3) = tsrf(i, j, k, 3);
                    }
                }
            }
        }
        // The rows cover i = 0..mx, which gives 3 × (mz + 1) × (my + 1) records of mx + 1 values
        // each.
        std::vector<float> row(static_cast<std::size_t>(mx + 1));
        RecordOut rec;
        for (int l = 1; l <= 3; ++l) {
            for (int k = 0; k <= mz; ++k) {
                for (int j = 0; j <= my; ++j) {
                    for (int i = 0; i <= mx; ++i) {
                        row[static_cast<std::size_t>(i)] = static_cast<float>(faces(i, j, k, l));
                    }
                    rec.clear();
                    rec.r4(row);
                    rec.write_to(unit_debugb);
                }
            }
        }
    }

    // 9. Flush; the last dump closes the file.
    io().at(unit_debugb).flush();
    if (lstop) {
        io().close(unit_debugb);
        // Clearing the flag means any later dump would open the unit again.
        state.file_open = false;
    }
}

} // namespace ut
