// Fixed-pressure region kernels: the face terms of the momentum predictor from the region
// pressure, the list that saves and restores them, and the region faces of the
// pressure-correction matrix; on small anisotropic grids with uneven cell widths, some with a
// single cell in one direction.
#include "boundary/k3d_bcr_fixprs.hpp"

#include "bc_text.hpp"
#include "region_kernel_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <unistd.h>
#include <vector>

namespace {

using rktest::Change;
using rktest::Sizes;
using Box = std::array<int, 7>;

// One fixed-pressure region for fill_table. The seven box values are the i, j and k index ranges
// followed by the fluid side: 1 or -1 for a plane, 0 for both sides. The worked example's {0, 0,
// 0, 3, 0, 2, 1} is x face 0 over j 0..3 and k 0..2, with fluid above.
struct Region {
    Box box;
    int ip;
    double pbnd = 0.0;
};

// Every region gets iv flag 2 when its ip is 1 and 1 otherwise, with it and iy at 1 and ik at 2.
// pbnd is stored at index tb.nbnd, which the code takes to be the entry add_region has just
// appended.
void fill_table(ut::BoundaryTable& tb, const std::vector<Region>& regions) {
    for (const Region& r : regions) {
        bctest::add_region(tb, r.box, {r.ip, r.ip == 1 ? 2 : 1, 1, 1, 2});
        tb.pbnd(tb.nbnd) = r.pbnd;
    }
}

// Grid tables, pressure, body force and face term of k3d_bcr_prsgrad.
struct PressureFields {
    // The base widths differ per direction (1, 2 and 0.5), so a term divided by the wrong
    // direction's width changes the result. term0 copies term before any kernel call so that
    // changes() can report exactly what the kernel wrote.
    explicit PressureFields(const Sizes& sizes)
        : s(sizes), xgrd(rktest::grid_table(s.mx, 1.0)), ygrd(rktest::grid_table(s.my, 2.0)),
          zgrd(rktest::grid_table(s.mz, 0.5)), pr(rktest::field3(s, 100.0)),
          body(rktest::field4(s, 0.0)), term(rktest::field4(s, 7000.0)), term0(term) {
        // Dividing by a power of two is exact, so expected terms built from body still compare
        // equal with EXPECT_EQ.
        for (double& v : body.flat()) {
            v /= 256.0;
        }
    }

    int prsgrad(const ut::BoundaryTable& tb) {
        // The odd starting value shows whether the kernel ever set the count; a case with no
        // fixed-pressure faces must bring it to 0.
        int npfx = -5;
        ut::k3d_bcr_prsgrad(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, xgrd.cview(),
                            ygrd.cview(), zgrd.cview(), pr.cview(), body.cview(), term.view(), npfx,
                            tb);
        return npfx;
    }

    // Column 3 of a grid table holds the cell width; WorkedNumbers sets xgrd(1, 3) to 0.5 to make
    // cell 1 half a metre wide.
    double width(int d, int cell) const { return (d == 1 ? xgrd : d == 2 ? ygrd : zgrd)(cell, 3); }

    // The face term of a fixed-pressure face: face (i, j, k) of direction d, fluid cell c along d,
    // fluid side s.
    double expected_term(int d, std::array<int, 3> face, int c, int side, double pbnd) const {
        // The face index along d is replaced by the fluid cell. For x face 0 with c = 1 and side
        // 1, this reads pr(1, j, k), divides by width(1, 1) and adds body(1, j, k, 1), as in the
        // 243 example.
        face[d - 1] = c;
        return (pbnd - pr(face[0], face[1], face[2])) * (2.0 * side) / width(d, c) +
               body(face[0], face[1], face[2], d);
    }

    // Sorting makes the comparison independent of the order in which the kernel visits faces.
    std::vector<Change> changes() const {
        std::vector<Change> out;
        rktest::collect_changes("t", term0, term, out);
        std::sort(out.begin(), out.end());
        return out;
    }

