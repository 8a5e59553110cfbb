// The region face walk: the one rule by which the boundary kernels and checks visit the
// faces of a boundary region.
//
// For region b and direction d (1 x, 2 y, 3 z) with ghost cells, let lo and hi be the box
// bounds along d and sigma the side. The region has faces normal to d only when it spans
// cells in both other directions. Positions c run from lo + max(sigma, 0) in steps of
// hi - lo + 1 while c <= hi + 1 + min(sigma, 0); each gives the face f = min(c, hi), the fluid
// cell P = c, the fluid side s = 2(c - f) - 1 and the neighbour face n = f + s.
//
// A plane with side +1 gives its face with the fluid above, side -1 with the fluid below,
// side 0 both (below first). A volume gives its lower face (fluid cell lo) and then its upper
// face (fluid cell hi + 1).
#pragma once

#include "boundary/base/bndcnd_table.hpp"

#include <algorithm>
#include <array>

namespace ut {

// One visited face of a region.
struct RegionFace {
    int dir = 1;  // 1 x, 2 y, 3 z
    int face = 0; // f: face index along dir
    int cell = 0; // P: index along dir of the cell on the fluid side
    int side = 1; // s: +1 the fluid cell lies above the face (P = f + 1), -1 below (P = f)
    int next = 0; // n = f + s: the next face into the fluid
    // Box of the fluid cells along the face, (i, j, k) order: along dir the single index
    // cell, across it the cells lower bound + 1 .. upper bound of the region.
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
};

// Lower and upper face index of region b along direction d.
inline int region_lower(const BoundaryTable& tb, int b, int d) {
    return tb.indbnd(2 * d - 1, b);
}
inline int region_upper(const BoundaryTable& tb, int b, int d) {
    return tb.indbnd(2 * d, b);
}

// Whether region b has faces normal to direction d: the direction has ghost cells
// (ghost_width > 0) and the box spans at least one cell in each of the two other directions.
inline bool region_has_faces(const BoundaryTable& tb, int b, int d, int ghost_width) {
    if (ghost_width <= 0) {
        return false;
    }
    for (int e = 1; e <= 3; ++e) {
        if (e != d && !(region_lower(tb, b, e) < region_upper(tb, b, e))) {
            return false;
        }
    }
    return true;
}

// Calls visit(const RegionFace&) for every face of region b normal to direction d, in walk
// order; nothing when the region has no faces normal to d.
template <typename Visit>
void walk_region_faces(const BoundaryTable& tb, int b, int d, int ghost_width, Visit&& visit) {
    if (!region_has_faces(tb, b, d, ghost_width)) {
        return;
    }
    const int lo = region_lower(tb, b, d);
    const int hi = region_upper(tb, b, d);
    const int sigma = tb.indbnd(7, b);
    if (hi < lo) {
        return; // not a box; the reader never stores one
    }
    RegionFace rf;
    rf.dir = d;
    for (int e = 1; e <= 3; ++e) {
        rf.lo[e - 1] = region_lower(tb, b, e) + 1;
        rf.hi[e - 1] = region_upper(tb, b, e);
    }
    const int step = hi - lo + 1;
    for (int c = lo + std::max(sigma, 0); c <= hi + 1 + std::min(sigma, 0); c += step) {
        rf.face = std::min(c, hi);
        rf.cell = c;
        rf.side = 2 * (c - rf.face) - 1;
        rf.next = rf.face + rf.side;
        rf.lo[d - 1] = c;
        rf.hi[d - 1] = c;
        visit(static_cast<const RegionFace&>(rf));
    }
}

} // namespace ut
