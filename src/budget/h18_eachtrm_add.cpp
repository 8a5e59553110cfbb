#include "budget/h18_eachtrm_add.hpp"

// With the budget on, the additions into the accumulators are made by the accumulation
// kernels of the term budget, which are not in place yet: these entry points then change
// nothing, and h18_out_eachtrm writes no budget file.

namespace ut::h18_module_eachtrm {

void h18_eachtrm_add_adv(TermBudget& tb, int, int, int, int, int, int, int, int, int, int, int,
                         View<const double, 4>, View<const double, 4>, View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_difv(TermBudget& tb, int, int, int, int, int, int, int, View<const double, 4>,
                          View<const double, 3>, View<const double, 4>, View<const double, 4>,
                          View<const double, 3>, View<const double, 4>, View<const double, 4>,
                          View<const double, 3>, View<const double, 4>, View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_vsrc1(TermBudget& tb, int, int, int, int, int, int, View<const double, 2>,
                           View<const double, 2>, View<const double, 2>, View<const double, 4>,
                           View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_vsrc2(TermBudget& tb, int, int, int, int, int, int, int,
                           View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_sdif(TermBudget& tb, int, int, int, int, int, int, int, int,
                          View<const double, 4>, View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_sflx(TermBudget& tb, int, int, int, int, int, int, int,
                          View<const double, 3>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_sflx2(TermBudget& tb, int, int, int, int, int, int, int, int,
                           View<const double, 4>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

void h18_eachtrm_add_ssrc(TermBudget& tb, int, int, int, int, int, int, int,
                          View<const double, 3>) {
    if (!tb.eachtrm_on) {
        return;
    }
}

} // namespace ut::h18_module_eachtrm
