/*
 * Reads the settings of month mode, then builds and opens the month-named files of the surface
 * model's month-file table. inputdata fills a FilNam from group DIR_NAME of the list and, only
 * when that group is present, from group TSRF_MONTHLY of the control file. filnam_set gives each
 * position its unit and name. compose joins the directory parts, the two-digit month and day and a
 * position's name; filnam_open_named checks that name's length and opens it, and
 * filnam_open_monthly does this for positions 2 to 6. Failures are reported on the message unit
 * and end through fail.
 */
#include "surface/driver/files/kkk_module_filnam.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/driver/files/checked_open.hpp"

#include <span>

namespace ut::kkk_module_filnam {

namespace {

// Directory names are read longer than their limit so that a longer one is refused, not cut.
constexpr std::size_t read_length = 4 * name_length;

// Writes the module's trailer followed by the routine's tag and sets ierr to 1; callers return its
// result so the routine stops at the first failure.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(kkk_module_filnam)", routine);
    ierr = 1;
}

// One "/" in the last position of a directory name is dropped.
void drop_trailing_slash(std::string& dir) {
    // Only one slash goes, so "a//" becomes "a/"; the empty check keeps back() defined.
    if (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
}

// Pads with one leading zero below two digits: 3 gives "03", 12 stays "12", 100 stays "100".
std::string two_digits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The name of position n with the directory parts before it.
std::string compose(const FilNam& fn, int n, int month, const int* day) {
    // Each directory part is skipped when empty: BASE "data", MON "m", month 3 and name "sun.txt"
    // give "data/m03/sun.txt", and with BASE empty, "m03/sun.txt". The day part needs both a day
    // and a DAY name.
    std::string name;
    if (!fn.BASE.empty()) {
        name += fn.BASE + "/";
    }
    if (!fn.MON.empty()) {
        name += fn.MON + two_digits(month) + "/";
    }
    if (day != nullptr && !fn.DAY.empty()) {
        name += fn.DAY + two_digits(*day) + "/";
    }
    name += fn.slot_name[static_cast<std::size_t>(n)];
    return reduce_double_slashes(name);
}

} // namespace

void inputdata(int list_unit, int ctl_unit, int iunlog, int iunmsg, FilNam& fn, int& mode,
               int& ierr) {
    // Reset first, so an absent DIR_NAME returns mode 0 and ierr 0 with fn unchanged.
    mode = 0;
    ierr = 0;
    // The group is read into copies, so fn keeps its directory names until all three pass the
    // length check.
    std::string base = fn.BASE;
    std::string mon = fn.MON;
    std::string day = fn.DAY;
    Namelist dir("DIR_NAME");
    dir.item("BASE", base, read_length).item("MON", mon, read_length).item("DAY", day, read_length);
    int status = read_group(dir, list_unit, iunlog);
    // A negative status is taken as an absent group. The run stays in single-file mode, and the
    // control unit is still left rewound, as on success.
    if (status < 0) {
        io().at(ctl_unit).rewind();
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "dir_name", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    const struct {
        const char* key;
        const char* group_key;
        std::string* value;
    } dirs[] = {{"base", "BASE", &base}, {"mon", "MON", &mon}, {"day", "DAY", &day}};
    for (const auto& d : dirs) {
        // The slash is dropped before the length is tested, so a 301-character name ending in "/"
        // passes with 300.
        drop_trailing_slash(*d.value);
        // A longer directory name would be cut and name another directory.
        if (d.value->size() > name_length) {
            write_where(iunmsg, dir.where(), std::string(d.group_key) + " is a name of",
                        static_cast<long long>(d.value->size()), "characters");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, std::string("length of ") + d.key + " =", d.value->size());
            list_write(iunmsg, "it must be <=", name_length);
            return fail(iunmsg, "(inputdata)", ierr);
        }
    }
    fn.BASE = base;
    fn.MON = mon;
    fn.DAY = day;
    // Set before TSRF_MONTHLY is read, so a control file without that group keeps month mode with
    // the defaults MONTHS 1..12 and DATE0 1/1/1 0:00:00.
    mode = 1;
    fn.lmonthly = 1;

    fn.MONTHS = {1, 12};
    fn.DATE0 = {1, 1, 1, 0, 0, 0};
    Namelist monthly("TSRF_MONTHLY");
    monthly.item("MONTHS", std::span<int>(fn.MONTHS)).item("DATE0", std::span<int>(fn.DATE0));
    status = read_group(monthly, ctl_unit, iunlog);
    if (status < 0) {
        io().at(ctl_unit).rewind();
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_monthly", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    const char* rule = nullptr;
    // The range is tested first: {0, 13} fails the range rule, and {5, 3} fails only the order
    // rule.
    if (fn.MONTHS[0] < 1 || fn.MONTHS[1] > 12) {
        rule = "it must be >=1 and <=12";
    } else if (fn.MONTHS[0] > fn.MONTHS[1]) {
        rule = "months(1) must be <= months(2)";
    }
    if (rule != nullptr) {
        write_where(iunmsg, monthly.where(), "MONTHS =", fn.MONTHS[0], fn.MONTHS[1]);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "months =", fn.MONTHS[0], fn.MONTHS[1]);
        list_write(iunmsg, rule);
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The date of time 0 is a date of the calendar in a year of the model's time.
    namespace cal = tsrf_module_calendar;
    const auto& d0 = fn.DATE0;
    if (cal::calendar_check_time_date(
            cal::Calendar{}, cal::IntDateRecord{{d0[0], d0[1], d0[2], d0[3], d0[4], d0[5]}}) != 0) {
        write_where(iunmsg, monthly.where(), "DATE0 =", d0[0], d0[1], d0[2], d0[3], d0[4], d0[5]);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "date0 =", d0[0], d0[1], d0[2], d0[3], d0[4], d0[5]);
        list_write(iunmsg, "it must be a date of the calendar : year 1..999999, month 1..12, "
                           "day of the month, hour 0..24, minute and second 0..60");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // Rewound on success too, so later readers of the control file start from its top.
    io().at(ctl_unit).rewind();
}

void filnam_set(FilNam& fn, int n, int unit, std::string_view name) {
    fn.slot_unit[static_cast<std::size_t>(n)] = unit;
    // The name is cut to 300 characters before trailing blanks are dropped.
    fn.slot_name[static_cast<std::size_t>(n)] =
        trim_right(name.substr(0, std::min(name.size(), name_length)));
}

std::string filnam_month_name(const FilNam& fn, int n,
                              const tsrf_module_calendar::IntDateRecord& d) {
    // No day pointer is passed, so DAY is left out even when it is set.
    return compose(fn, n, d(2), nullptr);
}

std::string filnam_day_name(const FilNam& fn, int n, const tsrf_module_calendar::IntDateRecord& d) {
    const int day = d(3);
    return compose(fn, n, d(2), &day);
}

std::string reduce_double_slashes(std::string name) {
    // One pass: after a reduction the scan goes on behind the slash that stayed.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '/' && name[i + 1] == '/') {
            name.erase(i, 1);
        }
    }
    return name;
}

