// The momentum predictor of the flow run: advances the face momenta ru, rv, rw by one time step
// without the pressure correction. Per staggered control volume it assembles the pressure
// gradient, buoyancy, Coriolis, canopy drag and sub-grid wall terms, the viscous term and the
// advective term, turns the sum into a velocity increment, adds it to the momenta and finishes
// the boundary faces; it leaves in dqdt the face coefficient of the pressure correction.
//
// Fields span the extended grid (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz), components
// last; index f of a face field of direction d is the face between cells f and f+1. Grid
// tables have rows -1..n+2 and the columns face coordinate, cell centre, cell width and
// distance to the next centre.
#pragma once

#include "bookkeeping/k3d_module_resid.hpp"
#include "bookkeeping/k3d_module_rsdprf.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "transport/k3d_cladv.hpp"
#include "transport/k3d_cldifv.hpp"
#include "transport/k3d_imdqdt.hpp"
#include "transport/kpc_unsteady_terms.hpp"
#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/base/nlk_module_data.hpp"

#include <array>

namespace ut {

// Coriolis parameter of the predictor [1/s]; the horizontal diagonals carry twice its value.
inline constexpr double coriolis_parameter = 8.450311305418431e-05;

// Receiver of the predictor's body force and right-hand-side stages for the term budget, which
// belongs to a subsystem above the transport equations. The flow run implements it while the
// budget is on; a null pointer in the context leaves it out.
class CldvdtBudget {
public:
    virtual ~CldvdtBudget() = default;
    // The cell body force A (3 components) with the face fractions Q (the buoyancy and
    // Coriolis slot).
    virtual void add_vsrc1(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                           View<const double, 2> zgrd, View<const double, 4> A,
                           View<const double, 4> Q) = 0;
    // Stage n (2..5) of the running momentum right-hand side S.
    virtual void add_vsrc2(int n, BlockExtents blk, View<const double, 4> S) = 0;
};

// The module data and run-control values the predictor reads, bundled for one call. The
// "mkc" state, the residual accumulators and the budget receiver change during the call.
struct CldvdtContext {
    const RunControl& rc; // dtlim(2, 2), lvisc, acrkv, gx, gy, gz, ramb
    const KeConstants& ke;
    int ifcro;   // Coriolis switch (1 with, 0 without)
    int lunstdy; // hourly unsteady mode (>= 1 on)
    // The stored state of the hourly mode, towards which its unsteady term pulls the momenta.
    const kkk_module_unstdy::TmprlState& tmprl;
    const k3d_module_fv::FvData& fv;
    const k3d_module_slits::SlitsData& slits;
    const BoundaryTable& tb;
    const nlk_module_data::NlkData& nlk;
    mkc_module_data::MkcData& mkc;
    k3d_module_resid::ResidData& resid;
    k3d_module_rsdprf::RsdprfData& rsdprf;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    int iunmsg;
    CldvdtBudget* budget = nullptr;
    AdvectionTermSink* adv_terms = nullptr;
    CldifvBudget* difv_terms = nullptr;
    // The implicit operator (intstp = -1): its work storage, the fluid-cell count of its norm,
    // the receive list of the halo exchange and the run log of its report lines.
    ImdqdtWork* imd = nullptr;
    double ncellf = 0.0;
    const k3d_module_dc1::CellLists* dc1 = nullptr;
    int iunlog = 6;
    // Debug switches: 11 advection, 15 the viscous term, 16 the momenta after the boundary
    // finish, 22 the canopy drag.
    DebugSwitches debug{};
};

// The models whose storage the predictor's work holds: storage of a model that is off is not
// created, and a step with the model off neither writes nor reads it.
struct CldvdtModels {
    bool implicit_method = true;  // the implicit time integration (intstp = -1)
    bool nonlinear_stress = true; // the nonlinear stress of the k-epsilon model (NLKMDL >= 1)
    bool mkc = true;              // the "mkc" factor on the eddy viscosity (MKCMDL >= 1)
    bool eddy_viscosity = true;   // the k-epsilon model's eddy viscosity rmut (lturb = 1)
    bool term_budget = true;      // the term budget, which takes the face fractions as gmv
    bool unsteady_term = true;    // the hourly mode's unsteady term, which takes them too
};

// Work fields and shared values of the predictor, created once per run from the grid sizes,
// so that a step allocates nothing (the list of fixed-pressure faces grows only when a
// region table with more such faces is read).
struct CldvdtWork {
    CldvdtWork() = default;
    // implicit_method: the storage of the implicit time integration (intstp = -1) is created
    // too; without it the work serves the explicit method only. The storage of the nonlinear
    // stress and the "mkc" factor is created.
    explicit CldvdtWork(BlockExtents blk, bool implicit_method = true);
    // The storage of the models that are on only.
    CldvdtWork(BlockExtents blk, const CldvdtModels& models);

    // Direction switches min(1, ng); they stay set after a call.
    std::array<int, 3> ldirv{0, 0, 0};
    double dtv = 0.0; // the step of the whole predictor
    int npfx = 0;     // fixed-pressure face entries of the step

    // Cell body force after the sources, face viscosities after the viscous preparation.
    Array<double, 4> wrkv;
    // Momentum right-hand side per unit volume; after the time integration the velocity
    // increment of every face.
    Array<double, 4> rhsv;
    // Grid tables per momentum component c (index c - 1): the table of direction c staggered
    // for component c, plain copies otherwise.
    std::array<Array<double, 2>, 3> xgrdv;
    std::array<Array<double, 2>, 3> ygrdv;
    std::array<Array<double, 2>, 3> zgrdv;
    // Face terms of the fixed-pressure region faces: (2, capacity), the first npfx used.
    Array<double, 2> lstpfx;

