/*
 * Reads and checks the TSRF_IO group and keeps the hourly accumulators of per-patch and
 * per-building results. inputdata fills a TsrfIo from the control unit and leaves OUT_START_HR in
 * seconds. Each io_accum_* call sizes its store at its first call, then adds the values of
 * whole-hour steps into the slot that hour_slot gives and counts those steps. Each io_reset_* call
 * zeroes a store and its counters. The stores and counters live in the TsrfIo that all these calls
 * share.
 */
#include "surface/driver/tsrf_module_io.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

#include <algorithm>

namespace ut::tsrf_module_io {

namespace {

// Common end of every refusal in inputdata: the routine's trailer line, then ierr = 1. Callers
// write return fail(...) so that no later check runs.
void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_io)(inputdata)");
    ierr = 1;
}

// isod 7200 counts as a whole hour and 7260 does not; midnight, given as 86400, also counts.
bool whole_hour(int isod) {
    return isod % 3600 == 0;
}

constexpr Extent slots{1, 24};

// Allocates (cleared) at the first call; later calls find it made.
template <std::size_t R>
void make_once(Array<double, R>& a, const std::array<Extent, R>& ext, SlotCounts& counts) {
    // An empty store is the only trigger, so the extents come from the first call's arguments and
    // later calls reuse them. The counters are zeroed together with the new store.
    if (a.size() == 0) {
        a.resize(ext, 0.0);
        counts.fill(0);
    }
}

template <std::size_t R> void clear(Array<double, R>& a, SlotCounts& counts) {
    std::ranges::fill(a.flat(), 0.0);
    counts.fill(0);
}

} // namespace

void inputdata(int ctl_unit, int iunlog, int iunmsg, TsrfIo& s, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_IO");
    nml.item("TIMES", s.TIMES)
        .item("ITERS", s.ITERS)
        .item("REWIND_OUTFILE", s.REWIND_OUTFILE)
        .item("CYCLEHR", s.CYCLEHR)
        .item("OUT_START_HR", s.OUT_START_HR)
        .item("OUT_BINARY", s.OUT_BINARY)
        .item("OUT_INTRVL", s.OUT_INTRVL);
    // A negative status is an absent group: the call returns with ierr = 0 and leaves the defaults
    // and group_where untouched.
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return;
    }
    s.group_where = nml.where();
    // A nonzero ierr here means the values could not be read, so no range check is tried on them.
    k3d_nml_errmsg0(iunmsg, status, "tsrf_io", ierr);
    if (ierr != 0) {
        return fail(iunmsg, ierr);
    }
    // The three CYCLEHR checks run in order: 0 fails here, 36 fails the multiple-of-24 test and
    // 600000 fails the upper bound.
    if (s.CYCLEHR < 1) {
        write_where(iunmsg, nml.where(), "CYCLEHR =", s.CYCLEHR);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "cyclehr =", s.CYCLEHR);
        list_write(iunmsg, "it must be > 0");
        return fail(iunmsg, ierr);
    }
    // The output cycle must hold whole days: otherwise the hour of the cycle and the hour of
    // the day part at the end of the first cycle, and the sun and sky output stops the run.
    if (s.CYCLEHR % 24 != 0) {
        write_where(iunmsg, nml.where(), "CYCLEHR =", s.CYCLEHR);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "cyclehr =", s.CYCLEHR);
        list_write(iunmsg, "it must be a multiple of 24");
        return fail(iunmsg, ierr);
    }
    // The second of the cycle of every step is held in a 4-byte integer.
    if (s.CYCLEHR > max_cyclehr) {
        write_where(iunmsg, nml.where(), "CYCLEHR =", s.CYCLEHR);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "cyclehr =", s.CYCLEHR);
        list_write(iunmsg, "it must be <=", max_cyclehr);
        return fail(iunmsg, ierr);
    }
    // The interval is the unit of the writers' time index (sec / OUT_INTRVL), so only minutes or
    // hours are accepted.
    if (s.OUT_INTRVL != 60 && s.OUT_INTRVL != 3600) {
        write_where(iunmsg, nml.where(), "OUT_INTRVL =", s.OUT_INTRVL);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "out_intrvl =", s.OUT_INTRVL);
        list_write(iunmsg, "it must be = 60, 3600");
        return fail(iunmsg, ierr);
    }
    // The first output hour lies in the cycle: a later one would let no step write, and its
    // seconds would not be held in a 4-byte integer.
    if (s.OUT_START_HR > s.CYCLEHR) {
        write_where(iunmsg, nml.where(), "OUT_START_HR =", s.OUT_START_HR,
                    "with CYCLEHR =", s.CYCLEHR);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "out_start_hr =", s.OUT_START_HR);
        list_write(iunmsg, "it must be <= cyclehr =", s.CYCLEHR);
        return fail(iunmsg, ierr);
    }
    // Values below 1 stay as read. From 1 h on, the result files are no longer started afresh each
    // cycle and the hour becomes seconds, e.g. 6 becomes 21600. OUT_START_HR <= CYCLEHR <= 596520
    // keeps the product within an int: 596520 × 3600 = 2147472000.
    if (s.OUT_START_HR >= 1) {
        s.REWIND_OUTFILE = 0;
        s.OUT_START_HR *= 3600;
    }
}

