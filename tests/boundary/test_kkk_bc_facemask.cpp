/*
 * Checks kkk_bc_facemask. The mask writes 1.0 into the x, y and z face fields for faces of
 * boundary regions, chosen by the icell value of the cell next to each face and by the id
 * argument. opened_faces builds one block in which every cell has icell 1 except the case's zero
 * cells, and fills all three face fields with start_value. It then adds the case's regions to a
 * table, runs the mask and records each entry that changed as a Face. The tests compare these
 * lists after sorting, so the order in which the mask visits faces has no effect on the result.
 */
#include "boundary/base/kkk_bc_facemask.hpp"

#include "bc_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using ut::Array;

// A face entry: direction (1 x, 2 y, 3 z) and its (i, j, k).
using Face = std::array<int, 4>;
using Cell = std::array<int, 3>;
using Box = std::array<int, 7>;

// Cell counts and ghost layers per direction, in the order that BlockExtents takes them.
struct Sizes {
    int mx, my, mz, ngx, ngy, ngz;
};

// Neither 0.0 nor 1.0, so any write by the mask shows up as a changed entry.
constexpr double start_value = 0.25;

struct Case {
    const char* name;
    Sizes sizes;
    // Each Box is i1 i2 j1 j2 k1 k2 side, given in face indices, as bctest::add_region takes it.
    // The cells of a box are i1 + 1..i2 and likewise in j and k, as the volume below shows.
    std::vector<Box> regions;
    // Passed as the mask's first argument. In the cases, id 1 opens faces whose examined cell has
    // icell 1, and id 0 opens faces whose examined cell has icell 0.
    int id;
    std::vector<Cell> zero_cells; // icell is 1 everywhere else
    std::vector<Face> opened;
};

// Runs the mask on face fields holding start_value; returns the faces it changed.
std::vector<Face> opened_faces(const Case& c, std::array<int, 5> flags = {2, 1, 2, 2, 2}) {
    const Sizes& s = c.sizes;
    const auto box = ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box();
    // icell spans the ghost layers as well, so a zero cell may be a ghost cell, such as (0, 3, 2)
    // in the id 0 case.
    Array<int, 3> icell(box, 1);
    for (const Cell& z : c.zero_cells) {
        icell(z[0], z[1], z[2]) = 0;
    }
    std::array<Array<double, 3>, 3> f{Array<double, 3>(box, start_value),
                                      Array<double, 3>(box, start_value),
                                      Array<double, 3>(box, start_value)};
    ut::BoundaryTable tb(8);
    for (const Box& b : c.regions) {
        // The default flags are {2, 1, 2, 2, 2}. FlagsOfTheRegionsAreNotLookedAt shows that other
        // flags give the same faces.
        bctest::add_region(tb, b, flags);
    }
    ut::kkk_bc_facemask(c.id, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz},
                        icell.cview(), f[0].view(), f[1].view(), f[2].view(), tb);
    std::vector<Face> changed;
    // Scans every entry of the extended box, ghost faces included. d picks the x, y or z field.
    for (int d = 1; d <= 3; ++d) {
        for (int k = box[2].lo; k <= box[2].hi; ++k) {
            for (int j = box[1].lo; j <= box[1].hi; ++j) {
                for (int i = box[0].lo; i <= box[0].hi; ++i) {
                    const double v = f[d - 1](i, j, k);
                    if (v != start_value) {
                        // A change to any value other than 1.0 fails here, but the face is still
                        // recorded, so the list comparison reports it too.
                        EXPECT_EQ(v, 1.0);
                        changed.push_back({d, i, j, k});
                    }
                }
            }
        }
    }
    return changed;
}

// Sorting by value lets two lists match whatever order the mask used.
std::vector<Face> sorted(std::vector<Face> faces) {
    std::sort(faces.begin(), faces.end());
    return faces;
}

const Sizes grid{4, 3, 2, 2, 2, 2};
// The same grid with a single cell in z.
const Sizes flat_grid{4, 3, 1, 2, 2, 0};

// A volume over the cells i = 2..3, j = 1..2, k = 1.
const Box volume{1, 3, 0, 2, 0, 1, 0};

