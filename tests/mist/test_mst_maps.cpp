// The cell and face maps of the droplets, from the fractions, the surface data and the
// closed-cell marks, with their ghost layers.
#include "mist/mst_maps.hpp"
#include "mist_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using msttest::Fractions;

TEST(MstMaps, CellCodes) {
    Fractions f({4, 3, 5, 2, 2, 2});
    f.fv.swlr(2, 1, 1, 2) = 0.3; // positive surface data
    f.fv.gmc(3, 1, 1) = 0.5;     // porous
    f.fv.igrp(4, 1, 1) = 1;      // closed by the building of the fractions (gmc stays 1)
    f.fv.swlr(1, 2, 1, 1) = -0.1;
    f.build();
    EXPECT_EQ(f.cell(1, 1, 1), 1);
    EXPECT_EQ(f.cell(2, 1, 1), 0);
    EXPECT_EQ(f.cell(3, 1, 1), 0);
    EXPECT_EQ(f.cell(4, 1, 1), 0);
    EXPECT_EQ(f.cell(1, 2, 1), 1); // only positive surface data close a cell
    // Ghost cells mirror the interior.
    EXPECT_EQ(f.cell(5, 1, 1), 0);
    EXPECT_EQ(f.cell(6, 1, 1), 0);
    EXPECT_EQ(f.cell(0, 1, 1), 1);
    EXPECT_EQ(f.cell(2, 1, 0), 0);
}

TEST(MstMaps, FaceCodes) {
    Fractions f({4, 3, 5, 2, 2, 2});
    f.fv.gmx(1, 1, 1) = 1e-21;
    f.fv.gmx(2, 1, 1) = 1e-20;
    f.fv.gmy(1, 0, 2) = 0.0; // the lower domain face in y
    f.fv.gmz(1, 1, 5) = 0.0; // the top domain face
    f.build();
    EXPECT_EQ(f.face(1, 1, 1, 1), 0);
    EXPECT_EQ(f.face(2, 1, 1, 1), 1);
    EXPECT_EQ(f.face(1, 0, 2, 2), 0);
    EXPECT_EQ(f.face(1, 1, 5, 3), 0);
    EXPECT_EQ(f.face(1, 1, 4, 3), 1);
}

// An obstacle cell: the cell and its six faces are closed.
TEST(MstMaps, ObstacleCell) {
    Fractions f({4, 3, 5, 2, 2, 2});
    const int i = 2, j = 2, k = 3;
    f.fv.gmc(i, j, k) = 0.0;
    for (auto* g : {&f.fv.gmx, &f.fv.gmy, &f.fv.gmz}) {
        (*g)(i, j, k) = 0.0;
    }
    f.fv.gmx(i - 1, j, k) = 0.0;
    f.fv.gmy(i, j - 1, k) = 0.0;
    f.fv.gmz(i, j, k - 1) = 0.0;
    f.build();
    EXPECT_EQ(f.cell(i, j, k), 0);
    EXPECT_EQ(f.face(i, j, k, 1), 0);
    EXPECT_EQ(f.face(i - 1, j, k, 1), 0);
    EXPECT_EQ(f.face(i, j, k, 2), 0);
    EXPECT_EQ(f.face(i, j - 1, k, 2), 0);
    EXPECT_EQ(f.face(i, j, k, 3), 0);
    EXPECT_EQ(f.face(i, j, k - 1, 3), 0);
    EXPECT_EQ(f.face(i + 1, j, k, 1), 1);
    EXPECT_EQ(f.cell(i + 1, j, k), 1);
}

// A direction of one cell has no ghost layers: the maps cover index 1 only there.
TEST(MstMaps, DirectionOfOneCell) {
    Fractions f({4, 1, 5, 2, 0, 2});
    f.fv.gmc(3, 1, 2) = 0.9;
    f.build();
    EXPECT_EQ(f.maps.mst_cellmap.lbound(1), 1);
    EXPECT_EQ(f.maps.mst_cellmap.ubound(1), 1);
    EXPECT_EQ(f.maps.mst_facemap.lbound(1), 1);
    EXPECT_EQ(f.maps.mst_facemap.ubound(3), 3);
    EXPECT_EQ(f.cell(3, 1, 2), 0);
    EXPECT_EQ(f.cell(2, 1, 2), 1);
    // Built again from other fractions, the maps follow them.
    f.fv.gmc(3, 1, 2) = 1.0;
    f.build();
    EXPECT_EQ(f.cell(3, 1, 2), 1);
}

} // namespace
