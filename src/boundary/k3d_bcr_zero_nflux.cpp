/*
 * Clears the normal component of the face array f on each domain face whose code in bcdom is 2,
 * over the whole extended grid across that face. It then scales every interior cell's three
 * components by the slit masks. Only cells 1..m are masked, so faces at index 0 keep what the
 * first step left.
 */
#include "boundary/k3d_bcr_zero_nflux.hpp"
#include "common/block_extents.hpp"

namespace ut {

void k3d_bcr_zero_nflux(BlockExtents blk, View<double, 4> f, const std::array<int, 6>& bcdom,
                        const k3d_module_slits::SlitsData& slits) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Only code 2 clears a face; any other code leaves it as it is.
    constexpr int symmetric = 2;
    // Extended-grid bounds: with mx = 4 and ngx = 2, i runs from -1 to 6.
    const int i0 = 1 - ngx;
    const int i9 = mx + ngx;
    const int j0 = 1 - ngy;
    const int j9 = my + ngy;
    const int k0 = 1 - ngz;
    const int k9 = mz + ngz;

    // Without ghost layers in x, the x codes are not consulted.
    if (ngx > 0) {
        // The lower face is index 0 and the upper face is mx; -1 marks a face that is not
        // symmetric, which is skipped.
        for (const int face : {bcdom[0] == symmetric ? 0 : -1, bcdom[1] == symmetric ? mx : -1}) {
            if (face < 0) {
                continue;
            }
            for (int k = k0; k <= k9; ++k) {
                for (int j = j0; j <= j9; ++j) {
                    f(face, j, k, 1) = 0.0;
                }
            }
        }
    }
    if (ngy > 0) {
        for (const int face : {bcdom[2] == symmetric ? 0 : -1, bcdom[3] == symmetric ? my : -1}) {
            if (face < 0) {
                continue;
            }
            for (int k = k0; k <= k9; ++k) {
                for (int i = i0; i <= i9; ++i) {
                    f(i, face, k, 2) = 0.0;
                }
            }
        }
    }
    if (ngz > 0) {
        for (const int face : {bcdom[4] == symmetric ? 0 : -1, bcdom[5] == symmetric ? mz : -1}) {
            if (face < 0) {
                continue;
            }
            for (int j = j0; j <= j9; ++j) {
                for (int i = i0; i <= i9; ++i) {
                    f(i, j, face, 3) = 0.0;
                }
            }
        }
    }

    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Each component is multiplied by the mask of its own face, so a mask of 0 clears
                // it.
                f(i, j, k, 1) *= slits.islt(i, j, k);
                f(i, j, k, 2) *= slits.jslt(i, j, k);
                f(i, j, k, 3) *= slits.kslt(i, j, k);
            }
        }
    }
}

} // namespace ut
