// The radiation set-up: the radiation faces completed (emissivity boxes, areas, start
// radiosities, view-area correction), and the set-up's own checks on small cases.
#include "wallheat/rad_prep_init.hpp"

#include "common/units.hpp"
#include "rad_fixture.hpp"
#include "support/control_text.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace rmd = ut::rad_module_data;

// Two faces in the z plane 1 of a radiation grid of 4 x 2 x 2 cells of 0.5 x 1.0 x 2.0 m,
// each of 2 x 2 grid faces.
class ViewCorr : public uttest::LogFileTest {
protected:
    void SetUp() override {
        LogFileTest::SetUp();
        radtest::set_faces(rad, {4, 2, 2}, {0.5, 1.0, 2.0}, {0.0, 0.0, 0.0},
                           {{0, 2, 0, 2, 1, 1, 1}, {2, 4, 0, 2, 1, 1, -1}});
        rad.nfij = 2;
        rad.nfijdm = 2;
        rad.ijfij.resize({ut::Extent{1, 2}, ut::Extent{1, 2}}, 1);
        rad.fij.resize({ut::Extent{1, 2}}, 1.0F);
        rad.ijfij(1, 1) = 1;
        rad.ijfij(2, 1) = 2;
        rad.ijfij(1, 2) = 2;
        rad.ijfij(2, 2) = 1;
    }
    void add_box(const std::array<int, 6>& box, double eps) {
        ++rad.nepsbd;
        for (int m = 1; m <= 6; ++m) {
            rad.iepsbd(m, rad.nepsbd) = box[static_cast<std::size_t>(m - 1)];
        }
        rad.repsbd(rad.nepsbd) = eps;
    }
    Lines run() {
        ut::rad_view_corr({log_unit, log_unit}, ut::ProcessData{}, rad, ierr);
        return log_lines();
    }
    rmd::RadData rad;
    int ierr = -1;
};

TEST_F(ViewCorr, FacesGetEmissivityAreaRadiosityAndCorrection) {
    add_box({0, 1, 0, 2, 1, 1}, 0.5); // half of face 1
    add_box({2, 4, 0, 2, 1, 1}, 0.1); // face 2 ...
    add_box({3, 4, 0, 2, 1, 1}, 0.6); // ... half of it overridden
    add_box({0, 4, 0, 2, 0, 0}, 0.0); // another plane: no effect
    rad.fij(1) = 0.5F;
    const Lines log = run();
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(rad.epsfc(1), 0.7);
    EXPECT_DOUBLE_EQ(rad.epsfc(2), 0.35);
    EXPECT_EQ(rad.area(1), 2.0); // 4 grid faces of 0.5 x 1.0 m
    EXPECT_NEAR(rad.radj(1), 918.6048, 1e-4);
    EXPECT_EQ(rad.radj(1), 2.0 * 5.6704e-8 * (300.0 * 300.0) * (300.0 * 300.0));
    // Face 2 receives 0.5 of face 1's 2 m^2: its area over that is 2; face 1 receives all of
    // face 2: 1.
    EXPECT_EQ(rad.vfcorr(1), 1.0);
    EXPECT_EQ(rad.vfcorr(2), 2.0);
    EXPECT_EQ(log, (Lines{"%%% correction factor for view area =  1.00000E+00  2.00000E+00"}));
}

TEST_F(ViewCorr, AFaceNoViewFactorReachesHasNoCorrection) {
    rad.ijfij(2, 2) = 2; // both entries reach face 2
    rad.config_file = "view.bin";
    EXPECT_EQ(run(),
              (Lines{" file \"view.bin\": the view-factor entries that reach face 1 (as j) "
                     "add up to a view area of 0.0 m^2",
                     " ### error : config file", " no view factor reaches the face : face no. = 1",
                     " (rad_view_corr)"}));
    EXPECT_EQ(ierr, 1);
}

// The whole set-up on a grid of 2 x 2 x mz cells of 1 m whose walls are all regions, under a
// radiation grid of 2 x 2 x 1 cells of 1 m; two radiation faces of two grid faces each see
// each other.
class PrepInit : public uttest::ControlTextTest {
protected:
    Lines run(const std::string& control, int mz) {
        const ut::BlockExtents blk = radtest::block(2, 2, mz);
        const auto iobs = radtest::all_fluid(blk);
        const auto g = radtest::uniform_grid(2, 1.0);
        const auto gz = radtest::uniform_grid(mz, 1.0);
        return run_reader(control, [&] {
            ut::rad_prep_init(cntl_unit, fio, names, blk, iobs.cview(), g.cview(), g.cview(),
                              gz.cview(), {log_unit, log_unit}, tb, ut::ProcessData{}, 0.9, htrans,
                              rad, ierr);
        });
    }
    void write_files(const std::string& faces) {
        radtest::RecordBytes view;
        view.record(radtest::i4(2)).record(radtest::r8s({2.0, 2.0}));
        view.record(radtest::entry(1, 2, 1.0F)).record(radtest::entry(2, 1, 1.0F));
        view.write(dir / "view.bin");
        uttest::write_file(dir / "faces.txt", faces);
        names.radview = (dir / "view.bin").string();
        names.radface = (dir / "faces.txt").string();
    }
    const std::string group = "&HTRANS LHTRA=2 /\n&RADIATION NFC=2, NFIJ=2, NXYZ=2,2,1, "
                              "DXYZ=1.,1.,1. /\n";
    ut::file_io::FileIo fio;
    ut::file_io::FileNames names;
    ut::BoundaryTable tb{8};
    ut::kkk_module_htrans::HtransData htrans;
    rmd::RadData rad;
    int ierr = -1;
};

