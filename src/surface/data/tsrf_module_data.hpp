// General settings of the surface model (group TSRF_DATA) and the state it keeps for every
// patch of the patch table: arrays indexed by the patch row, arrays indexed by patch row and
// layer node, and the optional simple leaf layers over land patches.
//
// Layer nodes: node 0 is the outer surface, node k (1..mzg) the centre of layer k; a patch uses
// layers 1..tsrf_nlyr, and node tsrf_nlyr + 1 is its back-side node (the room of a building
// surface), which is why mzg exceeds the largest layer count by one.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"

namespace ut::tsrf_module_data {

struct TsrfData {
    // Group TSRF_DATA.
    int LCNVRG = 1;                // >= 1: daily convergence test of the step
    double DZG = 0.05;             // first (top) layer of the ground [m]
    double ZLG = 0.75;             // total depth of the ground layers [m]
    double DZW = 1e10;             // target layer thickness of building elements [m]
    double WSKY0 = 1.0;            // sky view factor of every patch at start
    double HTRNS = 11.6;           // convective coefficient of outer surfaces [W/m2K]
    bool LTRSMPL = false;          // simple leaf layers over land patches
    int LOUTSTR = 0;               // read and echoed only
    double TMP_INIT_LAND = 300.0;  // start temperature of every layer node [K]
    double TMP_INIT_BLDNG = 300.0; // start temperature of building layers and rooms [K]

    int mzg = 15;           // largest layer count + 1: the node extent of the layer arrays
    double cnvtol = 1e-5;   // tolerance of the daily convergence test
    double dt_ground = 1.0; // explicit stability limit of the layered conduction [s]

    // Per patch (1..mpatch).
    Array<int, 1> ptch_solve;    // 1: surface balance and layered conduction solve the patch
    Array<int, 1> ptch_isrf;     // surface-property row of the outer surface
    Array<double, 2> ptch_air;   // (4, mpatch) air pressure [Pa], temperature [K],
                                 // specific humidity [kg/kg], wind speed [m/s]
    Array<double, 1> ptch_hc;    // convective coefficient of the outer surface [W/m2K]
    Array<double, 1> ptch_hm;    // moisture-transfer coefficient [kg/(m2 s)]
    Array<double, 1> ptch_hback; // coefficient at the back (room) side [W/m2K]
    // (6, mpatch) terms of the last surface balance [W/m2]: absorbed short-wave, absorbed
    // long-wave, emitted long-wave, sensible, latent, conduction into the layers.
    Array<double, 2> ptch_hflx;
    Array<double, 1> wsky;      // sky view factor
    Array<double, 2> ptch_mist; // (2, mpatch) water-mist exchange
    // Simple leaf layers (only with LTRSMPL): 1 where a leaf layer stands over a land patch;
    // (3, mpatch) leaf-area density [m2/m3], thickness [m], start leaf temperature [K].
    Array<int, 1> lai_simpl_idx;
    Array<double, 2> lai_simpl_val;

    // Per patch and layer node.
    Array<int, 1> tsrf_nlyr;          // (mpatch) layers of the patch
    Array<double, 2> tsrf_tlyr;       // (mpatch, 0:mzg) node temperatures [K]
    Array<double, 2> tsrf_tlyr_prev;  // (mpatch, 0:mzg) at the last daily convergence test [K]
    Array<double, 2> tsrf_lyr_dz;     // (mpatch, 1:mzg) layer thickness [m]
    Array<double, 2> tsrf_lyr_rhoc;   // (mpatch, 1:mzg) heat capacity [J/(m3 K)]
    Array<double, 2> tsrf_lyr_lambda; // (mpatch, 1:mzg) conductivity [W/(m K)]
    Array<double, 2> tsrf_lyr_wext;   // (mpatch, 1:mzg) short-wave extinction [1/m]
    // (mpatch, 0:mzg) conductance between node k and node k+1 [W/m2K].
    Array<double, 2> tsrf_lyr_cond;
    // (mpatch, 2) overall transmittance from the outer air to the back side [W/m2K] and heat
    // capacity of the layers per area [J/(m2 K)].
    Array<double, 2> tsrf_uvalue;
};

// Reads TSRF_DATA from the control unit after a rewind. An absent group keeps the defaults
// silently; a present one is echoed on `iunlog`, its read status reported on `iunmsg`
// ("tsrf_data"), and its values checked in this order, the first failure reported as a data
// error: DZG, ZLG, DZW > 0; 0 <= WSKY0 <= 1; HTRNS >= 0; TMP_INIT_LAND, TMP_INIT_BLDNG > 0 (a
// temperature of 0 K or below would start every node at an impossible state). A failure ends
// with "(tsrf_module_data)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, TsrfData& d, int& ierr);

// Allocates and starts the per-patch arrays (with LTRSMPL also the simple leaf layers).
void allocdata01(int iunmsg, int mpatch, TsrfData& d, int& ierr);

// Allocates and starts the per-patch layer arrays with nodes up to `mzg` (stored in d.mzg).
void allocdata02(int iunmsg, int mpatch, int mzg, TsrfData& d, int& ierr);

// Reads the simple-LAD file (header line, then lines of i, j, leaf-area density, thickness,
// to the end of the file; i and j indexed like the Patch file) and gives every land patch under
// a listed column of this process's block a leaf layer with start leaf temperature 300 K.
// Errors: a line that cannot be read, i or j outside the surface model's area, a column given
// twice; each ends with "(tsrf_module_data)(read_lai_simpl)" and ierr = 1.
void read_lai_simpl(int iunmsg, int lad_unit, int mx, int my, int npatch,
                    View<const int, 2> ptch_ijk_loc, View<const int, 1> type, const ProcessData& pd,
                    const tsrf_module_grdindx::GrdIndx& grd, TsrfData& d, int& ierr);

} // namespace ut::tsrf_module_data
