/*
 * Checks the surface output writers on the TwoCellCase fixture. It covers the per-cell sums of
 * tsrf_set_srftmp with and without trees, and the SurfTemp, patch, heat-source and building-load
 * rows, each in text and in unformatted records. Every test writes to unit 40, which the
 * constructor opens fresh. text() flushes the unit and reads it back as lines, while records()
 * closes it and rereads it record by record, so records() comes last in a test. The writers keep
 * their header state in out, and the fields of set drive the output gate: interval, start hour,
 * rewinding and binary form.
 */
#include "surface/driver/tsrf_out_files.hpp"

#include "common/records.hpp"
#include "two_cell_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using uttest::Lines;

// Unit 40 holds the output under test, and unit 41 is the StHeat header source read by the
// heat-source writer.
constexpr int out_unit = 40;
constexpr int stheat_unit = 41;

class OutputFiles : public ::testing::Test, public uttest::TwoCellCase {
protected:
    OutputFiles() { open_output(); }

    void open_output() {
        std::string why;
        // Status replace empties the file for each test, and a failed open stops the test and
        // prints why.
        ASSERT_EQ(ut::io().open(out_unit,
                                {(dir / "out").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened)
            << why;
    }

    // The output file's lines, as they stand (fixed formats are compared exactly).
    Lines text() {
        // Flushing first makes the lines on disk match everything written so far.
        ut::io().at(out_unit).flush();
        return uttest::read_lines(dir / "out");
    }

    // The records of the output file.
    std::vector<ut::RecordIn> records() {
        // The unit is closed so the file can be reopened unformatted on unit 99, and the writers
        // cannot use unit 40 afterwards without a new open.
        ut::io().close(out_unit);
        std::string why;
        EXPECT_EQ(ut::io().open(99,
                                {(dir / "out").string(), ut::Form::unformatted, ut::Status::old,
                                 ut::Action::read},
                                why),
                  ut::OpenResult::opened);
        std::vector<ut::RecordIn> recs;
        // Records are read until the status is nonzero: a negative status is the end of the file,
        // and a positive one is a read error that fails the test.
        for (;;) {
            ut::RecordIn rec;
            const int status = ut::read_record(99, rec, why);
            if (status != 0) {
                EXPECT_LT(status, 0) << why;
                break;
            }
            recs.push_back(std::move(rec));
        }
        ut::io().close(99);
        return recs;
    }

    // The writers as at the start of a run (no header written yet).
    void reset_writers() { out = ut::OutFiles{}; }

    void surftemp(int sec, int unit = out_unit) {
        // An empty SrftmpTrees leaves the canopy out, so only patch surfaces are summed.
        ut::tsrf_out_canopy(out, context(), unit, mx, my, mz, sec, patches(), ut::SrftmpTrees{},
                            grid());
    }
};

// Takes n 4-byte integers from the front of the record in order, and each failed read fails the
// test and leaves 0.
std::vector<int> ints(ut::RecordIn& rec, int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int& x : v) {
        std::int32_t i = 0;
        EXPECT_TRUE(rec.i4(i));
        x = i;
    }
    return v;
}

std::vector<float> reals(ut::RecordIn& rec, int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v) {
        EXPECT_TRUE(rec.r4(x));
    }
    return v;
}

// Saturation value at pressure p and temperature t, used to build the expected evaporation terms
// instead of literal humidities.
double saturation(double p, double t) {
    const double w = 611.0 * std::exp(19.850675545287046 - 5419.234423863364 / t) / p;
    return 0.6219790084242508 * w / (1.0 - 0.3780209915757492 * w);
}

