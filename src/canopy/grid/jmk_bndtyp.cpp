/*
 * Stores six domain-face types with a lower bound for face-fraction sums, and fills the ghost
 * layers of a two-component grid face field from those types. The fill runs axis by axis, x, then
 * y, then z, and each later axis sweeps over the ghost rows the earlier ones wrote, so edge and
 * corner ghosts also get values. The exchange between processes runs after all local fills.
 */
#include "canopy/grid/jmk_bndtyp.hpp"

#include "common/block_extents.hpp"
#include "parallel/k3d_dsr.hpp"

namespace ut {

// Stores the types as given, with no check; a value other than 1 or 2 leaves its faces untouched
// by jmk_fill_ghost.
void jmk_set_bndtyp(JmkBndtyp& bnd, int t1, int t2, int t3, int t4, int t5, int t6, double small) {
    bnd.jmk_bndtyp = {t1, t2, t3, t4, t5, t6};
    bnd.jmk_small = small;
}

void jmk_fill_ghost(const JmkBndtyp& bnd, BlockExtents blk, View<double, 4> f,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 6>& t = bnd.jmk_bndtyp;
    if (ngx > 0) {
        for (int c = 1; c <= 2; ++c) {
            // o is the other component, so radiation leaving through a mirror face comes back as
            // radiation heading inwards.
            const int o = 3 - c;
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int l = 1; l <= ngx; ++l) {
                        if (t[0] == 2) {
                            // Ghost layer l mirrors interior layer l: with ngx = 2, f(0,j,k,1) =
                            // f(1,j,k,2) and f(-1,j,k,1) = f(2,j,k,2).
                            f(1 - l, j, k, c) = f(l, j, k, o);
                        }
                        if (t[1] == 2) {
                            f(mx + l, j, k, c) = f(mx + 1 - l, j, k, o);
                        }
                    }
                }
            }
        }
    }
    if (ngy > 0) {
        for (int c = 1; c <= 2; ++c) {
            const int o = 3 - c;
            for (int k = 1; k <= mz; ++k) {
                for (int l = 1; l <= ngy; ++l) {
                    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                        if (t[2] == 2) {
                            f(i, 1 - l, k, c) = f(i, l, k, o);
                        }
                        if (t[3] == 2) {
                            f(i, my + l, k, c) = f(i, my + 1 - l, k, o);
                        }
                    }
                }
            }
        }
        // The periodic copy keeps the component: with my = 10 and ngy = 2, ghosts 0 and -1 take
        // rows 10 and 9, and ghosts 11 and 12 take rows 1 and 2.
        if (t[2] == 1 && t[3] == 1) {
            for (int c = 1; c <= 2; ++c) {
                for (int k = 1 - ngz; k <= mz + ngz; ++k) {
                    for (int l = 1; l <= ngy; ++l) {
                        for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                            f(i, 1 - l, k, c) = f(i, my + 1 - l, k, c);
                            f(i, my + l, k, c) = f(i, l, k, c);
                        }
                    }
                }
            }
        }
    }
    if (ngz > 0) {
        for (int c = 1; c <= 2; ++c) {
            const int o = 3 - c;
            for (int l = 1; l <= ngz; ++l) {
                for (int j = 1 - ngy; j <= my + ngy; ++j) {
                    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                        if (t[4] == 2) {
                            f(i, j, 1 - l, c) = f(i, j, l, o);
                        }
                        if (t[5] == 2) {
                            f(i, j, mz + l, c) = f(i, j, mz + 1 - l, o);
                        }
                    }
                }
            }
        }
    }
    k3d_dsr_dc2(blk, 0, 2, f, pd, indcmm);
}

} // namespace ut
