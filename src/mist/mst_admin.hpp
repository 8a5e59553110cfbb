// The water-mist model: spray nozzles that inject droplet parcels into the flow. Its set-up
// reads the mist control file once; its step runs once per flow step while temperature is
// computed. One mist step, in order: the cell and face maps from the current fractions, the
// injection of the step's parcels, the tracking of every parcel through the step. The droplets'
// exchange with the air is applied by the interaction routines (mst_exchange.hpp) after the
// temperature step and after the momentum predictor.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "mist/mst_data.hpp"
#include "mist/mst_update.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// The set-up, on the open mist control file `unit`: the nozzle and droplet groups (mst_on is
// set first), the output group, the location of every nozzle in the grid, the deposit store.
// The model needs the two species dry air and water vapour: ns other than 2 is refused with a
// data error before anything is read. Failures end with "(mst_prep_init)" and ierr = 1.
void mst_prep_init(int unit, BlockExtents blk, int ns, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, const LogUnits& log,
                   const ProcessData& pd, MistData& mst, int& ierr);

// One mist step of dt [s]: maps, injection, tracking (mst_update, with the arguments of this
// call; pr the air pressure, gravity (gx, gy, gz) [m/s^2]). A failure of the injection or the
// tracking ends with "(mst_admin)" and ierr = 1.
void mst_admin(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
               View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
               View<const double, 3> t, View<const double, 4> ys, MstAirPressure pr,
               View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
               View<const double, 3> amu, View<const double, 3> alam,
               const std::array<double, 3>& gravity, const MstGeometry& geo, const LogUnits& log,
               MistData& mst, int& ierr);

} // namespace ut
