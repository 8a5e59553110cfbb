#include "surface/series/tsrf_module_shade.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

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

const SeriesNames names{"tsrf_module_shade", "set_shade_oneday", "shade", "Sun", "Sun"};

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_shade)", routine);
    ierr = 1;
}

bool outside_fraction(double sun) {
    return sun < 0.0 || sun > 1.001;
}

float stored_fraction(double sun) {
    return static_cast<float>(std::max(0.0, std::min(sun, 1.0)));
}

void build_patch_rows(const PatchTable& patch, Shade& sh) {
    sh.patch_row.clear();
    for (int m = 1; m <= patch.npatch; ++m) {
        sh.patch_row.insert(patch.PID(m), m);
    }
}

KeyedRules rules_of(const PatchTable& patch, const Shade& sh) {
    return {"Sun",
            patch.npatch,
            &sh.patch_row,
            patch.PID.cview(),
            true,
            "time no. =",
            "sun in Sun data =",
            "it must be >= 0 and <= 1",
            outside_fraction};
}

// The day selection of the multi-day mode; true when it is refused (reported).
bool refuse_day_selection(int iunmsg, Shade& sh) {
    if (tsrf_multiday::select_days(iunmsg, sh.MONTHS, sh.DAYS, sh.shd_mltday)) {
        return true;
    }
    if (sh.shd_mltday == 1 && (sh.series.LDATE[0] != 4 || sh.series.LDATE[1] != 4)) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ldate =", sh.series.LDATE[0], sh.series.LDATE[1]);
        list_write(iunmsg, "it must be = 4");
        return true;
    }
    return false;
}

