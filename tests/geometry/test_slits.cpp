#include "geometry/k3d_module_slits.hpp"

#include "common/units.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace sl = ut::k3d_module_slits;

struct Grid {
    int mx, my, mz;
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    std::string name() const {
        return std::to_string(mx) + "x" + std::to_string(my) + "x" + std::to_string(mz);
    }
};

ut::BoundaryTable table(const std::vector<std::array<int, 6>>& boxes,
                        const std::array<int, 6>& codes = {0, 0, 0, 0, 0, 0}) {
    ut::BoundaryTable tb(8);
    tb.bcdom = codes;
    for (const auto& b : boxes) {
        const int n = ++tb.nbnd;
        for (int e = 0; e < 6; ++e) {
            tb.indbnd(e + 1, n) = b[e];
        }
    }
    return tb;
}

sl::SlitsData build(const Grid& g, const ut::BoundaryTable& tb) {
    sl::SlitsData s;
    int ierr = -1;
    sl::mkslits(6, ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, tb,
                ut::ProcessData{}, ut::k3d_module_indcmm::ExchangeBoxes{}, s, {}, ierr);
    EXPECT_EQ(ierr, 0);
    return s;
}

const ut::Array<int, 3>& mask(const sl::SlitsData& s, int d) {
    return d == 0 ? s.islt : (d == 1 ? s.jslt : s.kslt);
}

// A blocked range of one mask: mask 0 islt, 1 jslt, 2 kslt; inclusive i, j, k ranges.
struct Blocked {
    int mask;
    int i1, i2, j1, j2, k1, k2;
    bool holds(int i, int j, int k) const {
        return i >= i1 && i <= i2 && j >= j1 && j <= j2 && k >= k1 && k <= k2;
    }
};

// Compares every stored face of the masks (faces 0..m along a mask's own direction, 1..m
// along the others; no face 0 in a one-cell direction) with the expected blocked ranges.
void expect_masks(const Grid& g, const sl::SlitsData& s, const std::vector<Blocked>& blocked) {
    const std::array<int, 3> m{g.mx, g.my, g.mz};
    const std::array<int, 3> ng{g.ngx(), g.ngy(), g.ngz()};
    for (int d = 0; d < 3; ++d) {
        std::array<int, 3> lo{1, 1, 1};
        lo[d] = ng[d] > 0 ? 0 : 1;
        for (int k = lo[2]; k <= m[2]; ++k) {
            for (int j = lo[1]; j <= m[1]; ++j) {
                for (int i = lo[0]; i <= m[0]; ++i) {
                    bool closed = false;
                    for (const auto& b : blocked) {
                        closed = closed || (b.mask == d && b.holds(i, j, k));
                    }
                    EXPECT_EQ(mask(s, d)(i, j, k), closed ? 0 : 1)
                        << "mask " << d << " face " << i << " " << j << " " << k;
                }
            }
        }
    }
}

const std::vector<Grid> grids{{6, 5, 4}, {5, 1, 4}, {1, 4, 3}, {3, 3, 1}, {1, 1, 1}};

TEST(Slits, NoRegionsLeaveEveryFaceOpen) {
    for (const auto& g : grids) {
        SCOPED_TRACE(g.name());
        const auto s = build(g, table({}));
        for (int d = 0; d < 3; ++d) {
            const auto& a = mask(s, d);
            EXPECT_EQ(a.lbound(0), 1 - g.ngx());
            EXPECT_EQ(a.ubound(1), g.my + g.ngy());
            EXPECT_EQ(a.ubound(2), g.mz + g.ngz());
            for (int v : a.flat()) {
                EXPECT_EQ(v, 1);
            }
        }
    }
}

