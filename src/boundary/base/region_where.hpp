// Where a face of the flow grid got its condition: the region of the boundary-condition table
// that has the face, and the line that names that region's box in its file, for the line that
// precedes a message about the face.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "boundary/base/region_faces.hpp"
#include "common/messages.hpp"

#include <array>
#include <string>

namespace ut {

// The first region of the table (0 when none) with a face normal to direction d (1..3) at
// face index f next to `cell` (its indices across d; the entry along d is not used), on the
// fluid side `sigma` (+1 or -1; 0 either), that accept(n) takes; with `last` the last such
// region, the one whose condition stands where later regions override earlier ones.
template <typename Accept>
int region_on_face(const BoundaryTable& tb, const std::array<int, 3>& ng, int d, int f, int sigma,
                   const std::array<int, 3>& cell, Accept accept, bool last = false) {
    for (int m = 1; m <= tb.nbnd; ++m) {
        const int n = last ? tb.nbnd + 1 - m : m;
        if (!accept(n)) {
            continue;
        }
        bool found = false;
        walk_region_faces(tb, n, d, ng[d - 1], [&](const RegionFace& rf) {
            bool across = rf.face == f && (sigma == 0 || rf.side == sigma);
            for (int e = 0; e < 3; ++e) {
                across = across && (e == d - 1 || (cell[e] >= rf.lo[e] && cell[e] <= rf.hi[e]));
            }
            found = found || across;
        });
        if (found) {
            return n;
        }
    }
    return 0;
}

// The where line that names region n of a table read from a file: the line of its box, its
// number among the conditions of the file, its box and side as the table holds them, then
// `what`. None for no region or a table without a source (built by hand).
inline void where_region(int iunmsg, const BoundaryTable& tb, int n, const std::string& what) {
    if (n < 1 || tb.source_file.empty()) {
        return;
    }
    std::string box;
    for (int c = 1; c <= 7; ++c) {
        box += (c == 1 ? "" : " ") + std::to_string(tb.indbnd(c, n));
    }
    const int number = tb.file_region(n) > 0 ? tb.file_region(n) : n;
    write_where(iunmsg, tb.source_file, tb.box_line(n),
                "region " + std::to_string(number) + " (box and side " + box + ") " + what);
}

} // namespace ut
