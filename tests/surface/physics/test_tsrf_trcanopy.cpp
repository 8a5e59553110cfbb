// Radiation of a grid canopy for the surface patches: each tree patch hands its irradiance to
// the canopy through the pair of the cell outside its face and the canopy cell inside and gets
// back what the canopy sends through that face; the tree patches are checked against the canopy
// until they pass once; a tree patch outside the canopy's domain cells stops the program.
#include "surface/physics/tsrf_trcanopy.hpp"

#include "canopy/grid/jmk2_cal_canopy.hpp"
#include "canopy/grid/jmk2_cal_radflux.hpp"

#include "grid_canopy_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Cell;
using Lines = std::vector<std::string>;
using Vec3 = std::array<double, 3>;

constexpr int nplain = 2; // ordinary patches ahead of the tree patches
const Vec3 sun{0.36, 0.48, 0.8};

// A block of 2 x 2 canopy sub-cells at level 2 in the middle of the refined grid (4 x 4 x 3).
const std::vector<Cell> block{{2, 2, 2}, {3, 2, 2}, {2, 3, 2}, {3, 3, 2}};

class TrCanopy : public uttest::GridCanopyCase {
protected:
    void set_patches(const std::vector<uttest::TreePatch>& trees) {
        npatch = nplain + static_cast<int>(trees.size());
        cell.resize({Extent{1, 3}, Extent{1, npatch}}, 1);
        type.resize({Extent{1, npatch}}, 3);
        face.resize({Extent{1, npatch}}, 0);
        lw.resize({Extent{1, npatch}}, 0.0);
        sd.resize({Extent{1, npatch}}, 0.0);
        lwout.resize({Extent{1, npatch}}, -7.0);
        sdout.resize({Extent{1, npatch}}, -7.0);
        for (int m = 1; m <= npatch; ++m) {
            lw(m) = 360.0 + m; // a different irradiance on every patch
            sd(m) = 90.0 + 2 * m;
        }
        for (int m = nplain + 1; m <= npatch; ++m) {
            const uttest::TreePatch& t = trees[static_cast<std::size_t>(m - nplain - 1)];
            for (int a = 1; a <= 3; ++a) {
                cell(a, m) = t.cell[static_cast<std::size_t>(a - 1)];
            }
            type(m) = 2;
            face(m) = t.face;
        }
    }

    void set_air() {
        int e = 0;
        uttest::store_uniform_air(jmu, cnp.data, msg_unit, e);
        ASSERT_EQ(e, 0);
    }

    int call(int gz = ng) {
        const ut::TrCanopyPatches p{npatch, cell.cview(), type.cview(), face.cview()};
        int ierr = -1;
        ut::tsrf_trcanopy(cnp, jmu, state, pd, mx, my, ng, ng, gz, sun, 600.0, p, lw.cview(),
                          sd.cview(), lwout.view(), sdout.view(), ierr);
        return ierr;
    }

    ut::TrCanopyState state;
    ut::ProcessData pd;
    int npatch = 0;
    Array<int, 2> cell;
    Array<int, 1> type, face;
    Array<double, 1> lw, sd, lwout, sdout;
};

// Every tree patch gets what the canopy sends through its face: the same as the canopy's own
// radiation step and heat balance give for the pair of the canopy cell and its face neighbour
// (the neighbour table's), with the patch's irradiance; other patches keep their values.
TEST_F(TrCanopy, TreePatchesTakeTheCanopyRadiationOfTheirFace) {
    make_canopy(block);
    const std::vector<uttest::TreePatch> trees = enclosing_patches();
    ASSERT_EQ(trees.size(), 16U);
    set_patches(trees);

    // The reference: pairs from the neighbour table, in the order of the tree patches.
    set_air();
    const int np = npatch;
    Array<int, 2> pairs({Extent{1, 2}, Extent{1, np}}, 0);
    std::size_t t = 0;
    for (const Cell& c : canopy) {
        const int n = uttest::canopy_element(cnp.data, c[0], c[1], c[2]);
        for (int f = 1; f <= 6; ++f) {
            if (cnp.data.jmk_nbr6(f, n) > cnp.data.njmk) {
                ASSERT_EQ(trees[t].face, f);
                pairs(1, nplain + 1 + static_cast<int>(t)) = cnp.data.jmk_nbr6(f, n);
                pairs(2, nplain + 1 + static_cast<int>(t)) = n;
                ++t;
            }
        }
    }
    Array<double, 1> ref_lw = lw, ref_sd = sd;
    const int nx = nd * mx, ny = nd * my;
    int e = 0;
    ut::jmk2_cal_radflux(cnp, jmu, pd, ut::BlockExtents{nx, ny, mz, ng, ng, ng},
                         {-sun[0], -sun[1], -sun[2]}, jmu.jmk_sdx.cview(), jmu.jmk_sdy.cview(),
                         jmu.jmk_gdz.cview(), np, 600.0, pairs.cview(), lw.cview(), sd.cview(), e);
    ut::jmk2_cal_canopy(cnp, jmu, pd, ut::BlockExtents{nx, ny, mz, ng, ng, ng}, jmu.jmk_sdx.cview(),
                        jmu.jmk_sdy.cview(), jmu.jmk_gdz.cview(), np, pairs.cview(), ref_lw.view(),
                        ref_sd.view(), e);

    cnp = ut::GridCanopy{};
    jmu.jmk_flux = {};
    make_canopy(block);
    set_air();
    ASSERT_EQ(call(), 0) << ::testing::PrintToString(messages());
    EXPECT_TRUE(state.passed);
    EXPECT_EQ(state.ray, (Vec3{-sun[0], -sun[1], -sun[2]}));
    for (int m = 1; m <= nplain; ++m) {
        EXPECT_EQ(lwout(m), -7.0);
        EXPECT_EQ(sdout(m), -7.0);
    }
    for (int m = nplain + 1; m <= npatch; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(lwout(m), ref_lw(m));
        EXPECT_EQ(sdout(m), ref_sd(m));
        EXPECT_GT(lwout(m), 300.0);
        EXPECT_GE(sdout(m), 0.0);
        EXPECT_LT(sdout(m), sd(m));
    }
    // The inputs are the caller's: the canopy works on copies.
    EXPECT_EQ(lw(nplain + 1), 360.0 + nplain + 1);
}