TEST(RegionFaceMask, OpensTheFacesWhoseCellCarriesTheFlag) {
    // Worked case: the inflow plane covers x face 0 over cells j 1..3 and k 1..2, which is 6
    // faces. Cell (1, 2, 1) has icell 0, so with id 1 face (0, 2, 1) keeps start_value and the
    // other five open.
    const std::vector<Case> cases = {
        {"no regions", grid, {}, 1, {}, {}},
        {"inflow plane at x face 0, fluid cells examined",
         grid,
         {{0, 0, 0, 3, 0, 2, 1}},
         1,
         {{1, 2, 1}},
         {{1, 0, 1, 1}, {1, 0, 3, 1}, {1, 0, 1, 2}, {1, 0, 2, 2}, {1, 0, 3, 2}}},
        {"inflow plane at x face 0, id 0 examines the ghost cell on the region's side",
         grid,
         {{0, 0, 0, 3, 0, 2, 1}},
         0,
         {{0, 3, 2}, {1, 1, 1}},
         {{1, 0, 3, 2}}},
        {"plane at the upper x face, fluid below",
         grid,
         {{4, 4, 0, 3, 0, 2, -1}},
         1,
         {{4, 3, 2}, {5, 1, 1}},
         {{1, 4, 1, 1}, {1, 4, 2, 1}, {1, 4, 3, 1}, {1, 4, 1, 2}, {1, 4, 2, 2}}},
        {"volume, id 0: the cells inside the box",
         grid,
         {volume},
         0,
         {{2, 1, 1}, {2, 2, 1}, {3, 1, 1}, {1, 1, 1}},
         {{1, 1, 1, 1},
          {1, 1, 2, 1},
          {1, 3, 1, 1},
          {2, 2, 0, 1},
          {2, 3, 0, 1},
          {2, 2, 2, 1},
          {3, 2, 1, 0},
          {3, 2, 2, 0},
          {3, 3, 1, 0},
          {3, 2, 1, 1},
          {3, 2, 2, 1},
          {3, 3, 1, 1}}},
        {"volume, id 1: the fluid cells around the box",
         grid,
         {volume},
         1,
         {{1, 2, 1}, {3, 3, 1}, {2, 1, 2}, {2, 1, 1}},
         {{1, 1, 1, 1},
          {1, 3, 1, 1},
          {1, 3, 2, 1},
          {2, 2, 0, 1},
          {2, 3, 0, 1},
          {2, 2, 2, 1},
          {3, 2, 1, 0},
          {3, 2, 2, 0},
          {3, 3, 1, 0},
          {3, 3, 2, 0},
          {3, 2, 2, 1},
          {3, 3, 1, 1},
          {3, 3, 2, 1}}},
        {"thin plate, id 1: either neighbour",
         grid,
         {{2, 2, 0, 3, 0, 2, 0}},
         1,
         {{2, 1, 1}, {3, 1, 1}, {2, 2, 1}},
         {{1, 2, 2, 1}, {1, 2, 3, 1}, {1, 2, 1, 2}, {1, 2, 2, 2}, {1, 2, 3, 2}}},
        {"thin plate, id 0: either neighbour",
         grid,
         {{2, 2, 0, 3, 0, 2, 0}},
         0,
         {{2, 1, 1}, {3, 1, 1}, {2, 2, 1}},
         {{1, 2, 1, 1}, {1, 2, 2, 1}}},
        {"single cell in z: no z faces",
         flat_grid,
         {volume, {0, 4, 0, 3, 1, 1, -1}},
         1,
         {},
         {{1, 1, 1, 1},
          {1, 1, 2, 1},
          {1, 3, 1, 1},
          {1, 3, 2, 1},
          {2, 2, 0, 1},
          {2, 3, 0, 1},
          {2, 2, 2, 1},
          {2, 3, 2, 1}}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the gtest output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(opened_faces(c)), sorted(c.opened));
    }
}

TEST(RegionFaceMask, FlagsOfTheRegionsAreNotLookedAt) {
    const Case c{"inflow", grid, {{0, 0, 0, 3, 0, 2, 1}}, 1, {}, {}};
    const std::vector<Face> wall = opened_faces(c, {2, 1, 2, 2, 2});
    // 6 is the 3 j cells times the 2 k cells of the plane.
    EXPECT_EQ(wall.size(), 6u);
    for (const auto& flags :
         {std::array<int, 5>{3, 2, 1, 1, 1}, std::array<int, 5>{1, 4, 4, 2, 3}}) {
        EXPECT_EQ(opened_faces(c, flags), wall);
    }
}

TEST(RegionFaceMask, NeverClearsAnEntry) {
    const auto box = ut::BlockExtents{4, 3, 2, 2, 2, 2}.extended_box();
    // Every cell is 0 except (1, 1, 1), so with id 1 only faces beside that cell could open.
    Array<int, 3> icell(box, 0);
    icell(1, 1, 1) = 1;
    // fx starts at 1.0 and fy at 0.0, so a write of either 0 or 1 would show in the checks below.
    Array<double, 3> fx(box, 1.0);
    Array<double, 3> fy(box, 0.0);
    Array<double, 3> fz(box, 0.0);
    ut::BoundaryTable tb(2);
    bctest::add_region(tb, {0, 0, 0, 3, 0, 2, 1});
    ut::kkk_bc_facemask(1, ut::BlockExtents{4, 3, 2, 2, 2, 2}, icell.cview(), fx.view(), fy.view(),
                        fz.view(), tb);
    // The faces whose fluid cell lacks the flag keep what they had, open or closed.
    EXPECT_TRUE(std::all_of(fx.flat().begin(), fx.flat().end(), [](double v) { return v == 1.0; }));
    EXPECT_TRUE(std::all_of(fy.flat().begin(), fy.flat().end(), [](double v) { return v == 0.0; }));
}

TEST(RegionFaceMask, BoxBeyondTheGhostLayersIsCutAtThem) {
    // A hand-made box from x face -3 to 6 on a grid of 4 x cells with two ghost layers: its
    // x faces lie outside (face -3, or fluid cell 7), its y and z faces are cut to the cells
    // -1..6.
    Case c{"wide box", grid, {{-3, 6, 1, 2, 1, 2, 0}}, 1, {}, {}};
    // i runs over -1..6, which is 1 - 2 to 4 + 2: the cells of the extended box, where the mask
    // clips the box.
    for (int i = -1; i <= 6; ++i) {
        c.opened.push_back({2, i, 1, 2});
        c.opened.push_back({2, i, 2, 2});
        c.opened.push_back({3, i, 2, 1});
        c.opened.push_back({3, i, 2, 2});
    }
    EXPECT_EQ(sorted(opened_faces(c)), sorted(c.opened));
}

} // namespace
