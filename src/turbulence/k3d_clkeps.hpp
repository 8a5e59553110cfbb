// The standard k-epsilon model of the flow run: the eddy viscosity from k and epsilon, the
// production and destruction sources, and the transport step of k and epsilon with the region
// and sub-grid wall functions and the canopy terms.
#pragma once

#include "bookkeeping/k3d_module_resid.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "boundary/k3d_bcr_keval.hpp"
#include "boundary/k3d_bcr_wallfn_ke.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "transport/k3d_cladv.hpp"
#include "transport/k3d_cldif0.hpp"
#include "transport/k3d_imdqdt.hpp"
#include "transport/kpc_unsteady_terms.hpp"
#include "turbulence/base/k3d_clbuoy.hpp"
#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/base/nlk_module_data.hpp"
#include "turbulence/k3d_cldspf.hpp"

namespace ut {

// Eddy viscosity rmut = cmu r k^2 / eps on every cell of the extended grid (so its ghost
// values follow from those of k and eps), times fnlk when the nonlinear model is on, then the
// "mkc" damping of the interior cells (mkc_damp_eddyvis) when that model is on. r: the current
// density; amu: the molecular viscosity.
void k3d_clnut(BlockExtents blk, View<const double, 3> r, View<const double, 4> ak,
               View<const double, 3> amu, View<double, 3> rmut, const KeConstants& ke,
               const nlk_module_data::NlkData& nlk, const mkc_module_data::MkcData& mkc);

// Work fields of the k-epsilon step, sized once per run (create) so that a step allocates
// nothing; the implicit operator's storage is the flow run's own (ImdqdtWork).
struct ClkepsWork {
    Array<double, 4> adfk; // effective diffusivities of k and eps
    Array<double, 4> dkdt; // tendencies, then increments, of k and eps
    Array<double, 3> diag; // r gmc / dtk plus the implicit parts of the sources
    Array<int, 3> iobsk;   // update flag: a cell is advanced while it is positive
    Array<double, 3> u, v, w;
    Array<double, 4> uc;            // cell velocity
    Array<double, 4> gru, grv, grw; // open-area face mass fluxes (one slice)
    Array<double, 3> gb;            // buoyancy production per unit eddy viscosity
    Array<double, 3> gs;            // shear production
    Array<double, 3> ones;          // weight 1.0 of the implicit operator
    Array<double, 3> difcopy;       // second diffusivity argument of the implicit operator
    Array<double, 4> snorm;         // cell surface normals of the sub-grid wall functions
    CldspfWork cldspf;
    ClbuoyWork buoy;
    RegionKeWork region;
    AdvectionWork advection;
    Cldif0Work diffusion;
    void create(BlockExtents blk);
};

// What the k-epsilon step reads besides its arguments, and the residual monitor it feeds.
struct ClkepsContext {
    const RunControl& rc; // sigk/sige via ke; ldifk, acrke, aklw, aelw, dtlim(2, 5), gravity
    const KeConstants& ke;
    const SpeciesData& spc;
    const k3d_module_exner::ExnerData& exner;
    const k3d_module_fv::FvData& fv;
    const k3d_module_slits::SlitsData& slits;
    const BoundaryTable& tb;
    const nlk_module_data::NlkData& nlk;
    const mkc_module_data::MkcData& mkc;
    int lunstdy; // hourly unsteady mode (0 in the flow run)
    const kkk_module_unstdy::TmprlState& tmprl;
    k3d_module_resid::ResidData& resid;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    int iunmsg;
    // The implicit operator (intstp = -1): its storage, the fluid-cell count of its norm, the
    // receive list of the halo exchange and the run log of its report lines.
    ImdqdtWork* imd = nullptr;
    double ncellf = 0.0;
    const k3d_module_dc1::CellLists* dc1 = nullptr;
    int iunlog = 6;
    // Debug switches: 11 advection, 21 the canopy sources, 23 the shear production.
    DebugSwitches debug{};
};

// Production, buoyancy and destruction sources of k and eps on the interior cells: gb from
// k3d_clbuoy, gs from k3d_cldspf, then with P = max(0, gs + rmut gb):
//   dkdt(k)   += gmc (P - r eps),
//   dkdt(eps) += gmc eps/k (ce1 max(0, gs) + ce3 max(0, rmut gb) - ce2 f2 r eps),
//   diag      += gmc max(2 ce2 r eps / k, 2 P / k),
// f2 = 1 - 0.3 exp(-(Rt/6.5)^2) with Rt = r k^2/(amu eps) when the "mkc" model is on, else 1.
// gb is left for the caller.
void k3d_clkeps_prod(BlockExtents blk, int ns, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> r, View<const double, 3> t, View<const double, 4> ys,
                     View<const double, 3> pr, View<const double, 3> u, View<const double, 3> v,
                     View<const double, 3> w, View<const double, 4> uc, View<const double, 3> amu,
                     View<const double, 3> rmut, View<const double, 4> ak, View<double, 4> dkdt,
                     View<double, 3> diag, View<double, 3> gb, const ClkepsContext& ctx,
                     ClkepsWork& work);

// Advances k and eps (components 1 and 2 of ak) by one step: diffusion (ldifk > 0) and
// advection (acrke) with the open-area face fluxes, the sources, the canopy terms, then the
// region wall function, the sub-grid wall functions and the region values, which fix their
// cells (in that order, the later standing), the residuals of slots 4 and 5, and the time
// integration over the other fluid cells with dtk = dt, or with intstp = -1 the k-epsilon dtmax
// and one implicit solve for k and then for eps. Update
//   q_new = max(floor, (q + max(0, d)) / (1 - min(0, d/q)))
// (floors aklw, aelw), then the ghost layers of k and eps. r: the current level is read;
// ru, rv, rw the corrected face momenta; rmut the eddy viscosity of the step. Component 3 of
// ak (the wall-function energy) is set by the sub-grid wall functions only.
// A failed implicit solve: its report, "(k3d_clkeps)", ierr = 1, nothing advanced (the cells
// fixed by the wall functions and region values keep those values).
void k3d_clkeps(BlockExtents blk, int ns, int intstp, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, double dt,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 4> r, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<const double, 3> ru, View<const double, 3> rv,
                View<const double, 3> rw, View<const double, 3> amu, View<const double, 3> rmut,
                View<double, 4> ak, ClkepsWork& work, const ClkepsContext& ctx, int& ierr);

} // namespace ut
