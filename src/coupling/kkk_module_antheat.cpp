/*
 * Supplies the flow run's two-component hourly heat source by interpolating in time between two
 * hours read from per-hour Heat files. check_alldata sizes the float store heatslot (extended
 * grid, two components, two slots) and can read every listed hour once to fail early. set_antheat
 * runs that check on its first call. On each call it finds the bracket of listed hours around the
 * cycle hour, reads and distributes the hours not yet held in a slot, refreshes the ghost layers
 * of both slots, and writes the weighted blend into fv.heat0 and fv.heat. read_binary_file
 * separately loads an unformatted two-component field whose header must fit the block.
 */
#include "coupling/kkk_module_antheat.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "coupling/input/kkk_dist_heat.hpp"
#include "coupling/input/kpc_read_files.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace ut::kkk_module_antheat {

namespace {

constexpr const char* set_antheat_name = "(kkk_module_antheat)(set_antheat)";
constexpr const char* check_alldata_name = "(kkk_module_antheat)(check_alldata)";
constexpr const char* read_binary_name = "(kkk_module_antheat)(read_binary_file)";

// Reads the Heat file of listed hour `hour` into `heat8` (two components). Returns 0, 1 when
// the file cannot be opened or named (reported, ierr = 1), or 2 when the reader failed (its
// messages and "hourly file = " with the file's name written, ierr = 1); a file that ends
// before its header line fails to read. With `announce` the open is written to the message
// unit.
int read_hour(int iunmsg, int iun, BlockExtents blk, int hour, bool announce,
              const AntheatContext& ctx, AntheatData& data, View<double, 4> heat8, int& ierr) {
    [[maybe_unused]] const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    set_fname(iunmsg, hour, ctx, data, ierr);
    if (ierr != 0) {
        return 1;
    }
    if (!kkk_module_unstdy::open_hourly_file(iunmsg, iun, data.fname, ierr)) {
        return 1;
    }
    if (announce) {
        list_write(iunmsg, "%%% open file = " + data.fname);
    }
    // read_error makes an empty hourly file fail instead of silently giving no heat; with lunstdy
    // >= 1 every row counts, whatever its hour.
    kpc_read_heat(iunmsg, iun, blk, ctx.kcp, ctx.pd, ctx.unstdy.lunstdy,
                  HeatFileWithoutHeader::read_error, heat8, ierr);
    if (ierr != 0) {
        list_write(iunmsg, "hourly file = " + data.fname);
        return 2;
    }
    return 0;
}

} // namespace

void check_alldata(int iunmsg, int iun, BlockExtents blk, const AntheatContext& ctx,
                   AntheatData& data, int& ierr) {
    // heatslot is sized and zeroed on every call, even when no hour is checked, because
    // set_antheat keeps its slots in it.
    try {
        data.heatslot.resize(
            {blk.extended_x(), blk.extended_y(), blk.extended_z(), Extent{1, 2}, Extent{1, 2}},
            0.0F);
    } catch (const std::bad_alloc&) {
        list_write(iunmsg, "### error : allocation failed");
        return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
    }
    ierr = 0;
    const auto& u = ctx.unstdy;
    // With checking off or no hours, the files are first read only when set_antheat needs them.
    if (u.check_data <= 0 || u.nhours <= 0) {
        return;
    }
    // One scratch field serves all hours; each read clears it, and its values are discarded, since
    // only ierr matters here.
    Array<double, 4> scratch(blk.extended_box(2), 0.0);
    for (int n = 1; n <= u.nhours; ++n) {
        const int got =
            read_hour(iunmsg, iun, blk, u.hours(n), false, ctx, data, scratch.view(), ierr);
        // The unit is closed after each hour, also before returning on a failure, so it is not
        // left open for the next read.
        if (io().connected(iun)) {
            io().close(iun);
        }
        if (got != 0) {
            return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
        }
    }
}

void set_fname(int iunmsg, int hour, const AntheatContext& ctx, AntheatData& data, int& ierr) {
    kkk_module_unstdy::hourly_file_name(iunmsg, ctx.unstdy, hour, ctx.source_file, data.fname,
                                        ierr);
}

