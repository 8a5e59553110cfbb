// Sun transmission between crowns and patch groups: the lists, the group geometry and the
// ordered pair list, the shadow of a group on a crown face, the hand-out of a face's area and the
// beam carried along it.
#include "canopy/trees/jmk3_module_suntrn.hpp"

#include "canopy/trees/tree_case.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Lines;
namespace sn = ut::jmk3_module_suntrn;

// Groups and pairs given directly: patch p lies in group group[p - 1] and belongs to tree
// tree[p - 1] (0: no tree); pair m runs from group pairs[m - 1].first to .second with view
// factor keys[m - 1].
class Groups : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    ut::tsrf_module_patch::PatchTable patch;
    ut::tsrf_module_raddat::Raddat rd;
    ut::ProcessData pd;
    ut::tsrf_module_bldcmm::Bldcmm bundles;
    ut::PatchComm comm{pd, rd.lists, bundles, msg_unit};
    Array<int, 1> patch2tree;
    Array<double, 2> abc0{{Extent{1, 3}, Extent{1, 1}}, 1.0};
    sn::Suntrn st;

    void define(int ngroups, const std::vector<int>& group, const std::vector<int>& tree,
                const std::vector<std::pair<int, int>>& pairs, const std::vector<float>& keys) {
        patch.mpatch = patch.npatch = static_cast<int>(group.size());
        patch2tree.resize({Extent{1, patch.mpatch}}, 0);
        rd.ptch_pg.resize({Extent{1, patch.mpatch}}, 0);
        for (int p = 1; p <= patch.mpatch; ++p) {
            rd.ptch_pg(p) = group[static_cast<std::size_t>(p - 1)];
            patch2tree(p) = tree[static_cast<std::size_t>(p - 1)];
        }
        rd.npg = rd.npg_ext = ngroups;
        rd.vf_npair = static_cast<int>(pairs.size());
        rd.vf_pair.resize({Extent{1, 2}, Extent{1, std::max(rd.vf_npair, 1)}}, 0);
        rd.vf_val.resize({Extent{1, std::max(rd.vf_npair, 1)}}, 0.0F);
        for (int m = 1; m <= rd.vf_npair; ++m) {
            rd.vf_pair(1, m) = pairs[static_cast<std::size_t>(m - 1)].first;
            rd.vf_pair(2, m) = pairs[static_cast<std::size_t>(m - 1)].second;
            rd.vf_val(m) = keys[static_cast<std::size_t>(m - 1)];
        }
        rd.LCRADL = 1;
    }
    sn::SuntrnInput input() {
        return {patch, rd, comm, patch2tree.cview(), abc0.cview(), 1, 1, 1, msg_unit};
    }
    std::vector<int> list(const Array<int, 1>& a, int n) {
        std::vector<int> v;
        for (int i = 1; i <= n; ++i) {
            v.push_back(a(i));
        }
        return v;
    }
};

