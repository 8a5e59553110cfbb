// The injection of one mist step: each nozzle with a positive water flow releases as many
// parcels as its flow since set-up calls for, with directions spread at random over its spray
// cone, appended to the parcel store after its dead parcels have been removed.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "mist/mst_maps.hpp"
#include "mist/mst_module_data.hpp"
#include "mist/mst_random.hpp"

namespace ut {

// Number of parcels of volume vp [m^3] that a nozzle owes after acc_time [s] at flux
// [m^3/s], having injected acc_vol [m^3]: the integer part of max(0, acc_time flux -
// acc_vol)/vp, at least 1 at a nozzle's first injection (acc_vol <= 0). A number that cannot
// fit a store of `capacity` parcels comes back as capacity + 1 (never a wrapped integer).
long long mst_parcels_owed(double acc_time, double flux, double acc_vol, double vp, int capacity);

// Injects the parcels of one step of dt [s]; cell centres from column 2 of the grid tables.
// Notices go to the message unit, "%%% no. of parcels from nozzle =" to the log. A nozzle in
// a cell closed to droplets (a line naming the mist control file, the nozzle's line and
// number, its cell and why the cell takes no droplets, from the fractions of `geo`; then
// "mist-nozzle can not set in obstacle cell: i,j,k=") and a store too small end with
// "(mst_inject)" and ierr = 1; parcels of earlier nozzles stay.
void mst_inject(BlockExtents blk, double dt, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, const MstMaps& maps, const MstGeometry& geo,
                const LogUnits& log, mst_module_data::MstData& md, MstRandom& rng, int& ierr);

} // namespace ut
