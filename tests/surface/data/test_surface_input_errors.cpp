// The error reports of every reader of the surface model's data, from one table of cases: each
// case changes one file or one control group of the small surface case, and the set-up must
// end with the reader's report and ierr = 1; the refusal of a value is named first with its
// file and line (and the group, for a group's value).
#include "surface/data/surface_case.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using uttest::Lines;

// The text with line `index` (from 0, the header is line 0) replaced, or appended when
// `index` is the line count.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    // Splits the text at each '\n'. A final newline opens no extra empty line, and blank lines
    // inside the text stay as empty entries. So the 9-line patch_text (a header and 8 rows) gives
    // 9 entries, and index 1 is the row of PID 101.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // For a last line with no newline, find gives npos, and substr then takes the rest of the
        // text.
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Setting start to the size on npos ends the loop after the last line. Otherwise the scan
        // resumes just past the newline.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    // Any index at or beyond the line count appends one line, not only an index equal to the
    // count. Empty text gives no entries, so every index appends.
    if (index < lines.size()) {
        lines[index] = line;
    } else {
        lines.push_back(line);
    }
    // Every line is written back with its own '\n'. A text that had no final newline therefore
    // gains one.
    std::string out;
    for (const auto& l : lines) {
        out += l + "\n";
    }
    return out;
}

using uttest::expect_report_at_end;

using uttest::SurfaceCase;

// One row of the error table. `what` names the row in failure output. `change` edits a fresh
// SurfaceCase before its set-up. `report` is the tail of messages that the reader must leave.
struct Case {
    const char* what;
    std::function<void(SurfaceCase&)> change;
    Lines report;
};

// Replaces the whole control text, not one group in it. This also drops the case's own "&TSRF_DATA
// LTRSMPL=T /" line, so every control case runs with the readers' defaults apart from the one
// group it gives.
void control(SurfaceCase& c, const std::string& text) {
    c.control_text = text;
}
void patch_line(SurfaceCase& c, std::size_t n, const std::string& line) {
    c.patch_text = with_line(c.patch_text, n, line);
}
// Row 1 is the file's one tree face, PID 201. The tree patches follow the 8 Patch rows, so reports
// index it as patch m = 9.
void tree_line(SurfaceCase& c, std::size_t n, const std::string& line) {
    c.treepatch_text = with_line(c.treepatch_text, n, line);
}
// MatEleProp rows 3 and 4 form the two-line group of SurfID 30, and row 5 is the roof's SurfID 40.
// An edit there can break a group's agreement or its line count.
void mat_line(SurfaceCase& c, std::size_t n, const std::string& line) {
    c.mat_text = with_line(c.mat_text, n, line);
}
// SurfProp row n holds SurfCD n, so row 2 is code 2, which the reports name as "surfcd = 2". Row 4
// holds code 4.
void srf_line(SurfaceCase& c, std::size_t n, const std::string& line) {
    c.srfprp_text = with_line(c.srfprp_text, n, line);
}
// simple-LAD row 1 is the leaf column (1, 2). Writing row 2 appends a second column, because the
// file has just one data row.
void lad_line(SurfaceCase& c, std::size_t n, const std::string& line) {
    c.lad_text = with_line(c.lad_text, n, line);
}

// Each report ends with the "(module)(routine)" line of the reader that raised it. These constants
// give that last expected line, so a case also checks which step of set_up stopped.
const char* const grdindx = "(tsrf_module_grdindx)(inputdata)";
const char* const tsrf_data = "(tsrf_module_data)(inputdata)";
const char* const patch_trailer = "(tsrf_module_patch)(read_patch)";
const char* const srfprp_trailer = "(tsrf_module_srfprp)(read_srfprp)";
const char* const mat_trailer = "(tsrf_module_matprp)(read_matprp)";
const char* const land = "(tsrf_module_lyrstrct)(lyrstrct_set_land)";
const char* const bldng = "(tsrf_module_lyrstrct)(lyrstrct_set_bldng)";
const char* const lad = "(tsrf_module_data)(read_lai_simpl)";
// Heading line shared by the value checks. Syntax errors in a control group report "### error :
// read error" instead.
const char* const data_error = "### error : data error";