    Sizes s;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> pr;
    ut::Array<double, 4> body, term, term0;
};

std::vector<Change> sorted(std::vector<Change> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(RegionPressureGradient, WorkedNumbers) {
    // Fixed pressure 100 Pa at x face 0 over a fluid cell of pressure 40 Pa and width 0.5 m,
    // body force 3 N/m^3: (100 - 40) x 2 / 0.5 + 3 = 243.
    PressureFields pf(rktest::sizes(4, 3, 2));
    pf.xgrd(1, 3) = 0.5;
    pf.pr(1, 2, 1) = 40.0;
    pf.body(1, 2, 1, 1) = 3.0;
    ut::BoundaryTable tb(2);
    fill_table(tb, {{{0, 0, 0, 3, 0, 2, 1}, 3, 100.0}});
    // The plane covers j 1..3 and k 1..2, which gives 3 x 2 = 6 faces and so 6 counted entries.
    EXPECT_EQ(pf.prsgrad(tb), 6);
    EXPECT_EQ(pf.term(0, 2, 1, 1), 243.0);
    // The same plane at the upper x face, fluid below: (100 - 40) x (-2) / 0.5 + 3 = -237.
    pf.xgrd(4, 3) = 0.5;
    pf.pr(4, 2, 1) = 40.0;
    pf.body(4, 2, 1, 1) = 3.0;
    ut::BoundaryTable upper(2);
    fill_table(upper, {{{4, 4, 0, 3, 0, 2, -1}, 3, 100.0}});
    EXPECT_EQ(pf.prsgrad(upper), 6);
    EXPECT_EQ(pf.term(4, 2, 1, 1), -237.0);
}

TEST(RegionPressureGradient, FaceTermsAndCountsOfTheRegions) {
    struct Case {
        const char* name;
        Sizes s;
        std::vector<Region> regions;
        int npfx;
        // (d, i, j, k of the face, fluid cell along d, side) written with the fixed-pressure
        // value, and faces set to 0.
        std::vector<std::array<int, 6>> fixed;
        // Faces the kernel must set to 0, as (d, i, j, k); these add nothing to npfx.
        std::vector<std::array<int, 4>> zeroed;
    };
    const Sizes g = rktest::sizes(4, 3, 2);
    // Lists every y face at plane f over i 1..mx and k 1..mz, with one fluid cell and side for the
    // whole plane.
    const auto y_faces = [](int f, int cell, int side, int mx, int mz) {
        std::vector<std::array<int, 6>> v;
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                v.push_back({2, i, f, k, cell, side});
            }
        }
        return v;
    };
    // The wall at the upper y face 3 zeroes the y term over all i and k.
    std::vector<std::array<int, 4>> wall_faces;
    for (int k = 1; k <= 2; ++k) {
        for (int i = 1; i <= 4; ++i) {
            wall_faces.push_back({2, i, 3, k});
        }
    }
    // Box over the cells i = 2..3, j = 2, k = 1..2 of the 4 x 3 x 2 grid.
    std::vector<std::array<int, 6>> box_faces;
    for (int k = 1; k <= 2; ++k) {
        box_faces.push_back({1, 1, 2, k, 1, -1});
        box_faces.push_back({1, 3, 2, k, 4, 1});
        for (int i = 2; i <= 3; ++i) {
            box_faces.push_back({2, i, 1, k, 1, -1});
            box_faces.push_back({2, i, 2, k, 3, 1});
        }
    }
    for (int i = 2; i <= 3; ++i) {
        // z face 0 reads cell 0, the ghost layer below the domain, because the box reaches the
        // lower z boundary.
        box_faces.push_back({3, i, 2, 0, 0, -1});
        box_faces.push_back({3, i, 2, 2, 3, 1});
    }
    // The thin plate at y face 1 with side 0 counts both sides of each of its 8 faces (16
    // entries). The term left behind is the upper side's, read from cell 2 with side 1.
    const std::vector<Case> cases = {
        {"no regions", g, {}, 0, {}, {}},
        {"wall at the upper y face: zero, no count",
         g,
         {{{0, 4, 3, 3, 0, 2, -1}, 2, 5.0}},
         0,
         {},
         wall_faces},
        {"ip 1 likewise", g, {{{0, 4, 3, 3, 0, 2, -1}, 1, 5.0}}, 0, {}, wall_faces},
        {"thin plate: two entries per cell, the upper side stands",
         g,
         {{{0, 4, 1, 1, 0, 2, 0}, 3, 50.0}},
         16,
         y_faces(1, 2, 1, 4, 2),
         {}},
        {"box: six faces, fluid cells outside",
         g,
         {{{1, 3, 1, 2, 0, 2, 0}, 3, 50.0}},
         16,
         box_faces,
         {}},
        {"single z cell: no z faces",
         rktest::sizes(4, 3, 1),
         {{{1, 3, 1, 2, 0, 1, 0}, 3, 50.0}},
         6,
         {{1, 1, 2, 1, 1, -1},
          {1, 3, 2, 1, 4, 1},
          {2, 2, 1, 1, 1, -1},
          {2, 3, 1, 1, 1, -1},
          {2, 2, 2, 1, 3, 1},
          {2, 3, 2, 1, 3, 1}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressureFields pf(c.s);
        ut::BoundaryTable tb(2);
        fill_table(tb, c.regions);
        EXPECT_EQ(pf.prsgrad(tb), c.npfx);
        std::vector<Change> expected;
        // Each case has at most one region, so the first region's pressure serves every face of
        // the case.
        const double pbnd = c.regions.empty() ? 0.0 : c.regions[0].pbnd;
        for (const auto& e : c.fixed) {
            // The name "t" followed by the direction matches the names that collect_changes gives
            // to the planes of term.
            expected.emplace_back("t" + std::to_string(e[0]), e[1], e[2], e[3],
                                  pf.expected_term(e[0], {e[1], e[2], e[3]}, e[4], e[5], pbnd));
        }
        for (const auto& e : c.zeroed) {
            expected.emplace_back("t" + std::to_string(e[0]), e[1], e[2], e[3], 0.0);
        }
        EXPECT_EQ(pf.changes(), sorted(expected));
    }
}

// Runs the gather of kkk_bc_grdprs on field and returns the list.
ut::Array<double, 2> gather(const Sizes& s, int capacity, ut::Array<double, 4>& field,
                            const ut::BoundaryTable& tb) {
    // Slots the gather does not write keep -1.0, which stands apart from any field value.
    ut::Array<double, 2> list({ut::Extent{1, 2}, ut::Extent{1, capacity}}, -1.0);
    // Direction 1 gathers from field into the list; -1 scatters back, as the restore test does.
    ut::kkk_bc_grdprs(1, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, capacity,
                      field.view(), list.view(), tb);
    return list;
}

TEST(RegionPressureList, ThinPlateGathersTheLowerSideThenTheUpperSide) {
    const Sizes s = rktest::sizes(2, 3, 2);
    ut::Array<double, 4> field = rktest::field4(s, 0.0);
    ut::BoundaryTable tb(3);
    // A wall before the plate is passed over.
    fill_table(tb, {{{0, 2, 3, 3, 0, 2, -1}, 2}, {{0, 2, 1, 1, 0, 2, 0}, 3}});
    const ut::Array<double, 2> list = gather(s, 8, field, tb);
    std::vector<std::array<double, 2>> pairs;
    for (int e = 1; e <= 8; ++e) {
        pairs.push_back({list(1, e), list(2, e)});
    }
    std::vector<std::array<double, 2>> expected;
    // Each pair holds the value at plate face 1 and at its neighbour face: face 0 for the lower
    // side, then face 2 for the upper side, each looping over k and then i.
    for (const int next : {0, 2}) {
        for (int k = 1; k <= 2; ++k) {
            for (int i = 1; i <= 2; ++i) {
                expected.push_back({field(i, 1, k, 2), field(i, next, k, 2)});
            }
        }
    }
    EXPECT_EQ(pairs, expected);
}

TEST(RegionPressureList, ScatterRestoresWhatTheGatherTook) {
    const Sizes s = rktest::sizes(4, 3, 2);
    PressureFields pf(s);
    ut::BoundaryTable tb(4);
    fill_table(tb, {{{0, 0, 0, 3, 0, 2, 1}, 3, 10.0},
                    {{1, 3, 1, 2, 0, 2, 0}, 3, 20.0},
                    {{0, 4, 3, 3, 0, 2, -1}, 2},
                    {{0, 4, 1, 1, 0, 2, 0}, 3, 30.0}});
    const int npfx = pf.prsgrad(tb);
    // The counts are 6 from the x plane, 16 from the box, none from the wall and 16 from the thin
    // plate.
    EXPECT_EQ(npfx, 6 + 16 + 16);
    const ut::Array<double, 2> list = gather(s, npfx, pf.term, tb);
    // Starts from zeros over the field's full extent including ghosts, so any nonzero cell is one
    // that the scatter wrote.
    ut::Array<double, 4> back(
        ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box(3), 0.0);
    // A copy is scattered from because the kernel takes a mutable view and list is const.
    ut::Array<double, 2> copy = list;
    ut::kkk_bc_grdprs(-1, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, npfx,
                      back.view(), copy.view(), tb);
    // Every place the scatter wrote holds the gathered value; the region faces and their
    // neighbour faces are all there.
    int written = 0;
    // Only nonzero cells are checked. This relies on the gathered term values being nonzero, which
    // holds here because term starts from field4(s, 7000.0).
    for (int c = 1; c <= 3; ++c) {
        for (int k = back.lbound(2); k <= back.ubound(2); ++k) {
            for (int j = back.lbound(1); j <= back.ubound(1); ++j) {
                for (int i = back.lbound(0); i <= back.ubound(0); ++i) {
                    if (back(i, j, k, c) != 0.0) {
                        EXPECT_EQ(back(i, j, k, c), pf.term(i, j, k, c));
                        ++written;
                    }
                }
            }
        }
    }
    // The fixed face 0 and its neighbour face 1 both come back, as does a face of the thin plate
    // at y face 2.
    EXPECT_EQ(back(0, 2, 1, 1), pf.term(0, 2, 1, 1));
    EXPECT_EQ(back(1, 2, 1, 1), pf.term(1, 2, 1, 1));
    EXPECT_EQ(back(2, 1, 2, 2), pf.term(2, 1, 2, 2));
    // The lower bound says the scatter restored more than just the 38 region faces' own half of
    // the pairs.
    EXPECT_GT(written, 30);
}

TEST(RegionPressureList, NoRegionsNoEntries) {
    const Sizes s = rktest::sizes(3, 2, 1);
    ut::Array<double, 4> field = rktest::field4(s, 0.0);
    const ut::Array<double, 4> before = field;
    ut::BoundaryTable tb(1);
    // The column extent 1..0 makes the list empty; with capacity 0 neither direction may touch it
    // or the field.
    ut::Array<double, 2> list({ut::Extent{1, 2}, ut::Extent{1, 0}});
    for (const int direction : {1, 0}) {
        ut::kkk_bc_grdprs(direction, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, 0,
                          field.view(), list.view(), tb);
    }
    EXPECT_TRUE(std::equal(field.flat().begin(), field.flat().end(), before.flat().begin()));
}

TEST(RegionPressureListDeathTest, MoreEntriesThanCapacityStops9999) {
    const Sizes s = rktest::sizes(4, 3, 2);
    ut::Array<double, 4> field = rktest::field4(s, 0.0);
    ut::BoundaryTable tb(1);
    // The x plane at face 0 covers j 1..3 and k 1..2, which gives six entries.
    fill_table(tb, {{{0, 0, 0, 3, 0, 2, 1}, 3, 10.0}}); // 6 entries
    struct Case {
        int direction;
        int capacity;
        int list_size;
    };
    // The first two cases hold capacity 5 against 6 entries for the gather and the scatter. The
    // third passes capacity 6 over a list of only 5 columns; every case must stop.
    for (const Case c : {Case{1, 5, 5}, Case{-1, 5, 5}, Case{1, 6, 5}}) {
        ut::Array<double, 2> list({ut::Extent{1, 2}, ut::Extent{1, c.list_size}}, 0.0);
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                ut::kkk_bc_grdprs(c.direction,
                                  ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz},
                                  c.capacity, field.view(), list.view(), tb);
            },
            ::testing::ExitedWithCode(15),
            "^ ### program error -1- \\(kkk_bc_grdprs\\)\nSTOP 9999");
    }
}

