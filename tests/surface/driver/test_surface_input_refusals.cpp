// End-to-end refusals of urbantherm-surface's inputs, one table per reader on the sample case
// examples/surface: the control data (its lines and its namelist groups), the Grid data and the
// restart file. Each bad value ends the run abnormally (status 231) with a report that names
// the value and where it stands (file and line, or record), before any step: no result row is
// written and the restart file stays as it was.
#include "support/case_dir.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::Lines;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

const Lines abnormal_end{"(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"};

// Lines `head`, then `tail`.
Lines joined(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Runs the case and checks the refusal: status 231, the report at the end of the log, no step
// made and no result row written.
void expect_refused(const CaseDir& dir, const Lines& report, const std::string& what) {
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 231) << what << r.out << r.err;
    EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos) << what;
    const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));
    uttest::expect_report_at_end(log, report, what);
    EXPECT_TRUE(uttest::lines_starting(log, "iter=").empty()) << what;
    for (const char* f : {"SurfTemp.txt", "PatchSurfTemp.txt", "heat.txt", "BldLoad.txt"}) {
        EXPECT_TRUE(uttest::read_file(dir / f).empty()) << what << " " << f;
    }
}

// A line of a text file of the sample (index from 0) replaced, and the report it must give.
struct LineCase {
    std::size_t index;
    const char* line;
    Lines report;
};

// Each case on a fresh copy of the sample, with its line of `file` replaced, is refused.
void expect_each_refused(const char* file, std::span<const LineCase> cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        CaseDir dir("surface");
        uttest::replace_line(dir / file, c.index, c.line);
        expect_refused(dir, c.report, c.line);
    }
}

