/*
 * Checks that walking one boundary region's faces along a direction reports, in order, each face
 * with its fluid cell, the fluid side and the next face, or nothing when the box or ghost width
 * leaves no face.
 */
#include "boundary/base/region_faces.hpp"

#include "bc_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// (face, fluid cell, side, next face) of each visited position.
using Visit = std::array<int, 4>;

// Builds a table holding the single region from box and records every visited position; when lo is
// given hi must be too, and both keep only the last visit's cell bounds.
std::vector<Visit> walk(const std::array<int, 7>& box, int d, int ghost_width,
                        std::array<int, 3>* lo = nullptr, std::array<int, 3>* hi = nullptr) {
    ut::BoundaryTable tb(2);
    bctest::add_region(tb, box);
    std::vector<Visit> visits;
    ut::walk_region_faces(tb, 1, d, ghost_width, [&](const ut::RegionFace& rf) {
        EXPECT_EQ(rf.dir, d);
        visits.push_back({rf.face, rf.cell, rf.side, rf.next});
        if (lo != nullptr) {
            *lo = rf.lo;
            *hi = rf.hi;
        }
    });
    return visits;
}

TEST(RegionFaceWalk, PlanesAndVolumes) {
    struct Case {
        const char* name;
        std::array<int, 7> box;
        int d;
        int ghost_width;
        std::vector<Visit> visits;
    };
    // The last box entry picks the side: 1 and -1 give one face with fluid above or below, 0 gives
    // faces on both sides.
    const std::vector<Case> cases = {
        {"plane, fluid above", {0, 0, 0, 3, 0, 5, 1}, 1, 2, {{0, 1, 1, 1}}},
        {"plane, fluid below", {4, 4, 0, 3, 0, 5, -1}, 1, 2, {{4, 4, -1, 3}}},
        {"thin plate: below, then above",
         {0, 4, 2, 2, 0, 5, 0},
         2,
         2,
         {{2, 2, -1, 1}, {2, 3, 1, 3}}},
        {"volume: lower face, then upper face",
         {0, 4, 0, 3, 1, 3, 0},
         3,
         2,
         {{1, 1, -1, 0}, {3, 4, 1, 4}}},
        {"volume seen along x", {1, 3, 1, 2, 0, 2, 0}, 1, 2, {{1, 1, -1, 0}, {3, 4, 1, 4}}},
        {"direction without ghost cells", {0, 4, 0, 1, 2, 2, 0}, 2, 0, {}},
        {"plane has no faces along its own plane", {2, 2, 0, 3, 0, 5, 0}, 2, 2, {}},
        {"box collapsed across", {0, 4, 1, 1, 0, 0, 0}, 1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The visits are compared as an ordered list, so a wrong order fails as surely as a wrong
        // value.
        EXPECT_EQ(walk(c.box, c.d, c.ghost_width), c.visits);
    }
}

TEST(RegionFaceWalk, CellsAcrossTheFace) {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    walk({1, 3, 0, 2, 2, 5, 0}, 2, 2, &lo, &hi);
    // The last visit: the upper y face 2 of the volume, fluid cells j = 3.
    EXPECT_EQ(lo, (std::array<int, 3>{2, 3, 3}));
    EXPECT_EQ(hi, (std::array<int, 3>{3, 3, 5}));
}

} // namespace