// Coefficients and counts of k3d_bcr_prsmat.
struct MatrixFields {
    // Each coefficient array starts at its own odd value so changes() can tell writes apart. count
    // starts at -1 to show the kernel clears every cell, and mark is filled with 7.
    explicit MatrixFields(const Sizes& sizes)
        : s(sizes), xgrd(rktest::grid_table(s.mx, 1.0)), ygrd(rktest::grid_table(s.my, 2.0)),
          zgrd(rktest::grid_table(s.mz, 0.5)), cx(box(), -9.0), cy(box(), -8.0), cz(box(), -7.0),
          count({ut::Extent{1, s.mx}, ut::Extent{1, s.my}, ut::Extent{1, s.mz}}, -1),
          mark({ut::Extent{0, s.mx + 1}, ut::Extent{0, s.my + 1}, ut::Extent{0, s.mz + 1},
                ut::Extent{1, 3}},
               7) {}

    std::array<ut::Extent, 3> box() const {
        return {ut::Extent{0, s.mx + 1}, ut::Extent{0, s.my + 1}, ut::Extent{0, s.mz + 1}};
    }

    void prsmat(const ut::BoundaryTable& tb) {
        ut::k3d_bcr_prsmat(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, xgrd.cview(),
                           ygrd.cview(), zgrd.cview(), cx.view(), cy.view(), cz.view(),
                           count.view(), mark.view(), tb);
    }

