/*
 * Keeps the parcel array dense and in creation order. Dead parcels are squeezed out in place, and
 * the oldest parcels are dropped from the front when new ones would overflow the store. Parcels
 * also convert to and from a flat row of 14 doubles.
 */
#include "mist/mst_parcel_store.hpp"

#include "common/listout.hpp"

#include <cmath>
#include <cstdint>

namespace ut::mst_module_data {

void mst_del_dead(int unit, MstData& md) {
    if (md.ndrop < 1) {
        return;
    }
    // m is the write index. It never passes n, so each copy goes to a slot already read.
    int m = 0;
    for (int n = 1; n <= md.ndrop; ++n) {
        if (md.parcels(n).status >= 0) {
            ++m;
            if (m != n) {
                md.parcels(m) = md.parcels(n);
            }
        }
    }
    if (m < md.ndrop) {
        list_write(unit, "%%% no. of deleted dead-parcels =", md.ndrop - m);
        list_write(unit, "%%% no. of parcels =", m);
    }
    md.ndrop = m;
}

void reduce_drop(int unit, long long n, MstData& md, int& ierr) {
    ierr = 0;
    if (md.ndrop + n <= md.drop.MAX_PARCELS) {
        return;
    }
    // Counted in 64 bits: a request near the integer range must fail, not wrap round.
    const long long m = 10 * n;
    // Example: ndrop 1000, MAX_PARCELS 1005, n 10 gives 1010 > 1005, so m = 100. That is not above
    // 100, so parcels 101..1000 move to 1..900 and 100 slots are freed for the 10 new ones.
    if (m > static_cast<long long>(0.1 * md.ndrop)) {
        list_write(unit, "### error : maximul no. of parcels too small");
        list_write(unit, "(mst_module_data)", "(reduce_drop)");
        ierr = 1;
        return;
    }
    list_write(unit, "%%% no. of reduced parcels =", m);
    const int kept = md.ndrop - static_cast<int>(m);
    // Copies forward from low to high slots, so no source slot has been overwritten before it is
    // read.
    for (int s = 1; s <= kept; ++s) {
        md.parcels(s) = md.parcels(s + static_cast<int>(m));
    }
    md.ndrop = kept;
}

void mst_parcel_to_real(std::span<double, 14> r, const MstParcel& p) {
    r[0] = p.x;
    r[1] = p.y;
    r[2] = p.z;
    r[3] = p.u;
    r[4] = p.v;
    r[5] = p.w;
    r[6] = p.rad;
    r[7] = p.tmp;
    r[8] = p.no_drops;
    r[9] = p.toff;
    r[10] = static_cast<double>(p.i);
    r[11] = static_cast<double>(p.j);
    r[12] = static_cast<double>(p.k);
    r[13] = static_cast<double>(p.status);
}

void mst_parcel_from_real(std::span<const double, 14> r, MstParcel& p) {
    p.x = r[0];
    p.y = r[1];
    p.z = r[2];
    p.u = r[3];
    p.v = r[4];
    p.w = r[5];
    p.rad = r[6];
    p.tmp = r[7];
    p.no_drops = r[8];
    p.toff = r[9];
    // lround takes the nearest integer, so a value slightly off its integer still maps back to it;
    // a plain cast would turn 2.9999 into 2.
    p.i = static_cast<std::int32_t>(std::lround(r[10]));
    p.j = static_cast<std::int32_t>(std::lround(r[11]));
    p.k = static_cast<std::int32_t>(std::lround(r[12]));
    p.status = static_cast<std::int32_t>(std::lround(r[13]));
}

void mst_set_opt(MstParcel& p, int value1, int value2, int mode) {
    switch (mode) {
    case 1:
        p.i = 1;
        break;
    case 2:
        p.i = value1;
        break;
    case 3:
        p.j = 1;
        break;
    case 4:
        p.j = value2;
        break;
    default:
        break;
    }
}

} // namespace ut::mst_module_data