void set_antheat(int iunmsg, int iun, BlockExtents blk, double time, int& ierr,
                 View<const int, 3> iobs, View<const double, 2> xgrd, View<const double, 2> ygrd,
                 View<const double, 2> zgrd, const AntheatContext& ctx, k3d_module_fv::FvData& fv,
                 AntheatData& data) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const auto& u = ctx.unstdy;
    if (u.nhours < 1) {
        return;
    }
    // first_call_done is set only after a successful check, so a failed check is repeated on the
    // next call.
    if (!data.first_call_done) {
        check_alldata(iunmsg, iun, blk, ctx, data, ierr);
        if (ierr != 0) {
            return kkk_module_unstdy::module_trail(ierr, iunmsg, set_antheat_name);
        }
        data.first_call_done = true;
    }

    const double h = kkk_module_unstdy::hour_of_cycle(u, time);
    kkk_module_unstdy::NewBracket nb;
    // bracket_hour answers true only when the bracket changes; nb.slot[e] == 0 marks a bracket end
    // whose hour is not yet held in a slot.
    if (kkk_module_unstdy::bracket_hour(u, h, data.bracket, nb)) {
        // work8 has four components: here the reader fills components 1..2, and later it carries
        // both slots' two components for the ghost exchange.
        Array<double, 4> work8(blk.extended_box(4), 0.0);
        Array<float, 4> work4(blk.extended_box(2), 0.0F);
        for (int e = 0; e < 2; ++e) {
            if (nb.slot[e] != 0) {
                continue;
            }
            const int got =
                read_hour(iunmsg, iun, blk, u.hours(nb.k[e]), true, ctx, data, work8.view(), ierr);
            if (got != 0) {
                return kkk_module_unstdy::hourly_load_failed(iunmsg, iun, set_antheat_name,
                                                             data.bracket, ierr);
            }
            // Components are the slowest index, so the first work4.size() values of work8 are its
            // components 1 and 2 at every cell.
            std::ranges::transform(work8.flat().first(work4.size()), work4.flat().begin(),
                                   [](double v) { return static_cast<float>(v); });
            io().close(iun);

            // Distribution of the hour's sources out of the closed part of cells.
            Array<double, 4> dist(blk.extended_box(2), 0.0);
            std::ranges::copy(work4.flat(), dist.flat().begin());
            // The distribution runs in double on a copy; its result is rounded back to float, the
            // precision the slots keep.
            kkk_dist_heat(blk, 2, 1, 2, iobs, fv.igrp.cview(), xgrd, ygrd, zgrd, fv.gmc.cview(),
                          fv.gmx0.cview(), fv.gmy0.cview(), fv.gmz0.cview(), fv.swlr.cview(),
                          dist.view(), ctx.bcdom, ctx.pd, ctx.indcmm);
            std::ranges::transform(dist.flat(), work4.flat().begin(),
                                   [](double v) { return static_cast<float>(v); });

            // The slot is recorded in nb before commit, so the interpolation and commit_bracket
            // see where end e now lives.
            const int s = kkk_module_unstdy::load_slot(nb, e);
            nb.slot[e] = s;
            for (int c = 1; c <= 2; ++c) {
                for (int k = 1 - ngz; k <= mz + ngz; ++k) {
                    for (int j = 1 - ngy; j <= my + ngy; ++j) {
                        for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                            const bool interior =
                                i >= 1 && i <= mx && j >= 1 && j <= my && k >= 1 && k <= mz;
                            // Ghost cells are zeroed here and filled by the exchange below, so
                            // values of an earlier hour in this slot cannot remain.
                            data.heatslot(i, j, k, c, s) = interior ? work4(i, j, k, c) : 0.0F;
                        }
                    }
                }
            }
        }

        // Ghost layers of both slots, plane c + 2 (s - 1) holding component c of slot s.
        std::ranges::copy(data.heatslot.flat(), work8.flat().begin());
        // The exchange covers both slots, including a slot kept from the previous bracket.
        k3d_bcg_scalar(blk, 4, work8.view(), ctx.bcdom, ctx.pd, ctx.indcmm);
        std::ranges::transform(work8.flat(), data.heatslot.flat().begin(),
                               [](double v) { return static_cast<float>(v); });
        // A failed read returns earlier, so data.bracket still holds the previous bracket in that
        // case.
        kkk_module_unstdy::commit_bracket(nb, data.bracket);
    }

    // Interpolation between the slots of bracket end 1 (A) and end 2 (B).
    const double w = kkk_module_unstdy::bracket_weight(data.bracket, h,
                                                       kkk_module_unstdy::WeightForm::reciprocal);
    const int sa = data.bracket.islot[0];
    const int sb = data.bracket.islot[1];
    for (int c = 1; c <= 2; ++c) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    const double a = data.heatslot(i, j, k, c, sa);
                    const double b = data.heatslot(i, j, k, c, sb);
                    // w = 1 gives hour A and w = 0 gives hour B: with a = 4, b = 8 and w = 0.25,
                    // heat0 = 8 + (4 - 8) * 0.25 = 7.
                    fv.heat0(i, j, k, c) = b + (a - b) * w;
                    // heat adds the interpolated source to heat1, ghost cells included.
                    fv.heat(i, j, k, c) = fv.heat1(i, j, k, c) + fv.heat0(i, j, k, c);
                }
            }
        }
    }
}