// Control data of the sample, by line index from 0: 0 the cell counts, 2 the iterations, 4
// the time step, 25 and 26 the molar masses, 28 DUMMYGRID, 29 DATE_AND_PLACE, 34 TSRF_IO.
TEST(SurfaceInputRefusals, ControlData) {
    const Lines read_ctl = joined({"(tsrf_read_ctl)"}, abnormal_end);
    const Lines prep_init = joined({"(tsrf_prep_init)"}, abnormal_end);
    const std::string out_of_range =
        "it is out of range : R/wm, L*wm/R and wm(2)/wm(1) must be finite and > 0";
    const LineCase cases[] = {
        // Cell counts that no grid of the flow run can have: one count + 2 overflows.
        {0,
         "2147483647 4 17",
         {"### data error (tsrf_main00)",
          "global mx,my,mz(= 2147483647 4 17 ) too large : 5*(mx+2)*(my+2)*(mz+2) > 2147483647",
          "line no. in control data = 1", "file = cntl.dat", "(tsrf_main00)",
          "### abnormaly terminated"}},
        {2, "2147483647 2147483647 1.0e6",
         joined({"### error : data error", "iters in control data = 2147483647",
                 "line no. in control data = 3", "file = cntl.dat", "it must be < 2147483647"},
                read_ctl)},
        {4, "0.5 0.0 -999 -999",
         joined({"### error : data error", "dt in control data = 0.0",
                 "line no. in control data = 5", "file = cntl.dat",
                 "it must be > 0 and <= 86400.0"},
                read_ctl)},
        {4, "0.5 -3600.0 -999 -999",
         joined({"### error : data error", "dt in control data = -3600.0",
                 "line no. in control data = 5", "file = cntl.dat",
                 "it must be > 0 and <= 86400.0"},
                read_ctl)},
        // Steps beyond what the dated series and the calendar can follow.
        {4, "0.5 1.0e12 -999 -999",
         joined({"### error : data error", "dt in control data = 1000000000000.0",
                 "line no. in control data = 5", "file = cntl.dat",
                 "it must be > 0 and <= 86400.0"},
                read_ctl)},
        {4, "0.5 1.0e30 -999 -999",
         joined({"### error : data error", "dt in control data = 1.0E+30",
                 "line no. in control data = 5", "file = cntl.dat",
                 "it must be > 0 and <= 86400.0"},
                read_ctl)},
        {25, "0.0 1005.0 0.0 0.0 0.0 0.0",
         joined({"### error : data error", "wm(1) in control data = 0.0",
                 "line no. in control data = 26", "file = cntl.dat", "it must be > 0 and finite"},
                read_ctl)},
        {26, "-0.018015 1850.0 0.0 0.0 0.0 0.0",
         joined({"### error : data error", "wm(2) in control data = -0.018015",
                 "line no. in control data = 27", "file = cntl.dat", "it must be > 0 and finite"},
                read_ctl)},
        {26, "1.0e308 1850.0 0.0 0.0 0.0 0.0",
         joined({"### error : data error", "wm(2) in control data = 1.0E+308",
                 "line no. in control data = 27", "file = cntl.dat", out_of_range},
                read_ctl)},
        // Margins beyond the grid, whose offsets overflow.
        {28, "&DUMMYGRID NXF=2147483647, NYF=0 /",
         joined({"file \"cntl.dat\" line 29: DUMMYGRID : NXF,NXB,NYF,NYB = 2147483647 "
                 "2147483647 0 0 with mx,my = 4 3",
                 "### error : data error", "nxf,nxb,nyf,nyb = 2147483647 2147483647 0 0",
                 "mxg,myg = 4 3", "they must be nxf+nxb < mxg and nyf+nyb < myg",
                 "(tsrf_module_grdindx)(inputdata)"},
                prep_init)},
        // A negative hour is no date.
        {29, "&DATE_AND_PLACE DATE=2005,7,31,-10, LAT=35.7, LNG=139.8, RANGLE=0.0, SDECL=18.2 /",
         joined({"file \"cntl.dat\" line 30: DATE_AND_PLACE : DATE = 2005 7 31 -10",
                 "### error : data error", "date = 2005 7 31 -10",
                 "it must be a date of the calendar : year 1..999999, month 1..12, day of the "
                 "month, hour 0..24",
                 "(tsrf_module_phydat)(inputdata)"},
                prep_init)},
        // Hours whose seconds overflow a 4-byte integer.
        {34, "&TSRF_IO CYCLEHR=2147483640 /",
         joined({"file \"cntl.dat\" line 35: TSRF_IO : CYCLEHR = 2147483640",
                 "### error : data error", "cyclehr = 2147483640", "it must be <= 596520",
                 "(tsrf_module_io)(inputdata)"},
                prep_init)},
        {34, "&TSRF_IO OUT_START_HR=596524 /",
         joined({"file \"cntl.dat\" line 35: TSRF_IO : OUT_START_HR = 596524 with CYCLEHR = 24",
                 "### error : data error", "out_start_hr = 596524", "it must be <= cyclehr = 24",
                 "(tsrf_module_io)(inputdata)"},
                prep_init)},
    };
    expect_each_refused("cntl.dat", cases);
}

