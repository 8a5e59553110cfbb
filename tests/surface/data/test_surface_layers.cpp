// The data of the small surface case from its files: patch table, per-patch state, layer
// arrays, conductances and transmittances, checked against values worked out by hand.
#include "surface/data/surface_case.hpp"

#include <gtest/gtest.h>

#include "common/listout.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using uttest::Lines;
using uttest::SurfaceCase;
namespace patch_types = ut::tsrf_module_patch;

constexpr int land = 1, water = 2, wall = 3, roof = 4, panel = 5, far = 6, reflector = 7,
              leafy_land = 8, tree = 9;

TEST(SurfaceCaseData, PatchTable) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    const auto& p = c.patch;
    EXPECT_EQ(p.mpatch, 9);
    EXPECT_EQ(p.npatch, 9);
    EXPECT_EQ(p.pid_min, 101);
    EXPECT_EQ(p.pid_max, 201);
    const int types[] = {3, 4, 1, 1, 5, 7, 6, 3, 2};
    for (int m = 1; m <= 9; ++m) {
        EXPECT_EQ(p.type(m), types[m - 1]) << m;
    }
    EXPECT_EQ(p.PID(tree), 201);
    EXPECT_EQ(p.ptch_owner(wall), 7);
    EXPECT_EQ(p.SurfID(tree), 2);
    EXPECT_EQ(p.area(leafy_land), 3.0);
    EXPECT_EQ(p.ptch_nvec(1, wall), 1.0);
    // The local cell is the file's cell with k + 1; the tree patch's cell lies across its +x
    // face, outside the crown cell (2, 2, 2).
    EXPECT_EQ(p.ptch_ijk(3, wall), 1);
    EXPECT_EQ(p.ptch_ijk_loc(1, wall), 3);
    EXPECT_EQ(p.ptch_ijk_loc(3, wall), 2);
    EXPECT_EQ(p.ptch_ijk(1, tree), 2);
    EXPECT_EQ(p.ptch_ijk_loc(1, tree), 3);
    EXPECT_EQ(p.ptch_ijk_loc(2, tree), 2);
    EXPECT_EQ(p.ptch_ijk_loc(3, tree), 2);
}

TEST(SurfaceCaseData, LayerArraysOfEveryPatchType) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    const auto& d = c.data;
    // Land under the default ground settings: 15 layers of 0.05 m; walls 2, roof and water 1.
    EXPECT_EQ(d.mzg, 16);
    const int solve[] = {1, 1, 1, 1, 0, 0, 0, 1, 0};
    const int nlyr[] = {15, 1, 2, 1, 0, 0, 0, 15, 0};
    // Surface-property rows: code 1 (land), 2 (water), 3 (wall and roof), row 1 for panel and
    // far boundary, the fixed rows 6 (reflector) and 5 (tree).
    const int isrf[] = {1, 2, 3, 3, 1, 1, 6, 1, 5};
    for (int m = 1; m <= 9; ++m) {
        EXPECT_EQ(d.ptch_solve(m), solve[m - 1]) << m;
        EXPECT_EQ(d.tsrf_nlyr(m), nlyr[m - 1]) << m;
        EXPECT_EQ(d.ptch_isrf(m), isrf[m - 1]) << m;
        EXPECT_EQ(d.ptch_hc(m), 11.6) << m;
        EXPECT_DOUBLE_EQ(d.ptch_hm(m), 11.6 / 1005.0) << m;
        EXPECT_EQ(d.tsrf_tlyr(m, 0), 300.0);
    }
    for (int k = 1; k <= 15; ++k) {
        EXPECT_EQ(d.tsrf_lyr_dz(land, k), 0.05) << k;
        EXPECT_EQ(d.tsrf_lyr_rhoc(land, k), 2e6) << k;
        EXPECT_DOUBLE_EQ(d.tsrf_lyr_lambda(land, k), 1.0) << k;
    }
    EXPECT_EQ(d.tsrf_lyr_dz(land, 16), 1e10); // slots beyond the patch's layers
    EXPECT_EQ(d.tsrf_lyr_wext(land, 16), 1e20);
    // Water: one 1 m layer whatever its material's thickness.
    EXPECT_EQ(d.tsrf_lyr_dz(water, 1), 1.0);
    EXPECT_EQ(d.tsrf_lyr_wext(water, 1), 1.0);
    // The land patch's back side does not exchange: no back conductance, no transmittance.
    EXPECT_EQ(d.tsrf_lyr_cond(land, 15), 0.0);
    EXPECT_EQ(d.tsrf_uvalue(land, 1), 0.0);
    EXPECT_DOUBLE_EQ(d.tsrf_uvalue(land, 2), 15 * 0.05 * 2e6);
    // Patches without layers keep their start values.
    EXPECT_EQ(d.tsrf_uvalue(panel, 1), 0.0);
    EXPECT_EQ(d.tsrf_lyr_cond(tree, 0), 0.0);
}

