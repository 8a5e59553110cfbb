// Matrix of the pressure-correction equation: the discrete divergence, through the open-area
// fractions of the faces, of the face mass-flux change that the velocity update applies for a
// given pressure correction. Diagonal positive, links negative; each link is stored once, at
// the upper (higher-numbered) of its two cells.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

#include <vector>

namespace ut {

// Run-long work arrays of the matrix builders.
struct MatrixWork {
    Array<double, 3> cfx, cfy, cfz; // face coefficients over the box (0:mx+1, 0:my+1, 0:mz+1)
    Array<int, 3> nfixf;            // (1:mx, 1:my, 1:mz) pressure-fixing faces per cell
    Array<int, 4> mark;             // (0:mx+1, 0:my+1, 0:mz+1, 1:3) work of k3d_bcr_prsmat
    std::vector<double> candidates; // one candidate volume per process
    void create(int mx, int my, int mz, int nprocs);
};

// What the matrix builders read besides their arguments: the open-area fractions of the
// faces, the slit masks (extended grid), the region table and the process data; `iunlog` is
// the run log that receives the fix-point line.
struct MatrixInputs {
    View<const double, 3> gmx, gmy, gmz;
    View<const int, 3> islt, jslt, kslt;
    const BoundaryTable& bnd;
    const ProcessData& pd;
    int iunlog;
};

// Five coefficient planes in `aprs` (0:mx+1, 0:my+1, 0:mz+1, 1:5): plane 1 the diagonal,
// planes 2, 3, 4 the links to the lower x, y, z neighbour, plane 5 the periodic-y link of row
// (i,my,k) to (i,1,k). `dqdt` (extended grid, 3 components) is the face factor of the
// momentum predictor. ipfix: 0 when a fluid cell touches a pressure-fixing region face on
// some process; otherwise the domain is closed and ipfix is -1, or on the process that owns
// the fix point the linear index ((k-1) my + j-1) mx + i of that cell, which is logged as
// "pressure fix point ; (i,j,k)=" (A34, 4I12) and pinned symmetrically: its row becomes an
// identity row and the links to it stored at its upper neighbours (planes 2, 3, 4 there, and
// plane 5 of its periodic partner) become 0, so that p' = 0 there. Non-fluid cells get
// identity rows. No fluid cell at all in a closed domain:
// "### program error -1- (k3d_matrix)" on standard output and stop code 999.
void k3d_matrix(BlockExtents blk, int& ipfix, View<const int, 3> iobs, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> dqdt,
                View<double, 4> aprs, MatrixWork& work, const MatrixInputs& in);

// The same equation in the storage of the finest multigrid level: `diag` holds one value per
// cell of all levels (1..amg_npt-1), `links` three per cell (1..amg_npt3-1), level 1 at the
// start positions ipt1 = amg_ipt(1) and ipt3_1 = amg_ipt3(1): flow cell (i,j,k) is level-1
// cell (i+1,j+1,k+1), at offset o = i + (mx+2)(j + (my+2)k) of the level-1 box; its diagonal
// stands at diag(ipt1 + o), its links to the lower x, y, z neighbour at links(ipt3_1 + 3o + 0,
// 1, 2). Ghost and non-fluid rows are empty
// (zero), there is no periodic link, no closed-domain test and no fix point: ipfix = 0.
// Only the level-1 part is written.
void k3d_matrix_amg(BlockExtents blk, int& ipfix, View<const int, 3> iobs,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 4> dqdt, View<double, 1> diag,
                    View<double, 1> links, int ipt1, int ipt3_1, MatrixWork& work,
                    const MatrixInputs& in);

// Adds to the level-1 diagonal of every fluid cell its open volume divided by
// veldmp^2 * dtlim22 (the largest momentum step). Returns at once when mz < 1.
void kkk_amg_veldmp(BlockExtents blk, View<const int, 3> iobs, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd,
                    View<const double, 3> gmc, double veldmp, double dtlim22, View<double, 1> diag,
                    int ipt1);

} // namespace ut
