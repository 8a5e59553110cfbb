/*
 * Builds the air-conditioning schedule of each building from the RmHeat file, the file the
 * room-conditions series also streams. read_aircon takes the keys (BCD, Strct) from the first
 * hourly block; set_aircon then reads 24 hourly blocks of one row per key into `hourly`, and
 * building_schedule turns each building's start and end flags into per-hour start, start-up and
 * end times plus heat and cool set points in ac_sched. Both readers restore the unit's line
 * position on exit so the other reader goes on where it stopped. aircon_reset makes the next
 * set_aircon read the file again.
 */
#include "surface/series/tsrf_module_aircon.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_dated_series.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace ut::tsrf_module_aircon {

namespace {

using tsrf_dated_series::line_position;
using tsrf_dated_series::RecordLine;
using tsrf_dated_series::report_bad_record;
using tsrf_dated_series::restore_line_position;

// Hours of a schedule day; ac_sched also keeps a slot 0 for the hour before the first.
constexpr int hours = 24;
// Added to the Celsius set points to get kelvin.
constexpr double kelvin_offset = 273.15;

// Slots of the hourly table.
enum Hourly : int { h_flag = 1, h_start_min, h_startup_min, h_heat, h_cool };
// Rows of ac_sched.
enum Sched : int { s_start = 1, s_startup, s_end, s_heat, s_cool };

// Writes the module and routine line after a report and sets ierr = 1; void, so callers write
// `return fail(...)`.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_aircon)", routine);
    ierr = 1;
}

// Puts the shared unit back where the reader found it, on every way out.
class KeepPosition {
public:
    explicit KeepPosition(Unit& unit) : unit_(unit), line_(line_position(unit)) {}
    // Runs on every return of the enclosing function, failures included; copying is deleted so the
    // position is restored exactly once.
    ~KeepPosition() { restore_line_position(unit_, line_); }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    Unit& unit_;
    long line_;
};

// One schedule line: hour, key, six room values (passed), then the schedule items.
struct ScheduleLine {
    int hour = 0;
    int bldcd = 0;
    int strct = 0;
    int flag = 0;
    int start_min = 0;
    int prerun_min = 0;
    double heat = 0.0;
    double cool = 0.0;
};

// Reads hour and key, discards the six room values, then reads the flag, minutes and set points; a
// short line shows up through line.ok() at the caller.
void read_schedule_line(DataLine& line, ScheduleLine& l) {
    line >> l.hour >> l.bldcd >> l.strct;
    double room = 0.0;
    for (int k = 0; k < 6; ++k) {
        line >> room;
    }
    line >> l.flag >> l.start_min >> l.prerun_min >> l.heat >> l.cool;
}

void key_line(int iunmsg, const char* label, int a, int b) {
    list_write(iunmsg, label, a, b);
}

// A time counts as a run time only above no_run_threshold, so no_run and anything derived from it
// test false.
bool is_run(double t) {
    return t > no_run_threshold;
}