void io_accum_tsrf(TsrfIo& s, int mode, int isod, int n, int np, View<const double, 1> values) {
    // The store is sized before the mode test, so a mode < 1 call also allocates. hour_slot maps
    // isod 3600 to slot 1, 3601 to slot 2 and 86400 to slot 24.
    make_once(s.io_tsrf24, {Extent{1, n}, slots}, s.io_cnt24_tsrf);
    const int t = hour_slot(isod);
    // mode < 1 overwrites the slot with all n values at every step, whole hour or not.
    if (mode < 1) {
        for (int m = 1; m <= n; ++m) {
            s.io_tsrf24(m, t) = values(m);
        }
        return;
    }
    if (!whole_hour(isod)) {
        return;
    }
    // There is one count per step, not per patch, so a slot's mean is its sum over this count.
    ++s.io_cnt24_tsrf[static_cast<std::size_t>(t)];
    for (int m = 1; m <= np; ++m) {
        s.io_tsrf24(m, t) += values(m);
    }
}

void io_accum_rad(TsrfIo& s, int isod, int n, int np, View<const double, 1> lw,
                  View<const double, 1> sw, View<const double, 1> trn) {
    make_once(s.io_rad24, {Extent{1, n}, Extent{1, 3}, slots}, s.io_cnt24_rad);
    if (!whole_hour(isod)) {
        return;
    }
    const int t = hour_slot(isod);
    ++s.io_cnt24_rad[static_cast<std::size_t>(t)];
    for (int m = 1; m <= np; ++m) {
        s.io_rad24(m, 1, t) += lw(m);
        s.io_rad24(m, 2, t) += sw(m);
        s.io_rad24(m, 3, t) += trn(m);
    }
}

void io_accum_flux(TsrfIo& s, int isod, int n, int np, View<const double, 2> ptch_hflx) {
    make_once(s.io_flux24, {Extent{1, n}, Extent{1, 2}, slots}, s.io_cnt24_flux);
    if (!whole_hour(isod)) {
        return;
    }
    const int t = hour_slot(isod);
    ++s.io_cnt24_flux[static_cast<std::size_t>(t)];
    for (int m = 1; m <= np; ++m) {
        s.io_flux24(m, 1, t) += ptch_hflx(4, m);
        s.io_flux24(m, 2, t) += ptch_hflx(5, m);
    }
}

void io_accum_bldng(TsrfIo& s, int isod, int n, int np, int mbld, int nbld,
                    View<const double, 3> bld_heat, View<const double, 2> room_temp,
                    View<const double, 1> bld_relsens, View<const double, 1> bld_rellat) {
    // Only io_bld24's emptiness is tested. The room and patch stores are sized with it, so mbld
    // and n come from the first call.
    if (s.io_bld24.size() == 0) {
        s.io_bld24.resize({Extent{1, 7}, Extent{1, 2}, Extent{1, mbld}, slots}, 0.0);
        s.io_room24.resize({Extent{1, mbld}, Extent{1, 2}, slots}, 0.0);
        s.io_rel24.resize({Extent{1, n}, Extent{1, 2}, slots}, 0.0);
        s.io_cnt24_bldng.fill(0);
    }
    if (!whole_hour(isod)) {
        return;
    }
    const int t = hour_slot(isod);
    ++s.io_cnt24_bldng[static_cast<std::size_t>(t)];
    for (int b = 1; b <= nbld; ++b) {
        for (int j = 1; j <= 2; ++j) {
            for (int k = 1; k <= 7; ++k) {
                s.io_bld24(k, j, b, t) += bld_heat(k, j, b);
            }
            s.io_room24(b, j, t) += room_temp(b, j);
        }
    }
    for (int m = 1; m <= np; ++m) {
        s.io_rel24(m, 1, t) += bld_relsens(m);
        s.io_rel24(m, 2, t) += bld_rellat(m);
    }
}

void io_reset_tsrf(TsrfIo& s) {
    clear(s.io_tsrf24, s.io_cnt24_tsrf);
}

void io_reset_rad(TsrfIo& s) {
    clear(s.io_rad24, s.io_cnt24_rad);
}

void io_reset_flux(TsrfIo& s) {
    clear(s.io_flux24, s.io_cnt24_flux);
}

// io_room24 and io_rel24 share io_cnt24_bldng, which clear has already zeroed, so they are filled
// directly.
void io_reset_bldng(TsrfIo& s) {
    clear(s.io_bld24, s.io_cnt24_bldng);
    std::ranges::fill(s.io_room24.flat(), 0.0);
    std::ranges::fill(s.io_rel24.flat(), 0.0);
}

} // namespace ut::tsrf_module_io
