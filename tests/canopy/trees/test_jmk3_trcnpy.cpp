// The tree canopy's set-up and radiation step on the two-tree case: the tables the set-up builds
// and reports, the direct sun through the crowns, the diffuse sky and long-wave radiation with
// the leaf heat balance, the hand-over to the tree patches, and the set-up's failures.
#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/trees/tree_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Lines;
namespace tr = ut::jmk3_module_trcnpy;

// The temperature between lo and hi where a crown's heat gain, positive at lo and negative at
// hi, changes sign.
double root_by_bisection(const std::function<double(double)>& gain, double lo, double hi) {
    for (int n = 0; n < 200; ++n) {
        const double mid = 0.5 * (lo + hi);
        (gain(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class Trees : public ::testing::Test, public uttest::TreeCase {
protected:
    // Direct sun of 600 W/m2 from s = (0.6, 0, 0.8); ground patches 1 and 2 half shaded.
    const ut::SunDirection sun = ut::SunDirection::towards({0.6, 0.0, 0.8});
    static constexpr double direct = 600.0;
    Array<double, 1> dsun, dshade, beam, sw_in, lw_in, lw_out, sw_out;

    void split_sun(const ut::SunDirection& s) {
        const Extent rows{1, patch.mpatch};
        for (auto* a : {&dsun, &dshade, &beam, &sw_in, &lw_in, &lw_out, &sw_out}) {
            a->resize({rows}, 0.0);
        }
        for (int m = 1; m <= patch.mpatch; ++m) {
            const auto& v = s.towards_sun();
            const double c =
                std::max(0.0, patch.ptch_nvec(1, m) * v[0] + patch.ptch_nvec(2, m) * v[1] +
                                  patch.ptch_nvec(3, m) * v[2]);
            const double frac = patch.PID(m) <= 2 ? 0.5 : 1.0;
            dsun(m) = c * direct * frac;
            dshade(m) = c * direct * (1.0 - frac);
            sw_in(m) = 120.0;
            lw_in(m) = 380.0;
            lw_out(m) = -1.0;
            sw_out(m) = -1.0;
        }
    }

    int sundir(const ut::SunDirection& s) {
        int ierr = -1;
        tr::jmk3_sundir(trees, links(), grid(), s, dshade.cview(), dsun.view(), beam.view(), ierr);
        return ierr;
    }
    int difrad() {
        int ierr = -1;
        tr::jmk3_difrad(trees, links(), sw_in.cview(), lw_in.cview(), lw_out.view(), sw_out.view(),
                        ierr);
        return ierr;
    }
};

TEST_F(Trees, SetUpBuildsTheTreesOfThePatches) {
    ASSERT_EQ(set_up(), 0) << ::testing::PrintToString(messages());
    EXPECT_TRUE(jmk.CALJMK);
    ASSERT_EQ(jmk.njmk, 2);
    EXPECT_EQ(jmk.njmkal, 2);
    const auto& td = trees.treedat;
    EXPECT_EQ(td.TreeID(1), 7); // file order; tree 8 has no patch
    EXPECT_EQ(td.TreeID(2), 9);
    EXPECT_EQ(jmk.jmk_lad(1), 1.5);
    EXPECT_EQ(jmk.jmk_lad(2), 3.0);
    EXPECT_EQ(jmk.jmk_tleaf(1), 300.0);
    EXPECT_EQ(td.afact(2), 0.8);
    EXPECT_EQ(td.TreeCD(2), 5);
    const auto& st = trees.strct;
    for (int m = 1; m <= patch.mpatch; ++m) {
        const int owner = patch.ptch_owner(m);
        EXPECT_EQ(st.jmk_patch2tree(m), owner == 7 ? 1 : owner == 9 ? 2 : 0) << patch.PID(m);
    }
    // Planes of the faces (x and y in sub-cells, z in cells), cut faces, box coordinates.
    const int planes[2][6] = {{2, 2, 1, 1, 4, 4}, {0, 1, 0, 1, 2, 2}};
    const int cut[2][6] = {{0, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 0, 0}};
    const double box[2][6] = {{2.0, 4.0, 0.0, 2.0, 3.0, 4.0}, {0.0, 2.0, 0.0, 2.0, 1.0, 2.0}};
    for (int k = 1; k <= 2; ++k) {
        for (int f = 1; f <= 6; ++f) {
            EXPECT_EQ(st.jmk3_ijkrange(f, k), planes[k - 1][f - 1]) << k << " " << f;
            EXPECT_EQ(st.jmk3_trunc(f, k), cut[k - 1][f - 1]) << k << " " << f;
            EXPECT_EQ(st.jmk3_xyzrange(f, k), box[k - 1][f - 1]) << k << " " << f;
        }
    }
    // The notice is free format; the size lines have their fixed layout.
    ut::io().close(msg_unit);
    Lines msg = uttest::read_lines(dir / "msg");
    ASSERT_EQ(msg.size(), 3U);
    msg[0] = uttest::squeeze(msg[0]);
    EXPECT_EQ(msg, (Lines{"%%% truncated Tree boundary : 1 3",
                          "%%% size of tree :        1  2.00000E+00  4.00000E+00  0.00000E+00  "
                          "2.00000E+00  3.00000E+00  4.00000E+00",
                          "%%% size of tree :        2  0.00000E+00  2.00000E+00  0.00000E+00  "
                          "2.00000E+00  1.00000E+00  2.00000E+00"}));
    EXPECT_EQ(jmk.jmk_msgunit, msg_unit);
    EXPECT_EQ(jmk.jmk_logunit, log_unit);
}

TEST_F(Trees, CanopyOffReadsOnlyTheSwitch) {
    control = "&JMK_DATA CALJMK=.false. /\n&JMK_RADIAT LOPRAD=0 /\n";
    treedata = "TreeID lad a b c\n7 -1 1 1 1\n";
    ASSERT_EQ(set_up(), 0);
    EXPECT_FALSE(jmk.CALJMK);
    EXPECT_EQ(jmk.njmk, 0);
    EXPECT_EQ(trees.treedat.TreeID.size(), 0U);
    EXPECT_TRUE(messages().empty());

    // Every per-step entry leaves the patches alone but for the cleared beam.
    split_sun(sun);
    beam.fill(5.0);
    const Array<double, 1> before = dsun;
    EXPECT_EQ(sundir(sun), 0);
    EXPECT_EQ(dsun.flat()[3], before.flat()[3]);
    EXPECT_TRUE(std::ranges::all_of(beam.flat(), [](double v) { return v == 0.0; }));
    EXPECT_EQ(difrad(), 0);
    EXPECT_TRUE(std::ranges::all_of(lw_out.flat(), [](double v) { return v == -1.0; }));
    Array<double, 2> tlyr({Extent{1, patch.mpatch}, Extent{0, 2}}, 290.0);
    tr::jmk3_set_srftmp(trees, jmk, patch.mpatch, patch.npatch, 2, tlyr.view());
    EXPECT_TRUE(std::ranges::all_of(tlyr.flat(), [](double v) { return v == 290.0; }));
}

// One radiation step: the patch in full sun keeps its direct sun, the half-shaded ground under
// the crowns gets the beam that leaves them (never more than its shaded part), and no crown
// sends out more direct short-wave than it takes in.
TEST_F(Trees, DirectSunThroughTheCrowns) {
    ASSERT_EQ(set_up(), 0);
    split_sun(sun);
    const Array<double, 1> lit = dsun;
    ASSERT_EQ(sundir(sun), 0);
    EXPECT_NEAR(dsun(row(3)), 0.8 * direct, 1e-10);
    for (const int pid : {1, 2}) {
        const int m = row(pid);
        EXPECT_GE(dsun(m), lit(m)) << pid;
        EXPECT_LE(dsun(m), lit(m) + dshade(m) + 1e-10) << pid;
    }
    EXPECT_GT(dsun(row(1)), lit(row(1)) + 100.0); // under tree 1's bottom face
    // The beam leaves tree 1 through its far faces (lower x and lower z), tree 2 through its
    // bottom; other patches get none.
    for (int m = 1; m <= patch.mpatch; ++m) {
        const bool exit_face = patch.PID(m) == 11 || patch.PID(m) == 15 || patch.PID(m) == 25;
        EXPECT_EQ(beam(m) > 0.0, exit_face) << patch.PID(m);
    }

    // Band 2 of the last pass: the beam entering through the sun-side faces against the beam
    // leaving through the far faces and the light scattered out.
    const auto& s = trees.step;
    const auto& w = trees.work.direct;
    const Array<double, 2>* pairs[3] = {&w.xpair, &w.ypair, &w.zpair};
    const Array<double, 2>* scats[3] = {&w.xscat, &w.yscat, &w.zscat};
    const auto signs = sun.ray_signs();
    for (int k = 1; k <= 2; ++k) {
        double in = 0.0;
        double out = 0.0;
        for (int a = 0; a < 3; ++a) {
            const int entry = signs[static_cast<std::size_t>(a)] == -1 ? 2 : 1;
            in += (*pairs[a])(k, entry);
            out += (*pairs[a])(k, 3 - entry) + (*scats[a])(k, 1) + (*scats[a])(k, 2);
        }
        EXPECT_GT(in, 0.0) << k;
        EXPECT_LE(out, in) << k;
        EXPECT_NEAR(s.jmk3_swtree(k, 2), in - out, 1e-9 * in) << k;
        EXPECT_GT(s.jmk3_swtree(k, 1), 0.0) << k;
    }

    // The leaving beam across the ray, at most the direct normal radiation.
    ut::jmk3_module_trcnpy::jmk_sun_incidence_limit(jmk, patch.npatch, sun, direct,
                                                    patch.ptch_nvec.cview(), beam.view());
    for (int m = 1; m <= patch.mpatch; ++m) {
        EXPECT_GE(beam(m), 0.0);
        EXPECT_LE(beam(m), direct);
    }
    EXPECT_GT(beam(row(15)), 0.0);
}

// The direct sun's balance per solar band, tree by tree: the beam entering through the sun-side
// faces is what the crown absorbs, the beam leaving through its far faces and the light it
// scatters out. Both bands have the same leaf optics here, so that band 1's beam and scattered
// light are those of band 2 (which the step leaves in its pairs) in the ratio of the band shares.
// Tree 1 is in full sun: what enters it is its share of the direct sun on its tree patches. One
// sun lights tree 1's cut lower y face, through which nothing enters while the beam that enters
// along x and z leaves through the upper y face; the other lights its upper y face.
TEST_F(Trees, DirectSunBalancesPerBand) {
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.1 0.1 0.0 0.1 0.1 0.1 0.0 0.0 0.9 -5.0\n"
               "5 1 0.3 0.3 0.05 0.2 0.2 0.05 0.0 0.0 0.95 0.3\n";
    ASSERT_EQ(set_up(), 0);
    const double share[2] = {ut::jmk_module_radiat::jmk_sunshare,
                             1.0 - ut::jmk_module_radiat::jmk_sunshare};
    for (const auto& towards : {std::array<double, 3>{0.505, -0.303, 0.808},
                                std::array<double, 3>{0.505, 0.303, 0.808}}) {
        const auto s = ut::SunDirection::towards(towards);
        SCOPED_TRACE(towards[1]);
        split_sun(s);
        double lit = 0.0; // direct sun on tree 1's patches [W]
        for (int m = 1; m <= patch.mpatch; ++m) {
            if (patch.ptch_owner(m) == 7) {
                lit += dsun(m) * patch.area(m);
            }
        }
        ASSERT_EQ(sundir(s), 0);
        const auto& st = trees.step;
        const auto& w = trees.work.direct;
        const Array<double, 2>* pairs[3] = {&w.xpair, &w.ypair, &w.zpair};
        const Array<double, 2>* scats[3] = {&w.xscat, &w.yscat, &w.zscat};
        const auto signs = s.ray_signs();
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            // Band 2 as the step leaves it.
            double in = 0.0;
            double through = 0.0;
            double scattered = 0.0;
            for (int a = 0; a < 3; ++a) {
                const int entry = signs[static_cast<std::size_t>(a)] == -1 ? 2 : 1;
                in += (*pairs[a])(k, entry);
                through += (*pairs[a])(k, 3 - entry);
                scattered += (*scats[a])(k, 1) + (*scats[a])(k, 2);
            }
            ASSERT_GT(in, 0.0);
            if (k == 1) {
                EXPECT_NEAR(in, share[1] * lit, 1e-12 * lit);
            }
            EXPECT_GT(through, 0.0);
            EXPECT_GT(scattered, 0.0);
            double scattered_bands = 0.0;
            for (int b = 1; b <= 2; ++b) {
                const double r = share[b - 1] / share[1];
                EXPECT_NEAR(r * in, st.jmk3_swtree(k, b) + r * (through + scattered), 1e-12 * in)
                    << "band " << b;
                EXPECT_GT(st.jmk3_swtree(k, b), 0.0) << "band " << b;
                scattered_bands += r * scattered;
            }
            // The scattered light of both bands is on the faces it left through.
            double on_faces = 0.0;
            for (int f = 1; f <= 6; ++f) {
                on_faces += st.jmk3_swface(k, f);
            }
            EXPECT_NEAR(on_faces, scattered_bands, 1e-12 * in);
        }
    }
}

// A beam that crosses one crown and lands on another crosses that one too. The top face of the
// thin layer (tree 2) is half shaded, and the beam leaving the crown box (tree 1) through its
// bottom falls on it: the passes carry that beam into the layer, so that what enters the layer
// in the last pass is what its top face holds after the step. Both solar bands have the same
// leaf optics, so band 2 (which the step leaves in its pairs) is the band-2 share of the top
// face's direct short-wave.
TEST_F(Trees, BeamThroughOneCrownCrossesTheNext) {
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.1 0.1 0.0 0.1 0.1 0.1 0.0 0.0 0.9 -5.0\n"
               "5 1 0.3 0.3 0.05 0.2 0.2 0.05 0.0 0.0 0.95 0.3\n";
    ASSERT_EQ(set_up(), 0);
    split_sun(sun);
    const int top = row(26);
    dshade(top) = 0.5 * dsun(top);
    dsun(top) -= dshade(top);
    const double lit = dsun(top);
    const double shaded = dshade(top);
    ASSERT_GT(shaded, 0.0);
    ASSERT_EQ(sundir(sun), 0);
    // The beam of tree 1 landed on the shaded half.
    EXPECT_GT(dsun(top), lit + 0.01 * shaded);
    EXPECT_LE(dsun(top), lit + shaded + 1e-10);
    const double share2 = 1.0 - ut::jmk_module_radiat::jmk_sunshare;
    const auto& w = trees.work.direct;
    EXPECT_NEAR(w.zpair(2, 2), share2 * dsun(top) * 4.0, 1e-12 * direct);
    EXPECT_EQ(w.xpair(2, 1) + w.xpair(2, 2) + w.ypair(2, 1) + w.ypair(2, 2), 0.0);
}

// The long-wave leaving every crown face, by hand. The leaves are black in the long-wave and do
// not scatter; every tree face gets its own long-wave, and tree 1 is given edges of 2, 1 and 1 m
// so that its axes differ: a face of axis a sends out the share T_a = exp(-0.5 lad L_a) of what
// arrives on the opposite face and emits (1 - T_a) sigma T^4, T the leaf temperature the
// balance found. At the cut lower y face the long-wave crosses the box twice. The thin layer
// passes m = trsrad^(lad L) of what arrives on its other face and emits (1 - m) sigma T^4.
TEST_F(Trees, LongWaveLeavingEveryFaceByHand) {
    control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS LOPHBL=500, REPSHB=1e-13 /\n";
    treedata = "TreeID lad a b c afact TreeCD\n"
               "7 1.5 2.0 1.0 1.0 1.0 1\n"
               "9 3.0 2.0 2.0 0.2 0.8 5\n";
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.1 0.4 0.0 0.1 0.5 0.0 0.0 0.0 1.0 -5.0\n"
               "5 1 0.2 0.3 0.05 0.1 0.4 0.0 0.0 0.0 0.95 0.3\n";
    ASSERT_EQ(set_up(), 0);
    store_air();
    split_sun(sun);
    sw_in.fill(0.0);
    const std::map<int, double> given{{11, 300.0}, {12, 350.0}, {14, 400.0}, {15, 320.0},
                                      {16, 280.0}, {25, 310.0}, {26, 290.0}};
    for (const auto& [pid, lw] : given) {
        lw_in(row(pid)) = lw;
    }
    ASSERT_EQ(sundir(ut::SunDirection::towards({0.6, 0.8, 0.0})), 0);
    ASSERT_EQ(difrad(), 0);

    const double sigma = 5.6704e-8;
    const double b1 = sigma * std::pow(jmk.jmk_tleaf(1), 4);
    const double tx = std::exp(-0.75 * 2.0);
    const double ty = std::exp(-0.75 * 1.0);
    const double tz = std::exp(-0.75 * 1.0);
    const std::map<int, double> box{{11, tx * 350.0 + (1.0 - tx) * b1},
                                    {12, tx * 300.0 + (1.0 - tx) * b1},
                                    {14, ty * ty * 400.0 + (1.0 - ty * ty) * b1},
                                    {15, tz * 280.0 + (1.0 - tz) * b1},
                                    {16, tz * 320.0 + (1.0 - tz) * b1}};
    const double b2 = sigma * std::pow(jmk.jmk_tleaf(2), 4);
    const double m = std::pow(0.05, 3.0 * 0.2);
    const std::map<int, double> layer{{25, m * 290.0 + (1.0 - m) * b2},
                                      {26, m * 310.0 + (1.0 - m) * b2}};
    for (const auto* faces : {&box, &layer}) {
        for (const auto& [pid, out] : *faces) {
            EXPECT_NEAR(lw_out(row(pid)), out, 1e-9) << pid;
        }
    }
}

// The diffuse sky through the crowns, by hand. Leaves that scatter nothing (band 1 black, band 2
// passing half of what it meets) in the crown box, so that what enters through a face either
// crosses the box or is absorbed: a face of axis a passes T = exp(-0.5 lad (1 - trsrad) L_a).
// Tree 1 is cut at its lower y face, a mirror: the sky entering through its upper y face crosses
// the box twice before it leaves by the face it came in through. The thin layer takes sky on both
// of its faces; of what arrives there it passes m = trsrad^(lad L) straight through, sends back
// omega (1 - m) and absorbs the rest.
TEST_F(Trees, DiffuseSkyThroughTheCrownsByHand) {
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.0 0.5 0.0 0.0 0.0 0.1 0.0 0.0 0.9 -5.0\n"
               "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 0.3\n";
    ASSERT_EQ(set_up(), 0);
    store_air();
    split_sun(sun);
    const double sky = 120.0;
    sw_in.fill(sky);
    ASSERT_EQ(sundir(ut::SunDirection::towards({0.6, 0.8, 0.0})), 0); // no direct sun
    ASSERT_EQ(difrad(), 0);

    const double share[2] = {ut::jmk_module_radiat::jmk_skyshare,
                             1.0 - ut::jmk_module_radiat::jmk_skyshare};
    // Tree 1: 2 x 2 x 1 m, lad 1.5; faces of 2, 2 and 4 m2 across x, y and z.
    const double trs1[2] = {0.0, 0.5};
    double out1[6] = {};
    for (int b = 1; b <= 2; ++b) {
        const double kappa = 0.5 * 1.5 * (1.0 - trs1[b - 1]);
        const double tx = std::exp(-kappa * 2.0);
        const double ty = std::exp(-kappa * 2.0);
        const double tz = std::exp(-kappa * 1.0);
        const double f = share[b - 1] * sky;
        const double absorbed =
            f * (2.0 * 2.0 * (1.0 - tx) + 2.0 * (1.0 - ty * ty) + 2.0 * 4.0 * (1.0 - tz));
        EXPECT_NEAR(trees.step.jmk3_swtree(1, b), absorbed, 1e-12 * absorbed) << b;
        const double leaving[6] = {tx, tx, ty, ty * ty, tz, tz};
        for (int k = 0; k < 6; ++k) {
            out1[k] += f * leaving[k];
        }
    }
    // Tree 2: 2 x 2 x 0.2 m, lad 3, 4 m2 faces across z.
    const double trs2[2] = {0.2, 0.3};
    const double ref2[2] = {0.1, 0.4};
    double out2 = 0.0;
    for (int b = 1; b <= 2; ++b) {
        const double m = std::pow(trs2[b - 1], 3.0 * 0.2);
        const double omega = ref2[b - 1] / (1.0 - trs2[b - 1]);
        const double f = share[b - 1] * sky;
        const double absorbed = 2.0 * 4.0 * f * (1.0 - omega) * (1.0 - m);
        EXPECT_NEAR(trees.step.jmk3_swtree(2, b), absorbed, 1e-12 * absorbed) << b;
        out2 += f * (m + omega * (1.0 - m));
    }
    // What leaves each face, per square metre, on its tree patches.
    for (int m = 1; m <= patch.mpatch; ++m) {
        const int f = patch.SurfID(m);
        if (patch.ptch_owner(m) == 7) {
            EXPECT_NEAR(sw_out(m), out1[f - 1], 1e-12 * sky) << patch.PID(m);
        } else if (patch.ptch_owner(m) == 9) {
            EXPECT_NEAR(sw_out(m), out2, 1e-12 * sky) << patch.PID(m);
        }
    }
}

// Both tree kinds in an isothermal black enclosure at 300 K (long-wave of a black body at 300 K
// on every tree patch, calm dry air at 300 K, no sun): the leaves take the enclosure's
// temperature, and every tree patch gets back the black-body radiation it sent in. Tree 1 is a
// crown box, cut at its lower y face, patched there, or cut at both y faces; tree 2 a thin layer
// with patches on both of its faces or on its upper face only. Their leaves are black in the
// long-wave or reflect 5 %, 30 % or 50 % of it (the crown box's leaves transmitting none, the
// layer's 5 %): scattering leaves emit just what the crown absorbs of the enclosure's radiation,
// face by face. The leaves start at the enclosure's temperature or 5 K below it.
TEST_F(Trees, IsothermalEnclosureKeepsTheLeavesAtItsTemperature) {
    struct Case {
        const char* name;
        int box_cut; // cut faces of the crown box: 0, the lower y face, both y faces
        bool layer_cut;
    };
    const double t_enclosure = 300.0;
    const double black = 5.6704e-8 * std::pow(t_enclosure, 4);
    for (const double reflectance : {0.0, 0.05, 0.3, 0.5}) {
        for (const Case& c :
             {Case{"box cut, layer patched", 1, false}, Case{"box patched, layer cut", 0, true},
              Case{"box cut twice, layer patched", 2, false}}) {
            for (const double start : {t_enclosure, t_enclosure - 5.0}) {
                SCOPED_TRACE(reflectance);
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(start);
                uttest::TreeCase tc;
                tc.control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS LOPHBL=500, REPSHB=1e-12 /\n";
                // Band 3: reflectance, then emissivity.
                const std::string band3 =
                    std::to_string(reflectance) + " 0.0 0.0 " + std::to_string(1.0 - reflectance);
                tc.treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n";
                tc.treeprop += "1 0 0.1 0.4 0.0 0.1 0.5 " + band3 + " -5.0\n";
                tc.treeprop += "5 1 0.2 0.3 0.05 0.1 0.4 " + band3 + " 0.3\n";
                if (c.box_cut == 0) {
                    tc.patches.push_back({13, 2, {2, 1, 3}, 2.0, uttest::face_normal(3), 3, 7});
                    tc.form.push_back({113, 0, 1.0});
                }
                if (c.box_cut == 2) {
                    std::erase_if(tc.patches,
                                  [](const uttest::CasePatch& p) { return p.pid == 14; });
                    std::erase_if(tc.form, [](const uttest::FormLine& l) {
                        return l.src == 114 || l.dst == 114;
                    });
                }
                if (c.layer_cut) {
                    std::erase_if(tc.patches,
                                  [](const uttest::CasePatch& p) { return p.pid == 25; });
                    std::erase_if(tc.form, [](const uttest::FormLine& l) {
                        return l.src == 125 || l.dst == 125;
                    });
                }
                ASSERT_EQ(tc.set_up(), 0);
                EXPECT_EQ(tc.trees.strct.jmk3_trunc(3, 1), c.box_cut >= 1 ? 1 : 0);
                EXPECT_EQ(tc.trees.strct.jmk3_trunc(4, 1), c.box_cut == 2 ? 1 : 0);
                EXPECT_EQ(tc.trees.strct.jmk3_trunc(5, 2), c.layer_cut ? 1 : 0);
                tc.store_air(t_enclosure, 0.0, 0.0);
                for (int k = 1; k <= tc.jmk.njmk; ++k) {
                    tc.jmk.jmk_tleaf(k) = start;
                }
                const Extent rows{1, tc.patch.mpatch};
                Array<double, 1> dsun0({rows}, 0.0), dshade0({rows}, 0.0), beam0({rows}, 0.0);
                Array<double, 1> sw0({rows}, 0.0), lw({rows}, black), lw_back({rows}, 0.0),
                    sw_back({rows}, 0.0);
                int ierr = -1;
                tr::jmk3_sundir(tc.trees, tc.links(), tc.grid(),
                                ut::SunDirection::towards({0.6, 0.8, 0.0}), dshade0.cview(),
                                dsun0.view(), beam0.view(), ierr);
                ASSERT_EQ(ierr, 0);
                tr::jmk3_difrad(tc.trees, tc.links(), sw0.cview(), lw.cview(), lw_back.view(),
                                sw_back.view(), ierr);
                ASSERT_EQ(ierr, 0);
                for (int k = 1; k <= 2; ++k) {
                    EXPECT_NEAR(tc.jmk.jmk_tleaf(k), t_enclosure, 1e-6) << k;
                }
                for (int m = 1; m <= tc.patch.mpatch; ++m) {
                    if (tc.patch.type(m) == 2) {
                        EXPECT_NEAR(lw_back(m), black, 1e-6) << tc.patch.PID(m);
                        EXPECT_EQ(sw_back(m), 0.0) << tc.patch.PID(m);
                    }
                }
            }
        }
    }
}

TEST_F(Trees, SunBelowTheHorizonSendsNoBeam) {
    ASSERT_EQ(set_up(), 0);
    split_sun(sun);
    dsun.fill(7.0);
    beam.fill(3.0);
    ASSERT_EQ(sundir(ut::SunDirection::towards({0.6, 0.8, 0.0})), 0);
    EXPECT_TRUE(std::ranges::all_of(dsun.flat(), [](double v) { return v == 7.0; }));
    EXPECT_TRUE(std::ranges::all_of(beam.flat(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(
        std::ranges::all_of(trees.step.jmk3_swtree.flat(), [](double v) { return v == 0.0; }));
}

// The rest of the step: leaf temperatures from the heat balance, the radiation leaving every
// crown face on its tree patches, the leaf temperature on every node of the tree patches; then a
// second step.
TEST_F(Trees, DiffuseAndLongWaveGiveLeafTemperaturesAndFaceRadiation) {
    ASSERT_EQ(set_up(), 0);
    Array<double, 2> tlyr({Extent{1, patch.mpatch}, Extent{0, 3}}, 290.0);
    std::vector<std::string> ids;
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        store_air(300.0 + step);
        split_sun(sun);
        ASSERT_EQ(sundir(sun), 0);
        ASSERT_EQ(difrad(), 0);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_GT(jmk.jmk_tleaf(k), 300.0);
            EXPECT_LT(jmk.jmk_tleaf(k), 330.0);
            // Sensible heat to the warmer leaves is negative, with its transfer coefficient.
            EXPECT_LT(jmk.jmk_leafflx(k, 1, 1), 0.0);
            EXPECT_GT(jmk.jmk_leafflx(k, 2, 1), 0.0);
        }
        for (int m = 1; m <= patch.mpatch; ++m) {
            if (patch.type(m) != 2) {
                EXPECT_EQ(lw_out(m), -1.0);
                EXPECT_EQ(sw_out(m), -1.0);
                continue;
            }
            EXPECT_GT(lw_out(m), 0.0) << patch.PID(m);
            EXPECT_GT(sw_out(m), 0.0) << patch.PID(m);
        }
        // The faces of a box leave long-wave by their own share: the thin layer's faces alike.
        EXPECT_EQ(lw_out(row(25)), lw_out(row(26)));
        tr::jmk3_set_srftmp(trees, jmk, patch.mpatch, patch.npatch, 3, tlyr.view());
        for (int m = 1; m <= patch.mpatch; ++m) {
            const int k = trees.strct.jmk_patch2tree(m);
            for (int n = 0; n <= 3; ++n) {
                EXPECT_EQ(tlyr(m, n), k > 0 ? jmk.jmk_tleaf(k) : 290.0);
            }
        }
        ids.push_back(jmk.jmk_tleaf(1) <= jmk.jmk_tleaf(2) ? "         7         9"
                                                           : "         9         7");
    }
    ut::io().close(log_unit);
    int loops = 0;
    int ranges = 0;
    for (const std::string& l : uttest::read_lines(dir / "log")) {
        const std::string free = uttest::squeeze(l);
        if (free.rfind("%%% loop of heat balance in tree-canopy =", 0) == 0) {
            ++loops;
            EXPECT_LE(std::stoi(free.substr(42)), 100) << l;
        }
        if (l.rfind("min.&max. leaf-temp.", 0) == 0) {
            ++ranges;
            EXPECT_EQ(l.size(), 20U + 2U * 25U + 2U * 10U);
            // The TreeIDs of the coolest and the warmest tree.
            EXPECT_EQ(l.substr(70), ids[static_cast<std::size_t>(ranges - 1)]);
        }
    }
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(ranges, 2);
}

// A thin layer exchanging no vapour (beta = 0) and a constant heat-transfer coefficient
// (UNITH = 1), without sun: its balance between the long-wave it absorbs, the long-wave it
// emits (as much of a black body's as it absorbs) and the sensible heat is one quartic in the
// leaf temperature. Its root, found by bisection from the layer's properties, is the temperature
// the heat balance converges to.
TEST_F(Trees, ThinLayerBalanceIsTheRootOfItsQuartic) {
    control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS UNITH=1, REPSHB=1e-9 /\n";
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.1 0.4 0.0 0.1 0.5 0.1 0.0 0.0 0.9 -5.0\n"
               "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 0.0\n";
    ASSERT_EQ(set_up(), 0);
    const double ta = 293.0;
    store_air(ta);
    split_sun(sun);
    sw_in.fill(0.0);
    const double lw = 380.0;
    lw_in.fill(lw);
    ASSERT_EQ(sundir(ut::SunDirection::towards({0.6, 0.8, 0.0})), 0);
    ASSERT_EQ(difrad(), 0);

    // The layer: 2 x 2 x 0.2 m, lad 3, afact 0.8, band-3 transmittance and reflectance 0.05;
    // long-wave on both of its horizontal faces (4 m2 each).
    const double lad = 3.0;
    const double volume = 2.0 * 2.0 * 0.2;
    const double m = std::exp(-lad * -std::log(0.05) * 0.2);
    const double omega = 0.05 / 0.95;
    const double scattered = omega * (1.0 - m);
    const double src = (1.0 - omega) * (1.0 - m) * volume;
    const double incoming = 2.0 * lw * 4.0;
    const double h = 6.79 + 5.99 * 1.0; // wind form at 1 m/s
    const double leaf_area = 2.0 * lad * 0.8;
    auto gain = [&](double t) {
        return incoming * (1.0 - m - scattered) - 2.0 * src * 5.6704e-8 * std::pow(t, 4) / 0.2 +
               volume * h * leaf_area * (ta - t);
    };
    ASSERT_GT(gain(200.0), 0.0);
    ASSERT_LT(gain(400.0), 0.0);
    EXPECT_NEAR(jmk.jmk_tleaf(2), root_by_bisection(gain, 200.0, 400.0), 1e-6);
    // No vapour exchange; the sensible exchange of the leaf temperature the last pass started
    // from.
    EXPECT_EQ(jmk.jmk_leafflx(2, 1, 2), 0.0);
    EXPECT_EQ(jmk.jmk_leafflx(2, 2, 2), 0.0);
    EXPECT_NEAR(jmk.jmk_leafflx(2, 2, 1), h * leaf_area, 1e-12);
}

// A sunlit crown box's leaf temperature, worked by hand. The sun stands overhead at 600 W/m2;
// the leaves scatter nothing (band 1 black, band 2 passing half of what it meets, long-wave
// black), so the beam on the top face is absorbed by 1 - exp(-0.5 lad (1 - trsrad) c) in each
// band, and of the long-wave arriving on a face of axis a the share 1 - exp(-0.5 lad L_a) is
// absorbed while each face emits as much at the leaf temperature; at the cut lower y face the
// long-wave crosses the box twice. The air, at 1 m/s, takes sensible heat through the wind form
// of the transfer coefficient, and vapour through the stomata in series with the air; the
// stomata open with the band-1 short-wave the leaves absorb per unit leaf area. The balance of
// these is found by bisection and is the temperature the heat balance converges to.
TEST_F(Trees, SunlitLeafTemperatureByHand) {
    control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS UNITH=1, LOPHBL=500, REPSHB=1e-12 /\n";
    treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
               "1 0 0.0 0.5 0.0 0.0 0.0 0.0 0.0 0.0 1.0 -5.0\n"
               "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 0.3\n";
    ASSERT_EQ(set_up(), 0);
    const double ta = 300.0;
    const double qa = 0.015;
    const double pa = 101325.0;
    const double wind = 1.0;
    store_air(ta, qa, wind);
    const auto overhead = ut::SunDirection::towards({0.0, 0.0, 1.0});
    split_sun(overhead);
    sw_in.fill(0.0);
    const double lw = 440.0;
    lw_in.fill(lw);
    ASSERT_EQ(sundir(overhead), 0);
    ASSERT_EQ(difrad(), 0);

    // Tree 1: 2 x 2 x 1 m, lad 1.5, faces of 2, 2 and 4 m2 across x, y and z.
    const double lad = 1.5;
    const double volume = 4.0;
    const double sigma = 5.6704e-8;
    const double sw[2] = {0.425 * direct * 4.0 * (1.0 - std::exp(-0.5 * lad * 1.0)),
                          0.575 * direct * 4.0 * (1.0 - std::exp(-0.5 * lad * 0.5))};
    EXPECT_NEAR(trees.step.jmk3_swtree(1, 1), sw[0], 1e-12 * sw[0]);
    EXPECT_NEAR(trees.step.jmk3_swtree(1, 2), sw[1], 1e-12 * sw[1]);
    const double tx = std::exp(-0.5 * lad * 2.0);
    const double tz = std::exp(-0.5 * lad * 1.0);
    auto longwave = [&](double t) {
        const double d = lw - sigma * std::pow(t, 4);
        return d * (2.0 * 2.0 * (1.0 - tx) + 2.0 * (1.0 - tx * tx) + 2.0 * 4.0 * (1.0 - tz));
    };
    // Leaf exchange with the air, per unit leaf area, with the default constants.
    const double cp = 1005.0;
    const double rgas = 8.314;
    const double ma = 0.028964;
    const double mw = 0.018015;
    const double lv = 2.501e6;
    const double rv = rgas / mw;
    const double eps = mw / ma;
    const double rho = pa / (((1.0 - qa) * rgas / ma + qa * rv) * ta);
    const double h = 6.79 + 5.99 * wind;
    const double ha = h / cp;
    const double rad = sw[0] / (volume * lad);
    const double g = 0.5 * rho * 0.01175 * rad / (rad + 0.01175 / 0.00031);
    const double tl = 288.7;
    const double to = 305.72;
    const double th = 322.65;
    const double kt = (th - to) / (to - tl);
    auto gain = [&](double t) {
        const double es = 611.0 * std::exp(lv * mw / (rgas * 273.0) * (1.0 - 273.0 / t));
        const double qs = eps * (es / pa) / (1.0 - (1.0 - eps) * (es / pa));
        const double deficit = std::max(0.0, es - qa * rho * rv * ta);
        const double tc = std::clamp(t, tl, th);
        const double ft =
            (tc - tl) / (to - tl) *
            std::pow(std::max(std::exp(std::log(1e-20) / kt), (th - tc) / (th - to)), kt);
        const double fd = std::max(0.0, 1.0 - 0.00032 * deficit);
        const double gs = ft * g * fd;
        const double hv = gs * ha / std::max(1e-20, ha + gs);
        const double leaf_area = 2.0 * lad;
        return sw[0] + sw[1] + longwave(t) +
               volume * leaf_area * (h * (ta - t) + lv * hv * (qa - qs));
    };
    ASSERT_GT(gain(280.0), 0.0);
    ASSERT_LT(gain(340.0), 0.0);
    const double by_hand = root_by_bisection(gain, 280.0, 340.0);
    EXPECT_GT(by_hand, ta + 1.0); // the sun warms the leaves
    EXPECT_NEAR(jmk.jmk_tleaf(1), by_hand, 1e-6);
}

// A direct step without its diffuse step (one of the two exchanges off) and the next step's
// direct step: the step's arrays are used again.
TEST_F(Trees, StepsWithoutTheDiffuseStepFollowEachOther) {
    ASSERT_EQ(set_up(), 0);
    split_sun(sun);
    ASSERT_EQ(sundir(sun), 0);
    const double first = trees.step.jmk3_swtree(1, 1);
    split_sun(sun);
    ASSERT_EQ(sundir(sun), 0);
    EXPECT_EQ(trees.step.jmk3_swtree(1, 1), first);
}

// A tree whose balance has no derivative keeps its leaf temperature and is counted as not
// converged: the warning on the console and the count LOPHBL + 1, no undefined temperature.
TEST_F(Trees, BalanceWithoutDerivativeKeepsTheTemperature) {
    control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS LOPHBL=3 /\n";
    ASSERT_EQ(set_up(), 0);
    store_air();
    split_sun(sun);
    ASSERT_EQ(sundir(sun), 0);
    // Tree 1 without leaves: no exchange, no emission.
    jmk.jmk_lad(1) = 0.0;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(difrad(), 0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(uttest::squeeze(console), "%%% warning -1- (jmk3_heat_balance)");
    EXPECT_EQ(jmk.jmk_tleaf(1), 300.0);
    EXPECT_TRUE(std::isfinite(jmk.jmk_tleaf(2)));
    const Lines lines = log();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.rfind("%%% loop of heat balance in tree-canopy = 4 ", 0) == 0;
    }));
}

// A tree whose balance is no number (long-wave that is no number on one of its faces) keeps its
// leaf temperature and is counted as not converged; the other tree converges.
TEST_F(Trees, BalanceThatIsNoNumberKeepsTheTemperature) {
    control = "&JMK_DATA CALJMK=.true. /\n&JMK_HTRANS LOPHBL=3 /\n";
    ASSERT_EQ(set_up(), 0);
    store_air();
    split_sun(sun);
    lw_in(row(12)) = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(sundir(sun), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(difrad(), 0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(uttest::squeeze(console), "%%% warning -1- (jmk3_heat_balance)");
    EXPECT_EQ(jmk.jmk_tleaf(1), 300.0);
    EXPECT_TRUE(std::isfinite(jmk.jmk_tleaf(2)));
    EXPECT_NE(jmk.jmk_tleaf(2), 300.0);
    const Lines lines = log();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.rfind("%%% loop of heat balance in tree-canopy = 4 ", 0) == 0;
    }));
}

// The beam leaving a far face across the ray, with 800 W/m2 of direct normal radiation: a face
// at cosine 0.5 to the ray with 300 W/m2 gives 600, with 500 W/m2 the limit 800; a face facing
// the sun and one along the ray give 0. With the canopy off nothing changes.
TEST(SunIncidenceLimit, BeamAcrossTheRay) {
    const auto sun = ut::SunDirection::towards({0.0, 0.0, 1.0});
    const double half = std::sqrt(0.75);
    const double normals[5][3] = {
        {0.0, half, -0.5}, {half, 0.0, -0.5}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, -1.0}};
    const double in[5] = {300.0, 500.0, 300.0, 300.0, 900.0};
    const double out[5] = {600.0, 800.0, 0.0, 0.0, 800.0};
    Array<double, 2> nvec({Extent{1, 3}, Extent{1, 5}}, 0.0);
    Array<double, 1> values({Extent{1, 5}}, 0.0);
    for (int p = 1; p <= 5; ++p) {
        for (int c = 1; c <= 3; ++c) {
            nvec(c, p) = normals[p - 1][c - 1];
        }
        values(p) = in[p - 1];
    }
    ut::jmk_module_data::JmkData jmk;
    tr::jmk_sun_incidence_limit(jmk, 5, sun, 800.0, nvec.cview(), values.view());
    for (int p = 1; p <= 5; ++p) {
        EXPECT_EQ(values(p), in[p - 1]) << p;
    }
    jmk.CALJMK = true;
    tr::jmk_sun_incidence_limit(jmk, 5, sun, 800.0, nvec.cview(), values.view());
    for (int p = 1; p <= 5; ++p) {
        EXPECT_NEAR(values(p), out[p - 1], 1e-12) << p;
    }
}

