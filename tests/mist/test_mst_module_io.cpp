// The mist field output: group MST_IO, the output schedule, and the text and record layouts
// of the per-cell summary.
#include "mist/mst_module_io.hpp"
#include "support/control_text.hpp"
#include "support/mist_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_io::MstIo;

class MstIoInput : public uttest::ControlTextTest {
protected:
    Lines input(const std::string& text) {
        return run_reader(text, [&] {
            ut::mst_module_io::inputdata(cntl_unit, {log_unit, log_unit}, out, ierr);
        });
    }
    MstIo out;
    int ierr = -1;
};

TEST_F(MstIoInput, GroupDefaultsAndErrors) {
    EXPECT_EQ(input("&MST_NOZZLE POS=1,1,1 /\n"), Lines{});
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(out.OUT_INTRVL, 600.0);
    EXPECT_EQ(out.OUT_START, 0.0);
    EXPECT_FALSE(out.OUT_BINARY);

    const Lines log = input("&MST_IO OUT_INTRVL=60, OUT_START=30, OUT_BINARY=T /\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(log,
              (Lines{"&MST_IO", " OUT_INTRVL=60.0,", " OUT_START=30.0,", " OUT_BINARY=T,", " /"}));
    EXPECT_TRUE(out.OUT_BINARY);

    const Lines bad = input("&MST_IO OUT_INTERVAL=60 /\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(Lines(bad.end() - 5, bad.end()),
              (Lines{" ### error : read error", " namelist = mst_io", " iostat = 2",
                     " (k3d_nml_errmsg0)", " (mst_module_io)(inputdata)"}));

    const Lines zero = input("&MST_IO OUT_INTRVL=0 /\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(
        Lines(zero.end() - 5, zero.end()),
        (Lines{" file \"" + (dir / "cntl.dat").string() + "\" line 1: MST_IO : OUT_INTRVL = 0.0",
               " ### error : data error", " out_intrvl = 0.0", " it must be = 60, 3600",
               " (mst_module_io)(inputdata)"}));
}

// The times at which outputs fall due when the steps come at `times`.
std::vector<double> due_times(MstIo out, const std::vector<double>& times) {
    std::vector<double> due;
    for (double t : times) {
        if (ut::mst_module_io::mst_out_due(out, t) == 1) {
            due.push_back(t);
        }
    }
    return due;
}

TEST(MstOutDue, Schedule) {
    std::vector<double> steps;
    for (int s = 1; s <= 1300; ++s) {
        steps.push_back(s);
    }
    // Defaults: at 600 s and 1200 s (not at the first step).
    EXPECT_EQ(due_times(MstIo{}, steps), (std::vector<double>{600.0, 1200.0}));
    // Within 0.001 s of the due time.
    EXPECT_EQ(due_times(MstIo{}, {599.9995, 1199.9995}),
              (std::vector<double>{599.9995, 1199.9995}));
    EXPECT_EQ(due_times(MstIo{}, {599.998, 1200.0}), (std::vector<double>{1200.0}));
    // A start in the past is moved to the first multiple of the interval not before the first
    // call; a start in the future stays.
    MstIo late;
    late.OUT_INTRVL = 10.0;
    late.OUT_START = 3.0;
    EXPECT_EQ(due_times(late, {25.0, 29.0, 30.0, 35.0, 40.0}), (std::vector<double>{30.0, 40.0}));
    MstIo ahead;
    ahead.OUT_INTRVL = 10.0;
    ahead.OUT_START = 33.0;
    EXPECT_EQ(due_times(ahead, {25.0, 33.0, 40.0, 43.0}), (std::vector<double>{33.0, 43.0}));
    // A step longer than the interval: an output at every step after the first.
    MstIo fine;
    fine.OUT_INTRVL = 1.0;
    EXPECT_EQ(due_times(fine, {2.5, 5.0, 7.5, 10.0}), (std::vector<double>{5.0, 7.5, 10.0}));
    // A long run with a short interval: the alignment does not overflow.
    MstIo many;
    many.OUT_INTRVL = 1e-6;
    EXPECT_EQ(due_times(many, {1e5}), (std::vector<double>{1e5}));
}

class MstWriteField : public ::testing::Test {
protected:
    MstWriteField() {
        md.drop.MAX_PARCELS = 10;
        md.parcels.resize({ut::Extent{1, 10}});
        names.mstout = (dir / "out_mst_").string();
    }
    void TearDown() override { ut::io().close_all(); }
    void add(int i, int j, int k, double n, double rad, double tmp, int status = 1) {
        auto& p = md.parcels(++md.ndrop);
        p.i = i;
        p.j = j;
        p.k = k;
        p.no_drops = n;
        p.rad = rad;
        p.tmp = tmp;
        p.status = status;
    }
    void write(int iter, double time, bool lstop, int nxf = 0, int nyf = 0) {
        ut::mst_module_io::mst_write_field(6, 4, 3, nxf, nyf, iter, time, lstop, md, fio, names,
                                           out);
    }
    uttest::CaseDir dir{""};
    ut::mst_module_data::MstData md;
    ut::file_io::FileIo fio;
    ut::file_io::FileNames names;
    MstIo out;
};

