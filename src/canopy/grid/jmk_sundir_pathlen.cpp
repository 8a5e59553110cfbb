/*
 * Fills pfrac cell by cell from the cell widths and the magnitudes of the ray direction. Every
 * entry, including the index-0 layers, is zeroed first, and one entry axis is handled per pass of
 * the inner loop.
 */
#include "canopy/grid/jmk_sundir_pathlen.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

void jmk_sundir_pathlen(int nx, int ny, int nz, const std::array<double, 3>& sundir,
                        View<const double, 1> dx, View<const double, 1> dy,
                        View<const double, 1> dz, View<const double, 3> vfrac,
                        View<double, 5> pfrac) {
    std::fill(pfrac.flat().begin(), pfrac.flat().end(), 0.0);
    const double s[3] = {std::abs(sundir[0]), std::abs(sundir[1]), std::abs(sundir[2])};
    // The two other axes of each entry axis, in cyclic order.
    constexpr int other[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const double l[3] = {dx(i), dy(j), dz(k)};
                // t scales the direction so that its largest step relative to the cell width just
                // fills the cell. With l = (2, 2, 1) and s = (0.6, 0, 0.8): t = 1.25 and v =
                // (0.75, 0, 1). Entering through z, the x, y and z shares are 1.5, 0 and 2.5 times
                // vfrac/4, which add up to vfrac.
                const double t = 1.0 / std::max(s[0] / l[0], std::max(s[1] / l[1], s[2] / l[2]));
                const double v[3] = {t * s[0], t * s[1], t * s[2]};
                for (int c = 2; c >= 0; --c) {
                    const int a = other[c][0];
                    const int b = other[c][1];
                    const double w = vfrac(i, j, k) / (l[a] * l[b]);
                    pfrac(i, j, k, a + 1, c + 1) = (l[b] - v[b] / 2.0) * v[a] * w;
                    pfrac(i, j, k, b + 1, c + 1) = (l[a] - v[a] / 2.0) * v[b] * w;
                    pfrac(i, j, k, c + 1, c + 1) = (l[a] - v[a]) * (l[b] - v[b]) * w;
                }
            }
        }
    }
}

} // namespace ut
