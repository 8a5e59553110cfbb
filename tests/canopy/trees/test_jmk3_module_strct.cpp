// The tree structure: the planes of the crown faces from the tree patches, cut faces, and the
// box coordinates on a grid whose cells are divided in x and y.
#include "canopy/trees/jmk3_module_strct.hpp"

#include "canopy/trees/tree_case.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Lines;
namespace st = ut::jmk3_module_strct;

// One tree (TreeID 4, kind `code`) on a grid of 3 x 2 x 4 cells of 2 x 2 x 1 m, with tree
// patches at the given (face, i, j, k) of the TreePatch file.
class Structure : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    ut::tsrf_module_patch::PatchTable patch;
    ut::jmk3_module_treedat::TreeData td;
    ut::tsrf_module_treeprp::TreeProp tp;
    ut::tsrf_module_grdindx::GrdIndx grd;
    ut::ProcessData pd;
    ut::tsrf_module_raddat::ExchangeLists lists;
    ut::tsrf_module_bldcmm::Bldcmm bundles;
    ut::PatchComm comm{pd, lists, bundles, msg_unit};
    st::Strct strct;
    Array<double, 2> xgrd = uttest::face_table({0.0, 2.0, 4.0, 6.0});
    Array<double, 2> ygrd = uttest::face_table({0.0, 2.0, 4.0});
    Array<double, 2> zgrd = uttest::face_table({0.0, 1.0, 2.0, 3.0, 4.0});

    Structure() {
        pd.mxglb = 3;
        pd.myglb = 2;
        pd.mzglb = 4;
        grd.NXB = grd.NYB = 0;
        td.ntree = 1;
        td.ntreedm = 1;
        td.treeid_range = {4, 4};
        td.TreeID.resize({Extent{1, 1}}, 4);
        td.TreeCD.resize({Extent{1, 1}}, 0);
        td.abc0.resize({Extent{1, 3}, Extent{1, 1}}, 1.0);
    }

    void tree_patches(const std::vector<std::array<int, 4>>& faces) {
        patch.mpatch = patch.npatch = static_cast<int>(faces.size());
        const Extent rows{1, patch.mpatch};
        patch.type.resize({rows}, 2);
        patch.ptch_owner.resize({rows}, 4);
        patch.SurfID.resize({rows}, 0);
        patch.ptch_ijk.resize({Extent{1, 3}, rows}, 0);
        for (int m = 1; m <= patch.mpatch; ++m) {
            const auto& f = faces[static_cast<std::size_t>(m - 1)];
            patch.SurfID(m) = f[0];
            for (int c = 1; c <= 3; ++c) {
                patch.ptch_ijk(c, m) = f[static_cast<std::size_t>(c)];
            }
        }
    }

    int make(int ndiv) {
        int ierr = -1;
        st::make_strct(strct, {td, tp, patch, grd, comm, ndiv}, msg_unit, pd.mxglb, pd.myglb,
                       pd.mzglb, xgrd.cview(), ygrd.cview(), zgrd.cview(), ierr);
        return ierr;
    }
};

// NDIV = 2: a crown of sub-cells 3..4 in x (grid cell 2), 1..2 in y (cell 1) and cells 2..3 in
// z. Its lower x face has patches on the planes 2 and 4 in equal numbers: plane 3.
TEST_F(Structure, PlanesAndCoordinatesOnSubCells) {
    tree_patches({{1, 2, 1, 1},
                  {1, 4, 2, 1},
                  {2, 4, 1, 1},
                  {3, 3, 1, 1},
                  {4, 4, 2, 2},
                  {5, 3, 1, 1},
                  {6, 4, 2, 2}});
    ASSERT_EQ(make(2), 0) << ::testing::PrintToString(messages());
    const int planes[6] = {3, 4, 1, 2, 2, 3};
    const double box[6] = {2.0, 4.0, 0.0, 2.0, 1.0, 3.0};
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(strct.jmk3_ijkrange(f, 1), planes[f - 1]) << f;
        EXPECT_EQ(strct.jmk3_ijkrange_sub(f, 1), planes[f - 1]) << f;
        EXPECT_EQ(strct.jmk3_trunc(f, 1), 0) << f;
        EXPECT_EQ(strct.jmk3_xyzrange(f, 1), box[f - 1]) << f;
    }
    for (int m = 1; m <= patch.mpatch; ++m) {
        EXPECT_EQ(strct.jmk_patch2tree(m), 1);
    }
}

// A crown box without patches on its lower x face is cut at the first sub-cell inside the
// dummy margin when this process holds the domain's first cell, and lacks its face otherwise.
TEST_F(Structure, CrownBoxCutOnlyAtTheDomainEdge) {
    grd.NXF = 1;
    tree_patches({{2, 2, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 1}, {5, 1, 1, 1}, {6, 2, 2, 2}});
    ASSERT_EQ(make(2), 0);
    EXPECT_EQ(strct.jmk3_ijkrange(1, 1), 3);
    EXPECT_EQ(strct.jmk3_trunc(1, 1), 1);
    EXPECT_EQ(messages().front(), "%%% truncated Tree boundary : 1 1");

    pd.ista = 2;
    ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                     ut::Status::replace, ut::Action::write});
    EXPECT_EQ(make(2), 1);
    EXPECT_EQ(messages(),
              (Lines{"### data error in TreePatch data", "lack of TreePatch", "treeID,pos= 4 1",
                     "(jmk3_module_strct)(make_ijkrange)", "(jmk3_module_strct)(make_strct)"}));
}

} // namespace