TEST_F(PrepInit, ModelOffReadsTheHeatTransferOptionOnly) {
    radtest::box_walls(tb, 2, 2, 2, 1, 300.0);
    const Lines log = run("&HTRANS LHTRA=2 /\n", 2);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(htrans.LHTRA, 2);
    EXPECT_EQ(log.front(), "&HTRANS");
    EXPECT_EQ(rad.nbsrf, 0);
    // A radiative wall without the model would receive no surface temperature.
    tb.kndbnd(3, 2) = 4;
    EXPECT_EQ(run("", 2), (Lines{" ### error : data error",
                                 " radiative boundary has been specified", " (rad_prep_init)"}));
    EXPECT_EQ(ierr, 1);
}

TEST_F(PrepInit, SetUpLogsItsLinesAndChecksTheAreas) {
    // A flat case (one z cell): the west wall radiative, the others zero-flux; radiation faces
    // on the west and the east wall only, so the y walls' flow faces are uncovered.
    radtest::box_walls(tb, 2, 2, 1, 2, 0.0);
    tb.kndbnd(3, 1) = 4;
    write_files("0 0 0 2 0 1 1   west\n2 2 0 2 0 1 -1   east\n");
    const Lines log = run(group, 1);
    const Lines expected{"%%% correction factor for view area =  1.00000E+00  1.00000E+00",
                         " %%% no. of faces for radiation in flow field grid = 8",
                         " %%% check area in flow & radiation field grid",
                         "     relative error in x-direction =  0.0",
                         "     relative error in y-direction =  1.0",
                         " ### error : data error",
                         " the relative error too big",
                         " (rad_prep_init)"};
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(rad.area(1), 2.0);
    EXPECT_EQ(rad.nbsrf, 8);
    EXPECT_EQ(htrans.LHTRA, 2);
}

// A flow wall face that no radiation face covers: the place of the mismatch is the region
// that made it a radiative wall face, the last radiative wall (it = 4) that has the face, and,
// where none has it, the last region of another temperature flag that has it.
TEST_F(PrepInit, AreaMismatchOfAFlowFaceNamesItsRadiativeWall) {
    const struct {
        const char* what;
        std::vector<std::pair<int, std::array<int, 7>>> extra; // it and box of further regions
        std::string region;                                    // the region named
    } cases[] = {
        {"a zero-flux wall only", {}, "region 4 (box and side 0 2 2 2 0 1 -1) with it = 2"},
        {"a radiative wall, a zero-flux wall laid over it later",
         {{4, {0, 2, 2, 2, 0, 1, -1}}, {2, {0, 1, 2, 2, 0, 1, -1}}},
         "region 7 (box and side 0 2 2 2 0 1 -1) with it = 4"},
        {"two radiative walls",
         {{4, {0, 2, 2, 2, 0, 1, -1}}, {4, {0, 1, 2, 2, 0, 1, -1}}, {2, {0, 2, 2, 2, 0, 1, -1}}},
         "region 8 (box and side 0 1 2 2 0 1 -1) with it = 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A flat case: the walls zero-flux but the west wall radiative; radiation faces on the
        // west and the east wall only, so the y walls' flow faces are uncovered and the first
        // of them, on the north wall, has the largest mismatch.
        tb = ut::BoundaryTable{9};
        tb.source_file = "bc.dat";
        rad = rmd::RadData{};
        radtest::box_walls(tb, 2, 2, 1, 2, 0.0);
        tb.kndbnd(3, 1) = 4;
        for (const auto& [it, box] : c.extra) {
            radtest::add_region(tb, box, it, 300.0);
        }
        write_files("0 0 0 2 0 1 1   west\n2 2 0 2 0 1 -1   east\n");
        const Lines log = run(group, 1);
        const Lines expected{" file \"bc.dat\": " + c.region +
                                 " has the radiative wall face i,j,k = 1 2 1 normal to y (air on "
                                 "its lower side): area 1.0 m^2, radiation faces cover 0.0 m^2, "
                                 "relative error 1.0",
                             " ### error : data error", " the relative error too big",
                             " (rad_prep_init)"};
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
                  expected);
        EXPECT_EQ(rad.nbsrf, 8); // the same faces, whatever regions have them
        EXPECT_EQ(ierr, 1);
    }
}

