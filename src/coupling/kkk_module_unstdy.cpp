/*
 * Holds the shared machinery of the hourly unsteady mode: reading and checking the UNSTEADY group,
 * checking the time steps, and the steps the hourly drivers combine. A driver turns the time into
 * an hour of the cycle and lets bracket_hour pick the two listed hours around it. It loads each
 * end no slot holds into the slot load_slot names, commits with commit_bracket only after all
 * loads succeed, and interpolates with bracket_weight. inputdata must run first, since later calls
 * read the sorted hours, nhours, cyclehr and width text it stores.
 */
#include "coupling/kkk_module_unstdy.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace ut::kkk_module_unstdy {

namespace {

constexpr const char* trailer = "(kkk_module_unstdy)(unst_chk_deltt)";

// Digits of the hour in the hourly file names: a field of 1 to 6 digits.
constexpr int digits_hr_min = 1;
constexpr int digits_hr_max = 6;

// The value of the width text `digits_hr` (left-adjusted decimal), or `blank` when it holds
// no number.
int digits_of(const std::string& text, int blank) {
    // from_chars stops at the first non-digit, so "3 " gives 3; text that starts with no digit,
    // all spaces for instance, leaves blank.
    int digits = blank;
    const auto first = text.find_first_not_of(' ');
    if (first != std::string::npos) {
        std::from_chars(text.data() + first, text.data() + text.size(), digits);
    }
    return digits;
}

// A remainder this close to 0 or to the divisor counts as a whole multiple.
constexpr double multiple_tolerance = 1e-8;

} // namespace

void unst_chk_deltt(int iunmsg, View<const double, 2> dtpair, const UnstdyData& data, int& ierr) {
    // lunstdy must already be 0 or 1, as inputdata sets it; a negative value stops with code 999.
    if (data.lunstdy < 0) {
        list_write(unit_stdout, "### program error -1- (kkk_module_unstdy)(unst_chk_deltt)");
        stop_code(999);
    }
    if (data.lunstdy == 0) {
        return;
    }

    const double dtmax1 = dtpair(2, 1);
    const double dtmax2 = dtpair(2, 2);
    // Both pairs must step alike in the hourly mode; a NaN counts as different.
    if (!(dtmax2 == dtmax1)) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "dtmax1,dtmax2=", dtmax1, dtmax2);
        list_write(iunmsg, "dtmax2 must be = dtmax1");
        list_write(iunmsg, trailer);
        ierr = 1;
        return;
    }

    // Remainder of the truncated division, with the sign of dtmax1. A whole multiple whose
    // quotient is not exact in binary (3 x 0.1) leaves a remainder just below deltt_ts
    // instead of just above 0; that counts as a whole multiple too, so that such a step is
    // not refused.
    const double rem = std::fmod(dtmax1, data.deltt_ts);
    // Example: dtmax1 = 60 and deltt_ts = 25 give rem = 10, far from both 0 and 25, so the step is
    // refused; dtmax1 = 75 gives rem = 0 and passes.
    const bool whole_multiple =
        rem <= multiple_tolerance || data.deltt_ts - rem <= multiple_tolerance;
    if (!whole_multiple) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "dtmax1,deltt_ts =", dtmax1, data.deltt_ts);
        list_write(iunmsg, "dtmax1 must be = n*deltt_ts (n=1,2,...)");
        list_write(iunmsg, trailer);
        ierr = 1;
    }
}

} // namespace ut::kkk_module_unstdy