// The namelist groups of the control data (and DIR_NAME of the file-name list), one case per
// group: each refusal of a value is named first with the file, the line of its group, the group
// and the key with its value, then the system's own lines. The sample's groups stand on lines
// 29 to 37 of cntl.dat; a group added to the file stands on line 38.
TEST(SurfaceInputRefusals, ControlGroups) {
    const Lines prep_init = joined({"(tsrf_prep_init)"}, abnormal_end);
    const Lines files_dir = {"(kkk_module_filnam)(inputdata)", "(k3d_open_files_dir)",
                             "(k3d_open_files_tsrf)", "(tsrf_main00)", "### abnormaly terminated"};
    const std::string long_name(301, 'm');
    const struct {
        const char* what;
        std::size_t index; // the line of cntl.dat replaced (from 0), or appended when 37
        std::string line;
        std::string file_name_line; // appended to file_name when not empty
        Lines report;
    } cases[] = {
        {"TSRF_DATA", 31, "&TSRF_DATA LTRSMPL=.false., TMP_INIT_LAND=0.0 /", "",
         joined({"file \"cntl.dat\" line 32: TSRF_DATA : TMP_INIT_LAND = 0.0",
                 "### error : data error", "tmp_init_land = 0.0", "it must be > 0",
                 "(tsrf_module_data)(inputdata)"},
                prep_init)},
        {"DATE_AND_PLACE", 29,
         "&DATE_AND_PLACE DATE=2005,7,31,14, LAT=35.7, LNG=139.8, RANGLE=0.0 /", "",
         joined({"file \"cntl.dat\" line 30: DATE_AND_PLACE : SDECL is not given",
                 "### error : data error", "lack of data : sdecl",
                 "(tsrf_module_phydat)(inputdata)"},
                prep_init)},
        {"JMK_RADSKY", 30, "&JMK_RADSKY PPA=0.7, PPA_MONTH(7)=0.0 /", "",
         joined({"file \"cntl.dat\" line 31: JMK_RADSKY : PPA_MONTH(7) = 0.0",
                 "### error : data error", "m,ppa_month(m) = 7 0.0", "it must be > 0",
                 "(tsrf_module_phydat)(inputdata)"},
                prep_init)},
        {"TSRF_WEATHER", 32, "&TSRF_WEATHER LDATE=3,4, NCYCL=10 /", "",
         joined({"file \"cntl.dat\" line 33: TSRF_WEATHER : NCYCL = 10", "### error : data error",
                 "ncycl = 10", "it must be >= 100", "(tsrf_module_weather)(inputdata)"},
                prep_init)},
        {"TSRF_BLDNG", 33, "&TSRF_BLDNG LCBLD=1, HEIGHT=0.0 /", "",
         joined({"file \"cntl.dat\" line 34: TSRF_BLDNG : HEIGHT = 0.0", "### error : data error",
                 "height = 0.0", "it must be > 0", "(tsrf_module_bldng)(read_nmlst_bldng)"},
                prep_init)},
        {"TSRF_RADDAT", 35, "&TSRF_RADDAT LCRADL=1, LCRADS=1, LOPREF=0 /", "",
         joined({"file \"cntl.dat\" line 36: TSRF_RADDAT : LOPREF = 0", "### error : data error",
                 "lopref = 0", "it must be > 0", "(tsrf_module_raddat)(inputdata)"},
                prep_init)},
        {"TSRF_SHADE", 37, "&TSRF_SHADE NITEM=0 /", "",
         joined({"file \"cntl.dat\" line 38: TSRF_SHADE : NITEM = 0", "### error : data error",
                 "nitem = 0", "it must be > 0", "(tsrf_module_shade)(inputdata)"},
                prep_init)},
        {"TSRF_RMHEAT", 37, "&TSRF_RMHEAT LDATE=3,4 /", "",
         joined({"file \"cntl.dat\" line 38: TSRF_RMHEAT : LDATE = 3 4", "### error : data error",
                 "ldate = 3 4", "it must be = 4 with the building model",
                 "(tsrf_module_rmheat)(inputdata)"},
                prep_init)},
        {"TSRF_WTRTMP", 37, "&TSRF_WTRTMP NSTRDT=1 /", "",
         joined({"file \"cntl.dat\" line 38: TSRF_WTRTMP : NSTRDT = 1", "### error : data error",
                 "nstrdt = 1", "it must be > 1", "(tsrf_module_wtrtmp)(inputdata)"},
                prep_init)},
        {"TSRF_JUMOKU", 37, "&TSRF_JUMOKU NDIV=0 /", "",
         joined({"file \"cntl.dat\" line 38: TSRF_JUMOKU : NDIV = 0", "### error : data error",
                 "ndiv = 0", "it must be > 0", "(tsrf_module_jumoku)(inputdata)"},
                prep_init)},
        {"JMK_HTRANS", 37, "&JMK_HTRANS LOPHBL=0 /", "",
         joined({"file \"cntl.dat\" line 38: JMK_HTRANS : LOPHBL = 0", "### error : data error",
                 "lophbl = 0", "it must be > 0", "(jmk_module_htrans)(inputdata)"},
                abnormal_end)},
        {"JMK_STOMATAL", 37, "&JMK_STOMATAL MDLVPD=2 /", "",
         joined({"file \"cntl.dat\" line 38: JMK_STOMATAL : MDLVPD = 2", "### error : data error",
                 "mdlvpd = 2", "it must be 1 or 4", "(jmk_module_htrans)(inputdata)"},
                abnormal_end)},
        {"JMK_RADIAT", 37, "&JMK_RADIAT LOPRAD=0 /", "",
         joined({"file \"cntl.dat\" line 38: JMK_RADIAT : LOPRAD = 0", "### error : data error",
                 "loprad = 0", "it must be > 0", "(jmk_module_radiat)(inputdata)",
                 "(jmk3_prep_init)"},
                abnormal_end)},
        {"TSRF_MONTHLY", 37, "&TSRF_MONTHLY MONTHS=8,3 /", "&DIR_NAME BASE='.' /",
         joined({"file \"cntl.dat\" line 38: TSRF_MONTHLY : MONTHS = 8 3", "### error : data error",
                 "months = 8 3", "months(1) must be <= months(2)"},
                files_dir)},
        {"DIR_NAME", 37, "", "&DIR_NAME MON='" + long_name + "' /",
         joined({"file \"./file_name\" line 28: DIR_NAME : MON is a name of 301 characters",
                 "### error : data error", "length of mon = 301", "it must be <= 300"},
                files_dir)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir("surface");
        if (c.index < 37) {
            uttest::replace_line(dir / "cntl.dat", c.index, c.line);
        } else if (!c.line.empty()) {
            uttest::write_file(dir / "cntl.dat",
                               uttest::read_file(dir / "cntl.dat") + c.line + "\n");
        }
        if (!c.file_name_line.empty()) {
            uttest::write_file(dir / "file_name",
                               uttest::read_file(dir / "file_name") + c.file_name_line + "\n");
        }
        expect_refused(dir, c.report, c.what);
    }
}

// A group that cannot be read names the file, the line and what is wrong on standard error,
// also where the group is read without the common reader (DATE_AND_PLACE, JMK_RADSKY,
// TSRF_SHADE).
TEST(SurfaceInputRefusals, UnreadableGroupsNameWhere) {
    const struct {
        std::size_t index;
        const char* line;
        const char* error;
    } cases[] = {
        {29,
         "&DATE_AND_PLACE DATE=2005,7,31,14, LAT=35.7, LNG=139.8, RANGLE=0.0, SDECL=18.2, TAU=1 /",
         "input error: file \"cntl.dat\" line 30: unknown name \"TAU\" in group &DATE_AND_PLACE"},
        {30, "&JMK_RADSKY PPA=0.7, TAU=1 /",
         "input error: file \"cntl.dat\" line 31: unknown name \"TAU\" in group &JMK_RADSKY"},
        {37, "&TSRF_SHADE NITEM=x /",
         "input error: file \"cntl.dat\" line 38: bad value for \"NITEM\" in group &TSRF_SHADE: "
         "expected an integer, found \"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CaseDir dir("surface");
        if (c.index < 37) {
            uttest::replace_line(dir / "cntl.dat", c.index, c.line);
        } else {
            uttest::write_file(dir / "cntl.dat",
                               uttest::read_file(dir / "cntl.dat") + c.line + "\n");
        }
        const uttest::RunResult r = dir.run(surface_exe);
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(c.error) + "\n"), std::string::npos) << r.err;
        const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "### abnormaly terminated");
    }
}

