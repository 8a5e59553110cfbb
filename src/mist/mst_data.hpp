// The data of the water-mist model, in one value that the flow run owns for the whole run and
// hands to every mist call.
#pragma once

#include "mist/mst_exchange.hpp"
#include "mist/mst_maps.hpp"
#include "mist/mst_module_data.hpp"
#include "mist/mst_module_io.hpp"
#include "mist/mst_random.hpp"
#include "mist/mst_work.hpp"

namespace ut {

struct MistData {
    mst_module_data::MstData data; // mst_on, nozzles, droplet values, parcel store
    mst_module_io::MstIo out;      // field output settings and file
    MstMaps maps;                  // the droplets' cell and face maps of the current step
    MstExchange exch;              // exchange arrays of the step and the deposit store
    MstRandom rng;                 // the mist's random numbers
    MstTrackWork track;            // working storage of the tracking step
    MstPatchWork patch_work;       // working storage of the exchange with surface patches
};

} // namespace ut
