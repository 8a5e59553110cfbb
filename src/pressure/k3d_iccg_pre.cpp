// The factor of the pressure solver: the symmetric scaling of the matrix and the inverse
// pivots of the modified incomplete factor, formed over the fluid rows in the groups of the
// natural-order forward sweep (see k3d_iccg.hpp).
#include "pressure/k3d_iccg.hpp"

#include "common/listout.hpp"
#include "parallel/k3d_dsr.hpp"
#include "pressure/iccg_natural.hpp"
#include "pressure/iccg_rows.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

using iccg::advance_lines;
using iccg::plane_pointers;
using iccg::PlanePointers;
using iccg::row_pointer;
using iccg::with_lines;

// The inverse pivot of fluid row r of the modified incomplete factor from the inverse pivots
// of its lower neighbours; false when the pivot is not positive.
struct PivotRow {
    PlanePointers<double> a;
    int s2, s3, s4, s5;
    double alpha, d0;

    // U(q): the links that row q stores at its upper neighbours.
    [[gnu::always_inline]] double upper_links(int q) const {
        return a.p2[q + s2] + a.p3[q + s3] + a.p4[q + s4] + a.p5[q + s5];
    }
    // The pivot D of row r.
    [[gnu::always_inline]] double pivot(int r) const {
        const int q2 = r - s2, q3 = r - s3, q4 = r - s4, q5 = r - s5;
        const double t2 = a.p2[r] * a.p1[q2] * (a.p2[r] + alpha * (upper_links(q2) - a.p2[r]));
        const double t3 = a.p3[r] * a.p1[q3] * (a.p3[r] + alpha * (upper_links(q3) - a.p3[r]));
        const double t4 = a.p4[r] * a.p1[q4] * (a.p4[r] + alpha * (upper_links(q4) - a.p4[r]));
        const double t5 = a.p5[r] * a.p1[q5] * (a.p5[r] + alpha * (upper_links(q5) - a.p5[r]));
        return d0 - (t2 + t3 + t4 + t5);
    }
    [[gnu::always_inline]] bool operator()(int r) const {
        const double d = pivot(r);
        a.p1[r] = 1.0 / d;
        // Written so that a pivot that is not a number (a fluid cell with a zero diagonal)
        // fails the test too instead of spreading through the solution, wherever it stands.
        return d > 0.0;
    }
};

// The pivots of one sweep group of `Lines` runs: a pivot reads the inverse pivots of the
// same lower neighbours as the forward sweep reads its values, so the runs advance together
// in the sweep's schedule (see forward_group) and every pivot is formed from final values.
template <int Lines> bool pivot_group(const PivotRow& pivot_row, const IccgWork& work, int g) {
    const IccgWork::SweepGroups& groups = work.groups;
    const int* const group = groups.runs.data() + groups.first[static_cast<std::size_t>(g)];
    const int len = work.run_length[static_cast<std::size_t>(group[0])];
    int base[Lines]; // row of run h in step t: base[h] + t
    for (int h = 0; h < Lines; ++h) {
        const int first = work.fluid_rows[static_cast<std::size_t>(
            work.run_first[static_cast<std::size_t>(group[h])])];
        base[h] = first - h * groups.skew;
    }
    bool positive = true;
    advance_lines<Lines>(
        len, groups.skew, [&](int h, int t) __attribute__((always_inline)) {
            positive = pivot_row(base[h] + t) && positive;
        });
    return positive;
}

// The cell whose pivot is not positive: the first fluid row, in ascending order, whose own
// diagonal is not positive (or not a number), else the first such row of all. A broken
// diagonal spoils the scaled links of its row and through them pivots of rows below it, so
// the cell that caused the failure is named; otherwise the lower neighbours of the first
// failing row have positive pivots, and its pivot formed again is the one the factor met.
struct FailedPivot {
    int i = 0, j = 0, k = 0;
    double pivot = 0.0;
};

FailedPivot first_failed_pivot(const PivotRow& pivot_row, const double* scale, const IccgWork& work,
                               const SolverBox& b) {
    int failed = 0;
    for (const bool own_diagonal : {true, false}) {
        for (const int r : work.fluid_rows) {
            if (!(pivot_row.pivot(r) > 0.0) && (!own_diagonal || !std::isfinite(scale[r]))) {
                failed = r;
                break;
            }
        }
        if (failed != 0) {
            break;
        }
    }
    FailedPivot f;
    if (failed != 0) {
        const int offset = failed - 1; // (i-1) + s3 (j-1) + s4 (k-1), 0 <= i-1 < mx
        f.k = offset / b.s4 + 1;
        f.j = (offset % b.s4) / b.s3 + 1;
        f.i = offset % b.s3 + 1;
        f.pivot = pivot_row.pivot(failed);
    }
    return f;
}

} // namespace