// A required group that is missing, and a file without data lines, are named with the file;
// TSRF_RADDAT missing where the trees need both exchanges keeps its stop (status 1, the
// program error on standard output) after a log line that names the file and the switches.
TEST(SurfaceInputRefusals, MissingGroupsAndEmptyFilesNameTheFile) {
    const Lines prep_init = joined({"(tsrf_prep_init)"}, abnormal_end);
    {
        CaseDir dir("surface");
        uttest::replace_line(dir / "cntl.dat", 29, "");
        expect_refused(
            dir,
            joined({"file \"cntl.dat\": DATE_AND_PLACE : the group is not given",
                    "### error : end of file", "namelist = date_and_place", "iostat = -1",
                    "(k3d_nml_errmsg0)", "(tsrf_module_phydat)(inputdata)"},
                   prep_init),
            "DATE_AND_PLACE missing");
    }
    {
        CaseDir dir("surface");
        uttest::write_file(dir / "Patch.txt", "seq PID i j k area nx ny nz type SurfID BldID\n");
        expect_refused(dir,
                       joined({"file \"Patch.txt\": no data line", "### error : lack of Patch data",
                               "(tsrf_module_patch)(read_patch)"},
                              prep_init),
                       "Patch.txt without data lines");
    }
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 35, "");
    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(" ### program error -1- (tsrf_prep_init)\n"), std::string::npos) << r.out;
    const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "file \"cntl.dat\": TSRF_RADDAT : LCRADL,LCRADS = 0 0 : without the "
                        "simple leaf layers (LTRSMPL of TSRF_DATA) both exchanges must be on"),
              log.end());
    EXPECT_TRUE(uttest::lines_starting(log, "iter=").empty());
}

