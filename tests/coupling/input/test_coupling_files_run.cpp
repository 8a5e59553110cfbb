// The flow run on the sample `box` with one broken coupling input per case: each refusal ends
// the run abnormally (status 231) with a line that names the file, the line and the value, the
// reader's report and the failure chain, and leaves no output of a normal end.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct Broken {
    const char* what;
    const char* file;
    std::string text;  // the whole file
    std::string where; // the first line of the report
    Lines block;       // the lines after it, up to the failure chain of the flow run
};

const Lines mkofrac_chain{" (k3d_module_fv)   (mkofrac)", " (k3d_main01)", " (k3d_main00)",
                          " ### abnormaly terminated"};

// Runs `box` with the file replaced and checks the abnormal end.
void expect_refused(const Broken& k, const Lines& chain = mkofrac_chain) {
    SCOPED_TRACE(k.what);
    uttest::CaseDir c;
    uttest::write_file(c / k.file, k.text);
    const auto r = c.run();
    EXPECT_EQ(r.status, 231) << r.err;
    EXPECT_NE(r.out.find(" ### abnormaly terminated\n"), std::string::npos) << r.out;
    const Lines log = uttest::read_lines(c / "log");
    Lines expected{k.where};
    expected.insert(expected.end(), k.block.begin(), k.block.end());
    expected.insert(expected.end(), chain.begin(), chain.end());
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    // Nothing of a normal end: no result, flux, restart or history output, no last ProgressLog
    // line.
    for (const char* out : {"out1.txt", "flux.txt", "restart.out", "history.out", "progress.log"}) {
        EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
    }
}

const std::string surftemp_header = " i j k hour tdrg1 tdrg2 tdrg3 tdrg4 swlr1 swlr2 swlr3\n";

Lines surftemp_value(int line, const std::string& ijk, const std::string& item,
                     const std::string& rule) {
    return {" file = surftemp.txt, line = " + std::to_string(line), " i,j,k= " + ijk, " " + item,
            " " + rule, " (kpc_read_surftemp)"};
}

// The cells of `box` are 2 x 2 m, the lowest layer 1 m high: a horizontal face of 4 m2, six
// faces of 16 m2.
TEST(CouplingFilesRun, SurfTempRowsThatCannotBeUsedAreRefused) {
    const std::string data = " ### error : data error in SurfTemp file";
    const Broken cases[] = {
        {"an area of 1e20", "surftemp.txt",
         surftemp_header + "4 1 0 14 1.0 300.0 0.0 0.0 1e20 0.0 0.0\n", data,
         surftemp_value(2, "4 1 1", "swlr1+swlr2+swlr3 = 1.0E+20",
                        "area larger than the six faces of the cell, 2 (dx dy + dy dz + dz dx) = "
                        "16.0")},
        {"a roof area of 1e308", "surftemp.txt",
         surftemp_header + "4 1 0 14 1.0 300.0 0.0 0.0 0.0 0.0 1e308\n", data,
         surftemp_value(2, "4 1 1", "swlr3 = 1.0E+308",
                        "roof area larger than the horizontal face of the cell, dx dy = 4.0")},
        {"a negative heat transfer coefficient", "surftemp.txt",
         surftemp_header + "4 1 0 14 1.0 300.0 0.0 0.0 0.0 4.0 0.0\n"
                           "1 1 0 14 -50.0 -15000.0 0.0 0.0 0.0 4.0 0.0\n",
         data,
         surftemp_value(3, "1 1 1", "tdrg1 = -50.0", "heat transfer coefficient times area < 0")},
        {"a negative hour", "surftemp.txt",
         surftemp_header + "4 1 0 -10 1.0 300.0 0.0 0.0 0.0 4.0 0.0\n", data,
         surftemp_value(2, "4 1 1", "hour = -10", "hour < 0 : the rows' hours count from 0")},
        {"a value that is not a number",
         "surftemp.txt",
         surftemp_header + "4 1 0 14 1.0 300.0 0.0 0.0 0.0 NaN 0.0\n",
         " file \"surftemp.txt\" line 2: expected a finite real number, found \"NaN\" (swlr2)",
         {" ### error : read error in SurfTemp file", " (kpc_read_surftemp)"}},
    };
    for (const Broken& k : cases) {
        expect_refused(k);
    }
}

const std::string heat_header = " i j k hour VclSens VclLant BldSens BldLant\n";

