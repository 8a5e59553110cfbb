// The radiative wall-face marker: which faces of which regions are marked, on which side, with
// which temperature.
#include "wallheat/rad_face_flwgrd.hpp"

#include "rad_fixture.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// A marked face: (i, j, k, side component, mark, value).
using Mark = std::tuple<int, int, int, int, int, double>;

struct Marker {
    explicit Marker(ut::BlockExtents b)
        : blk(b), iobs(radtest::all_fluid(b)), values(b.extended_box(), 0.0),
          w(b.extended_box(2), -7.0), m(b.extended_box(2), 9) {
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    values(i, j, k) = 100.0 * i + 10.0 * j + k;
                }
            }
        }
    }
    std::vector<Mark> run(int d) {
        ut::rad_face_flwgrd(blk, d, iobs.cview(), values.cview(), w.view(), m.view(), tb);
        std::vector<Mark> out;
        for (int s = 1; s <= 2; ++s) {
            for (int k = 1 - blk.ngz; k <= blk.mz + blk.ngz; ++k) {
                for (int j = 1 - blk.ngy; j <= blk.my + blk.ngy; ++j) {
                    for (int i = 1 - blk.ngx; i <= blk.mx + blk.ngx; ++i) {
                        if (m(i, j, k, s) != 0) {
                            out.emplace_back(i, j, k, s, m(i, j, k, s), w(i, j, k, s));
                        }
                    }
                }
            }
        }
        return out;
    }
    ut::BlockExtents blk;
    ut::BoundaryTable tb{8};
    ut::Array<int, 3> iobs;
    ut::Array<double, 3> values;
    ut::Array<double, 4> w;
    ut::Array<int, 4> m;
};

TEST(RadFaceFlwgrd, PlanesAndVolumesGiveTheirFluidSides) {
    Marker mk(radtest::block(3, 2, 2));
    // A plane at x face 1 with the air above it (cells i = 2), rows j = 1..2, k = 2.
    radtest::add_region(mk.tb, {1, 1, 0, 2, 1, 2, 1}, 1, 280.0);
    // A thin plate at x face 2 (both sides), cell j = 1, k = 1: zero-flux, the air's values.
    radtest::add_region(mk.tb, {2, 2, 0, 1, 0, 1, 0}, 2, 0.0);
    // A volume of cells i = 3, j = 2, k = 1, computed temperature: its lower x face (air in
    // cell 2) and its upper one (air in cell 4, a ghost cell made solid here).
    radtest::add_region(mk.tb, {2, 3, 1, 2, 0, 1, 0}, 4, 0.0);
    mk.iobs(4, 2, 1) = 0;
    EXPECT_EQ(mk.run(1), (std::vector<Mark>{
                             {2, 1, 1, 1, 1, 211.0}, // plate, air below (cell 2)
                             {2, 2, 1, 1, -1, -7.0}, // volume's lower face: w kept
                             {2, 1, 1, 2, 1, 311.0}, // plate, air above (cell 3)
                             {1, 1, 2, 2, 1, 280.0}, // plane, air above
                             {1, 2, 2, 2, 1, 280.0},
                         }));
    // The plane and the plate have no y or z faces; the volume has z faces at k = 0 and 1
    // (air in cells 0 and 2) and y faces at j = 1 and 2 (air in cells 1 and 3).
    EXPECT_EQ(mk.run(2), (std::vector<Mark>{{3, 1, 1, 1, -1, -7.0}, {3, 2, 1, 2, -1, -7.0}}));
    EXPECT_EQ(mk.run(3), (std::vector<Mark>{{3, 2, 0, 1, -1, -7.0}, {3, 2, 1, 2, -1, -7.0}}));
}

TEST(RadFaceFlwgrd, LaterRegionsDecideAndPrescribedRadiativeWallsHoldTheirTemperature) {
    Marker mk(radtest::block(2, 2, 2));
    radtest::add_region(mk.tb, {0, 0, 0, 2, 0, 2, 1}, 4, 0.0);   // computed
    radtest::add_region(mk.tb, {0, 0, 0, 1, 0, 2, 1}, 4, 305.0); // prescribed on j = 1
    radtest::add_region(mk.tb, {0, 0, 1, 2, 1, 2, 1}, 3, 290.0); // heat transfer on (2, 2)
    EXPECT_EQ(mk.run(1), (std::vector<Mark>{{0, 1, 1, 2, 1, 305.0},
                                            {0, 2, 1, 2, -1, -7.0},
                                            {0, 1, 2, 2, 1, 305.0},
                                            {0, 2, 2, 2, 1, 290.0}}));
}

TEST(RadFaceFlwgrd, NothingIsMarkedWithoutFacesOrGhostLayers) {
    // One cell in x: no ghost layers, nothing marked, the marks cleared all the same.
    Marker flat(radtest::block(1, 2, 2));
    radtest::add_region(flat.tb, {0, 0, 0, 2, 0, 2, 1}, 1, 280.0);
    EXPECT_TRUE(flat.run(1).empty());
    // Boxes degenerate across the direction, and faces whose air side is solid.
    Marker mk(radtest::block(2, 2, 2));
    radtest::add_region(mk.tb, {0, 0, 1, 1, 0, 2, 1}, 1, 280.0);
    radtest::add_region(mk.tb, {0, 2, 0, 2, 1, 1, 1}, 1, 280.0);
    radtest::add_region(mk.tb, {1, 1, 0, 2, 0, 2, -1}, 1, 280.0);
    for (int j = 1; j <= 2; ++j) {
        for (int k = 1; k <= 2; ++k) {
            mk.iobs(1, j, k) = 0;
        }
    }
    EXPECT_TRUE(mk.run(1).empty());
}

} // namespace
