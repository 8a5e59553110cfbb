#include "budget/h18_out_eachtrm.hpp"

namespace ut {

void h18_out_eachtrm(h18_module_eachtrm::TermBudget& tb, int, int, int, int, int, int, int,
                     int iter, double time, double dt, bool lstop, View<const int, 3>,
                     View<const double, 2>, View<const double, 2>, View<const double, 2>,
                     int& ierr) {
    ierr = 0;
    const int flag = h18_module_eachtrm::h18_eachtrm_chktime(tb, iter, time, dt);
    if (flag == -999) {
        return;
    }
    if (!lstop && flag != 1) {
        return;
    }
    // An output is due (or this is the last step). Averaging, writing the budget files and
    // clearing belong to the budget-file writers, which are not in place yet: the
    // accumulators are left as they are.
}

} // namespace ut