namespace ut::kkk_module_unstdy {

namespace {

constexpr const char* input_trailer = "(kkk_module_unstdy)(inputdata)";

// DIR_INPUT is read longer than its limit so that a longer one is refused, not cut.
constexpr std::size_t dir_input_read_length = 4 * dir_input_length;

void data_error(int iunmsg, int& ierr) {
    module_trail(ierr, iunmsg, input_trailer);
}

} // namespace

void inputdata(int iunlog, int iunmsg, int ctl_unit, UnstdyData& data, int& ierr) {
    // The module keeps the width as text; its value is the starting value of DIGITS_HR.
    int digits = digits_of(data.digits_hr, 2);
    // Left at the sentinel when the group holds no LUNSTDY, which is how its absence is found
    // below.
    int lunstdy_key = hours_unset;
    // All mhours + 1 entries are reset: the spare one stays unset unless more than mhours hours
    // are given, which the count below detects.
    for (int i = 1; i <= mhours + 1; ++i) {
        data.hours(i) = hours_unset;
    }
    data.deltt_ts = deltt_ts_unset;
    ierr = 0;

    // Read into a copy so data.dir_input changes only once the checks below pass.
    std::string dir_input = data.dir_input;
    Namelist nml("UNSTEADY");
    nml.item("LUNSTDY", lunstdy_key)
        .item("CHECK_DATA", data.check_data)
        .item("NSIMPL", data.nsimpl)
        .item("DELTT_TS", data.deltt_ts)
        .item("DIR_INPUT", dir_input, dir_input_read_length)
        .item("HOURS", data.hours.flat())
        .item("CYCLEHR", data.cyclehr)
        .item("DIGITS_HR", digits);
    const int status = read_group(nml, ctl_unit, iunlog);
    // A negative read status turns the mode off and returns with ierr = 0.
    if (status < 0) {
        data.lunstdy = 0;
        return;
    }
    // Other nonzero statuses are reported by k3d_nml_errmsg0, which sets ierr.
    k3d_nml_errmsg0(iunmsg, status, "unsteady", ierr);
    if (ierr != 0) {
        return data_error(iunmsg, ierr);
    }

    if (lunstdy_key == hours_unset) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of lunstdy");
        return data_error(iunmsg, ierr);
    }
    // Any positive key turns the mode on: 5 gives lunstdy = 1, 0 or -3 give 0, and the remaining
    // checks run only with the mode on.
    data.lunstdy = lunstdy_key > 0 ? 1 : 0;
    if (data.lunstdy == 0) {
        return;
    }
    if (data.nsimpl < 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "nsimpl =", data.nsimpl);
        list_write(iunmsg, "it must be > 0");
        return data_error(iunmsg, ierr);
    }
    if (data.deltt_ts == deltt_ts_unset) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of deltt_ts");
        return data_error(iunmsg, ierr);
    }
    if (data.deltt_ts <= 0.0) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "deltt_ts = ", data.deltt_ts);
        list_write(iunmsg, "it must be > 0");
        return data_error(iunmsg, ierr);
    }
    if (dir_input.empty()) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of dir_input");
        return data_error(iunmsg, ierr);
    }
    // A longer prefix would be cut and name other hourly files.
    if (dir_input.size() > dir_input_length) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "length of dir_input =", dir_input.size());
        list_write(iunmsg, "it must be <=", dir_input_length);
        return data_error(iunmsg, ierr);
    }
    if (dir_input.back() == '/') {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "last chr. of dir_input = \"/\"");
        list_write(iunmsg, "it must be /= \"/\"");
        return data_error(iunmsg, ierr);
    }
    data.dir_input = dir_input;

    if (data.hours(1) == hours_unset) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of hours");
        return data_error(iunmsg, ierr);
    }
    // Counts the hours up to the first unset entry; entries after a gap are not counted.
    int n = 0;
    while (n < mhours + 1 && data.hours(n + 1) != hours_unset) {
        ++n;
        if (data.hours(n) < 0) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "i,hours(i) =", n, data.hours(n));
            list_write(iunmsg, "hours must be >=0");
            return data_error(iunmsg, ierr);
        }
    }
    // n reaches mhours + 1 only when the spare entry was filled too.
    if (n == mhours + 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "mhours too small");
        return data_error(iunmsg, ierr);
    }
    data.nhours = n;
    // Exchange sort into ascending order that refuses equal values met on the way: [5, 3, 5]
    // becomes [3, 5, 5] at k = 1 and the pair of 5 is refused at k = 2. bracket_hour relies on the
    // ascending order.
    for (int k = 1; k <= n - 1; ++k) {
        for (int j = k + 1; j <= n; ++j) {
            if (data.hours(j) == data.hours(k)) {
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "duplicated hours =", data.hours(k));
                return data_error(iunmsg, ierr);
            }
            if (data.hours(j) < data.hours(k)) {
                std::swap(data.hours(j), data.hours(k));
            }
        }
    }
    // Difference in 64 bits so widely spread hours cannot overflow int. Example: hours 0, 6, 12,
    // 18 with cyclehr 24 give span 18 and pass; hours 2 and 30 give 28 and are refused.
    const long long span = static_cast<long long>(data.hours(n)) - data.hours(1);
    if (data.cyclehr < 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "cyclehr =", data.cyclehr);
        list_write(iunmsg, "it must be > 0");
        return data_error(iunmsg, ierr);
    }
    if (data.cyclehr < span) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "cyclehr =", data.cyclehr);
        list_write(iunmsg, "it must be >= hours(max)-hours(1)");
        return data_error(iunmsg, ierr);
    }
    // The hour field of the hourly file names: a width outside 1..6 would give names that no
    // hour fits or a field wider than the names hold.
    if (digits < digits_hr_min || digits > digits_hr_max) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "digits_hr =", digits);
        list_write(iunmsg, "it must be >= 1 and <= 6");
        return data_error(iunmsg, ierr);
    }
    // Stored back as two-character text, e.g. 3 as "3 ", which hourly_file_name parses again.
    data.digits_hr = std::to_string(digits);
    data.digits_hr.resize(2, ' ');
}

} // namespace ut::kkk_module_unstdy

