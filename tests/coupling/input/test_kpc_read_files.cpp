/*
 * Tests the readers of the Heat, SurfTemp, Lad and Porous coupling files. Each fixture derives
 * from cptest::CouplingFileTest: `read` first calls open_units with the file text, then runs the
 * reader on msg_unit and a file unit, and finally returns messages(), the lines written to the
 * message unit. A row's file cell (i, j, k) lands in flow cell (i + nxf, j + nyf, k + 1), where
 * cptest::setup supplies the margins. For example, with margins 2, 2 the row "1 1 0" lands in (3,
 * 3, 1). The output arrays are pre-filled with -7 and ierr starts at -1, so a reader that fails to
 * clear the field or to set its status shows up in the checks. The helpers read_error, data_error
 * and value_error build the message lines expected for the three kinds of refused row.
 */
#include "coupling/input/kpc_read_files.hpp"

#include "coupling_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

using cptest::Box;
using cptest::Lines;

// The readers always skip the first line as a header, whatever it holds (see
// TheFirstLineIsAlwaysTheHeader), so these column names are never parsed.
const std::string heat_header = " i j k hour VclSens VclLant BldSens BldLant\n";

// Messages of a row that the reader `routine` of the `file` file cannot take: a line naming the
// file, the line and what was expected and found there (`what`), then the error.
Lines read_error(const std::string& file, const std::string& routine, int line,
                 const std::string& what) {
    return {" file \"coupling.txt\" line " + std::to_string(line) + ": " + what,
            " ### error : read error in " + file + " file", " (" + routine + ")"};
}

// A row outside the grid: a line naming the file, the line and the row as written (row, at
// line 3 of the file, k counted from 0), with the size of the surface model's area and its
// margins; then the data error with the shifted flow cell ijk.
Lines data_error(const std::string& file, const std::string& routine, const std::string& ijk,
                 const std::string& row, const std::string& area, const std::string& margins) {
    // The line is fixed at 3 because every caller puts the refused row after the header and one
    // good row. `area` is the block size minus both margins in x and y, so the 6 x 5 x 4 box with
    // margins 2, 2 gives "2 x 1 x 4".
    return {" file \"coupling.txt\" line 3: i,j,k = " + row + " (k from 0) lie outside the " +
                area + " cells of the surface model's area, whose margins NXF,NYF = " + margins,
            " ### error : data error in " + file + " file", " i,j,k= " + ijk,
            " they are out of range", " (" + routine + ")"};
}

// Messages of a row whose value `item` the file does not allow.
Lines value_error(const std::string& file, const std::string& routine, const std::string& path,
                  int line, const std::string& ijk, const std::string& item,
                  const std::string& rule) {
    // Unlike the other two helpers, the error line comes first here, and the path and line follow
    // on lines of their own.
    return {" ### error : data error in " + file + " file",
            " file = " + path + ", line = " + std::to_string(line),
            " i,j,k= " + ijk,
            " " + item,
            " " + rule,
            " (" + routine + ")"};
}

// ---------------------------------------------------------------------------------------
// Heat file

class KpcHeatFile : public cptest::CouplingFileTest {
protected:
    // With lunstdy 0, only rows of the case hour are summed, while 1 takes every hour.
    // `without_header` chooses whether a file with no header line counts as no heat or as a read
    // error.
    Lines read(const std::string& text, const ut::kcp_module_data::CouplingSetup& kcp,
               int lunstdy = 0,
               ut::HeatFileWithoutHeader without_header = ut::HeatFileWithoutHeader::no_heat) {
        // Must precede the reader, which reads file_unit and writes to msg_unit.
        open_units(text);
        // The heat view has two components: the reader sums VclSens + BldSens into component 1 and
        // VclLant + BldLant into component 2. The row "10 1 5 2" gives 15 and 3.
        ut::kpc_read_heat(msg_unit, file_unit,
                          ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp,
                          cptest::one_process(b), lunstdy, without_header, heat.view(), ierr);
        return messages();
    }

    // Sums over the ghost layers as well as the interior, so a leftover -7 or a row placed in an
    // unexpected cell changes the total.
    double sum(int c) const {
        double s = 0.0;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    s += heat(i, j, k, c);
                }
            }
        }
        return s;
    }

    // 6 x 5 x 4 cells with two ghost layers on each side. With margins 2, 2 the file's i runs from
    // -1 to 4 and j from -1 to 3.
    Box b{6, 5, 4, 2, 2, 2};
    ut::Array<double, 4> heat{b.cells(2), -7.0};
    int ierr = -1;
};

TEST_F(KpcHeatFile, RowsOfTheCaseHourAddUpInTheirShiftedCells) {
    // Rows that don't match the case hour are dropped before their cell is range-checked: the
    // out-of-range row "99 99 99" raises no error.
    const Lines msg = read(heat_header +                //
                               "1 1 0 14 10 1 5 2\n"    // flow cell (3, 3, 1)
                               "1 1 0 38 1.5 0.5 0 0\n" // same cell, 38 = 14 mod 24
                               "\n"                     // blank lines are passed over
                               "-1, 2, 3, 14,\n"        // a margin cell, row over two lines
                               "  4.0 0.25 0 0.25 rest ignored\n"
                               "2 1 0 13 100 100 100 100\n" // another hour: skipped
                               "99 99 99 13 1 1 1 1\n",     // skipped before any range test
                           cptest::setup(2, 2));
    EXPECT_EQ(ierr, 0);
    // 10 + 5 from the first row plus 1.5 + 0 from the hour-38 row gives 16.5.
    EXPECT_DOUBLE_EQ(heat(3, 3, 1, 1), 16.5);
    EXPECT_DOUBLE_EQ(heat(3, 3, 1, 2), 3.5);
    // The margin row "-1, 2, 3" lands in (1, 4, 4): 4.0 + 0 sensible, and 0.25 + 0.25 = 0.5
    // latent. Commas and words after the last value do not disturb the read.
    EXPECT_DOUBLE_EQ(heat(1, 4, 4, 1), 4.0);
    EXPECT_DOUBLE_EQ(heat(1, 4, 4, 2), 0.5);
    EXPECT_EQ(heat(4, 3, 1, 1), 0.0);
    // Nothing else: the field was cleared over the whole extended grid.
    EXPECT_DOUBLE_EQ(sum(1), 20.5);
    EXPECT_DOUBLE_EQ(sum(2), 4.0);
    // The two value lines match the cleared value 0.0 and the largest cell sum of each component.
    EXPECT_EQ(msg, (Lines{" %%% read heat file :", " 0.0 16.5", " 0.0 3.5"}));
}

