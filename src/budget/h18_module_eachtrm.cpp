/*
 * Reads group EACHTRM, keeps the term accumulators and decides at each step whether a budget
 * output falls due. The set-up reads the group once and only when it is present and valid switches
 * the budget on and allocates the nine accumulators over the extended grid. The output-time test
 * counts samples and then runs either the time schedule or the step schedule, chosen by TYPE. Both
 * schedules share eachtrm_next, eachtrm_intrvl and eachtrm_aligned, and each aligns its grid of
 * output points once, on its first test. The reset with a nonzero mode divides the sums by the
 * sample count, and mode 0 clears them.
 */
#include "budget/h18_module_eachtrm.hpp"

#include "canopy/core/jmk_nml_errmsg0.hpp"
#include "common/block_extents.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace ut::h18_module_eachtrm {

namespace {

// The extended box of the process with trailing component dimensions 1..n.
template <std::size_t N>
std::array<Extent, 3 + N> accumulator_box(const std::array<Extent, 3>& cells,
                                          const std::array<int, N>& components) {
    // The first three extents are the cells and the rest run 1..n: {3, 2, 5} gives cells x 1..3 x
    // 1..2 x 1..5.
    std::array<Extent, 3 + N> box{};
    std::copy(cells.begin(), cells.end(), box.begin());
    for (std::size_t n = 0; n < N; ++n) {
        box[3 + n] = Extent{1, components[n]};
    }
    return box;
}

// Multiplies every element by w in single precision, as the accumulators are held.
template <typename... Arrays> void scale_all(float w, Arrays&... arrays) {
    const auto scale = [w](auto& a) {
        for (float& v : a.flat()) {
            // The product is formed in float, so averaging loses no more precision than the stored
            // sums already have.
            v = v * w;
        }
    };
    (scale(arrays), ...);
}

void clear_all(TermBudget& tb) {
    // These two are cleared to a tiny nonzero value, not zero, so a reciprocal taken of a cell
    // that got no sample stays finite.
    tb.eachtrm_ssrc1.fill(cleared_coefficient);
    tb.eachtrm_ssrc2.fill(cleared_coefficient);
    tb.eachtrm_adv.fill(0.0f);
    tb.eachtrm_difv.fill(0.0f);
    tb.eachtrm_sdif1.fill(0.0f);
    tb.eachtrm_sdif2.fill(0.0f);
    tb.eachtrm_vsrc.fill(0.0f);
    tb.eachtrm_sflx.fill(0.0f);
    tb.eachtrm_sflx2.fill(0.0f);
}

// Nearest whole number, halves away from zero, held wide: a far START or END (a step
// number beyond the integer range, meant as "never") cannot overflow the schedule's
// arithmetic.
long long nearest_step(double x) {
    // Kept below the long long maximum (about 9.2e18), so the cast is defined and later sums such
    // as s + e cannot overflow.
    constexpr double limit = 4.0e18;
    const double r = std::round(x);
    if (std::isnan(r)) {
        return 0;
    }
    return static_cast<long long>(std::clamp(r, -limit, limit));
}

int time_schedule(TermBudget& tb, double time, double dt) {
    // A point counts as reached within a tenth of a step: with next = 10 and dt = 1, time 9.95
    // already outputs.
    const double tol = 0.1 * dt;
    if (time > tb.eachtrm_end + tol) {
        return -1;
    }
    if (!tb.eachtrm_aligned) {
        // Continue on the grid START + k * INTERVAL from the first point not passed yet.
        tb.eachtrm_intrvl = std::max(0.0, tb.eachtrm_intrvl);
        if (tb.eachtrm_intrvl > 0.0 && time > tb.eachtrm_next) {
            // Whole intervals passed, counted in a real so that a tiny interval cannot
            // overflow the count.
            const double n = std::trunc((time - tb.eachtrm_next) / tb.eachtrm_intrvl);
            tb.eachtrm_next = tb.eachtrm_next + n * tb.eachtrm_intrvl;
            if (time > tb.eachtrm_next) {
                tb.eachtrm_next = tb.eachtrm_next + tb.eachtrm_intrvl;
            }
        }
        tb.eachtrm_aligned = true;
    }
    if (tb.eachtrm_next - tol > time) {
        return -1;
    }
    tb.eachtrm_next = tb.eachtrm_next + tb.eachtrm_intrvl;
    return 1;
}

int step_schedule(TermBudget& tb, int iter) {
    const long long it = iter;
    if (it > nearest_step(tb.eachtrm_end)) {
        return -1;
    }
    if (!tb.eachtrm_aligned) {
        // The first of s, s + e, s + 2e, ... that is not below the current step.
        long long s = nearest_step(tb.eachtrm_next);
        // An interval of at least 1 keeps the modulo below from dividing by zero.
        const long long e = nearest_step(std::max(1.0, tb.eachtrm_intrvl));
        if (it > s) {
            const long long gap = it - s;
            // With s = 5, e = 4 and step 11: gap 6 gives s = 9, which is below 11, so s becomes
            // 13.
            s = s + gap - gap % e;
            if (it > s) {
                s = s + e;
            }
        }
        // Stored back as whole steps, so every later comparison and advance stays on integers.
        tb.eachtrm_next = static_cast<double>(s);
        tb.eachtrm_intrvl = static_cast<double>(e);
        tb.eachtrm_aligned = true;
    }
    if (it < nearest_step(tb.eachtrm_next)) {
        return -1;
    }
    tb.eachtrm_next = tb.eachtrm_next + tb.eachtrm_intrvl;
    return 1;
}

} // namespace

