// Incomplete-Cholesky conjugate gradients for the pressure-correction equation: the symmetric
// scaling and modified (Gustafsson) incomplete factor of the five-plane matrix, and the
// preconditioned conjugate-gradient solve.
//
// The triangular sweeps of the preconditioner are defined hyperplane by hyperplane. For this
// seven-point stencil every row depends only on its lower (forward sweep) or upper (backward
// sweep) neighbours, so the sweeps run over the fluid rows in natural row order, which gives
// bit for bit the values of the hyperplane order with unit-stride access; the preconditioned
// inner product is still summed in the hyperplane order of the lists. Neighbouring lines of
// fluid cells may advance together, each trailing the one before by a few rows, or lines of
// neighbouring planes that do not depend on each other (more chains in flight); the vector
// loops visit only the rows that take part, two rows at once, the direction update joins the
// product that follows it, and link planes that are zero are not read. In a 3-D box of fluid
// cells only, the sweeps run over skewed blocks of eight lines in 512-bit vectors, where r and
// z of the preconditioner stay between iterations. Every form gives the numbers of the plain
// form over the whole span bit for bit (see k3d_iccg.cpp, which takes the natural order of
// iccg_natural.hpp or the skewed blocks of iccg_skewed.hpp).
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "pressure/solver_box.hpp"

#include <vector>

