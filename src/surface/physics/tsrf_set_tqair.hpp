// The air next to every patch and every tree at a step of the surface model: pressure [Pa],
// temperature [K], specific humidity [kg/kg] and wind speed [m/s]. With the flow run's hourly
// driving off (weather mode) it is the weather at the middle of the step for all of them; with
// it on (flow mode) each patch takes the state of its flow cell and each tree the mean over
// the cells of its crown box.
//
// The tree values are left in a buffer (4, njmkal) that the caller hands to the canopy, which
// keeps them for its leaf balance.
#pragma once

#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_weather.hpp"

namespace ut {

// Air values of a patch or a tree that nothing else sets.
constexpr double default_air_pressure = 100000.0;
constexpr double default_air_temperature = 300.0;

// The flow state that flow mode reads, over the extended grid of the block (density of the
// current time level, temperature, pressure, mass fractions of `ns` species, face momenta on
// the upper x, y and z faces of the cells, open area fractions of those faces). A run without
// flow fields leaves the views empty: weather mode never reads them.
struct FlowAirFields {
    int ns = 0;
    View<const double, 3> r;
    View<const double, 3> t;
    View<const double, 3> pr;
    View<const double, 4> ys;
    View<const double, 3> ru, rv, rw;
    View<const double, 3> gmx, gmy, gmz;
};

// What the air state needs of the canopy: its switch, the trees and their crown boxes
// (i1, i2, j1, j2 on the canopy grid, x and y divided by NDIV, and k1, k2 in cells).
struct TreeAirCanopy {
    bool CALJMK = false;
    int njmk = 0;
    int njmkal = 1;
    int NDIV = 1;
    View<const int, 2> jmk3_ijkrange_sub; // (6, njmk)
};

// Work arrays of flow mode.
struct TqairWork {
    Array<double, 3> wind; // speed of every interior cell [m/s]
    Array<double, 2> sums; // (njmkal, 5) cell count and sums of p, T, q and speed per tree
};

// Sets ptch_air (4, mpatch) and the tree buffer `tree_air` (4, njmkal, sized here) for the step
// from `time` to `time` + `dt`: first the weather at time + dt/2 (set_weather on the Weather
// unit); then, in weather mode (lunstdy < 1), the weather for patches 1..npatch and trees
// 1..njmk; in flow mode every patch and tree first gets (100000, 300, 0, 0), then every patch
// that is not a tree patch and whose cell is warmer than 10 K the state of that cell (the
// humidity from species min(ns, 2)), and, with the canopy on, every tree with cells in its
// crown box the mean over them, its sums combined over the processes through the tree bundle.
// The wind speed of a cell averages the momenta of its two faces in each direction weighted by
// their open fractions, divided by the density. Flow mode needs a humidity species (ns >= 1).
// Failures (a failed sum over the processes adds "(set_jmk)") end with "(tsrf_set_tqair)" on
// the message unit of `comm` and ierr = 1.
void tsrf_set_tqair(const PatchComm& comm, int weather_unit, int mx, int my, int mz, double time,
                    double dt, int lunstdy, const FlowAirFields& flow,
                    const tsrf_module_patch::PatchTable& patch, const TreeAirCanopy& canopy,
                    tsrf_module_calendar::Calendar& cal, tsrf_module_weather::Weather& weather,
                    View<double, 2> ptch_air, Array<double, 2>& tree_air, TqairWork& work,
                    int& ierr);

} // namespace ut
