// Flow-to-face sampling: the round trip of a uniform field and the conservation of area
// integrals between the wall faces of a room and radiation faces that span several of them,
// and the documented rules of a single transfer (nearest node plane, sides, uncovered faces,
// value modes, area check).
#include "wallheat/rad_flw2face.hpp"

#include "common/units.hpp"
#include "rad_fixture.hpp"
#include "support/log_fixture.hpp"
#include "wallheat/rad_prep_init.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

namespace rmd = ut::rad_module_data;

// A room of 4 x 5 x 3 flow cells (0.5 x 0.4 x 0.5 m, lower corner at (10, 20, 30)) under a
// radiation grid of 2 x 2 x 1 cells (1.0 x 1.0 x 1.5 m): in x two flow faces fit a radiation
// cell, in y two and a half, in z three. One radiation face per radiation-grid face of the
// walls; all six walls are radiative, the floor's temperature computed, the others known.
class RoomSampling : public uttest::LogFileTest {
protected:
    void SetUp() override {
        LogFileTest::SetUp();
        radtest::box_walls(tb, 4, 5, 3, 1, 290.0);
        tb.kndbnd(3, 5) = 4; // the floor: computed
        tb.tbnd(5) = 0.0;
        radtest::set_faces(rad, {2, 2, 1}, {1.0, 1.0, 1.5}, {10.0, 20.0, 30.0},
                           radtest::room_grid_faces({2, 2, 1}));
        for (int n = 1; n <= rad.nfc; ++n) {
            const int d = rmd::degenerate_direction(rmd::face_box(rad, n));
            rad.area(n) *= d == 1 ? 1.5 : d == 2 ? 1.5 : 1.0; // to m^2
        }
        int ierr = -1;
        ut::rad_iniset_flwgrd(blk, iobs.cview(), {log_unit, log_unit}, tb, rad, ierr);
        ASSERT_EQ(ierr, 0);
        work.fit(rad);
    }

    double transfer(int mtrans, int mvalue, int d, double check = -1.0) {
        ut::rad_flw2face(mtrans, mvalue, 0, d, xg.cview(), yg.cview(), zg.cview(), flw.view(),
                         fc.view(), check, rad, work);
        return check;
    }
    // Area of listed flow face m of direction d.
    double flow_area(int d, int m) const {
        const std::array<const ut::Array<double, 2>*, 3> g{&xg, &yg, &zg};
        double a = 1.0;
        for (int e = 1; e <= 3; ++e) {
            if (e != d) {
                a *= (*g[static_cast<std::size_t>(e - 1)])(rad.ijkbsrf(e, m), 3);
            }
        }
        return a;
    }
    template <typename Face> void for_each_flow_face(int d, Face&& face) {
        for (int s = 1; s <= 2; ++s) {
            for (int m = rad.ipbsrf(1, s, d) + 1; m <= rad.ipbsrf(3, s, d); ++m) {
                face(m, s);
            }
        }
    }
    double& flow_value(int m, int s) {
        return flw(rad.ijkbsrf(1, m), rad.ijkbsrf(2, m), rad.ijkbsrf(3, m), s);
    }

    ut::BlockExtents blk = radtest::block(4, 5, 3);
    ut::Array<int, 3> iobs = radtest::all_fluid(blk);
    ut::Array<double, 2> xg = radtest::uniform_grid(4, 0.5, 10.0);
    ut::Array<double, 2> yg = radtest::uniform_grid(5, 0.4, 20.0);
    ut::Array<double, 2> zg = radtest::uniform_grid(3, 0.5, 30.0);
    ut::BoundaryTable tb{8};
    rmd::RadData rad;
    ut::Flw2faceWork work;
    ut::Array<double, 4> flw{blk.extended_box(2), 0.0};
    ut::Array<double, 1> fc;
};