// A row counts when its hour and the case hour are equal modulo 24 (case hour 38 takes row hour
// 14), or for any hour when lunstdy is 1.
TEST_F(KpcHeatFile, HourFilterComparesHoursModulo24) {
    struct Case {
        int case_hour;
        int row_hour;
        int lunstdy;
        bool used;
    };
    const Case cases[] = {
        {14, 14, 0, true}, {14, 38, 0, true}, {14, 13, 0, false},
        {3, 27, 0, true},  {3, 51, 0, true},  {3, 4, 0, false},
        {0, 24, 0, true},  {14, 13, 1, true}, {38, 14, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.case_hour) + " " + std::to_string(c.row_hour) + " " +
                     std::to_string(c.lunstdy));
        // The third argument of cptest::setup is the case hour.
        read(heat_header + "1 1 0 " + std::to_string(c.row_hour) + " 10 1 5 2\n",
             cptest::setup(2, 2, c.case_hour), c.lunstdy);
        EXPECT_EQ(ierr, 0);
        // 15 = VclSens + BldSens and 3 = VclLant + BldLant of the row, or the cleared 0 when the
        // row is filtered out.
        EXPECT_EQ(heat(3, 3, 1, 1), c.used ? 15.0 : 0.0);
        EXPECT_EQ(heat(3, 3, 1, 2), c.used ? 3.0 : 0.0);
    }
}

TEST_F(KpcHeatFile, UnsteadyModeSumsTheRowsOfEveryHour) {
    // In the hourly mode rows of hours 13, 14 and 15 all count: 1 + 2 + 4 = 7.
    read(heat_header + "1 1 0 13 1 0 0 0\n1 1 0 14 2 0 0 0\n1 1 0 15 4 0 0 0\n",
         cptest::setup(2, 2), 1);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(heat(3, 3, 1, 1), 7.0);
}

TEST_F(KpcHeatFile, TheFirstLineIsAlwaysTheHeader) {
    // The first row is eaten as the header, so only the second row's 1 + 1 = 2 remains.
    read("1 1 0 14 10 1 5 2\n1 1 0 14 1 1 1 1\n", cptest::setup(2, 2));
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(heat(3, 3, 1, 1), 2.0);
}