// The schedule of building b from the hourly table of key row k of the file `file`; false
// after a data error, named first with the file and the key.
bool building_schedule(int iunmsg, const std::string& file, int b, int k, int bldcd, int strct,
                       Aircon& ac) {
    // ac_sched is indexed (item, hour, building) and hourly (slot, hour, key row).
    auto sched = [&](int item, int h) -> double& { return ac.ac_sched(item, h, b); };
    auto hourly = [&](int item, int h) { return ac.hourly(item, h, k); };
    auto flag = [&](int h) { return static_cast<int>(hourly(h_flag, h)); };
    auto where = [&] {
        write_where(iunmsg, file, 0, "the air-conditioning schedule of BCD, Strct =", bldcd, strct);
    };
    auto report = [&](const char* what) {
        where();
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, what);
        key_line(iunmsg, "BCD, Strct =", bldcd, strct);
    };

    // nested is set when a start flag comes while a run is already open, or an end flag while an
    // end is already pending going backward.
    bool nested = false;
    bool any_flag = false;
    int starts = 0;
    int ends = 0;
    // Forward: the start and start-up end of the run open in each hour.
    double s = no_run;
    double u = no_run;
    // Forward pass: each hour gets the start of the run open in it, with the flag-2 hour still
    // inside. Example: flag 1 at hour 8 with 30 and 45 minutes gives start 8.5 and start-up 8.75
    // for hours 8 up to the flag-2 hour.
    for (int h = 1; h <= hours; ++h) {
        if (flag(h) == 1) {
            any_flag = true;
            nested = nested || is_run(s);
            ++starts;
            s = h + hourly(h_start_min, h) / 60.0;
            u = h + hourly(h_startup_min, h) / 60.0;
        }
        sched(s_start, h) = s;
        sched(s_startup, h) = u;
        if (flag(h) == 2) {
            any_flag = true;
            s = no_run;
            u = no_run;
        }
    }
    // Start of a run still open at midnight, needed for the morning hours of a run that crosses
    // midnight.
    const double cross_start = s;
    const double cross_startup = u;
    // Backward: the end of the run in force in each hour.
    double e = no_run;
    // Backward pass: the end time also comes from the ACSEMin slot; a flag-2 hour carries its own
    // end, and hours up to the matching flag-1 hour take it.
    for (int h = hours; h >= 1; --h) {
        if (flag(h) == 2) {
            nested = nested || is_run(e);
            ++ends;
            e = h + hourly(h_start_min, h) / 60.0;
        }
        sched(s_end, h) = e;
        if (flag(h) == 1) {
            e = no_run;
        }
        sched(s_heat, h) = hourly(h_heat, h);
        sched(s_cool, h) = hourly(h_cool, h);
    }
    // A key with no flags keeps no_run for start, start-up and end in every hour; only the set
    // points are filled.
    if (!any_flag) {
        return true; // no run: the air conditioning never runs
    }
    if (nested) {
        report("start-end of AC is nested in Rmheat data");
        return false;
    }
    if (starts == 0) {
        report("lack of AC start flag in Rmheat data");
        return false;
    }
    if (ends == 0) {
        report("lack of AC end flag in Rmheat data");
        return false;
    }
    if (starts != ends) {
        report("no. of AC start/end flag in Rmheat data not matched");
        return false;
    }
    // A run across midnight: the evening hours end the next day, the morning hours started
    // the day before.
    if (is_run(e)) {
        // After the backward pass e holds a run only when the day's earliest flag is an end.
        // Example: start at 22, end at 6: hours 22 to 24 get end 6 + 24 = 30, and hours 1 to 6 get
        // start 22 - 24 = -2.
        for (int h = 1; h <= hours; ++h) {
            if (is_run(sched(s_start, h)) && !is_run(sched(s_end, h))) {
                sched(s_end, h) = e + 24.0;
            }
        }
        for (int h = 1; h <= hours; ++h) {
            if (!is_run(sched(s_start, h)) && is_run(sched(s_end, h))) {
                sched(s_start, h) = cross_start - 24.0;
                sched(s_startup, h) = cross_startup - 24.0;
            }
        }
    }
    // Hours without a run pass because all three times are no_run.
    for (int h = 1; h <= hours; ++h) {
        const double t1 = sched(s_start, h);
        const double t2 = sched(s_startup, h);
        const double t3 = sched(s_end, h);
        if (!(t1 <= t2 && t2 <= t3)) {
            where();
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "run-time of AC in Rmheat data is out of order");
            list_write(iunmsg, "time of start, startup, end = ", t1, t2, t3);
            list_write(iunmsg, "hour, BCD, Strct =", h, bldcd, strct);
            return false;
        }
    }
    return true;
}

} // namespace

