/*
 * Reads the MST_IO group and, at scheduled times, writes a per-cell summary of the live parcels:
 * the number of drops, the water volume and the volume-weighted temperature. inputdata sets the
 * interval and the start time. On each call, mst_write_field asks mst_out_due whether output is
 * due, which advances OUT_START. The output file is opened at the first write and closed when
 * lstop is set.
 */
#include "mist/mst_module_io.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/physical_constants.hpp"
#include "common/records.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <cmath>
#include <string>

namespace ut::mst_module_io {

void inputdata(int unit, const LogUnits& log, MstIo& out, int& ierr) {
    ierr = 0;
    Namelist nml("MST_IO");
    nml.item("OUT_INTRVL", out.OUT_INTRVL)
        .item("OUT_START", out.OUT_START)
        .item("OUT_BINARY", out.OUT_BINARY);
    const int status = read_group(nml, unit, log.iunlog);
    // A missing group is not an error: the values already in `out` stay.
    if (status < 0) {
        return;
    }
    k3d_nml_errmsg0(log.iunmsg, status, "mst_io", ierr);
    if (ierr != 0) {
        list_write(log.iunmsg, "(mst_module_io)", "(inputdata)");
        return;
    }
    if (out.OUT_INTRVL <= 0.0) {
        write_where(log.iunmsg, nml.where(), "OUT_INTRVL =", out.OUT_INTRVL);
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "out_intrvl =", out.OUT_INTRVL);
        list_write(log.iunmsg, "it must be = 60, 3600");
        list_write(log.iunmsg, "(mst_module_io)", "(inputdata)");
        ierr = 1;
    }
}

// Returns 1 when output is due. On the first call, a start time already passed is moved to the
// next interval multiple not before `time`. For example, with time 130, interval 60 and OUT_START
// 0, trunc(2.17) gives 2, so 120, which is still below 130 and becomes 180.
int mst_out_due(MstIo& out, double time) {
    if (!out.scheduled) {
        if (out.OUT_START < time && out.OUT_INTRVL > 0.0) {
            // The whole number of intervals, taken without an integer conversion so that a
            // long run with a short interval cannot overflow it.
            out.OUT_START = std::trunc(time / out.OUT_INTRVL) * out.OUT_INTRVL;
            if (out.OUT_START < time) {
                out.OUT_START += out.OUT_INTRVL;
            }
        }
        out.scheduled = true;
    }
    int due = 0;
    // The 0.001 tolerance lets a step that lands just short of the scheduled time still count.
    if (out.OUT_START <= time + 0.001) {
        due = 1;
        out.OUT_START += out.OUT_INTRVL;
        // When the steps have jumped past the next output, it is rescheduled to now. For example,
        // with OUT_START 180, interval 60 and time 400: 240 is at most 400, so 400 is stored, and
        // any later call is due at once.
        if (out.OUT_START <= time) {
            out.OUT_START = time;
        }
    }
    return due;
}

void mst_write_field(int mx, int my, int mz, int nxf, int nyf, int iter, double time, bool lstop,
                     const mst_module_data::MstData& md, const file_io::FileIo& fio,
                     const file_io::FileNames& names, MstIo& out) {
    const int due = mst_out_due(out, time);
    if (due == 0 && !lstop) {
        return;
    }
    // The field is allocated at the first output and kept; it covers interior cells only.
    if (out.field.size() == 0) {
        out.field.resize({Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 3}});
    }
    out.field.fill(0.0);
    auto& f = out.field;
    for (int n = 1; n <= md.ndrop; ++n) {
        const auto& p = md.parcels(n);
        if (p.status < 0) {
            continue;
        }
        // Component 1 sums the drops, 2 sums no_drops*r^3 and 3 sums tmp*no_drops*r^3.
        const double r3 = p.rad * p.rad * p.rad;
        f(p.i, p.j, p.k, 1) += p.no_drops;
        f(p.i, p.j, p.k, 2) += p.no_drops * r3;
        f(p.i, p.j, p.k, 3) += p.tmp * p.no_drops * r3;
    }
    int ncell = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = nyf + 1; j <= my - nyf; ++j) {
            for (int i = nxf + 1; i <= mx - nxf; ++i) {
                // Only cells holding at least half a drop are written. In those, tmp becomes the
                // r^3-weighted mean, and 4/3*pi*sum r^3 becomes the water volume.
                if (f(i, j, k, 1) >= 0.5) {
                    f(i, j, k, 3) = f(i, j, k, 3) / f(i, j, k, 2);
                    f(i, j, k, 2) = f(i, j, k, 2) * four_thirds_pi;
                    ++ncell;
                }
            }
        }
    }

    // The value -1 marks a file not yet opened.
    if (out.mst_out_unit == -1) {
        out.mst_out_unit = file_io::openFile(fio, trim_right(names.mstout + fio.tag),
                                             out.OUT_BINARY ? "bin" : "txt", "write");
    }
    const int unit = out.mst_out_unit;
    RecordOut rec;
    if (out.OUT_BINARY) {
        // The header carries ncell, the number of cell records that follow.
        rec.i4(iter).r4(static_cast<float>(time)).i4(ncell);
        rec.write_to(unit);
    } else {
        write_text(unit, format_line("('### i,j,k,no.,vol,tmp ###','iter=',i8,', time=',1pe17.8)",
                                     {iter, time}));
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = nyf + 1; j <= my - nyf; ++j) {
            for (int i = nxf + 1; i <= mx - nxf; ++i) {
                if (f(i, j, k, 1) < 0.5) {
                    continue;
                }
                const float nd = static_cast<float>(f(i, j, k, 1));
                const float vol = static_cast<float>(f(i, j, k, 2));
                const float tmp = static_cast<float>(f(i, j, k, 3));
                if (out.OUT_BINARY) {
                    rec.clear();
                    // Indices are shifted so that the first written cell is 1 in each direction.
                    rec.i4(i - nxf).i4(j - nyf).i4(k - 1).r4(nd).r4(vol).r4(tmp);
                    rec.write_to(unit);
                } else {
                    write_text(unit, format_line("(3i5,1p3e13.5)",
                                                 {i - nxf, j - nyf, k - 1, nd, vol, tmp}));
                }
            }
        }
    }
    // Each output is on disk once written.
    io().at(unit).flush();
    if (lstop) {
        io().close(unit);
    }
}

} // namespace ut::mst_module_io
