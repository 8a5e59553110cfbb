// The temperature and species step of the flow run: advances the temperature t and the ns mass
// fractions ys by one time step. Per cell it assembles the right-hand side of the temperature
// equation (heat per volume: change of the reference pressure, the sensible heat source, the
// sensible exchange with surfaces, diffusion) and of each species equation (mass per volume and
// time: the water-vapour sources, diffusion), adds the advective terms and the terms of the
// hourly mode, and turns them into increments with the explicit method:
//
//   t_new    = t    + dtt / (gmc r2) [ (S_T + D_T) / cpmx + A_T + U_T ]
//   y_new(l) = y(l) + dtt / (gmc r2) [ S_Y(l) + D_Y(l) + A_Y(l) + U_Y(l) ]
//
// then clips the mass fractions at 1e-20, renormalises them to a sum of 1 and refreshes the
// ghost cells. With itmpt = 2 the transport runs in potential temperature (t times the Exner
// factor) and the result is converted back.
//
// Fields span the extended grid (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz), components last;
// index f of a face field of direction d is the face between cells f and f+1. Grid tables have
// rows -1..n+2; column 3, the cell width, gives the cell volume.
#pragma once

#include "bookkeeping/k3d_module_resid.hpp"
#include "bookkeeping/k3d_module_rsdprf.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "geometry/kkk_module_gvfc.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "transport/k3d_cladv.hpp"
#include "transport/k3d_cldif_ty.hpp"
#include "transport/k3d_imdqdt.hpp"
#include "transport/kkk_module_htrans.hpp"
#include "transport/kpc_unsteady_terms.hpp"
#include "turbulence/base/k3d_clbuoy.hpp"
#include "turbulence/base/mkc_module_data.hpp"

namespace ut {

// Receivers of the step's intermediate arrays that belong to subsystems above the transport
// equations: the term budget and the surface-flux fields of the coupling.
// The flow run implements them; a null pointer in the context leaves them out.
class CldtdtHooks {
public:
    virtual ~CldtdtHooks() = default;
    // Stage n (1 sources, 3 after advection) of the temperature right-hand side S.
    virtual void add_sflx(int n, BlockExtents blk, View<const double, 3> S) = 0;
    // Stage n (2 sources, 3 after advection) of the species right-hand sides S (ns components).
    virtual void add_sflx2(int n, BlockExtents blk, int ns, View<const double, 4> S) = 0;
    // n = 1: the mixture heat capacity; n = 2: the Exner factor (an empty one stands for 1.0).
    virtual void add_ssrc(int n, BlockExtents blk, View<const double, 3> S) = 0;
    // The sensible and latent surface fluxes of the coupling from the source arrays of the step
    // (kpc_set_flux): dtdt the temperature sources, dydt the species sources, heat the heat
    // sources. A failure is reported on iunmsg and sets ierr = 1.
    virtual void set_flux(int iunmsg, BlockExtents blk, int ns, View<const double, 3> dtdt,
                          View<const double, 4> dydt, View<const double, 4> heat, int& ierr) = 0;
};

// The module data and run-control values the step reads, bundled for one call. The "mkc"
// state, the residual accumulators and the receivers change during the call.
struct CldtdtContext {
    const RunControl& rc; // prturb, scturb, ldift, acrkt, acrky, dtlim(2, 3)
    const KeConstants& ke;
    int lunstdy; // hourly unsteady mode (>= 1 on)
    const kkk_module_unstdy::TmprlState& tmprl;
    const k3d_module_fv::FvData& fv;
    const kkk_module_gvfc::GvfcData& gvfc;
    const k3d_module_slits::SlitsData& slits;
    const k3d_module_exner::ExnerData& exner;
    const SpeciesData& spc;
    const BoundaryTable& tb;
    const kkk_module_htrans::HtransData& htrans;
    mkc_module_data::MkcData& mkc;
    k3d_module_resid::ResidData& resid;
    k3d_module_rsdprf::RsdprfData& rsdprf;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    int iunmsg;
    // Radiative wall surface temperatures for walls with it = 4 (all empty: radiosity off).
    WallSurfaceTemperatures tbsrf{};
    CldtdtHooks* hooks = nullptr;
    AdvectionTermSink* adv_terms = nullptr;
    ScalarDiffusionTermSink* dif_terms = nullptr;
    // The implicit operator (intstp = -1): its work storage, the fluid-cell count of its norm,
    // the receive list of the halo exchange and the run log of its report lines.
    ImdqdtWork* imd = nullptr;
    double ncellf = 0.0;
    const k3d_module_dc1::CellLists* dc1 = nullptr;
    int iunlog = 6;
    // Debug switches: 13 the increments and the wall factors, 11 advection.
    DebugSwitches debug{};
    // Work storage of the advective terms shared with another step of the time step, sized
    // for max(ns, 1) components before the first step; null: the work's own.
    AdvectionWork* advection = nullptr;
};

// Work fields of the step, created once per run from the grid sizes and the species count, so
// that a step allocates nothing. Every field spans the extended grid.
struct CldtdtWork {
    CldtdtWork() = default;
    // implicit_method: the storage of the implicit operator (intstp = -1) is created too;
    // own_advection: the storage of the advective terms (not created when the step is given
    // shared storage, CldtdtContext::advection).
    CldtdtWork(BlockExtents blk, int ns, bool implicit_method = true, bool own_advection = true);