void h18_eachtrm_cnstrctr(int control_unit, const LogUnits& log, BlockExtents blk, TermBudget& tb,
                          int& ierr) {
    ierr = 0;
    // The accumulators must not be allocated twice, so a second set-up stops the program.
    if (tb.eachtrm_built) {
        list_write(unit_stdout, "### program error -1- ", "(h18_module_eachtrm)",
                   "(h18_eachtrm_cnstrctr)");
        stop_code(999);
    }
    tb.eachtrm_built = true;

    Namelist nml("EACHTRM");
    nml.item("START", tb.start)
        .item("END", tb.end)
        .item("INTERVAL", tb.interval)
        .item("TYPE", tb.type)
        .item("VELOUT", tb.velout)
        .item("TMPOUT", tb.tmpout)
        .item("SPHOUT", tb.sphout);
    const int status = read_group(nml, control_unit, log.iunlog);
    if (status < 0) {
        // eachtrm_on stays false, so the output-time test returns -999 and the entry points do
        // nothing.
        return; // no group: the budget stays off
    }
    jmk_nml_errmsg0(log.iunmsg, status, "eachtrm", ierr);
    if (ierr != 0) {
        list_write(log.iunmsg, "(h18_module_eachtrm)", "(h18_eachtrm_cnstrctr)");
        ierr = 1;
        return;
    }

    tb.where = nml.where();
    // Only these copies move as the schedule runs, and START, END and INTERVAL stay as read.
    tb.eachtrm_next = tb.start;
    tb.eachtrm_end = tb.end;
    tb.eachtrm_intrvl = tb.interval;
    tb.eachtrm_type = tb.type;
    tb.eachtrm_on = true;

    const auto cells = blk.extended_box();
    try {
        tb.eachtrm_ssrc1.resize(cells, cleared_coefficient);
        tb.eachtrm_ssrc2.resize(cells, cleared_coefficient);
        tb.eachtrm_adv.resize(accumulator_box<3>(cells, {3, 2, 5}), 0.0f);
        tb.eachtrm_difv.resize(accumulator_box<2>(cells, {3, 3}), 0.0f);
        tb.eachtrm_sdif1.resize(accumulator_box<1>(cells, {3}), 0.0f);
        tb.eachtrm_sdif2.resize(accumulator_box<1>(cells, {3}), 0.0f);
        tb.eachtrm_vsrc.resize(accumulator_box<2>(cells, {3, 5}), 0.0f);
        tb.eachtrm_sflx.resize(accumulator_box<1>(cells, {3}), 0.0f);
        tb.eachtrm_sflx2.resize(accumulator_box<1>(cells, {3}), 0.0f);
    } catch (const std::bad_alloc&) {
        list_write(log.iunmsg, "### error : allocation failed");
        list_write(log.iunmsg, "(h18_module_eachtrm)", "(h18_eachtrm_cnstrctr)");
        ierr = 1;
        return;
    } catch (const std::length_error&) {
        list_write(log.iunmsg, "### error : allocation failed");
        list_write(log.iunmsg, "(h18_module_eachtrm)", "(h18_eachtrm_cnstrctr)");
        ierr = 1;
        return;
    }
}

void h18_eachtrm_reset(TermBudget& tb, int mode) {
    if (mode == 0) {
        tb.eachtrm_nsmpl = 0;
        clear_all(tb);
        return;
    }
    // With no samples w is 1 and the sums are left as they are; with 4 samples each one is
    // multiplied by 0.25.
    const float w = 1.0f / static_cast<float>(std::max(tb.eachtrm_nsmpl, 1));
    scale_all(w, tb.eachtrm_ssrc1, tb.eachtrm_ssrc2, tb.eachtrm_adv, tb.eachtrm_difv,
              tb.eachtrm_sdif1, tb.eachtrm_sdif2, tb.eachtrm_vsrc, tb.eachtrm_sflx,
              tb.eachtrm_sflx2);
}

int h18_eachtrm_chktime(TermBudget& tb, int iter, double time, double dt) {
    if (!tb.eachtrm_on) {
        return -999;
    }
    // Several tests within one step count as one sample.
    if (iter != tb.eachtrm_itlast) {
        // eachtrm_itlast starts far below any step, so the first test always counts.
        tb.eachtrm_nsmpl = tb.eachtrm_nsmpl + 1;
    }
    tb.eachtrm_itlast = iter;
    // Both schedules return -1 once END is passed, by more than the tolerance in time or by a
    // whole step.
    if (tb.eachtrm_type >= 1) {
        return time_schedule(tb, time, dt);
    }
    return step_schedule(tb, iter);
}

} // namespace ut::h18_module_eachtrm