TEST_F(KpcHeatFile, FileWithoutRows) {
    struct Case {
        const char* text;
        Lines messages;
    };
    const Lines extremes{" %%% read heat file :", " 0.0 0.0", " 0.0 0.0"};
    // An empty file writes no messages at all. A header, with or without blank lines after it,
    // writes the summary with zero extremes.
    const Case cases[] = {{"", {}}, {heat_header.c_str(), extremes}, {"header\n\n\n", extremes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        heat.fill(-7.0);
        EXPECT_EQ(read(c.text, cptest::setup(2, 2)), c.messages);
        EXPECT_EQ(ierr, 0);
        // The -7 fill is gone everywhere, so clearing happens even when there are no rows.
        EXPECT_TRUE(std::ranges::all_of(heat.flat(), [](double v) { return v == 0.0; }));
    }
    // The Heat file of an hour of the hourly mode must hold its header: one without it is cut,
    // a read error, not an hour without heat. A header without rows is still no heat.
    const auto hourly = ut::HeatFileWithoutHeader::read_error;
    heat.fill(-7.0);
    // In the hourly mode with read_error, an empty file fails in the header, yet the field is
    // still cleared. This shows the clear comes before the header is read.
    EXPECT_EQ(read("", cptest::setup(2, 2), 1, hourly),
              (Lines{" ### error : read error in Heat file", " end of file in the header line",
                     " (kpc_read_heat)"}));
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(std::ranges::all_of(heat.flat(), [](double v) { return v == 0.0; }));
    // A header alone is accepted in both modes.
    EXPECT_EQ(read(heat_header, cptest::setup(2, 2), 1, hourly), extremes);
    EXPECT_EQ(ierr, 0);
}

TEST_F(KpcHeatFile, BadRowStopsTheReadingAndKeepsTheRowsBefore) {
    struct Case {
        std::string row;
        Lines messages;
    };
    // Margins 2, 2 on the 6 x 5 x 4 box allow flow i and j from 1 to 6 and 1 to 5, and k from 1 to
    // 4. For instance, "5 1 0" shifts to i = 7 and is refused. The shift of 2147483647 is reported
    // as 2147483649, beyond the int range.
    const Case cases[] = {
        {"1 1 4 14 1 1 1 1\n",
         data_error("Heat", "kpc_read_heat", "3 3 5", "1 1 4", "2 x 1 x 4", "2 2")}, // k = mz
        {"1 1 -1 14 1 1 1 1\n",
         data_error("Heat", "kpc_read_heat", "3 3 0", "1 1 -1", "2 x 1 x 4", "2 2")},
        {"-2 1 0 14 1 1 1 1\n",
         data_error("Heat", "kpc_read_heat", "0 3 1", "-2 1 0", "2 x 1 x 4", "2 2")},
        {"5 1 0 14 1 1 1 1\n",
         data_error("Heat", "kpc_read_heat", "7 3 1", "5 1 0", "2 x 1 x 4", "2 2")},
        {"1 4 0 14 1 1 1 1\n",
         data_error("Heat", "kpc_read_heat", "3 6 1", "1 4 0", "2 x 1 x 4", "2 2")},
        {"2147483647 1 0 14 1 1 1 1\n", data_error("Heat", "kpc_read_heat", "2147483649 3 1",
                                                   "2147483647 1 0", "2 x 1 x 4", "2 2")},
        {"1 1 0 14 1.0 x 1 1\n", read_error("Heat", "kpc_read_heat", 3,
                                            "expected a finite real number, found \"x\" "
                                            "(VclLant)")},
        {"1.5 1 0 14 1 1 1 1\n",
         read_error("Heat", "kpc_read_heat", 3, "expected an integer, found \"1.5\" (i)")},
        {"1 1 0 14 1 1 1", // cut short by the end
         read_error("Heat", "kpc_read_heat", 3,
                    "expected a real number, found the end of the file (BldLant)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A row that ends the file without a newline can't be followed by another, so the good row
        // "2 2 0", cell (4, 4, 1), is appended only after a complete row. Its absence in the
        // result shows that the reading stopped.
        const std::string after = c.row.back() == '\n' ? "2 2 0 14 1 1 1 1\n" : "";
        EXPECT_EQ(read(heat_header + "1 1 0 14 10 1 5 2\n" + c.row + after, cptest::setup(2, 2)),
                  c.messages);
        EXPECT_EQ(ierr, 1);
        // The good row read before the refused one stays summed (10 + 5).
        EXPECT_EQ(heat(3, 3, 1, 1), 15.0);
        EXPECT_EQ(heat(4, 4, 1, 1), 0.0);
    }
}

// ---------------------------------------------------------------------------------------
// SurfTemp file

class KpcSurfTempFile : public cptest::CouplingFileTest {
protected:
    // A negative `iun` stands for no file. The reader also fills `kept` with the rows it applies,
    // and uses the grid tables for the face areas of each cell.
    Lines read(const std::string& text, int iun = file_unit) {
        open_units(text);
        ut::kpc_read_surftemp(msg_unit, iun,
                              ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp,
                              cptest::one_process(b), 0, {xgrd.cview(), ygrd.cview(), zgrd.cview()},
                              tdrg.view(), swlr.view(), &kept, ierr);
        return messages();
    }

    bool all_cleared() const {
        const auto zero = [](double v) { return v == 0.0; };
        return std::ranges::all_of(tdrg.flat(), zero) && std::ranges::all_of(swlr.flat(), zero);
    }

    // Margins 1, 0 and case hour 3: file i runs from -1 to 2, the area is "2 x 3 x 5", and "1 2 4"
    // lands in (2, 2, 5).
    Box b{4, 3, 5, 2, 2, 2};
    ut::kcp_module_data::CouplingSetup kcp = cptest::setup(1, 0, 3);
    ut::Array<double, 4> tdrg{b.cells(4), -7.0};
    ut::Array<double, 4> swlr{b.cells(3), -7.0};
    // Cells of 5 x 5 x 4 m: a horizontal face of 25 m2, six faces of 130 m2; the top layer is
    // 1 m high (50 m2).
    ut::Array<double, 2> xgrd = cptest::grid_table(b.mx, 5.0);
    ut::Array<double, 2> ygrd = cptest::grid_table(b.my, 5.0);
    ut::Array<double, 2> zgrd = cptest::grid_table(b.mz, 4.0, 1.0);
    // Rows the reader applies, with their starting line and flow cell.
    ut::KeptRows kept;
    int ierr = -1;
};

TEST_F(KpcSurfTempFile, LaterRowOfTheCaseHourReplacesAnEarlierOne) {
    // The row of hour 27 spans two lines, and all seven of its values replace those of the first
    // row (the values are not summed as in Heat). The hour-4 row is ignored.
    const Lines msg = read(" i j k hour tdrg swlr\n"
                           "1 2 4 3 1 2 3 4 5 6 7\n"
                           "1 2 4 27 11 12 13 14\n 15 16 17\n" // same cell, 27 = 3 mod 24
                           "1 2 4 4 21 22 23 24 25 26 27\n"    // another hour
                           "3 3 0 3 0.5 0 0 0 0 0.25 0\n");
    EXPECT_EQ(ierr, 0);
    // Unlike the Heat and Lad readers, a successful SurfTemp read writes no summary.
    EXPECT_TRUE(msg.empty());
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(tdrg(2, 2, 5, c), 10.0 + c);
    }
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(swlr(2, 2, 5, c), 14.0 + c);
    }
    EXPECT_EQ(tdrg(4, 3, 1, 1), 0.5);
    EXPECT_EQ(swlr(4, 3, 1, 2), 0.25);
    // Zeroing the cells set by the rows leaves a field that must be zero everywhere, which checks
    // that nothing else was written.
    tdrg(2, 2, 5, 1) = tdrg(2, 2, 5, 2) = tdrg(2, 2, 5, 3) = tdrg(2, 2, 5, 4) = 0.0;
    swlr(2, 2, 5, 1) = swlr(2, 2, 5, 2) = swlr(2, 2, 5, 3) = 0.0;
    tdrg(4, 3, 1, 1) = swlr(4, 3, 1, 2) = 0.0;
    EXPECT_TRUE(all_cleared());
}

// The surface model writes its reals as E13.5: an exponent of three digits loses its letter, and a
// value too wide for the field becomes asterisks.
TEST_F(KpcSurfTempFile, ExponentWithoutLetterIsReadAndAsterisksAreRefused) {
    // Fields such as "1.23450-100" have a sign but no exponent letter. A D exponent is accepted as
    // well.
    read(" i j k hour tdrg swlr\n"
         "     1     2     4     3  1.23450-100 -2.50000+100  3.00000E+00  4.00000D-01"
         "  5.00000E+00  6.00000-003  7.00000E+000\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(tdrg(2, 2, 5, 1), 1.2345e-100);
    EXPECT_EQ(tdrg(2, 2, 5, 2), -2.5e100);
    EXPECT_EQ(tdrg(2, 2, 5, 3), 3.0);
    EXPECT_EQ(tdrg(2, 2, 5, 4), 0.4);
    EXPECT_EQ(swlr(2, 2, 5, 2), 6.0e-3);
    EXPECT_EQ(swlr(2, 2, 5, 3), 7.0);

    const struct {
        std::string row;
        std::string what;
    } rows[] = {
        {"     1     2     4     3 *************  1.0  1.0  1.0  1.0  1.0  1.0\n",
         "expected a finite real number, found \"*************\" (tdrg1)"},
        {"******     2     4     3  1.0  1.0  1.0  1.0  1.0  1.0  1.0\n",
         "expected an integer, found \"******\" (i)"},
        {"     1     2     4     3  1.0-  1.0  1.0  1.0  1.0  1.0  1.0\n",
         "expected a finite real number, found \"1.0-\" (tdrg1)"},
        {"     1     2     4     3  1.0  1.0  1.0  1.0  1.0  1.0--5  1.0\n",
         "expected a finite real number, found \"1.0--5\" (swlr2)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(read(" i j k hour tdrg swlr\n" + r.row),
                  read_error("SurfTemp", "kpc_read_surftemp", 2, r.what));
        EXPECT_EQ(ierr, 1);
    }
}

TEST_F(KpcHeatFile, ExponentWithoutLetterIsReadAndAsterisksAreRefused) {
    // The two sensible values are summed, 1e100 + 2.5e-100, and the result is compared as the same
    // double sum.
    read(heat_header + "   1    1   0    14   1.0000+100   0.0000E+00   2.5000-100   0.0000E+00\n",
         cptest::setup(2, 2));
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(heat(3, 3, 1, 1), 1.0e100 + 2.5e-100);
    // A field of asterisks is refused with a read error, which names the first column it stops at.
    EXPECT_EQ(read(heat_header + "   1    1   0    14 *************   0.0   0.0   0.0\n",
                   cptest::setup(2, 2)),
              read_error("Heat", "kpc_read_heat", 2,
                         "expected a finite real number, found \"*************\" (VclSens)"));
    EXPECT_EQ(ierr, 1);
}

TEST_F(KpcSurfTempFile, NegativeUnitClearsAndReadsNothing) {
    // The unit -1 reads nothing, even though the text holds a row, but the fields are still
    // cleared.
    EXPECT_TRUE(read("header\n1 1 0 3 1 1 1 1 1 1 1\n", -1).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(all_cleared());
}

TEST_F(KpcSurfTempFile, FileWithoutRowsClearsSilently) {
    for (const char* text : {"", "header\n"}) {
        SCOPED_TRACE(text);
        tdrg.fill(-7.0);
        swlr.fill(-7.0);
        // An empty file and a header alone both clear the fields and write no messages.
        EXPECT_TRUE(read(text).empty());
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(all_cleared());
    }
}

TEST_F(KpcSurfTempFile, BadRowIsReported) {
    struct Case {
        const char* row;
        Lines messages;
    };
    const Case cases[] = {
        {"-1 1 0 3 1 1 1 1 1 1 1\n",
         data_error("SurfTemp", "kpc_read_surftemp", "0 1 1", "-1 1 0", "2 x 3 x 5", "1 0")},
        {"1 1 5 3 1 1 1 1 1 1 1\n",
         data_error("SurfTemp", "kpc_read_surftemp", "2 1 6", "1 1 5", "2 x 3 x 5", "1 0")},
        {"1 1 0 3 1 1 1 1 1 1 .x\n",
         read_error("SurfTemp", "kpc_read_surftemp", 3,
                    "expected a finite real number, found \".x\" (swlr3)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(read(std::string("header\n1 1 0 3 1 1 1 1 1 1 1\n") + c.row), c.messages);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(tdrg(2, 1, 1, 1), 1.0);
    }
}

// Values that the SurfTemp file may not hold are refused, naming the file, the line, the cell
// and the value: negative coefficients and areas, areas beyond the faces of their cell (with a
// margin of 1e-4 for the file's six digits), and negative hours, of the case hour or not. The
// cells are 5 x 5 x 4 m (the top layer 1 m high): 25 m2 horizontal, 130 m2 (top: 70 m2) in all.
TEST_F(KpcSurfTempFile, ValuesOutsideTheirRangeAreRefused) {
    // A null item means the row is accepted, with no messages.
    struct Case {
        std::string row;
        const char* item; // nullptr: taken
        const char* rule;
    };
    // Horizontal face 5 x 5 = 25 m2 and six faces 2 (25 + 20 + 20) = 130 m2. In the top layer, 1 m
    // high, the faces are 2 (25 + 5 + 5) = 70 m2. 25.0024 passes while 25.01 is refused, so the
    // margin grows with the area, for example 25 x 1.0001 = 25.0025. Only swlr3 is limited to the
    // horizontal face.
    const Case cases[] = {
        {"1 2 0 3 2.5 750 0.01 0.3 10 25 0", nullptr, ""},
        {"1 2 0 3 0 -750 0 -0.3 0 0 0", nullptr, ""},        // tdrg2 and tdrg4 may take any sign
        {"1 2 0 3 0 0 0 0 20 25.0024 25.0024", nullptr, ""}, // within the margin
        {"1 2 0 3 0 0 0 0 79.99 25 25", nullptr, ""},
        {"1 2 0 3 -2.5 750 0.01 0.3 10 25 0", "tdrg1 = -2.5",
         "heat transfer coefficient times area < 0"},
        {"1 2 0 3 2.5 750 -0.01 0.3 10 25 0", "tdrg3 = -0.01",
         "vapour transfer coefficient times area < 0"},
        {"1 2 0 3 0 0 0 0 -2 0 0", "swlr1 = -2.0", "area < 0"},
        {"1 2 0 3 0 0 0 0 0 -1e-30 0", "swlr2 = -1.0E-30", "area < 0"},
        {"1 2 0 3 0 0 0 0 0 0 -3", "swlr3 = -3.0", "area < 0"},
        {"1 2 0 3 0 0 0 0 0 0 25.01", "swlr3 = 25.01",
         "roof area larger than the horizontal face of the cell, dx dy = 25.0"},
        {"1 2 0 3 0 0 0 0 0 0 1e308", "swlr3 = 1.0E+308",
         "roof area larger than the horizontal face of the cell, dx dy = 25.0"},
        {"1 2 0 3 0 0 0 0 1e20 0 0", "swlr1+swlr2+swlr3 = 1.0E+20",
         "area larger than the six faces of the cell, 2 (dx dy + dy dz + dz dx) = 130.0"},
        {"1 2 0 3 0 0 0 0 80 30 21", "swlr1+swlr2+swlr3 = 131.0",
         "area larger than the six faces of the cell, 2 (dx dy + dy dz + dz dx) = 130.0"},
        {"1 2 4 3 0 0 0 0 40 30 1", "swlr1+swlr2+swlr3 = 71.0",
         "area larger than the six faces of the cell, 2 (dx dy + dy dz + dz dx) = 70.0"},
        {"1 2 0 -21 0 0 0 0 0 1 0", "hour = -21", "hour < 0 : the rows' hours count from 0"},
        {"1 2 0 -1 0 0 0 0 0 1 0", "hour = -1", "hour < 0 : the rows' hours count from 0"},
    };
    const std::string path = "coupling.txt"; // messages() shortens the path to its name
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const Lines msg = read("header\n1 1 1 3 1 1 1 1 1 1 1\n" + c.row + "\n");
        if (c.item == nullptr) {
            EXPECT_TRUE(msg.empty());
            EXPECT_EQ(ierr, 0);
            continue;
        }
        // Character 4 of the row is its file k, either 0 or 4, which shifts to flow k 1 or 5.
        const std::string k = c.row[4] == '4' ? "5" : "1";
        EXPECT_EQ(
            msg, value_error("SurfTemp", "kpc_read_surftemp", path, 3, "2 2 " + k, c.item, c.rule));
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(tdrg(2, 1, 2, 1), 1.0); // the row before stays
        // The refused row is not stored: its cell keeps the cleared 0.
        EXPECT_EQ(swlr(2, 2, std::stoi(k), 1), 0.0);
    }
}

// The reader lists the rows it applies with the line each starts on and its flow cell.
TEST_F(KpcSurfTempFile, KeptRowsAreListedWithTheirLines) {
    read("header\n1 1 1 3 1 1 1 1 1 1 1\n2 1 0 4 1 1 1 1 1 1 1\n\n1 2\n 0 27 1 1 1 1 1 1 1\n");
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ((std::array<long, 4>{kept[0].line, kept[0].i, kept[0].j, kept[0].k}),
              (std::array<long, 4>{2, 2, 1, 2}));
    EXPECT_EQ((std::array<long, 4>{kept[1].line, kept[1].i, kept[1].j, kept[1].k}),
              (std::array<long, 4>{5, 2, 2, 1}));
}

TEST_F(KpcHeatFile, NegativeHoursAndSourcesBeyondTheRealsAreRefused) {
    struct Case {
        std::string rows;
        int lunstdy;
        Lines messages;
    };
    const std::string path = "coupling.txt";
    // The row "2 1 0" lands in (4, 3, 1). The refused item shows the value of the row, while the
    // check is on the cell's total.
    const Case cases[] = {
        {"1 1 0 -10 1 1 1 1\n", 0,
         value_error("Heat", "kpc_read_heat", path, 3, "3 3 1", "hour = -10",
                     "hour < 0 : the rows' hours count from 0")},
        {"1 1 0 -24 1 1 1 1\n", 0, // -24 would match hour 0 with the remainder's sign kept
         value_error("Heat", "kpc_read_heat", path, 3, "3 3 1", "hour = -24",
                     "hour < 0 : the rows' hours count from 0")},
        {"1 1 0 -5 1 1 1 1\n", 1, // the hourly mode takes every hour, but not a negative one
         value_error("Heat", "kpc_read_heat", path, 3, "3 3 1", "hour = -5",
                     "hour < 0 : the rows' hours count from 0")},
        {"2 1 0 14 1e308 0 1e308 0\n", 0,
         value_error("Heat", "kpc_read_heat", path, 3, "4 3 1", "VclSens+BldSens = Infinity",
                     "sensible heat of the cell not finite")},
        {"2 1 0 14 1e308 0 0 0\n2 1 0 38 0 0 1e308 0\n", 0,
         value_error("Heat", "kpc_read_heat", path, 4, "4 3 1", "VclSens+BldSens = 1.0E+308",
                     "sensible heat of the cell not finite")},
        {"2 1 0 14 0 -1e308 0 -1e308\n", 0,
         value_error("Heat", "kpc_read_heat", path, 3, "4 3 1", "VclLant+BldLant = -Infinity",
                     "latent heat of the cell not finite")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(
            read(heat_header + "1 1 0 14 10 1 5 2\n" + c.rows, cptest::setup(2, 2), c.lunstdy),
            c.messages);
        EXPECT_EQ(ierr, 1);
        // The first good row, in (3, 3, 1), stays.
        EXPECT_EQ(heat(3, 3, 1, 1), 15.0);
    }
}

// ---------------------------------------------------------------------------------------
// Lad file

class KpcLadFile : public cptest::CouplingFileTest {
protected:
    // A negative `iun` means no file, as in SurfTemp.
    Lines read(const std::string& text, int iun = file_unit) {
        open_units(text);
        ut::kpc_read_lad(msg_unit, iun, ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz},
                         kcp, cptest::one_process(b), adrg.view(), ierr);
        return messages();
    }

    bool all_cleared() const {
        return std::ranges::all_of(adrg.flat(), [](double v) { return v == 0.0; });
    }

    // Margins 0, 1: file j runs from -1 to 1, the area is "4 x 1 x 5", and "1 0 0" lands in (1, 1,
    // 1).
    Box b{4, 3, 5, 2, 2, 2};
    ut::kcp_module_data::CouplingSetup kcp = cptest::setup(0, 1);
    ut::Array<double, 3> adrg{b.cells(), -7.0};
    int ierr = -1;
};

TEST_F(KpcLadFile, RowsSetTheDensityOfTheirCells) {
    // A later row for the same cell replaces the density, 0.25 then 0.5.
    const Lines msg = read(" i j k lad\n"
                           "1 0 0 0.5\n"
                           "4 2 4 0.25\n"
                           "4 2 4 0.5\n" // replaces the row before
                           "2 1 1 0.5\n");
    EXPECT_EQ(ierr, 0);
    // The value shown matches the largest stored density: 0.5 here, and 0.0 for a header alone.
    EXPECT_EQ(msg, Lines{" %%% read LAD file :  0.5"});
    EXPECT_EQ(adrg(1, 1, 1), 0.5);
    EXPECT_EQ(adrg(4, 3, 5), 0.5);
    EXPECT_EQ(adrg(2, 2, 2), 0.5);
    adrg(1, 1, 1) = adrg(4, 3, 5) = adrg(2, 2, 2) = 0.0;
    EXPECT_TRUE(all_cleared());
}

TEST_F(KpcLadFile, FileWithoutRows) {
    struct Case {
        const char* text;
        int iun;
        Lines messages;
    };
    const Case cases[] = {
        {"", file_unit, {}},
        {"header\n", file_unit, {" %%% read LAD file :  0.0"}},
        {"header\n1 1 0 0.5\n", -1, {}}, // no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        adrg.fill(-7.0);
        EXPECT_EQ(read(c.text, c.iun), c.messages);
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(all_cleared());
    }
}

TEST_F(KpcLadFile, BadRowIsReported) {
    struct Case {
        const char* row;
        Lines messages;
    };
    const Case cases[] = {
        {"1 3 0 0.5\n", data_error("Lad", "kpc_read_lad", "1 4 1", "1 3 0", "4 x 1 x 5", "0 1")},
        {"0 1 0 0.5\n", data_error("Lad", "kpc_read_lad", "0 2 1", "0 1 0", "4 x 1 x 5", "0 1")},
        {"1 1 0 'x'\n",
         read_error("Lad", "kpc_read_lad", 3, "expected a finite real number, found \"x\" (lad)")},
        {"1 1 0 nan\n", read_error("Lad", "kpc_read_lad", 3,
                                   "expected a finite real number, found \"nan\" (lad)")},
        {"1 1\n 0 0.5e400\n", read_error("Lad", "kpc_read_lad", 4,
                                         "expected a finite real number, found \"0.5e400\" (lad)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(read(std::string("header\n1 1 0 0.75\n") + c.row), c.messages);
        EXPECT_EQ(ierr, 1);
        // The good row "1 1 0" (cell (1, 2, 1)) read before the refused one stays.
        EXPECT_EQ(adrg(1, 2, 1), 0.75);
    }
}

TEST_F(KpcLadFile, NegativeDensityIsRefused) {
    struct Case {
        const char* row;
        Lines messages;
        double stored;
    };
    const std::string path = "coupling.txt"; // messages() shortens the path to its name
    // Zero is an accepted density. The summary shows 0.75, the largest of the two stored rows.
    const Case cases[] = {
        {"1 1 1 0.5\n", {" %%% read LAD file :  0.75"}, 0.5},
        {"1 1 1 0\n", {" %%% read LAD file :  0.75"}, 0.0},
        {"1 1 1 -5\n",
         value_error("Lad", "kpc_read_lad", path, 3, "1 2 2", "lad = -5.0",
                     "leaf-area density < 0"),
         -7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        adrg.fill(-7.0);
        adrg(1, 2, 2) = -7.0;
        EXPECT_EQ(read(std::string("header\n1 1 0 0.75\n") + c.row), c.messages);
        // A negative `stored` marks the refused case, which ends with ierr 1.
        EXPECT_EQ(ierr, c.stored < 0.0 ? 1 : 0);
        EXPECT_EQ(adrg(1, 2, 1), 0.75);
        // A refused row is not stored: its cell keeps the cleared value.
        EXPECT_EQ(adrg(1, 2, 2), c.stored < 0.0 ? 0.0 : c.stored);
    }
}

// ---------------------------------------------------------------------------------------
// Porous file

// A Porous row: cell, open volume fraction, open area fractions of the lower and upper x, y
// and z faces.
std::string porous_row(int i, int j, int k, double vol,
                       const std::array<double, 6>& faces = {1, 1, 1, 1, 1, 1}) {
    // std::to_string writes six decimals, so the file holds values such as "0.500000".
    std::string s = std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + " " +
                    std::to_string(vol);
    for (double f : faces) {
        s += " " + std::to_string(f);
    }
    return s + "\n";
}

const std::string porous_header = " i j k vol xlo xhi ylo yhi zlo zhi\n";

class KpcPorousFile : public cptest::CouplingFileTest {
protected:
    // The outputs are the open volume fraction gmc, the face fractions gmx, gmy and gmz, and km.
    // km holds two levels per column, the first open cell and the last listed cell. gmx(i, j, k)
    // is the face between cells i and i + 1, so a cell's lower x face is gmx(i - 1, j, k).
    Lines read(const std::string& text) {
        open_units(text);
        ut::kpc_read_porous(msg_unit, file_unit,
                            ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, kcp,
                            cptest::one_process(b), gmc.view(), gmx.view(), gmy.view(), gmz.view(),
                            km.view(), ierr);
        return messages();
    }

    // Rows with vol 1 at file level k for every column of the box except (skip_i, skip_j).
    std::string every_column(int k, int skip_i = 0, int skip_j = 0) const {
        std::string s;
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                if (i != skip_i || j != skip_j) {
                    // The file level k lands in flow level k + 1.
                    s += porous_row(i - kcp.nxf, j - kcp.nyf, k, 1.0);
                }
            }
        }
        return s;
    }

    void resize(const Box& box) {
        b = box;
        // Re-filling with -7 gives each read a fresh start, and lets a test switch to another box.
        for (auto* f : {&gmc, &gmx, &gmy, &gmz}) {
            f->resize(b.cells(), -7.0);
        }
        km.resize(b.columns(), -7);
    }

    bool everything_open() const {
        const auto one = [](double v) { return v == 1.0; };
        return std::ranges::all_of(gmc.flat(), one) && std::ranges::all_of(gmx.flat(), one) &&
               std::ranges::all_of(gmy.flat(), one) && std::ranges::all_of(gmz.flat(), one);
    }

    // No margins, so file (i, j, k) is flow (i, j, k + 1), and the area is the whole 4 x 3 x 5
    // block.
    Box b{4, 3, 5, 2, 2, 2};
    ut::kcp_module_data::CouplingSetup kcp = cptest::setup(0, 0);
    ut::Array<double, 3> gmc{b.cells(), -7.0}, gmx{b.cells(), -7.0}, gmy{b.cells(), -7.0},
        gmz{b.cells(), -7.0};
    ut::Array<int, 3> km{b.columns(), -7};
    int ierr = -1;
};

TEST_F(KpcPorousFile, CellsBelowTheLowestListedCellAreClosed) {
    std::string text = porous_header;
    for (int j = 1; j <= b.my; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            for (int k : {2, 3}) {
                // File levels 2 and 3 land in flow levels 3 and 4, with nothing listed below them.
                text += porous_row(i, j, k, 0.8, {0.6, 0.6, 0.6, 0.6, 0.6, 0.6});
            }
        }
    }
    EXPECT_TRUE(read(text).empty());
    ASSERT_EQ(ierr, 0);
    for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
        for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const bool interior = i >= 1 && i <= b.mx && j >= 1 && j <= b.my;
            // For an interior column km holds 3, the first open level, and 4, the last listed
            // level. Ghost columns get mz + 1 = 6 and 0.
            EXPECT_EQ(km(i, j, 1), interior ? 3 : b.mz + 1);
            EXPECT_EQ(km(i, j, 2), interior ? 4 : 0);
            if (!interior) {
                continue;
            }
            for (int k = 1; k <= 2; ++k) {
                // The cells below the lowest listed cell are closed with all their faces, and so
                // is the face below the first cell.
                EXPECT_EQ(gmc(i, j, k), 0.0);
                EXPECT_EQ(gmx(i - 1, j, k), 0.0);
                EXPECT_EQ(gmx(i, j, k), 0.0);
                EXPECT_EQ(gmy(i, j - 1, k), 0.0);
                EXPECT_EQ(gmy(i, j, k), 0.0);
                EXPECT_EQ(gmz(i, j, k - 1), 0.0);
            }
            // The row gives zlo 0.6, but the closed cell below has 0 there, and the shared face
            // takes the smaller of the two.
            EXPECT_EQ(gmz(i, j, 2), 0.0); // lower face of the first open cell: closed
            for (int k = 3; k <= 4; ++k) {
                EXPECT_EQ(gmc(i, j, k), 0.8);
                EXPECT_EQ(gmx(i, j, k), 0.6);
                EXPECT_EQ(gmy(i, j, k), 0.6);
                EXPECT_EQ(gmz(i, j, k), 0.6);
            }
            EXPECT_EQ(gmc(i, j, 5), 1.0); // unlisted: fully open
            EXPECT_EQ(gmx(i, j, 5), 1.0);
            EXPECT_EQ(gmz(i, j, 5), 1.0);
        }
    }
    // Ghost cells end fully open, with gmc 1.
    EXPECT_EQ(gmc(0, 1, 3), 1.0); // ghost cells end open
    EXPECT_EQ(gmc(1, 1, 7), 1.0);
}

TEST_F(KpcPorousFile, CommonFaceTakesTheSmallerValue) {
    std::string text = porous_header + every_column(0);
    // File (1, 1, 1) gives xhi 0.6 and its neighbour (2, 1, 1) gives xlo 0.3, so the flow face
    // gmx(1, 1, 2) gets 0.3. The y pair at level 2 and the z pair in column (3, 2) work the same
    // way.
    text += porous_row(1, 1, 1, 1.0, {1, 0.6, 1, 1, 1, 1}) +
            porous_row(2, 1, 1, 1.0, {0.3, 1, 1, 1, 1, 1});
    text += porous_row(1, 1, 2, 1.0, {1, 1, 1, 0.3, 1, 1}) +
            porous_row(1, 2, 2, 1.0, {1, 1, 0.6, 1, 1, 1});
    text += porous_row(3, 2, 1, 1.0, {1, 1, 1, 1, 1, 0.6}) +
            porous_row(3, 2, 2, 1.0, {1, 1, 1, 1, 0.3, 1});
    // A face on the block's edge has no second cell, so its listed 0.45 stays.
    text += porous_row(4, 3, 3, 1.0, {1, 0.45, 1, 1, 1, 1}); // upper x face of the block
    read(text);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(gmx(1, 1, 2), 0.3);
    EXPECT_EQ(gmy(1, 1, 3), 0.3);
    EXPECT_EQ(gmz(3, 2, 2), 0.3);
    EXPECT_EQ(gmx(4, 3, 4), 0.45);
    // Row (2, 1, 1) gives xhi 1, and its neighbour (3, 1, 2) is unlisted and thus open, so the
    // face stays 1.0.
    EXPECT_EQ(gmx(2, 1, 2), 1.0);
    // Column (1, 1) is listed at file levels 0, 1 and 2, so its last listed flow level is 3.
    EXPECT_EQ(km(1, 1, 2), 3);
}

TEST_F(KpcPorousFile, ListedValuesAndTheGroundLevel) {
    std::string text = porous_header;
    for (int j = 1; j <= b.my; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            if (i <= 3 && j == 1) {
                continue;
            }
            text += porous_row(i, j, 0, 1.0);
        }
    }
    // A partly open lowest cell (vol 0.5) still counts as the ground level: km is 1 and 1.
    text += porous_row(1, 1, 0, 0.5);
    // No open volume in the lowest listed cell: the ground level moves up to the first open
    // cell, while the cell keeps its listed values.
    text += porous_row(2, 1, 0, 0.0, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}) + porous_row(2, 1, 1, 0.4);
    text += porous_row(3, 1, 0, 1.0);
    read(text);
    ASSERT_EQ(ierr, 0);

    EXPECT_EQ(gmc(1, 1, 1), 0.5);
    EXPECT_EQ(gmc(1, 1, 4), 1.0);
    EXPECT_EQ(km(1, 1, 1), 1);
    EXPECT_EQ(km(1, 1, 2), 1);

    EXPECT_EQ(gmc(2, 1, 1), 0.0);
    EXPECT_EQ(gmx(2, 1, 1), 0.5);
    // gmz(2, 1, 0), the face below the column's first cell, keeps the listed zlo 0.5.
    EXPECT_EQ(gmz(2, 1, 0), 0.5);
    EXPECT_EQ(gmc(2, 1, 2), 0.4);
    // The first open cell is level 2 (vol 0.4), so both km values are 2.
    EXPECT_EQ(km(2, 1, 1), 2);
    EXPECT_EQ(km(2, 1, 2), 2);

    EXPECT_EQ(gmc(3, 1, 1), 1.0);
    EXPECT_EQ(km(3, 1, 1), 1);
    EXPECT_EQ(km(4, 3, 1), 1);
}

