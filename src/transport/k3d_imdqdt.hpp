// Implicit transport step: one transport equation advanced with a seven-point system of
// first-order upwind advection and central diffusion (two more wrap-around links with periodic
// y), its diagonal strengthened by a local relaxation, solved by Bi-CGSTAB.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "pressure/k3d_bcgstb.hpp"

#include <vector>

namespace ut {

// Work storage of the step, sized at its first use and kept for the run (every later call
// has the same grid): the system (0:mx+1, 0:my+1, 0:mz+1, 1:9), the diffusive face
// coefficients C_x, C_y, C_z (same box, two sides), the factor fields and X' over the extended
// grid, the reciprocal node distances of one direction, the scaling and solution vectors and
// the solver's own work.
struct ImdqdtWork {
    bool created = false;
    Array<double, 4> a;
    Array<double, 4> cx, cy, cz;
    Array<double, 3> gx, gy, gz, xp;
    std::vector<double> rc;
    Array<double, 1> d, y;
    BcgstbWork bcg;
    // Sizes everything for the grid; throws std::bad_alloc when the storage cannot be had.
    void create(BlockExtents blk, View<const int, 2> lhypln, View<const int, 1> icelhp);
};

// What the step reads besides its arguments.
struct ImdqdtContext {
    const RunControl& rc;    // dtlim (dtsafe of the kind), itrbcg, epsbcg, inrmbcg
    double ncellf;           // fluid cells of all processes (root-mean-square norm)
    int lunstdy;             // hourly unsteady mode (0 in the flow run)
    const BoundaryTable& tb; // region flags of the kind, domain-face codes
    // Diffusion factors of partly open faces (kinds 3, 4); an empty one stands for 1.0.
    View<const double, 3> rgmx, rgmy, rgmz;
    const ProcessData& pd;
    const k3d_module_dc1::CellLists& dc1;
    int iunlog;
    int iunmsg;
};

// Advances one equation implicitly. Arguments in the order of the step: sizes; level (L =
// min(level, 2), the slice of fx, fy, fz holding the flux through the lower face of each
// cell); ncomp right-hand sides; kind (2 momentum, 3 temperature, 4 species, 5 k-epsilon); comp
// (0 cell-centred, 1..3 a momentum component); ldif (< 1: no diffusive coefficients); the cell
// flag (> 0 in the system); the face flags sxf, syf, szf (1 open, 0 slit); the hyperplane
// lists; the grid tables; the caller's diagonal; the face mass fluxes fx, fy, fz (extended grid
// x L slices); the diffusivities d1 (x and y faces) and d2 (z faces); rho, the divisor of the
// diffusive coefficients; the open-area fractions gfx, gfy, gfz; r (extended grid x ncomp): in
// the right-hand sides, out the increments on the interior cells; x (only when comp >= 1, else
// an empty view): out 1/(diag + S/dtsafe) per fluid cell, 0 elsewhere.
// Each solve writes "*** bcg : iterations=..." to the run log. A solve that does not converge:
// "### error : bcgstb (k3d_imdqdt)", "not converged", "(k3d_imdqdt)" on the message unit,
// ierr = 1, r keeps the right-hand side of that and every later component. Work storage that
// cannot be had: "### error : allocation failed", "(k3d_imdqdt)", ierr = 1.
void k3d_imdqdt(BlockExtents blk, int level, int ncomp, int kind, int comp, int ldif,
                View<const int, 3> flag, View<const int, 3> sxf, View<const int, 3> syf,
                View<const int, 3> szf, View<const int, 2> lhypln, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 3> diag, View<const double, 4> fx, View<const double, 4> fy,
                View<const double, 4> fz, View<const double, 3> d1, View<const double, 3> d2,
                View<const double, 3> rho, View<const double, 3> gfx, View<const double, 3> gfy,
                View<const double, 3> gfz, View<double, 4> r, View<double, 3> x, ImdqdtWork& work,
                const ImdqdtContext& ctx, int& ierr);

} // namespace ut
