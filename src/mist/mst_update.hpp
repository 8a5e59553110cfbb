// The tracking step of the parcels: once per mist step, after the injection and with the maps
// of the step standing (mst.maps), it moves every live parcel through the flow step of dt [s]
// in sub-steps of its own length, with the air: r the density (level 1 current), t, ys
// (species 2 the specific humidity), the air pressure pr [Pa], the face momenta ru, rv, rw,
// the viscosity amu and the conductivity alam; gravity (gx, gy, gz) [m/s^2].
//
// In each sub-step a parcel relaxes towards the air velocity plus its settling velocity (drag
// law Cd = max(24/Re, 20 Re^-0.7, 10/sqrt(Re))), loses water by evaporation and changes its
// temperature by heat and vapour exchange with the air (Newton-implicit over the sub-step, or
// explicit with the fall of r^2 limited to R2_RATE per sub-step, which then shortens the whole
// sub-step, motion included), moves, crosses at most one cell face, stops on a closed face
// and deposits its water when it stands in a closed cell. The sub-step's drag, heat and vapour
// exchange go into umst, tmst, ymst of the start cell, and the air temperature and humidity
// the droplets exchange with are kept with them. In the explicit form a drop colder than the
// air's dew point neither grows nor exchanges vapour in that sub-step. At the end, parcels
// that left the domain, fell below RLIM or deposited are dead (-9), the others active (1); the
// exchange arrays become rates per second (their ghost cells filled), and the deposited water
// joins the deposit store.
//
// A parcel that reaches the step with a radius below RLIM (one read from a restart file with
// radius 0, say) is dead at the start of the step.
//
// Log: "%%% max. loop of droplet-path =" with the largest sub-step count and Newton iteration
// count of the step (i10, i3), on every call; with VERBOSE >= 1 "%%% icnt(mst_update) =" with
// the six counters (6i10); with VERBOSE >= 2 "%%% itr/mst_update=" after every implicit solve.
// Warnings to the message unit: "%%% warning : dt1<=dteps (mst_update)", "%%% warning :
// droplet too fast" with the parcel's number. Only vertical gravity is supported: gx or gy
// not 0 writes "### program not compatible with gx,gy (mst_update)" to standard output and
// stops. ierr = 1 after a failed parcel hand-over, reported with "(mst_update)".
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "mist/mst_data.hpp"

#include <array>

namespace ut {

// The air pressure [Pa] the droplets see: a field over the extended grid where the flow's
// pressure field holds the pressure itself, or one value for every cell (the reference
// pressure, where the flow's field holds only the deviation from it).
class MstAirPressure {
public:
    static MstAirPressure field(View<const double, 3> p) { return {p, 0.0}; }
    static MstAirPressure uniform(double p) { return {{}, p}; }

    double operator()(int i, int j, int k) const {
        return field_.data() != nullptr ? field_(i, j, k) : uniform_;
    }

private:
    MstAirPressure(View<const double, 3> f, double u) : field_(f), uniform_(u) {}
    View<const double, 3> field_;
    double uniform_;
};

void mst_update(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> t, View<const double, 4> ys, MstAirPressure pr,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> amu, View<const double, 3> alam,
                const std::array<double, 3>& gravity, const MstGeometry& geo, const LogUnits& log,
                MistData& mst, int& ierr);

// The hand-over of parcels that left the local block to the process that owns their new cell.
// With one process there is nothing to hand over: flag = 1, ierr = 0.
void mst_comm_parcels(int iunmsg, BlockExtents blk, int& flag, int& ierr);

} // namespace ut
