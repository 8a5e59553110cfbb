// The entry of the pressure solver, which every solve goes through: the set-up of the work
// storage (IccgWork::create), the factor (k3d_iccg_pre), the interface checks of k3d_iccg, the
// choice of the rows that the loops visit and of the link planes they read, and the
// conjugate-gradient iteration, which takes the natural order (iccg_natural.hpp) or, where
// the box and the processor allow, the skewed blocks (iccg_skewed.hpp) for the sweeps of the
// preconditioner.
#include "pressure/k3d_iccg.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/k3d_dsr.hpp"
#include "pressure/iccg_natural.hpp"
#include "pressure/iccg_rows.hpp"
#include "pressure/iccg_skewed.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace ut {

namespace {

[[noreturn]] void stop_with_line(const char* line) {
    list_write(unit_stdout, line);
    stop_code(999);
}

// Values received from other processes enter only the products: their rows are cleared in
// both vectors afterwards.
void clear_received_rows(int nrcv, View<const int, 1> lstrcv, double* u, double* v) {
    for (int l = 1; l <= nrcv; ++l) {
        const int row = lstrcv(l);
        u[row] = 0.0;
        v[row] = 0.0;
    }
}

// The rows that the vector loops of one solve visit.
//
// Today's loops run over the whole span 1..n. A ghost row g of the span (not an interior
// cell) that no nonzero link touches (neither its own links nor those that its upper
// neighbours store for it) and whose right-hand side is zero keeps +0.0 in x, p and q all
// through the solve: they start at +0.0, (A p)(g) is +0.0 plus zero terms, which is +0.0, and
// the updates add zeros to +0.0. Its residual is a zero. Such a row adds +0.0 to the sums of
// squares (which stay +0.0 or positive, so the sum is unchanged), nothing to the maximum
// norm, and +0.0 to the (q, p) sum, which by the argument above product_row is then unchanged
// unless the result is zero, where the solve only tests sigma = 0. It is not a fluid cell,
// so the sweeps do not write it; what they read of it is the +0.0 it holds either way. So
// the loops leave such rows out, and every value of the rows they visit is today's. The
// product also reads the rows next to the visited ones: their values are the same in both.
void select_rows(IccgWork& w, int n, const Strides& s, const PlanePointers<const double>& a,
                 const double* b) {
    std::vector<int>& act = w.active;
    act.clear();
    w.ghosts_idle = false;
    // The interior lines come from the box that the work storage was made for.
    const bool lines_fit = !w.cell_lines.empty() && w.cell_lines.back() <= n;
    if (!w.loops.cell_rows || !lines_fit) {
        act.push_back(1);
        act.push_back(n);
        return;
    }
    const auto add = [&](int first, int last) {
        if (!act.empty() && act.back() == first - 1) {
            act.back() = last;
        } else {
            act.push_back(first);
            act.push_back(last);
        }
    };
    const auto takes_part = [&](int g) {
        return b[g] != 0.0 || a.p2[g] != 0.0 || a.p2[g + s.s2] != 0.0 || a.p3[g] != 0.0 ||
               a.p3[g + s.s3] != 0.0 || a.p4[g] != 0.0 || a.p4[g + s.s4] != 0.0 || a.p5[g] != 0.0 ||
               a.p5[g + s.s5] != 0.0;
    };
    bool ghost_taken = false;
    int next = 1;
    for (std::size_t k = 0; k + 1 < w.cell_lines.size(); k += 2) {
        const int first = w.cell_lines[k];
        const int last = w.cell_lines[k + 1];
        for (int g = next; g < first; ++g) {
            if (takes_part(g)) {
                add(g, g);
                ghost_taken = true;
            }
        }
        add(first, last);
        next = last + 1;
    }
    for (int g = next; g <= n; ++g) {
        if (takes_part(g)) {
            add(g, g);
            ghost_taken = true;
        }
    }
    w.ghosts_idle = !ghost_taken;
}

// The link planes that hold a nonzero anywhere on the rows that the loops read (1 .. n+m).
unsigned planes_in_use(const IccgWork& w, int n, int m, const PlanePointers<const double>& a) {
    if (!w.loops.skip_zero_planes) {
        return all_planes;
    }
    const double* const planes[4] = {a.p2, a.p3, a.p4, a.p5};
    unsigned mask = 0u;
    for (int p = 0; p < 4; ++p) {
        const double* const ap = planes[p];
        for (int r = 1; r <= n + m; ++r) {
            if (ap[r] != 0.0) {
                mask |= 1u << p;
                break;
            }
        }
    }
    return mask;
}

// Calls f(std::integral_constant<unsigned, mask>{}) for a mask of the planes 2..5.
template <typename F> decltype(auto) with_planes(unsigned mask, F&& f) {
    using std::integral_constant;
    switch (mask) {
    case 0:
        return f(integral_constant<unsigned, 0>{});
    case 1:
        return f(integral_constant<unsigned, 1>{});
    case 2:
        return f(integral_constant<unsigned, 2>{});
    case 3:
        return f(integral_constant<unsigned, 3>{});
    case 4:
        return f(integral_constant<unsigned, 4>{});
    case 5:
        return f(integral_constant<unsigned, 5>{});
    case 6:
        return f(integral_constant<unsigned, 6>{});
    case 7:
        return f(integral_constant<unsigned, 7>{});
    case 8:
        return f(integral_constant<unsigned, 8>{});
    case 9:
        return f(integral_constant<unsigned, 9>{});
    case 10:
        return f(integral_constant<unsigned, 10>{});
    case 11:
        return f(integral_constant<unsigned, 11>{});
    case 12:
        return f(integral_constant<unsigned, 12>{});
    case 13:
        return f(integral_constant<unsigned, 13>{});
    case 14:
        return f(integral_constant<unsigned, 14>{});
    default:
        return f(integral_constant<unsigned, all_planes>{});
    }
}

// Runs of fluid rows that the sweeps may advance together: runs g < h of one group, offset
// d = first(h) - first(g), length len each, the run h trailing the run g by e = (h - g) skew
// rows (see forward_group). In the forward sweep the row of column t of run h reads the rows
// first(h) + t - s for every stride s; one of them in run g is the row of column
// t' = t + d - s, which run g writes in step t' + (g's lag), and it is final when read
// exactly when t' <= t + e (in the same step the run g comes first). In the backward sweep
// the row of column t of run g reads first(g) + t + s, the column t' = t + s - d of run h,
// final exactly when t' >= t - e. Both hold for every t exactly when d - s <= e or
// d - s >= len, for every stride. The runs of a group follow one another in the list, so no
// fluid row lies between them.
bool may_advance_together(int first_g, int first_h, int len, int trail, const SolverBox& b) {
    const int d = first_h - first_g;
    for (const int s : {b.s2, b.s3, b.s4, b.s5}) {
        if (!(d - s <= trail || d - s >= len)) {
            return false;
        }
    }
    return true;
}

// Lines of the sweeps advanced together, and the rows by which each trails the one before,
// by the size of the box. The sweeps are chains of dependent operations along i; lines that
// trail one another run as independent chains (a line reads the row of the line before one
// or more steps after it was written), lines side by side overlap only in part. Measured
// (M cell-iterations/s, paired runs on a shared machine): a cavity of 128 x 1 x 128 cells
// (about 49 000 rows) gains with four lines two rows apart over two side by side
// (179 / 144 / 143 against 147 / 138 / 139); a 64^3 box (about 282 000 rows) loses with
// four lines (103 / 92 / 107 with one row apart, 86 / 81 / 94 with two, against
// 62 / 114 / 127 side by side) and gains nothing with two lines one row apart; a 128^3 box,
// which streams from memory, runs best with one line (81 / 74 / 84 / 79 against
// 70 / 79 / 75 / 74 with two lines one row apart). The limits lie between those sizes.
constexpr long long small_rows_limit = 100000;
constexpr long long cached_rows_limit = 400000;

int sweep_lines_by_size(const SolverBox& b) {
    const auto rows = static_cast<long long>(b.n);
    return rows <= small_rows_limit ? 4 : rows <= cached_rows_limit ? 2 : 1;
}

// Planes whose lines the sweeps advance together, by the size of the box. Lines of
// neighbouring planes read nothing of each other, so each chain runs free; each plane adds its
// own streams from memory. Measured (M cell-iterations/s, paired runs on a shared machine, with
// the direction update joined to the product): a 128^3 box gains with two planes (73 / 79 /
// 87 / 87 / 91) over one line (61 / 70 / 72 / 74 / 79) and loses with three (67 / 71 / 74 /
// 76 / 77) or four (59 / 65 / 65 / 67 / 70); a 64^3 box gains nothing over two lines of one
// plane (two planes 81 / 114 / 119 / 123 / 125 / 138, three 108 / 109 / 120 / 125 / 133 / 138,
// against 114 / 117 / 118 / 118 / 126 / 126).
int sweep_planes_by_size(const SolverBox& b) {
    return static_cast<long long>(b.n) > cached_rows_limit ? 2 : 1;
}

int sweep_skew_by_size(const SolverBox& b) {
    return static_cast<long long>(b.n) <= small_rows_limit ? 2 : 0;
}

} // namespace

