// The parcel store: compaction of dead parcels, room for new ones by dropping the oldest, and
// the flat form of a parcel (its ten reals, then i, j, k and status as reals), which serves the
// hand-over of parcels between processes. The store never reallocates: it keeps the size
// MAX_PARCELS given at set-up, and every operation keeps the parcels in order of creation.
#pragma once

#include "mist/mst_module_data.hpp"

#include <span>

namespace ut::mst_module_data {

// Removes the dead parcels (negative status), keeping the order of the others. When any was
// removed, writes "%%% no. of deleted dead-parcels =" and "%%% no. of parcels =" to `unit`.
void mst_del_dead(int unit, MstData& md);

// Makes room for n new parcels: nothing when they fit; otherwise drops the 10 n oldest parcels
// ("%%% no. of reduced parcels =" to `unit`), which is allowed only while that is at most a
// tenth of the store's parcels; else "### error : maximul no. of parcels too small" and
// "(mst_module_data)(reduce_drop)" to `unit`, the store unchanged, ierr = 1.
void reduce_drop(int unit, long long n, MstData& md, int& ierr);

// Length of the flat form of a parcel.
constexpr int mst_parcel_nreal() {
    return 14;
}

// r[0..13] = x, y, z, u, v, w, rad, tmp, no_drops, toff, i, j, k, status.
void mst_parcel_to_real(std::span<double, 14> r, const MstParcel& p);

// The parcel from its flat form; the four integers are the nearest integers to r[10..13],
// halves going away from zero.
void mst_parcel_from_real(std::span<const double, 14> r, MstParcel& p);

// Sets one of the two option integers of a parcel record (the first two integers after its
// ten reals, i and j): mode 1 sets the first to 1, mode 2 to value1, mode 3 sets the second
// to 1, mode 4 to value2; any other mode changes nothing. Nothing in the run calls it.
void mst_set_opt(MstParcel& p, int value1, int value2, int mode);

} // namespace ut::mst_module_data
