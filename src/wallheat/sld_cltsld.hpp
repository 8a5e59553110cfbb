// The solid conduction step: the limit it puts on the explicit step size, and one step of heat
// conduction in the solid (explicit, or implicit through sld_imdqdt), coupled to the wall
// surfaces through sld_wall_coupl.
//
// Solid cells are the cells with iobs < 1. Closed face fractions fx, fy, fz = 1 - gmx, 1 - gmy,
// 1 - gmz (over the extended grid, index f the face between cells f and f+1) weight every face
// flux; with VFRAC's LVFRAC off the wall faces of the regions whose wall cell has iobs = 0 are
// closed whole (kkk_bc_facemask with the flag value 0).
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "pressure/k3d_bcgstb.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_module_data.hpp"
#include "wallheat/sld_wall_coupl.hpp"

#include <cstdint>

namespace ut {

// Work storage of the solid conduction, sized once for the run (fit) so that a step allocates
// nothing: the closed face fractions (the open fractions and cell flags are fixed once the
// input phase is over, so they are formed here once), the step's temperatures T, heat gain Q
// and capacity cap over the extended grid, the coupling's face fields, and for the implicit
// scheme the nine-column matrix and the face conductances over (0:mx+1, 0:my+1, 0:mz+1), the
// scaling and right-hand-side vectors and the Bi-CGSTAB storage of the solid's own lists.
struct SldStepWork {
    Array<double, 3> fx, fy, fz;
    Array<double, 3> t, q, cap;
    SldCouplWork coupl;
    Array<double, 4> a;
    Array<double, 4> cx, cy, cz;
    Array<double, 1> d, b;
    BcgstbWork bcg;

    // Bytes that fit() takes.
    static std::uint64_t bytes(BlockExtents blk, bool implicit);
    // Sizes the storage (the matrix part only with `implicit`) and forms the closed fractions
    // from the open ones of fv (and, with LVFRAC off, the face mask of the regions).
    void fit(BlockExtents blk, bool implicit, const k3d_module_fv::FvData& fv,
             View<const int, 3> iobs, const BoundaryTable& tb);
};

// What the step reads besides its arguments.
struct SldStepContext {
    const RunControl& rc;    // dtlim (kinds 0 and 3), itrbcg, epsbcg, inrmbcg
    double ncellf = 0.0;     // fluid cells of all processes
    double ncellt = 0.0;     // interior cells of all processes
    int lunstdy = 0;         // hourly unsteady mode (0 in the flow run)
    const BoundaryTable& tb; // regions and domain-face codes
    const rad_module_data::RadData& rad;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    const k3d_module_dc1::CellLists& dc1;
    LogUnits log;
    DebugSwitches debug{}; // idbgsw(13), the temperature step's switch, lists the increment
};

// The explicit step size limit: nothing unless the model is on and intstp is not -1; then
// dt = min(dt, d0 / smax) with d0 the smaller safety factor dtlim(1, 0) and smax the largest
// (over all processes, at least 1e-20) stability number of the interior solid cells
//   s = l / (rho c) [ex max(fx(i-1), fx(i)) / hx^2 + ey ... + ez ...],
// hx the smallest of the widths of cells i-1, i, i+1, ex = 1 when mx >= 2 and 0 otherwise.
void sld_prep_step(BlockExtents blk, int intstp, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                   double& dt, const sld_module_data::SldData& sld, const SldStepWork& work,
                   const RunControl& rc, const ProcessData& pd);

// One conduction step, nothing while the model is off: T = tsld; Q the conductive heat gain of
// sld_wall_coupl; cap = rho c / dts with dts = dt, or dtlim(2, 3) with intstp = -1; then
// dT = Q / cap (explicit) or the increment of sld_imdqdt (implicit) in every interior cell,
// T += dT, the ghost cells of T filled (k3d_bcg_scalar), and T becomes tsld; dT is listed
// ("dtdt/sld_cltsld") under the temperature step's debug switch. `hyperplanes` is
// the solid cells' column of the hyperplane table (lhypln from its second column on) and
// icelhp the cell list. A failed implicit solve adds "(sld_cltsld)", sets ierr = 1 and leaves
// tsld as it was.
void sld_cltsld(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 1> hyperplanes, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                sld_module_data::SldData& sld, SldStepWork& work, const SldStepContext& ctx,
                int& ierr);

// The implicit increment: solves, for every interior solid cell,
//   (cap + (1 + 1/s3) sum C/w) dT - sum (C/w) dT_neighbour = Q,
// s3 the temperature kind's safety factor dtlim(1, kind), C the face conductances
// l_f / delta (harmonic, 0 at a symmetric domain face, the wall sides 2 l / w of the wall cell
// or 0 for regions whose flag `kind` is 2) times the closed fractions; other rows are identity
// rows. Bi-CGSTAB (itrbcg, epsbcg, the root-mean-square norm over the non-fluid cells when
// inrmbcg > 0, else the maximum norm) writes "*** bcg : iterations=" to the run log. q: in the
// right-hand side, out the increment (0 outside the solid cells). A solve that does not
// converge: "### error : bcgstb (sld_imdqdt)", "not converged", "(sld_imdqdt)" on the message
// unit, ierr = 1. ncomp: the number of equations (the step passes 1).
void sld_imdqdt(BlockExtents blk, int ncomp, int kind, View<const int, 3> iobs,
                View<const int, 1> hyperplanes, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 3> cap, View<const double, 3> lambda, View<double, 3> q,
                SldStepWork& work, const SldStepContext& ctx, int& ierr);

} // namespace ut