// Sets ac_nrec, ac_key and key_row from the first hourly block: the rows sharing the first row's
// hour, one per key.
void read_aircon(int iunmsg, int rmheat_unit, Aircon& ac, int& ierr) {
    ierr = 0;
    Unit& unit = io().at(rmheat_unit);
    KeepPosition keep(unit);

    // The lines that carry the first line's hour, counted (store false) or kept.
    auto first_block = [&](int limit, bool store) {
        // Each call rewinds past the header; a row with another hour, or the end of the file, ends
        // the block.
        skip_header(unit);
        long record = 0;
        int first_hour = 0;
        int n = 0;
        for (;;) {
            if (limit > 0 && n == limit) {
                return true;
            }
            RecordLine r(unit, record);
            if (r.line().at_end()) {
                return true;
            }
            int hour = 0;
            int bldcd = 0;
            int strct = 0;
            r.line() >> hour >> bldcd >> strct;
            if (!r.line().ok()) {
                report_bad_record(iunmsg, "### read error : RmHeat file", record, r.line());
                return false;
            }
            if (n == 0) {
                first_hour = hour;
            } else if (hour != first_hour) {
                return true;
            }
            ++n;
            if (store) {
                ac.ac_key(1, n) = bldcd;
                ac.ac_key(2, n) = strct;
            } else {
                ac.ac_nrec = n;
            }
        }
    };

    ac.ac_nrec = 0;
    // The first pass only counts, so that ac_key can be sized before the second pass stores the
    // keys.
    if (!first_block(0, false)) {
        return fail(iunmsg, "(read_aircon)", ierr);
    }
    if (ac.ac_nrec < 1) {
        write_where(iunmsg, unit.name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of RmHeat data");
        return fail(iunmsg, "(read_aircon)", ierr);
    }
    if (!allocated([&] {
            ac.ac_key.resize({Extent{1, 2}, Extent{1, ac.ac_nrec}}, 0);
            ac.hourly.resize({Extent{1, 5}, Extent{1, hours}, Extent{1, ac.ac_nrec}}, 0.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_aircon)", ierr);
    }
    if (!first_block(ac.ac_nrec, true)) {
        return fail(iunmsg, "(read_aircon)", ierr);
    }
    // A key that appears twice maps to its last row.
    ac.key_row.clear();
    for (int n = 1; n <= ac.ac_nrec; ++n) {
        ac.key_row[{ac.ac_key(1, n), ac.ac_key(2, n)}] = n;
    }
}

// Allocates room_temp for mbld buildings once; a later call with it already allocated does
// nothing.
void allocdata01(int iunmsg, int mbld, Aircon& ac, int& ierr) {
    ierr = 0;
    if (ac.room_temp.size() > 0) {
        return;
    }
    if (!allocated([&] { ac.room_temp.resize({Extent{1, mbld}, Extent{1, 3}}, 0.0); })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(allocdata01)", ierr);
    }
}

// Runs only when ac_reload is -1 (set by aircon_reset); it clears ac_reload first, so a failed
// call is not retried by the next call.
void set_aircon(int iunmsg, int rmheat_unit, const tsrf_module_bldng::Bldng& b, Aircon& ac,
                int& ierr) {
    ierr = 0;
    if (ac.ac_reload != -1) {
        return;
    }
    ac.ac_reload = 0;
    if (!allocated([&] {
            if (ac.ac_sched.size() == 0) {
                // Hour extent 0..24, with slot 0 filled at the end from hour 24 of the same day.
                ac.ac_sched.resize({Extent{1, 5}, Extent{0, hours}, Extent{1, b.mbld}}, no_run);
            }
            if (ac.room_temp.size() == 0) {
                ac.room_temp.resize({Extent{1, b.mbld}, Extent{1, 3}}, 0.0);
            }
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(set_aircon)", ierr);
    }

    Unit& unit = io().at(rmheat_unit);
    KeepPosition keep(unit);
    skip_header(unit);
    long record = 0;
    // The file is taken as 24 hourly blocks of ac_nrec rows in hour order; only the row's hour is
    // checked, and the key picks the row of `hourly`.
    for (int h = 1; h <= hours; ++h) {
        for (int n = 1; n <= ac.ac_nrec; ++n) {
            RecordLine r(unit, record);
            if (r.line().at_end()) {
                // The schedule needs every hour of the day: a shorter file would leave the
                // missing hours with the values of the month before.
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "no. of hourly blocks in RmHeat data =", h - 1);
                list_write(iunmsg, "it must be = 24");
                // The number of the record that was expected next.
                list_write(iunmsg, "line no. =", record + 1);
                list_write(iunmsg, "file = " + unit.name());
                return fail(iunmsg, "(set_aircon)", ierr);
            }
            ScheduleLine l;
            read_schedule_line(r.line(), l);
            if (!r.line().ok()) {
                report_unreadable_line(iunmsg, "RmHeat", r.line());
                return fail(iunmsg, "(set_aircon)", ierr);
            }
            // Writes the where line and the data-error line, then repeats the value line; each
            // branch adds its rule line, and the key line and failure follow the if-chain.
            auto error = [&](auto&&... first) {
                write_where(iunmsg, r.line().file_name(), r.line().line_number(), first...);
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, first...);
            };
            if (l.hour != h) {
                error("hour in Rmheat data =", l.hour);
                list_write(iunmsg, "it must be =", h);
            } else if (l.start_min < 0 || l.prerun_min < 0) {
                error("ACSEMin,ACPrT in Rmheat data =", l.start_min, l.prerun_min);
                list_write(iunmsg, "they must be >= 0");
            } else if (l.start_min > 60) {
                error("ACSEMin in Rmheat data =", l.start_min);
                list_write(iunmsg, "it must be <= 60");
            } else if (l.heat > l.cool) {
                error("heat/cool temp. in Rmheat data =", l.heat, l.cool);
                list_write(iunmsg, "heat temp. must be <= cool temp.");
            } else {
                const auto it = ac.key_row.find({l.bldcd, l.strct});
                if (it == ac.key_row.end()) {
                    // The room-conditions series has checked every block of this file against
                    // the keys: the file has changed since.
                    list_write(iunmsg, "### program error -9801- (tsrf_module_aircon)(set_aircon)");
                    list_write(iunmsg, "line no. =", record);
                    list_write(iunmsg, "file = " + unit.name());
                    list_write(iunmsg, "it does not match the data checked at the start");
                    return fail(iunmsg, "(set_aircon)", ierr);
                }
                const int k = it->second;
                ac.hourly(h_flag, h, k) = l.flag;
                ac.hourly(h_start_min, h, k) = l.start_min;
                // Start-up is kept as minutes after the hour, so prerun is added to the start
                // minute.
                ac.hourly(h_startup_min, h, k) = l.start_min + l.prerun_min;
                // Set points below absolute zero are clamped to 0 K.
                ac.hourly(h_heat, h, k) = std::max(0.0, l.heat + kelvin_offset);
                ac.hourly(h_cool, h, k) = std::max(0.0, l.cool + kelvin_offset);
                continue;
            }
            key_line(iunmsg, "BCD, Strct =", l.bldcd, l.strct);
            return fail(iunmsg, "(set_aircon)", ierr);
        }
    }

    // Buildings above nbld stay no_run in every slot.
    ac.ac_sched.fill(no_run);
    for (int bl = 1; bl <= b.nbld; ++bl) {
        const auto it = ac.key_row.find({b.BldCD(bl), b.Strct(bl)});
        if (it == ac.key_row.end()) {
            // Every building's key was checked against the first block at set-up.
            list_write(iunmsg, "### program error -9801- (tsrf_module_aircon)(set_aircon)");
            list_write(iunmsg, "BCD, Strct =", b.BldCD(bl), b.Strct(bl));
            return fail(iunmsg, "(set_aircon)", ierr);
        }
        if (!building_schedule(iunmsg, unit.name(), bl, it->second, b.BldCD(bl), b.Strct(bl), ac)) {
            return fail(iunmsg, "(set_aircon)", ierr);
        }
    }
    // Slot 0 mirrors hour 24 one day earlier: start 22 and end 30 become -2 and 6; no_run stays
    // no_run through the max.
    for (int bl = 1; bl <= b.mbld; ++bl) {
        for (int item = s_start; item <= s_end; ++item) {
            ac.ac_sched(item, 0, bl) = std::max(no_run, ac.ac_sched(item, hours, bl) - 24.0);
        }
        for (int item = s_heat; item <= s_cool; ++item) {
            ac.ac_sched(item, 0, bl) = ac.ac_sched(item, hours, bl);
        }
    }
}

// Sets every room temperature column of every building to the initial value.
void aircon_init(double tmp_init_bldng, Aircon& ac) {
    ac.room_temp.fill(tmp_init_bldng);
}

// Forces set_aircon to read the RmHeat file and rebuild the schedule on its next call.
void aircon_reset(Aircon& ac) {
    ac.ac_reload = -1;
}

} // namespace ut::tsrf_module_aircon
