#include "mist/mst_io_restart.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

namespace ut {

namespace {

constexpr long long header_bytes = 16;
constexpr long long parcel_bytes = 88;

std::string file_name(const std::string& stem, const file_io::FileIo& fio) {
    return trim_right(stem + fio.tag);
}

// The parcels replace the file whole: they go to a new copy beside it, which takes its place
// only once it is complete, flushed and closed, and once every output of the flow run written
// before it is on the disk; no other run writes the copy meanwhile. A run that fails, or is
// killed, while it writes leaves the file as it was, and so the parcels of the run before (the
// file may be the one this run started from).
void write_restart(int step, double time, const std::string& name, const file_io::FileIo& fio,
                   const mst_module_data::MstData& md) {
    const int unit = file_io::file_io_getunit(fio);
    io().open_or_stop(unit, {name, Form::unformatted, Status::replace_on_close, Action::write});
    RecordOut rec;
    rec.i4(step).r8(time).i4(md.ndrop);
    rec.write_to(unit);
    for (int n = 1; n <= md.ndrop; ++n) {
        const auto& p = md.parcels(n);
        rec.clear();
        rec.r8(p.x).r8(p.y).r8(p.z).r8(p.u).r8(p.v).r8(p.w).r8(p.rad).r8(p.tmp).r8(p.no_drops);
        rec.i4(p.i).i4(p.j).i4(p.k).i4(p.status);
        rec.write_to(unit);
    }
    io().close(unit);
}

// Closes the file, writes "(mst_io_restart)" and sets ierr = 1.
void fail(int unit, int iunmsg, int& ierr) {
    io().close(unit);
    list_write(iunmsg, "(mst_io_restart)");
    ierr = 1;
}

// A record that is missing ("### error : end of file") or damaged ("### error : read error",
// with what was found), and the file.
void record_error(int status, const std::string& name, long long record, const std::string& why,
                  int iunmsg) {
    list_write(iunmsg, record_where_text(name, record) + ": " +
                           (status < 0    ? std::string("missing, the file ends before it")
                            : why.empty() ? std::string("cannot be read")
                                          : why));
    list_write(iunmsg, status < 0 ? "### error : end of file" : "### error : read error");
    list_write(iunmsg, "restart file (mist) = ", name);
    if (status > 0 && !why.empty()) {
        list_write(iunmsg, why);
    }
}

// What makes a live parcel of the file impossible, or an empty text: a value that is not
// finite, a radius, temperature or drop count that is not above 0, a position outside its cell
// (face coordinates in column 1 of the grid tables; a parcel on a face, or off it by a
// millionth of the cell's width, as the tracking's round-off leaves it, is inside), or a drop
// wider than the smallest width of its cell: a drop larger than its cell is not a drop, and
// its settling speed would cut the parcel's steps into thousands of sub-steps.
std::string impossible_parcel(const mst_module_data::MstParcel& p, const std::array<double, 9>& d,
                              const MstRestartGrid& grid) {
    for (const double v : d) {
        if (!std::isfinite(v)) {
            return "with a value not finite";
        }
    }
    if (!(p.rad > 0.0 && p.tmp > 0.0 && p.no_drops > 0.0)) {
        return "with radius, temperature or drop count <= 0";
    }
    const double pos[3] = {p.x, p.y, p.z};
    const int cell[3] = {p.i, p.j, p.k};
    double narrowest = 0.0;
    for (int c = 0; c < 3; ++c) {
        const View<const double, 2>& g = grid.grd[c];
        const double lo = g(cell[c] - 1, 1);
        const double hi = g(cell[c], 1);
        const double slack = 1.0e-6 * (hi - lo);
        if (!(pos[c] >= lo - slack && pos[c] <= hi + slack)) {
            return "outside its cell";
        }
        narrowest = c == 0 ? hi - lo : std::min(narrowest, hi - lo);
    }
    if (!(2.0 * p.rad <= narrowest)) {
        return "with a drop wider than its cell : 2 rad =" + list_record(2.0 * p.rad) +
               " > the cell's smallest width =" + list_record(narrowest);
    }
    return "";
}

void read_restart(int iunmsg, int step, BlockExtents blk, const MstRestartGrid& grid,
                  const std::string& name, const file_io::FileIo& fio, mst_module_data::MstData& md,
                  int& ierr) {
    const int unit = file_io::openFile(fio, name, "bin", "read");
    RecordIn rec;
    std::string why;
    int status = read_record(unit, rec, why, header_bytes);
    if (status < 0) {
        // An empty file: the run starts without parcels.
        io().close(unit);
        return;
    }
    if (status > 0) {
        record_error(status, name, 1, why, iunmsg);
        return fail(unit, iunmsg, ierr);
    }
    std::int32_t file_step = 0;
    double file_time = 0.0;
    std::int32_t n = 0;
    rec.i4(file_step);
    rec.r8(file_time);
    rec.i4(n);
    if (n > md.drop.MAX_PARCELS) {
        list_write(iunmsg, record_where_text(name, 1) + ": the parcel count", n,
                   "is larger than MAX_PARCELS =", md.drop.MAX_PARCELS);
        list_write(iunmsg, "### error : restart file (mist)");
        list_write(iunmsg, "size not sufficient");
        list_write(iunmsg, "no. of parcels (restart file)=", n);
        list_write(iunmsg, "no. of parcels (specified)   =", md.drop.MAX_PARCELS);
        return fail(unit, iunmsg, ierr);
    }
    // A negative count would index the store below its first slot.
    if (n < 0) {
        list_write(iunmsg, record_where_text(name, 1) + ": the parcel count", n, "is negative");
        list_write(iunmsg, "### error : restart file (mist)");
        list_write(iunmsg, "no. of parcels (restart file)=", n);
        return fail(unit, iunmsg, ierr);
    }
    if (file_step != step) {
        list_write(iunmsg, record_where_text(name, 1) + ": the step", file_step,
                   "is not the start step of the run", step);
        list_write(iunmsg, "### error : restart file (mist)");
        list_write(iunmsg, "specified iteration counts not found");
        list_write(iunmsg, "iteration (restart file)=", file_step);
        list_write(iunmsg, "iteration (specified)   =", step);
        return fail(unit, iunmsg, ierr);
    }
    for (int s = 1; s <= n; ++s) {
        status = read_record(unit, rec, why, parcel_bytes);
        if (status != 0) {
            // The store stays empty: the run never starts from part of a file.
            record_error(status, name, s + 1LL, why, iunmsg);
            list_write(iunmsg, "no. of parcels (restart file)=", n, ", read =", s - 1);
            return fail(unit, iunmsg, ierr);
        }
        std::array<double, 9> d{};
        std::array<std::int32_t, 4> n4{};
        rec.r8(d);
        rec.i4(n4);
        // The clock within the step is not stored: the parcel starts at the step's beginning.
        auto& p = md.parcels(s);
        p = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], 0.0, n4[0], n4[1], n4[2], n4[3]};
        // A live parcel outside the block (a file of another grid) would be counted into
        // cells that do not exist.
        if (p.status >= 0 &&
            (p.i < 1 || p.i > blk.mx || p.j < 1 || p.j > blk.my || p.k < 1 || p.k > blk.mz)) {
            list_write(iunmsg, record_where_text(name, s + 1LL) + ": parcel", s,
                       "in the cell i,j,k =", p.i, p.j, p.k, "outside the grid of", blk.mx, "x",
                       blk.my, "x", blk.mz, "cells");
            list_write(iunmsg, "### error : restart file (mist)");
            list_write(iunmsg, "parcel outside the grid : n,i,j,k=", s, p.i, p.j, p.k);
            return fail(unit, iunmsg, ierr);
        }
        // A live parcel that no droplet can be: its values would reach the air through the
        // exchange and spoil the flow, or the parcel would run on to a normal end.
        const std::string fault = p.status >= 0 ? impossible_parcel(p, d, grid) : "";
        if (!fault.empty()) {
            list_write(iunmsg, record_where_text(name, s + 1LL) + ": parcel", s, fault);
            list_write(iunmsg, "### error : restart file (mist)");
            list_write(iunmsg, "parcel " + fault + " : n,i,j,k=", s, p.i, p.j, p.k);
            list_write(iunmsg, "x,y,z,u,v,w,rad,tmp,no_drops=", std::span<const double>(d));
            return fail(unit, iunmsg, ierr);
        }
    }
    // The file holds exactly the parcels its first record counts: more records (or bytes) after
    // them are parcels that the run would leave behind without a word.
    status = read_record(unit, rec, why);
    if (status >= 0) {
        list_write(iunmsg, record_where_text(name, n + 2LL) + ": the file goes on after its", n,
                   "parcels" + (status > 0 ? " : " + why : std::string()));
        list_write(iunmsg, "### error : restart file (mist)");
        list_write(iunmsg, "no. of parcels (restart file)=", n);
        return fail(unit, iunmsg, ierr);
    }
    io().close(unit);
    md.ndrop = n;
}

} // namespace

void mst_io_restart(int mode, int iunmsg, int step, double time, BlockExtents blk,
                    const MstRestartGrid& grid, const file_io::FileIo& fio,
                    const file_io::FileNames& names, mst_module_data::MstData& md, int& ierr) {
    ierr = 0;
    if (mode > 0) {
        write_restart(step, time, file_name(names.mstrstrt, fio), fio, md);
        return;
    }
    if (names.mstinit.empty()) {
        return;
    }
    read_restart(iunmsg, step, blk, grid, file_name(names.mstinit, fio), fio, md, ierr);
}

} // namespace ut
