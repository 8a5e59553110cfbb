// The tracking step of the parcels: once per mist step, after the injection and with the maps
// of the step standing (mst.maps), it moves every live parcel through the flow step with the
// air: r the density (level 1 current), t, ys (species 2 the specific humidity), pr, the face
// momenta ru, rv, rw, the viscosity amu and the conductivity alam. ierr = 1 after a failure,
// whose messages end with "(mst_update)".
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "mist/mst_data.hpp"

namespace ut {

// The parcels are not moved yet: they stay where they were injected, and the step gives the
// air no exchange.
void mst_update(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> t, View<const double, 4> ys, View<const double, 3> pr,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> alam, const MstGeometry& geo,
                const LogUnits& log, MistData& mst, int& ierr);

} // namespace ut