TEST_F(KpcPorousFile, MarginColumnsKeepTheirListedLevels) {
    // With nxf 1, file i 0 is flow column 1 in the margin, and file i 3 would be the margin column
    // 4.
    kcp = cptest::setup(1, 0); // area columns i = 2..3
    std::string text = porous_header;
    for (int j = 1; j <= b.my; ++j) {
        text += porous_row(1, j, 0, 1.0) + porous_row(2, j, 0, 1.0); // flow i = 2, 3
        text += porous_row(0, j, 2, 0.7);                            // margin i = 1
    }
    read(text);
    ASSERT_EQ(ierr, 0);
    for (int j = 1; j <= b.my; ++j) {
        // The margin column listed only at file level 2 starts at flow level 3, and its lower
        // cells are closed.
        EXPECT_EQ(km(1, j, 1), 3);
        EXPECT_EQ(km(1, j, 2), 3);
        EXPECT_EQ(gmc(1, j, 2), 0.0);
        EXPECT_EQ(gmc(1, j, 3), 0.7);
        // A margin column without rows gets mz + 1 and 0, like the ghost columns, and stays open.
        // In the coupling area such a column stops the run instead (see the death test).
        EXPECT_EQ(km(4, j, 1), b.mz + 1); // a margin column without rows
        EXPECT_EQ(km(4, j, 2), 0);
        EXPECT_EQ(gmc(4, j, 1), 1.0);
        EXPECT_EQ(km(2, j, 1), 1);
    }
}