// The sums of each cell: h A and h A Ts over building, land, water and panel patches, the
// evaporation terms only where beta > 0, walls, ground and roofs apart.
TEST_F(OutputFiles, CellSumsAndAreaClasses) {
    const std::array<ut::Extent, 3> cells{ut::Extent{1, mx}, ut::Extent{1, my}, ut::Extent{1, mz}};
    // Every entry starts at -1, so a cell the sums skipped would show up instead of passing as 0.
    ut::Array<double, 4> tdrg({cells[0], cells[1], cells[2], ut::Extent{1, 4}}, -1.0);
    ut::Array<double, 4> swlr({cells[0], cells[1], cells[2], ut::Extent{1, 3}}, -1.0);
    ut::Array<int, 3> mark(cells, -1);
    ut::tsrf_set_srftmp(mx, my, mz, patches(), ut::SrftmpTrees{}, xgrd.cview(), ygrd.cview(),
                        zgrd.cview(), tdrg.view(), swlr.view(), mark.view());
    // Rows are cells 1 to 3, columns 1 to 4 are tdrg and 5 to 7 are swlr. The fourth column is the
    // third times the saturation value at 300 K for cell 1 and at 298 K for cell 2, and cell 3
    // holds no patch.
    const double expected[3][7] = {
        {74.0, 22780.0, 0.02, 0.02 * saturation(1e5, 300.0), 2.0, 4.0, 3.0},
        {96.0, 28656.0, 0.072, 0.072 * saturation(1e5, 298.0), 2.0, 8.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
    for (int i = 1; i <= mx; ++i) {
        SCOPED_TRACE(i);
        for (int c = 1; c <= 4; ++c) {
            // The tolerance is relative, 1e-12 of one plus the value, since column 2 runs into the
            // tens of thousands.
            EXPECT_NEAR(tdrg(i, 1, 1, c), expected[i - 1][c - 1], 1e-12 * (1.0 + tdrg(i, 1, 1, c)));
        }
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(swlr(i, 1, 1, c), expected[i - 1][c + 3]);
        }
        EXPECT_EQ(mark(i, 1, 1), i < 3 ? 1 : 0);
    }
}

// Golden rows of the SurfTemp file for the two cells: the third cell holds no summed patch and
// has no row.
TEST_F(OutputFiles, SurfTempTextRows) {
    // 3600 s is hour 1 and the first output, so the header comes first. The fourth value is 0.02 x
    // saturation(1e5, 300) = 4.60012E-04.
    surftemp(3600);
    EXPECT_EQ(text(), (Lines{"# i,j,k,hour,tdrg(1:4),swlr(1:3)",
                             "     0     1     0     1  7.40000E+01  2.27800E+04  2.00000E-02 "
                             " 4.60012E-04  2.00000E+00  4.00000E+00  3.00000E+00",
                             "     1     1     0     1  9.60000E+01  2.86560E+04  7.20000E-02 "
                             " 1.46463E-03  2.00000E+00  8.00000E+00  0.00000E+00"}));
    EXPECT_TRUE(out.canopy_header_done);
}

TEST_F(OutputFiles, SurfTempRecordRows) {
    // In binary form a header record of three integers comes first, then two rows per call, giving
    // 1 + 2 + 2 = 5 records with hours 2 and 3 in the row records.
    set.OUT_BINARY = true;
    surftemp(7200);
    surftemp(10800);
    auto recs = records();
    ASSERT_EQ(recs.size(), 5U);
    EXPECT_EQ(ints(recs[0], 3), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(recs[0].remaining(), 0U);
    EXPECT_EQ(ints(recs[1], 4), (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(
        reals(recs[1], 7),
        (std::vector<float>{74.0F, 22780.0F, 0.02F,
                            static_cast<float>(0.02 * saturation(1e5, 300.0)), 2.0F, 4.0F, 3.0F}));
    EXPECT_EQ(recs[1].remaining(), 0U);
    EXPECT_EQ(ints(recs[4], 4), (std::vector<int>{1, 1, 0, 3}));
    EXPECT_EQ(reals(recs[4], 7)[5], 8.0F);
    // Switching to binary makes the writer reopen the unit, which it reports in the log.
    EXPECT_EQ(log(), (Lines{"%%% reopen binary file = " + (dir / "out").string()}));
}

// The gate: outputs at multiples of OUT_INTRVL from OUT_START_HR on; the header once, or with
// REWIND_OUTFILE >= 1 after a rewind at the first output time of every cycle.
TEST_F(OutputFiles, OutputTimesAndHeaders) {
    // 5400 is not a multiple of OUT_INTRVL = 3600, so nothing is written and the header stays
    // pending.
    surftemp(5400); // between two hours
    EXPECT_TRUE(text().empty());
    EXPECT_FALSE(out.canopy_header_done);
    surftemp(3600, -1); // no SurfTemp output
    EXPECT_TRUE(text().empty());
    EXPECT_FALSE(out.canopy_header_done);

    // With a 60 s interval, 5400 is an output time, shown in minutes (90) under a min. header.
    set.OUT_INTRVL = 60;
    surftemp(5400);
    Lines t = text();
    ASSERT_EQ(t.size(), 3U);
    EXPECT_EQ(t[0], "# i,j,k,min.,tdrg(1:4),swlr(1:3)");
    EXPECT_EQ(t[1].substr(0, 24), "     0     1     0    90");

    // A new cycle rewinds at its first output time.
    set.OUT_INTRVL = 3600;
    // 3600 is the first output time of a cycle. With REWIND_OUTFILE = 1 the file is rewound and
    // gets a new header, so it again holds three lines, now in hours.
    surftemp(3600);
    t = text();
    ASSERT_EQ(t.size(), 3U);
    EXPECT_EQ(t[0], "# i,j,k,hour,tdrg(1:4),swlr(1:3)");
    EXPECT_EQ(t[2].substr(0, 24), "     1     1     0     1");

    // Without rewinding the header stays the only one and the rows follow one another.
    set.REWIND_OUTFILE = 0;
    // 3600 lies before the start hour 21600 and writes nothing, 21600 adds hour 6, 86400 adds hour
    // 24, and the later 3600 writes nothing. That gives 3 + 2 + 2 = 7 lines, with characters 18 to
    // 23 holding the hour.
    set.OUT_START_HR = 21600;
    surftemp(3600);
    surftemp(21600);
    surftemp(86400);
    surftemp(3600);
    t = text();
    ASSERT_EQ(t.size(), 7U);
    EXPECT_EQ(t[3].substr(18, 6), "     6");
    EXPECT_EQ(t[5].substr(18, 6), "    24");
}

TEST_F(OutputFiles, PatchRowsOfEveryPatch) {
    ut::Array<double, 2> w({ut::Extent{1, patch.mpatch}, ut::Extent{1, 7}}, 0.0);
    for (int m = 1; m <= patch.mpatch; ++m) {
        for (int c = 1; c <= 7; ++c) {
            // 10m + c makes each value show its patch and column, for example 13 for patch 1,
            // column 3.
            w(m, c) = m * 10 + c;
        }
    }
    // Each text row holds the temperature in Celsius, ts - 273.15 (300 K shows as 26.85), then the
    // 7 values, and 10 patches plus the header make 11 lines.
    ut::tsrf_out_patch(out, context(), out_unit, patch.npatch, 7, 3600, patch, ts.cview(),
                       w.cview());
    const Lines t = text();
    ASSERT_EQ(t.size(), 11U);
    EXPECT_EQ(t[0], "# PID, i, j, k, hour, Temp, Rad_L, Rad_S, Sens, Lant, Area, SunTrn, Mist");
    EXPECT_EQ(t[1], "     101    0    1    0     1  2.68500E+01  1.10000E+01  1.20000E+01 "
                    " 1.30000E+01  1.40000E+01  1.50000E+01  1.60000E+01  1.70000E+01");
    EXPECT_EQ(t[7], "     107    2    1    0     1  7.68500E+01  7.10000E+01  7.20000E+01 "
                    " 7.30000E+01  7.40000E+01  7.50000E+01  7.60000E+01  7.70000E+01");
    EXPECT_EQ(t[10], "     110    1    1    0     1  3.18500E+01  1.01000E+02  1.02000E+02 "
                     " 1.03000E+02  1.04000E+02  1.05000E+02  1.06000E+02  1.07000E+02");

    set.OUT_BINARY = true;
    reset_writers();
    // Binary at 7200 with 6 columns: first a record holding the patch count 10, then per patch its
    // number, i, j, k, hour and 1 + 6 reals.
    ut::tsrf_out_patch(out, context(), out_unit, patch.npatch, 6, 7200, patch, ts.cview(),
                       w.cview());
    auto recs = records();
    ASSERT_EQ(recs.size(), 11U);
    EXPECT_EQ(ints(recs[0], 1), (std::vector<int>{10}));
    EXPECT_EQ(ints(recs[2], 5), (std::vector<int>{102, 0, 1, 0, 2}));
    EXPECT_EQ(reals(recs[2], 7), (std::vector<float>{static_cast<float>(310.0 - 273.15), 21.0F,
                                                     22.0F, 23.0F, 24.0F, 25.0F, 26.0F}));
    EXPECT_EQ(recs[2].remaining(), 0U);
}

TEST_F(OutputFiles, HeatRowsOfBuildingSurfaces) {
    // Patches outside 2 to 5 keep 100, which must not reach any sum.
    ut::Array<double, 1> sens({ut::Extent{1, patch.mpatch}}, 100.0); // other types not counted
    ut::Array<double, 1> lat({ut::Extent{1, patch.mpatch}}, 100.0);
    const double s[] = {6.0, 4.0, 3.0, 1.5};
    const double l[] = {2.0, 0.0, 0.5, 0.0};
    for (int m = 2; m <= 5; ++m) {
        sens(m) = s[m - 2];
        lat(m) = l[m - 2];
    }
    // Cell 1 shows 0.5 and 0.1, and cell 2 shows 0.15 and 0.016667, which the binary record below
    // gives as 4.5 / 30 and 0.5 / 30.
    const Lines heat_rows{
        "   0    1   0     1   0.0000E+00   0.0000E+00   5.0000E-01   1.0000E-01",
        "   1    1   0     1   0.0000E+00   0.0000E+00   1.5000E-01   1.6667E-02"};
    auto heat = [&](int sec) {
        ut::tsrf_out_heatsrc(out, context(), out_unit, stheat_unit, mx, my, mz, sec, patch, grid(),
                             sens.cview(), lat.cview());
    };
    // An empty StHeat file: the default header.
    open_text(stheat_unit, "StHeat", "");
    heat(3600);
    Lines expected{"#  I    J   K Hr      VclSens      VclLant      BldSens      BldLant"};
    expected.insert(expected.end(), heat_rows.begin(), heat_rows.end());
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(expected[0].size(), 68U);

    // A StHeat file gives the header and fixed rows, trailing blanks removed, cut at 200.
    ut::io().close(stheat_unit);
    const std::string longline = "#" + std::string(250, 'x');
    // A 251-character comment line checks the cut at 200 characters, and the first line's trailing
    // blanks are dropped.
    open_text(stheat_unit, "StHeat2",
              " i j k hr a b c d   \n  1  1  0  1  5.0 0 0 0 \n" + longline);
    // Since 3600 starts a new cycle, the file is rewound and its earlier rows are replaced, not
    // appended.
    heat(3600); // the first output time of a new cycle: rewound
    expected = {" i j k hr a b c d", "  1  1  0  1  5.0 0 0 0", longline.substr(0, 200)};
    expected.insert(expected.end(), heat_rows.begin(), heat_rows.end());
    EXPECT_EQ(text(), expected);

    set.OUT_BINARY = true;
    reset_writers();
    // The binary form gives a header record (3, 1, 1) and one record for each of the two cells.
    heat(3600);
    auto recs = records();
    ASSERT_EQ(recs.size(), 3U);
    EXPECT_EQ(ints(recs[0], 3), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(ints(recs[2], 4), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(reals(recs[2], 4), (std::vector<float>{0.0F, 0.0F, static_cast<float>(4.5 / 30.0),
                                                     static_cast<float>(0.5 / 30.0)}));
}

TEST_F(OutputFiles, BuildingLoadRows) {
    ut::Array<int, 1> id({ut::Extent{1, 1}}, 7);
    ut::Array<int, 1> floors({ut::Extent{1, 1}}, 2);
    ut::Array<double, 1> area({ut::Extent{1, 1}}, 50.0);
    ut::Array<double, 3> h({ut::Extent{1, 7}, ut::Extent{1, 2}, ut::Extent{1, 1}}, 0.0);
    for (int k = 1; k <= 7; ++k) {
        h(k, 1, 1) = 100.0 * k;
        h(k, 2, 1) = 10.0 * k;
    }
    ut::Array<double, 2> room({ut::Extent{1, 1}, ut::Extent{1, 3}}, 0.0);
    room(1, 1) = 300.15;
    room(1, 2) = 298.15;
    const ut::BldLoadTable bld{1, id.cview(), floors.cview(), area.cview()};
    ut::tsrf_out_bldload(out, context(), out_unit, 3600, bld, h.cview(), room.cview());
    const Lines t = text();
    ASSERT_EQ(t.size(), 2U);
    EXPECT_EQ(t[0], "# Hr Bldid trans. insol. source vent.(sens.) vent.(lat.) total rel.(sens.) "
                    "rel.(lat.) room_temp. floor_temp. load_of_aircon ");
    EXPECT_EQ(t[0].size(), 124U);
    // Each heat term comes out divided by 100, which is floors times area here. Trans. to
    // vent.(sens.) are h(1..4,1), vent.(lat.) is h(4,2) = 40, total is h(5,1) + h(5,2) = 550, the
    // rel. pair is h(6,1) and h(6,2), and load is h(7,1) + h(7,2) = 770. The temperatures are room
    // minus 273.15.
    EXPECT_EQ(t[1], "     1         7  1.00000E+00  2.00000E+00  3.00000E+00  4.00000E+00 "
                    " 4.00000E-01  5.50000E+00  6.00000E+00  6.00000E-01  2.70000E+01 "
                    " 2.50000E+01  7.70000E+00");

    set.OUT_BINARY = true;
    reset_writers();
    ut::tsrf_out_bldload(out, context(), out_unit, 3600, bld, h.cview(), room.cview());
    auto recs = records();
    ASSERT_EQ(recs.size(), 2U);
    // The count record holds one building, then the row holds hour 1, building id 7 and 11 reals,
    // the sixth of them the total 5.5.
    EXPECT_EQ(ints(recs[0], 1), (std::vector<int>{1}));
    EXPECT_EQ(ints(recs[1], 2), (std::vector<int>{1, 7}));
    EXPECT_EQ(reals(recs[1], 11)[5], 5.5F);
    EXPECT_EQ(recs[1].remaining(), 0U);
}

} // namespace

namespace {

// Two trees: tree 1 spread over the cells of its crown box by the crown volume in each, tree 2
// (flag 0) over the crown cell behind its two tree patches, each weighted by its area times half
// the crown height.
class TreeSums : public OutputFiles {
protected:
    TreeSums() {
        // Patches 7 and 8 become the -z and +z faces of tree 2 around cell 3: their cells lie
        // below and above it.
        patch.type(8) = 2;
        patch.SurfID(7) = 5;
        patch.ptch_ijk_loc(3, 7) = 0;
        patch.SurfID(8) = 6;
        patch.ptch_ijk_loc(3, 8) = 2;
        // CALJMK turns the canopy sums on, and njmk, ntree and njmkal must agree, as the exit test
        // shows.
        tree.CALJMK = true;
        tree.njmk = tree.ntree = 2;
        tree.njmkal = 2;
        tleaf(1) = 305.0;
        tleaf(2) = 300.0;
        // Column 1 gains leafflx(tree,2,1) and column 3 gains leafflx(tree,2,2) per unit of
        // weight: 3 and 0.1 for tree 1, 2 and 0.2 for tree 2.
        leafflx(1, 2, 1) = 3.0;
        leafflx(1, 2, 2) = 0.1;
        leafflx(2, 2, 1) = 2.0;
        leafflx(2, 2, 2) = 0.2;
        // Each tree's saturation value uses its tqair(1, tree) as the pressure: 1e5 Pa for tree 1
        // and 9e4 Pa for tree 2.
        tqair(1, 1) = 1e5;
        tqair(1, 2) = 9e4;
        flag(1) = 1;
        flag(2) = 0;
        abc0(3, 2) = 1.5;
        // Tree 1's crown box as x, y and z bounds, and the cells it covers as i 1 to 2, j 1 and k
        // 1.
        const double box[6] = {1.0, 4.0, 0.0, 4.0, 0.5, 2.0};
        const int range[6] = {1, 2, 1, 1, 1, 1};
        for (int c = 1; c <= 6; ++c) {
            xyz(c, 1) = box[c - 1];
            ijk(c, 1) = range[c - 1];
        }
        patch2tree(7) = patch2tree(8) = 2;
        tree.jmk_tleaf = tleaf.cview();
        tree.jmk_leafflx = leafflx.cview();
        tree.jmk_tqair = tqair.cview();
        tree.tree_flag = flag.cview();
        tree.abc0 = abc0.cview();
        tree.jmk3_xyzrange = xyz.cview();
        tree.jmk3_ijkrange_sub = ijk.cview();
        tree.jmk3_patch2tree = patch2tree.cview();
    }

    void sums() {
        ut::tsrf_set_srftmp(mx, my, mz, patches(), tree, xgrd.cview(), ygrd.cview(), zgrd.cview(),
                            tdrg.view(), swlr.view(), mark.view());
    }

    ut::SrftmpTrees tree;
    ut::Array<double, 1> tleaf{std::array<ut::Extent, 1>{ut::Extent{1, 2}}, 0.0};
    ut::Array<double, 3> leafflx{
        std::array<ut::Extent, 3>{ut::Extent{1, 2}, ut::Extent{1, 2}, ut::Extent{1, 2}}, 0.0};
    ut::Array<double, 2> tqair{std::array<ut::Extent, 2>{ut::Extent{1, 4}, ut::Extent{1, 2}}, 0.0};
    ut::Array<int, 1> flag{std::array<ut::Extent, 1>{ut::Extent{1, 2}}, 1};
    ut::Array<double, 2> abc0{std::array<ut::Extent, 2>{ut::Extent{1, 3}, ut::Extent{1, 2}}, 0.0};
    ut::Array<double, 2> xyz{std::array<ut::Extent, 2>{ut::Extent{1, 6}, ut::Extent{1, 2}}, 0.0};
    ut::Array<int, 2> ijk{std::array<ut::Extent, 2>{ut::Extent{1, 6}, ut::Extent{1, 2}}, 1};
    ut::Array<int, 1> patch2tree{std::array<ut::Extent, 1>{ut::Extent{1, 10}}, 0};
    ut::Array<double, 4> tdrg{std::array<ut::Extent, 4>{ut::Extent{1, mx}, ut::Extent{1, my},
                                                        ut::Extent{1, mz}, ut::Extent{1, 4}},
                              0.0};
    ut::Array<double, 4> swlr{std::array<ut::Extent, 4>{ut::Extent{1, mx}, ut::Extent{1, my},
                                                        ut::Extent{1, mz}, ut::Extent{1, 3}},
                              0.0};
    ut::Array<int, 3> mark{
        std::array<ut::Extent, 3>{ut::Extent{1, mx}, ut::Extent{1, my}, ut::Extent{1, mz}}, 0};
};

TEST_F(TreeSums, CrownVolumesAndTreePatchPairs) {
    sums();
    const double q1 = saturation(1e5, 305.0);
    const double q2 = saturation(9e4, 300.0);
    // Cell 1: the ground, wall and roof plus 6 m3 of crown 1; cell 2: its surfaces plus 12 m3.
    EXPECT_DOUBLE_EQ(tdrg(1, 1, 1, 1), 74.0 + 3.0 * 6.0);
    EXPECT_DOUBLE_EQ(tdrg(1, 1, 1, 2), 22780.0 + 3.0 * 6.0 * 305.0);
    EXPECT_DOUBLE_EQ(tdrg(1, 1, 1, 3), 0.02 + 0.1 * 6.0);
    EXPECT_DOUBLE_EQ(tdrg(1, 1, 1, 4), 0.02 * saturation(1e5, 300.0) + 0.1 * 6.0 * q1);
    EXPECT_DOUBLE_EQ(tdrg(2, 1, 1, 1), 96.0 + 3.0 * 12.0);
    // Cell 3: only tree 2, twice 2 m2 x 0.5 x 1.5 m; still no surface area.
    EXPECT_DOUBLE_EQ(tdrg(3, 1, 1, 1), 2.0 * 2.0 * 1.5);
    // Column 2 is column 1 times the leaf temperature 300 K, and column 4 is column 3 times q2,
    // the saturation value at 9e4 Pa and 300 K.
    EXPECT_DOUBLE_EQ(tdrg(3, 1, 1, 2), 2.0 * 2.0 * 1.5 * 300.0);
    EXPECT_DOUBLE_EQ(tdrg(3, 1, 1, 3), 2.0 * 0.2 * 1.5);
    EXPECT_DOUBLE_EQ(tdrg(3, 1, 1, 4), 2.0 * 0.2 * 1.5 * q2);
    // A tree alone marks the cell, while swlr still takes only surfaces.
    EXPECT_EQ(mark(3, 1, 1), 1);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(swlr(3, 1, 1, c), 0.0);
    }

    // With the canopy off only the surfaces count.
    tree.CALJMK = false;
    // Recomputing with the canopy off gives back the surface sums of the first test and unmarks
    // cell 3.
    sums();
    EXPECT_EQ(tdrg(1, 1, 1, 1), 74.0);
    EXPECT_EQ(mark(3, 1, 1), 0);
}

TEST_F(TreeSums, InconsistentTreeTablesStopTheRun) {
    tree.ntree = 3;
    // dup2 sends standard output to standard error, where EXPECT_EXIT matches the message; ntree =
    // 3 against njmk = 2 gives error -1.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            sums();
        },
        ::testing::ExitedWithCode(1), "### program error -1- \\(set_jmk\\)\\(tsrf_set_srftmp\\)");
    tree.ntree = 2;
    patch2tree(8) = 0; // cell 3 reached from one tree patch only
    // With only one of tree 2's patches pointing at it, the run stops with error -3.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            sums();
        },
        ::testing::ExitedWithCode(1), "### program error -3- \\(set_jmk\\)\\(tsrf_set_srftmp\\)");
}

} // namespace
