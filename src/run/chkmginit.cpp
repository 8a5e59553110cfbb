/*
 * Reports each interior fluid cell (iobs >= 1) whose temperature is below 100 on one "i,j,k="
 * line. The heading lines come before the first such cell and the closing line after the last.
 * ierr ends as the count of cells reported.
 */
#include "run/chkmginit.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"

namespace ut::kkk_module_init {

void chkmginit(int iunmsg, const std::string& start_place, BlockExtents blk,
               View<const int, 3> iobs, View<const double, 3> t, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // A NaN temperature fails t < 100 and so is passed over, not reported.
                if (iobs(i, j, k) < 1 || !(t(i, j, k) < 100.0)) {
                    continue;
                }
                if (ierr == 0) {
                    if (!start_place.empty()) {
                        list_write(iunmsg, start_place);
                    }
                    list_write(iunmsg, "### error : data error");
                    list_write(iunmsg, "lack of data in initial file of coaser mesh");
                }
                list_write(iunmsg, "i,j,k=", i, j, k);
                ++ierr;
            }
        }
    }
    if (ierr > 0) {
        list_write(iunmsg, "(kkk_module_init)", "(chkmginit)");
    }
}

} // namespace ut::kkk_module_init