// A wall of two one-layer elements (0.1 m of conductivity 1.6, 0.05 m of 0.04) between the
// outer air (11.6) and a room (8.0).
TEST(SurfaceCaseData, CompositeWallConductancesAndTransmittance) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    const auto& d = c.data;
    EXPECT_EQ(d.tsrf_lyr_dz(wall, 1), 0.10);
    EXPECT_EQ(d.tsrf_lyr_dz(wall, 2), 0.05);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_lambda(wall, 1), 1.6);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_lambda(wall, 2), 0.04);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_cond(wall, 0), 32.0);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_cond(wall, 1), 2.0 * 16.0 * 0.8 / 16.8);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_cond(wall, 2), 1.6 * 8.0 / (1.6 + 8.0));
    EXPECT_DOUBLE_EQ(d.tsrf_uvalue(wall, 1), 1.0 / (1.0 / 11.6 + 0.0625 + 1.25 + 0.125));
    EXPECT_DOUBLE_EQ(d.tsrf_uvalue(wall, 2), 0.1 * 1.6e6 + 0.05 * 1e5);
    // The nodes in series carry the transmittance's flux: 1/U = 1/hc + sum 1/cond.
    double r = 1.0 / d.ptch_hc(wall);
    for (int k = 0; k <= 2; ++k) {
        r += 1.0 / d.tsrf_lyr_cond(wall, k);
    }
    EXPECT_NEAR(1.0 / r, d.tsrf_uvalue(wall, 1), 1e-14);
    // The roof: one 0.2 m layer of code 3 (DZW is 1e10: every element is one layer).
    EXPECT_EQ(d.tsrf_nlyr(roof), 1);
    EXPECT_DOUBLE_EQ(d.tsrf_lyr_cond(roof, 1), 16.0 * 8.0 / 24.0);
}

TEST(SurfaceCaseData, StabilityLimitIsTheFastestNode) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    // The top land layer: (40 + 20) / (2e6 x 0.05).
    EXPECT_DOUBLE_EQ(c.data.dt_ground, 1.0 / (60.0 / (2e6 * 0.05)));
    const Lines log = c.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().substr(0, 24), "%%% delta-t in ground = ");
    EXPECT_DOUBLE_EQ(std::stod(log.back().substr(24)), c.data.dt_ground);
}

TEST(SurfaceCaseData, SimpleLeafLayerStandsOverItsLandPatchOnly) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    for (int m = 1; m <= 9; ++m) {
        EXPECT_EQ(c.data.lai_simpl_idx(m), m == leafy_land ? 1 : 0) << m;
    }
    EXPECT_EQ(c.data.lai_simpl_val(1, leafy_land), 1.5);
    EXPECT_EQ(c.data.lai_simpl_val(2, leafy_land), 4.0);
    EXPECT_EQ(c.data.lai_simpl_val(3, leafy_land), 300.0);
    // A column with no land patch under it reaches no patch; blank lines are passed over.
    SurfaceCase other;
    other.lad_text = "i j lad thickness\n\n2 1 1.5 4.0\n4 3 1.0 1.0\n";
    ASSERT_EQ(other.set_up(), 0);
    for (int m = 1; m <= 9; ++m) {
        EXPECT_EQ(other.data.lai_simpl_idx(m), 0) << m;
    }
}