// A radiation face that no flow wall face lies under: the place of the mismatch is its record
// in the face-index file, with its area and the area the flow grid covers of it.
TEST_F(PrepInit, AreaMismatchOfARadiationFaceIsPlacedInTheFaceIndexFile) {
    radtest::box_walls(tb, 2, 2, 1, 2, 0.0);
    tb.kndbnd(3, 1) = 4;
    tb.source_file = "bc.dat";
    radtest::RecordBytes view;
    view.record(radtest::i4(3)).record(radtest::r8s({2.0, 2.0, 2.0}));
    view.record(radtest::entry(1, 2, 0.5F)).record(radtest::entry(2, 1, 0.5F));
    view.record(radtest::entry(1, 3, 0.5F)).record(radtest::entry(3, 2, 0.5F));
    view.write(dir / "view.bin");
    // West and east wall, and a face in the plane x = 1 inside the air.
    uttest::write_file(dir / "faces.txt", "0 0 0 2 0 1 1\n2 2 0 2 0 1 -1\n1 1 0 2 0 1 1\n");
    names.radview = (dir / "view.bin").string();
    names.radface = (dir / "faces.txt").string();
    const Lines log = run("&HTRANS LHTRA=2 /\n&RADIATION NFC=3, NFIJ=4, NXYZ=2,2,1, "
                          "DXYZ=1.,1.,1. /\n",
                          1);
    const Lines expected{"     relative error in x-direction =  1.0",
                         " file \"" + names.radface +
                             "\" line 3: record 3 : face normal to x of area 2.0 (record 2 of "
                             "file \"" +
                             names.radview +
                             "\", in radiation-grid faces of 1.0 m^2) = 2.0 m^2, radiative wall "
                             "faces of the flow grid cover 0.0 m^2, relative error 1.0",
                         " ### error : data error", " the relative error too big",
                         " (rad_prep_init)"};
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    EXPECT_EQ(ierr, 1);
}

TEST_F(PrepInit, SetUpChecksFailWithTheirLines) {
    const struct {
        const char* what;
        int mz;
        int floor_it; // temperature flag of the floor region
        const char* faces;
        std::string where; // the place of the fault, after the file's name
        Lines report;
    } cases[] = {
        {"no radiative region",
         2,
         1,
         "0 2 0 2 0 0 1\n0 0 0 2 0 1 1\n",
         "bc.dat\": none of its 6 regions has it = 4 (a radiative wall), where RADIATION in file "
         "\"@/cntl.dat\" line 2 gives NFC = 2",
         {" ### error : data error", " radiative boundary has not been specified"}},
        {"a face across the single cell of z",
         1,
         4,
         "0 0 0 2 0 1 1\n0 2 0 2 0 0 1\n",
         "@/faces.txt\" line 2: record 2 : i1,i2,j1,j2,k1,k2 = 0 2 0 2 0 0 normal to z, where the "
         "flow grid has a single cell in z",
         {" ### error : config file", " radiative face can not face to z-direction",
          " face no. = 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tb = ut::BoundaryTable{8};
        tb.source_file = "bc.dat";
        rad = rmd::RadData{};
        radtest::box_walls(tb, 2, 2, c.mz, 1, 300.0);
        tb.kndbnd(3, 5) = c.floor_it;
        write_files(c.faces);
        const Lines log = run(group, c.mz);
        std::string where = " file \"" + c.where;
        for (auto at = where.find('@'); at != std::string::npos; at = where.find('@')) {
            where.replace(at, 1, dir.path().string());
        }
        Lines expected{where};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(" (rad_prep_init)");
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
                  expected);
        EXPECT_EQ(ierr, 1);
    }
}

TEST_F(PrepInit, TheTwoFilesMustBeNamedAndExist) {
    radtest::box_walls(tb, 2, 2, 2, 4, 300.0);
    write_files("0 2 0 2 0 0 1\n0 0 0 2 0 1 1\n");
    const std::string view = names.radview;
    const std::string faces = names.radface;
    const struct {
        std::string radview, radface;
        std::string report;
    } cases[] = {
        {"", faces, " view-factor file is not named : RADVIEW of FILE_NAME is blank"},
        {view, "", " face-index file is not named : RADFACE of FILE_NAME is blank"},
        {view + ".x", faces, " view-factor file does not exist : RADVIEW = " + view + ".x"},
        {view, dir.path().string(),
         " face-index file does not exist : RADFACE = " + dir.path().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        rad = rmd::RadData{};
        names.radview = c.radview;
        names.radface = c.radface;
        const Lines log = run(group, 2);
        const Lines expected{" ### error : data error", c.report, " (rad_prep_init)"};
        ASSERT_GE(log.size(), 3U);
        EXPECT_EQ(Lines(log.end() - 3, log.end()), expected);
        EXPECT_EQ(ierr, 1);
        EXPECT_FALSE(ut::io().connected(20)); // nothing left open
    }
}

} // namespace