// Tree patches that do not enclose the canopy exactly are refused before the canopy runs, the
// results left alone; the checks run again on the next call, which passes.
TEST_F(TrCanopy, TreePatchesThatDoNotEncloseTheCanopyAreRefused) {
    const struct {
        const char* name;
        std::vector<Cell> cells;
        int gz;
        std::function<void(std::vector<uttest::TreePatch>&)> change;
        Lines report;
    } cases[] = {
        {"a canopy cell at i = 1: its -x face at position 0",
         {{1, 2, 2}},
         ng,
         [](auto&) {},
         {" ### error : data error", " TreePatch data is out of range", " i,j,k,bcd= 0 2 2 1"}},
        {"the +y patch missing",
         {{2, 2, 2}},
         ng,
         [](auto& p) { std::erase_if(p, [](const auto& t) { return t.face == 4; }); },
         {" ### error : data error", " TreePatch data is invalid", " i,j,k,dir= 2 2 2 2"}},
        {"a stray patch",
         {{2, 2, 2}},
         ng,
         [](auto& p) {
             p.push_back({{4, 4, 3}, 6});
         },
         {" ### error : data error", " TreePatch data is invalid", " i,j,k,dir= 4 4 2 3"}},
        {"z patches in a direction of reduced dimension",
         {{2, 2, 2}},
         0,
         [](auto&) {},
         {" ### error : data error", " TreePatch data is defined in reduced dimension",
          " i,j,k,dir= 2 2 1 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cnp = ut::GridCanopy{};
        state = {};
        make_canopy(c.cells);
        std::vector<uttest::TreePatch> trees = enclosing_patches();
        c.change(trees);
        set_patches(trees);
        set_air();
        messages();
        EXPECT_EQ(call(c.gz), 1);
        Lines expected = c.report;
        expected.push_back(" (check01)");
        expected.push_back(" (tsrf_trcanopy)");
        EXPECT_EQ(messages(), expected);
        EXPECT_FALSE(state.passed);
        EXPECT_TRUE(std::ranges::all_of(lwout.flat(), [](double v) { return v == -7.0; }));
    }
    // A canopy cell above the canopy grid.
    cnp = ut::GridCanopy{};
    make_canopy({{2, 2, 2}});
    cnp.data.jmk_cell(3, 1) = 4;
    set_patches({});
    messages();
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(messages(), (Lines{" ### error : data error", " LAD data is out of range",
                                 " i,j,k= 2 2 4", " (check01)", " (tsrf_trcanopy)"}));
    // The enclosing patches pass on the next call.
    cnp.data.jmk_cell(3, 1) = 2;
    set_patches(enclosing_patches());
    EXPECT_EQ(call(), 0);
    EXPECT_TRUE(state.passed);
}

// Once passed, the checks do not run again: a patch taken away later is not noticed, the others
// still get their results.
TEST_F(TrCanopy, ChecksRunUntilTheyPassOnce) {
    make_canopy(block);
    set_air();
    std::vector<uttest::TreePatch> trees = enclosing_patches();
    set_patches(trees);
    ASSERT_EQ(call(), 0);
    trees.pop_back();
    set_patches(trees);
    EXPECT_EQ(call(), 0);
    EXPECT_NE(lwout(npatch), -7.0);
}

using TrCanopyDeathTest = TrCanopy;

// A tree patch whose outside cell is no domain cell of the canopy (possible only after the
// checks have passed) stops the program; so does one beyond the grid.
TEST_F(TrCanopyDeathTest, PatchOutsideTheDomainCellsStops) {
    make_canopy(block);
    set_air();
    std::vector<uttest::TreePatch> trees = enclosing_patches();
    set_patches(trees);
    ASSERT_EQ(call(), 0);
    trees.push_back({{4, 4, 3}, 1});
    set_patches(trees);
    EXPECT_EXIT(call(), ::testing::ExitedWithCode(1), "");
    // The forked run wrote the stop's line to the message file too.
    const Lines log = messages();
    EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& l) {
        return l.find("### program error -1- (tsrf_trcanopy)(mkbndlst)") != std::string::npos;
    })) << ::testing::PrintToString(log);

    // A patch far beyond the canopy grid stops alike, never read outside the grid's cells.
    trees.back() = {{9, 9, 9}, 2};
    set_patches(trees);
    EXPECT_EXIT(call(), ::testing::ExitedWithCode(1), "");
}

} // namespace
