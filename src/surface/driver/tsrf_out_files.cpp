/*
 * Writes four result files at output steps: cell values of the canopy, one row per patch, the
 * building heat per cell volume, and each building's loads. Every writer asks gate for the time
 * index and skips the step on 0. It then lets header_due decide whether to rewind the file and
 * write its header, and writes its rows either as text or as records of 4-byte integers and reals.
 * OutFiles holds each writer's header flag and the scratch arrays kept across steps; OutContext
 * supplies the settings and the block's offsets.
 */
#include "surface/driver/tsrf_out_files.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace ut {

namespace {

using tsrf_module_patch::type_building;

// Lines of the StHeat file are copied up to this many characters.
constexpr std::size_t stheat_line_length = 200;

// The gate of the four writers: the time index of a step that writes, 0 for one that does not.
// A step that writes makes a text unit a record file first when the output is in record form.
int gate(const OutContext& ctx, int unit, int sec) {
    // With OUT_START_HR 21600 and OUT_INTRVL 3600, sec 18000 gives 0, 25200 gives 7 and 25260
    // gives 0. A step at sec 0 also gets 0, the no-write value, and so writes nothing.
    if (sec < ctx.set.OUT_START_HR || sec % ctx.set.OUT_INTRVL != 0) {
        return 0;
    }
    if (ctx.set.OUT_BINARY) {
        // This runs at every writing step, before the header or any row.
        file_io::file_io_reopen_binary(ctx.fio, unit);
    }
    return sec / ctx.set.OUT_INTRVL;
}

// Whether the header is due; the writer's flag is set in any case.
bool header_due(const OutContext& ctx, bool& done, int it) {
    // The header is due at a writer's first write and, with REWIND_OUTFILE >= 1, at index 1 of
    // each cycle, where the caller rewinds the file and so starts it afresh.
    const bool due = !done || (ctx.set.REWIND_OUTFILE >= 1 && it == 1);
    done = true;
    return due;
}

const char* time_word(const OutContext& ctx) {
    // The header word matches the unit of the time index: minutes for a 60 s interval, else hours.
    return ctx.set.OUT_INTRVL == 60 ? "min." : "hour";
}

const char* short_time_word(const OutContext& ctx) {
    return ctx.set.OUT_INTRVL == 60 ? "Mn" : "Hr";
}

void write_ints_record(int unit, std::initializer_list<int> values) {
    RecordOut rec;
    for (const int v : values) {
        rec.i4(v);
    }
    rec.write_to(unit);
}

// Makes `a` with the extents `ext` unless it has them.
template <typename T, std::size_t R> void sized(Array<T, R>& a, const std::array<Extent, R>& ext) {
    for (std::size_t d = 0; d < R; ++d) {
        // An empty store or a differing bound in any dimension remakes the whole array filled with
        // T{}, dropping its contents. A match keeps the old values, so each caller overwrites or
        // clears them.
        if (a.size() == 0 || a.lbound(d) != ext[d].lo || a.ubound(d) != ext[d].hi) {
            a.resize(ext, T{});
            return;
        }
    }
}

} // namespace

void tsrf_out_canopy(OutFiles& of, const OutContext& ctx, int unit, int mx, int my, int mz, int sec,
                     const SrftmpPatches& p, const SrftmpTrees& trees, const OutGrid& grid) {
    if (unit < 0) {
        return;
    }
    const int it = gate(ctx, unit, sec);
    if (it == 0) {
        return;
    }
    Unit& u = io().at(unit);
    if (header_due(ctx, of.canopy_header_done, it)) {
        u.rewind();
        if (ctx.set.OUT_BINARY) {
            write_ints_record(unit, {mx, my, mz});
        } else {
            write_text(unit, std::string("# i,j,k,") + time_word(ctx) + ",tdrg(1:4),swlr(1:3)");
        }
    }
    sized(of.tdrg, {Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 4}});
    sized(of.swlr, {Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 3}});
    sized(of.mark, {Extent{1, mx}, Extent{1, my}, Extent{1, mz}});
    // Fills tdrg, swlr and mark for the block's cells from the patches and trees. Only cells with
    // mark > 0 are written.
    tsrf_set_srftmp(mx, my, mz, p, trees, grid.xgrd, grid.ygrd, grid.zgrd, of.tdrg.view(),
                    of.swlr.view(), of.mark.view());
    const auto& tdrg = of.tdrg;
    const auto& swlr = of.swlr;
    const auto& mark = of.mark;

    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (mark(i, j, k) <= 0) {
                    continue;
                }
                // i and j are shifted by ctx.grd.nxf_loc and nyf_loc, and k is written less one.
                const int iw = i - ctx.grd.nxf_loc;
                const int jw = j - ctx.grd.nyf_loc;
                if (ctx.set.OUT_BINARY) {
                    RecordOut rec;
                    rec.i4(iw).i4(jw).i4(k - 1).i4(it);
                    for (int c = 1; c <= 4; ++c) {
                        rec.r4(static_cast<float>(tdrg(i, j, k, c)));
                    }
                    for (int c = 1; c <= 3; ++c) {
                        rec.r4(static_cast<float>(swlr(i, j, k, c)));
                    }
                    rec.write_to(unit);
                } else {
                    write_text(unit,
                               format_line("(4i6,1p,7e13.5)",
                                           {iw, jw, k - 1, it, tdrg(i, j, k, 1), tdrg(i, j, k, 2),
                                            tdrg(i, j, k, 3), tdrg(i, j, k, 4), swlr(i, j, k, 1),
                                            swlr(i, j, k, 2), swlr(i, j, k, 3)}));
                }
            }
        }
    }
}