TEST_F(MstWriteField, TextLayout) {
    out.OUT_INTRVL = 10.0;
    add(2, 3, 1, 3.0, 1e-4, 290.0);     // one parcel of 3 drops
    add(5, 1, 3, 2.0, 2e-4, 300.0);     // two parcels of different sizes in one cell
    add(5, 1, 3, 1.0, 1e-4, 280.0);     //
    add(4, 4, 2, 0.4, 1e-4, 290.0);     // less than half a drop
    add(1, 1, 1, 5.0, 1e-4, 290.0, -9); // dead
    add(6, 4, 3, 1.0, 1e-4, 290.0, 0);  // new parcels count
    write(5, 5.0, false);               // not due
    write(10, 10.0, false);
    write(12, 12.0, true); // the last step
    const Lines text = uttest::read_lines(dir / "out_mst_");
    // Cell (5,1,3): V = 4/3 pi (2 (2e-4)^3 + (1e-4)^3), T weighted by n r^3.
    const double v = 4.1887902047863905 * (2.0 * 8e-12 + 1e-12);
    const double t = (300.0 * 16e-12 + 280.0 * 1e-12) / 17e-12;
    char line[80];
    std::snprintf(line, sizeof line, "%5d%5d%5d%13.5E%13.5E%13.5E", 5, 1, 2, 3.0,
                  static_cast<double>(static_cast<float>(v)),
                  static_cast<double>(static_cast<float>(t)));
    const Lines block{"    2    3    0  3.00000E+00  1.25664E-11  2.90000E+02", line,
                      "    6    4    2  1.00000E+00  4.18879E-12  2.90000E+02"};
    Lines expected{"### i,j,k,no.,vol,tmp ###iter=      10, time=   1.00000000E+01"};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.emplace_back("### i,j,k,no.,vol,tmp ###iter=      12, time=   1.20000000E+01");
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(ut::io().connected(out.mst_out_unit)); // closed after the last step
}

// The dummy-grid margins are cut off and taken from i and j.
TEST_F(MstWriteField, MarginsAreCutOff) {
    add(1, 1, 1, 1.0, 1e-4, 290.0);
    add(2, 2, 2, 1.0, 1e-4, 290.0);
    add(5, 3, 1, 1.0, 1e-4, 290.0);
    add(6, 2, 1, 1.0, 1e-4, 290.0);
    write(1, 1.0, true, 1, 1);
    EXPECT_EQ(uttest::read_lines(dir / "out_mst_"),
              (Lines{"### i,j,k,no.,vol,tmp ###iter=       1, time=   1.00000000E+00",
                     "    4    2    0  1.00000E+00  4.18879E-12  2.90000E+02",
                     "    1    1    1  1.00000E+00  4.18879E-12  2.90000E+02"}));
}

TEST_F(MstWriteField, NoCellWithMarginsOfHalfTheGrid) {
    add(3, 2, 1, 1.0, 1e-4, 290.0);
    write(1, 1.0, true, 3, 0);
    EXPECT_EQ(uttest::read_lines(dir / "out_mst_"),
              (Lines{"### i,j,k,no.,vol,tmp ###iter=       1, time=   1.00000000E+00"}));
}

TEST_F(MstWriteField, RecordLayout) {
    out.OUT_BINARY = true;
    names.mstout = (dir / "out_mst_ ").string(); // trailing blanks are not part of the name
    add(2, 3, 1, 3.0, 1e-4, 290.0);
    write(7, 7.5, true);
    const auto recs = uttest::read_records((dir / "out_mst_").string());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(uttest::mist_field_header(recs[0]), (uttest::MistFieldHeader{7, 7.5f, 1}));
    const auto cell = uttest::mist_field_cell(recs[1]);
    EXPECT_EQ((std::array<int, 3>{cell.i, cell.j, cell.k}), (std::array<int, 3>{2, 3, 0}));
    EXPECT_EQ(cell.n, 3.0f);
    EXPECT_EQ(cell.v, static_cast<float>(3.0 * (1e-4 * 1e-4 * 1e-4) * 4.1887902047863905));
    EXPECT_EQ(cell.t, 290.0f);
}

} // namespace
