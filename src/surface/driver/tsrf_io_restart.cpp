#include "surface/driver/tsrf_io_restart.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ut {

namespace {

using tsrf_module_calendar::calendar_end;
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

// Where the start time of a run comes from.
enum class StartTime { new_run, snapshot, times };

// What the reals of a record must be: finite; radiosities also 0 or above (radiation that
// leaves a surface: its emission and what it reflects); temperatures also above 0 K; the room
// state (room air, floor, conditioned zone, building index fastest) temperatures above 0 K in
// its first two columns and 0 (no conditioned zone) or above in its third.
enum class Reals { radiosities, temperatures, room_state };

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

void write_file_line(int iunmsg, int unit) {
    list_write(iunmsg, "file = " + io().at(unit).name());
}

// Whether value number `index` (from 0) of a record of `rows` rows per column breaks `rule`;
// `rule_text` then says what the value must be.
bool refused(Reals rule, std::size_t index, std::size_t rows, double v, const char*& rule_text) {
    if (!std::isfinite(v)) {
        rule_text = "value not finite in record";
        return true;
    }
    if (rule == Reals::radiosities || (rule == Reals::room_state && index / rows == 2)) {
        rule_text = "value < 0 in record";
        return v < 0.0;
    }
    rule_text = "value <= 0 in record";
    return !(v > 0.0);
}

// Reads record `number` (its `content` named in reports) of `values.size()` reals, `rows` of
// them per column. A record that is missing, damaged or of another length, and a value that
// breaks `rule`, are reported with the file, the record, the value's number in it and the
// value; false then. A value that is no number or no temperature would otherwise be carried
// through the steps that do not touch it and written back at the next dump, or give the run
// non-finite surface, leaf and room temperatures; a radiosity below 0 would enter the first
// step's reflections between the patch groups and change the run's temperatures.
bool read_reals(int iunmsg, int unit, int number, const char* content, std::span<double> values,
                Reals rule, std::size_t rows) {
    RecordIn rec;
    std::string why;
    const long long bytes = 8LL * static_cast<long long>(values.size());
    const int status = read_record(unit, rec, why, bytes);
    if (status != 0) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "record no. =", number);
        list_write(iunmsg, status < 0 ? std::string("the file ends before the record") : why);
        write_file_line(iunmsg, unit);
        return false;
    }
    rec.r8(values);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const char* rule_text = "";
        if (refused(rule, i, rows, values[i], rule_text)) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, rule_text, number, ": ", content);
            write_file_line(iunmsg, unit);
            list_write(iunmsg, "value no.", static_cast<long long>(i + 1), "=", values[i]);
            return false;
        }
    }
    return true;
}

// Whether `time` is a whole number of steps of `dt`. The driver advances the time by dt step
// after step, each addition rounding by at most half a unit in the last place of the time: a
// time of n steps lies within n such units of n dt.
bool whole_steps(double time, double dt) {
    const double n = std::round(time / dt);
    const double tolerance = (n + 1.0) * std::numeric_limits<double>::epsilon() * time;
    return std::abs(time - n * dt) <= tolerance;
}

// The start time must lie on the calendar from time 0 on and be a whole number of steps, so
// that the steps end on the hours and midnights of the output, the restart dumps and the
// hourly slots; a time before 0 puts the steps in slots before the first one, and one beyond
// the calendar has no date. Reported with where the time came from; false then.
bool check_start_time(const SurfaceModel& m, int iunmsg, int unit, StartTime source, double time) {
    const double dt = m.ctl.dt;
    const bool on_calendar = time >= 0.0 && time < calendar_end;
    if (on_calendar && whole_steps(time, dt)) {
        return true;
    }
    if (source == StartTime::times) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "times =", time);
        write_data_place(iunmsg, "control", m.io.group_where.line, m.io.group_where.file);
    } else {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "time in record 1 =", time);
        write_file_line(iunmsg, unit);
    }
    if (!on_calendar) {
        list_write(iunmsg, "it must be >= 0 and <", calendar_end);
    } else {
        list_write(iunmsg, "it must be a whole number of steps of dt =", dt);
    }
    return false;
}

