/*
 * Each call first drops the store's dead parcels and then walks the nozzles in order. For each
 * nozzle with positive flow it checks that the nozzle's cell takes droplets and advances the
 * nozzle's clock by dt. mst_parcels_owed then gives how many whole parcels the flow owes,
 * reduce_drop is called with that count, slots ndrop+1 to ndrop+n are filled, and only then does
 * ndrop advance. acc_time and acc_vol live on the nozzle across calls, so the part of a parcel not
 * injected in one step carries to the next.
 */
#include "mist/mst_inject.hpp"

#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "mist/mst_parcel_store.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

constexpr double two_pi = 6.283185307179586;

} // namespace

long long mst_parcels_owed(double acc_time, double flux, double acc_vol, double vp, int capacity) {
    // Worked case: acc_time 2, flux 1e-6, acc_vol 1.5e-6 and vp 2e-7 give owed 2.5, so n is 2 and
    // half a parcel stays owed for later steps.
    const double owed = std::max(0.0, acc_time * flux - acc_vol) / vp;
    // More parcels than the store holds (or a volume that vanished) cannot be injected: the
    // count stops just above the capacity, so that the room check refuses it.
    const long long too_many = static_cast<long long>(capacity) + 1;
    // The negated compare also sends a NaN owed (0/0 when vp is 0 and nothing is owed) to capacity
    // + 1, so the cast to an integer only ever sees values that fit.
    long long n =
        !(owed <= static_cast<double>(too_many)) ? too_many : static_cast<long long>(owed);
    // On a first injection an owed count of 0 also becomes 1.
    if (acc_vol <= 0.0 && n < 2) {
        n = 1;
    }
    return n;
}

void mst_inject(BlockExtents blk, double dt, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, const MstMaps& maps, const MstGeometry& geo,
                const LogUnits& log, mst_module_data::MstData& md, MstRandom& rng, int& ierr) {
    using namespace mst_module_data;
    ierr = 0;
    if (md.nnozzle < 1) {
        return;
    }
    // This must come before any slot ndrop + p is written, because removing dead parcels can
    // change ndrop.
    mst_del_dead(log.iunmsg, md);
    // A direction of one cell carries no velocity.
    const double fx = blk.ngx > 0 ? 1.0 : 0.0;
    const double fy = blk.ngy > 0 ? 1.0 : 0.0;
    const double fz = blk.ngz > 0 ? 1.0 : 0.0;

    for (MstNozzle& nz : md.nozzles) {
        if (nz.flux <= 0.0) {
            continue;
        }
        const auto [i, j, k] = nz.ipos;
        if (maps.mst_cellmap(i, j, k) < 1) {
            // The cell may be open air: say which nozzle it is and why no droplet may start
            // there.
            write_where(log.iunmsg, md.control_file, nz.line, "nozzle", nz.number,
                        "stands in the cell i,j,k =", i, j, k,
                        ", which takes no droplets : " + mst_closed_reason(geo.fv, i, j, k));
            list_write(log.iunmsg, "### error : data error");
            list_write(log.iunmsg, "mist-nozzle can not set in obstacle cell: i,j,k=", i, j, k);
            return trail(ierr, log.iunmsg, "mst_inject");
        }
        const std::array<double, 3> at =
            nz.pos_center ? std::array<double, 3>{xgrd(i, 2), ygrd(j, 2), zgrd(k, 2)} : nz.pos;
        const double vp = nz.no_drops * four_thirds_pi * nz.rad * nz.rad * nz.rad;
        // The clock advances before the count, so the owed parcels include this step's flow;
        // acc_vol then grows by whole parcels only, which keeps the leftover fraction.
        nz.acc_time += dt;
        const long long n =
            mst_parcels_owed(nz.acc_time, nz.flux, nz.acc_vol, vp, md.drop.MAX_PARCELS);
        nz.acc_vol += static_cast<double>(n) * vp;
        // The count is passed before any slot is written, so a failing nozzle leaves none of its
        // own parcels in the store.
        reduce_drop(log.iunmsg, n, md, ierr);
        if (ierr != 0) {
            return trail(ierr, log.iunmsg, "mst_inject");
        }
        if (n > 0) {
            list_write(log.iunlog, "%%% no. of parcels from nozzle =", n);
        }
        const double ct = std::cos(nz.tht);
        const double st = std::sin(nz.tht);
        const double cp = std::cos(nz.phi);
        const double sp = std::sin(nz.phi);
        const double ca = std::cos(nz.angle);
        for (int p = 1; p <= static_cast<int>(n); ++p) {
            MstParcel& q = md.parcels(md.ndrop + p);
            q.i = i;
            q.j = j;
            q.k = k;
            q.x = at[0];
            q.y = at[1];
            q.z = at[2];
            q.rad = nz.rad;
            q.tmp = nz.tmp;
            q.no_drops = nz.no_drops;
            q.status = nz.random_dt ? parcel_new : parcel_active;
            // A direction spread uniformly over the solid angle of the cone around the axis.
            std::array<double, 2> xi{};
            mst_rand_array(rng, xi);
            const double a = two_pi * xi[0];
            // c is the cosine of the angle from the axis: xi[1] = 0 gives c = 1 (along the axis),
            // and xi[1] = 1 gives c = cos(angle) (the cone's edge).
            const double c = 1.0 - xi[1] + xi[1] * ca;
            const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
            const double s1 = s * std::cos(a);
            const double s2 = s * std::sin(a);
            // Rotates the local direction (s1, s2, c) by tht and then by phi. For s = 0, c = 1
            // this gives (sin tht cos phi, sin tht sin phi, cos tht), which is the cone's axis.
            const double e1 = s1 * ct + c * st;
            q.u = nz.vel * fx * (e1 * cp - s2 * sp);
            q.v = nz.vel * fy * (e1 * sp + s2 * cp);
            q.w = nz.vel * fz * (c * ct - s1 * st);
        }
        // ndrop advances only after the loop, so slots are indexed from the count before this
        // nozzle.
        md.ndrop += static_cast<int>(n);
    }
}

} // namespace ut