TEST_F(RoomSampling, FacesAreListedByDirectionSideAndKind) {
    // Walls of 5 x 3, 4 x 3 and 4 x 5 flow faces; in z the floor's 20 computed faces follow
    // its known ones (none) in side component 2, the ceiling's 20 known ones are side 1.
    EXPECT_EQ(rad.nbsrf, 2 * 15 + 2 * 12 + 2 * 20);
    const int expected[3][2][3] = {
        {{0, 15, 15}, {15, 30, 30}}, {{30, 42, 42}, {42, 54, 54}}, {{54, 74, 74}, {74, 74, 94}}};
    for (int d = 1; d <= 3; ++d) {
        for (int s = 1; s <= 2; ++s) {
            for (int m = 1; m <= 3; ++m) {
                EXPECT_EQ(rad.ipbsrf(m, s, d), expected[d - 1][s - 1][m - 1]) << d << s << m;
            }
        }
    }
    // Within a block: k, then j, then i, i fastest.
    EXPECT_EQ((std::array<int, 3>{rad.ijkbsrf(1, 75), rad.ijkbsrf(2, 75), rad.ijkbsrf(3, 75)}),
              (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ((std::array<int, 3>{rad.ijkbsrf(1, 76), rad.ijkbsrf(2, 76), rad.ijkbsrf(3, 76)}),
              (std::array<int, 3>{2, 1, 0}));
    EXPECT_EQ(rad.tbsrf(94), 300.0);
    const auto log = log_lines();
    EXPECT_EQ(
        log, (std::vector<std::string>{" %%% no. of faces for radiation in flow field grid = 94"}));
}

TEST_F(RoomSampling, UniformFieldAndAreasSurviveTheRoundTrip) {
    fc.resize({ut::Extent{1, rad.nfcdm}}, 0.0);
    for (int d = 1; d <= 3; ++d) {
        for_each_flow_face(d, [&](int m, int s) { flow_value(m, s) = 7.25; });
        EXPECT_LE(transfer(1, 0, d, 1.0), 1e-14) << d;
        for (int n = 1; n <= rad.nfc; ++n) {
            if (rmd::degenerate_direction(rmd::face_box(rad, n)) == d) {
                EXPECT_NEAR(fc(n), 7.25, 1e-13) << n;
                EXPECT_NEAR(work.fc_area(n), rad.area(n), 1e-13) << n;
            }
        }
        for_each_flow_face(d, [&](int m, int s) {
            EXPECT_NEAR(work.fl_area(m), flow_area(d, m), 1e-14) << m;
            flow_value(m, s) = 0.0;
        });
        transfer(2, 2, d);
        for_each_flow_face(d, [&](int m, int s) { EXPECT_NEAR(flow_value(m, s), 7.25, 1e-13); });
        // A total per face laid on as a density.
        for (int n = 1; n <= rad.nfc; ++n) {
            fc(n) = 3.0 * rad.area(n);
        }
        transfer(2, 1, d);
        for_each_flow_face(d, [&](int m, int s) { EXPECT_NEAR(flow_value(m, s), 3.0, 1e-13); });
    }
}

// Where both grids cover the same surfaces, a transfer keeps the area integral of the field
// in either direction, whatever its shape.
TEST_F(RoomSampling, AreaIntegralsAreConservedBothWays) {
    fc.resize({ut::Extent{1, rad.nfcdm}}, 0.0);
    for (int d = 1; d <= 3; ++d) {
        double flow_integral = 0.0;
        for_each_flow_face(d, [&](int m, int s) {
            const double v =
                1.0 + rad.ijkbsrf(1, m) + 2.0 * rad.ijkbsrf(2, m) + 4.0 * rad.ijkbsrf(3, m) + s;
            flow_value(m, s) = v;
            flow_integral += v * flow_area(d, m);
        });
        transfer(1, 0, d);
        double face_integral = 0.0;
        for (int n = 1; n <= rad.nfc; ++n) {
            if (rmd::degenerate_direction(rmd::face_box(rad, n)) == d) {
                face_integral += fc(n) * rad.area(n);
                fc(n) = 5.0 + n; // a new field to carry back
            }
        }
        EXPECT_NEAR(face_integral, flow_integral, 1e-12 * flow_integral) << d;
        double back = 0.0;
        double sent = 0.0;
        for (int n = 1; n <= rad.nfc; ++n) {
            if (rmd::degenerate_direction(rmd::face_box(rad, n)) == d) {
                sent += fc(n) * rad.area(n);
            }
        }
        transfer(2, 2, d);
        for_each_flow_face(d, [&](int m, int s) { back += flow_value(m, s) * flow_area(d, m); });
        EXPECT_NEAR(back, sent, 1e-12 * sent) << d;
    }
}

// One x face of the flow grid (cells of 1 m, face index i, fluid above or below) against
// radiation faces normal to x on a grid of nx x 1 x 1 cells of 1 m starting at x0.
struct OneFace {
    OneFace(int i, int s, double x0, int nx, const std::vector<std::array<int, 7>>& boxes) {
        radtest::set_faces(rad, {nx, 1, 1}, {1.0, 1.0, 1.0}, {x0, 0.0, 0.0}, boxes);
        rad.nbsrf = 1;
        rad.nbsrfdm = 1;
        rad.ijkbsrf.resize({ut::Extent{1, 3}, ut::Extent{1, 1}}, 1);
        rad.ijkbsrf(1, 1) = i;
        // The one face, its temperature computed, in block (1, s); every other block empty.
        rad.ipbsrf.fill(1);
        for (int m = 1; m <= 3; ++m) {
            rad.ipbsrf(m, 1, 1) = 0;
            if (s == 2) {
                rad.ipbsrf(m, 2, 1) = m == 3 ? 1 : 0;
            }
        }
        rad.ipbsrf(3, 1, 1) = s == 1 ? 1 : 0;
        work.fit(rad);
        fc.resize({ut::Extent{1, rad.nfcdm}}, 0.0);
        for (int n = 1; n <= rad.nfc; ++n) {
            fc(n) = 10.0 * n;
        }
        side = s;
    }
    // The flow face's value after a transfer from the radiation faces.
    double to_flow(int mvalue = 2) {
        double check = 1.0;
        flw(rad.ijkbsrf(1, 1), 1, 1, side) = -1.0;
        ut::rad_flw2face(2, mvalue, 0, 1, g.cview(), g.cview(), g.cview(), flw.view(), fc.view(),
                         check, rad, work);
        area_error = check;
        return flw(rad.ijkbsrf(1, 1), 1, 1, side);
    }
    rmd::RadData rad;
    ut::Flw2faceWork work;
    ut::Array<double, 2> g = radtest::uniform_grid(3, 1.0);
    ut::Array<double, 4> flw{radtest::block(3, 3, 3).extended_box(2), 0.0};
    ut::Array<double, 1> fc;
    int side = 2;
    double area_error = 0.0;
};

TEST(RadFlw2face, FlowFacesLieOnTheNearestNodePlaneHeldInTheGrid) {
    const std::vector<std::array<int, 7>> planes{
        {0, 0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 0, 1, 1}, {2, 2, 0, 1, 0, 1, 1}, {3, 3, 0, 1, 0, 1, 1}};
    // x = 2 at 2.5 grid units from x0 = -0.5: plane 3 (halves away from zero).
    EXPECT_EQ(OneFace(2, 2, -0.5, 3, planes).to_flow(), 40.0);
    // x = 0 at -0.5 units from x0 = 0.5: -1, held at plane 0.
    EXPECT_EQ(OneFace(0, 2, 0.5, 3, planes).to_flow(), 10.0);
    // x = 3 beyond the last plane of a grid of 2 cells: held at plane 2.
    EXPECT_EQ(OneFace(3, 2, 0.0, 2, {planes[0], planes[1], planes[2]}).to_flow(), 30.0);
}

TEST(RadFlw2face, SidesValueModesAndTheAreaCheck) {
    const std::vector<std::array<int, 7>> up{{1, 1, 0, 1, 0, 1, 1}};
    const std::vector<std::array<int, 7>> down{{1, 1, 0, 1, 0, 1, -1}};
    // The same plane on the other side: never met; the flow face keeps its value and, covered
    // by nothing, gives the area error 1.
    OneFace other(1, 1, 0.0, 2, up);
    EXPECT_EQ(other.to_flow(), -1.0);
    EXPECT_EQ(other.area_error, 1.0);
    OneFace same(1, 1, 0.0, 2, down);
    EXPECT_EQ(same.to_flow(), 10.0);
    EXPECT_EQ(same.area_error, 0.0);
    // Value mode 1 lays the face's total on as a density, any other mode lays on zeros.
    same.fc(1) = 8.0;
    same.rad.area(1) = 4.0;
    EXPECT_EQ(same.to_flow(1), 2.0);
    EXPECT_EQ(same.to_flow(0), 0.0);
    // A check value <= 0 is returned unchanged.
    double check = -1.0;
    ut::rad_flw2face(3, 2, 0, 1, same.g.cview(), same.g.cview(), same.g.cview(), same.flw.view(),
                     same.fc.view(), check, same.rad, same.work);
    EXPECT_EQ(check, -1.0);
}

TEST(RadFlw2face, TwoFlowFacesMakeTheMeanOfTheRadiationFace) {
    // Flow cells of 0.5 m in y: the x face 1 of cells j = 1, 2 under one radiation face of 1 m.
    rmd::RadData rad;
    radtest::set_faces(rad, {2, 1, 1}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0},
                       {{1, 1, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 1}});
    rad.nbsrf = 2;
    rad.nbsrfdm = 2;
    rad.ijkbsrf.resize({ut::Extent{1, 3}, ut::Extent{1, 2}}, 1);
    rad.ijkbsrf(1, 1) = 1;
    rad.ijkbsrf(1, 2) = 1;
    rad.ijkbsrf(2, 2) = 2;
    // Both faces computed, side component 2 of x; every other block empty.
    rad.ipbsrf.fill(2);
    for (int m = 1; m <= 3; ++m) {
        rad.ipbsrf(m, 1, 1) = 0;
    }
    rad.ipbsrf(1, 2, 1) = 0;
    rad.ipbsrf(2, 2, 1) = 0;
    ut::Flw2faceWork work;
    work.fit(rad);
    const auto gx = radtest::uniform_grid(2, 1.0);
    const auto gy = radtest::uniform_grid(2, 0.5);
    ut::Array<double, 4> flw{radtest::block(2, 2, 1).extended_box(2), 0.0};
    flw(1, 1, 1, 2) = 300.0;
    flw(1, 2, 1, 2) = 310.0;
    ut::Array<double, 1> fc({ut::Extent{1, 2}}, -5.0);
    double check = 1.0;
    ut::rad_flw2face(1, 0, 0, 1, gx.cview(), gy.cview(), gx.cview(), flw.view(), fc.view(), check,
                     rad, work);
    EXPECT_EQ(fc(1), 305.0);
    // The face on plane 0 that no flow face covers keeps its value, and fails the check.
    EXPECT_EQ(fc(2), -5.0);
    EXPECT_EQ(check, 1.0);
}

} // namespace
