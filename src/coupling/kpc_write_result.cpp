#include "coupling/kpc_write_result.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ut {

namespace {

// Times within this many seconds of a scheduled time count as that time.
constexpr double time_tolerance = 0.001;
// A cell enters the flux file only when one of its fluxes exceeds this in magnitude.
constexpr double flux_threshold = 1e-10;
constexpr std::size_t step_text_length = 50;
constexpr std::size_t header_length = 100;
constexpr std::string_view binary_mode = "binary";

// The header line of a text output: the title, the step text without its trailing blanks, cut
// at 100 characters and written without trailing blanks.
std::string header_line(std::string_view title, std::string_view step_text) {
    std::string line(title);
    line += trim_right(step_text);
    if (line.size() > header_length) {
        line.resize(header_length);
    }
    return trim_right(line);
}

// Cell-centred velocity from the two faces of the cell in one direction, weighted by their
// open fractions (the caller passes the upper face twice in a direction without ghost layers).
double centred_velocity(double g_lo, double m_lo, double g_hi, double m_hi, double density) {
    return (g_lo * m_lo + g_hi * m_hi) * (1.0 / density) / std::max(g_lo + g_hi, 1e-20);
}

// Cells nf + 1 .. m - nf of a direction: the area of the surface model inside the margins of
// nf cells. Formed in 64 bits, so that a margin near the integer range cannot overflow; empty
// (first > last) when the margins leave no cell.
struct CellRange {
    int first, last;
};
CellRange inside_margins(int m, int nf) {
    const long long first = std::max(static_cast<long long>(nf) + 1, 1LL);
    const long long last = std::min(static_cast<long long>(m) - nf, static_cast<long long>(m));
    return {static_cast<int>(std::min(first, static_cast<long long>(m) + 1)),
            static_cast<int>(std::max(last, 0LL))};
}

void write_header_record(int unit, int iter, double time, int mx, int my, int mz) {
    RecordOut rec;
    rec.i4(iter).r4(static_cast<float>(time)).i4(mx).i4(my).i4(mz);
    rec.write_to(unit);
}

} // namespace

OutTimeFlags kpc_out_time(double time, const kpc_module_output::OutputSchedule& schedule,
                          kpc_module_output::OutputState& state) {
    OutTimeFlags flags;
    if (time < 0.0) {
        return flags;
    }
    if (static_cast<double>(schedule.out_start) > time + time_tolerance) {
        return flags;
    }
    const double d = schedule.out_intrvl;
    const double c = schedule.cycle;
    // The whole number of intervals is counted in a real, so that a far time cannot overflow
    // an integer count.
    if (state.next_out < 0.0) {
        state.next_out = std::trunc(time / d) * d;
        if (time > state.next_out + time_tolerance) {
            state.next_out += d;
        }
    }
    if (time + time_tolerance > state.next_out) {
        flags.write = 1;
        state.next_out += d;
    }
    const double t2 = time - d;
    if (t2 < 0.0) {
        return flags;
    }
    if (state.next_cycle < 0.0) {
        state.next_cycle = std::trunc(t2 / c) * c;
        if (t2 > state.next_cycle + time_tolerance) {
            state.next_cycle += c;
        }
    }
    if (t2 + time_tolerance > state.next_cycle) {
        flags.rewind = 1;
        state.next_cycle += c;
    }
    return flags;
}

std::string kpc_step_text(int iter, double time) {
    std::string text = format_line("('iter=',i8,', time=',1pe17.8)", {iter, time});
    text.resize(step_text_length, ' ');
    return text;
}

std::string kpc_cell_line(int i, int j, int k, std::initializer_list<float> values) {
    std::vector<FmtArg> items{i, j, k};
    for (const float v : values) {
        items.emplace_back(v);
    }
    return format_records("(3i5,1p6e15.5)", items).front();
}