TEST(CouplingFilesRun, HeatRowsThatCannotBeUsedAreRefused) {
    const Broken cases[] = {
        {"a negative hour",
         "heat.txt",
         heat_header + "1 1 0 14 100.0 0.0 0.0 0.0\n"
                       "2 2 0 -10 50.0 10.0 0.0 0.0\n",
         " ### error : data error in Heat file",
         {" file = heat.txt, line = 3", " i,j,k= 2 2 1", " hour = -10",
          " hour < 0 : the rows' hours count from 0", " (kpc_read_heat)"}},
        {"sources whose sum is beyond the reals",
         "heat.txt",
         heat_header + "1 1 0 14 1e308 0.0 1e308 0.0\n",
         " ### error : data error in Heat file",
         {" file = heat.txt, line = 2", " i,j,k= 1 1 1", " VclSens+BldSens = Infinity",
          " sensible heat of the cell not finite", " (kpc_read_heat)"}},
        {"a value that is not a number",
         "heat.txt",
         heat_header + "1 1 0 14 100.0 inf 0.0 0.0\n",
         " file \"heat.txt\" line 2: expected a finite real number, found \"inf\" (VclLant)",
         {" ### error : read error in Heat file", " (kpc_read_heat)"}},
        {"a row cut by the end of the file",
         "heat.txt",
         heat_header + "1 1 0 14 100.0 0.0\n",
         " file \"heat.txt\" line 2: expected a real number, found the end of the file (BldSens)",
         {" ### error : read error in Heat file", " (kpc_read_heat)"}},
    };
    for (const Broken& k : cases) {
        expect_refused(k);
    }
}

TEST(CouplingFilesRun, LadAndPorousRowsThatCannotBeReadAreRefused) {
    const Broken cases[] = {
        {"a leaf-area density that is not a number",
         "lad.txt",
         " i j k lad\n1 1 0 nan\n",
         " file \"lad.txt\" line 2: expected a finite real number, found \"nan\" (lad)",
         {" ### error : read error in Lad file", " (kpc_read_lad)"}},
        {"a cell that is not an integer",
         "lad.txt",
         " i j k lad\n1 1 0 0.5\n1 1.5 0 0.5\n",
         " file \"lad.txt\" line 3: expected an integer, found \"1.5\" (j)",
         {" ### error : read error in Lad file", " (kpc_read_lad)"}},
        {"an open fraction that is not a number",
         "porous.txt",
         " i j k vol xlo xhi ylo yhi zlo zhi\n1 1 0 nan 1 1 1 1 1 1\n",
         " file \"porous.txt\" line 2: expected a finite real number, found \"nan\" (vol)",
         {" ### error : read error in Porous file", " (kpc_read_porous)"}},
    };
    for (const Broken& k : cases) {
        expect_refused(k);
    }
}

// A Porous file that leaves a column of the coupling area without a ground level stops the run
// (stop 999 with the system's line on standard output): the run log names the file and the
// column as the file writes it before the stop's own lines.
TEST(CouplingFilesRun, PorousColumnsWithoutAGroundLevelNameTheFile) {
    const std::string header = " i j k vol xlo xhi ylo yhi zlo zhi\n";
    // Every column of the 4 x 3 box at k = 0 but (4, 3), open.
    std::string all_but_one = header;
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 4; ++i) {
            if (i != 4 || j != 3) {
                all_but_one += std::to_string(i) + " " + std::to_string(j) + " 0 1 1 1 1 1 1 1\n";
            }
        }
    }
    // Column (2, 2) closed from k = 0 to 3, below its top cell (k = 4).
    std::string closed = all_but_one + "4 3 0 1 1 1 1 1 1 1\n";
    for (int k = 0; k <= 3; ++k) {
        closed += "2 2 " + std::to_string(k) + " 0 0 0 0 0 0 0\n";
    }
    const struct {
        const char* what;
        std::string text;
        Lines tail;
    } cases[] = {
        {"a column without rows",
         all_but_one,
         {" file \"porous.txt\": column i,j = 4 3 of the coupling area has no row",
          " km-1-= 4 3 6 0", "STOP 999"}},
        {"a column closed below its top cell",
         closed,
         {" file \"porous.txt\": column i,j = 2 2 of the coupling area has no open cell below its "
          "top cell, k = 4",
          " kmd= 2 2 5", "STOP 999"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        uttest::CaseDir c;
        uttest::write_file(c / "porous.txt", k.text);
        const auto r = c.run();
        EXPECT_EQ(r.status, 231) << r.err;
        const Lines log = uttest::read_lines(c / "log");
        ASSERT_GE(log.size(), k.tail.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(k.tail.size()), log.end()), k.tail);
        for (const char* out : {"out1.txt", "flux.txt", "restart.out", "history.out"}) {
            EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
        }
    }
}

