/*
 * Turns each tree patch into the grid position and code of its face; tsrf_trcanopy calls it with
 * shifts 0 and -1.
 */
#include "surface/physics/tsrf_tree_faces.hpp"

#include <algorithm>

namespace ut {

Array<int, 2> tree_patch_faces(int npatch, View<const int, 2> cell, View<const int, 1> type,
                               View<const int, 1> face, int lower_shift, int upper_shift) {
    constexpr int tree_patch = 2;
    Array<int, 2> table({Extent{1, 4}, Extent{1, std::max(npatch, 1)}}, 0);
    for (int m = 1; m <= npatch; ++m) {
        if (type(m) != tree_patch) {
            continue;
        }
        const int f = face(m);
        for (int a = 1; a <= 3; ++a) {
            table(a, m) = cell(a, m);
        }
        // Example: with shifts 0 and -1, code 4 (+y) lowers the y index by one and code 3 (-y)
        // keeps it.
        table((f + 1) / 2, m) += f % 2 == 1 ? lower_shift : upper_shift;
        table(4, m) = f;
    }
    return table;
}

} // namespace ut