void IccgWork::create(const SolverBox& b, View<const int, 2> lhypln, View<const int, 1> icelhp,
                      IccgLoops loop_forms) {
    loops = loop_forms;
    plain_factor_reported = false;
    x.resize(b.rows(), 0.0);
    r.resize(b.rows(), 0.0);
    p.resize(b.rows(), 0.0);
    q.resize(b.rows(), 0.0);
    const int nfluid = lhypln(b.mx + b.my + b.mz, 1);
    const auto count = static_cast<std::size_t>(nfluid);
    // (row, position) of every fluid cell, ordered by row.
    std::vector<std::pair<int, int>> cells(count);
    for (int pos = 1; pos <= nfluid; ++pos) {
        cells[static_cast<std::size_t>(pos - 1)] = {icelhp(pos), pos};
    }
    std::sort(cells.begin(), cells.end());
    fluid_rows.resize(count);
    for (std::size_t l = 0; l < count; ++l) {
        fluid_rows[l] = cells[l].first;
    }
    // Where the products of the sweep sit (see the declaration of `products`).
    product_block = std::min(8, std::max(1, b.my));
    const int blocks = (b.my + product_block - 1) / product_block;
    const int width = b.mx + product_block - 1;
    const auto product_index = [&](int row) {
        const int k = (row - 1) / b.s4;
        const int j = (row - 1 - k * b.s4) / b.s3;
        const int i = row - 1 - k * b.s4 - j * b.s3;
        const int jb = j % product_block;
        return ((k * blocks + j / product_block) * width + i + jb) * product_block + jb;
    };
    // Storage taken whole from the system starts on a page: the skewed sweeps store whole
    // cache lines of products.
    const int nproducts = std::max(0, b.mz) * std::max(0, blocks * width * product_block);
    products = Array<double, 1>(std::array<Extent, 1>{Extent{0, nproducts - 1}}, 0.0);
    product_at_position.resize(count);
    for (int pos = 1; pos <= nfluid; ++pos) {
        product_at_position[static_cast<std::size_t>(pos - 1)] = product_index(icelhp(pos));
    }

    // Runs of consecutive fluid rows.
    run_first.clear();
    run_length.clear();
    run_product.clear();
    for (int l = 0; l < nfluid;) {
        int e = l + 1;
        while (e < nfluid && fluid_rows[static_cast<std::size_t>(e)] ==
                                 fluid_rows[static_cast<std::size_t>(e - 1)] + 1) {
            ++e;
        }
        run_first.push_back(l);
        run_length.push_back(e - l);
        run_product.push_back(product_index(fluid_rows[static_cast<std::size_t>(l)]));
        l = e;
    }
    // Groups of up to `lines` neighbouring runs of equal length.
    const int lines =
        std::clamp(loops.sweep_lines > 0 ? loops.sweep_lines : sweep_lines_by_size(b), 1, 4);
    groups = SweepGroups{};
    groups.skew = loops.sweep_skew >= 0 ? loops.sweep_skew : sweep_skew_by_size(b);
    const int skew = groups.skew;
    const int nruns = static_cast<int>(run_first.size());
    const auto first_row = [&](int run) {
        return fluid_rows[static_cast<std::size_t>(run_first[static_cast<std::size_t>(run)])];
    };
    const auto length = [&](int run) { return run_length[static_cast<std::size_t>(run)]; };
    for (int k = 0; k < nruns;) {
        int e = k + 1;
        while (e < nruns && e - k < lines && length(e) == length(k)) {
            bool fits = true;
            for (int g = k; g < e && fits; ++g) {
                fits =
                    may_advance_together(first_row(g), first_row(e), length(k), (e - g) * skew, b);
            }
            if (!fits) {
                break;
            }
            ++e;
        }
        groups.first.push_back(k);
        groups.count.push_back(e - k);
        k = e;
    }
    groups.runs.resize(static_cast<std::size_t>(nruns));
    std::iota(groups.runs.begin(), groups.runs.end(), 0);

    // Lines across planes: `planes` neighbouring planes k, k + 1, ... advance together, line
    // t of plane k with line t - 1 of plane k + 1 and so on. A row of line j of plane k' reads,
    // in the forward sweep, the rows before it in its line and the same column of line j - 1
    // of plane k' and of line j of plane k' - 1: both were swept in the step before (or in the
    // block of planes before), and the lines of one step read nothing of each other. The
    // backward sweep takes the groups in reverse order and reads line j + 1 of plane k' and
    // line j of plane k' + 1: swept in the step after. So every value read is final, and each
    // row is computed by its own expression as in natural order. The periodic-y link of a row
    // reads the row my - 1 lines away, which this order does not make final: these groups are
    // taken only where that link is not read. Lines that are a single run of the common length
    // go together, other lines alone, in the same order.
    plane_lines = SweepGroups{};
    const int planes =
        std::clamp(loops.sweep_planes > 0 ? loops.sweep_planes : sweep_planes_by_size(b), 1, 4);
    if (planes > 1 && b.my > 1 && b.mz > 1) {
        // Runs of each line (j, k): [line_run[l], line_run[l + 1]).
        const auto line_of = [&](int j, int k) { return (k - 1) * b.my + (j - 1); };
        std::vector<int> line_run(static_cast<std::size_t>(b.my * b.mz + 1), 0);
        {
            int run = 0;
            for (int k = 1; k <= b.mz; ++k) {
                for (int j = 1; j <= b.my; ++j) {
                    line_run[static_cast<std::size_t>(line_of(j, k))] = run;
                    while (run < nruns && first_row(run) <= b.row(b.mx, j, k)) {
                        ++run;
                    }
                }
            }
            line_run.back() = run;
        }
        const auto runs_of = [&](int j, int k) {
            const auto l = static_cast<std::size_t>(line_of(j, k));
            return std::pair<int, int>{line_run[l], line_run[l + 1]};
        };
        const auto add_group = [&](std::span<const int> group_runs) {
            plane_lines.first.push_back(static_cast<int>(plane_lines.runs.size()));
            plane_lines.count.push_back(static_cast<int>(group_runs.size()));
            plane_lines.runs.insert(plane_lines.runs.end(), group_runs.begin(), group_runs.end());
        };
        for (int k = 1; k <= b.mz; k += planes) {
            const int top = std::min(b.mz, k + planes - 1);
            for (int t = 1; t <= b.my + top - k; ++t) {
                int step_runs[4];
                int nstep = 0;
                bool single = true;
                for (int kk = k; kk <= top; ++kk) {
                    const int j = t - (kk - k);
                    if (j < 1 || j > b.my) {
                        continue;
                    }
                    const auto [r0, r1] = runs_of(j, kk);
                    single = single && r1 - r0 == 1 &&
                             (nstep == 0 || length(r0) == length(step_runs[0]));
                    step_runs[nstep++] = r0;
                }
                if (single) {
                    add_group(std::span<const int>(step_runs, static_cast<std::size_t>(nstep)));
                    continue;
                }
                for (int kk = k; kk <= top; ++kk) {
                    const int j = t - (kk - k);
                    if (j < 1 || j > b.my) {
                        continue;
                    }
                    const auto [r0, r1] = runs_of(j, kk);
                    for (int run = r0; run < r1; ++run) {
                        add_group(std::span<const int>(&run, 1));
                    }
                }
            }
        }
    }

    // Interior cell rows, one run per line of cells.
    cell_lines.clear();
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            cell_lines.push_back(b.row(1, j, k));
            cell_lines.push_back(b.row(b.mx, j, k));
        }
    }
    active.clear();
    active.reserve(3 * cell_lines.size() + 8);

    // Skewed blocks of lines for a 3-D box whose cells are all fluid.
    skewed = Skewed{};
    if (loops.skewed_blocks && have_vector512() && b.my >= 8 && b.mx >= 1 && b.mz >= 1 &&
        static_cast<long long>(nfluid) == static_cast<long long>(b.mx) * b.my * b.mz) {
        skewed.built = true;
        skewed.mx = b.mx;
        skewed.my = b.my;
        skewed.mz = b.mz;
        skewed.blocks = (b.my + 7) / 8;
        skewed.width = b.mx + 9;
        const std::ptrdiff_t places =
            static_cast<std::ptrdiff_t>(b.mz + 2) * (skewed.blocks + 2) * skewed.width * 8;
        const std::array<Extent, 1> ext{Extent{0, static_cast<int>(places - 1)}};
        for (Array<double, 1>* v :
             {&skewed.p1, &skewed.p2, &skewed.p3, &skewed.p4, &skewed.r, &skewed.z}) {
            *v = Array<double, 1>(ext, 0.0);
        }
    }
}