namespace ut::kkk_module_unstdy {

// Example: time = 90000 s is 25 h, which with cyclehr = 24 gives 1.0; a negative time gives a
// negative hour.
double hour_of_cycle(const UnstdyData& data, double time) {
    constexpr double per_second = 1.0 / 3600.0;
    return std::fmod(time * per_second, static_cast<double>(data.cyclehr));
}

// Returns false while h stays inside the bracket, possibly one cycle away; true when a new bracket
// is set, with nb telling which ends a slot already holds.
bool bracket_hour(const UnstdyData& data, double h, HourBracket& br, NewBracket& nb) {
    const double c = static_cast<double>(data.cyclehr);
    auto& t = br.tbrk;
    if (t[0] <= h && h <= t[1]) {
        return false;
    }
    // Same two hours one cycle on: the times shift by cyclehr while ibrk and islot, and so the
    // slots' data, stay.
    if (t[0] <= h + c && h + c <= t[1]) {
        t = {t[0] - c, t[1] - c};
        return false;
    }
    if (t[0] <= h - c && h - c <= t[1]) {
        t = {t[0] + c, t[1] + c};
        return false;
    }

    const int n = data.nhours;
    int k1 = 0;
    // hours are ascending, so k1 is the last listed hour strictly before h; an h equal to a listed
    // hour makes that hour end 2.
    for (int i = 1; i <= n; ++i) {
        if (static_cast<double>(data.hours(i)) < h) {
            k1 = i;
        }
    }
    int k2 = k1 + 1;
    // Wrap-around with hours 6 and 18 and cyclehr 24: h = 3 gives k1 = 0, so end 1 is hour 18 at
    // time -6 and end 2 hour 6 at 6; h = 20 gives end 1 at 18 and end 2 hour 6 at 30.
    if (k1 >= 1) {
        t[0] = data.hours(k1);
    } else {
        k1 = n;
        t[0] = static_cast<double>(data.hours(n)) - c;
    }
    if (k2 <= n) {
        t[1] = data.hours(k2);
    } else {
        k2 = 1;
        t[1] = static_cast<double>(data.hours(1)) + c;
    }

    nb.k = {k1, k2};
    // An end keeps the slot that holds its hour under the old bracket, 0 when none does.
    for (int e = 0; e < 2; ++e) {
        nb.slot[e] = 0;
        for (int m = 0; m < 2; ++m) {
            if (nb.k[e] == br.ibrk[m]) {
                nb.slot[e] = br.islot[m];
            }
        }
    }
    return true;
}

int load_slot(const NewBracket& nb, int e) {
    const int other = nb.slot[1 - e];
    // Takes the slot the other end does not use, or 1 when the other end holds none: other slot 2
    // gives 1, other 0 gives 1, other 1 gives 2.
    return other == 0 ? 1 : 3 - other;
}

void commit_bracket(const NewBracket& nb, HourBracket& br) {
    // Drivers call this only after every load of the new bracket succeeded, so ibrk and islot name
    // slots that hold those hours.
    br.ibrk = nb.k;
    br.islot = nb.slot;
}

double bracket_weight(const HourBracket& br, double h, WeightForm form) {
    const double t1 = br.tbrk[0];
    const double t2 = br.tbrk[1];
    // Zero width: both ends are one time of the cycle; the later end's data hold alone.
    if (t2 == t1) {
        // Example: hours 0 and 24 with cyclehr 24 at h = 0 put both ends at time 0.
        return 0.0;
    }
    // Both forms give end 1's share, 1 at t1 and 0 at t2, differing only in rounding; e.g. t1 = 6,
    // t2 = 18, h = 9 give 0.75.
    return form == WeightForm::reciprocal ? (t2 - h) * (1.0 / (t2 - t1)) : (t2 - h) / (t2 - t1);
}

void hourly_file_name(int iunmsg, const UnstdyData& data, int hour, std::string_view case_file,
                      std::string& name, int& ierr) {
    constexpr const char* routine = "(kkk_module_unstdy)(hourly_file_name)";
    // Blank 0 makes an empty width text fail the range check below.
    const int digits = digits_of(data.digits_hr, 0);
    if (digits < digits_hr_min || digits > digits_hr_max) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "digits_hr =", digits);
        list_write(iunmsg, "it must be >= 1 and <= 6");
        return module_trail(ierr, iunmsg, routine);
    }
    std::string hour_text = std::to_string(hour);
    // A wider hour would not fit its field: the name would be another hour's, or none.
    if (hour < 0 || hour_text.size() > static_cast<std::size_t>(digits)) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "hour,digits_hr =", hour, digits);
        list_write(iunmsg, "the hour must fit digits_hr");
        return module_trail(ierr, iunmsg, routine);
    }
    // Zero-padded to the width: hour 7 with width 3 becomes 007.
    hour_text.insert(0, static_cast<std::size_t>(digits) - hour_text.size(), '0');

    // Example: dir_input "run/h", width 3, hour 7 and case file "heat.dat" give
    // "run/h007/heat.dat"; trailing blanks of both parts are dropped.
    std::string result = trim_right(data.dir_input);
    result += hour_text;
    result += '/';
    result += trim_right(case_file);
    // A cut name would open another file.
    if (result.size() > dir_input_length) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "length of file name =", result.size());
        list_write(iunmsg, "it must be <=", dir_input_length);
        list_write(iunmsg, result);
        return module_trail(ierr, iunmsg, routine);
    }
    // name changes only on success; after an error it keeps the previous name.
    name = std::move(result);
}

void module_trail(int& ierr, int unit, std::string_view chain) {
    list_write(unit, chain);
    ierr = 1;
}

void hourly_load_failed(int iunmsg, int unit, std::string_view chain, HourBracket& bracket,
                        int& ierr) {
    // Closed only when connected, since the failure may come before or after the open.
    if (io().connected(unit)) {
        io().close(unit);
    }
    // Dropped whole because a slot may already hold part of the failed bracket's data, so no end
    // may be taken as held at the next call.
    bracket = HourBracket{};
    module_trail(ierr, iunmsg, chain);
}

// Opens an existing file formatted and read-only; on failure writes the reason and sets ierr = 1
// without a trail, which callers add.
bool open_hourly_file(int iunmsg, int unit, const std::string& name, int& ierr) {
    std::string why;
    if (io().open(unit, {name, Form::formatted, Status::old, Action::read}, why) !=
        OpenResult::opened) {
        list_write(iunmsg, "### error : cannot open hourly file");
        list_write(iunmsg, name);
        list_write(iunmsg, why);
        ierr = 1;
        return false;
    }
    return true;
}

} // namespace ut::kkk_module_unstdy