// Tree groups 1, 2 and 5 (5 sees nothing); pairs from a tree group are listed, also the one to
// another tree group, the pairs from other groups are not; every group met is listed once.
TEST_F(Groups, ListsOfTreeGroupsAndWhatTheySee) {
    define(6, {1, 2, 3, 4, 5, 6}, {1, 2, 0, 0, 3, 0}, {{1, 3}, {1, 2}, {3, 1}, {4, 3}, {2, 4}},
           {0.5F, 0.2F, 0.4F, 0.1F, 0.3F});
    int ierr = -1;
    sn::init_suntrn(st, input(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(st.lsuntrn, 1);
    EXPECT_EQ(list(st.ltrvf, st.nltrvf), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(st.mltrvf, 3);
    EXPECT_EQ(list(st.lgrp, st.ngrp), (std::vector<int>{1, 2, 3, 4, 5}));
    // A second call changes nothing.
    rd.vf_npair = 0;
    sn::init_suntrn(st, input(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(st.nltrvf, 3);
}

TEST_F(Groups, NoTreePatchOrNoExchange) {
    define(2, {1, 2}, {0, 0}, {{1, 2}}, {0.5F});
    int ierr = -1;
    sn::init_suntrn(st, input(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(st.ngrp, 0);
    EXPECT_EQ(st.nltrvf, 0);
    EXPECT_EQ(st.lgrp.size(), 1U);
    EXPECT_EQ(st.lgrp(1), 0);
    EXPECT_EQ(st.ltrvf(1), 0);

    sn::Suntrn idle;
    rd.LCRADL = 0;
    sn::init_suntrn(idle, input(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(idle.lsuntrn, 0);
    EXPECT_EQ(idle.lgrp.size(), 0U);
}

// Keys 0.2, 0.5, 0.2, 0.1: the range partition leaves the pairs 2, 3, 1, 4, the exchange
// ordering 2, 1, 3, 4; a pair with a group of no area is dropped; equal keys keep their order.
TEST_F(Groups, PairsOrderedByDecreasingViewFactor) {
    define(5, {1, 2, 3, 4, 5}, {1, 0, 0, 0, 0}, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 2}},
           {0.2F, 0.5F, 0.2F, 0.1F, 0.9F});
    int ierr = -1;
    sn::init_suntrn(st, input(), ierr);
    ASSERT_EQ(st.nltrvf, 5);
    st.grp_area.resize({Extent{1, st.mgrp}}, 1.0);
    sn::Suntrn simple = st;
    // Group 2 of no area: pairs 1 and 5 drop out.
    st.grp_area(2) = 0.0;
    sn::reordr_ltrvf_quick(st, input());
    EXPECT_EQ(list(st.ltrvf, st.nltrvf), (std::vector<int>{2, 3, 4}));
    st.ltrvf(1) = 1;
    st.ltrvf(2) = 2;
    st.ltrvf(3) = 3;
    st.ltrvf(4) = 4;
    st.nltrvf = 4;
    st.grp_area(2) = 1.0;
    sn::reordr_ltrvf_quick(st, input());
    EXPECT_EQ(list(st.ltrvf, st.nltrvf), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(st.ltrvf(5), 0);
    simple.nltrvf = 4;
    sn::jmk3_suntrn_reorder_simple(simple, input());
    EXPECT_EQ(list(simple.ltrvf, simple.nltrvf), (std::vector<int>{2, 1, 3, 4}));

    for (int m = 1; m <= 5; ++m) {
        rd.vf_val(m) = 0.3F;
    }
    st.nltrvf = 5;
    for (int j = 1; j <= 5; ++j) {
        st.ltrvf(j) = j;
    }
    sn::reordr_ltrvf_quick(st, input());
    EXPECT_EQ(list(st.ltrvf, st.nltrvf), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ClipArea, RectangleAndQuadrilateral) {
    // Wholly inside: the quadrilateral's area.
    EXPECT_NEAR(
        sn::jmk3_clip_area({2.0, 1.0}, {{{-1.0, -0.5}, {1.0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}}), 1.5,
        1e-15);
    // The rectangle inside the quadrilateral: the rectangle's area.
    EXPECT_NEAR(
        sn::jmk3_clip_area({1.0, 0.5}, {{{-3.0, -2.0}, {3.0, -2.0}, {3.0, 2.0}, {-3.0, 2.0}}}), 2.0,
        1e-15);
    // Touching along an edge only.
    EXPECT_EQ(sn::jmk3_clip_area({1.0, 1.0}, {{{1.0, -1.0}, {2.0, -1.0}, {2.0, 1.0}, {1.0, 1.0}}}),
              0.0);
    // A diamond of half diagonal 1.5 over the square of half side 1: 4 less four corners of
    // 0.125 each.
    EXPECT_NEAR(
        sn::jmk3_clip_area({1.0, 1.0}, {{{0.0, -1.5}, {1.5, 0.0}, {0.0, 1.5}, {-1.5, 0.0}}}), 3.5,
        1e-14);
}

// A crown bottom of 2 x 2 m at z = 3 and a ground group of 2 x 2 m below it, the sun straight
// above or 53 degrees high in the east.
TEST(BoxShadow, ProjectionAlongTheRays) {
    const sn::GroupShape bottom{{3.0, 1.0, 3.0}, {0.0, 0.0, -1.0}, {1.0, 1.0, 0.0}};
    sn::GroupShape ground{{3.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 1.0, 0.0}};
    const auto overhead = ut::SunDirection::towards({0.0, 0.0, 1.0});
    EXPECT_NEAR(sn::jmk3_box_shadow(overhead, bottom, ground, 4.0), 4.0, 1e-12);
    // Patches covering half of the group's parallelogram.
    EXPECT_NEAR(sn::jmk3_box_shadow(overhead, bottom, ground, 2.0), 2.0, 1e-12);
    // Rays leaving the face (x 2..4) land 2.25 m further west, on x -0.25..1.75: of the ground
    // group at x 0..2 they cover 1.75 x 2 m.
    const auto east = ut::SunDirection::towards({0.6, 0.0, 0.8});
    ground.cntr = {1.0, 1.0, 0.0};
    EXPECT_NEAR(sn::jmk3_box_shadow(east, bottom, ground, 4.0), 3.5, 1e-12);
    // The sun behind the face, a group turned away, a group beyond reach.
    EXPECT_EQ(sn::jmk3_box_shadow(ut::SunDirection::towards({0.0, 0.0, -1.0}), bottom, ground, 4.0),
              0.0);
    sn::GroupShape roof = ground;
    roof.nvec = {0.0, 0.0, -1.0};
    EXPECT_EQ(sn::jmk3_box_shadow(east, bottom, roof, 4.0), 0.0);
    ground.cntr = {-20.0, 1.0, 0.0};
    EXPECT_EQ(sn::jmk3_box_shadow(east, bottom, ground, 4.0), 0.0);
}

// A crown face of 4 m2 whose groups, in list order, would take 3, 2 and 1 m2 of it: they get
// 3, 1 and nothing, the coefficients 0.75 and 0.25.
TEST_F(Groups, FaceAreaHandedOutByDecreasingViewFactor) {
    define(4, {1, 2, 3, 4}, {1, 0, 0, 0}, {{1, 2}, {1, 3}, {1, 4}}, {0.5F, 0.3F, 0.1F});
    int ierr = -1;
    sn::init_suntrn(st, input(), ierr);
    ASSERT_EQ(st.ngrp, 4);
    st.grp_area.resize({Extent{1, 4}}, 0.0);
    st.grp_nvec.resize({Extent{1, 3}, Extent{1, 4}}, 0.0);
    st.grp_cntr.resize({Extent{1, 3}, Extent{1, 4}}, 0.0);
    st.grp_bbox.resize({Extent{1, 6}, Extent{1, 4}}, 0.0);
    st.grp_tree.resize({Extent{1, 2}, Extent{1, 4}}, 0);
    // Crown bottom x 0..2, y 0..2 at z = 3; ground groups x 0..1.5, 1..2, 1.5..2, all y 0..2.
    const double groups[4][4] = {
        {0.0, 2.0, 3.0, -1.0}, {0.0, 1.5, 0.0, 1.0}, {1.0, 2.0, 0.0, 1.0}, {1.5, 2.0, 0.0, 1.0}};
    for (int k = 1; k <= 4; ++k) {
        const double* g = groups[k - 1];
        st.grp_area(k) = (g[1] - g[0]) * 2.0;
        st.grp_nvec(3, k) = g[3];
        st.grp_cntr(1, k) = 0.5 * (g[0] + g[1]);
        st.grp_cntr(2, k) = 1.0;
        st.grp_cntr(3, k) = g[2];
        st.grp_bbox(1, k) = g[0];
        st.grp_bbox(4, k) = g[1];
        st.grp_bbox(5, k) = 2.0;
        st.grp_bbox(3, k) = st.grp_bbox(6, k) = g[2];
    }
    sn::calc_suntrn_coef(st, input(), ut::SunDirection::towards({0.0, 0.0, 1.0}), ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(st.ncoef, 2);
    EXPECT_EQ(st.coef_pair(1), 1);
    EXPECT_EQ(st.coef_pair(2), 2);
    EXPECT_NEAR(st.coef_frac(1), 0.75, 1e-12);
    EXPECT_NEAR(st.coef_frac(2), 0.25, 1e-12);
    sn::jmk3_suntrn_alloc_coef(st, 0);
    EXPECT_EQ(st.ncoef, 0);
}

// A crown face group of 2 m2 on a tree exit face of 4 m2 with 10 W leaving: 2.5 W/m2 and 5 W
// from the group; half of it to a wall group of 10 m2 gives 0.25 W/m2, capped by each patch's
// bound.
TEST_F(Groups, BeamCarriedToTheGroupsAFaceSees) {
    define(2, {1, 2, 2}, {1, 0, 0}, {{1, 2}}, {0.4F});
    int ierr = -1;
    sn::init_suntrn(st, input(), ierr);
    st.grp_area.resize({Extent{1, 2}}, 0.0);
    st.grp_area(1) = 2.0;
    st.grp_area(2) = 10.0;
    st.grp_tree.resize({Extent{1, 2}, Extent{1, 2}}, 0);
    st.grp_tree(1, 1) = 1;
    st.grp_tree(2, 1) = 5; // the bottom face
    sn::jmk3_suntrn_alloc_coef(st, 1);
    st.ncoef = 1;
    st.coef_pair(1) = 1;
    st.coef_frac(1) = 0.5;
    Array<double, 2> farea({Extent{1, 1}, Extent{1, 3}}, 4.0);
    Array<double, 2> xpair({Extent{1, 1}, Extent{1, 2}}, 0.0);
    Array<double, 2> ypair = xpair;
    Array<double, 2> zpair = xpair;
    zpair(1, 1) = 10.0; // leaving through the lower face
    zpair(1, 2) = 99.0; // the beam entering through the top is not read
    Array<double, 1> bound({Extent{1, 3}}, 1.0);
    bound(3) = 0.1;
    Array<double, 1> ptrans({Extent{1, 3}}, 0.0), beamout({Extent{1, 3}}, 0.0);
    sn::calc_suntrn_flux(st, input(), ut::SunDirection::towards({0.0, 0.0, 1.0}), farea.cview(),
                         xpair.cview(), ypair.cview(), zpair.cview(), bound.cview(), ptrans.view(),
                         beamout.view(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(st.work.gpow(1), 5.0);
    EXPECT_EQ(beamout(1), 2.5);
    EXPECT_EQ(ptrans(2), 0.25);
    EXPECT_EQ(ptrans(3), 0.1);
    EXPECT_EQ(beamout(2), 0.0);
    EXPECT_EQ(ptrans(1), 0.0);
}

TEST(FaceTransfer, BeamThroughTheFarFacesAndScatteredLight) {
    Array<double, 3> btrn({Extent{1, 1}, Extent{1, 3}, Extent{1, 3}}, 0.0);
    Array<double, 3> bsct({Extent{1, 1}, Extent{1, 6}, Extent{1, 3}}, 0.0);
    btrn(1, 1, 3) = 0.2; // beam entering from above leaving through the far x face
    btrn(1, 3, 3) = 0.5;
    bsct(1, 3, 3) = 0.1;  // back through the top
    bsct(1, 4, 3) = 0.05; // through the far x face
    Array<double, 2> x({Extent{1, 1}, Extent{1, 2}}, 0.0);
    Array<double, 2> y = x;
    Array<double, 2> z = x;
    Array<double, 2> qx = x, qy = x, qz = x;
    z(1, 2) = 100.0; // on the top face
    x(1, 2) = 0.0;
    // The sun in the east and above: the beam enters through the upper x and z faces.
    sn::jmk3_face_transfer(1, {-1, 1, -1}, btrn.cview(), bsct.cview(), x.view(), y.view(), z.view(),
                           qx.view(), qy.view(), qz.view());
    EXPECT_EQ(x(1, 1), 20.0);
    EXPECT_EQ(z(1, 1), 50.0);
    EXPECT_EQ(z(1, 2), 100.0);
    EXPECT_EQ(qz(1, 1), 10.0); // upper face
    EXPECT_EQ(qx(1, 2), 5.0);  // lower face
    EXPECT_EQ(qx(1, 1) + qy(1, 1) + qy(1, 2) + qz(1, 2), 0.0);
}

class TreeGroups : public ::testing::Test, public uttest::TreeCase {
protected:
    sn::SuntrnInput input() {
        return {patch,
                rd,
                comm,
                trees.strct.jmk_patch2tree.cview(),
                trees.treedat.abc0.cview(),
                1,
                jmk.njmk,
                jmk.njmkal,
                msg_unit};
    }
    int geometry() {
        int ierr = -1;
        sn::init_suntrn(trees.suntrn, input(), ierr);
        if (ierr == 0) {
            sn::calc_suntrn_geom(trees.suntrn, input(), mx, my, mz, xgrd.cview(), ygrd.cview(),
                                 zgrd.cview(), ierr);
        }
        return ierr;
    }
    int position(int pgid) {
        const auto& s = trees.suntrn;
        for (int k = 1; k <= s.ngrp; ++k) {
            if (rd.pg_pgid(s.lgrp(k)) == pgid) {
                return k;
            }
        }
        return 0;
    }
};

// The crown faces of the case as boxes; the thin layer's bottom raised to 0.2 m below the top of
// its cell; a ground group of no area dropped with its pairs.
TEST_F(TreeGroups, GeometryOfTheGroups) {
    patches[2].area = 0.0;
    ASSERT_EQ(set_up(), 0);
    ASSERT_EQ(geometry(), 0);
    const auto& s = trees.suntrn;
    const int bottom = position(115);
    ASSERT_GT(bottom, 0);
    EXPECT_EQ(s.grp_area(bottom), 4.0);
    const double centre[3] = {3.0, 1.0, 3.0};
    const double bbox[6] = {2.0, 0.0, 3.0, 4.0, 2.0, 3.0};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(s.grp_cntr(c, bottom), centre[c - 1]);
        EXPECT_EQ(s.grp_nvec(c, bottom), c == 3 ? -1.0 : 0.0);
    }
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(s.grp_bbox(c, bottom), bbox[c - 1]);
    }
    EXPECT_EQ(s.grp_tree(1, bottom), 1);
    EXPECT_EQ(s.grp_tree(2, bottom), 5);
    EXPECT_NEAR(s.grp_cntr(3, position(125)), 1.8, 1e-15);
    const int ground = position(101);
    EXPECT_EQ(s.grp_tree(1, ground), 0);
    EXPECT_EQ(s.grp_bbox(6, ground), 1.0);
    const int empty = position(103);
    EXPECT_EQ(s.grp_area(empty), 0.0);
    EXPECT_EQ(s.grp_cntr(1, empty), 0.0);
    for (int j = 1; j <= s.nltrvf; ++j) {
        const int m = s.ltrvf(j);
        EXPECT_NE(rd.pg_pgid(rd.vf_pair(2, m)), 103);
        if (j > 1) {
            EXPECT_GE(rd.vf_val(s.ltrvf(j - 1)), rd.vf_val(m));
        }
    }
}

// A group must lie on one face of one tree: reported at the first direct step.
TEST_F(TreeGroups, GroupOnTwoTreesOrTwoFaces) {
    struct Case {
        int pid;
        int joins;
        std::string error;
        std::string numbers;
    };
    const std::vector<Case> cases{{1, 111, "### error : Tree-ID not consistent in TreePatchIndex",
                                   "GID, min./max-treeID= 3 0 1"},
                                  {12, 111,
                                   "### error : pos. of Patch not consistent in TreePatchIndex",
                                   "GID, min./max-pos= 4 1 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        uttest::TreeCase tc;
        tc.group_of[c.pid] = c.joins;
        const int gone = 100 + c.pid;
        std::erase_if(tc.form,
                      [&](const uttest::FormLine& l) { return l.src == gone || l.dst == gone; });
        ASSERT_EQ(tc.set_up(), 0);
        const Extent rows{1, tc.patch.mpatch};
        Array<double, 1> dsun({rows}, 100.0), dshade({rows}, 0.0), beam({rows}, 0.0);
        int ierr = -1;
        ut::jmk3_module_trcnpy::jmk3_sundir(tc.trees, tc.links(), tc.grid(),
                                            ut::SunDirection::towards({0.6, 0.0, 0.8}),
                                            dshade.cview(), dsun.view(), beam.view(), ierr);
        EXPECT_EQ(ierr, 1);
        uttest::expect_report_at_end(tc.messages(),
                                     {c.error, c.numbers, "(jmk3_module_suntrn)(chck_treeid)",
                                      "(jmk3_module_suntrn)(calc_suntrn_geom)",
                                      "(jmk3_module_trcnpy)(cal_direct_solar)",
                                      "(jmk3_module_trcnpy)(jmk3_sundir)"},
                                     c.error);
    }
}

} // namespace