// The fluid rows and their runs and groups come from `work`, which holds those of the same
// lists in ascending order.
void k3d_iccg_pre(int mx, int my, int mz, View<double, 4> aprs, View<double, 3> dscl,
                  View<const int, 2> /*lhypln*/, View<const int, 1> /*icelhp*/, double gsfcg,
                  IccgWork& work, const ProcessData& pd, const k3d_module_dc1::CellLists& dc1,
                  const IccgPreLog& log, int& ierr) {
    ierr = 0;
    const SolverBox b = SolverBox::make(mx, my, mz);
    const int n = b.n;
    const int m = b.m;
    const View<double, 1> dscl_rows = as_rows(dscl, b);
    const PlanePointers<double> a = plane_pointers(as_rows(aprs, b), n, m);
    double* const d = row_pointer(dscl_rows, n, m);

    // Symmetric scaling to a unit diagonal; the rows past the span take 0. A unit diagonal
    // (every row outside the interior) keeps the scale 1.0, which is 1/sqrt(1.0).
    std::fill(d + 1 - m, d + 1, 0.0);
    std::fill(d + n + 1, d + n + m + 1, 0.0);
    for (int r = 1; r <= n; ++r) {
        const double diagonal = a.p1[r];
        d[r] = diagonal == 1.0 ? 1.0 : 1.0 / std::sqrt(diagonal);
    }
    k3d_dsr_halo(n, m, 1, as_halo_vector(dscl_rows), pd, dc1);
    // Rows past the span whose scale stayed 0 lose their links.
    double* const links[4] = {a.p2, a.p3, a.p4, a.p5};
    const int strides[4] = {b.s2, b.s3, b.s4, b.s5};
    for (int l = 0; l < 4; ++l) {
        double* const ap = links[l];
        const int sp = strides[l];
        for (int r = 1; r <= n + m; ++r) {
            ap[r] = ap[r] * d[r] * d[r - sp];
        }
    }

    // Inverse pivots of the modified incomplete factor; every row that is not a fluid cell
    // keeps 0, so its links add nothing to the pivots of its neighbours. The runs of fluid
    // rows are ascending: the rows before, between and after them are cleared.
    int cleared = 1 - m;
    for (std::size_t run = 0; run < work.run_first.size(); ++run) {
        const int first = work.fluid_rows[static_cast<std::size_t>(work.run_first[run])];
        std::fill(a.p1 + cleared, a.p1 + first, 0.0);
        cleared = first + work.run_length[run];
    }
    std::fill(a.p1 + cleared, a.p1 + n + m + 1, 0.0);
    const double alpha = std::min(std::max(gsfcg, 0.0), 1.0);
    const double d0 = std::max(1.0, gsfcg);
    // A pivot's lower neighbours lie on earlier hyperplanes and on lower rows alike, so the
    // ascending rows give the pivots of the hyperplane order; the runs of a group advance
    // together as in the forward sweep over the groups of neighbouring runs (a pivot reads
    // the periodic-y link's neighbour too). Every fluid row is written, so a second factor
    // replaces the first whole.
    const auto factor = [&](double weight) {
        const PivotRow pivot_row{a, b.s2, b.s3, b.s4, b.s5, weight, d0};
        bool all_positive = true;
        for (int g = 0; g < static_cast<int>(work.groups.first.size()); ++g) {
            with_lines(work.groups.count[static_cast<std::size_t>(g)], [&](auto lines) {
                all_positive =
                    pivot_group<decltype(lines)::value>(pivot_row, work, g) && all_positive;
            });
        }
        return all_positive;
    };
    if (factor(alpha)) {
        return;
    }
    // Lumping the dropped entries can take a pivot to zero or below where the links of
    // neighbouring rows differ much (after the scaling to a unit diagonal, rows then lose
    // their diagonal dominance). The plain factor (no lumping) keeps its pivots positive on
    // such a matrix (links <= 0, each diagonal at least the sum of its links' magnitudes,
    // every group of fluid cells tied to a fixed correction); it serves this step, and the
    // run log hears of it once per run.
    if (alpha > 0.0) {
        const FailedPivot modified =
            first_failed_pivot(PivotRow{a, b.s2, b.s3, b.s4, b.s5, alpha, d0}, d, work, b);
        if (!work.plain_factor_reported) {
            list_write(log.iunmsg,
                       "%%% warning : pivot <= 0 of the modified incomplete factor (k3d_iccg_pre);"
                       " the plain factor is used where this occurs, first at iter,i,j,k,pivot=",
                       log.iter, modified.i, modified.j, modified.k, modified.pivot);
            work.plain_factor_reported = true;
        }
        if (factor(0.0)) {
            return;
        }
    }
    // Even the plain factor fails (a pocket of fluid cells that no face ties to a pressure, a
    // value that is not a number): the run ends here instead of solving with it.
    const FailedPivot plain =
        first_failed_pivot(PivotRow{a, b.s2, b.s3, b.s4, b.s5, 0.0, d0}, d, work, b);
    list_write(log.iunmsg, "### error : pivot <= 0 of the incomplete factor (k3d_iccg_pre)");
    list_write(log.iunmsg, "iter,i,j,k,pivot=", log.iter, plain.i, plain.j, plain.k, plain.pivot);
    list_write(log.iunmsg, "(k3d_iccg_pre)");
    ierr = 1;
}

} // namespace ut