TEST(Slits, RegionsBlockTheFacesOfTheirBoxes) {
    struct Case {
        const char* name;
        Grid g;
        std::array<int, 6> box;
        std::vector<Blocked> blocked;
    };
    const std::vector<Case> cases = {
        {"wall plane", {6, 5, 4}, {5, 5, 2, 4, 0, 3}, {{0, 5, 5, 3, 4, 1, 3}}},
        {"ground plane", {6, 5, 4}, {0, 6, 0, 5, 0, 0}, {{2, 1, 6, 1, 5, 0, 0}}},
        {"volume",
         {6, 5, 4},
         {2, 4, 2, 4, 0, 2},
         {{0, 2, 4, 3, 4, 1, 2}, {1, 3, 4, 2, 4, 1, 2}, {2, 3, 4, 3, 4, 0, 2}}},
        {"line", {6, 5, 4}, {1, 1, 2, 2, 0, 4}, {}},
        {"volume in a one-cell y direction",
         {5, 1, 4},
         {1, 3, 0, 1, 1, 3},
         {{0, 1, 3, 1, 1, 2, 3}, {1, 2, 3, 1, 1, 2, 3}, {2, 2, 3, 1, 1, 1, 3}}},
        {"y plane in one-cell x", {1, 4, 3}, {0, 1, 2, 2, 0, 3}, {{1, 1, 1, 2, 2, 1, 3}}},
        {"x plane in one-cell z", {3, 3, 1}, {2, 2, 0, 2, 0, 1}, {{0, 2, 2, 1, 2, 1, 1}}},
        // The box of a block of a larger grid may start at face -1.
        {"volume starting outside the block",
         {6, 5, 4},
         {-1, 2, 0, 5, 0, 4},
         {{0, 0, 2, 1, 5, 1, 4}, {1, 1, 2, 0, 5, 1, 4}, {2, 1, 2, 1, 5, 0, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_masks(c.g, build(c.g, table({c.box})), c.blocked);
    }
}

TEST(Slits, GhostFacesMirrorTheInterior) {
    const Grid g{6, 5, 4};
    // x planes on faces 1 and 5 over all cells; a y plane on face 1 and one on face 5; an x
    // plane on face 2 over the last row of y only.
    const auto boxes = std::vector<std::array<int, 6>>{{1, 1, 0, 5, 0, 4},
                                                       {5, 5, 0, 5, 0, 4},
                                                       {0, 6, 1, 1, 0, 4},
                                                       {0, 6, 5, 5, 0, 4},
                                                       {2, 2, 4, 5, 0, 4}};
    const auto s = build(g, table(boxes));
    for (int k = 1; k <= 4; ++k) {
        for (int j = 1; j <= 5; ++j) {
            EXPECT_EQ(s.islt(-1, j, k), 0); // face 1
            EXPECT_EQ(s.islt(0, j, k), 1);
            EXPECT_EQ(s.islt(7, j, k), 0); // face 5
            EXPECT_EQ(s.islt(8, j, k), 1); // face 4
        }
        for (int i = -1; i <= 8; ++i) {
            EXPECT_EQ(s.jslt(i, -1, k), 0); // face 1
            EXPECT_EQ(s.jslt(i, 0, k), 1);
            EXPECT_EQ(s.jslt(i, 6, k), 1); // face 4
            EXPECT_EQ(s.jslt(i, 7, k), 1); // face 3
        }
        EXPECT_EQ(s.islt(2, 6, k), 0); // cell row 5
        EXPECT_EQ(s.islt(2, 7, k), 1); // cell row 4
        EXPECT_EQ(s.islt(2, 0, k), 1); // cell row 1
    }
    // Edges and corners take the mirror of the mirror.
    EXPECT_EQ(s.islt(-1, -1, -1), s.islt(1, 2, 2));
    EXPECT_EQ(s.islt(7, 6, 5), s.islt(5, 5, 4));
    EXPECT_EQ(s.kslt(-1, 7, -1), s.kslt(2, 4, 1));
    EXPECT_EQ(s.kslt(8, 6, 6), s.kslt(5, 5, 2));
}

TEST(Slits, PeriodicYFacesCopyTheOtherEnd) {
    const Grid g{6, 5, 4};
    const auto boxes = std::vector<std::array<int, 6>>{
        {0, 6, 1, 1, 0, 4}, {0, 6, 5, 5, 0, 4}, {2, 2, 4, 5, 0, 4}, {0, 6, 4, 5, 1, 1}};
    const auto s = build(g, table(boxes, {0, 0, 1, 1, 0, 0}));
    for (int k = 1; k <= 4; ++k) {
        for (int i = -1; i <= 8; ++i) {
            EXPECT_EQ(s.jslt(i, 0, k), 0);  // face my
            EXPECT_EQ(s.jslt(i, -1, k), 1); // face my - 1
            EXPECT_EQ(s.jslt(i, 6, k), 0);  // face 1
            EXPECT_EQ(s.jslt(i, 7, k), 1);  // face 2
        }
        EXPECT_EQ(s.islt(2, 0, k), 0);  // cell row my
        EXPECT_EQ(s.islt(2, -1, k), 1); // cell row my - 1
        EXPECT_EQ(s.islt(2, 6, k), 1);  // cell row 1
    }
    // The periodic copies of the z faces are mirrored in z afterwards.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(s.kslt(i, 5, 1), 0);
        EXPECT_EQ(s.kslt(i, 0, 1), 0);  // cell row my
        EXPECT_EQ(s.kslt(i, 0, -1), 0); // z face 1 of that row
        EXPECT_EQ(s.kslt(i, 0, 0), 1);
        EXPECT_EQ(s.kslt(i, 6, 1), 1); // cell row 1
    }
}

TEST(Slits, ClosedFractionsBlockFacesAndNothingOpens) {
    for (const Grid& g : {Grid{6, 5, 4}, Grid{5, 1, 4}}) {
        SCOPED_TRACE(g.name());
        const auto tb = table({{2, 2, 0, g.my, 0, g.mz}});
        auto s = build(g, tb);
        const auto box =
            ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}.extended_box();
        ut::Array<double, 3> gmx(box, 1.0);
        ut::Array<double, 3> gmy(box, 1.0);
        ut::Array<double, 3> gmz(box, 1.0);
        gmx(3, 1, 2) = 0.0;     // closed
        gmx(1, 1, 1) = 1.0e-20; // at the tolerance: stays open
        gmx(-1, 1, 3) = 0.0;    // a ghost face: not looked at
        gmy(2, 1, 1) = 0.5e-20; // below the tolerance
        gmz(1, 1, 3) = 0.0;
        sl::mkslit1(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, gmx.cview(),
                    gmy.cview(), gmz.cview(), 1.0e-20, tb, ut::ProcessData{},
                    ut::k3d_module_indcmm::ExchangeBoxes{}, s);
        std::vector<Blocked> blocked{{0, 2, 2, 1, g.my, 1, g.mz},
                                     {0, 3, 3, 1, 1, 2, 2},
                                     {1, 2, 2, 1, 1, 1, 1},
                                     {2, 1, 1, 1, 1, 3, 3}};
        expect_masks(g, s, blocked);
        EXPECT_EQ(s.kslt(1, 1, 5), 0); // the ghost faces follow
        EXPECT_EQ(s.islt(-1, 1, 3), 1);
    }
}

} // namespace