// The canyon (hour 14) with its SurfTemp or Heat file cut to rows of hours 1 to 5 runs to its
// normal end without those surfaces or sources, and its log says so once, naming the file, the
// case hour and the hours the file holds; the files as they stand give no such line.
TEST(CouplingFilesRun, CanyonFilesWithoutRowsOfTheCaseHourAreNamed) {
    const std::string surftemp_line =
        " file \"surftemp.txt\": no row of hour 14 (its 999 rows are of hours 1 to 5): the run "
        "takes no SurfTemp surfaces";
    const std::string heat_line = " file \"heat.txt\": no row of hour 14 (its 699 rows are of "
                                  "hours 1 to 5): the run takes no heat sources";
    const struct {
        const char* file; // the file cut, none for the sample as it stands
        std::size_t lines;
        Lines named;
    } cases[] = {
        {"surftemp.txt", 1000, {surftemp_line}},
        {"heat.txt", 700, {heat_line}},
        {nullptr, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file != nullptr ? k.file : "the sample");
        uttest::CaseDir c("canyon");
        uttest::replace_line(c / "cntl.dat", 2,
                             "-1 1 300.0                     iters,itere,timee: one step");
        if (k.file != nullptr) {
            Lines rows = uttest::read_lines(c / k.file);
            ASSERT_GT(rows.size(), k.lines);
            rows.resize(k.lines);
            std::string text;
            for (const auto& l : rows) {
                text += l + "\n";
            }
            uttest::write_file(c / k.file, text);
        }
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const Lines log = uttest::read_lines(c / "log");
        EXPECT_EQ(log.back(), " %%% normaly terminated");
        Lines named = uttest::lines_starting(log, " file \"surftemp.txt\": no row");
        const Lines heat = uttest::lines_starting(log, " file \"heat.txt\": no row");
        named.insert(named.end(), heat.begin(), heat.end());
        EXPECT_EQ(named, k.named);
    }
}

// Lines 35 and 36 of the sample's control data hold DUMMYGRID and DATE_AND_PLACE.
TEST(CouplingFilesRun, DatesOffTheCalendarAndMarginsWithoutAnAreaAreRefused) {
    const Lines chain{" (kcp_module_data)(inputdata)", " (kpc_prep_init)", " (k3d_main01)",
                      " (k3d_main00)", " ### abnormaly terminated"};
    struct ControlCase {
        const char* what;
        std::size_t line; // from 0
        const char* text;
        Lines block;
    };
    const ControlCase cases[] = {
        {"a negative hour",
         35,
         "&DATE_AND_PLACE DATE=2005,7,31,-10, LAT=35.7, LNG=139.8, RANGLE=0.0, SDECL=18.2 /",
         {" file \"cntl.dat\" line 36: DATE = 2005 7 31 -10 is not a date of the calendar (year, "
          "month 1..12, day of the month, February 28 days, hour 0..24)",
          " ### error : data error", " date = 2005 7 31 -10",
          " it must be a date of the calendar"}},
        {"the 31st of June",
         35,
         "&DATE_AND_PLACE DATE=2005,6,31,14, LAT=35.7, LNG=139.8, RANGLE=0.0, SDECL=18.2 /",
         {" file \"cntl.dat\" line 36: DATE = 2005 6 31 14 is not a date of the calendar (year, "
          "month 1..12, day of the month, February 28 days, hour 0..24)",
          " ### error : data error", " date = 2005 6 31 14", " it must be a date of the calendar"}},
        {"margins that leave no cell",
         34,
         "&DUMMYGRID NXF=2, NYF=0, DXF=1.0 /",
         {" file \"cntl.dat\" line 35: NXF,NYF = 2 0 leave no cell of the surface model's area "
          "in the 4 x 3 cells of the grid",
          " ### error : data error", " nxf,nyf = 2 0",
          " they must be < mx/2 and < my/2 : mx,my = 4 3"}},
    };
    for (const ControlCase& k : cases) {
        SCOPED_TRACE(k.what);
        uttest::CaseDir c;
        uttest::replace_line(c / "cntl.dat", k.line, k.text);
        const auto r = c.run();
        EXPECT_EQ(r.status, 231) << r.err;
        const Lines log = uttest::read_lines(c / "log");
        Lines expected = k.block;
        expected.insert(expected.end(), chain.begin(), chain.end());
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
                  expected);
        for (const char* out : {"out1.txt", "flux.txt", "restart.out", "progress.log"}) {
            EXPECT_TRUE(uttest::read_file(c / out).empty()) << out;
        }
    }
}

} // namespace
