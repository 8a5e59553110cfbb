// Everything a run of the surface model owns: the run-wide context that the program body sets
// up (log and message units, process data, file layer, CPU-time accounting), and the module
// data of every part of the model with the work arrays of its step, each created here and handed
// to the routines that use it.
#pragma once

#include "bookkeeping/acpuct.hpp"
#include "bookkeeping/file_io.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmk_module_debug.hpp"
#include "canopy/core/jmk_module_htrans.hpp"
#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/array.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"
#include "parallel/kkk_module_gthrsctr.hpp"
#include "surface/data/tsrf_module_bldcmm.hpp"
#include "surface/data/tsrf_module_bldng.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/data/tsrf_module_fixtmp.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_module_lyrstrct.hpp"
#include "surface/data/tsrf_module_matprp.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_module_srfprp.hpp"
#include "surface/driver/files/kkk_module_filnam.hpp"
#include "surface/driver/tsrf_module_io.hpp"
#include "surface/driver/tsrf_module_timer.hpp"
#include "surface/driver/tsrf_out_files.hpp"
#include "surface/physics/tsrf_building.hpp"
#include "surface/physics/tsrf_rad_admin.hpp"
#include "surface/physics/tsrf_set_tqair.hpp"
#include "surface/physics/tsrf_solid1d.hpp"
#include "surface/physics/tsrf_therm1d.hpp"
#include "surface/series/tsrf_module_aircon.hpp"
#include "surface/series/tsrf_module_phydat.hpp"
#include "surface/series/tsrf_module_raddat.hpp"
#include "surface/series/tsrf_module_rmheat.hpp"
#include "surface/series/tsrf_module_shade.hpp"
#include "surface/series/tsrf_module_weather.hpp"
#include "surface/series/tsrf_module_wtrtmp.hpp"

#include <array>
#include <string>

namespace ut {

// Set up by the program body before the model runs; read-only for the model but for the
// CPU-time table.
struct TsrfContext {
    LogUnits log;
    ProcessData pd;
    file_io::FileIo fio;
    file_io::FileNames fnames;
    AcpuctTable cpu;
};

// The run-control values of the control file: first and last iteration, the time step [s] and
// the molar masses of dry air and water vapour [kg/mol].
struct TsrfControl {
    int iters = 0;
    int itere = 0;
    double dt = 0.0;
    std::array<double, 2> wm{};
    // Where the iterations and the time step stand, for later reports: the control file's
    // name and the lines of the two reads.
    std::string file;
    long iters_line = 0;
    long dt_line = 0;
};

// Work arrays and per-step values of the step, sized once at the first step.
struct StepWork {
    Array<double, 1> wemit;     // emission weight (a copy of wsky the radiation step may raise)
    Array<double, 1> rad_lw;    // incident long-wave [W/m2]
    Array<double, 1> rad_sw;    // incident short-wave [W/m2]
    Array<double, 1> rad_dir;   // direct short-wave on the sunlit part [W/m2]
    Array<double, 1> sun_frac;  // sunlit fraction
    Array<double, 1> ts;        // surface temperature (node 0 of tsrf_tlyr) [K]
    Array<double, 2> lyr_swabs; // (mpatch, mzg) short-wave absorbed in the layers [W/m3]
    Array<double, 2> patch_out; // (mpatch, 7) columns of the PatchSurfTemp rows
    RadAdminWork rad;
    Therm1dWork therm;
    Solid1dWork solid;
    TqairWork tqair;
    BuildingWork building;
    Array<double, 2> tree_air; // (4, njmkal) air of the trees, handed to the canopy
    Array<int, 1> tree_flag;   // (njmkal) crown-box flag of every tree, for the SurfTemp sums
    // Sun and sky of the step: unit vector towards the sun; direct normal, diffuse horizontal
    // and sky long-wave radiation [W/m2].
    std::array<double, 3> sun_vec{};
    std::array<double, 3> sun_rad{};
    bool sunsky_header_done = false;
};

struct SurfaceModel {
    TsrfControl ctl;
    tsrf_module_calendar::Calendar cal;
    tsrf_module_grdindx::GrdIndx grd;
    tsrf_module_data::TsrfData data;
    tsrf_module_phydat::Phydat phydat;
    tsrf_module_bldng::Bldng bldng;
    tsrf_module_rmheat::RmHeat rmheat;
    tsrf_module_aircon::Aircon aircon;
    tsrf_module_raddat::Raddat raddat;
    tsrf_module_shade::Shade shade;
    tsrf_module_weather::Weather weather;
    tsrf_module_fixtmp::FixTmp fixtmp;
    tsrf_module_wtrtmp::WtrTmp wtrtmp;
    tsrf_module_jumoku::TsrfJumoku jumoku;
    tsrf_module_io::TsrfIo io;
    tsrf_module_patch::PatchTable patch;
    tsrf_module_srfprp::SurfPropTable srfprp;
    tsrf_module_matprp::MaterialTable mat;
    tsrf_module_lyrstrct::LyrStrct lyr;
    tsrf_module_bldcmm::Bldcmm bldcmm;
    kkk_module_gthrsctr::GatherLists gthr;
    jmk_module_data::JmkData jmk;
    jmk_module_htrans::JmkHtrans ht;
    jmk_module_debug::JmkDebug dbg;
    jmk3_module_trcnpy::TreeCanopy trees;
    kkk_module_filnam::FilNam filnam;
    tsrf_module_timer::Timer timer;
    OutFiles out;
    // Grid tables of the block (rows -1..n+2; face coordinate, cell centre, cell width and a
    // fourth column), filled by read_grid when the run needs them, else all 1.0.
    Array<double, 2> xgrd, ygrd, zgrd;
    StepWork step;
};

// The exchanges across processes of the model's patches.
inline PatchComm patch_comm(const TsrfContext& ctx, SurfaceModel& m) {
    return {ctx.pd, m.raddat.lists, m.bldcmm, ctx.log.iunmsg};
}

} // namespace ut
