// The "mkc" correction of the k-epsilon model: the damping of the eddy viscosity at low
// turbulent Reynolds number and the factors fbv (momentum) and fbt (heat) that lower the
// turbulent transport in stably stratified cells.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "turbulence/base/k3d_clbuoy.hpp"
#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/k3d_cldspf.hpp"

#include <array>

namespace ut {

// Eddy-viscosity damping: with the model on (MKCMDL >= 1), for every interior cell
// R = r k^2 / (amu eps), f = (1 + 1.5 R^-1.25)(1 - exp(-(5/12) R^0.75)) and
// rmut := rmut min(1, f). Ghost cells keep their values. Nothing with the model off.
void mkc_damp_eddyvis(BlockExtents blk, View<const double, 3> r, View<const double, 3> amu,
                      View<const double, 4> ak, View<double, 3> rmut,
                      const mkc_module_data::MkcData& mkc);

// Work fields of mkc_clfbvt over the extended grid, sized once per run.
struct MkcWork {
    Array<double, 3> u, v, w;
    Array<double, 4> uc; // cell velocity
    Array<double, 4> ys; // mass fractions of a uniform composition of species 1
    Array<double, 3> gb; // buoyancy term per unit eddy viscosity
    Array<double, 3> gs; // shear production
    Array<double, 4> f;  // fbv, fbt
    ClbuoyWork buoy;
    CldspfWork cldspf;
    void create(BlockExtents blk, int ns);
};

// What mkc_clfbvt reads besides its fields.
struct MkcContext {
    const RunControl& rc; // gravity, prturb, scturb of the buoyancy term
    const SpeciesData& spc;
    const k3d_module_exner::ExnerData& exner;
    const k3d_module_fv::FvData& fv;
    const k3d_module_slits::SlitsData& slits;
    View<const double, 4> snlk; // nonlinear stress of the shear production
    const std::array<int, 6>& bcdom;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    int iunmsg;
    DebugSwitches debug{}; // 23 lists the shear production
};

// The factors of this step, stored through setfmkc (nothing with the model off): the buoyancy
// term B of a uniform composition (k3d_clbuoy) and the shear production Gs (k3d_cldspf, with
// the nonlinear stress) from the face velocities (face density interpolated linearly between
// the cell centres) and the cell velocity; Gs := max(Gs, eps); where B < 0
//   fbv = 1.36 + (0.72 B rmut - 0.36 Gs) / (eps r),
//   fbt = 1.37 + (1.6 B rmut - 0.37 Gs) / (eps r),
// elsewhere 1.0; both clamped to 0.1..1.0 and ghost-filled. rmut is the damped eddy viscosity
// of this step. A failed creation of the fields: the report of setfmkc, "(mkc_clfbvt)",
// ierr = 1.
void mkc_clfbvt(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> ru, View<const double, 3> rv,
                View<const double, 3> rw, View<const double, 3> r, View<const double, 3> t,
                View<const double, 3> pr, View<const double, 3> rmut, View<const double, 4> ak,
                MkcWork& work, const MkcContext& ctx, mkc_module_data::MkcData& mkc, int& ierr);

} // namespace ut