class SunBlocks final : public KeyedBlocks<float> {
public:
    SunBlocks(Unit& unit, int iunmsg, Calendar& cal, const PatchTable& patch, Shade& sh,
              const KeyedRules& rules)
        : KeyedBlocks<float>(unit, iunmsg, sh.series, names, rules, sh.strval, stored_fraction),
          unit_(unit), iunmsg_(iunmsg), cal_(cal), patch_(patch), sh_(sh) {}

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
    const int status = nml.read(control);
    // The group is echoed also when it is absent, then with its defaults.
    for (const auto& line : nml.echo()) {
        write_text(iunlog, line);
    }
    if (status >= 0) {
        k3d_nml_errmsg0(iunmsg, status, "tsrf_shade", ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
        if (report_bad_buffer_keys(iunmsg, s)) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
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
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, key, value);
            list_write(iunmsg, rule);
            return fail(iunmsg, "(inputdata)", ierr);
        }
        if (store_and_check_ldate(iunmsg, ldate, true, s) || refuse_day_selection(iunmsg, sh)) {
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    if (lmonthly && sh.shd_mltday == 0) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of months");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    if (!lmonthly && sh.shd_mltday == 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months can not be specified");
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

void check_data(int iunmsg, int sun_unit, Calendar& cal, const PatchTable& patch, Shade& sh,
                int& ierr) {
    ierr = 0;
    build_patch_rows(patch, sh);
    const KeyedRules rules = rules_of(patch, sh);
    if (!check_keyed_data(iunmsg, io().at(sun_unit), cal, sh.NITEM, rules, sh.series)) {
        return fail(iunmsg, "(check_data)", ierr);
    }
}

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

const SeriesNames mltday_names{"tsrf_module_shade", "read_mltday", "shade", "Sun", "Sun"};

constexpr int hours_of_day = 24;

[[noreturn]] void mltday_program_error(const char* number, const char* routine) {
    list_write(unit_stdout, std::string("### program error ") + number + " (tsrf_module_shade)(" +
                                routine + ")");
    stop_plain();
}

// A day file that does not hold what its validation, or the packing of one day, allows.
void report_day_fault(int iunmsg, const Unit& unit, long record, const std::string& what) {
    list_write(iunmsg, "### program error -9801- (tsrf_module_shade)(read_mltday)");
    list_write(iunmsg, "line no. =", record);
    list_write(iunmsg, "file = " + unit.name());
    list_write(iunmsg, what);
}

// Reads the file of the selected day (month, day) into `rec`; false after the report.
bool read_day_file(int iunmsg, int iunlog, int sun_unit, int month, int day,
                   const PatchTable& patch, const tsrf_multiday::DayFileOpener& open_day, Shade& sh,
                   Shade::DayRecord& rec) {
    std::string name;
    if (!open_day(month, day, name)) {
        return false;
    }
    list_write(iunlog, "%%% open file = " + name);
    Unit& unit = io().at(sun_unit);
    DatedSeries& s = sh.series;
    std::ranges::fill(sh.packed_work.flat(), 0);
    std::array<bool, hours_of_day> marked{};
    std::vector<int> hours;
    Array<float, 1>& fractions = sh.courses[4];
    skip_header(unit);
    long record = 0;
    for (;;) {
        std::ranges::fill(fractions.flat(), 0.0F);
        KeyedRecord first;
        for (int n = 1; n <= patch.npatch; ++n) {
            RecordLine r(unit, record);
            if (r.line().at_end()) {
                if (n > 1) {
                    list_write(iunmsg, "### end of file : Sun data");
                    list_write(iunmsg, "file = " + unit.name());
                    return false;
                }
                if (hours.empty()) {
                    report_day_fault(iunmsg, unit, record, "the file holds no block");
                    return false;
                }
                io().close(sun_unit);
                const int nblock = static_cast<int>(hours.size());
                if (!allocated([&] {
                        rec.packed = sh.packed_work;
                        rec.date.resize({Extent{1, 6}, Extent{1, nblock}}, 0);
                    })) {
                    list_write(iunmsg, "### error : allocation failed");
                    return false;
                }
                for (int j = 1; j <= nblock; ++j) {
                    const int e[6] = {1, 1, 1, hours[static_cast<std::size_t>(j - 1)], 0, 0};
                    for (int k = 1; k <= 6; ++k) {
                        rec.date(k, j) = e[k - 1];
                    }
                }
                rec.ndate = nblock;
                return true;
            }
            KeyedRecord rec_line;
            read_keyed_record(r.line(), s, rec_line);
            if (!r.line().ok()) {
                report_bad_record(iunmsg, "### read error : Sun data", record, r.line());
                return false;
            }
            if (n == 1) {
                first = rec_line;
            }
            const int m = sh.patch_row.row(rec_line.pid);
            if (m == 0 || !same_date(s, rec_line.date, first.date) || rec_line.bid != first.bid) {
                report_layout_mismatch(iunmsg, mltday_names, record, unit);
                return false;
            }
            fractions(m) = stored_fraction(rec_line.value);
        }
        const int hour = first.date(4);
        if (static_cast<int>(hours.size()) >= sh.shd_maxdate) {
            report_day_fault(iunmsg, unit, record, "more blocks than the file was checked with");
            return false;
        }
        if (hour > hours_of_day) {
            report_day_fault(iunmsg, unit, record, "the hour of the block is above 24");
            return false;
        }
        const int slot = hour % hours_of_day;
        if (marked[static_cast<std::size_t>(slot)]) {
            // Hour 24 is hour 0 of the packing: a day holds one of them.
            report_day_fault(iunmsg, unit, record, "the hour of the block is given before");
            return false;
        }
        marked[static_cast<std::size_t>(slot)] = true;
        tsrf_utl_bitrdt(-1, patch.mpatch, patch.npatch, sh.NBIT, slot + 1, sh.packed_work.view(),
                        fractions.view());
        hours.push_back(hour);
    }
}

} // namespace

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
    if (window[1] < window[0]) {
        // The first load: every selected day file is checked once.
        const bool checked =
            tsrf_multiday::check_day_files(sh.MONTHS, sh.DAYS, sun_unit, open_day, [&] {
                check_data(iunmsg, sun_unit, cal, patch, sh, ierr);
                if (ierr != 0) {
                    return false;
                }
                sh.shd_maxdate = std::max(sh.shd_maxdate, sh.series.nblock);
                return true;
            });
        if (!checked) {
            return fail(iunmsg, "(read_mltday)", ierr);
        }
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
            return read_day_file(iunmsg, iunlog, sun_unit, day.month, day.day, patch, open_day, sh,
                                 sh.shd_dayrec[static_cast<std::size_t>(store - 1)]);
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
        if (!tsrf_multiday::bracket_in_day(cal, time, rec.ndate, time_of, br[side])) {
            mltday_program_error("-1-", "set_shade_mltday");
        }
    }
    const double d = tsrf_multiday::day_weight(cal, time, sh.shd_window[0], sh.shd_window[1]);
    if (!tsrf_multiday::weights_in_range({d, br[0].w, br[1].w})) {
        mltday_program_error("-2-", "set_shade_mltday");
    }
    for (std::size_t side = 0; side < 2; ++side) {
        Shade::DayRecord& rec = sh.shd_dayrec[static_cast<std::size_t>(sh.shd_dayidx[side] - 1)];
        const int j[2] = {br[side].j_lo, br[side].j_hi};
        for (int k = 0; k < 2; ++k) {
            const int item = rec.date(4, j[k]) % hours_of_day + 1;
            tsrf_utl_bitrdt(1, patch.mpatch, patch.npatch, sh.NBIT, item, rec.packed.view(),
                            sh.courses[2 * side + static_cast<std::size_t>(k)].view());
        }
    }
    const auto& v = sh.courses;
    const double w1 = br[0].w;
    const double w2 = br[1].w;
    for (int m = 1; m <= patch.npatch; ++m) {
        sun_frac(m) = (1.0 - d) * ((1.0 - w1) * v[0](m) + w1 * v[1](m)) +
                      d * ((1.0 - w2) * v[2](m) + w2 * v[3](m));
    }
}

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
