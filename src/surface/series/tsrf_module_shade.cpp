/*
 * Gives each patch its sunlit fraction at a step's time, in one of two modes chosen when
 * TSRF_SHADE is read. In one-day mode, check_data validates the Sun file against the patch table,
 * and set_shade_oneday positions the keyed buffer around the time and interpolates each patch. In
 * multi-day mode, read_mltday validates every selected day file on its first call and then loads
 * the two day files around the time through SunDay, which packs each hourly block into bit planes.
 * set_shade_mltday unpacks four hourly courses from those files and blends them. All state lives
 * in the caller's Shade, and the multi-day evaluation relies on the window and day records that
 * read_mltday leaves behind.
 */
#include "surface/series/tsrf_module_shade.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace ut::tsrf_module_shade {

namespace {

using namespace tsrf_dated_series;
using tsrf_module_calendar::Calendar;
using tsrf_module_patch::PatchTable;

// Message names of the one-day mode; the routine name set_shade_oneday appears in errors reported
// by the shared keyed-series code.
const SeriesNames names{"tsrf_module_shade", "set_shade_oneday", "shade", "Sun", "Sun"};

// Appends the module and routine to the message unit and sets ierr = 1; the callers write `return
// fail(...)` because every routine here returns void.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_shade)", routine);
    ierr = 1;
}

// Allows a little above 1, so 1.0005 passes validation while -0.1 or 1.002 are refused; the stored
// value is limited afterwards.
bool outside_fraction(double sun) {
    return sun < 0.0 || sun > 1.001;
}

// Limits a fraction to 0..1 as a float: 1.0005 becomes 1.0 and 0.3 stays 0.3.
float stored_fraction(double sun) {
    return static_cast<float>(std::max(0.0, std::min(sun, 1.0)));
}

// Rebuilt on each call from the patch table, mapping PID(m) to row m for the rows 1..npatch.
void build_patch_rows(const PatchTable& patch, Shade& sh) {
    sh.patch_row.clear();
    for (int m = 1; m <= patch.npatch; ++m) {
        sh.patch_row.insert(patch.PID(m), m);
    }
}

// The rules keep a pointer to sh.patch_row, so that index must be built before the rules are used
// and sh must outlive them.
KeyedRules rules_of(const PatchTable& patch, const Shade& sh) {
    return {"Sun",
            patch.npatch,
            &sh.patch_row,
            patch.PID.cview(),
            true,
            BlockNumbering::block,
            "sun in Sun data =",
            "it must be >= 0 and <= 1",
            outside_fraction};
}

// The day selection of the multi-day mode; true when it is refused (reported).
bool refuse_day_selection(int iunmsg, const GroupWhere& at, Shade& sh) {
    // select_days sets shd_mltday and reports its own refusals.
    if (tsrf_multiday::select_days(iunmsg, at, sh.MONTHS, sh.DAYS, sh.shd_mltday)) {
        return true;
    }
    // Day files carry only the hour of each block, so multi-day mode insists on LDATE = (4, 4).
    if (sh.shd_mltday == 1 && (sh.series.LDATE[0] != 4 || sh.series.LDATE[1] != 4)) {
        write_where(iunmsg, at, "LDATE =", sh.series.LDATE[0], sh.series.LDATE[1]);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ldate =", sh.series.LDATE[0], sh.series.LDATE[1]);
        list_write(iunmsg, "it must be = 4");
        return true;
    }
    return false;
}

// Adapter handed to locate: set_up validates the Sun file and sizes the buffer, and each stored
// value passes through stored_fraction. It holds references, so it lives only within one
// set_shade_oneday call.
class SunBlocks final : public KeyedBlocks<float> {
public:
    SunBlocks(Unit& unit, int iunmsg, Calendar& cal, const PatchTable& patch, Shade& sh,
              const KeyedRules& rules)
        : KeyedBlocks<float>(unit, iunmsg, sh.series, names, rules, sh.strval, stored_fraction),
          unit_(unit), iunmsg_(iunmsg), cal_(cal), patch_(patch), sh_(sh) {}