    // Changed coefficients as (name, i, j, k, value).
    std::vector<Change> changes() const {
        std::vector<Change> out;
        const std::array<const ut::Array<double, 3>*, 3> c{&cx, &cy, &cz};
        const double start[3] = {-9.0, -8.0, -7.0};
        for (int d = 0; d < 3; ++d) {
            const auto& a = *c[d];
            for (int k = a.lbound(2); k <= a.ubound(2); ++k) {
                for (int j = a.lbound(1); j <= a.ubound(1); ++j) {
                    for (int i = a.lbound(0); i <= a.ubound(0); ++i) {
                        // A write of the starting value itself would go unseen; no expected value
                        // here equals -9, -8 or -7.
                        if (a(i, j, k) != start[d]) {
                            out.emplace_back("c" + std::to_string(d + 1), i, j, k, a(i, j, k));
                        }
                    }
                }
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Cells with a nonzero count as (i, j, k, count).
    std::vector<std::array<int, 4>> counted() const {
        std::vector<std::array<int, 4>> out;
        for (int k = 1; k <= s.mz; ++k) {
            for (int j = 1; j <= s.my; ++j) {
                for (int i = 1; i <= s.mx; ++i) {
                    if (count(i, j, k) != 0) {
                        out.push_back({i, j, k, count(i, j, k)});
                    }
                }
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    Sizes s;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> cx, cy, cz;
    ut::Array<int, 3> count;
    ut::Array<int, 4> mark;
};

// Counts go from -1 to 0 while no coefficient is touched.
TEST(RegionPressureMatrix, NoRegionsClearTheCountsOnly) {
    MatrixFields mf(rktest::sizes(3, 2, 1));
    ut::BoundaryTable tb(1);
    mf.prsmat(tb);
    EXPECT_TRUE(mf.changes().empty());
    EXPECT_TRUE(mf.counted().empty());
}

TEST(RegionPressureMatrix, InflowPressureOutletAndWall) {
    // 3 x 2 x 2: an inflow at x face 0 (ip 1), a pressure outlet at x face 3 (ip 3), a wall at
    // y face 0 (ip 2).
    MatrixFields mf(rktest::sizes(3, 2, 2));
    ut::BoundaryTable tb(3);
    fill_table(
        tb, {{{0, 0, 0, 2, 0, 2, 1}, 1}, {{3, 3, 0, 2, 0, 2, -1}, 3}, {{0, 3, 0, 0, 0, 2, 1}, 2}});
    mf.prsmat(tb);
    std::vector<Change> expected;
    std::vector<std::array<int, 4>> counts;
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            // The inflow and the pressure outlet both get 2 over the width of the cell inside the
            // domain, and each counts that cell once. The wall at y face 0 gets 0 and counts
            // nothing.
            expected.emplace_back("c1", 0, j, k, 2.0 / mf.xgrd(1, 3));
            expected.emplace_back("c1", 3, j, k, 2.0 / mf.xgrd(3, 3));
            counts.push_back({1, j, k, 1});
            counts.push_back({3, j, k, 1});
        }
        for (int i = 1; i <= 3; ++i) {
            expected.emplace_back("c2", i, 0, k, 0.0);
        }
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(mf.changes(), sorted(expected));
    EXPECT_EQ(mf.counted(), counts);
    // 2 / 1 = 2, since x cell 1 keeps the base width of 1.
    EXPECT_EQ(mf.cx(0, 1, 1), 2.0); // cell 1 of the x table is 1 m wide
}

TEST(RegionPressureMatrix, InnerPlateCountsBothCellsUntilALaterWallClosesIt) {
    const Sizes s = rktest::sizes(4, 2, 1);
    // An x plane at face 2 over j 0..2 and k 0..1 with side 0, so cells 2 and 3 are on either
    // side.
    const Box plate{2, 2, 0, 2, 0, 1, 0};
    for (const bool closed_later : {false, true}) {
        SCOPED_TRACE(closed_later);
        MatrixFields mf(s);
        ut::BoundaryTable tb(2);
        fill_table(tb, {{plate, 1}});
        if (closed_later) {
            // The same box again with ip 2. Its later entry turns the face to 0 and leaves neither
            // cell counted.
            fill_table(tb, {{plate, 2}});
        }
        mf.prsmat(tb);
        std::vector<Change> expected;
        std::vector<std::array<int, 4>> counts;
        for (int j = 1; j <= 2; ++j) {
            // The upper side's cell width stands.
            expected.emplace_back("c1", 2, j, 1, closed_later ? 0.0 : 2.0 / mf.xgrd(3, 3));
            if (!closed_later) {
                counts.push_back({2, j, 1, 1});
                counts.push_back({3, j, 1, 1});
            }
        }
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(mf.changes(), sorted(expected));
        EXPECT_EQ(mf.counted(), counts);
    }
}

TEST(RegionPressureMatrix, CornerCellCountsTwoFacesAndOneCellDirectionHasNone) {
    // One cell in z: a box through the whole z extent has x and y faces only.
    MatrixFields mf(rktest::sizes(3, 3, 1));
    ut::BoundaryTable tb(3);
    // The regions are a pressure plane at x face 0, an inflow plane at y face 0 and an inflow box
    // over cell (2, 2) spanning the whole single z cell.
    fill_table(
        tb, {{{0, 0, 0, 3, 0, 1, 1}, 3}, {{0, 3, 0, 0, 0, 1, 1}, 1}, {{1, 2, 1, 2, 0, 1, 0}, 1}});
    mf.prsmat(tb);
    // Cell (1, 1) touches both domain planes and so counts 2. Cell (3, 3) touches none.
    EXPECT_EQ(mf.count(1, 1, 1), 2);
    EXPECT_EQ(mf.count(3, 3, 1), 0);
    // Cells around the box over cell (2, 2): (1, 2) and (3, 2) across x, (2, 1) and (2, 3)
    // across y; (1, 2) and (2, 1) also touch the domain planes.
    EXPECT_EQ(mf.count(1, 2, 1), 2);
    EXPECT_EQ(mf.count(2, 1, 1), 2);
    EXPECT_EQ(mf.count(3, 2, 1), 1);
    EXPECT_EQ(mf.count(2, 3, 1), 1);
    // Counted from both sides: the cell inside the box has its four faces marked.
    EXPECT_EQ(mf.count(2, 2, 1), 4);
    // With mz = 1 no z coefficient may change, even though the box covers z faces 0 and 1.
    for (const auto& ch : mf.changes()) {
        EXPECT_NE(std::get<0>(ch), "c3");
    }
    // Face x 1 takes 2 over cell 1's width and face y 2 takes 2 over cell 3's width: in each case
    // the cell outside the box.
    EXPECT_EQ(mf.cx(1, 2, 1), 2.0 / mf.xgrd(1, 3));
    EXPECT_EQ(mf.cy(2, 2, 1), 2.0 / mf.ygrd(3, 3));
}

} // namespace
