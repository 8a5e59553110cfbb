// Bi-CGSTAB for nine-diagonal stencil matrices: the symmetric scaling of the matrix to a unit
// diagonal with the pivots of its diagonal incomplete-LU factor, and the preconditioned
// stabilised bi-conjugate-gradient solve of the scaled system.
//
// Matrix a(1-m:n+m, 1:9), row index fastest; row l reads sum_c a(l,c) x(l + delta_c) = b(l)
// with the offsets delta = -o4, -o3, -o2, -o1, 0, +o1, +o2, +o3, +o4 of the columns 1..9
// (column 5 the diagonal, columns 1 and 9 the periodic-y links).
//
// The preconditioner sweeps the listed rows hyperplane by hyperplane. When the matrix couples
// every listed row only to unlisted rows or to listed rows of earlier hyperplanes (forward) and
// later hyperplanes (backward), which is the case for the stencils of the flow run, the same
// values come out of a sweep over the listed rows in ascending and descending row order; the
// solve checks this once per call and then sweeps in row order.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <string>
#include <vector>

namespace ut {

// One column of the hyperplane table lhypln(1:nh, 1:2) as the solvers read it: t(h) is the
// position in icelhp of the last row of hyperplanes up to h. Group 1 gives the fluid cells;
// group 2 is the table "from its second column on" (all fluid cells in hyperplane 3, then the
// non-fluid cells).
inline View<const int, 1> hyperplane_column(View<const int, 2> lhypln, int group) {
    const std::array<Extent, 1> ext{Extent{1, lhypln.extent(0)}};
    return View<const int, 1>(lhypln.ptr(1, group), detail::Layout<1>::make(ext));
}

// Run-long work storage of the solve: the eight vectors over the rows 1-m .. n+m (solution
// accumulator, residual (also holding s-hat), shadow residual, direction, preconditioned
// direction, v, s, t), zeroed at the start of every solve, and the listed rows of the lists:
// ascending for the row-order sweeps, and the hyperplane of every row (0 unlisted).
struct BcgstbWork {
    int n = 0, m = 0;
    Array<double, 1> xs, r, rhat, p, phat, v, s, t;
    std::vector<int> listed_rows; // ascending
    Array<int, 1> hyperplane_of_row;
    // Sizes the storage for n rows with margin m and takes the listed rows from the table
    // column t(1..nh) and the cell list.
    void create(int n, int m, int nh, View<const int, 1> lhypln, View<const int, 1> icelhp);
    // Whether the storage was made for n rows, margin m and exactly these lists (the table
    // column t(1..nh) and the rows it lists).
    bool made_for(int n, int m, int nh, View<const int, 1> lhypln, View<const int, 1> icelhp) const;

private:
    std::vector<int> table_; // the table column t(1..nh) of the lists taken
    std::vector<int> cells_; // the rows it lists, in list order
};

// Scales a (in/out) to Dhat = D A D with d(l) = 1/sqrt(a(l,5)) on the rows 1..n (d: out, 0 on
// the other rows except where the halo exchange writes), and replaces column 5 by the inverse
// pivots of the diagonal incomplete factor of the listed rows (0 elsewhere). lhypln is the
// table column t(1..nh) (see hyperplane_column), nc the extent of icelhp.
// Stops (standard output, stop code 999): "### interface error -1- (k3d_bcgstb_pre)" unless
// 1 <= o2 <= o3 <= m; -2- unless 1 <= o4 < o3; -3- when the smallest pivot is not positive,
// a pivot or a scaling factor is not a number, or a scaling factor is not positive.
void k3d_bcgstb_pre(int n, int m, int o1, int o2, int o3, int o4, View<double, 2> a,
                    View<double, 1> d, int nh, int nc, View<const int, 1> lhypln,
                    View<const int, 1> icelhp, const ProcessData& pd,
                    const k3d_module_dc1::CellLists& dc1);

// Preconditioned Bi-CGSTAB on the prepared matrix. x: in the right-hand side on the rows
// 1..n, out the solution there (other rows untouched). eps_abs/eps_rel: in the tolerances,
// out the final residual norm and its ratio to the norm of the right-hand side. cells: the
// count of the root-mean-square norm (below 0.5: maximum norm). itr: in the iteration limit L,
// out the count (k when converged in iteration k, K at a restart, 0 for the immediate return,
// L + 1 when the limit is reached). iret: 0 converged, 1 limit reached. `work` follows the
// lists it is given: storage made for other sizes or other lists (another caller's) is made
// anew for these, so the sweeps never run over rows that the prepared pivots do not belong
// to. mrcv/nrcv/lstrcv:
// the receive list of the halo exchange. lunstdy: the hourly unsteady mode; while it is 0 an
// iteration accepts convergence only from the tenth iteration on (at a restart, always).
// Stops (standard output, stop code 999): "### interface error -1- (k3d_bcgstb)" unless
// 1 <= o2 <= o3 <= m; -2- unless 1 <= o4 < o3; -3- unless max(eps_abs, eps_rel) > 0; -4-
// unless the limit is at least 1.
void k3d_bcgstb(int n, int m, int o1, int o2, int o3, int o4, View<const double, 2> a,
                View<double, 1> x, double& eps_abs, double& eps_rel, double cells, int& itr,
                int& iret, int nh, int nc, View<const int, 1> lhypln, View<const int, 1> icelhp,
                int mrcv, int nrcv, View<const int, 1> lstrcv, int lunstdy, BcgstbWork& work,
                const ProcessData& pd, const k3d_module_dc1::CellLists& dc1);

// The report line of one solve for the run log: "*** bcg : iterations=" with the count (I10),
// " / L2 r.&a. error=" (root-mean-square norm) or " / maximal r.&a. error=", the relative and the
// absolute error (1PE15.7), " / return code=" and the code (I5).
std::string bcgstb_report_line(int itr, bool rms_norm, double eps_rel, double eps_abs, int iret);

} // namespace ut
