// The sample "mist" with a broken mist input per case: a nozzle in a cell closed to droplets,
// drops wider than their cell, and a mist restart file whose parcels no run can take. Each
// refusal ends the run abnormally (status 231) with a line that names the file, the line or the
// record, and the value, and leaves no output of a normal end.
#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr std::size_t nozzle_line = 3; // the MST_NOZZLE group of mist.ctl (from 0)
constexpr std::size_t fname_mist = 17; // MSTCNTRL of the file-name list (from 0)

// Runs the case; checks the abnormal end with `block` and the failure chain `chain` ending the
// log, and that no output of a normal end was written.
void expect_refused(const uttest::CaseDir& c, const Lines& block, const Lines& chain) {
    const auto r = c.run();
    EXPECT_EQ(r.status, 231) << r.err;
    EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
    const Lines log = uttest::read_lines(c / "log");
    Lines expected = block;
    expected.insert(expected.end(), chain.begin(), chain.end());
    for (const char* t : {" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}) {
        expected.emplace_back(t);
    }
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    for (const char* out : {"out1.txt", "flux.txt", "restart.out", "out_mst_"}) {
        EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
    }
    EXPECT_FALSE(std::filesystem::exists(c / "restart_mst_"));
    // The ProgressLog holds the lines of the steps begun, not the last line of a normal end.
    for (const std::string& l : uttest::read_lines(c / "progress.log")) {
        EXPECT_FALSE(l.ends_with(" -1")) << l;
    }
}

// The nozzle's group in mist.ctl, on its two lines: POS and RAD, and the other keys of the
// sample.
std::array<std::string, 2> nozzle_group(const std::string& pos, const std::string& rad = "2.0e-5") {
    return {"&MST_NOZZLE POS = " + pos + ", THT = 180.0, PHI = 0.0, ANGLE = 30.0,",
            "  FLUX = 1.0e-6, RAD = " + rad + ", VEL = 5.0, TMP = 295.0, NO_DROPS = 50000 /"};
}

TEST(MistInputsRun, NozzlesThatCannotSprayAreRefusedNamingTheNozzle) {
    struct Case {
        const char* what;
        std::array<std::string, 2> group;
        Lines block;
        Lines chain;
    };
    const Case cases[] = {
        // The lowest layer of the room is open air, but carries the floor's area in the SurfTemp
        // file: droplets deposit there, and no nozzle may stand in it.
        {"a nozzle in the open air above the floor",
         nozzle_group("3.1, 3.1, 0.5"),
         {" file \"mist.ctl\" line 4: nozzle 1 stands in the cell i,j,k = 4 4 1 , which takes no "
          "droplets : it holds surfaces of the SurfTemp file (swlr1..3 = 0.0 1.0 0.0 ), on which "
          "droplets deposit",
          " ### error : data error", " mist-nozzle can not set in obstacle cell: i,j,k= 4 4 1"},
         {" (mst_inject)", " (mst_admin)", " (k3d_main01)(mst_cntrl02a)"}},
        // Drops of 1 m radius in cells of 1 m: each parcel's step would take 9999 sub-steps.
        {"drops wider than the nozzle's cell",
         nozzle_group("3.1, 3.1, 5.5", "1.0"),
         {" file \"mist.ctl\" line 4: nozzle 1 : RAD = 1.0 : its drops are wider than the "
          "nozzle's cell i,j,k = 4 4 6 , whose smallest width is 1.0",
          " ### error : data error", " rad =  1.0",
          " it must be <= half the smallest width of the nozzle's cell",
          " (mst_module_data)(chknzlpos)"},
         {" (mst_prep_init)", " (k3d_main01)(mst_cntrl01)"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        uttest::CaseDir c("mist");
        uttest::replace_line(c / "mist.ctl", nozzle_line, k.group[0]);
        uttest::replace_line(c / "mist.ctl", nozzle_line + 1, k.group[1]);
        expect_refused(c, k.block, k.chain);
    }
}

// A mist restart file of step -1 (the sample's uniform start) with `count` parcels in its first
// record and one parcel record of the values and integers given.
void write_restart(const std::filesystem::path& file, int count,
                   const std::array<double, 9>& values, const std::array<int, 4>& ints) {
    constexpr int unit = 40;
    ut::io().open_or_stop(
        unit, {file.string(), ut::Form::unformatted, ut::Status::replace, ut::Action::write});
    ut::RecordOut rec;
    rec.i4(-1).r8(0.0).i4(count);
    rec.write_to(unit);
    rec.clear();
    for (double v : values) {
        rec.r8(v);
    }
    for (int v : ints) {
        rec.i4(v);
    }
    rec.write_to(unit);
    ut::io().close(unit);
}

TEST(MistInputsRun, RestartParcelsThatNoRunCanTakeAreRefusedNamingTheRecord) {
    const std::array<double, 9> sound{3.1, 3.1, 5.5, 0.0, 0.0, -1.0, 2.0e-5, 295.0, 50000.0};
    const std::array<int, 4> cell{4, 4, 6, 1};
    struct Case {
        const char* what;
        int count;
        std::array<double, 9> values;
        std::array<int, 4> ints;
        Lines block;
    };
    std::array<double, 9> wide = sound;
    wide[6] = 1.0;
    std::array<double, 9> nan = sound;
    nan[1] = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a drop of 1 m radius in a cell of 1 m",
         1,
         wide,
         cell,
         {" file \"./mist_start\" record 2: parcel 1 with a drop wider than its cell : 2 rad = 2.0 "
          "> the cell's smallest width = 1.0",
          " ### error : restart file (mist)",
          " parcel with a drop wider than its cell : 2 rad = 2.0 > the cell's smallest width = "
          "1.0 : n,i,j,k= 1 4 4 6",
          " x,y,z,u,v,w,rad,tmp,no_drops= 3.1 3.1 5.5 0.0 0.0 -1.0 1.0 295.0 50000.0"}},
        {"a position that is not a number",
         1,
         nan,
         cell,
         {" file \"./mist_start\" record 2: parcel 1 with a value not finite",
          " ### error : restart file (mist)", " parcel with a value not finite : n,i,j,k= 1 4 4 6",
          " x,y,z,u,v,w,rad,tmp,no_drops= 3.1 NaN 5.5 0.0 0.0 -1.0 2.0E-05 295.0 50000.0"}},
        {"a cell outside the grid",
         1,
         sound,
         {4, 7, 6, 1},
         {" file \"./mist_start\" record 2: parcel 1 in the cell i,j,k = 4 7 6 outside the grid "
          "of 6 x 6 x 6 cells",
          " ### error : restart file (mist)", " parcel outside the grid : n,i,j,k= 1 4 7 6"}},
        {"a negative count",
         -5,
         sound,
         cell,
         {" file \"./mist_start\" record 1: the parcel count -5 is negative",
          " ### error : restart file (mist)", " no. of parcels (restart file)= -5"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        uttest::CaseDir c("mist");
        write_restart(c / "mist_start", k.count, k.values, k.ints);
        uttest::replace_line(c / "file_name", fname_mist,
                             "  MSTCNTRL = 'mist.ctl', MSTINIT = './mist_start',");
        Lines block = k.block;
        block.emplace_back(" (mst_io_restart)");
        expect_refused(c, block, {" (k3d_main01)(mst_cntrl01)"});
    }
    // The sound parcel is taken.
    uttest::CaseDir c("mist");
    write_restart(c / "mist_start", 1, sound, cell);
    uttest::replace_line(c / "file_name", fname_mist,
                         "  MSTCNTRL = 'mist.ctl', MSTINIT = './mist_start',");
    uttest::replace_line(c / "cntl.dat", 2, "-1 2 1.0e6");
    EXPECT_EQ(c.run().status, 0);
}

} // namespace
