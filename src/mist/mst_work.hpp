// Working storage of the mist step, sized at first use and kept for the run, so that no mist
// step allocates.
#pragma once

#include "common/array.hpp"
#include "mist/mst_interp.hpp"

#include <array>

namespace ut {

// The tracking step's: the face velocities, the wet-bulb temperature of every cell (computed
// at most once per cell and step, when the droplet temperature is the wet-bulb one), the water
// deposited during the step, and the step's counters.
struct MstTrackWork {
    MstFaceVelocity fvel;
    Array<double, 3> wetbulb;  // wet-bulb temperature of the cell [K]
    Array<int, 3> wetbulb_set; // 1 once the cell's wet-bulb temperature of the step is known
    Array<double, 3> deposit;  // water [kg] deposited in the cell during the step
    // With VERBOSE >= 1, parcels of the step that ended outside the global domain in x, in y,
    // below it, above it, with a radius below RLIM, and after six or more stalled sub-steps.
    std::array<int, 6> icnt{};
};

// The exchange with the surface patches', over the extended grid.
struct MstPatchWork {
    Array<double, 3> release; // release rate of deposited water [kg/s]
    Array<double, 3> area;    // patch area of the cell [m^2]
    Array<double, 4> vapour;  // 1: evaporation [kg/s], 2: the same times the saturation humidity
};

} // namespace ut
