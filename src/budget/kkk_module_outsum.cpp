/*
 * Keeps the block sums of the header up to date. storedata allocates them on its first call. At
 * each block start it moves the running level into the finished level. It then adds the step's
 * temperature and the cell velocity into level 2. cell_velocity writes that velocity into the
 * double-precision work field uvw, and each value is converted to single precision only as it is
 * added.
 */
#include "budget/kkk_module_outsum.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace ut::kkk_module_outsum {

void cell_velocity(BlockExtents blk, double floor, View<const double, 3> gmx,
                   View<const double, 3> gmy, View<const double, 3> gmz, View<const double, 4> r,
                   View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                   View<double, 4> uvw) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // A direction without ghost cells steps by 0, so the lower face is the cell's own face and
    // that face enters the mean twice; for ngx = 0 the result is ru(i) / r.
    const int sx = std::min(1, ngx);
    const int sy = std::min(1, ngy);
    const int sz = std::min(1, ngz);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double rr = 1.0 / r(i, j, k, 1);
                // Example: gmx = 1 on both faces, ru = 2 and 4, r = 2 gives (2 + 4) / 2 / 2 = 1.5;
                // with both gmx = 0 the numerator is 0, the floor keeps the divisor positive and
                // the result is 0.
                uvw(i, j, k, 1) =
                    (ru(i - sx, j, k) * gmx(i - sx, j, k) + ru(i, j, k) * gmx(i, j, k)) * rr /
                    std::max(floor, gmx(i - sx, j, k) + gmx(i, j, k));
                uvw(i, j, k, 2) =
                    (rv(i, j - sy, k) * gmy(i, j - sy, k) + rv(i, j, k) * gmy(i, j, k)) * rr /
                    std::max(floor, gmy(i, j - sy, k) + gmy(i, j, k));
                uvw(i, j, k, 3) =
                    (rw(i, j, k - sz) * gmz(i, j, k - sz) + rw(i, j, k) * gmz(i, j, k)) * rr /
                    std::max(floor, gmz(i, j, k - sz) + gmz(i, j, k));
            }
        }
    }
}

void storedata(OutsumData& d, int iunmsg, BlockExtents blk, int iter, double floor,
               View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
               View<const double, 4> r, View<const double, 3> t, View<const double, 3> ru,
               View<const double, 3> rv, View<const double, 3> rw) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (d.first_call) {
        d.first_call = false;
        const auto interior = blk.interior_box();
        try {
            // Both levels start at zero, so a roll on the very first call copies zeros into level
            // 1.
            d.tsum.resize({interior[0], interior[1], interior[2], Extent{1, 2}}, 0.0f);
            d.vsum.resize({interior[0], interior[1], interior[2], Extent{1, 3}, Extent{1, 2}},
                          0.0f);
            d.uvw.resize({interior[0], interior[1], interior[2], Extent{1, 3}}, 0.0);
        } catch (const std::bad_alloc&) {
            list_write(iunmsg, "### error : allocation failed");
            list_write(iunmsg, "(kkk_module_outsum)(storedata)");
            stop_code(999);
        } catch (const std::length_error&) {
            list_write(iunmsg, "### error : allocation failed");
            list_write(iunmsg, "(kkk_module_outsum)(storedata)");
            stop_code(999);
        }
        d.nsum = {0, 0};
    }
    // The roll comes before this step's add, so step 101 is the first contribution of the new
    // block. A run that starts mid-block holds a partial block in level 2 until the next start,
    // and nsum[0] then gives the step count of level 1.
    if (iter % block_length == 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    d.tsum(i, j, k, 1) = d.tsum(i, j, k, 2);
                    d.tsum(i, j, k, 2) = 0.0f;
                    for (int l = 1; l <= 3; ++l) {
                        d.vsum(i, j, k, l, 1) = d.vsum(i, j, k, l, 2);
                        d.vsum(i, j, k, l, 2) = 0.0f;
                    }
                }
            }
        }
        d.nsum[0] = d.nsum[1];
        d.nsum[1] = 0;
    }
    cell_velocity(blk, floor, gmx, gmy, gmz, r, ru, rv, rw, d.uvw.view());
    d.nsum[1] += 1;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                d.tsum(i, j, k, 2) += static_cast<float>(t(i, j, k));
                for (int l = 1; l <= 3; ++l) {
                    d.vsum(i, j, k, l, 2) += static_cast<float>(d.uvw(i, j, k, l));
                }
            }
        }
    }
}

} // namespace ut::kkk_module_outsum
