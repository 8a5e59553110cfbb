// Single-process solvers for banded matrices: stabilised bi-conjugate gradients for a
// nonsymmetric nine-diagonal matrix (`bcgstb`) and modified incomplete-Cholesky conjugate
// gradients for a symmetric positive definite matrix given by its lower half (`iccg`).
//
// Both take n unknowns (rows 1..n) coupled at the offsets 1, o2, o3 and o4, with
// 1 <= o2 <= o3 <= n and 1 <= o4 < o3; couplings that would reach a row outside 1..n are
// absent (whatever the matrix holds there is ignored). They exchange and reduce nothing
// across processes, leave the caller's matrix unchanged, measure every residual in the
// maximum norm of the scaled system, and keep their work storage for one call only.
//
// Iteration counts: the limit L goes in through `itr`; on return `itr` is 0 at an immediate
// return or when the first residual already meets the target, k for a solve that converged in
// iteration k (or at the restart after a breakdown in iteration k), N + 1 after the plain
// preconditioned correction that follows a breakdown at pending iteration N, and L + 1 with
// iret = 1 when the limit ran out (the last iterate is then returned).
//
// Misuse writes "### interface error -<k>- (<name>)" to standard output and stops with code
// 999: -1 unless 1 <= o2 <= o3 <= n; -2 unless 1 <= o4 < o3; -3 a tolerance that is not
// positive; -4 an iteration limit below 1; -5 a diagonal entry <= 0 (before anything is
// changed); -6 a pivot of the incomplete factor <= 0. Diagonal entries and pivots that are
// not numbers pass these tests.
#pragma once

#include "common/array.hpp"

namespace ut {

// Solves sum over c of a(i,c) x(i + delta_c) = b(i), i = 1..n, with the columns of `a`
// (1:n, 1:9) coupling row i to the rows i-o4, i-o3, i-o2, i-1, i (diagonal), i+1, i+o2, i+o3,
// i+o4. The rows are scaled to a unit diagonal; the preconditioner is a diagonal incomplete
// LU factor in natural order.
//   itr    in: iteration limit (>= 1); out: iteration count
//   x      (1:n) in: right-hand side; out: solution
//   eps_abs in: absolute tolerance; out: final residual norm
//   eps_rel in: relative tolerance; out: final residual norm over that of the scaled
//          right-hand side
//   iret   out: 0 converged, 1 iteration limit reached
// The target is max(eps_abs, eps_rel * norm of the scaled right-hand side); error -3 when
// neither tolerance is positive.
void bcgstb(int n, int o2, int o3, int o4, int& itr, View<const double, 2> a, View<double, 1> x,
            double& eps_abs, double& eps_rel, int& iret);

// Solves A x = b for the symmetric matrix whose lower half `a` (1:n, 1:5) holds, per row i,
// the diagonal A(i,i) and the couplings A(i,i-1), A(i,i-o2), A(i,i-o3), A(i,i-o4). The system
// is scaled symmetrically to a unit diagonal; the preconditioner is the modified incomplete
// Cholesky factor with pivot constant max(1, gamma) and fill-in weight
// max(0, min(1, gamma)) (0: plain incomplete Cholesky; 1: the whole dropped fill-in lumped
// into the pivots).
//   x      (1:n) in: right-hand side; out: solution
//   eps    in: relative tolerance (> 0); out: final residual norm over that of the scaled
//          right-hand side
//   itr    in: iteration limit (>= 1); out: iteration count
//   iret   out: 0 converged, 1 iteration limit reached
void iccg(int n, int o2, int o3, int o4, View<const double, 2> a, View<double, 1> x, double gamma,
          double& eps, int& itr, int& iret);

} // namespace ut