TEST_F(KpcPorousFile, FileWithoutRowsLeavesEverythingOpen) {
    // Blank lines after the header count as no rows.
    for (const char* text : {"", " i j k vol xlo xhi ylo yhi zlo zhi\n", "header\n\n \n"}) {
        SCOPED_TRACE(text);
        resize(b);
        EXPECT_TRUE(read(text).empty());
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(everything_open());
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                // Without any rows, every column, ghosts included, gets km 1 and 0. With rows, the
                // ghost columns get mz + 1 and 0 instead.
                ASSERT_EQ(km(i, j, 1), 1);
                ASSERT_EQ(km(i, j, 2), 0);
            }
        }
    }
}

TEST_F(KpcPorousFile, BadRowIsReportedAndNoCellKeepsTheUnlistedMark) {
    struct Case {
        std::string row;
        Lines messages;
    };
    // The file row (5, 1, 0) is past mx = 4, and (1, 1, 5) shifts to k = 6 > mz. A row cut at the
    // end of the file names the first missing column, ylo.
    const Case cases[] = {
        {porous_row(5, 1, 0, 1.0),
         data_error("Porous", "kpc_read_porous", "5 1 1", "5 1 0", "4 x 3 x 5", "0 0")},
        {porous_row(1, 1, 5, 1.0),
         data_error("Porous", "kpc_read_porous", "1 1 6", "1 1 5", "4 x 3 x 5", "0 0")},
        {"1 1 0 1.0 1 1 1 1 1 x\n", read_error("Porous", "kpc_read_porous", 3,
                                               "expected a finite real number, found \"x\" (zhi)")},
        {"1 1 0 nan 1 1 1 1 1 1\n",
         read_error("Porous", "kpc_read_porous", 3,
                    "expected a finite real number, found \"nan\" (vol)")},
        {"1 1 0 1.0 1 1", read_error("Porous", "kpc_read_porous", 3,
                                     "expected a real number, found the end of the file (ylo)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(read(porous_header + porous_row(2, 2, 0, 0.5) + c.row), c.messages);
        EXPECT_EQ(ierr, 1);
        // The row before the refused one, (2, 2, 0) in flow cell (2, 2, 1), stays.
        EXPECT_EQ(gmc(2, 2, 1), 0.5);
        // Every cell holds the stored 0.5 or the open 1.0: the -7 fill is gone, and no cell was
        // closed.
        EXPECT_TRUE(std::ranges::all_of(gmc.flat(), [](double v) { return v == 1.0 || v == 0.5; }));
    }
}

// The volume and face fractions of a row are open fractions: a value outside 0..1 is refused,
// naming the file, the line, the cell and the value, and the row is not stored.
TEST_F(KpcPorousFile, FractionOutsideZeroToOneIsRefused) {
    struct Case {
        double value;
        int item; // 0 vol, 1..6 xlo, xhi, ylo, yhi, zlo, zhi
        const char* shown;
    };
    // Zero is accepted, as a volume and as a face fraction.
    const Case cases[] = {
        {0.5, 0, ""}, {0.0, 0, ""}, {-5.0, 0, "vol = -5.0"}, {2.5, 0, "vol = 2.5"},
        {0.5, 4, ""}, {0.0, 6, ""}, {-5.0, 2, "xhi = -5.0"}, {1.5, 6, "zhi = 1.5"}};
    const std::string path = "coupling.txt"; // messages() shortens the path to its name
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " as item " + std::to_string(c.item));
        resize(b);
        std::array<double, 7> v{1, 1, 1, 1, 1, 1, 1};
        v[static_cast<std::size_t>(c.item)] = c.value;
        const std::string row = porous_row(2, 2, 1, v[0], {v[1], v[2], v[3], v[4], v[5], v[6]});
        // Line 1 the header, then the rows of every column at file level 0, then the row.
        const Lines msg = read(porous_header + every_column(0) + row);
        if (*c.shown == '\0') {
            EXPECT_TRUE(msg.empty());
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(gmc(2, 2, 2), v[0]);
            continue;
        }
        const int line = 2 + b.mx * b.my;
        EXPECT_EQ(msg, value_error("Porous", "kpc_read_porous", path, line, "2 2 2", c.shown,
                                   "open fraction < 0 or > 1"));
        EXPECT_EQ(ierr, 1);
        // The refused row leaves its cell at 1.0, the value of an unlisted cell above the ground.
        EXPECT_EQ(gmc(2, 2, 2), 1.0);
    }
}

