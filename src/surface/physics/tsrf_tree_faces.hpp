// The tree patches of a grid canopy as faces of the canopy grid, shared by its sun and radiation
// coupling.
#pragma once

#include "common/array.hpp"

namespace ut {

// The tree-patch face table (4, npatch): for a tree patch (type 2) its cell (3, npatch) moved
// along the axis of its face code (1..6: -x, +x, -y, +y, -z, +z) by `lower_shift` for a lower
// face (odd code) and by `upper_shift` for an upper one, and the code; zeros for other patches.
Array<int, 2> tree_patch_faces(int npatch, View<const int, 2> cell, View<const int, 1> type,
                               View<const int, 1> face, int lower_shift, int upper_shift);

// The face code that leaves on one side of a face demand: `lower_code` (the lower face of the
// cell above) where only the upper cell is occupied, the next code where only the lower one is,
// and 0 otherwise.
inline int demanded_face_code(int lower, int upper, int lower_code) {
    return lower == 0 && upper != 0 ? lower_code : lower != 0 && upper == 0 ? lower_code + 1 : 0;
}

} // namespace ut
