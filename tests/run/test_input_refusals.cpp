// Inputs of the flow run's case readers that no run can take, end to end: per reader a table of
// bad inputs, each refused at input with the documented abnormal end (status 231, the log
// ending "### abnormaly terminated"), a log line naming the file and the line (text files) or
// the dump and the record (record files) with the value, and no result file of a normal end.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using uttest::CaseDir;
using uttest::read_lines;
using Lines = std::vector<std::string>;

bool has_line(const Lines& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The run ended abnormally, its log holds every line of `expected` and no line of `absent`, and
// it wrote none of the files of a normal end (result and restart files empty, no last
// ProgressLog record).
void expect_refused(const CaseDir& c, const uttest::RunResult& r, const Lines& expected,
                    const Lines& absent = {}) {
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const Lines log = read_lines(c / "log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), " ### abnormaly terminated");
    EXPECT_FALSE(has_line(log, " %%% normaly terminated"));
    for (const std::string& line : expected) {
        EXPECT_TRUE(has_line(log, line)) << line;
    }
    for (const std::string& line : absent) {
        EXPECT_FALSE(has_line(log, line)) << line;
    }
    EXPECT_TRUE(uttest::read_file(c / "out1.txt").empty());
    EXPECT_TRUE(uttest::read_file(c / "restart.out").empty());
    EXPECT_TRUE(uttest::read_file(c / "history.out").empty());
    for (const std::string& line : read_lines(c / "progress.log")) {
        EXPECT_FALSE(line.size() >= 2 && line.compare(line.size() - 2, 2, "-1") == 0) << line;
    }
}

// Line `number` (from 1) of a text file of the case.
void set_line(const CaseDir& c, const char* file, std::size_t number, const std::string& text) {
    uttest::replace_line(c / file, number - 1, text);
}

// Overwrites the 8-byte real `n` (from 0, counted from byte `skip` of the record) of record
// `record` (from 1) of a record file.
void patch_real(const std::filesystem::path& file, int record, std::size_t skip, std::size_t n,
                double value) {
    std::string bytes = uttest::read_file(file);
    std::size_t pos = 0;
    for (int r = 1; r < record; ++r) {
        std::uint32_t len = 0;
        std::memcpy(&len, bytes.data() + pos, 4);
        pos += 8 + len;
    }
    std::memcpy(bytes.data() + pos + 4 + skip + 8 * n, &value, 8);
    uttest::write_file(file, bytes);
}

// Cell (i, j, k) of a cell record of the 4 x 3 x 5 sample box.
std::size_t box_cell(int i, int j, int k) {
    return static_cast<std::size_t>((i - 1) + 4 * ((j - 1) + 3 * (k - 1)));
}

// The restart file of the sample box's own run: dumps of steps 5 and 10, eight records each.
std::string box_restart_file() {
    CaseDir c;
    const auto r = c.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return uttest::read_file(c / "restart.out");
}

// Control data: values the run cannot take, and the counts of the coarse-mesh start whose
// products pass the 32-bit integers, refused at input with the file, the line and the value.
TEST(InputRefusals, ControlData) {
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, std::string>> lines;
        Lines expected;
    } cases[] = {
        {"no large-eddy model",
         {{6, "1 2  ltemp,lturb"}},
         {" file \"cntl.dat\" line 6: lturb = 2", " ### data error (k3d_read_cntdat)",
          " lturb = 2 : this build has no large-eddy model (lturb must be 0 or 1)"}},
        {"a k whose eddy viscosity is 0",
         {{6, "1 1  ltemp,lturb"}, {16, "1e-300 0.01  akini,aeini"}},
         {" file \"cntl.dat\" line 16: akini,aeini = 1.0E-300 0.01 give the eddy viscosity "
          "cmu*k**2/eps = 0.0",
          " ### data error (k3d_read_cntdat)", " akini,aeini =  1.0E-300 0.01"}},
        {"an epsilon whose eddy viscosity is 0",
         {{6, "1 1  ltemp,lturb"}, {16, "0.01 1e308  akini,aeini"}},
         {" file \"cntl.dat\" line 16: akini,aeini = 0.01 1.0E+308 give the eddy viscosity "
          "cmu*k**2/eps = 0.0",
          " ### data error (k3d_read_cntdat)"}},
        {"coarse-mesh counts of the largest integer",
         {{3, "0 10 1.0e6"}, {31, "2 2147483647 1"}},
         {" file \"cntl.dat\" line 31: ndv,ipr2,jpr2 = 2 2147483647 1",
          " ### data error (init_read_mgdiv)", " ndv*ipr2 > mx(= 4 ) or ndv*jpr2 > my(= 3 )"}},
        {"coarse-mesh counts whose product is 2^32",
         {{3, "0 10 1.0e6"}, {31, "65536 65536 1"}},
         {" file \"cntl.dat\" line 31: ndv,ipr2,jpr2 = 65536 65536 1",
          " ### data error (init_read_mgdiv)"}},
        {"a restart from the largest step number",
         {{3, "2147483647 2147483647 1.0e6"}},
         {" file \"cntl.dat\" line 3: iters,itere = 2147483647 2147483647",
          " iters(= 2147483647 ) leaves no step number to run"}},
        {"no cells in x",
         {{1, "0 3 5"}},
         {" file \"cntl.dat\" line 1: mx,my,mz = 0 3 5", " ### data error (k3d_main00)",
          " global mx(= 0 ) < 1"}},
        {"a species count above the table",
         {{2, "3"}},
         {" file \"cntl.dat\" line 2: ns = 3", " ns(= 3 ) > ms(= 2 )"}},
        {"a molar mass of 0",
         {{26, "0.0 1005.0 0.0 0.0 0.0 0.0"}},
         {" file \"cntl.dat\" line 26: wm = 0.0", " wm <= 0"}},
        // The count is refused where it is read: the file holds two triples, and reading 101
        // would take the control lines that follow them.
        {"a history-point count above 100",
         {{27, "101  nhpnt"}},
         {" file \"cntl.dat\" line 27: nhpnt = 101", " ### data error (k3d_read_hstpnt)",
          " nhpnt > mhpnt(= 100 )"}},
        // A limit above 1 closes every cell or face: before, the run stopped at its grouping
        // of cells with "### program error -2- (kkk_makgrp)" and no word of the cause.
        {"a closing limit above 1",
         {{33, "0.05 1.5  clim,xlim"}},
         {" file \"cntl.dat\" line 33: clim,xlim = 0.05 1.5 : a limit above 1 closes every "
          "cell or face",
          " ### data error (fv_input_clim)", " clim,xlim must be <= 1", " (fv_input_clim)"}},
        {"an output interval of 0",
         {{37, "&CFD_OUTPUT OUT_BINARY=.false., CYCLE=86400, OUT_START=0, OUT_INTRVL=0 /"}},
         {" file \"cntl.dat\" line 37: CFD_OUTPUT : OUT_INTRVL = 0", " ### error : data error",
          " out_intrvl = 0", " it must be > 0", " (kpc_module_output)(inputdata)"}},
        {"a history point outside the grid",
         {{29, "2 2 1  3 4 4"}},
         {" file \"cntl.dat\" line 29: history point 2 : i,j,k = 3 4 4",
          " specified point is out of bounds"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        for (const auto& [number, text] : c.lines) {
            set_line(dir, "cntl.dat", number, text);
        }
        expect_refused(dir, dir.run(), c.expected);
    }
}

// Grid file: a point count that would wrap when offset, and points out of order.
TEST(InputRefusals, Grid) {
    const struct {
        const char* what;
        std::size_t line;
        const char* text;
        Lines expected;
    } cases[] = {
        {"point count of the smallest integer",
         1,
         "-2147483648",
         {" file \"grid.dat\" line 1: nx = -2147483648 points, where the control data give 4 "
          "cells (5 points)",
          " nx-1 != mx(= 4 )"}},
        {"points out of order",
         4,
         "0.0 2.0 2.0 6.0",
         {" file \"grid.dat\" line 4: point 3 of y = 2.0 does not lie above point 2 = 2.0",
          " y(j) <= y(j-1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        set_line(dir, "grid.dat", c.line, c.text);
        expect_refused(dir, dir.run(), c.expected);
    }
}

// A restart dump: the values of the dump the restart takes are checked and a refusal names the
// dump, its step, the record and the cell; a temperature of 0 is one of the dump, not a lack of
// data of a coarse-mesh start. Damaged values in a dump the restart does not take leave the
// restart alone.
TEST(InputRefusals, RestartDump) {
    const std::string dumps = box_restart_file();
    ASSERT_FALSE(dumps.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        int record; // of the file (records 9..16 are the dump of step 10)
        std::size_t skip, value;
        double v;
        Lines expected;
    } cases[] = {
        {"temperature 0",
         12,
         0,
         box_cell(1, 1, 1),
         0.0,
         {" value <= 0 in record 4 : t",
          " file \"restart.in\": dump 2 (step 10), record 4 (record 12 of the file)",
          " i,j,k = 1 1 1 : t = 0.0", " (k3d_prep_init)"}},
        {"mass fraction above 1",
         13,
         0,
         box_cell(4, 3, 5),
         1.5,
         {" value outside [0, 1] in record 5 : ys",
          " file \"restart.in\": dump 2 (step 10), record 5 (record 13 of the file)",
          " i,j,k = 4 3 5 : ys = 1.5"}},
        {"reference pressure 0",
         11,
         0,
         0,
         0.0,
         {" value <= 0 in record 3 : ppref,pr",
          " file \"restart.in\": dump 2 (step 10), record 3 (record 11 of the file)",
          " ppref = 0.0"}},
        {"time not a number",
         10,
         4,
         0,
         nan,
         {" value not finite in record 2 : iter,time",
          " file \"restart.in\": dump 2 (step 10), record 2 (record 10 of the file)",
          " time = NaN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        uttest::write_file(dir / "restart.in", dumps);
        patch_real(dir / "restart.in", c.record, c.skip, c.value, c.v);
        set_line(dir, "cntl.dat", 3, "10 12 1.0e6");
        expect_refused(dir, dir.run(), c.expected,
                       {" lack of data in initial file of coaser mesh"});
    }

    // A temperature above 0 but below 100 K is one the temperature check of every start
    // reports: the report names the restart dump it came from.
    {
        CaseDir dir;
        uttest::write_file(dir / "restart.in", dumps);
        patch_real(dir / "restart.in", 12, 0, box_cell(1, 1, 1), 50.0);
        set_line(dir, "cntl.dat", 3, "10 12 1.0e6");
        expect_refused(dir, dir.run(),
                       {" file \"restart.in\": record 4 (t) of the dump of step 10",
                        " lack of data in initial file of coaser mesh", " i,j,k= 1 1 1"});
    }

    // The dump of step 5, which the restart from step 10 passes over, holds values no state can
    // have: the run goes on from step 10 and ends normally.
    CaseDir dir;
    uttest::write_file(dir / "restart.in", dumps);
    patch_real(dir / "restart.in", 4, 0, box_cell(1, 1, 1), nan);
    patch_real(dir / "restart.in", 5, 0, box_cell(1, 1, 1), -3.0);
    set_line(dir, "cntl.dat", 3, "10 12 1.0e6");
    const auto r = dir.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(read_lines(dir / "log"), " %%% normaly terminated"));
}

// A reference pressure that is finite and above 0 but so large that the mass imbalance of the
// step overflows (densities near 1e303 kg/m3): the pressure solve ends the run at its first
// step, saying that its source is not finite, rather than passing an infinite residual as
// converged and ending normally with Infinity in the residual lines.
TEST(InputRefusals, ReferencePressureThatOverflowsTheMassBalanceEndsTheRun) {
    const std::string dumps = box_restart_file();
    ASSERT_FALSE(dumps.empty());
    CaseDir dir;
    uttest::write_file(dir / "restart.in", dumps);
    patch_real(dir / "restart.in", 11, 0, 0, 1e308);
    set_line(dir, "cntl.dat", 3, "10 12 1.0e6");
    const auto r = dir.run();
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const Lines log = read_lines(dir / "log");
    EXPECT_TRUE(has_line(log, " ### error : cg solver (k3d_clslvp)"));
    EXPECT_TRUE(
        has_line(log, " the source of the pressure equation (the mass imbalance) is not finite"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), " ### abnormaly terminated");
    EXPECT_FALSE(has_line(log, " %%% normaly terminated"));
    EXPECT_TRUE(uttest::read_file(dir / "out1.txt").empty());
    EXPECT_TRUE(uttest::read_file(dir / "restart.out").empty());
}

// The dumps of a coarser run (here the box's own, ndv = 1): their values, and what the start
// derives from them, must be a state.
TEST(InputRefusals, CoarseMeshDumps) {
    const std::string dumps = box_restart_file();
    ASSERT_FALSE(dumps.empty());
    // Record numbers within the coarse file: only its first dump (step 5) is read.
    const struct {
        const char* what;
        std::vector<std::pair<int, std::pair<std::size_t, double>>> patches; // record, value
        Lines expected;
    } cases[] = {
        {"mass fraction 0 in a cell of one species",
         {{5, {box_cell(1, 1, 1), 0.0}}},
         {" ### error : restart file", " mass fractions summing to 0 in record 5 : mass fractions",
          " file \"restart.in0000\": dump 1 (step 5), record 5 (record 5 of the file)",
          " i,j,k = 1 1 1 : sum of ys = 0.0", " (kkk_module_init)(read_init)"}},
        {"mass fraction above 1",
         {{5, {box_cell(2, 3, 4), 1.25}}},
         {" value outside [0, 1] in record 5 : mass fractions", " i,j,k = 2 3 4 : ys = 1.25"}},
        {"reference pressure 0",
         {{3, {0, 0.0}}},
         {" value <= 0 in record 3 : pressure", " ppref = 0.0"}},
        // A fluid cell the coarse data did not reach (1.0 K, as a coarse obstacle cell) under a
        // cell whose gauge pressure is 0: taken as absolute it gives no potential temperature.
        {"gauge pressure 0 above an unreached cell",
         {{4, {box_cell(1, 1, 1), 1.0}}, {3, {1 + box_cell(1, 1, 2), 0.0}}},
         {" no. of reset point in MG restart = 1",
          " file \"restart.in0000\": record 3 (pressure), i,j,k = 1 1 2 : pr = 0.0",
          " ### error : data error",
          " no hydrostatic reset from the cell above: its pressure is taken as absolute",
          " (kkk_module_init)(rstmgini)", " (k3d_prep_init)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir;
        uttest::write_file(dir / "restart.in0000", dumps);
        for (const auto& [record, at] : c.patches) {
            patch_real(dir / "restart.in0000", record, 0, at.first, at.second);
        }
        set_line(dir, "cntl.dat", 3, "0 3 1.0e6");
        expect_refused(dir, dir.run(), c.expected);
    }
}

// The room's dumps hold no turbulence record: the radiation record is record 9 of a dump, and
// a surface temperature that is not a number there is refused with that number.
TEST(InputRefusals, RoomDumpRadiationRecord) {
    CaseDir straight("room");
    ASSERT_EQ(straight.run().status, 0);
    CaseDir dir("room");
    std::filesystem::copy_file(straight / "restart.out", dir / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    patch_real(dir / "restart.in", 9, 0, 0, std::numeric_limits<double>::quiet_NaN());
    set_line(dir, "cntl.dat", 3, "5 10 1.0e6");
    expect_refused(dir, dir.run(),
                   {" value not finite in record 9 : radiation (tbsrf)",
                    " file \"restart.in\": dump 1 (step 5), record 9 (record 9 of the file)",
                    " tbsrf(1) = NaN"});
}

} // namespace