void read_binary_file(int iunmsg, int unit, BlockExtents blk, View<float, 4> field, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Cleared first, so layers above fmz, ghost cells and a rejected file all leave zeros.
    std::ranges::fill(field.flat(), 0.0F);
    io().at(unit).rewind();

    // A missing or short record is a read error, never a read past the end of the data.
    const auto read_error = [&](const std::string& why) {
        list_write(iunmsg, "### error : read error in source file");
        list_write(iunmsg, why);
        kkk_module_unstdy::module_trail(ierr, iunmsg, read_binary_name);
    };
    RecordIn rec;
    std::string why;
    // The first record holds three 4-byte integers, 12 bytes in all.
    if (read_record(unit, rec, why, 12) != 0) {
        return read_error(why.empty() ? "end of file" : why);
    }
    std::int32_t fmx = 0;
    std::int32_t fmy = 0;
    std::int32_t fmz = 0;
    rec.i4(fmx);
    rec.i4(fmy);
    rec.i4(fmz);
    // x and y must match the block exactly; the file may hold fewer layers (0..mz), and the upper
    // layers stay zero.
    if (fmx != mx || fmy != my || fmz > mz || fmz < 0) {
        list_write(iunmsg, "### error : source file");
        list_write(iunmsg, "size not consistent");
        list_write(iunmsg, "mx,my,mz(source file)=", fmx, fmy, fmz);
        list_write(iunmsg, "mx,my,mz(specified)  =", mx, my, mz);
        return kkk_module_unstdy::module_trail(ierr, iunmsg, read_binary_name);
    }
    // Example: 10 x 8 x 5 cells give 800 values in a record of 3200 bytes; long long keeps the
    // product from overflowing int.
    const long long count = 2LL * fmx * fmy * fmz;
    if (read_record(unit, rec, why, 4 * count) != 0) {
        return read_error(why.empty() ? "end of file" : why);
    }
    std::vector<float> values(static_cast<std::size_t>(count));
    rec.r4(values);
    std::size_t n = 0;
    // Values run i fastest, then j, k and the component, and fill only the interior.
    for (int c = 1; c <= 2; ++c) {
        for (int k = 1; k <= fmz; ++k) {
            for (int j = 1; j <= fmy; ++j) {
                for (int i = 1; i <= fmx; ++i) {
                    field(i, j, k, c) = values[n++];
                }
            }
        }
    }
    // The unit is closed only after a complete read.
    io().close(unit);
}

} // namespace ut::kkk_module_antheat
