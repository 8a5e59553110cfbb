#include "surface/series/tsrf_module_shade.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "run/support/k3d_nml_errmsg0.hpp"

#include <algorithm>
#include <span>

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

// Turns a (first, last, step) selection into a flag table over 1..n; returns the count.
template <std::size_t N> int select_flags(std::array<int, N>& table) {
    const int first = table[0];
    const int last = table[1];
    const int step = table[2] > 1 ? table[2] : 1;
    table.fill(0);
    int count = 0;
    for (int v = first; v <= last; v += step) {
        table[static_cast<std::size_t>(v - 1)] = 1;
        ++count;
    }
    return count;
}

// The day selection of the multi-day mode; true when it is refused (reported).
bool refuse_day_selection(int iunmsg, Shade& sh) {
    auto& m = sh.MONTHS;
    auto& d = sh.DAYS;
    if (m[0] < 1) {
        if (d[0] < 1) {
            return false;
        }
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "days can not be specified");
        return true;
    }
    sh.shd_mltday = 1;
    if (m[1] < 1) {
        m[1] = m[0];
    }
    if (m[1] > 12 || m[1] < m[0]) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months(1:2) =", m[0], m[1]);
        list_write(iunmsg, "it must be >=1 and <=12 and months(1)<=months(2)");
        return true;
    }
    const int months = select_flags(m);
    if (d[1] < 1) {
        d[1] = d[0];
    }
    if (d[0] < 1 || d[1] > 31 || d[1] < d[0]) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "days(1:2) =", d[0], d[1]);
        list_write(iunmsg, "it must be >=1 and <=31 and days(1)<=days(2)");
        return true;
    }
    const int days = months * select_flags(d);
    if (days < 2) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "no. of days =", days);
        list_write(iunmsg, "it must be > 1");
        return true;
    }
    if (sh.series.LDATE[0] != 4 || sh.series.LDATE[1] != 4) {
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
    if (sh.shd_mltday == 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months =", std::span<const int>(sh.MONTHS));
        list_write(iunmsg, "multi-day Sun data are not available in this build");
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

void set_shade(int iunmsg, int /*iunlog: the multi-day mode's*/, int sun_unit, double time,
               Calendar& cal, const PatchTable& patch, Shade& sh, View<double, 1> sun_frac,
               int& ierr) {
    ierr = 0;
    if (sh.shd_mltday != 0) {
        // The group's reader refuses the multi-day mode in this build.
        list_write(unit_stdout, "### program error -1- (tsrf_module_shade)(set_shade)");
        stop_plain();
    }
    set_shade_oneday(iunmsg, sun_unit, time, cal, patch, sh, sun_frac, ierr);
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_shade)", "(set_shade)");
    }
}

} // namespace ut::tsrf_module_shade