    // Sources: face fractions as one field (with the term budget or the hourly mode only,
    // which take it; the step reads gmx, gmy, gmz), cell velocity, face density, face term. The
    // face term is not read after the right-hand side is formed; its storage then serves the
    // advective term (component 1: the transported velocity on entry to the region kernel) and the
    // update (the saved fixed-pressure face terms written back).
    Array<double, 4> gmv;
    Array<double, 4> uvwc;
    Array<double, 4> rfv;
    Array<double, 4> pgv;
    // The sub-grid wall fields.
    Array<double, 4> snorm;
    Array<double, 4> fwall;

    // Face velocities, formed once per step; the advective term of component c then
    // transports the velocity of direction c in place (its region faces set).
    Array<double, 3> uf;
    Array<double, 3> vf;
    Array<double, 3> wf;
    bool face_velocities_current = false;
    // Mass fluxes of the staggered control volumes (one slice) and their slit masks.
    Array<double, 4> fsx;
    Array<double, 4> fsy;
    Array<double, 4> fsz;
    Array<int, 3> isx;
    Array<int, 3> isy;
    Array<int, 3> isz;

    // Viscous preparation: cell viscosity and the molecular viscosity, nonlinear shear and
    // "mkc" factor on the faces (3 components each); the last two exist with their model on,
    // the first two with the eddy viscosity (without it the viscosity is the molecular one,
    // and wrkv holds it on the faces).
    Array<double, 3> mu;
    Array<double, 4> amf;
    Array<double, 4> snf;
    Array<double, 4> fmf;

    // Implicit time integration: open fractions of the staggered control volumes, the face
    // viscosities handed to the operator, the divisor 1.0 and the operator's diagonal factor;
    // empty unless the work was created for the implicit method.
    Array<double, 3> ax, ay, az, va, vb, one, dg;

    AdvectionWork advection;
    CldifvWork viscous;
};

// Advances ru, rv, rw by one step of the explicit method (intstp other than -1) and sets dqdt
// to the coefficient of the pressure correction (dtv on every entry). With intstp = -1 the
// step is dtlim(2, 2) and the implicit operator is used, which is not available in this
// build: its report, "(sub04)" and "(k3d_cldvdt)" go to the message unit and ierr = 1.
// r: level 1 the latest density (buoyancy, region momenta, viscous term), level 2 every face
// density and velocity. lhypln and icelhp are read by the implicit operator only.
// On failure ru, rv, rw are unchanged and ierr = 1 after "(k3d_cldvdt)".
void k3d_cldvdt(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> pr, View<const double, 3> amu, View<const double, 3> rmut,
                View<const double, 4> ak, View<double, 3> ru, View<double, 3> rv,
                View<double, 3> rw, View<double, 4> dqdt, CldvdtWork& work, CldvdtContext& ctx,
                int& ierr);

// The steps of the predictor, in the order the host runs them; each works on the host's
// arguments (Fields) and its work fields. Exposed for the tests of single steps.
namespace k3d_cldvdt_steps {

struct Fields {
    BlockExtents blk;
    int intstp;
    View<const int, 3> iobs;
    View<const int, 2> lhypln;
    View<const int, 1> icelhp;
    View<const double, 2> xgrd, ygrd, zgrd;
    View<const double, 4> r;
    View<const double, 3> pr, amu, rmut;
    View<const double, 4> ak;
    View<double, 3> ru, rv, rw;
    View<double, 4> dqdt;
};

// Switches, staggered grid tables and dtv of the step (host steps 2 to 4).
void prepare(const Fields& f, double dt, CldvdtWork& work, const CldvdtContext& ctx);

// Pressure gradient, buoyancy, Coriolis, fixed-pressure faces, diagonal, canopy drag and
// sub-grid wall stress. Fails only when the list of fixed-pressure faces cannot be allocated.
void sub01(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr);

// Face viscosities and the viscous term (nothing when lvisc <= 0).
void sub02(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr);

// The advective term of the momentum components whose direction has ghost cells.
void sub03(const Fields& f, CldvdtWork& work, CldvdtContext& ctx);

// Velocity increment of component c: rhsv / dqdt on the interior faces, a zero increment
// where the diagonal is 0.
void explicit_increment(const Fields& f, int c, View<double, 4> rhsv);

// Symmetric faces and slits, term budget, the unsteady term of the hourly mode (which returns
// at once while the mode is off), residuals; then the velocity
// increments: explicit_increment of every component, or with the implicit method
// implicit_increments and explicit_increment of the components whose direction has a single
// cell (no system to solve).
void sub04(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr);

// The implicit path of sub04 (intstp = -1): per component c whose direction has ghost cells,
// the open fractions of its staggered control volumes, its face fluxes and slits, its face
// viscosities, one implicit solve of its right-hand side, and dqdt(., c) = the operator's
// diagonal factor. A failed solve returns ierr = 1 after the operator's messages.
void implicit_increments(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr);

// Update of the interior faces, fixed-pressure face terms written back, the coefficient of
// the pressure correction, region momenta and ghost faces.
void setbc(const Fields& f, CldvdtWork& work, CldvdtContext& ctx);

// Mass fluxes through the faces of the staggered control volumes of component c into
// work.fsx, fsy, fsz (multiplied by the open fractions) and their slit masks isx, isy, isz
// (a face of a control volume is open only when both faces it joins are). Entries outside the
// stated ranges are 0.
void facevel(int c, const Fields& f, CldvdtWork& work, const CldvdtContext& ctx);

// b = the largest value of a over the cell and its neighbours along each direction with ghost
// cells (at most seven values), c = b.
void locmax(const Fields& f, const std::array<int, 3>& ldirv, View<const double, 3> a,
            View<double, 3> b, View<double, 3> c);

} // namespace k3d_cldvdt_steps

} // namespace ut