    double dtt = 0.0; // the step of this call: dt, or dtlim(2, 3) with intstp = -1

    Array<double, 3> cpmx;  // mixture heat capacity, sum of ys(l) acps(l)
    Array<double, 3> alamt; // effective conductivity alam + cpmx rmut / prturb
    Array<double, 4> adfst; // effective diffusivities adfs(l) + rmut / scturb (ns components)
    // Right-hand sides of the temperature and species equations, then their increments.
    Array<double, 3> dtdt;
    Array<double, 4> dydt;
    Array<double, 3> rdtm; // time coefficient gmc r(level 2) / dtt (interior)
    // Implicit source coefficients, component 0 temperature, l species l.
    Array<double, 4> sdgn;
    Array<double, 3> fsrf; // surface-exchange factor (1.0), later the unscaled wall factor
    // Temperature to potential temperature: formed with itmpt = 2 (and 1.0 in the hourly mode)
    // only; otherwise the factor is 1.0 and the field is neither written nor read.
    Array<double, 3> exnr;
    // Wall diffusion factors of temperature and of the mass fractions (z faces).
    Array<double, 3> fwtt;
    Array<double, 3> fwty;
    // Heat-transfer coefficients per direction (3 components), for the diffusion at walls with
    // a radiative surface temperature; formed only when such temperatures are handed in.
    Array<double, 4> htcf;
    Array<double, 4> snorm; // scratch of the near-wall factors (3 components)
    // Buoyancy production per unit eddy viscosity, which the near-wall factors read (formed
    // from the temperature of the step before it turns into potential temperature), and the
    // work fields of its kernel.
    Array<double, 3> gb;
    ClbuoyWork buoy;
    // Correction fluxes of the diffusion, then the advecting mass fluxes of temperature
    // (two slices each).
    Array<double, 4> fltx;
    Array<double, 4> flty;
    Array<double, 4> fltz;
    // Advecting mass fluxes of the species (one slice each).
    Array<double, 4> flyx;
    Array<double, 4> flyy;
    Array<double, 4> flyz;
    Array<double, 3> ysum; // sum of the clipped mass fractions
    // Of the implicit operator: the diffusivities of the z faces (temperature: the unscaled
    // wall factor times alamt; species: fwty times adfst), the diagonal of one system and the
    // heat-capacity argument 1.0 of the species systems; empty without the implicit method.
    Array<double, 3> alamw;
    Array<double, 4> adfsw;
    Array<double, 3> dgim;
    Array<double, 3> cpone;

    AdvectionWork advection;
    CldifTyWork diffusion;
};

// Sets every cell of f over the extended grid to 1.0.
void kkk_fill_one(BlockExtents blk, View<double, 3> f);

// Checks, once in the input phase, what the step divides by: at least one species, a positive
// specific heat of every species and a positive temperature in every interior cell. Each
// failure writes "### data error (k3d_cldtdt)" and the item with its value (for a field the
// first offending cell) to `iunmsg`; then "(k3d_cldtdt_check_start)" and ierr = 1.
void k3d_cldtdt_check_start(int iunmsg, BlockExtents blk, int ns, View<const double, 4> acps,
                            View<const double, 3> t, int& ierr);

// Advances t and ys (interior and ghost cells) by one step of the explicit method (intstp other
// than -1), or with intstp = -1 by one step of dtlim(2, 3) with the implicit operator (one
// system for the temperature, one per species; a solve that fails ends the step with ierr = 1
// after its messages and "(k3d_cldtdt)"). r: only level 2 is read. iobs goes to the residual
// monitor; lhypln and icelhp are read by the implicit operator only. A cell whose open volume
// fraction is 0 keeps its values. On failure ys is unchanged, so is t, and ierr = 1 after
// "(k3d_cldtdt)".
void k3d_cldtdt(BlockExtents blk, int ns, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, double ppref, double pprefo,
                View<const double, 3> pr, View<const double, 4> r, View<const double, 3> ru,
                View<const double, 3> rv, View<const double, 3> rw, View<const double, 3> alam,
                View<const double, 4> adfs, View<const double, 4> acps, View<const double, 3> rmut,
                View<const double, 3> amu, View<const double, 4> ak, View<double, 3> t,
                View<double, 4> ys, CldtdtWork& work, CldtdtContext& ctx, int& ierr);

} // namespace ut