void tsrf_out_patch(OutFiles& of, const OutContext& ctx, int unit, int npatch, int ncol, int sec,
                    const tsrf_module_patch::PatchTable& patch, View<const double, 1> ts,
                    View<const double, 2> w) {
    const int it = gate(ctx, unit, sec);
    if (it == 0) {
        return;
    }
    Unit& u = io().at(unit);
    if (header_due(ctx, of.patch_header_done, it)) {
        u.rewind();
        if (ctx.set.OUT_BINARY) {
            write_ints_record(unit, {npatch});
        } else {
            write_text(unit, std::string("# PID, i, j, k, ") + time_word(ctx) +
                                 ", Temp, Rad_L, Rad_S" + ", Sens, Lant, Area, SunTrn, Mist");
        }
    }
    for (int m = 1; m <= npatch; ++m) {
        // Kelvin becomes Celsius: 300.15 K is written as 27.0.
        const double temp = ts(m) - 273.15;
        if (ctx.set.OUT_BINARY) {
            RecordOut rec;
            rec.i4(patch.PID(m))
                .i4(patch.ptch_ijk(1, m))
                .i4(patch.ptch_ijk(2, m))
                .i4(patch.ptch_ijk(3, m))
                .i4(it)
                .r4(static_cast<float>(temp));
            for (int c = 1; c <= ncol; ++c) {
                rec.r4(static_cast<float>(w(m, c)));
            }
            rec.write_to(unit);
            continue;
        }
        std::vector<FmtArg> items{
            patch.PID(m), patch.ptch_ijk(1, m), patch.ptch_ijk(2, m), patch.ptch_ijk(3, m), it,
            temp};
        for (int c = 1; c <= ncol; ++c) {
            items.emplace_back(w(m, c));
        }
        // The eight e13.5 fields hold temp and seven columns of w.
        write_text(unit, format_records("(i8,3i5,i6,1p,8e13.5)", items).front());
    }
}

