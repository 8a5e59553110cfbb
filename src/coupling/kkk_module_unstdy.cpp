#include "coupling/kkk_module_unstdy.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"

#include <cmath>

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
