#include "surface/driver/tsrf_io_restart.hpp"

#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_calendar.hpp"

#include <cstdint>
#include <string>

namespace ut {

namespace {

using tsrf_module_patch::type_building;
using tsrf_module_patch::type_panel;

constexpr const char* restart_error = "### error : restart file (surface temp.)";
constexpr long long header_bytes = 4 + 8 + 4 * 4;

struct Sizes {
    int mpatch = 0;
    int mzg = 0;
    int njmkal = 0;
    int mbld = 0;
    bool operator==(const Sizes&) const = default;
};

Sizes run_sizes(const SurfaceModel& m) {
    return {m.patch.mpatch, m.data.mzg, m.jmk.njmkal, m.bldng.mbld};
}

bool has_radiosity(const SurfaceModel& m) {
    return m.raddat.lw_radiosity.size() > 0;
}

bool has_rooms(const SurfaceModel& m) {
    return m.aircon.room_temp.size() > 0;
}

bool has_leaf_temperature(const SurfaceModel& m) {
    return m.jmk.jmk_tleaf.size() > 0;
}

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_io_restart)");
    ierr = 1;
}

// Reads record `number` of `values.size()` reals; false after its report.
bool read_reals(int iunmsg, int unit, int number, std::span<double> values) {
    RecordIn rec;
    std::string why;
    const long long bytes = 8LL * static_cast<long long>(values.size());
    const int status = read_record(unit, rec, why, bytes);
    if (status != 0) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "record no. =", number);
        list_write(iunmsg, status < 0 ? std::string("the file ends before the record") : why);
        return false;
    }
    rec.r8(values);
    return true;
}

} // namespace

void tsrf_init_lyrtmp(SurfaceModel& m) {
    auto& t = m.data.tsrf_tlyr;
    for (int p = 1; p <= m.patch.npatch; ++p) {
        const int type = m.patch.type(p);
        if (type == type_building || type == type_panel) {
            for (int k = 0; k <= m.data.mzg; ++k) {
                t(p, k) = m.data.TMP_INIT_BLDNG;
            }
        }
    }
}

void tsrf_io_restart(SurfaceModel& m, int mode, int iunmsg, int unit, int& iters, double& time,
                     int& ierr) {
    ierr = 0;
    Unit& u = io().at(unit);
    if (mode > 0) {
        u.rewind();
        const Sizes s = run_sizes(m);
        RecordOut rec;
        rec.i4(iters).r8(time).i4(s.mpatch).i4(s.mzg).i4(s.njmkal).i4(s.mbld);
        rec.write_to(unit);
        rec.clear();
        rec.r8(m.data.tsrf_tlyr.flat()).write_to(unit);
        if (has_radiosity(m)) {
            rec.clear();
            rec.r8(m.raddat.lw_radiosity.flat()).write_to(unit);
            rec.clear();
            rec.r8(m.raddat.sw_radiosity.flat()).write_to(unit);
        }
        if (has_rooms(m)) {
            rec.clear();
            rec.r8(m.aircon.room_temp.flat()).write_to(unit);
        }
        if (has_leaf_temperature(m)) {
            rec.clear();
            rec.r8(m.jmk.jmk_tleaf.flat()).write_to(unit);
        }
        u.flush();
        return;
    }

    const int i0 = iters;
    iters = 1;
    time = 0.0;
    tsrf_init_lyrtmp(m);
    if (i0 < 0) {
        return;
    }

    u.rewind();
    RecordIn rec;
    std::string why;
    const int status = read_record(unit, rec, why, header_bytes);
    if (status < 0) {
        return; // an empty file: a new run
    }
    if (status > 0) {
        // A file of another layout, or one cut inside its first record.
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "record no. =", 1);
        list_write(iunmsg, why);
        return fail(iunmsg, ierr);
    }
    std::int32_t stored_iter = 0;
    double stored_time = 0.0;
    Sizes stored;
    rec.i4(stored_iter);
    rec.r8(stored_time);
    rec.i4(stored.mpatch);
    rec.i4(stored.mzg);
    rec.i4(stored.njmkal);
    rec.i4(stored.mbld);

    const Sizes run = run_sizes(m);
    if (!(stored == run)) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "size not consistent");
        list_write(iunmsg, "mpatch,mzg(restart file)=", stored.mpatch, stored.mzg);
        list_write(iunmsg, "mpatch,mzg(specified)   =", run.mpatch, run.mzg);
        // Every count that differs is shown, the canopy and building counts included.
        if (stored.njmkal != run.njmkal || stored.mbld != run.mbld) {
            list_write(iunmsg, "njmkal,mbld(restart file)=", stored.njmkal, stored.mbld);
            list_write(iunmsg, "njmkal,mbld(specified)   =", run.njmkal, run.mbld);
        }
        return fail(iunmsg, ierr);
    }

    const bool iters_given = m.io.ITERS != tsrf_module_io::iters_unset;
    const int expected = iters_given ? m.io.ITERS : i0;
    if (iters_given && m.io.ITERS != i0 && stored_iter == m.io.ITERS) {
        list_write(iunmsg, "%%% warning : restart-file of ST, iter,iters=", stored_iter, i0);
    }
    if (stored_iter != expected) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "specified iteration counts not found");
        list_write(iunmsg, "iteration (restart file)=", stored_iter);
        list_write(iunmsg, "iteration (specified)   =", expected);
        return fail(iunmsg, ierr);
    }

    iters = i0 + 1;
    time = stored_time;
    int number = 2;
    if (!read_reals(iunmsg, unit, number++, m.data.tsrf_tlyr.flat())) {
        return fail(iunmsg, ierr);
    }
    if (has_radiosity(m)) {
        if (!read_reals(iunmsg, unit, number++, m.raddat.lw_radiosity.flat()) ||
            !read_reals(iunmsg, unit, number++, m.raddat.sw_radiosity.flat())) {
            return fail(iunmsg, ierr);
        }
    }
    if (has_rooms(m) && !read_reals(iunmsg, unit, number++, m.aircon.room_temp.flat())) {
        return fail(iunmsg, ierr);
    }
    if (has_leaf_temperature(m) && !read_reals(iunmsg, unit, number++, m.jmk.jmk_tleaf.flat())) {
        return fail(iunmsg, ierr);
    }
    if (m.io.TIMES < 0.9 * tsrf_module_io::times_unset) {
        // A start before time 0 would put the steps in hourly slots before the first one; one
        // beyond the calendar has no date.
        if (!(m.io.TIMES >= 0.0 && m.io.TIMES < tsrf_module_calendar::calendar_end)) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "times =", m.io.TIMES);
            list_write(iunmsg, "it must be >= 0 and <", tsrf_module_calendar::calendar_end);
            return fail(iunmsg, ierr);
        }
        time = m.io.TIMES;
    }
}

} // namespace ut