bool filnam_open_named(int iunmsg, const FilNam& fn, int n, int month, int day, bool input,
                       std::string& name) {
    tsrf_module_calendar::IntDateRecord d{};
    d(2) = month;
    d(3) = day;
    // A positive day selects the day name; day 0 or below gives the month name.
    name = day > 0 ? filnam_day_name(fn, n, d) : filnam_month_name(fn, n, d);
    std::string why;
    // compose can exceed 300 characters, so the name is checked before any open.
    if (!file_name_fits(name, name_length, why)) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "file = " + name);
        list_write(iunmsg, why);
        return false;
    }
    // Inputs are opened status old, read only. Outputs are opened status unknown for read and
    // write, so a missing output is created.
    const OpenSpec spec{name, Form::formatted, input ? Status::old : Status::unknown,
                        input ? Action::read : Action::readwrite};
    return open_checked(iunmsg, fn.slot_unit[static_cast<std::size_t>(n)], spec);
}

void filnam_open_monthly(int iunmsg, const FilNam& fn, int& ierr) {
    ierr = 0;
    // Positions 2 to 6 (SurfProp to RmHeat) are opened as inputs of month MONTHS(1). The loop
    // stops at the first failure, and files opened before it stay open.
    for (int n = slot_srfprp; n <= slot_rmheat; ++n) {
        std::string name;
        if (!filnam_open_named(iunmsg, fn, n, fn.MONTHS[0], 0, true, name)) {
            return fail(iunmsg, "(filnam_open_monthly)", ierr);
        }
    }
}

void filnam_set_flag(FilNam& fn, int month) {
    // Only records the month; nothing is opened or read here.
    fn.month_loaded = month;
}

} // namespace ut::kkk_module_filnam
