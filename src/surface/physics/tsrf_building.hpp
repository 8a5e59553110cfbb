// The building step of the surface model: for every building, the heat that enters its rooms
// through the room side of its surface patches and through its windows, the ventilation and the
// internal gains of its room conditions, and the advance of the room air and floor
// temperatures of its unconditioned and air-conditioned zones. While the air conditioning runs,
// the conditioned zone is held within its set range and the heat that takes is the building's
// air-conditioning load; the load with its drive energy is released outdoors and, net of what
// the ventilation already exchanges, spread over the building's patches.
//
// Heat flows of a building, bld_heat (k, j, b) [W], j = 1 sensible, 2 latent:
//   1 conducted from the room-side surfaces into the room      (latent 0)
//   2 short-wave entering through windows                       (latent 0)
//   3 internal gain
//   4 ventilation gain
//   5 total gain (sensible 1 + 2 + 3 + 4, latent 3 + 4)
//   6 released outdoors less the ventilation gain
//   7 air-conditioning load (positive: cooling)
#pragma once

#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_bldng.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/data/tsrf_module_lyrstrct.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_aircon.hpp"
#include "surface/series/tsrf_module_rmheat.hpp"

namespace ut {

// Air of the rooms and their ventilation.
constexpr double room_gas_constant = 287.0459881231874; // [J/(kg K)]
constexpr double room_air_cp = 1005.0;                  // [J/(kg K)]
// Shares of the window short-wave that heat the room air and the floor.
constexpr double window_share_air = 0.4;
constexpr double window_share_floor = 0.6;

// Columns of the per-building sums that are combined across processes.
enum BuildingSum : int {
    sum_p = 1,     // sum of A P (air pressure at the patches)
    sum_t,         // sum of A Ta
    sum_q,         // sum of A qa
    sum_area,      // sum of A
    sum_w1,        // sum of A K(n): conductance of the room sides [W/K]
    sum_w2,        // sum of A q_in [W]
    sum_w3,        // sum of A insolation through windows [W]
    sum_w4,        // heat capacity of the floor-class patches [J/K]
    sum_class1,    // area of position class 1
    sum_class2,    // area of position class 2
    sum_class3,    // area of position class 3 (windows)
    sum_gain,      // sensible gain of conduction and windows [W]
    sum_heat11,    // bld_heat (1, 1)
    sum_heat21,    // bld_heat (2, 1)
    building_sums, // count
};

// Work arrays of the building step, sized at its first call.
struct BuildingWork {
    Array<double, 2> sums;   // (mbld, 14) the patch sums
    Array<double, 2> room;   // (mbld, 5) the room values of the step
    Array<double, 2> w;      // (mbld, 5) W1..W5 handed to the room balance
    Array<double, 1> area;   // (mbld) S_A
    Array<double, 1> press;  // (mbld) S_P
    Array<double, 1> load_s; // (mbld) sensible load [W]
    Array<double, 1> load_l; // (mbld) latent load [W]
};

// V (mbld, a..c) := values a..c of the room conditions of every building's key (1 <= a,
// c <= 6; otherwise "### program error -1- (tsrf_set_rmheat)" on standard output and a stop).
void tsrf_set_rmheat(const tsrf_module_rmheat::RmHeat& rm, const tsrf_module_bldng::Bldng& b, int a,
                     int c, View<double, 2> v);

// The room balance of the step from `time` to `time` + dt: per building with S_A > 0, the
// unconditioned zone (fraction 1 - acflr) and the conditioned zone (acflr) advance their air and
// floor temperatures semi-implicitly; the conditioned zone is then held in [T_H, T_C] while the
// air conditioning runs at the hour of the step's end (linearly towards the range during its
// start-up), and the heat that takes is its load. Where the conditioned zone had no floor
// area at the last step, or its fraction has changed since (a month's Building data), both
// zones start from the mean room temperature. Updates room_temp and room_acflr; load_s and
// load_l receive the sensible and latent loads [W].
void tsrf_room_balance(const tsrf_module_bldng::Bldng& b, double time, double dt,
                       View<const double, 1> s_area, View<const double, 2> w,
                       View<const double, 1> s_press, tsrf_module_aircon::Aircon& ac,
                       View<double, 1> load_s, View<double, 1> load_l);

// What the building step reads of the model.
struct BuildingInputs {
    const tsrf_module_patch::PatchTable& patch;
    const tsrf_module_lyrstrct::LyrStrct& lyr;
    View<const int, 1> mat_pos; // position class of each material row
    const tsrf_module_data::TsrfData& data;
    const tsrf_module_rmheat::RmHeat& rm;
};

// The building step (bld_qin, bld_heat, bld_relsens, bld_rellat and room_temp of the step). A
// failure of the sums across processes, or a room whose temperatures or load are not finite
// after the room balance ("### error : room state not finite", "BldID, time =" with the
// building's id and the step's end, then its temperatures and load), ends with
// "(tsrf_building)" and ierr = 1; a building
// whose patches have no area stops the run ("### program error -1- (tsrf_building)" on
// standard output, stop code 999).
void tsrf_building(const PatchComm& comm, double time, double dt, const BuildingInputs& in,
                   tsrf_module_bldng::Bldng& b, tsrf_module_aircon::Aircon& ac, BuildingWork& work,
                   int& ierr);

} // namespace ut
