// The water mist's nozzles, droplet-model values and parcel store, and the reading of the
// mist control file's groups MST_NOZZLE (one per nozzle) and MST_DROPLET.
//
// A nozzle group inherits every key but POS that it does not give from the groups before it:
// the keys are read into one set of values that stays from group to group, and only POS is
// set back to "not given" before each group.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ut::mst_module_data {

// One spray nozzle.
struct MstNozzle {
    std::array<double, 3> pos{}; // position x, y, z [m]
    std::array<int, 3> ipos{};   // cell i, j, k of the nozzle, set when it is located
    double tht = 0.0;            // polar angle of the spray axis from +z [rad]
    double phi = 0.0;            // azimuth of the spray axis from +x towards +y [rad]
    double angle = 0.0;          // half-angle of the spray cone around the axis [rad]
    double flux = 0.0;           // water volume flow [m^3/s]; 0 makes an idle nozzle
    double rad = 0.0;            // droplet radius [m]
    double vel = 0.0;            // injection speed [m/s]
    double tmp = 0.0;            // droplet temperature at injection [K]
    double no_drops = 1.0;       // drops one parcel stands for
    bool random_dt = true;       // new parcels start at a random moment of their first step
    bool pos_center = false;     // parcels start at the centre of the nozzle's cell
    double acc_time = 0.0;       // time the injection has run since set-up [s]
    double acc_vol = 0.0;        // water volume injected since set-up [m^3]
    int number = 0;              // the nozzle's group in the mist control file, from 1
    long line = 0;               // the line of that group's name
};

// One parcel: no_drops equal droplets that move together.
struct MstParcel {
    double x = 0.0, y = 0.0, z = 0.0; // position [m]
    double u = 0.0, v = 0.0, w = 0.0; // velocity [m/s]
    double rad = 0.0;                 // droplet radius [m]
    double tmp = 0.0;                 // droplet temperature [K]
    double no_drops = 0.0;            // number of drops
    double toff = 0.0;                // the parcel's clock within the current flow step [s]
    std::int32_t i = 0, j = 0, k = 0; // cell holding the parcel (local indices)
    std::int32_t status = 0;          // one of the parcel_* values; negative: dead
};

// Parcel states. Between flow steps only parcel_active and parcel_removed occur once the
// tracking step has run; any negative status marks a dead parcel, which the next compaction
// of the store removes.
inline constexpr std::int32_t parcel_new = 0;      // injected, waits for a random start moment
inline constexpr std::int32_t parcel_active = 1;   // moves with the air
inline constexpr std::int32_t parcel_here = -1;    // transient mark inside the tracking step
inline constexpr std::int32_t parcel_removed = -9; // left the domain, evaporated or deposited

// Values of group MST_DROPLET, one set per run.
struct DropletValues {
    int MAX_PARCELS = 1;     // capacity of the parcel store
    double RLIM = 1.0e-6;    // radius [m] below which a parcel is removed
    double DS_MAX = 0.05;    // velocity scale [m/s] of the sub-step rule of the tracking
    int MAX_LOOP = 9999;     // largest number of sub-steps of one parcel in one step
    double DELT_ADHES = 0.0; // time constant [s] of the release of deposited water
    bool TURB = false;       // read and echoed; nothing uses it
    bool EXPLICIT = false;   // explicit instead of implicit evaporation and droplet temperature
    double R2_RATE = 0.005;  // largest fall of r^2 in one explicit sub-step, as a fraction
    bool CALC_TEMP = true;   // droplet temperature from its heat balance, else the wet-bulb one
    int VERBOSE = 1;         // amount of progress output of the tracking step
    int SEED = 1;            // start value of the mist's random numbers (odd, below 2^23)
};

// Module data: the switch of the model, the nozzle table, the droplet values and the parcel
// store.
struct MstData {
    bool mst_on = false;            // the mist model is in use
    std::string control_file;       // the mist control file, as its messages name it
    std::vector<MstNozzle> nozzles; // in the order of the groups in the mist control file
    int nnozzle = 0;
    DropletValues drop;
    Array<MstParcel, 1> parcels; // slots 1..MAX_PARCELS, in order of creation, oldest first
    int ndrop = 0;               // slots in use
};

// Sets mst_on, then reads the MST_NOZZLE groups and the group MST_DROPLET from the mist
// control file on `unit` (echoes to log.iunlog, errors to log.iunmsg). On failure the
// routine's messages end with "(mst_module_data)(inputdata)" and ierr = 1.
void inputdata(int unit, const LogUnits& log, MstData& md, int& ierr);

// Reads every MST_NOZZLE group into the nozzle table, checking each value. A file without
// such a group, a group that cannot be read and a value out of range are reported with
// "(mst_module_data)(nmlst_nozzle)" and ierr = 1.
void nmlst_nozzle(int unit, const LogUnits& log, MstData& md, int& ierr);

// Reads MST_DROPLET, checks it and creates the parcel store of MAX_PARCELS slots. A missing or
// unreadable group, a value out of range and a store that cannot be had are reported with
// "(mst_module_data)(nmlst_drop)" and ierr = 1.
void nmlst_drop(int unit, const LogUnits& log, MstData& md, int& ierr);

// Locates every nozzle in the grid (face coordinates in column 1 of the grid tables) and keeps
// only the nozzles of the local block; lists the table on the log. A nozzle not strictly
// inside the domain, and a nozzle whose drops are wider than the smallest width of its cell
// (2 RAD), are data errors, reported with "(mst_module_data)(chknzlpos)"; the second after a
// line naming the mist control file, the nozzle's line and number, and RAD.
void chk_nzl_pos(const LogUnits& log, BlockExtents blk, View<const double, 2> xgrd,
                 View<const double, 2> ygrd, View<const double, 2> zgrd, const ProcessData& pd,
                 MstData& md, int& ierr);

// Writes "$$$ nzl%pos=" and "$$$ nzl%ipos=" with the position and the cell of every nozzle.
void mst_print_nozzles(int iunlog, const MstData& md);

// Writes "%%% ndrop=" and the number of parcels in the store. Nothing in the run calls it.
void mst_print_nparcel(int iunlog, const MstData& md);

} // namespace ut::mst_module_data