// The last step of the run (iterations iters..itere of the control data) must end before the
// end of the calendar, which dates no later time.
bool check_run_end(const SurfaceModel& m, int iunmsg, int unit, StartTime source, int iters,
                   double time) {
    const double steps = static_cast<double>(m.ctl.itere) - static_cast<double>(iters) + 1.0;
    if (steps < 1.0 || time + steps * m.ctl.dt < calendar_end) {
        return true;
    }
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, "the run ends beyond the calendar : start time, dt, steps =", time, m.ctl.dt,
               steps);
    if (source == StartTime::snapshot) {
        list_write(iunmsg, "start time : record 1 of file = " + io().at(unit).name());
    } else if (source == StartTime::times) {
        list_write(iunmsg, "start time : times, line no. in control data =", m.io.group_where.line);
    }
    list_write(iunmsg, "dt, iterations : line no. in control data =", m.ctl.dt_line,
               m.ctl.iters_line);
    list_write(iunmsg, "file = " + m.ctl.file);
    list_write(iunmsg, "it must end before", calendar_end);
    return false;
}

// The snapshot replaces the file whole: it is written to a new copy beside the file, which
// takes the file's place only once it is complete, flushed and closed, and once every output of
// the iterations before it is on the disk; no other run writes the copy meanwhile (two case
// folders whose snapshots link to one store file). A run that fails, or is killed, while it writes
// leaves the previous snapshot as it was, and a snapshot never stands for iterations whose
// outputs are cut short. The unit is connected to the file again afterwards, for reading, as it
// was before.
void write_snapshot(SurfaceModel& m, int unit, int iters, double time) {
    const std::string name = io().at(unit).name();
    io().close(unit);
    io().open_or_stop(unit, {name, Form::unformatted, Status::replace_on_close, Action::write});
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
    io().close(unit);
    io().open_or_stop(unit, {name, Form::unformatted, Status::old, Action::read});
}