namespace {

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

// The fluid cells of the lists (rows and list positions) come from `work`, which holds those
// of the same lists; the hyperplane ends are read from `lhypln`.
void k3d_iccg(int n, int m, int s2, int s3, int s4, int s5, View<const double, 2> aprs,
              View<double, 1> b, double& abs_tol, double& rel_tol, double cells, int& iter,
              int& icode, int nhypln, int /*ncell*/, View<const int, 2> lhypln,
              View<const int, 1> /*icelhp*/, int /*lrcv_alloc*/, int nrcv,
              View<const int, 1> lstrcv, IccgWork& work, const ProcessData& pd,
              const k3d_module_dc1::CellLists& dc1) {
    if (!(s2 <= s3 && s3 <= s4 && s4 <= m)) {
        stop_with_line("### interface error -1- (k3d_iccg)");
    }
    if (!(1 <= s5 && s5 < s4)) {
        stop_with_line("### interface error -2- (k3d_iccg)");
    }
    if (!(std::max(abs_tol, rel_tol) > 0.0)) {
        stop_with_line("### interface error -3- (k3d_iccg)");
    }
    const int limit = iter;
    if (limit <= 0) {
        stop_with_line("### interface error -4- (k3d_iccg)");
    }

    const PlanePointers<const double> a = plane_pointers(aprs, n, m);
    const Strides st{s2, s3, s4, s5};
    (void)b.ptr(1);
    (void)b.ptr(n);
    double* const bb = b.ptr(0);
    work.x.fill(0.0);
    work.r.fill(0.0);
    work.p.fill(0.0);
    work.q.fill(0.0);
    double* const x = row_pointer(work.x.view(), n, m);
    double* const r = row_pointer(work.r.view(), n, m);
    double* const p = row_pointer(work.p.view(), n, m);
    double* const q = row_pointer(work.q.view(), n, m);
    const View<double, 2> x_halo = as_halo_vector(work.x.view());
    const View<double, 2> p_halo = as_halo_vector(work.p.view());

    const auto fluid_cells = [&](const IccgWork::SweepGroups& gr) {
        FluidCells cells_of{work.fluid_rows.data(),
                            static_cast<int>(work.fluid_rows.size()),
                            work.run_first.data(),
                            work.run_length.data(),
                            gr.first.data(),
                            gr.count.data(),
                            gr.runs.data(),
                            static_cast<int>(gr.first.size()),
                            gr.skew,
                            nullptr,
                            nhypln,
                            work.products.data(),
                            work.product_at_position.data(),
                            work.run_product.data(),
                            work.product_block};
        if (nhypln >= 1) {
            cells_of.lhypln = lhypln.ptr(1, 1);
            (void)lhypln.ptr(nhypln, 1);
        }
        return cells_of;
    };
    const FluidCells fc = fluid_cells(work.groups);
    const FluidCells fc_planes = fluid_cells(work.plane_lines);
    select_rows(work, n, st, a, bb);
    const RowRuns runs{work.active.data(), static_cast<int>(work.active.size() / 2)};
    icode = 0;
    iter = 0;
    const double b0 = vector_norm(bb, runs, cells, pd);
    // A right-hand side whose norm is not finite (a mass imbalance that overflowed) has no
    // solution to converge to. Its infinite norm would make the tolerance infinite too and let
    // the zero start pass as converged; it returns at once as not converged, with the norm as
    // both errors and b as it came.
    if (!std::isfinite(b0)) {
        abs_tol = b0;
        rel_tol = b0;
        icode = 1;
        return;
    }
    if (b0 <= abs_tol) {
        std::fill(bb + 1, bb + n + 1, 0.0); // the zero solution
        abs_tol = b0;
        rel_tol = b0;
        return;
    }
    const double tau = std::max(abs_tol, rel_tol * b0);

    // One process, no received rows: the halo exchange of p does nothing, so the direction
    // update joins the product that follows it.
    const bool fuse_update = work.loops.fused_update && pd.nprocs < 2 && nrcv == 0;
    // The skewed sweeps where the box was made for them, one process, no received rows, the
    // ghost rows idle and the links in planes 2 to 4 only (see apply_preconditioner_skewed).
    const bool skewed_ready =
        work.skewed.built && work.ghosts_idle && pd.nprocs < 2 && nrcv == 0 && cells >= 0.5;
    const auto iterate = [&](auto planes_tag) {
        constexpr unsigned planes = decltype(planes_tag)::value;
        constexpr unsigned skewed_planes = 7u; // planes 2, 3 and 4
        const bool use_skewed = planes == skewed_planes && skewed_ready;
        const SkewedSweep sweep = skewed_sweep(work.skewed, a, st);
        if (use_skewed) {
            copy_planes_to_skewed(sweep);
        }
        // z = M^-1 r into z. On the skewed blocks, r comes from the rows and z goes to them
        // only after a restart (z into p); in the iterations r and z stay in the blocks, where
        // update_and_norm_skewed and the direction update (through SkewedZ) take them, and
        // the x += alpha p that `xu` brings is made alongside the sum of z r (elsewhere xu is
        // empty).
        const auto precondition = [&](double* z, const SolutionUpdate& xu) {
            if constexpr (planes == skewed_planes) {
                if (use_skewed) {
                    const bool restart = z == p;
                    return apply_preconditioner_skewed(sweep, fc, restart ? r : nullptr,
                                                       restart ? z : nullptr, pd, xu);
                }
            }
            return apply_preconditioner<planes>(a, st, fc, fc_planes, r, z, pd);
        };
        // p = z + beta p in a pass of its own, z in the blocks or in q.
        const auto update_direction_apart = [&](double beta) {
            if (use_skewed) {
                update_direction(beta, SkewedZ{&sweep}, p, runs);
            } else {
                update_direction(beta, RowsZ{q}, p, runs);
            }
        };
        int k = 1;
        bool breakdown = false;
        double rnorm = 0.0;
        for (;;) {
            // Restart from the true residual of x.
            k3d_dsr_halo(n, m, 1, x_halo, pd, dc1);
            residual<planes>(a, st, runs, bb, x, r);
            clear_received_rows(nrcv, lstrcv, x, r);
            rnorm = vector_norm(r, runs, cells, pd);
            if (rnorm <= tau) {
                break;
            }
            double rho = precondition(p, SolutionUpdate{});
            if (rho == 0.0 || breakdown) {
                // One plain preconditioned step, counted as an iteration.
                for (int l = 0; l < runs.nruns; ++l) {
                    for (int i = runs.bounds[2 * l]; i <= runs.bounds[2 * l + 1]; ++i) {
                        x[i] += p[i];
                    }
                }
                iter = k + 1;
                breakdown = false;
                if (k < limit) {
                    ++k;
                    continue;
                }
                icode = 1;
                break;
            }

            // Conjugate-gradient iterations k, k+1, ... until convergence, the limit, or a
            // breakdown that sends the solve back to the restart.
            enum class Outcome { converged, limit_reached, restart };
            Outcome outcome = Outcome::restart;
            // The direction update p = z + beta p still to be made before the product.
            bool update_pending = false;
            double beta = 0.0;
            for (;;) {
                iter = k;
                if (update_pending && !fuse_update) {
                    update_direction_apart(beta);
                    update_pending = false;
                }
                k3d_dsr_halo(n, m, 1, p_halo, pd, dc1);
                double sigma = 0.0;
                if (update_pending) {
                    sigma = !use_skewed ? update_product_and_inner<planes>(beta, a, st, runs,
                                                                           work.loops.row_pairs,
                                                                           RowsZ{q}, p, q, pd)
                            : work.loops.row_pairs
                                ? update_product_and_inner_skewed<planes>(beta, a, st, runs,
                                                                          SkewedZ{&sweep}, p, q, pd)
                                : update_product_and_inner<planes>(beta, a, st, runs, false,
                                                                   SkewedZ{&sweep}, p, q, pd);
                    update_pending = false;
                } else if (nrcv == 0) {
                    sigma = product_and_inner<planes>(a, st, runs, work.loops.row_pairs, p, q, pd);
                } else {
                    // Received rows are cleared before the sum: the product and the sum apart.
                    product<planes>(a, st, runs, p, q);
                    clear_received_rows(nrcv, lstrcv, p, q);
                    sigma = inner_product(q, p, runs, pd);
                }
                breakdown = true;
                if (sigma == 0.0) {
                    outcome = Outcome::restart;
                    break;
                }
                const double alpha = rho / sigma;
                // On the skewed blocks, x += alpha p waits for the sum of z r that follows, or
                // is made here when the iterations end.
                rnorm = use_skewed ? update_and_norm_skewed(alpha, q, sweep, cells, pd)
                                   : update_and_norm(alpha, p, q, x, r, runs, work.loops.row_pairs,
                                                     cells, pd);
                const SolutionUpdate x_update =
                    use_skewed ? SolutionUpdate{alpha, p, x} : SolutionUpdate{};
                if (rnorm <= tau) {
                    RowsAlongside(sweep, x_update).finish();
                    outcome = Outcome::converged;
                    break;
                }
                const double rho_new = precondition(q, x_update);
                if (rho_new == 0.0) {
                    outcome = Outcome::restart;
                    break;
                }
                beta = rho_new / rho;
                rho = rho_new;
                iter = k + 1;
                if (k >= limit) {
                    update_direction_apart(beta);
                    outcome = Outcome::limit_reached;
                    break;
                }
                update_pending = true;
                ++k;
            }
            if (outcome == Outcome::converged) {
                break;
            }
            if (outcome == Outcome::limit_reached) {
                icode = 1;
                break;
            }
        }
        return rnorm;
    };
    const double rnorm = with_planes(planes_in_use(work, n, m, a), iterate);

    abs_tol = rnorm;
    rel_tol = rnorm / b0;
    std::copy(x + 1, x + n + 1, bb + 1);
}

} // namespace ut