namespace ut {

// How the solver's loops run. The defaults are the fast forms; every form computes the same
// numbers bit for bit (the tests hold each form against the others).
struct IccgLoops {
    // The vector loops (products, residual, updates, norms and inner products) run over the
    // interior cells and the ghost rows that carry links or values, instead of the whole span
    // of rows 1..n.
    bool cell_rows = true;
    // Link planes that are zero everywhere (the periodic-y plane when y is not periodic, the
    // y links of a grid with one cell in y) are not read.
    bool skip_zero_planes = true;
    // Lines of fluid cells that the triangular sweeps advance together (1 to 4); 0 chooses
    // by the size of the box (see IccgWork::create).
    int sweep_lines = 0;
    // Rows by which each line of a sweep group trails the line it follows (0: side by side);
    // below 0 chooses by the size of the box (see IccgWork::create).
    int sweep_skew = -1;
    // The matrix product fused with its inner product, and the x/r update fused with the norm,
    // form two neighbouring rows at once (their sums still add row by row in order).
    bool row_pairs = true;
    // The direction update p = z + beta p made in the pass of the product that follows it
    // (one process only, where the halo exchange between them does nothing).
    bool fused_update = true;
    // Neighbouring planes whose lines the sweeps advance together (1 to 4), where no
    // periodic-y link is read, instead of the lines of `sweep_lines`; 0 chooses by the size
    // of the box.
    int sweep_planes = 0;
    // The sweeps of a 3-D box whose cells are all fluid run over skewed blocks of eight lines
    // (see IccgWork::Skewed), where the processor has 512-bit vector instructions.
    bool skewed_blocks = true;
};

// Run-long work storage of the solver: the four vectors x, r, p, q over the rows 1-m .. n+m,
// and the fluid rows of the lists in natural (ascending) order. No allocation per solve.
struct IccgWork {
    Array<double, 1> x, r, p, q;
    std::vector<int> fluid_rows; // ascending solver rows of the fluid cells
    // z(c) r(c) of the backward sweep, for the preconditioned inner product. Each plane's
    // lines are taken in blocks of `product_block` neighbouring lines; cell (i, j, k) sits at
    // ((block of k and j) * (mx + product_block - 1) + i - 1 + jb) * product_block + jb, with
    // jb = (j - 1) mod product_block. A line's cells are then product_block apart (the sweep
    // writes a line, and the next lines of its block fill the same memory), and the cells of
    // one hyperplane in one block are neighbours (the sum reads them in list order).
    Array<double, 1> products;
    int product_block = 1;
    std::vector<int> product_at_position; // index in products of each position in icelhp
    std::vector<int> run_product;         // index in products of the first row of each run
    // Runs of consecutive fluid rows (index of the first in fluid_rows, length), ascending,
    // and the groups of neighbouring runs that the sweeps advance together (first run, count).
    std::vector<int> run_first, run_length;
    // Groups of runs that the sweeps advance together: group g holds the runs
    // runs[first[g]] .. runs[first[g] + count[g] - 1], each trailing the one before by `skew`
    // rows; the sweeps take the groups in order (forward) and in reverse order (backward).
    struct SweepGroups {
        std::vector<int> first, count, runs;
        int skew = 0;
    };
    SweepGroups groups;
    // Lines of neighbouring planes, each plane's line one line behind the plane below, which
    // do not depend on each other (empty unless chosen); taken when the periodic-y links are
    // not read.
    SweepGroups plane_lines;
    // Interior cell rows of the box, one run (first row, last row) per line of cells; the
    // solve adds the ghost rows that take part and keeps the result in `active`.
    std::vector<int> cell_lines;
    std::vector<int> active;
    // True when `active` holds the interior cells only: every ghost row keeps +0.0 in every
    // vector all through the solve.
    bool ghosts_idle = false;
    // Skewed blocks of lines, for the triangular sweeps of a 3-D box (my >= 8) whose cells are
    // all fluid. Each plane's lines 1..my are taken in blocks of eight; line j = 8 (blk - 1) +
    // jb + 1 of block blk (1 ..) is lane jb, line 0 is lane 7 of block 0 and line my + 1 the
    // lane after line my. Cell (i, j, k) of the box (0:mx+1, 0:my+1, 0:mz+1) sits at
    //   ((k (blocks + 2) + blk) width + i + jb) 8 + jb,   width = mx + 9.
    // Step t of a block, the eight places from (k (blocks + 2) + blk) width + t times 8, holds
    // the cells (t - jb, j) of its eight lines: the sweeps advance the eight lines together,
    // each a step behind the line below it, one cache line per step, every cell by the same
    // expression as in natural order. Copies of the factor's planes 1 to 4 (made per solve)
    // and the vectors r and z of the preconditioner.
    struct Skewed {
        bool built = false;
        int mx = 0, my = 0, mz = 0, blocks = 0, width = 0;
        Array<double, 1> p1, p2, p3, p4, r, z;
    };
    Skewed skewed;
    IccgLoops loops;
    // Set once the run log has been told that a modified factor met a pivot <= 0 and the
    // plain factor was taken (told once per run).
    bool plain_factor_reported = false;
    // Sizes the vectors for the box and takes the fluid rows from the lists; `loops` sets
    // the loop forms (the sweep lines chosen by size unless given).
    void create(const SolverBox& b, View<const int, 2> lhypln, View<const int, 1> icelhp,
                IccgLoops loop_forms = {});
};

// Where k3d_iccg_pre reports: the message unit (the run log in a flow run) and the step.
struct IccgPreLog {
    int iunmsg = 6;
    int iter = 0;
};

// Scales the matrix `aprs` (box (0:mx+1, 0:my+1, 0:mz+1, 1:5), as k3d_matrix leaves it) to a
// unit diagonal and replaces plane 1 by the inverse pivots 1/D of the modified incomplete
// factor of the fluid cells (0 on every other row). dscl (box) receives 1/sqrt(diagonal) on
// the rows 1..n, 0 elsewhere, and goes through the halo exchange once. Fill-in weight
// alpha = min(max(gsfcg, 0), 1), leading diagonal d0 = max(1, gsfcg).
// A pivot D <= 0 of the modified factor (alpha > 0): the plain factor (alpha = 0, the same d0)
// is formed instead for this call; the first time in a run (`work` remembers it) the message
// unit receives "%%% warning : pivot <= 0 of the modified incomplete factor (k3d_iccg_pre);"
// with the step, the cell and the pivot. A pivot D <= 0 of the plain factor (or one that is not a
// number): "### error : pivot <= 0 of the incomplete factor (k3d_iccg_pre)", the step, the
// cell and the pivot, "(k3d_iccg_pre)" on the message unit, and ierr = 1.
void k3d_iccg_pre(int mx, int my, int mz, View<double, 4> aprs, View<double, 3> dscl,
                  View<const int, 2> lhypln, View<const int, 1> icelhp, double gsfcg,
                  IccgWork& work, const ProcessData& pd, const k3d_module_dc1::CellLists& dc1,
                  const IccgPreLog& log, int& ierr);

// Preconditioned conjugate gradients on the scaled system. Arguments as the solver takes them:
// span length n and offset m, strides s2..s5, the prepared matrix as (1-m:n+m, 1:5), the
// right-hand side b (rows 1-m .. n+m; rows 1..n receive the solution), the absolute and the
// relative tolerance (on return the final residual norm and that norm over the initial one),
// the cell count of the root-mean-square norm (below 0.5: maximum norm), the iteration limit
// (in) and count (out: k on convergence in iteration k, limit + 1 when the limit is reached),
// the return code (0 converged, 1 limit reached or a right-hand side whose norm is not finite,
// which returns at once with that norm as both errors), the number of hyperplane slots, the number
// of interior cells (not used), the lists, and the receive list of the halo exchange
// (allocated length (not used), number of entries, rows).
// Interface errors (standard output, stop code 999): "### interface error -1- (k3d_iccg)"
// unless s2 <= s3 <= s4 <= m; -2- unless 1 <= s5 < s4; -3- unless the larger tolerance is
// positive; -4- unless the limit is positive.
void k3d_iccg(int n, int m, int s2, int s3, int s4, int s5, View<const double, 2> aprs,
              View<double, 1> b, double& abs_tol, double& rel_tol, double cells, int& iter,
              int& icode, int nhypln, int ncell, View<const int, 2> lhypln,
              View<const int, 1> icelhp, int lrcv_alloc, int nrcv, View<const int, 1> lstrcv,
              IccgWork& work, const ProcessData& pd, const k3d_module_dc1::CellLists& dc1);

} // namespace ut