// The read mode up to the start time: false after its report; `source` says where the start
// time came from.
bool read_snapshot(SurfaceModel& m, int iunmsg, int unit, int& iters, double& time,
                   StartTime& source) {
    const int i0 = iters;
    iters = 1;
    time = 0.0;
    source = StartTime::new_run;
    tsrf_init_lyrtmp(m);
    if (i0 < 0) {
        return true;
    }

    io().at(unit).rewind();
    RecordIn rec;
    std::string why;
    const int status = read_record(unit, rec, why, header_bytes);
    if (status < 0) {
        // An empty file (or one the open has just created) holds no snapshot: the run starts
        // new although the control file asked to continue, which the log says plainly.
        write_where(iunmsg, io().at(unit).name(), 0, "no snapshot (the file is empty): iteration",
                    i0,
                    "asked for by the control file is not continued; the run starts new from "
                    "iteration 1 at time 0");
        return true;
    }
    if (status > 0) {
        // A file of another layout, or one cut inside its first record.
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "record no. =", 1);
        list_write(iunmsg, why);
        write_file_line(iunmsg, unit);
        return false;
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
        write_where(iunmsg, io().at(unit).name(), 0,
                    "record 1 : mpatch,mzg,njmkal,mbld =", stored.mpatch, stored.mzg, stored.njmkal,
                    stored.mbld, "where the run has", run.mpatch, run.mzg, run.njmkal, run.mbld);
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "size not consistent");
        list_write(iunmsg, "mpatch,mzg(restart file)=", stored.mpatch, stored.mzg);
        list_write(iunmsg, "mpatch,mzg(specified)   =", run.mpatch, run.mzg);
        // Every count that differs is shown, the canopy and building counts included.
        if (stored.njmkal != run.njmkal || stored.mbld != run.mbld) {
            list_write(iunmsg, "njmkal,mbld(restart file)=", stored.njmkal, stored.mbld);
            list_write(iunmsg, "njmkal,mbld(specified)   =", run.njmkal, run.mbld);
        }
        write_file_line(iunmsg, unit);
        return false;
    }

    const bool iters_given = m.io.ITERS != tsrf_module_io::iters_unset;
    const int expected = iters_given ? m.io.ITERS : i0;
    if (iters_given && m.io.ITERS != i0 && stored_iter == m.io.ITERS) {
        list_write(iunmsg, "%%% warning : restart-file of ST, iter,iters=", stored_iter, i0);
    }
    if (stored_iter != expected) {
        // The line of the control file that asked for the iteration: ITERS of TSRF_IO when
        // given, otherwise the first iteration of the control data.
        const std::string snapshot_text =
            "of the snapshot in " + where_text(io().at(unit).name(), 0);
        if (iters_given) {
            write_where(iunmsg, m.io.group_where, "ITERS =", m.io.ITERS, "is not the iteration",
                        stored_iter, snapshot_text);
        } else {
            write_where(iunmsg, m.ctl.file, m.ctl.iters_line, "iters =", i0, "is not the iteration",
                        stored_iter, snapshot_text);
        }
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "specified iteration counts not found");
        list_write(iunmsg, "iteration (restart file)=", stored_iter);
        list_write(iunmsg, "iteration (specified)   =", expected);
        write_file_line(iunmsg, unit);
        return false;
    }
    // A stored time that is no number is a damaged snapshot, even where TIMES replaces it.
    if (!std::isfinite(stored_time)) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "time in record 1 =", stored_time);
        write_file_line(iunmsg, unit);
        list_write(iunmsg, "it must be finite");
        return false;
    }

    iters = i0 + 1;
    time = stored_time;
    source = StartTime::snapshot;
    const auto rows = [](const auto& a) { return static_cast<std::size_t>(a.extent(0)); };
    int number = 2;
    if (!read_reals(iunmsg, unit, number++, "layer temperatures (tsrf_tlyr)",
                    m.data.tsrf_tlyr.flat(), Reals::temperatures, rows(m.data.tsrf_tlyr))) {
        return false;
    }
    if (has_radiosity(m)) {
        auto& rd = m.raddat;
        if (!read_reals(iunmsg, unit, number++, "long-wave radiosities (lw_radiosity)",
                        rd.lw_radiosity.flat(), Reals::radiosities, rows(rd.lw_radiosity)) ||
            !read_reals(iunmsg, unit, number++, "short-wave radiosities (sw_radiosity)",
                        rd.sw_radiosity.flat(), Reals::radiosities, rows(rd.sw_radiosity))) {
            return false;
        }
    }
    if (has_rooms(m) &&
        !read_reals(iunmsg, unit, number++, "room state (room_temp)", m.aircon.room_temp.flat(),
                    Reals::room_state, rows(m.aircon.room_temp))) {
        return false;
    }
    if (has_leaf_temperature(m) &&
        !read_reals(iunmsg, unit, number++, "leaf temperatures (jmk_tleaf)", m.jmk.jmk_tleaf.flat(),
                    Reals::temperatures, rows(m.jmk.jmk_tleaf))) {
        return false;
    }
    if (m.io.TIMES < 0.9 * tsrf_module_io::times_unset) {
        time = m.io.TIMES;
        source = StartTime::times;
    }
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
    if (mode > 0) {
        write_snapshot(m, unit, iters, time);
        return;
    }
    StartTime source = StartTime::new_run;
    if (!read_snapshot(m, iunmsg, unit, iters, time, source)) {
        return fail(iunmsg, ierr);
    }
    if (source != StartTime::new_run && !check_start_time(m, iunmsg, unit, source, time)) {
        return fail(iunmsg, ierr);
    }
    if (!check_run_end(m, iunmsg, unit, source, iters, time)) {
        return fail(iunmsg, ierr);
    }
}

} // namespace ut
