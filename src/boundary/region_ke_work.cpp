/*
 * Sizes the k-epsilon region work arrays and writes the marked (k, epsilon) pairs into ak, each
 * raised to its floor, zeroing the update flag of each marked interior cell.
 */
#include "boundary/region_ke_work.hpp"

#include <algorithm>

namespace ut {

void RegionKeWork::create(BlockExtents blk) {
    // Two components per cell for the (k, epsilon) pair, and three marks.
    pair.resize(blk.extended_box(2), 0.0);
    mark.resize(blk.extended_box(3), 0);
}

void impose_marked_ke(BlockExtents blk, int nmarks, View<double, 4> ak, View<int, 3> flag,
                      const RegionKeWork& work, double aklw, double aelw) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                int sum = 0;
                // With nmarks 0 the sum stays 0, so nothing is imposed.
                for (int d = 1; d <= nmarks; ++d) {
                    sum += work.mark(i, j, k, d);
                }
                if (sum > 0) {
                    ak(i, j, k, 1) = std::max(aklw, work.pair(i, j, k, 1));
                    ak(i, j, k, 2) = std::max(aelw, work.pair(i, j, k, 2));
                    flag(i, j, k) = 0;
                }
            }
        }
    }
}

} // namespace ut