// The start time TIMES that replaces a snapshot's must lie on the calendar, be a whole number
// of steps, and leave the run's last step before the calendar's end; it is named with the line
// of its group. A run of iterations whose last step would end beyond the calendar is refused
// from a new start as well.
TEST(SurfaceInputRefusals, StartTimeAndRunEnd) {
    const Lines restart_trailer = joined({"(tsrf_io_restart)"}, abnormal_end);
    const Lines times_where{"line no. in control data = 35", "file = cntl.dat"};
    const struct {
        const char* iterations; // line 3 of the control file
        const char* times;      // TIMES of TSRF_IO, after a first run of one step ("": none)
        Lines report;
    } cases[] = {
        {"1 2 1.0e6", "-7200.0",
         joined(joined({"### error : data error", "times = -7200.0"}, times_where),
                joined({"it must be >= 0 and < 31535968464000.0"}, restart_trailer))},
        {"1 2 1.0e6", "1.0e30",
         joined(joined({"### error : data error", "times = 1.0E+30"}, times_where),
                joined({"it must be >= 0 and < 31535968464000.0"}, restart_trailer))},
        {"1 2 1.0e6", "1800.0",
         joined(joined({"### error : data error", "times = 1800.0"}, times_where),
                joined({"it must be a whole number of steps of dt = 3600.0"}, restart_trailer))},
        // The one step of iteration 2 from an hour before the calendar's end ends on it.
        {"1 2 1.0e6", "31535968460400.0",
         joined({"### error : data error",
                 "the run ends beyond the calendar : start time, dt, steps = 31535968460400.0 "
                 "3600.0 1.0",
                 "start time : times, line no. in control data = 35",
                 "dt, iterations : line no. in control data = 5 3", "file = cntl.dat",
                 "it must end before 31535968464000.0"},
                restart_trailer)},
        // Daily steps from time 0 beyond the calendar's end, a new run.
        {"-1 2147483647 1.0e6", "",
         joined({"### error : data error",
                 "the run ends beyond the calendar : start time, dt, steps = 0.0 86400.0 "
                 "2147483647.0",
                 "dt, iterations : line no. in control data = 5 3", "file = cntl.dat",
                 "it must end before 31535968464000.0"},
                restart_trailer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        CaseDir dir("surface");
        std::string snapshot;
        if (*c.times != '\0') {
            uttest::replace_line(dir / "cntl.dat", 2, "-1 1 1.0e6");
            ASSERT_EQ(dir.run(surface_exe).status, 0);
            for (const char* f : {"SurfTemp.txt", "PatchSurfTemp.txt", "heat.txt", "BldLoad.txt"}) {
                uttest::write_file(dir / f, "");
            }
            uttest::replace_line(dir / "cntl.dat", 34,
                                 std::string("&TSRF_IO TIMES=") + c.times + ", CYCLEHR=24 /");
            std::filesystem::remove(dir / "log");
            snapshot = uttest::read_file(dir / "restart.srf");
        }
        uttest::replace_line(dir / "cntl.dat", 2, c.iterations);
        if (*c.times == '\0') {
            uttest::replace_line(dir / "cntl.dat", 4, "0.5 86400.0 -999 -999");
        }
        expect_refused(dir, c.report, c.times);
        EXPECT_EQ(uttest::read_file(dir / "restart.srf"), snapshot);
    }
}

TEST(SurfaceInputRefusals, GridData) {
    const Lines read_grid = joined({"(tsrf_main01)(read_grid)"}, abnormal_end);
    const LineCase cases[] = {
        // Faces that do not increase give cells of no or negative width.
        {1, "0.0 2.0 2.0 6.0 8.0",
         joined({"### error : data error", "x of face no. 2 in Grid data = 2.0",
                 "x of face no. 1 = 2.0", "line no. in Grid data = 2", "file = Grid.txt",
                 "the faces must increase"},
                read_grid)},
        {5, "0.0 1.0 2.0 3.5 5.0 4.0",
         joined({"### error : data error", "z of face no. 5 in Grid data = 4.0",
                 "z of face no. 4 = 5.0", "line no. in Grid data = 6", "file = Grid.txt",
                 "the faces must increase"},
                read_grid)},
        // A face count at the bottom of the integer range.
        {2, "-2147483648",
         joined({"file \"Grid.txt\" line 3: the y face count = -2147483648 : it must be the "
                 "cell count + 1 = 4",
                 "### error : data error", "grid size in Grid data not consistent",
                 "mxg,myg,mzg must be = 4 3 5"},
                read_grid)},
    };
    expect_each_refused("Grid.txt", cases);
}

// Sets real number `n` (from 1) of record `record` (from 1) of a record file's bytes; `skip`
// bytes of the record come before its reals.
void set_real(std::string& bytes, int record, std::size_t skip, std::size_t n, double value) {
    std::size_t pos = 0;
    for (int r = 1; r < record; ++r) {
        std::uint32_t len = 0;
        ASSERT_LE(pos + 4, bytes.size());
        std::memcpy(&len, bytes.data() + pos, 4);
        pos += 8 + len;
    }
    const std::size_t at = pos + 4 + skip + 8 * (n - 1);
    ASSERT_LE(at + 8, bytes.size());
    std::memcpy(bytes.data() + at, &value, 8);
}

// The snapshot after day 1 of the sample (33 patches of six layer nodes, the radiosities, two
// buildings and two trees) with one value changed; the run that would continue it is refused
// before its first step and leaves the file as it was. Among the values: a stored time before
// time 0 (whose steps would fall in hourly slots before the first one), one that is no whole
// number of steps, layer temperatures that are no numbers at nodes that no step touches (they
// would be written back), radiosities below 0, a leaf temperature of -1 K or 0 K, and a room at
// 0 K.
TEST(SurfaceInputRefusals, RestartFile) {
    CaseDir first("surface");
    uttest::replace_line(first / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(first.run(surface_exe).status, 0);
    const std::string snapshot = uttest::read_file(first / "restart.srf");

    const std::string head = "### error : restart file (surface temp.)";
    const std::string file = "file = restart.srf";
    const Lines trailer = joined({"(tsrf_io_restart)"}, abnormal_end);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto time_case = [&](const char* value, const char* rule) {
        return joined({head, std::string("time in record 1 = ") + value, file, rule}, trailer);
    };
    const auto value_case = [&](const char* what, const char* value) {
        return joined({head, what, file, value}, trailer);
    };
    const char* const before_zero = "it must be >= 0 and < 31535968464000.0";
    const struct {
        int record;
        std::size_t skip;
        std::size_t n;
        double value;
        Lines report;
    } cases[] = {
        {1, 4, 1, -7200.0, time_case("-7200.0", before_zero)},
        {1, 4, 1, -86400.0, time_case("-86400.0", before_zero)},
        {1, 4, 1, -1.0, time_case("-1.0", before_zero)},
        {1, 4, 1, 86399.0,
         time_case("86399.0", "it must be a whole number of steps of dt = 3600.0")},
        {1, 4, 1, nan, time_case("NaN", "it must be finite")},
        {2, 0, 124, nan,
         value_case("value not finite in record 2 : layer temperatures (tsrf_tlyr)",
                    "value no. 124 = NaN")},
        {2, 0, 320, inf,
         value_case("value not finite in record 2 : layer temperatures (tsrf_tlyr)",
                    "value no. 320 = Infinity")},
        {2, 0, 1, 0.0,
         value_case("value <= 0 in record 2 : layer temperatures (tsrf_tlyr)",
                    "value no. 1 = 0.0")},
        {3, 0, 5, nan,
         value_case("value not finite in record 3 : long-wave radiosities (lw_radiosity)",
                    "value no. 5 = NaN")},
        {3, 0, 1, -1.0,
         value_case("value < 0 in record 3 : long-wave radiosities (lw_radiosity)",
                    "value no. 1 = -1.0")},
        {4, 0, 2, -1.0,
         value_case("value < 0 in record 4 : short-wave radiosities (sw_radiosity)",
                    "value no. 2 = -1.0")},
        {5, 0, 1, 0.0,
         value_case("value <= 0 in record 5 : room state (room_temp)", "value no. 1 = 0.0")},
        {5, 0, 6, -1.0,
         value_case("value < 0 in record 5 : room state (room_temp)", "value no. 6 = -1.0")},
        {6, 0, 1, -1.0,
         value_case("value <= 0 in record 6 : leaf temperatures (jmk_tleaf)",
                    "value no. 1 = -1.0")},
        {6, 0, 2, 0.0,
         value_case("value <= 0 in record 6 : leaf temperatures (jmk_tleaf)", "value no. 2 = 0.0")},
    };
    for (const auto& c : cases) {
        const std::string what =
            "record " + std::to_string(c.record) + " value " + std::to_string(c.n);
        SCOPED_TRACE(what);
        CaseDir dir("surface");
        uttest::replace_line(dir / "cntl.dat", 2, "24 48 1.0e6");
        std::string bytes = snapshot;
        set_real(bytes, c.record, c.skip, c.n, c.value);
        uttest::write_file(dir / "restart.srf", bytes);
        expect_refused(dir, c.report, what);
        EXPECT_EQ(uttest::read_file(dir / "restart.srf"), bytes);
    }
}

} // namespace

// A room state that passes the restart read but lies far beyond any temperature (the first
// building's conditioned zone at 1e308 K) makes the room balance overflow: the first step ends
// the run with the building's report, instead of writing rows that are no numbers and ending
// normally.
TEST(SurfaceInputRefusals, RoomStateThatTurnsNoNumberEndsTheRun) {
    CaseDir dir("surface");
    uttest::replace_line(dir / "cntl.dat", 2, "-1 24 1.0e6");
    ASSERT_EQ(dir.run(surface_exe).status, 0);
    std::string bytes = uttest::read_file(dir / "restart.srf");
    set_real(bytes, 5, 0, 5, 1e308); // room_temp(1, 3) of the two buildings' records
    uttest::write_file(dir / "restart.srf", bytes);
    uttest::replace_line(dir / "cntl.dat", 2, "24 48 1.0e6");
    std::filesystem::remove(dir / "log");

    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 231) << r.out;
    const Lines log = uttest::squeeze(uttest::read_lines(dir / "log"));
    uttest::expect_report_at_end(
        log,
        joined({"### error : room state not finite", "BldID, time = 1 90000.0",
                "room,floor,zone temp., load =*", "(tsrf_building)", "(tsrf_admin)"},
               abnormal_end),
        "room state");
    EXPECT_EQ(uttest::lines_starting(log, "iter=").size(), 1U);
    const std::string load = uttest::read_file(dir / "BldLoad.txt");
    EXPECT_EQ(load.find("NaN"), std::string::npos) << load;
}
