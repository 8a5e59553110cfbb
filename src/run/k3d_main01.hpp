// The flow run: owns the field arrays and the module data of every model, runs the input
// phase and the time loop.
#pragma once

#include "bookkeeping/k3d_module_resid.hpp"
#include "bookkeeping/k3d_module_rsdprf.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "budget/h18_module_eachtrm.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "coupling/kpc_module_flux.hpp"
#include "coupling/kpc_module_output.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "geometry/kkk_module_gvfc.hpp"
#include "mist/mst_admin.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "pressure/k3d_clmodv.hpp"
#include "pressure/k3d_iccg.hpp"
#include "pressure/k3d_matrix.hpp"
#include "pressure/k3d_module_amg.hpp"
#include "run/flow_fields.hpp"
#include "run/init_read_mgdiv.hpp"
#include "run/k3d_history.hpp"
#include "run/k3d_main00.hpp"
#include "run/k3d_out_monitor.hpp"
#include "run/k3d_out_rstrt.hpp"
#include "transport/k3d_cldtdt.hpp"
#include "transport/k3d_cldvdt.hpp"
#include "transport/kkk_module_htrans.hpp"
#include "transport/kpc_unsteady_terms.hpp"
#include "turbulence/base/mkc_module_data.hpp"
#include "turbulence/base/nlk_module_data.hpp"
#include "turbulence/k3d_clkeps.hpp"
#include "turbulence/mkc_model.hpp"
#include "turbulence/nlk_stress.hpp"
#include "wallheat/rad_cal_srftmp.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_cltsld.hpp"
#include "wallheat/sld_module_data.hpp"

#include <array>