TEST_F(KpcPorousFile, DirectionOfOneCellHasNoFaceBelowTheFirstCell) {
    // Boxes one cell wide in y (with no y ghosts) or in x (with no x ghosts).
    for (const Box& box : {Box{4, 1, 5, 2, 0, 2}, Box{1, 3, 5, 0, 2, 2}}) {
        SCOPED_TRACE(std::to_string(box.mx) + "x" + std::to_string(box.my));
        resize(box);
        std::string text = porous_header;
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                text += porous_row(i, j, 1, 0.9, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
            }
        }
        read(text);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(gmc(1, 1, 1), 0.0);
        EXPECT_EQ(gmx(1, 1, 1), 0.0);
        EXPECT_EQ(gmy(1, 1, 1), 0.0);
        EXPECT_EQ(gmc(1, 1, 2), 0.9);
        // With three cells in y, the upper face of (1, 1, 2) is shared with the next cell's ylo
        // 0.3, and the smaller value wins. With one cell in y, no neighbour exists and the listed
        // yhi 0.4 stays. The x faces follow the same rule with 0.1 and 0.2.
        EXPECT_EQ(gmy(1, 1, 2), b.my == 1 ? 0.4 : 0.3);
        EXPECT_EQ(gmx(1, 1, 2), b.mx == 1 ? 0.2 : 0.1);
        // The file level 1 rows land at flow level 2, and the closed cell below leaves the first
        // open level at 2.
        EXPECT_EQ(km(1, 1, 1), 2);
    }
}

