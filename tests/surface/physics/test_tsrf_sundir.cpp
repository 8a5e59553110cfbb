// Direct sun of a grid canopy for the surface patches: an open block delivers the direct normal
// irradiance to every cell and raises the patches' direct sun by their incidence; a canopy
// shades the cells below it; the buffers are rebuilt on the steps of the period only and
// cleared with the sun down; tree patches that do not enclose the canopy are refused.
#include "surface/physics/tsrf_sundir.hpp"

#include "grid_canopy_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Cell;
using Lines = std::vector<std::string>;
using Vec3 = std::array<double, 3>;

// Three ordinary patches in flow cell (1, 1, 1) facing up, +x and -x, behind the tree patches.
constexpr int nplain = 3;

class Sundir : public uttest::GridCanopyCase {
protected:
    Sundir() : beam({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, -1.0) {}

    // The patch table: the three ordinary patches, then the tree patches `trees`.
    void set_patches(const std::vector<uttest::TreePatch>& trees) {
        npatch = nplain + static_cast<int>(trees.size());
        cell.resize({Extent{1, 3}, Extent{1, npatch}}, 1);
        type.resize({Extent{1, npatch}}, 1);
        face.resize({Extent{1, npatch}}, 0);
        normal.resize({Extent{1, 3}, Extent{1, npatch}}, 0.0);
        weight.resize({Extent{1, npatch}}, 1.0); // every face sunlit
        direct.resize({Extent{1, npatch}}, 0.0);
        normal(3, 1) = 1.0;
        normal(1, 2) = 1.0;
        normal(1, 3) = -1.0;
        for (int m = nplain + 1; m <= npatch; ++m) {
            const uttest::TreePatch& t = trees[static_cast<std::size_t>(m - nplain - 1)];
            for (int a = 1; a <= 3; ++a) {
                cell(a, m) = t.cell[static_cast<std::size_t>(a - 1)];
            }
            type(m) = 2;
            face(m) = t.face;
        }
    }

    int call(double step, int counter, const Vec3& sun, double dn) {
        const ut::SundirFlowGrid grid{mx,  my,          mz,          gng,         gng,
                                      gng, gmc.cview(), gmx.cview(), gmy.cview(), gmz.cview()};
        const ut::SundirPatches p{npatch,       cell.cview(),   type.cview(),
                                  face.cview(), normal.cview(), weight.cview()};
        int ierr = -1;
        ut::tsrf_sundir(cnp, jmu, step, counter, grid, sun, dn, p, direct.view(), beam.view(),
                        ierr);
        return ierr;
    }

    static constexpr int gng = 1;
    Array<double, 3> gmc{ut::BlockExtents{mx, my, mz, gng, gng, gng}.extended_box(), 1.0};
    Array<double, 3> gmx = gmc, gmy = gmc, gmz = gmc;
    int npatch = 0;
    Array<int, 2> cell;
    Array<int, 1> type, face;
    Array<double, 2> normal;
    Array<double, 1> weight, direct;
    Array<double, 3> beam;
};

// Without canopy cells and with the block open, every cell receives the direct normal
// irradiance, whatever the sun's direction (a zero component included); the ordinary patches
// get at least DN times their incidence, tree patches nothing.
TEST_F(Sundir, OpenBlockDeliversTheDirectNormalIrradiance) {
    make_canopy({});
    set_patches({});
    for (const Vec3& sun : {Vec3{0.0, 0.0, 1.0}, Vec3{0.6, 0.0, 0.8}, Vec3{-0.48, 0.6, 0.64},
                            Vec3{0.36, -0.48, 0.8}}) {
        SCOPED_TRACE(sun[0]);
        direct.fill(0.0);
        direct(2) = 1000.0; // already above what the beam gives
        ASSERT_EQ(call(60.0, 60, sun, 700.0), 0);
        for (double b : beam.flat()) {
            EXPECT_NEAR(b, 700.0, 1e-9);
        }
        EXPECT_NEAR(direct(1), 700.0 * sun[2], 1e-9);
        EXPECT_EQ(direct(2), 1000.0);
        EXPECT_NEAR(direct(3), 700.0 * std::max(0.0, -sun[0]), 1e-9);
    }
}

// A layer of leaves filling the refined columns of flow column (1, 1) at the middle level: with
// the sun overhead the cells below it get less than DN, the cells of the other columns all of
// it, and the leaves' cell lies between.
TEST_F(Sundir, CanopyShadesTheCellsBelow) {
    make_canopy({{1, 1, 2}, {2, 1, 2}, {1, 2, 2}, {2, 2, 2}});
    set_patches(enclosing_patches());
    ASSERT_EQ(call(60.0, 60, {0.0, 0.0, 1.0}, 800.0), 0) << ::testing::PrintToString(messages());
    EXPECT_LT(beam(1, 1, 1), 800.0 * 0.9);
    EXPECT_GT(beam(1, 1, 1), 0.0);
    EXPECT_LT(beam(1, 1, 2), 800.0);
    EXPECT_GT(beam(1, 1, 2), beam(1, 1, 1));
    EXPECT_NEAR(beam(1, 1, 3), 800.0, 1e-9);
    for (int k = 1; k <= mz; ++k) {
        EXPECT_NEAR(beam(2, 1, k), 800.0, 1e-9);
        EXPECT_NEAR(beam(2, 2, k), 800.0, 1e-9);
    }
    EXPECT_NEAR(direct(1), beam(1, 1, 1), 1e-12); // the ground patch of the shaded cell
    // The leaves take more of the visible band than of the near infra-red.
    EXPECT_LT(jmu.jmk_gbeamz(1, 1, 1, 1), jmu.jmk_gbeamz(1, 1, 1, 2));
}

// NSKIP_SUNDIR = 3 and a step of 60 s: counters 180 and 360 rebuild the buffers, 240 works with
// those of 180 although the sun has moved.
TEST_F(Sundir, BuffersAreRebuiltOnThePeriodOnly) {
    jmu.NSKIP_SUNDIR = 3;
    make_canopy({{1, 1, 2}, {2, 1, 2}, {1, 2, 2}, {2, 2, 2}});
    set_patches(enclosing_patches());
    const Vec3 first{0.0, 0.0, 1.0}, moved{0.6, 0.0, 0.8};
    ASSERT_EQ(call(60.0, 180, first, 800.0), 0);
    const Array<double, 4> kept = jmu.jmk_gbeamz;
    ASSERT_EQ(call(60.0, 240, moved, 800.0), 0);
    EXPECT_TRUE(std::ranges::equal(jmu.jmk_gbeamz.flat(), kept.flat()));
    ASSERT_EQ(call(60.0, 360, moved, 800.0), 0);
    EXPECT_FALSE(std::ranges::equal(jmu.jmk_gbeamz.flat(), kept.flat()));
}

// With the sun down the buffers are cleared and beam and direct left alone; the next sunny call
// that is not a rebuild then finds no beam, as does a first sunny call before any rebuild.
TEST_F(Sundir, SunDownClearsTheBuffers) {
    make_canopy({});
    set_patches({});
    jmu.NSKIP_SUNDIR = 2;
    ASSERT_EQ(call(60.0, 60, {0.0, 0.0, 1.0}, 500.0), 0); // not a rebuild, nothing stored yet
    for (double b : beam.flat()) {
        EXPECT_EQ(b, 0.0);
    }
    ASSERT_EQ(call(60.0, 120, {0.0, 0.0, 1.0}, 500.0), 0);
    EXPECT_NEAR(direct(1), 500.0, 1e-9);
    for (const auto& [sun, dn] : {std::pair<Vec3, double>{{0.6, 0.0, 0.0}, 500.0},
                                  std::pair<Vec3, double>{{0.0, 0.0, 1.0}, 0.0}}) {
        beam.fill(-1.0);
        ASSERT_EQ(call(60.0, 120, sun, dn), 0);
        EXPECT_EQ(beam(1, 1, 1), -1.0);
        EXPECT_NEAR(direct(1), 500.0, 1e-9);
        for (double v : jmu.jmk_gbeamz.flat()) {
            EXPECT_EQ(v, 0.0);
        }
    }
    direct.fill(0.0);
    ASSERT_EQ(call(60.0, 180, {0.0, 0.0, 1.0}, 500.0), 0);
    EXPECT_EQ(beam(1, 1, 1), 0.0);
    EXPECT_EQ(direct(1), 0.0);
}

// The fractions of the block's lower faces come from the ghost cells: without ghost cells in x
// the lower x face counts as open, as an open ghost face does, and a closed ghost face changes
// the beam of the cells behind it.
TEST_F(Sundir, LowerFacesWithoutGhostCellsAreOpen) {
    make_canopy({});
    set_patches({});
    const Vec3 sun{-0.6, 0.0, 0.8}; // the beam travels towards +x
    ASSERT_EQ(call(60.0, 60, sun, 700.0), 0);
    const Array<double, 3> open_ghosts = beam;

    const Array<double, 3> open(ut::BlockExtents{mx, my, mz, 0, gng, gng}.extended_box(), 1.0);
    const ut::SundirFlowGrid no_x_ghosts{
        mx, my, mz, 0, gng, gng, open.cview(), open.cview(), open.cview(), open.cview()};
    const ut::SundirPatches p{npatch,       cell.cview(),   type.cview(),
                              face.cview(), normal.cview(), weight.cview()};
    int ierr = -1;
    beam.fill(-1.0);
    ut::tsrf_sundir(cnp, jmu, 60.0, 60, no_x_ghosts, sun, 700.0, p, direct.view(), beam.view(),
                    ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_TRUE(std::ranges::equal(beam.flat(), open_ghosts.flat()));

    for (int k = 1 - gng; k <= mz + gng; ++k) {
        for (int j = 1 - gng; j <= my + gng; ++j) {
            gmx(0, j, k) = 0.0;
        }
    }
    ASSERT_EQ(call(60.0, 60, sun, 700.0), 0);
    EXPECT_NE(beam(1, 1, 1), open_ghosts(1, 1, 1));
}

// A step value below one half makes the period 0: every call rebuilds (the remainder of a
// division by it would be undefined).
TEST_F(Sundir, PeriodZeroRebuildsOnEveryCall) {
    make_canopy({});
    set_patches({});
    ASSERT_EQ(call(0.2, 7, {0.0, 0.0, 1.0}, 500.0), 0);
    EXPECT_NEAR(beam(1, 1, 1), 500.0, 1e-9);
    ASSERT_EQ(call(0.2, 8, {0.6, 0.0, 0.8}, 500.0), 0);
    EXPECT_NEAR(jmu.jmk_gbeamz(1, 1, 0, 1), 0.8, 1e-12); // the projected area of the new sun
}

TEST_F(Sundir, CanopyOffDoesNothing) {
    make_canopy({});
    cnp.data.CALJMK = false;
    set_patches({});
    EXPECT_EQ(call(60.0, 60, {0.0, 0.0, 1.0}, 500.0), 0);
    EXPECT_EQ(beam(1, 1, 1), -1.0);
    EXPECT_EQ(direct(1), 0.0);
}

// Tree patches that do not enclose the canopy stop the rebuild with a data error; the buffers
// keep the last good rebuild and beam and direct are left alone.
TEST_F(Sundir, TreePatchesThatDoNotEncloseTheCanopyAreRefused) {
    // One canopy sub-cell (refined (1, 2, 2): a = 1, b = 2 in flow cell (1, 1, 2)).
    const std::vector<Cell> single{{1, 2, 2}};
    const struct {
        const char* name;
        std::vector<Cell> cells;
        std::function<void(std::vector<uttest::TreePatch>&)> change;
        Lines report;
    } cases[] = {
        {"its +z patch missing",
         single,
         [](auto& p) { std::erase_if(p, [](const auto& t) { return t.face == 6; }); },
         {" ### error : data error", " TreePatch data is invalid -2-", " i,j,k,dir= 1 2 1 3",
          " (check02)"}},
        {"its -x patch missing",
         single,
         [](auto& p) { std::erase_if(p, [](const auto& t) { return t.face == 1; }); },
         {" ### error : data error", " TreePatch data is invalid -2-", " i,j,k,dir= 0 2 1 1",
          " (check02)"}},
        {"a patch in a flow cell without canopy",
         single,
         [](auto& p) {
             p.push_back({{4, 4, 1}, 5});
         },
         {" ### error : data error", " TreePatch data is invalid -1-", " i,j,k,dir= 2 2 1 5",
          " (check02)"}},
        {"a patch covering a cell beyond the block",
         single,
         [](auto& p) {
             p.push_back({{4, 1, 1}, 1});
         },
         {" ### error : data error", " TreePatch data is out of range", " i,j,k,bcd= 5 1 1 1",
          " (check01)"}},
        {"a canopy cell above the block",
         {{1, 2, 2}, {1, 1, 4}},
         [](auto&) {},
         {" ### error : data error", " LAD data is out of range", " i,j,k= 1 1 4", " (check01)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cnp = ut::GridCanopy{};
        if (c.cells.size() > 1) {
            // The out-of-range cell goes in by hand: the refined grid has no level 4.
            make_canopy({c.cells[0]});
            cnp.data.njmk = 2;
            cnp.data.njmkal = 2;
            Array<int, 2> cells({Extent{1, 3}, Extent{1, 2}}, 0);
            for (int a = 1; a <= 3; ++a) {
                cells(a, 1) = c.cells[0][static_cast<std::size_t>(a - 1)];
                cells(a, 2) = c.cells[1][static_cast<std::size_t>(a - 1)];
            }
            cnp.data.jmk_cell = cells;
        } else {
            make_canopy(c.cells);
        }
        std::vector<uttest::TreePatch> trees = enclosing_patches();
        c.change(trees);
        set_patches(trees);
        direct(1) = 3.0;
        beam.fill(-1.0);
        messages();
        EXPECT_EQ(call(60.0, 60, {0.0, 0.0, 1.0}, 500.0), 1);
        Lines expected = c.report;
        expected.push_back(" (tsrf_sundir)");
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(direct(1), 3.0);
        EXPECT_EQ(beam(1, 1, 1), -1.0);
    }
}

} // namespace
