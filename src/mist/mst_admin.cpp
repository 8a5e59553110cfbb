/*
 * Sets up the water-mist model once and runs one mist step per call; each stage reports through
 * ierr, and the first failure stops the routine and adds its trailer line with trail. The set-up
 * checks ns, reads the nozzle and droplet data, seeds the random numbers, reads the output
 * settings, locates the nozzles and creates the deposit store. The step rebuilds the maps before
 * the injection and the tracking, which both read them.
 */
#include "mist/mst_admin.hpp"

#include "common/listout.hpp"
#include "mist/mst_inject.hpp"
#include "mist/mst_update.hpp"

namespace ut {

void mst_prep_init(int unit, BlockExtents blk, int ns, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, const LogUnits& log,
                   const ProcessData& pd, MistData& mst, int& ierr) {
    ierr = 0;
    // The droplets take species 2 as water vapour and give the air vapour and heat.
    if (ns != 2) {
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "ns =", ns);
        list_write(log.iunmsg, "it must be = 2 (dry air and water vapour) with the water mist");
        return trail(ierr, log.iunmsg, "mst_prep_init");
    }
    mst_module_data::inputdata(unit, log, mst.data, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_prep_init");
    }
    // The seed comes from the droplet group just read, so this call must follow
    // mst_module_data::inputdata; it also comes before the output group is read.
    mst_rand_seed(mst.rng, mst.data.drop.SEED);
    mst_module_io::inputdata(unit, log, mst.out, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_prep_init");
    }
    // The nozzle positions are checked against the grid only after the data is read, since they
    // come from it.
    mst_module_data::chk_nzl_pos(log, blk, xgrd, ygrd, zgrd, pd, mst.data, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_prep_init");
    }
    // mst_alloc_deposit keeps a store that already exists, so calling the set-up again keeps the
    // deposited water.
    mst_alloc_deposit(blk, mst.exch);
}

void mst_admin(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
               View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
               View<const double, 3> t, View<const double, 4> ys, MstAirPressure pr,
               View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
               View<const double, 3> amu, View<const double, 3> alam,
               const std::array<double, 3>& gravity, const MstGeometry& geo, const LogUnits& log,
               MistData& mst, int& ierr) {
    ierr = 0;
    // The maps are rebuilt each step from geo before anything else, because the injection below
    // receives mst.maps.
    mst_make_maps(blk, geo, mst.maps);
    mst_inject(blk, dt, xgrd, ygrd, zgrd, mst.maps, geo, log, mst.data, mst.rng, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_admin");
    }
    // The tracking runs after the injection, so it moves the parcels injected in this step along
    // with the older ones.
    mst_update(blk, ns, dt, xgrd, ygrd, zgrd, r, t, ys, pr, ru, rv, rw, amu, alam, gravity, geo,
               log, mst, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "mst_admin");
    }
}

} // namespace ut