using KpcPorousFileDeathTest = KpcPorousFile;

TEST_F(KpcPorousFileDeathTest, InconsistentColumnsStopTheRun) {
    struct Case {
        std::string name;
        int nxf;
        std::string rows;
        int status;
        std::string output;
    };
    // Every column except (2, 2) is listed at file level 0. Column (2, 2) is listed at levels 0 to
    // 3, all closed, so it has no open cell below the top level 5.
    std::string kmd_rows = every_column(0, 2, 2);
    for (int k = 0; k <= 3; ++k) {
        kmd_rows += porous_row(2, 2, k, 0.0);
    }
    // The rows are built while kcp is still setup(0, 0), so file and flow columns coincide. The
    // outputs give the column followed by its km values (mz + 1 = 6 and 0 for the unlisted column
    // (4, 3)), or the column with the top level. The last case, margins 2 on mx 4, leaves 4 - 2 x
    // 2 = 0 area columns. There the parentheses are escaped for the regular expression.
    const Case cases[] = {
        {"area column without rows", 0, every_column(0, 4, 3), 231, " km-1-= 4 3 6 0\n"},
        {"no open cell below the top", 0, kmd_rows, 231, " kmd= 2 2 5\n"},
        {"ground above the listed cells", 0, every_column(0, 3, 1) + porous_row(3, 1, 0, 0.0), 231,
         " km-2-= 3 1 2 1\n"},
        {"empty coupling area", 2, porous_row(1, 1, 0, 1.0), 1,
         " ### program error -1- \\(kpc_read_porous\\)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own margins before the read that is expected to exit.
        kcp = cptest::setup(c.nxf, 0);
        // The statement runs in a child process, and EXPECT_EXIT matches its standard error. The
        // dup2 copies standard error over standard output, so the lines the reader prints are
        // matched too, ending in "STOP 999" for status 231.
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                read(porous_header + c.rows);
            },
            ::testing::ExitedWithCode(c.status),
            "^" + c.output + (c.status == 231 ? "STOP 999" : ""));
    }
}

} // namespace