void kpc_write_result(int result_unit, int flux_unit, BlockExtents blk, int ns, int iter,
                      double time, const ResultFields& f, const ResultOutput& out) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const OutTimeFlags flags = kpc_out_time(time, out.schedule, out.state);
    if (flags.rewind != 0) {
        io().at(result_unit).rewind();
        io().at(flux_unit).rewind();
    }
    if (flags.write == 0) {
        return;
    }
    const int sx = std::min(ngx, 1);
    const int sy = std::min(ngy, 1);
    const int sz = std::min(ngz, 1);
    // Without species there is no humidity to report; Q is written as 0.
    const int q = std::min(ns, 2);

    list_write(out.log.iunlog, "output result file : iter,time = ", iter, time);

    std::string step_text = kpc_step_text(iter, time);
    const bool binary = out.schedule.out_binary;
    if (binary) {
        file_io::file_io_reopen_binary(out.fio, result_unit);
        file_io::file_io_reopen_binary(out.fio, flux_unit);
        write_header_record(result_unit, iter, time, mx, my, mz);
        write_header_record(flux_unit, iter, time, mx, my, mz);
        step_text = std::string(binary_mode);
        step_text.resize(step_text_length, ' ');
    } else {
        write_text(result_unit, header_line("### i,j,k,T,U,V,W,Q,k ###", step_text));
    }

    const int nxf = out.kcp.nxf;
    const int nyf = out.kcp.nyf;
    Unit& result = io().at(result_unit);
    RecordOut rec;
    const CellRange ir = inside_margins(mx, nxf);
    const CellRange jr = inside_margins(my, nyf);
    for (int k = 1; k <= mz; ++k) {
        for (int j = jr.first; j <= jr.last; ++j) {
            for (int i = ir.first; i <= ir.last; ++i) {
                const double rho = f.r(i, j, k);
                const double u = centred_velocity(f.gmx(i - sx, j, k), f.ru(i - sx, j, k),
                                                  f.gmx(i, j, k), f.ru(i, j, k), rho);
                const double v = centred_velocity(f.gmy(i, j - sy, k), f.rv(i, j - sy, k),
                                                  f.gmy(i, j, k), f.rv(i, j, k), rho);
                const double w = centred_velocity(f.gmz(i, j, k - sz), f.rw(i, j, k - sz),
                                                  f.gmz(i, j, k), f.rw(i, j, k), rho);
                const float values[6] = {static_cast<float>(f.t(i, j, k)),
                                         static_cast<float>(u),
                                         static_cast<float>(v),
                                         static_cast<float>(w),
                                         static_cast<float>(q >= 1 ? f.ys(i, j, k, q) : 0.0),
                                         static_cast<float>(f.ak(i, j, k, 1))};
                if (binary) {
                    rec.clear();
                    rec.r4(std::span<const float>(values));
                    rec.write_to(result_unit);
                } else {
                    result.write_line(kpc_cell_line(
                        i - nxf, j - nyf, k - 1,
                        {values[0], values[1], values[2], values[3], values[4], values[5]}));
                }
            }
        }
    }

    kpc_write_flux(flux_unit, blk, nxf, nyf, step_text, f.iobs, out.flux, f.swlr);
    // Each output is complete on disk when it is written, so that a run that is killed leaves
    // whole lines and records behind.
    io().at(result_unit).flush();
    io().at(flux_unit).flush();
}

void kpc_write_flux(int flux_unit, BlockExtents blk, int nxf, int nyf, std::string_view step_text,
                    View<const int, 3> iobs, const kpc_module_flux::FluxData& flux,
                    View<const double, 4> swlr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    (void)ngx;
    (void)ngy;
    (void)ngz;
    const bool binary = trim_right(step_text) == binary_mode;
    if (!binary) {
        write_text(flux_unit,
                   header_line("### i,j,k, flux_sen., flux_lat., flux_area ###", step_text));
    }
    // Before the first temperature step (or in a run without it) the fluxes were never
    // formed: the output then holds no cells rather than values read from nowhere.
    if (flux.allocated()) {
        Unit& unit = io().at(flux_unit);
        RecordOut rec;
        const CellRange ir = inside_margins(mx, nxf);
        const CellRange jr = inside_margins(my, nyf);
        for (int k = 1; k <= mz; ++k) {
            for (int j = jr.first; j <= jr.last; ++j) {
                for (int i = ir.first; i <= ir.last; ++i) {
                    const double sen = flux.flux_sen(i, j, k);
                    const double lat = flux.flux_lat(i, j, k);
                    if (iobs(i, j, k) <= 0 ||
                        !(std::max(std::abs(sen), std::abs(lat)) > flux_threshold)) {
                        continue;
                    }
                    // Empty areas are zeros.
                    const double area =
                        swlr.size() > 0 ? (swlr(i, j, k, 2) + swlr(i, j, k, 1)) + swlr(i, j, k, 3)
                                        : 0.0;
                    const float values[3] = {static_cast<float>(sen), static_cast<float>(lat),
                                             static_cast<float>(area)};
                    if (binary) {
                        rec.clear();
                        rec.i4(i - nxf).i4(j - nyf).i4(k - 1);
                        rec.r4(std::span<const float>(values));
                        rec.write_to(flux_unit);
                    } else {
                        unit.write_line(kpc_cell_line(i - nxf, j - nyf, k - 1,
                                                      {values[0], values[1], values[2]}));
                    }
                }
            }
        }
    }
    if (binary) {
        RecordOut end;
        end.i4(-999).i4(-999).i4(-999).r4(-999.0f).r4(-999.0f).r4(-999.0f);
        end.write_to(flux_unit);
    }
}

} // namespace ut