// No tree on this process: the balance counts one iteration with no change, and the range of
// leaf temperatures is empty.
TEST(TreesAlone, NoTreeOnTheProcess) {
    uttest::SurfaceFiles f;
    tr::TreeCanopy tc;
    ut::jmk_module_data::JmkData jmk;
    jmk.CALJMK = true;
    jmk.jmk_logunit = f.log_unit;
    jmk.jmk_msgunit = f.msg_unit;
    int ierr = -1;
    ut::jmk_module_data::jmk3_cnstrctr(jmk, f.msg_unit, 0, ierr);
    ASSERT_EQ(ierr, 0);
    ut::tsrf_module_patch::PatchTable patch;
    patch.mpatch = 1;
    tr::init_proc(tc, jmk, 1, true, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(tc.step.jmk3_facearea(1, 1), 1.0);
    ut::ProcessData pd;
    ut::tsrf_module_raddat::Raddat rd;
    ut::tsrf_module_bldcmm::Bldcmm b;
    const ut::PatchComm comm{pd, rd.lists, b, f.msg_unit};
    ut::jmk_module_htrans::JmkHtrans ht;
    ut::jmk_module_debug::JmkDebug dbg;
    ut::tsrf_module_jumoku::TsrfJumoku jumoku;
    auto& lw = tc.work.longwave;
    tr::jmk3_heat_balance(tc, {jmk, ht, dbg, jumoku, patch, rd, comm},
                          {lw.xpair.cview(), lw.ypair.cview(), lw.zpair.cview(), lw.trn.cview(),
                           lw.sct.cview(), lw.emis.cview()},
                          tc.step.jmk3_swtree.cview(), lw.tleaf.view(), tc.step.jmk3_lwface.view(),
                          lw.leafflx.view(), lw.balance, ierr);
    EXPECT_EQ(ierr, 0);
    tr::jmk3_prt_leaftemp(tc, jmk, pd);
    tr::jmk3_prt_leaftemp_local(jmk, pd);
    ut::io().close(f.log_unit);
    EXPECT_EQ(uttest::read_lines(f.dir / "log"),
              (Lines{" %%% loop of heat balance in tree-canopy = 1 0.0",
                     "min.&max. leaf-temp.  1.00000000000000000E+20 "
                     "-1.00000000000000000E+20         0         0",
                     " min.&max. leaf-temp. 1.0E+20 -1.0E+20"}));
}

// Every failure of the set-up: the failing routine's report and the chain of trailers; the
// refusal of a value is named first with its file and line (and the group, for a group's value).
TEST_F(Trees, SetUpFailuresAreReported) {
    const std::string header = "TreeID lad a b c afact TreeCD\n";
    const std::string tree9 = "9 3.0 2.0 2.0 0.2 0.8 5\n";
    const std::string prop_header =
        "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n";
    const std::string prop5 = "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 0.3\n";
    struct Case {
        std::string name;
        std::function<void(uttest::TreeCase&)> change;
        Lines tail;
    };
    const Lines strct_chain{"(jmk3_module_strct)(make_strct)", "(jmk3_prep_init)"};
    auto with_chain = [](Lines l, const Lines& chain) {
        l.insert(l.end(), chain.begin(), chain.end());
        return l;
    };
    const Lines treedat_chain{"(jmk3_module_treedat)(read_treedat)", "(jmk3_prep_init)"};
    const Lines treeprp_chain{"(tsrf_module_treeprp)(read_treeprp)", "(jmk3_prep_init)"};
    const Lines check_chain{"(trp_check_treedat)(tsrf_module_treeprp)", "(jmk3_prep_init)"};
    const std::vector<Case> cases{
        {"JMK_DATA unreadable",
         [](auto& c) { c.control = "&JMK_DATA CALJMK=7 /\n"; },
         {"(jmk_module_data)(inputdata)", "(jmk3_prep_init)"}},
        {"JMK_RADIAT",
         [](auto& c) { c.control += "&JMK_RADIAT LOPRAD=0 /\n"; },
         {"file \"control\" line 2: JMK_RADIAT : LOPRAD = 0", "### error : data error",
          "loprad = 0", "*", "(jmk_module_radiat)(inputdata)", "(jmk3_prep_init)"}},
        {"JMK_HTRANS",
         [](auto& c) { c.control += "&JMK_HTRANS UNITH=4 /\n"; },
         {"file \"control\" line 2: JMK_HTRANS : UNITH = 4", "### error : data error", "unith = 4",
          "(jmk_module_htrans)(inputdata)", "(jmk3_prep_init)"}},
        {"TreeData tree id not a number",
         [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 1 1\nseven 1 1 1 1 1 1\n"; },
         with_chain({"### error : data error", "line no. in TreeData data = 3", "file = *",
                     "it cannot be read : *", "(jmk3_module_treedat)(jmk3_treedat_count)"},
                    treedat_chain)},
        {"TreeData line cut short",
         [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 1\n" + tree9; },
         with_chain({"### error : data error", "line no. in TreeData data = 2", "file = *",
                     "it cannot be read : *"},
                    treedat_chain)},
        {"lad", [&](auto& c) { c.treedata = header + "7 0.0 2 2 1 1 1\n" + tree9; },
         with_chain({"file \"TreeData\" line 2: TreeID 7 : lad = 0.0", "### error : data error",
                     "lad in TreeData = 0.0", "it must be > 0", "treeid = 7"},
                    treedat_chain)},
        {"abc0", [&](auto& c) { c.treedata = header + "7 1.5 2 0 1 1 1\n" + tree9; },
         with_chain({"file \"TreeData\" line 2: TreeID 7 : a b c = 2.0 0.0 1.0",
                     "### error : data error", "abc0 in TreeData = 2.0 0.0 1.0", "they must be > 0",
                     "treeid = 7"},
                    treedat_chain)},
        {"afact", [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 -1 1\n" + tree9; },
         with_chain({"file \"TreeData\" line 2: TreeID 7 : afact = -1.0", "### error : data error",
                     "afact in TreeData = -1.0", "it must be > 0", "treeid = 7"},
                    treedat_chain)},
        // Lines 3 and 4 name trees without patches: the two lines of tree 7 are the first and
        // second kept.
        {"tree given twice",
         [&](auto& c) {
             c.treedata = header + "7 1.5 2 2 1 1 1\n8 1 1 1 1 1 1\n10 1 1 1 1 1 1\n" +
                          "7 1.5 2 2 1 1 1\n" + tree9;
         },
         with_chain({"file \"TreeData\" line 5: TreeID 7 given before in file \"TreeData\" line 2",
                     "### error : data error", "TreeID in Tree data = 7",
                     "it is specified redundantly in line no. n1 & n2", "n1,n2 = 1 2"},
                    treedat_chain)},
        {"TreeProp file missing",
         [](auto& c) { c.treeprop_name = (c.dir / "NoTreeProp").string() + "   "; },
         {"### error : not exist TreeProp file = *", "(tsrf_module_treeprp)(read_treeprp)",
          "(jmk3_prep_init)"}},
        {"TreeProp line cut short",
         [&](auto& c) { c.treeprop = prop_header + "1 0 0.1 0.4 0.0 0.1 0.5 0.1 0.0 0.0 0.9\n"; },
         with_chain({"### error : data error", "line no. in TreeProp data = 2", "file = *",
                     "it cannot be read : *"},
                    treeprp_chain)},
        {"trsrad",
         [&](auto& c) {
             c.treeprop = prop_header + "1 0 0.1 1.4 0.0 0.1 0.5 0.1 0.0 0.0 0.9 -5\n" + prop5;
         },
         with_chain({"file \"TreeProp\" line 2: TreeCD 1 : trsrad = 0.1 1.4 0.0",
                     "### error : data error", "trsrad in TreeProp data = 0.1 1.4 0.0",
                     "they must be >=0 and <=1", "treeprp_code = 1"},
                    treeprp_chain)},
        {"refrad",
         [&](auto& c) {
             c.treeprop = prop_header + "1 0 0.1 0.4 0.0 -0.1 0.5 0.1 0.0 0.0 0.9 -5\n" + prop5;
         },
         with_chain({"file \"TreeProp\" line 2: TreeCD 1 : refrad = -0.1 0.5 0.1",
                     "### error : data error", "refrad in TreeProp data = -0.1 0.5 0.1",
                     "they must be >=0 and <=1", "treeprp_code = 1"},
                    treeprp_chain)},
        {"trsrad+refrad",
         [&](auto& c) {
             c.treeprop = prop_header + "1 0 0.1 0.6 0.0 0.1 0.5 0.1 0.0 0.0 0.9 -5\n" + prop5;
         },
         with_chain({"file \"TreeProp\" line 2: TreeCD 1 : trsrad+refrad = 0.2 1.1 0.1",
                     "### error : data error", "trsrad+refrad in TreeProp data = 0.2 1.1 0.1",
                     "they must be <=1", "treeprp_code = 1"},
                    treeprp_chain)},
        {"emsrad",
         [&](auto& c) {
             c.treeprop = prop_header + "1 0 0.1 0.4 0.0 0.1 0.5 0.1 0.0 0.0 1.9 -5\n" + prop5;
         },
         with_chain({"file \"TreeProp\" line 2: TreeCD 1 : emsrad = 0.0 0.0 1.9",
                     "### error : data error", "emsrad in TreeProp data = 0.0 0.0 1.9",
                     "it must be >=0 and <=1", "treeprp_code = 1"},
                    treeprp_chain)},
        {"beta of a thin layer",
         [&](auto& c) {
             c.treeprop = prop_header + "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 -0.3\n";
         },
         with_chain({"file \"TreeProp\" line 2: TreeCD 5 : beta = -0.3", "### error : data error",
                     "beta in TreeProp data = -0.3", "it must be >=0", "treeprp_code = 5"},
                    treeprp_chain)},
        {"TreeCD given twice",
         [&](auto& c) {
             c.treeprop =
                 prop_header + prop5 + "1 0 0.1 0.4 0.0 0.1 0.5 0.1 0.0 0.0 0.9 -5\n" + prop5;
         },
         with_chain({"file \"TreeProp\" line 4: TreeCD 5 given before in file \"TreeProp\" line 2",
                     "### error : data error", "TreeCD in TreeProp data = 5",
                     "it is specified redundantly in line no. n1 & n2", "n1,n2 = 1 3"},
                    treeprp_chain)},
        {"tree of a patch without TreeData",
         [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 1 1\n"; },
         with_chain(
             {"file \"TreePatch.txt\" line 7: PID 25 : TreeID = 9 is no tree of the TreeData",
              "### error : data error", "TreeID in Patch data = 9", "it is not defined in TreeData",
              "(jmk3_module_strct)(make_patch2tree)"},
             strct_chain)},
        {"no tree of the patches in TreeData",
         [&](auto& c) { c.treedata = header + "8 1 1 1 1 1 1\n"; },
         with_chain(
             {"file \"TreePatch.txt\" line 2: PID 11 : TreeID = 7 is no tree of the TreeData",
              "### error : data error", "TreeID in Patch data = 7", "it is not defined in TreeData",
              "(jmk3_module_strct)(make_patch2tree)"},
             strct_chain)},
        // The top face of tree 1 on the planes 1 and 9: mean 5, root mean square 6.4.
        {"face on two planes",
         [](auto& c) {
             c.patches[7].ijk = {2, 1, 0};
             c.patches.push_back({17, 2, {2, 1, 8}, 4.0, uttest::face_normal(6), 6, 7});
             c.form.push_back({117, 0, 1.0});
         },
         with_chain({"### data error in TreePatch data", "index (i,j,k) not consistent",
                     "treeID,pos= 7 6", "(jmk3_module_strct)(make_ijkrange)"},
                    strct_chain)},
        // Tree patches on the upper x face of the thin layer (tree 9, 2 x 2 x 0.2 m), whose
        // radiation crosses it along z only: the line of the face's first patch is named.
        {"thin layer with patches on a side face",
         [](auto& c) {
             c.patches.push_back({27, 2, {1, 1, 1}, 0.4, uttest::face_normal(2), 2, 9});
             c.patches.push_back({28, 2, {1, 1, 1}, 0.4, uttest::face_normal(2), 2, 9});
             c.form.push_back({127, 0, 1.0});
             c.form.push_back({128, 0, 1.0});
         },
         with_chain({"### data error in TreePatch data",
                     "a thin layer takes TreePatch on its two broad faces only", "treeID,pos= 9 2",
                     "line no. in TreePatch data = 9", "file = TreePatch.txt",
                     "(jmk3_module_strct)(make_ijkrange)"},
                    strct_chain)},
        {"crown box face without patches",
         [](auto& c) {
             c.patches.erase(c.patches.begin() + 7);
             std::erase_if(c.form,
                           [](const uttest::FormLine& l) { return l.src == 116 || l.dst == 116; });
         },
         with_chain({"### data error in TreePatch data", "lack of TreePatch", "treeID,pos= 7 6",
                     "(jmk3_module_strct)(make_ijkrange)"},
                    strct_chain)},
        // The upper x face of tree 1 moved to the plane of its lower one: a box of no width.
        {"box of no width",
         [](auto& c) {
             c.patches[4].ijk = {1, 1, 3};
         },
         with_chain({"%%% size of tree : 1 2.00000E+00 2.00000E+00 0.00000E+00 2.00000E+00 "
                     "3.00000E+00 4.00000E+00",
                     "### data error in TreePatch data", "size of tree is invalid", "treeID= 7",
                     "(jmk3_module_strct)(make_xyzrange)"},
                    strct_chain)},
        {"tree code without TreeProp record",
         [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 1 3\n" + tree9; },
         with_chain(
             {"file \"TreeData\" line 2: TreeID 7 : TreeCD = 3 has no record in file \"TreeProp\"",
              "### error : data error", "TreeCD in TreeData = 3",
              "it is not defined in TreeProp data"},
             check_chain)},
        {"crown box with a leaf-area factor",
         [&](auto& c) { c.treedata = header + "7 1.5 2 2 1 0.9 1\n" + tree9; },
         with_chain({"file \"TreeData\" line 2: TreeID 7 : TreeCD 1 is a crown box, afact = 0.9",
                     "### error : data error : TreeCD = 1", "afact in TreeData = 0.9",
                     "it must be = 1"},
                    check_chain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uttest::TreeCase tc;
        c.change(tc);
        EXPECT_EQ(tc.set_up(), 1);
        uttest::expect_report_at_end(uttest::without_dir(tc.messages(), tc.dir), c.tail, c.name);
    }
}

} // namespace
