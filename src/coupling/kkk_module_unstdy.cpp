#include "coupling/kkk_module_unstdy.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "run/support/k3d_nml_errmsg0.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace ut::kkk_module_unstdy {

namespace {

constexpr const char* trailer = "(kkk_module_unstdy)(unst_chk_deltt)";

// A remainder this close to 0 or to the divisor counts as a whole multiple.
constexpr double multiple_tolerance = 1e-8;

} // namespace

void unst_chk_deltt(int iunmsg, View<const double, 2> dtpair, const UnstdyData& data, int& ierr) {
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

// Digits of the hour in the hourly file names: a field of 1 to 6 digits.
constexpr int digits_hr_min = 1;
constexpr int digits_hr_max = 6;

void data_error(int iunmsg, int& ierr) {
    list_write(iunmsg, input_trailer);
    ierr = 1;
}

} // namespace

void inputdata(int iunlog, int iunmsg, int ctl_unit, UnstdyData& data, int& ierr) {
    // The module keeps the width as text; its value is the starting value of DIGITS_HR.
    int digits = 2;
    {
        const std::string& text = data.digits_hr;
        const auto first = text.find_first_not_of(' ');
        if (first != std::string::npos) {
            std::from_chars(text.data() + first, text.data() + text.size(), digits);
        }
    }
    int lunstdy_key = hours_unset;
    for (int i = 1; i <= mhours + 1; ++i) {
        data.hours(i) = hours_unset;
    }
    data.deltt_ts = deltt_ts_unset;
    ierr = 0;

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
    if (status < 0) {
        data.lunstdy = 0;
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "unsteady", ierr);
    if (ierr != 0) {
        return data_error(iunmsg, ierr);
    }

    if (lunstdy_key == hours_unset) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lack of lunstdy");
        return data_error(iunmsg, ierr);
    }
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
    if (n == mhours + 1) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "mhours too small");
        return data_error(iunmsg, ierr);
    }
    data.nhours = n;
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
    data.bracket_switch = data.cyclehr == span ? 2 : 1;
    // The hour field of the hourly file names: a width outside 1..6 would give names that no
    // hour fits or a field wider than the names hold.
    if (digits < digits_hr_min || digits > digits_hr_max) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "digits_hr =", digits);
        list_write(iunmsg, "it must be >= 1 and <= 6");
        return data_error(iunmsg, ierr);
    }
    data.digits_hr = std::to_string(digits);
    data.digits_hr.resize(2, ' ');
}

} // namespace ut::kkk_module_unstdy