// The cases are grouped in the order set_up runs its readers. A change must fail in the reader it
// targets, because the earlier readers see the unchanged files and pass.
TEST(SurfaceInputErrors, EveryReaderReportsItsErrors) {
    const std::vector<Case> cases = {
        // Group DUMMYGRID.
        {"negative NYF",
         [](auto& c) { control(c, "&DUMMYGRID NYF=-1 /\n"); },
         {"file \"control\" line 1: DUMMYGRID : NXF,NYF = 0 -1", data_error, "nxf,nyf = 0 -1",
          "they must be >= 0", grdindx}},
        // Margins that leave no cell of the area (the grid has 4 x 3 cells), one of them
        // at the top of the integer range.
        {"NXF beyond the grid",
         [](auto& c) { control(c, "&DUMMYGRID NXF=2147483647 /\n"); },
         {"file \"control\" line 1: DUMMYGRID : NXF,NXB,NYF,NYB = 2147483647 2147483647 0 0 "
          "with mx,my = 4 3",
          data_error, "nxf,nxb,nyf,nyb = 2147483647 2147483647 0 0", "mxg,myg = 4 3",
          "they must be nxf+nxb < mxg and nyf+nyb < myg", grdindx}},
        {"NYF and NYB fill the grid",
         [](auto& c) { control(c, "&DUMMYGRID NYF=1, NYB=2 /\n"); },
         {"file \"control\" line 1: DUMMYGRID : NXF,NXB,NYF,NYB = 0 0 1 2 with mx,my = 4 3",
          data_error, "nxf,nxb,nyf,nyb = 0 0 1 2", "mxg,myg = 4 3",
          "they must be nxf+nxb < mxg and nyf+nyb < myg", grdindx}},
        {"unknown DUMMYGRID key",
         [](auto& c) { control(c, "&DUMMYGRID NZF=1 /\n"); },
         {"### error : read error", "namelist = dummygrid", "iostat =*", "(k3d_nml_errmsg0)",
          grdindx}},
        // Group TSRF_DATA, in the order of its checks.
        {"DZG 0",
         [](auto& c) { control(c, "&TSRF_DATA DZG=0 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : DZG = 0.0", data_error, "dzg = 0.0",
          "it must be > 0", tsrf_data}},
        {"ZLG < 0",
         [](auto& c) { control(c, "&TSRF_DATA ZLG=-1, DZG=0 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : DZG = 0.0", data_error, "dzg = 0.0",
          "it must be > 0", tsrf_data}},
        {"ZLG < 0 alone",
         [](auto& c) { control(c, "&TSRF_DATA ZLG=-1 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : ZLG = -1.0", data_error, "zlg = -1.0",
          "it must be > 0", tsrf_data}},
        {"DZW 0",
         [](auto& c) { control(c, "&TSRF_DATA DZW=0 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : DZW = 0.0", data_error, "dzw = 0.0",
          "it must be > 0", tsrf_data}},
        {"WSKY0 above 1",
         [](auto& c) { control(c, "&TSRF_DATA WSKY0=1.0001 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : WSKY0 = 1.0001", data_error, "wsky0 = 1.0001",
          "it must be >= 0 & <=1", tsrf_data}},
        {"WSKY0 below 0",
         [](auto& c) { control(c, "&TSRF_DATA WSKY0=-0.5 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : WSKY0 = -0.5", data_error, "wsky0 = -0.5",
          "it must be >= 0 & <=1", tsrf_data}},
        {"HTRNS < 0",
         [](auto& c) { control(c, "&TSRF_DATA HTRNS=-0.1 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : HTRNS = -0.1", data_error, "htrns = -0.1",
          "it must be >= 0", tsrf_data}},
        {"land start temperature 0 K",
         [](auto& c) { control(c, "&TSRF_DATA TMP_INIT_LAND=0 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : TMP_INIT_LAND = 0.0", data_error,
          "tmp_init_land = 0.0", "it must be > 0", tsrf_data}},
        {"building start temperature below 0 K",
         [](auto& c) { control(c, "&TSRF_DATA TMP_INIT_BLDNG=-5 /\n"); },
         {"file \"control\" line 1: TSRF_DATA : TMP_INIT_BLDNG = -5.0", data_error,
          "tmp_init_bldng = -5.0", "it must be > 0", tsrf_data}},
        {"bad TSRF_DATA value",
         [](auto& c) { control(c, "&TSRF_DATA LCNVRG=1.5 /\n"); },
         {"### error : read error", "namelist = tsrf_data", "iostat =*", "(k3d_nml_errmsg0)",
          tsrf_data}},
        // Group TSRF_FIXTMP.
        {"unknown TSRF_FIXTMP key",
         [](auto& c) { control(c, "&TSRF_FIXTMP CC_PV=1 /\n"); },
         {"### error : read error", "namelist = tsrf_fixtmp", "iostat =*", "(k3d_nml_errmsg0)",
          "(tsrf_module_fixtmp)(inputdata)"}},
        // Patch and TreePatch.
        {"Patch with its header only",
         [](auto& c) { c.patch_text = "seq PID i j k area nx ny nz type SurfID BldID\n"; },
         {"### error : lack of Patch data", patch_trailer}},
        {"bad number in Patch",
         [](auto& c) { patch_line(c, 2, "2 102 2 x 0 1.0 0 0 1 4 20 0"); },
         {data_error, "line no. in Patch data = 3", "file =*",
          "it cannot be read : expected an integer, found \"x\"", patch_trailer}},
        {"short Patch line",
         [](auto& c) { patch_line(c, 2, "2 102 2 1 0 1.0 0 0 1 4 20"); },
         {data_error, "line no. in Patch data = 3", "file =*",
          "it cannot be read : it holds fewer than 12 values", patch_trailer}},
        {"empty value in TreePatch",
         [](auto& c) { tree_line(c, 1, "1 201 2 2 1 0.5 1 0 0 2,,1"); },
         {data_error, "line no. in TreePatch data = 2", "file =*",
          "it cannot be read : it holds an empty value or a slash among its 12 values",
          patch_trailer}},
        {"type 8",
         [](auto& c) { patch_line(c, 1, "1 101 1 1 0 1.0 0 0 1 8 10 0"); },
         {"file \"Patch\" line 2: PID 101 : type = 8", data_error, "type in Patch data = 8",
          "it must be >= 1 and <= 7", "pid = 101", patch_trailer}},
        {"type 0 in TreePatch",
         [](auto& c) { tree_line(c, 1, "1 201 2 2 1 0.5 1 0 0 0 2 1"); },
         {"file \"TreePatch\" line 2: PID 201 : type = 0", data_error, "type in TreePatch data = 0",
          "it must be >= 1 and <= 7", "pid = 201", patch_trailer}},
        {"k = mz",
         [](auto& c) { patch_line(c, 1, "1 101 1 1 5 1.0 0 0 1 3 10 0"); },
         {"file \"Patch\" line 2: PID 101 : i,j,k = 1 1 5", data_error,
          "i,j,k in Patch data = 1 1 5", "they are out of range", "pid = 101", patch_trailer}},
        {"k = -1",
         [](auto& c) { patch_line(c, 1, "1 101 1 1 -1 1.0 0 0 1 3 10 0"); },
         {"file \"Patch\" line 2: PID 101 : i,j,k = 1 1 -1", data_error,
          "i,j,k in Patch data = 1 1 -1", "they are out of range", "pid = 101", patch_trailer}},
        {"i beyond the core",
         [](auto& c) { patch_line(c, 1, "1 101 5 1 0 1.0 0 0 1 3 10 0"); },
         {"file \"Patch\" line 2: PID 101 : i,j,k = 5 1 0", data_error,
          "i,j,k in Patch data = 5 1 0", "they are out of range", "pid = 101", patch_trailer}},
        {"j = 0",
         [](auto& c) { patch_line(c, 1, "1 101 1 0 0 1.0 0 0 1 3 10 0"); },
         {"file \"Patch\" line 2: PID 101 : i,j,k = 1 0 0", data_error,
          "i,j,k in Patch data = 1 0 0", "they are out of range", "pid = 101", patch_trailer}},
        {"tree cell beyond the core",
         [](auto& c) { tree_line(c, 1, "1 201 5 2 1 0.5 1 0 0 2 2 1"); },
         {"file \"TreePatch\" line 2: PID 201 : i,j,k = 5 2 1", data_error,
          "i,j,k in TreePatch data = 5 2 1", "they are out of range", "pid = 201", patch_trailer}},
        {"tree normal across its face",
         [](auto& c) { tree_line(c, 1, "1 201 2 2 1 0.5 0 1 0 2 2 1"); },
         {"file \"TreePatch\" line 2: PID 201 : BndC = 2 with nx,ny,nz = 0.0 1.0 0.0", data_error,
          "BndC in TreePatch data = 2", "nx,ny,nz in TreePatch data = 0.0 1.0 0.0",
          "they are not consistent", patch_trailer}},
        {"tree face code 7 with a zero normal",
         [](auto& c) { tree_line(c, 1, "1 201 2 2 1 0.5 0 0 0 2 7 1"); },
         {"file \"TreePatch\" line 2: PID 201 : BndC = 7 with nx,ny,nz = 0.0 0.0 0.0", data_error,
          "BndC in TreePatch data = 7", "nx,ny,nz in TreePatch data = 0.0 0.0 0.0",
          "they are not consistent", patch_trailer}},
        {"tree patch in Patch",
         [](auto& c) { patch_line(c, 1, "1 101 1 1 0 1.0 0 0 1 2 6 1"); },
         {"file \"Patch\" line 2: PID 101 : type = 2", data_error, "m,type(m) in Patch data = 1 2",
          "it must be /= 2", patch_trailer}},
        {"land patch in TreePatch",
         [](auto& c) { tree_line(c, 1, "1 201 2 2 1 0.5 1 0 0 3 10 0"); },
         {"file \"TreePatch\" line 2: PID 201 : type = 3", data_error,
          "m,type(m) in Patch data = 9 3", "it must be = 2", patch_trailer}},
        {"PID twice",
         [](auto& c) { tree_line(c, 1, "1 103 2 2 1 0.5 1 0 0 2 2 1"); },
         {"file \"TreePatch\" line 2: PID 103 given before in file \"Patch\" line 4", data_error,
          "PID in Patch data = 103", "it is specified redundantly in line no. n1 & n2",
          "n1,n2 = 3 9", patch_trailer}},
        // SurfProp.
        {"SurfProp with its header only",
         [](auto& c) { c.srfprp_text = "SurfCD alb ems beta rho cp alf wext\n"; },
         {"### error : lack of SurfProp data", srfprp_trailer}},
        {"bad number in SurfProp",
         [](auto& c) { srf_line(c, 1, "1 0.2 0.95 0.1 2000 1000 5e-7 ."); },
         {data_error, "line no. in SurfProp data = 2", "file =*",
          "it cannot be read : expected a real number, found \".\"", srfprp_trailer}},
        {"albedo above 1",
         [](auto& c) { srf_line(c, 2, "2 1.5 0.97 1.0 1000 4000 1e-7 1"); },
         {"file \"SurfProp\" line 3: alb in SurfProp data = 1.5", data_error,
          "alb in SurfProp data = 1.5", "it must be >=0 and <=1", "surfcd = 2", srfprp_trailer}},
        {"emissivity below 0",
         [](auto& c) { srf_line(c, 2, "2 0.1 -0.1 1.0 1000 4000 1e-7 1"); },
         {"file \"SurfProp\" line 3: ems in SurfProp data = -0.1", data_error,
          "ems in SurfProp data = -0.1", "it must be >=0 and <=1", "surfcd = 2", srfprp_trailer}},
        {"evaporation efficiency above 1",
         [](auto& c) { srf_line(c, 2, "2 0.1 0.9 1.0000001 1000 4000 1e-7 1"); },
         {"file \"SurfProp\" line 3: beta in SurfProp data = 1.0000001", data_error,
          "beta in SurfProp data = 1.0000001", "it must be >= 0 and <= 1", "surfcd = 2",
          srfprp_trailer}},
        {"density 0",
         [](auto& c) { srf_line(c, 2, "2 0.1 0.9 1 0 4000 1e-7 1"); },
         {"file \"SurfProp\" line 3: rho in SurfProp data = 0.0", data_error,
          "rho in SurfProp data = 0.0", "it must be > 0", "surfcd = 2", srfprp_trailer}},
        {"specific heat 0",
         [](auto& c) { srf_line(c, 2, "2 0.1 0.9 1 1000 0 1e-7 1"); },
         {"file \"SurfProp\" line 3: cp in SurfProp data = 0.0", data_error,
          "cp in SurfProp data = 0.0", "it must be > 0", "surfcd = 2", srfprp_trailer}},
        {"negative diffusivity",
         [](auto& c) { srf_line(c, 2, "2 0.1 0.9 1 1000 4000 -1e-7 1"); },
         {"file \"SurfProp\" line 3: alf in SurfProp data = -1.0E-07", data_error,
          "alf in SurfProp data = -1.0E-07", "it must be >= 0", "surfcd = 2", srfprp_trailer}},
        {"negative extinction",
         [](auto& c) { srf_line(c, 2, "2 0.1 0.9 1 1000 4000 1e-7 -1"); },
         {"file \"SurfProp\" line 3: wext in SurfProp data = -1.0", data_error,
          "wext in SurfProp data = -1.0", "it must be >= 0", "surfcd = 2", srfprp_trailer}},
        {"code twice",
         [](auto& c) { srf_line(c, 4, "2 0.3 0.9 0 100 1000 4e-7 0"); },
         {"file \"SurfProp\" line 5: SurfCD 2 given before in file \"SurfProp\" line 3", data_error,
          "SurfCD in SurfProp data = 2", "it is specified redundantly in line no. n1 & n2",
          "n1,n2 = 2 4", srfprp_trailer}},
        // MatEleProp.
        {"bad number in MatEleProp",
         [](auto& c) { mat_line(c, 2, "20 1 1 0 0 1 0.50 2.5"); },
         {data_error, "line no. in MatEleProp data = 3", "file =*",
          "it cannot be read : expected an integer, found \"2.5\"", mat_trailer}},
        {"group cut short",
         [](auto& c) { mat_line(c, 5, "40 2 1 0 0 3 0.20 3"); },
         {"file \"MatEleProp\" line 6: SurfID 40 : nolyr = 3 with 1 lines of its group", data_error,
          "nolyr of j-th material in MatEleProp data = 3", "the file ends after 1 lines of it",
          "j = 4", mat_trailer}},
        {"material without elements",
         [](auto& c) { mat_line(c, 2, "20 1 1 0 0 0 0.50 2"); },
         {"file \"MatEleProp\" line 3: SurfID 20 : nolyr = 0", data_error,
          "j-th material has no element in MatEleProp data", "j = 2", mat_trailer}},
        {"position class 4",
         [](auto& c) { mat_line(c, 2, "20 4 1 0 0 1 0.50 2"); },
         {"file \"MatEleProp\" line 3: SurfID 20 : pos = 4", data_error,
          "j,pos(j) in MatEleProp data = 2 4", "it must be >= 1 and <= 3", mat_trailer}},
        {"position class 0",
         [](auto& c) { mat_line(c, 1, "10 0 1 0 0 1 0.30 1"); },
         {"file \"MatEleProp\" line 2: SurfID 10 : pos = 0", data_error,
          "j,pos(j) in MatEleProp data = 1 0", "it must be >= 1 and <= 3", mat_trailer}},
        {"surfid differs",
         [](auto& c) { mat_line(c, 4, "31 1 1 0 0 2 0.05 4"); },
         {"file \"MatEleProp\" line 5: SurfID 31 : surfid = 31 where the group's first line has 30",
          data_error, "i,j,surfid in MatEleProp data = 2 3 31", "it must be = 30", mat_trailer}},
        {"pos differs",
         [](auto& c) { mat_line(c, 4, "30 3 1 0 0 2 0.05 4"); },
         {"file \"MatEleProp\" line 5: SurfID 30 : pos = 3 where the group's first line has 1",
          data_error, "i,j,pos(i,j) in MatEleProp data = 2 3 3", "it must be = 1", mat_trailer}},
        {"strct differs",
         [](auto& c) { mat_line(c, 4, "30 1 2 0 0 2 0.05 4"); },
         {"file \"MatEleProp\" line 5: SurfID 30 : strct = 2 where the group's first line has 1",
          data_error, "i,j,strct(i,j) in MatEleProp data = 2 3 2", "it must be = 1", mat_trailer}},
        {"nolyr differs",
         [](auto& c) {
             // Makes the first line of group 30 ask for nolyr = 3.
             mat_line(c, 3, "30 1 1 0 0 3 0.10 3");
             // Keeps the group's second line at nolyr = 2. This is the mismatch the reader must
             // report, as i = 2 within material j = 3.
             mat_line(c, 4, "30 1 1 0 0 2 0.05 4");
             mat_line(c, 5, "30 1 1 0 0 3 0.05 4");
         },
         {"file \"MatEleProp\" line 5: SurfID 30 : nolyr = 2 where the group's first line has 3",
          data_error, "i,j,nolyr(i,j) in MatEleProp data = 2 3 2", "it must be = 3", mat_trailer}},
        {"thickness 0",
         [](auto& c) { mat_line(c, 4, "30 1 1 0 0 2 0 4"); },
         {"file \"MatEleProp\" line 5: SurfID 30 : thick = 0.0", data_error,
          "i,j,thick(i,j) in MatEleProp data = 2 3 0.0", "it must be > 0", mat_trailer}},
        {"material key twice",
         [](auto& c) { mat_line(c, 5, "10 2 1 0 0 1 0.20 3"); },
         {"file \"MatEleProp\" line 6: SurfID 10 given before in file \"MatEleProp\" line 2",
          data_error, "SurfID in MatEleProp data = 10",
          "it is specified redundantly in mat. no. n1 & n2", "n1,n2 = 1 4", mat_trailer}},
        // Layer structures.
        {"land material missing",
         [](auto& c) { patch_line(c, 1, "1 101 1 1 0 1.0 0 0 1 3 11 0"); },
         {"file \"Patch\" line 2: PID 101 : SurfID = 11 is no material of MatEleProp", data_error,
          "SurfID in Patch data = 11", "it is not defined in MatEleProp data", land}},
        {"wall material missing",
         [](auto& c) { patch_line(c, 3, "3 103 3 1 1 2.0 1 0 0 1 31 7"); },
         {"file \"Patch\" line 4: PID 103 : SurfID = 31 is no material of MatEleProp", data_error,
          "SurfID in Patch data = 31", "it is not defined in MatEleProp data", bldng}},
        {"wall of no building",
         [](auto& c) { patch_line(c, 3, "3 103 3 1 1 2.0 1 0 0 1 30 8"); },
         {"file \"Patch\" line 4: PID 103 : BldID = 8 is no building of the Building data",
          data_error, "BldID in BldSurf data = 8", "it is not defined in Building data", bldng}},
        {"building without patches",
         [](auto& c) {
             // Building 9 appears in no Patch row, because the BldID column holds only 7 and 0.
             // lyrstrct_set_bldng then reports it without a file line, since the id comes from
             // building_ids and not from a file.
             c.building_ids = {7, 9};
         },
         {data_error, "BldID in Building data = 9", "it has no Patch", bldng}},
        // Layer thermal data.
        {"land code without surface property",
         [](auto& c) { mat_line(c, 1, "10 1 1 0 0 1 0.30 9"); },
         {"file \"Patch\" line 2: PID 101 : SurfCD = 9 of layer element 1 of SurfID 10 is no code "
          "of the SurfProp data",
          data_error, "SurfCD in Patch data = 9", "it is not defined in SurfProp data",
          "(tsrf_set_gdata)"}},
        {"wall code without surface property",
         [](auto& c) { mat_line(c, 4, "30 1 1 0 0 2 0.05 8"); },
         {"file \"Patch\" line 4: PID 103 : SurfCD = 8 of layer element 2 of SurfID 30 is no code "
          "of the SurfProp data",
          data_error, "SurfCD in MatEleProp data = 8", "it is not defined in SurfProp data",
          "(tsrf_set_gdata)"}},
        // simple-LAD.
        {"leaf column outside the area",
         [](auto& c) { lad_line(c, 1, "5 1 1.5 4.0"); },
         {"file \"simple-LAD\" line 2: i,j = 5 1 outside the 4 x 3 columns of the area", data_error,
          "i,j of simple-LAD data= 5 1", "they are out of range", lad}},
        {"leaf column twice",
         [](auto& c) { lad_line(c, 2, "1 2 0.5 1.0"); },
         {"file \"simple-LAD\" line 3: i,j = 1 2 given before in file \"simple-LAD\" line 2",
          data_error, "duplicated i,j of simple-LAD data= 1 2", lad}},
        {"bad number in simple-LAD",
         [](auto& c) { lad_line(c, 2, "1 2 0.5 1.0q"); },
         {data_error, "line no. in simple-LAD data = 3", "file =*",
          "it cannot be read : expected a real number, found \"1.0q\"", lad}},
    };
    // Each case gets a fresh SurfaceCase, so a change never carries into the next row.
    for (const Case& c : cases) {
        SurfaceCase sc;
        // The change must come before set_up, because set_up writes the files from the text
        // members and building_ids at the moment it runs.
        c.change(sc);
        // Exactly 1 is required. Any other nonzero ierr fails the row, and 0 means the changed
        // input was accepted.
        EXPECT_EQ(sc.set_up(), 1) << c.what;
        // The messages pass through without_dir with the case's dir before they are compared with
        // the expected report, and c.what labels any mismatch with the row's name.
        expect_report_at_end(uttest::without_dir(sc.messages(), sc.dir), c.report, c.what);
    }
}

} // namespace