TEST(SurfaceCaseData, WithoutSimpleLeafLayersNoLeafArraysExist) {
    SurfaceCase c;
    c.control_text = "&TSRF_DATA /\n";
    c.lad_text = "not read\n1 2 x\n";
    ASSERT_EQ(c.set_up(), 0);
    EXPECT_EQ(c.data.lai_simpl_idx.size(), 0U);
    EXPECT_EQ(c.data.lai_simpl_val.size(), 0U);
}

// With a series of first layer DZG and total depth ZLG, the layers add up to ZLG.
TEST(SurfaceCaseData, GeometricGroundLayersAddUpToTheDepth) {
    const struct {
        double dzg, zlg;
        int n;
        bool uniform;
    } cases[] = {
        {0.01, 1.0, 25, false}, {0.02, 0.5, 20, false}, {0.005, 2.0, 39, false},
        {0.05, 0.75, 15, true}, {0.04, 0.75, 19, true},
    };
    for (const auto& g : cases) {
        SurfaceCase c;
        c.control_text =
            "&TSRF_DATA DZG=" + std::to_string(g.dzg) + ", ZLG=" + std::to_string(g.zlg) + " /\n";
        ASSERT_EQ(c.set_up(), 0) << g.dzg;
        const auto& d = c.data;
        ASSERT_EQ(d.tsrf_nlyr(land), g.n) << g.dzg;
        EXPECT_EQ(d.mzg, g.n + 1);
        EXPECT_EQ(d.tsrf_lyr_dz(land, 1), g.dzg);
        double depth = 0.0;
        for (int k = 1; k <= g.n; ++k) {
            depth += d.tsrf_lyr_dz(land, k);
            if (k > 1) {
                EXPECT_NEAR(d.tsrf_lyr_dz(land, k) / d.tsrf_lyr_dz(land, k - 1),
                            d.tsrf_lyr_dz(land, 2) / d.tsrf_lyr_dz(land, 1), 1e-12);
            }
        }
        const double r = c.lyr.lyrstrct(land).ele_ratio(1);
        if (g.uniform) {
            // Uniform layers are not rescaled to the depth.
            EXPECT_EQ(r, 1.0);
            EXPECT_NEAR(depth, g.n * g.dzg, 1e-12);
        } else {
            EXPECT_GT(r, 1.0);
            EXPECT_NEAR(g.dzg * (std::pow(r, g.n) - 1.0) / (r - 1.0), g.zlg, 1e-12 * g.zlg);
            EXPECT_NEAR(depth, g.zlg, 1e-12 * g.zlg);
        }
        const Lines msg = c.messages();
        EXPECT_NE(std::find(msg.begin(), msg.end(),
                            "%%% nz,dz,zl in land = " + std::to_string(g.n) + " " +
                                ut::list_real(g.dzg) + " " + ut::list_real(g.zlg)),
                  msg.end())
            << g.dzg;
    }
}

// A ground shallower than half its first layer keeps one layer, so that the ground still has a
// node to conduct through.
TEST(SurfaceCaseData, ShallowGroundKeepsOneLayer) {
    SurfaceCase c;
    c.control_text = "&TSRF_DATA DZG=0.05, ZLG=0.02 /\n";
    ASSERT_EQ(c.set_up(), 0);
    EXPECT_EQ(c.data.tsrf_nlyr(land), 1);
    EXPECT_EQ(c.data.tsrf_lyr_dz(land, 1), 0.05);
    EXPECT_DOUBLE_EQ(c.data.tsrf_lyr_cond(land, 0), 40.0);
    EXPECT_EQ(c.data.ptch_isrf(land), 1);
}

TEST(SurfaceCaseData, TreePatchesMayComeFromPatchWhenTreePatchIsEmpty) {
    SurfaceCase c;
    c.treepatch_text = "seq PID i j k area nx ny nz type BndC TreeID\n";
    c.patch_text += "9 201 2 2 1 0.5 0 0 -1 2 5 1\n"; // -z face of crown cell (2, 2, 2)
    ASSERT_EQ(c.set_up(), 0);
    EXPECT_EQ(c.patch.mpatch, 9);
    EXPECT_EQ(c.patch.type(9), patch_types::type_tree);
    EXPECT_EQ(c.patch.ptch_ijk_loc(3, 9), 1);
    EXPECT_EQ(c.data.ptch_isrf(9), c.srfprp.tree_row());
}

} // namespace