void tsrf_out_heatsrc(OutFiles& of, const OutContext& ctx, int heat_unit, int stheat_unit, int mx,
                      int my, int mz, int sec, const tsrf_module_patch::PatchTable& patch,
                      const OutGrid& grid, View<const double, 1> bld_relsens,
                      View<const double, 1> bld_rellat) {
    // Only the heat unit passes through gate; the StHeat unit is read only for the text header.
    const int it = gate(ctx, heat_unit, sec);
    if (it == 0) {
        return;
    }
    Unit& u = io().at(heat_unit);
    if (header_due(ctx, of.heat_header_done, it)) {
        u.rewind();
        if (ctx.set.OUT_BINARY) {
            write_ints_record(heat_unit, {mx, my, mz});
        } else {
            // The StHeat file gives the header line and rows of fixed sources in the heat rows'
            // form, which the flow run reads together with the building rows.
            Unit& st = io().at(stheat_unit);
            st.rewind();
            std::string line;
            bool any = false;
            // Each StHeat line is cut to 200 characters, right-trimmed and copied as a header
            // line. An empty StHeat file leaves the default column line instead.
            while (st.next_line(line)) {
                any = true;
                if (line.size() > stheat_line_length) {
                    line.resize(stheat_line_length);
                }
                write_text(heat_unit, trim_right(line));
            }
            if (!any) {
                write_text(heat_unit, std::string("#  I    J   K ") + short_time_word(ctx) +
                                          "      VclSens      VclLant" +
                                          "      BldSens      BldLant");
            }
        }
    }
    const std::array<Extent, 3> cells{Extent{1, mx}, Extent{1, my}, Extent{1, mz}};
    sized(of.sens, cells);
    sized(of.lat, cells);
    sized(of.heat_mark, cells);
    auto& sens = of.sens;
    auto& lat = of.lat;
    auto& mark = of.heat_mark;
    // sized keeps old contents and the loop below adds into the stores, so all three are zeroed at
    // every writing step.
    std::ranges::fill(sens.flat(), 0.0);
    std::ranges::fill(lat.flat(), 0.0);
    std::ranges::fill(mark.flat(), 0);
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) != type_building) {
            continue;
        }
        const int i = patch.ptch_ijk_loc(1, m);
        const int j = patch.ptch_ijk_loc(2, m);
        const int k = patch.ptch_ijk_loc(3, m);
        // Several building patches in one cell add up. The local indices ptch_ijk_loc address the
        // block's arrays.
        sens(i, j, k) += bld_relsens(m);
        lat(i, j, k) += bld_rellat(m);
        mark(i, j, k) = 1;
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (mark(i, j, k) <= 0) {
                    continue;
                }
                // Column 3 of each grid table is the cell width, so v is the cell volume: 2 m × 2
                // m × 3 m gives 12 m3, and a sum of 600 is written as 50.
                const double v = grid.xgrd(i, 3) * grid.ygrd(j, 3) * grid.zgrd(k, 3);
                const double bs = sens(i, j, k) / v;
                const double bl = lat(i, j, k) / v;
                const int iw = i - ctx.grd.nxf_loc;
                const int jw = j - ctx.grd.nyf_loc;
                if (ctx.set.OUT_BINARY) {
                    RecordOut rec;
                    // The VclSens and VclLant columns are written as 0.
                    rec.i4(iw).i4(jw).i4(k - 1).i4(it).r4(0.0F).r4(0.0F);
                    rec.r4(static_cast<float>(bs)).r4(static_cast<float>(bl));
                    rec.write_to(heat_unit);
                } else {
                    write_text(heat_unit, format_line("(i4,i5,i4,i6,1p,4e13.4)",
                                                      {iw, jw, k - 1, it, 0.0, 0.0, bs, bl}));
                }
            }
        }
    }
}

void tsrf_out_bldload(OutFiles& of, const OutContext& ctx, int unit, int sec,
                      const BldLoadTable& bld, View<const double, 3> bld_heat,
                      View<const double, 2> room_temp) {
    const int it = gate(ctx, unit, sec);
    if (it == 0) {
        return;
    }
    Unit& u = io().at(unit);
    if (header_due(ctx, of.bldload_header_done, it)) {
        u.rewind();
        if (ctx.set.OUT_BINARY) {
            write_ints_record(unit, {bld.nbld});
        } else {
            write_text(unit, std::string("# ") + short_time_word(ctx) + " Bldid " + "trans. " +
                                 "insol. " + "source " + "vent.(sens.) " + "vent.(lat.) " +
                                 "total " + "rel.(sens.) " + "rel.(lat.) " + "room_temp. " +
                                 "floor_temp. " + "load_of_aircon ");
        }
    }
    for (int b = 1; b <= bld.nbld; ++b) {
        // Every heat term is divided by floor(b) × area(b). A floor of 3 and an area of 100 give f
        // = 300, so h(1,1) = 6000 is written as 20. The two temperatures are only turned into
        // Celsius.
        const double f = bld.floor(b) * bld.area(b);
        auto h = [&](int k, int j) { return bld_heat(k, j, b); };
        // The order follows the header: h(1..3,1), h(4,1) and h(4,2), the sum of row 5, h(6,1) and
        // h(6,2), the two temperatures, and the sum of row 7.
        const double values[11] = {h(1, 1) / f,
                                   h(2, 1) / f,
                                   h(3, 1) / f,
                                   h(4, 1) / f,
                                   h(4, 2) / f,
                                   (h(5, 1) + h(5, 2)) / f,
                                   h(6, 1) / f,
                                   h(6, 2) / f,
                                   room_temp(b, 1) - 273.15,
                                   room_temp(b, 2) - 273.15,
                                   (h(7, 1) + h(7, 2)) / f};
        if (ctx.set.OUT_BINARY) {
            RecordOut rec;
            rec.i4(it).i4(bld.BldID(b));
            for (const double v : values) {
                rec.r4(static_cast<float>(v));
            }
            rec.write_to(unit);
            continue;
        }
        std::vector<FmtArg> items{it, bld.BldID(b)};
        for (const double v : values) {
            items.emplace_back(v);
        }
        write_text(unit, format_records("(i6,i10,1p,11e13.5)", items).front());
    }
}

} // namespace ut