namespace ut {

// The fifteen case-file units of the flow run, in slot order (slots 0 and 2..15).
struct CaseUnits {
    int u11 = 11, u13 = 13, u14 = 14, u15 = 15, u16 = 16, u17 = 17, u18 = 18, u19 = 19, u20 = 20,
        u21 = 21, u22 = 22, u23 = 23, u24 = 24, u25 = 25, u26 = 26;
};

// Run state of the time loop.
struct RunState {
    int iter = 0;               // current step number
    double time = 0.0;          // simulated time [s]
    double dt = 0.0;            // size of the current step [s]
    double dt_largest = 0.0;    // largest step this run has taken [s] (the step-size floor)
    double ppref = 0.0;         // reference (thermodynamic) pressure [Pa]
    double pprefo = 0.0;        // ppref at the start of the step's temperature phase
    int nwork = 0;              // length of the pressure-coefficient work array
    int lclosed = 0;            // no face fixes the pressure
    int nhpcap = 0;             // capacity of one hyperplane
    bool lstop = false;         // the current step is the last
    bool start_checked = false; // the invariants of the temperature step were checked
};

// Work storage of the pressure-correction step, sized once at the end of the input phase.
struct PressureStepWork {
    Array<double, 1> cwork; // 1..nwork: the matrix (five planes, or the multigrid storage)
    Array<double, 3> dscl;  // (0:mx+1, 0:my+1, 0:mz+1) diagonal scaling
    Array<double, 3> dpc;   // extended grid: source, then the pressure correction
    Array<double, 1> x;     // solver vector over the rows of the box
    MatrixWork matrix;
    IccgWork cg;
    ClmodvWork clmodv;
    void create(BlockExtents blk, int nwork, int nprocs, View<const int, 2> lhypln,
                View<const int, 1> icelhp);
};

// Everything the flow run owns for the whole run: its field arrays and the module data of the
// models it sets up, each created here and handed to the routines that use it.
struct FlowRunState {
    FlowFields f;
    KeConstants ke;
    RunControl rc;
    SpeciesData sp;
    kkk_module_unstdy::UnstdyData unstdy;
    HistoryPoints hist;
    k3d_module_amg::AmgData amg;
    kkk_module_init::InitData init;
    k3d_module_exner::ExnerData exner;
    k3d_module_fv::FvData fv;
    h18_module_eachtrm::TermBudget budget;
    kcp_module_data::CouplingSetup kcp;
    kpc_module_output::OutputSchedule kpc_out;
    BoundaryTable bnd;
    k3d_module_dc1::CellLists dc1;
    k3d_module_indcmm::ExchangeBoxes indcmm;
    k3d_module_slits::SlitsData slits;
    kkk_module_gvfc::GvfcData gvfc;
    k3d_module_resid::ResidData resid;
    k3d_module_rsdprf::RsdprfData rsdprf;
    MonitorData monitor;
    jmk_module_data::JmkData jmk;
    RestartOutData rstout;
    kpc_module_flux::FluxData flux;
    kpc_module_output::OutputState kpc_state;
    nlk_module_data::NlkData nlk;
    mkc_module_data::MkcData mkc;
    CldvdtWork cldvdt;
    kkk_module_htrans::HtransData htrans;
    rad_module_data::RadData rad;
    sld_module_data::SldData sld; // the solid conduction (in use when sld.calsld)
    SrftmpWork srftmp;            // work storage of the surface temperatures (radiosity on)
    SldStepWork sldwork;          // work storage of the solid conduction (model on)
    // The surface temperatures of the radiative wall faces per face direction as the wall
    // heat-flux kernel reads them (two-sided, -1.0e20 off the faces); radiosity on only.
    std::array<Array<double, 4>, 3> tbsrf_faces;
    CldtdtWork cldtdt;
    kkk_module_unstdy::TmprlState tmprl;
    ClkepsWork clkeps; // work storage of the k-epsilon step (sized with lturb = 1)
    NlkWork nlkwork;   // work storage of the nonlinear stress (sized with lturb = 1 and the model)
    MkcWork mkcwork;   // work storage of the "mkc" factors (sized with the model on)
    PressureStepWork prs;
    ImdqdtWork imd; // work storage of the implicit operator (intstp = -1), sized at first use
    MistData mst;   // the water mist (in use when mst.data.mst_on)
    RunState run;
};

// The input phase: creates the arrays and reads and sets up the case, in the fixed order of
// the run. ierr = 1 after a failure, whose messages end with "(k3d_main01)".
void k3d_main01_input(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns,
                      const CaseUnits& units, int& ierr);

// One time step; sets st.run.lstop on the last step. ierr = 1 after a failure.
void k3d_main01_step(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns,
                     const CaseUnits& units, int& ierr);

// The pressure-correction step of the time step: source, matrix and preconditioner,
// closed-domain correction, solve, and the velocity and pressure update with the potential
// temperature carried across it. ierr = 1 after a failed solve (nothing updated).
void k3d_main01_prscrr(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int& ierr);

// The check sums of the coupling inputs (heat weighted by the cell volume, tdrg, swlr) over the
// interior cells whose max(iobs, lower_bound) > 0, summed over all processes and written to the
// run log as "%%% sum of heat (", "%%% sum of tdrg (", "%%% sum of swlr (" with the step
// number. Nothing in the run calls it.
void k3d_main01_sums(const RunContext& ctx, const FlowRunState& st, int mx, int my, int mz,
                     int lower_bound, int iter);

// The check of the run's files before its first step, once the switches of the control data are
// known and before the mist's set-up and the initial state read anything: every file that the
// run writes (k3d_run_files: the table's outputs, the run log, the term budget's files, the
// mist's restart file and field output) is a file that it can make or write, and a file of its
// own, not one of the files that the run reads (the table's inputs, the file-name list, every
// file that group FILE_NAME names as one to read, the coarse dumps of a start from a coarser
// mesh, the stop file). Otherwise false, after the refusal on the message unit
// (files_are_their_own). The input phase makes it right before the mist's set-up (mst_cntrl01);
// with the mist on, a refusal ends with the set-up's "(k3d_main01)(mst_cntrl01)" line.
bool k3d_main01_files(const RunContext& ctx, const FlowRunState& st);

// The hooks of the water mist, each of which does nothing while the mist is not in use.
//  - mst_cntrl01, input phase, after the check of the run's files (k3d_main01_files): with a mist
//    control file named (MSTCNTRL), the mist's set-up on it and the reading of the mist restart
//    file for the start step `iters`;
//  - mst_cntrl02a, with temperature computed, before the temperature step: one mist step,
//    timed under the name "mist", then the exchange with the surface patches (none in the
//    flow run);
//  - mst_hook_heat, right after the temperature step, and mst_hook_mom, right after the
//    momentum predictor: the droplets' exchange of heat, vapour and momentum with the air;
//  - mst_cntrl03, after the other outputs of the step: the field output and, at the last step,
//    the mist restart file.
// A failure writes "(k3d_main01)(<hook>)" and sets ierr = 1.
void mst_cntrl01(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int iters,
                 int& ierr);
void mst_cntrl02a(RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns, int& ierr);
void mst_hook_heat(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int ns);
void mst_hook_mom(const RunContext& ctx, FlowRunState& st, BlockExtents blk);
void mst_cntrl03(const RunContext& ctx, FlowRunState& st, BlockExtents blk, int& ierr);

// ierr is 0 after a completed run, 1 after a failure (whose messages end with "(k3d_main01)").
void k3d_main01(RunContext& ctx, BlockExtents blk, int ns, const CaseUnits& units, int& ierr);

} // namespace ut