    // check_data sets ierr itself on failure; the buffers are sized only after the file has been
    // validated.
    bool set_up(int& ierr) override {
        check_data(iunmsg_, unit_.number(), cal_, patch_, sh_, ierr);
        if (ierr != 0) {
            return false;
        }
        return set_up_buffers(iunmsg_, patch_.mpatch, sh_.series, sh_.strval, ierr);
    }

private:
    Unit& unit_;
    int iunmsg_;
    Calendar& cal_;
    const PatchTable& patch_;
    Shade& sh_;
};

} // namespace

// MONTHS and DAYS are cleared first, so keys absent from the group select nothing. LDATE is read
// into a copy, which store_and_check_ldate receives after the other checks.
void inputdata(int ctl_unit, int iunlog, int iunmsg, bool lmonthly, Shade& sh, int& ierr) {
    ierr = 0;
    DatedSeries& s = sh.series;
    sh.MONTHS.fill(0);
    sh.DAYS.fill(0);
    std::array<int, 2> ldate = s.LDATE;
    Namelist nml("TSRF_SHADE");
    nml.item("NSTRDT", s.NSTRDT)
        .item("NCYCL", s.NCYCL)
        .item("NITEM", sh.NITEM)
        .item("NBIT", sh.NBIT)
        .item("LDATE", std::span<int>(ldate))
        .item("MONTHS", std::span<int>(sh.MONTHS))
        .item("DAYS", std::span<int>(sh.DAYS));
    Unit& control = io().at(ctl_unit);
    control.rewind();
    // A negative status skips all key checks; the mode checks below still run, so an absent group
    // with lmonthly fails with "lack of months".
    const int status = nml.read(control);
    // The group is echoed also when it is absent, then with its defaults.
    for (const auto& line : nml.echo()) {
        write_text(iunlog, line);
    }
    report_faulty_group(nml, status);
    if (status >= 0) {
        k3d_nml_errmsg0(iunmsg, status, "tsrf_shade", ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
        if (report_bad_buffer_keys(iunmsg, nml.where(), s)) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
        // Only the first failing key is reported: with NITEM = 0 and NBIT = 40, only nitem is
        // named.
        const char* key = nullptr;
        const char* rule = nullptr;
        int value = 0;
        if (sh.NITEM <= 0) {
            key = "nitem =";
            value = sh.NITEM;
            rule = "it must be > 0";
        } else if (sh.NBIT <= 0 || sh.NBIT > 30) {
            key = "nbit =";
            value = sh.NBIT;
            rule = "it must be > 0 and <= 30";
        }
        if (key != nullptr) {
            write_where(iunmsg, nml.where(), group_key_of_label(key), value);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, key, value);
            list_write(iunmsg, rule);
            return fail(iunmsg, "(inputdata)", ierr);
        }
        // Because of short-circuiting, the day selection is examined only after LDATE has been
        // accepted.
        if (store_and_check_ldate(iunmsg, nml.where(), ldate, true, s) ||
            refuse_day_selection(iunmsg, nml.where(), sh)) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    // Runs whether or not the group was present, comparing the mode with the run's kind of data.
    if (lmonthly && sh.shd_mltday == 0) {
        write_where(iunmsg, nml.where(),
                    "MONTHS is not given, where DIR_NAME sets the month-by-month data");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of months");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    if (!lmonthly && sh.shd_mltday == 1) {
        write_where(iunmsg, nml.where(), "MONTHS is given without DIR_NAME");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months can not be specified");
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

// patch_row is rebuilt first because the rules built next point to it; check_keyed_data reads
// through the whole Sun unit.
void check_data(int iunmsg, int sun_unit, Calendar& cal, const PatchTable& patch, Shade& sh,
                int& ierr) {
    ierr = 0;
    build_patch_rows(patch, sh);
    const KeyedRules rules = rules_of(patch, sh);
    if (!check_keyed_data(iunmsg, io().at(sun_unit), cal, sh.NITEM, rules, sh.series)) {
        return fail(iunmsg, "(check_data)", ierr);
    }
}

// locate yields the buffered block index k for the time; bracket_at turns it into the two
// neighbouring blocks and a weight, and only rows 1..npatch of the mpatch-row buffer are
// interpolated.
void set_shade_oneday(int iunmsg, int sun_unit, double time, Calendar& cal, const PatchTable& patch,
                      Shade& sh, View<double, 1> sun_frac, int& ierr) {
    ierr = 0;
    Unit& unit = io().at(sun_unit);
    const KeyedRules rules = rules_of(patch, sh);
    SunBlocks blocks(unit, iunmsg, cal, patch, sh, rules);
    int k = 0;
    if (!locate(cal, unit, iunmsg, time, names, blocks, sh.series, k, ierr)) {
        return fail(iunmsg, "(set_shade_oneday)", ierr);
    }
    const Bracket br = bracket_at(sh.series, k, time);
    for (int m = 1; m <= patch.npatch; ++m) {
        sun_frac(m) = interpolated(sh.strval, m, br);
    }
}

namespace {

// The routine name read_mltday in the day-file reading messages.
const SeriesNames mltday_names{"tsrf_module_shade", "read_mltday", "shade", "Sun", "Sun"};

constexpr int hours_of_day = 24;

// Writes to standard output and stops the run; being noreturn, its callers need no return after
// it.
[[noreturn]] void mltday_program_error(const char* number, const char* routine) {
    list_write(unit_stdout, std::string("### program error ") + number + " (tsrf_module_shade)(" +
                                routine + ")");
    stop_plain();
}

// The Sun fractions of a day file, packed block after block into the bit planes of the hour
// of each block, and the blocks' hours.
class SunDay {
public:
    // courses[4] serves as the block work array, leaving courses[0..3] for the evaluation.
    SunDay(const PatchTable& patch, Shade& sh, Shade::DayRecord& rec)
        : patch_(patch), sh_(sh), rec_(rec), fractions_(sh.courses[4]) {}

    // packed_work is cleared only at the first block of a file, because each later block fills its
    // own hour plane; the block fractions are cleared for every block.
    void start_block(int blocks) {
        if (blocks == 0) {
            std::ranges::fill(sh_.packed_work.flat(), 0);
        }
        std::ranges::fill(fractions_.flat(), 0.0F);
    }
    void read(DataLine& line, KeyedRecord& rec) const { read_keyed_record(line, sh_.series, rec); }
    // No check is made on a block's first record here.
    const char* first_record(const KeyedRecord&, int, long) { return nullptr; }
    // Records whose PID is not in the table, or whose date or bid differ from the block's first
    // record, are refused and leave no fraction.
    bool keep(const KeyedRecord& rec, const KeyedRecord& first) {
        const int m = sh_.patch_row.row(rec.pid);
        if (m == 0 || !same_date(sh_.series, rec.date, first.date) || rec.bid != first.bid) {
            return false;
        }
        fractions_(m) = stored_fraction(rec.value);
        return true;
    }
    // The hour is the fourth date element. The hour 24 maps to slot 0, so hours 0 and 24 in one
    // file collide and the second is refused. Direction -1 stores the fractions into plane item
    // slot+1, which set_shade_mltday reads back with direction 1.
    const char* end_block(const KeyedRecord& first, int blocks, long) {
        const int hour = first.date(4);
        if (blocks >= sh_.shd_maxdate) {
            return "more blocks than the file was checked with";
        }
        if (hour > hours_of_day) {
            return "the hour of the block is above 24";
        }
        const int slot = hour % hours_of_day;
        if (marked_[static_cast<std::size_t>(slot)]) {
            // Hour 24 is hour 0 of the packing: a day holds one of them.
            return "the hour of the block is given before";
        }
        marked_[static_cast<std::size_t>(slot)] = true;
        tsrf_utl_bitrdt(-1, patch_.mpatch, patch_.npatch, sh_.NBIT, slot + 1,
                        sh_.packed_work.view(), fractions_.view());
        hours_.push_back(hour);
        return nullptr;
    }
    // Copies the packed work into the day record and writes a date table whose row 4 keeps the
    // hour as given (24 stays 24; the modulo is applied at unpacking).
    bool finish(int nblock) {
        if (!allocated([&] {
                rec_.packed = sh_.packed_work;
                rec_.date.resize({Extent{1, 6}, Extent{1, nblock}}, 0);
            })) {
            return false;
        }
        for (int j = 1; j <= nblock; ++j) {
            const int e[6] = {1, 1, 1, hours_[static_cast<std::size_t>(j - 1)], 0, 0};
            for (int k = 1; k <= 6; ++k) {
                rec_.date(k, j) = e[k - 1];
            }
        }
        rec_.ndate = nblock;
        return true;
    }

private:
    const PatchTable& patch_;
    Shade& sh_;
    Shade::DayRecord& rec_;
    Array<float, 1>& fractions_;
    std::array<bool, hours_of_day> marked_{};
    std::vector<int> hours_;
};

} // namespace

// The work arrays are allocated once, when packed_work is still empty, and are shared by every
// later call.
void read_mltday(int iunmsg, int iunlog, int sun_unit, double time, Calendar& cal,
                 const PatchTable& patch, const tsrf_multiday::DayFileOpener& open_day, Shade& sh,
                 int& ierr) {
    ierr = 0;
    build_patch_rows(patch, sh);
    if (sh.packed_work.size() == 0) {
        if (!allocated([&] {
                sh.packed_work.resize({Extent{1, patch.mpatch}, Extent{1, sh.NBIT}}, 0);
                for (auto& c : sh.courses) {
                    c.resize({Extent{1, patch.mpatch}}, 0.0F);
                }
            })) {
            list_write(iunmsg, "### error : allocation failed");
            return fail(iunmsg, "(read_mltday)", ierr);
        }
    }
    auto& window = sh.shd_window;
    // The initial window {1e20, -1e20} is inverted, which marks that no day has been loaded yet,
    // so the whole validation runs only once.
    if (window[1] < window[0]) {
        // The first load: every selected day file is checked once.
        const bool checked =
            tsrf_multiday::check_day_files(sh.MONTHS, sh.DAYS, sun_unit, open_day, [&] {
                check_data(iunmsg, sun_unit, cal, patch, sh, ierr);
                if (ierr != 0) {
                    return false;
                }
                // shd_maxdate starts at 1 and grows to the largest block count of any day file;
                // SunDay later refuses more blocks than this.
                sh.shd_maxdate = std::max(sh.shd_maxdate, sh.series.nblock);
                return true;
            });
        if (!checked) {
            return fail(iunmsg, "(read_mltday)", ierr);
        }
        // A file can hold at most 24 hourly blocks, because the hours share 24 packing slots.
        if (sh.shd_maxdate > hours_of_day) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "maximal no. of dates =", sh.shd_maxdate);
            list_write(iunmsg, "it must be <= 24");
            return fail(iunmsg, "(read_mltday)", ierr);
        }
    }

    const auto move = tsrf_multiday::move_window(
        cal, time, sh.MONTHS, sh.DAYS, window, sh.shd_dayidx,
        [&](int store, const tsrf_multiday::SelectedDay& day) {
            // The store number is 1-based and picks which of the two day records the file is read
            // into.
            SunDay sun(patch, sh, sh.shd_dayrec[static_cast<std::size_t>(store - 1)]);
            return tsrf_multiday::read_day_file<KeyedRecord>(iunmsg, iunlog, sun_unit, day.month,
                                                             day.day, open_day, mltday_names,
                                                             patch.npatch, sun);
        });
    if (move == tsrf_multiday::WindowMove::no_window) {
        mltday_program_error("-2-", "read_mltday");
    }
    if (move == tsrf_multiday::WindowMove::read_failed) {
        return fail(iunmsg, "(read_mltday)", ierr);
    }
}

void set_shade_mltday(int iunmsg, int iunlog, int sun_unit, double time, Calendar& cal,
                      const PatchTable& patch, const tsrf_multiday::DayFileOpener& open_day,
                      Shade& sh, View<double, 1> sun_frac, int& ierr) {
    ierr = 0;
    // The window is half-open: a time equal to the later day's start triggers a reload. The
    // initial inverted window makes the first call always load.
    if (time < sh.shd_window[0] || time >= sh.shd_window[1]) {
        read_mltday(iunmsg, iunlog, sun_unit, time, cal, patch, open_day, sh, ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(set_shade_mltday)", ierr);
        }
    }
    std::array<tsrf_multiday::DayBracket, 2> br;
    for (std::size_t side = 0; side < 2; ++side) {
        Shade::DayRecord& rec = sh.shd_dayrec[static_cast<std::size_t>(sh.shd_dayidx[side] - 1)];
        auto time_of = [&](int j) {
            return std::array<int, 3>{rec.date(4, j), rec.date(5, j), rec.date(6, j)};
        };
        // br[0] brackets the time of day within the earlier day's blocks and br[1] within the
        // later day's blocks; the time is compared through the hour, minute and second rows of
        // each record's date table.
        if (!tsrf_multiday::bracket_in_day(cal, time, rec.ndate, time_of, br[side])) {
            mltday_program_error("-1-", "set_shade_mltday");
        }
    }
    const double d = tsrf_multiday::day_weight(cal, time, sh.shd_window[0], sh.shd_window[1]);
    // The day weight and both hour weights are checked together; any out of range stops the run.
    if (!tsrf_multiday::weights_in_range({d, br[0].w, br[1].w})) {
        mltday_program_error("-2-", "set_shade_mltday");
    }
    for (std::size_t side = 0; side < 2; ++side) {
        Shade::DayRecord& rec = sh.shd_dayrec[static_cast<std::size_t>(sh.shd_dayidx[side] - 1)];
        const int j[2] = {br[side].j_lo, br[side].j_hi};
        for (int k = 0; k < 2; ++k) {
            // Hour 24 unpacks from the same plane as hour 0. courses[0..1] receive the earlier
            // day's two bracketing hours and courses[2..3] the later day's.
            const int item = rec.date(4, j[k]) % hours_of_day + 1;
            tsrf_utl_bitrdt(1, patch.mpatch, patch.npatch, sh.NBIT, item, rec.packed.view(),
                            sh.courses[2 * side + static_cast<std::size_t>(k)].view());
        }
    }
    const auto& v = sh.courses;
    const double w1 = br[0].w;
    const double w2 = br[1].w;
    // Example: with d = 0.25, w1 = 0.5, v0 = 0.2, v1 = 0.6, w2 = 0 and v2 = 0.8, the earlier day
    // gives 0.4 and the later gives 0.8, so the result is 0.75·0.4 + 0.25·0.8 = 0.5.
    for (int m = 1; m <= patch.npatch; ++m) {
        sun_frac(m) = (1.0 - d) * ((1.0 - w1) * v[0](m) + w1 * v[1](m)) +
                      d * ((1.0 - w2) * v[2](m) + w2 * v[3](m));
    }
}

// ierr keeps the value set by the mode routine, which has already reported its own trace; this
// routine only adds its own line.
void set_shade(int iunmsg, int iunlog, int sun_unit, double time, Calendar& cal,
               const PatchTable& patch, const tsrf_multiday::DayFileOpener& open_day, Shade& sh,
               View<double, 1> sun_frac, int& ierr) {
    ierr = 0;
    if (sh.shd_mltday == 0) {
        set_shade_oneday(iunmsg, sun_unit, time, cal, patch, sh, sun_frac, ierr);
    } else {
        set_shade_mltday(iunmsg, iunlog, sun_unit, time, cal, patch, open_day, sh, sun_frac, ierr);
    }
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_shade)", "(set_shade)");
    }
}

} // namespace ut::tsrf_module_shade
