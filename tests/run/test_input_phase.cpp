// End-to-end runs of the input phase on the sample case: the whole echo in order, and one
// broken input per documented check with its exact message block and the failure chain.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using uttest::CaseDir;
using uttest::read_lines;

std::size_t find_line(const std::vector<std::string>& lines, const std::string& text,
                      std::size_t from = 0) {
    const auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), text);
    return static_cast<std::size_t>(it - lines.begin());
}

TEST(InputPhase, SampleCaseEchoesEveryStepInOrder) {
    CaseDir c;
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    // One landmark per step of the input phase read so far, in the order of the run.
    const char* landmarks[] = {
        " iteration no. start & end : iters,itere =  -1 10",
        " safety factor of delta-t : dtsafe =  0.5 -999.0",
        " calculate temp. & conc.",
        " initial condition : uniform flow field",
        " ambient condition",
        " Sutherland formula is applied for viscosity",
        " no. of output history points : nhpnt =  2",
        " iamg,dumpp,veldmp= 0 0.001 10.0",
        " ndv,ipr2,jpr2= 1 1 1",
        " idrdp,itmpt,ifcro= 1 1 0",
        " clim,xlim= 0.05 0.05",
        "&DUMMYGRID",
        "&DATE_AND_PLACE",
        "&CFD_OUTPUT",
        " ambient density [kg/m^3] : ramb =  1.1781031994226607",
        " B.C. at bound of computational domain",
        " no. of boundary condition : nbdc =  7",
        " no. of x grid points : nx =  5",
        " 0.0 1.0 2.0 3.5 5.0 7.0",
        " %%% normaly terminated",
    };
    std::size_t at = 0;
    for (const char* l : landmarks) {
        const std::size_t found = find_line(log, l, at);
        ASSERT_LT(found, log.size()) << "missing or out of order: \"" << l << "\"";
        at = found + 1;
    }
}

struct Broken {
    const char* what;
    const char* file;
    std::size_t line;
    const char* text;
    std::vector<std::string> block; // the reader's own lines, before the failure chain
    const char* report = "";        // a line on standard error, if any
};

// Runs the sample case with one line replaced; the run must end abnormally with the broken
// input's own lines, then the failure chain, at the end of the log; returns what the run wrote
// to its standard output and error.
uttest::RunResult expect_abnormal_end(const Broken& k) {
    CaseDir c;
    uttest::replace_line(c / k.file, k.line, k.text);
    const auto r = c.run();
    EXPECT_NE(r.status, 0) << k.what;
    const auto log = read_lines(c / "log");
    std::vector<std::string> expected = k.block;
    for (const char* t : {" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}) {
        expected.emplace_back(t);
    }
    EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos) << k.what;
    EXPECT_GE(log.size(), expected.size()) << k.what;
    if (log.size() >= expected.size()) {
        const std::vector<std::string> tail(
            log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end());
        EXPECT_EQ(tail, expected) << k.what;
    }
    return r;
}

TEST(InputPhase, EachDocumentedCheckGivesItsMessagesAndTheAbnormalEnd) {
    const Broken cases[] = {
        {"first step after last step",
         "cntl.dat",
         2,
         "5 4 1.0e6",
         {" ### data error (k3d_read_cntdat)", " iters > itere", " (k3d_read_cntdat)"}},
        {"restart interval zero",
         "cntl.dat",
         3,
         "5 0 10 0",
         {" ### data error (k3d_read_cntdat)", " (k3d_read_cntdat)"}},
        {"time-step safety factor above 1",
         "cntl.dat",
         4,
         "1.5 1.0 -999 -999",
         {" ### data error (k3d_read_cntdat)", " dtsafe > 1", " (k3d_read_cntdat)"}},
        {"largest time step not positive",
         "cntl.dat",
         4,
         "0.5 0.0 -999 -999",
         {" ### data error (k3d_read_cntdat)", " dtmax <= 0", " (k3d_read_cntdat)"}},
        {"unknown time integration",
         "cntl.dat",
         7,
         "3 1 1",
         {" ### data error (k3d_read_cntdat)", " intstp must be 1, 2, or -1",
          " (k3d_read_cntdat)"}},
        {"species count of the start above the table",
         "cntl.dat",
         11,
         "3",
         {" ### data error (k3d_read_cntdat)", " nsx(= 3 ) > ms(= 2 )", " (k3d_read_cntdat)"}},
        {"molar mass zero",
         "cntl.dat",
         25,
         "0.0 1005.0 0.0 0.0 0.0 0.0",
         {" ### data error (k3d_read_spcies)", " wm <= 0", " (k3d_read_spcies)"}},
        {"history point outside the grid",
         "cntl.dat",
         28,
         "2 2 1  5 2 4",
         {" ### data error (k3d_read_hstpnt)", " specified point is out of bounds",
          " index (i,j,k) =  5 2 4", " (k3d_read_hstpnt)"}},
        {"coupling group DATE_AND_PLACE missing",
         "cntl.dat",
         35,
         "",
         {" file \"cntl.dat\": DATE_AND_PLACE : the group is not given", " ### error : end of file",
          " namelist = date_and_place", " iostat = -1", " (k3d_nml_errmsg0)",
          " (kcp_module_data)(inputdata)", " (kpc_prep_init)"}},
        {"grid coordinates not increasing",
         "grid.dat",
         1,
         "0.0 2.0 2.0 6.0 8.0",
         {" ### data error (k3d_read_grid)", " x(i) <= x(i-1)", " i,x(i),x(i-1) =  2 2.0 2.0",
          " (k3d_read_grid)"}},
        {"grid count differing from the control data",
         "grid.dat",
         0,
         "6",
         {" ### data error (k3d_read_grid)", " nx-1 != mx(= 4 )", " (k3d_read_grid)"}},
        {"b.c. species count differing",
         "bc.dat",
         1,
         "2",
         {" ### data error (k3d_read_bndcnd)", " nsx != ns(= 1 )", " (k3d_read_bndcnd)"}},
        {"b.c. temperature flag out of range",
         "bc.dat",
         4,
         "2 1 7 2 2",
         {" ### data error (k3d_read_bndcnd)", " value is < 1 or >  4", " (k3d_read_bndcnd)"}},
        {"b.c. value that is not a number",
         "bc.dat",
         5,
         "0.0 0.0 x 300.0 0.0",
         {" ### error : read error", " (k3d_read_bndcnd)"}},
        {"b.c. file ending early",
         "bc.dat",
         2,
         "8",
         {" ### error : end of file", " (k3d_read_bndcnd)"}},
        {"radiative wall temperature without the radiosity model",
         "bc.dat",
         4,
         "2 1 4 2 2",
         {" ### error : data error", " radiative boundary has been specified", " (rad_prep_init)"}},
        {"ceiling without a condition over its first column",
         "bc.dat",
         28,
         "1 4 0 3 5 5 -1",
         {" file \"bc.dat\" line 1: kmaxbc = 0 leaves the upper z domain face to the regions, "
          "and none covers it at this cell",
          " ### data error (k3d_prep_ckbnd1)",
          " no boundary condition specified at (k+1/2) cell face", " index of cell =  1 1 5",
          " (k3d_prep_ckbnd1)"}},
    };
    for (const auto& k : cases) {
        expect_abnormal_end(k);
    }
}

// Values that are not finite numbers are read errors wherever they stand: in the fixed text
// inputs (through the input layer), in the coupling files and namelist groups (through their
// readers' error paths). Finite values whose products overflow are refused where they meet.
TEST(InputPhase, ValuesThatAreNotFiniteAreRefused) {
    const struct {
        const char* file;
        std::size_t line;
        const char* text;
        const char* report;
    } fixed[] = {
        {"cntl.dat", 8, "NaN 0.5 0.5 0.5",
         "input error: file \"cntl.dat\" line 9: expected a real number, found \"NaN\""},
        {"cntl.dat", 23, "Infinity 0.6",
         "input error: file \"cntl.dat\" line 24: expected a real number, found \"Infinity\""},
        {"grid.dat", 1, "0.0 2.0 4.0 6.0 inf",
         "input error: file \"grid.dat\" line 2: expected a real number, found \"inf\""},
    };
    for (const auto& k : fixed) {
        CaseDir c;
        uttest::replace_line(c / k.file, k.line, k.text);
        const auto r = c.run();
        EXPECT_EQ(r.status, 2) << k.text;
        EXPECT_NE(r.err.find(k.report), std::string::npos) << r.err;
    }

    const Broken cases[] = {
        {"SurfTemp wall area of minus infinity",
         "surftemp.txt",
         1,
         "1 1 0 14 300.0 300.0 -inf 0.0 0.0 0.0 0.0",
         {" ### error : read error in SurfTemp file", " (kpc_read_surftemp)",
          " (k3d_module_fv)   (mkofrac)"}},
        {"Porous fraction that is not a number",
         "porous.txt",
         1,
         "2 2 1 NaN 1.0 1.0 1.0 1.0 1.0 1.0",
         {" ### error : read error in Porous file", " (kpc_read_porous)",
          " (k3d_module_fv)   (mkofrac)"}},
        {"namelist value that is not a number",
         "cntl.dat",
         34,
         "&DUMMYGRID NXF=0, NYF=0, DXF=NaN /",
         {" ### error : read error", " namelist = dummygrid", " iostat = 1", " (k3d_nml_errmsg0)",
          " (kcp_module_data)(inputdata)", " (kpc_prep_init)"},
         "input error: file \"cntl.dat\" line 35: bad value for \"DXF\" in group &DUMMYGRID: "
         "expected a real number, found \"NaN\""},
        {"ambient temperature too large for the ambient density",
         "cntl.dat",
         18,
         "1e308",
         {" ### data error (k3d_prep_ambient)", " pp0,tamb =  101325.0 1.0E+308",
          " ramb,aklw =  0.0 Infinity", " (k3d_prep_ambient)"}},
    };
    for (const auto& k : cases) {
        const auto r = expect_abnormal_end(k);
        EXPECT_NE(r.err.find(k.report), std::string::npos) << r.err;
    }
}

// The corrections of the k-epsilon model are refused at input where they could not run as
// asked: the "mkc" model without the k-epsilon model that makes its factors, and the
// nonlinear model 2, which has no stress of its own; so is a solid-conduction group without
// its conductivity.
TEST(InputPhase, ModelSwitchesThatCannotRunAreRefused) {
    const Broken cases[] = {
        {"nonlinear k-epsilon model 2",
         "cntl.dat",
         37,
         "&NONLNRKE NLKMDL=2 /",
         {" ### error : data error", " nlkmdl =  2",
          " model 2 computes no stress : it must be 0 or 1", " (nlk_module_data)(inputdata)",
          " (nlk_prep_init)"}},
        {"mkc correction without the k-epsilon model",
         "cntl.dat",
         37,
         "&MKCMODEL MKCMDL=1 /",
         {" ### error : data error",
          " mkc model needs lturb = 1, ltemp > 0, ldift > 0 and lvisc > 0 : mkcmdl = 1, "
          "lturb = 0, ltemp = 1, ldift = 1, lvisc = 1",
          " (mkc_prep_init)"}},
        // The solid conduction's values are checked whether it is on or off.
        {"solid conduction without its conductivity",
         "cntl.dat",
         37,
         "&SOLID CALSLD=F, TMP=300.0, RHO=2000.0, CP=800.0 /",
         {" ### error : data error", " lack of rmd", " (sld_module_data)(inputdata)",
          " (sld_prep_init)"}},
    };
    for (const auto& k : cases) {
        expect_abnormal_end(k);
    }
    // Groups that leave the models off are accepted, and so is the nonlinear model, which
    // does nothing without the k-epsilon model.
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 37,
                         "&SOLID CALSLD=F, TMP=300.0, RHO=2000.0, CP=800.0, RMD=1.5 /");
    uttest::replace_line(c / "cntl.dat", 38, "&NONLNRKE NLKMDL=1 /");
    uttest::replace_line(c / "cntl.dat", 39, "&MKCMODEL MKCMDL=0 /");
    const auto r = c.run();
    EXPECT_EQ(r.status, 0) << r.err;
}

// Margins of the surface model's area at the top of the integer range leave no cell of the
// area: refused where DUMMYGRID is read, naming the file and the line of the group.
TEST(InputPhase, MarginsBeyondTheGridAreRefusedAtInput) {
    for (const char* group : {"&DUMMYGRID NXF=2147483647, NYF=0, DXF=1.0 /",
                              "&DUMMYGRID NXF=0, NYF=2147483647, DXF=1.0 /"}) {
        CaseDir c;
        uttest::replace_line(c / "cntl.dat", 34, group);
        const auto r = c.run();
        EXPECT_EQ(r.status, 231) << group << r.err;
        const auto log = read_lines(c / "log");
        EXPECT_LT(find_line(log, " ### error : data error"), log.size()) << group;
        EXPECT_LT(find_line(log, " (kcp_module_data)(inputdata)"), log.size()) << group;
        EXPECT_EQ(uttest::lines_starting(log, " file \"cntl.dat\" line 35: NXF,NYF =").size(), 1u)
            << group;
        EXPECT_EQ(log.back(), " ### abnormaly terminated") << group;
    }
}

// The Exner options that stop the run: the reference pressure with a potential temperature,
// and a hydrostatic start (idrdp other than 1, 3 taken as 2) that the sample's boundary
// conditions give no top region for. The stops stay (status 231), and the run log names the
// options' line, their values as written and why, before the program error.
TEST(InputPhase, ExnerOptionsThatStopNameTheirLine) {
    const struct {
        const char* line;
        const char* where;
        const char* program_error; // on standard output or in the run log
        bool in_log;
    } cases[] = {
        {"1 2 0",
         " file \"cntl.dat\" line 32: idrdp,itmpt,ifcro = 1 2 0 : a potential temperature (itmpt "
         "other than 1) needs the pressure field (idrdp other than 1)",
         " ### program error -1- (k3d_module_exner)(chk_bc_exnr)", false},
        {"1 5 0",
         " file \"cntl.dat\" line 32: idrdp,itmpt,ifcro = 1 5 0 : a potential temperature (itmpt "
         "other than 1) needs the pressure field (idrdp other than 1)",
         " ### program error -1- (k3d_module_exner)(chk_bc_exnr)", false},
        {"3 1 0",
         " file \"cntl.dat\" line 32: idrdp,itmpt,ifcro = 3 1 0 : idrdp other than 1 builds the "
         "hydrostatic start, but no region of file \"bc.dat\" with iv = 4 on the top face covers "
         "column i,j = 1 1",
         " ### program error -1- (k3d_init_exner)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CaseDir dir;
        uttest::replace_line(dir / "cntl.dat", 31, c.line);
        const auto r = dir.run();
        EXPECT_EQ(r.status, 999 % 256);
        EXPECT_NE(r.err.find("STOP 999"), std::string::npos);
        const auto log = read_lines(dir / "log");
        const std::size_t at = find_line(log, c.where);
        ASSERT_LT(at, log.size());
        if (c.in_log) {
            ASSERT_LT(at + 1, log.size());
            EXPECT_EQ(log[at + 1], c.program_error);
        } else {
            EXPECT_NE(r.out.find(std::string(c.program_error) + "\n"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(uttest::read_file(dir / "out1.txt").empty());
    }
}

TEST(InputPhase, TwoDimensionalCavityReadsItsBoundaryConditions) {
    CaseDir c("cavity");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    const std::vector<std::string> echo{" B.C. at bound of computational domain",
                                        "   iminbc,imaxbc =  0 0",
                                        "   jminbc,jmaxbc =  0 0",
                                        "   kminbc,kmaxbc =  0 0",
                                        " ",
                                        " no. of species : nsx =  1",
                                        " no. of boundary condition : nbdc =  4"};
    const std::size_t at = find_line(log, echo.front());
    ASSERT_LT(at + echo.size(), log.size());
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(at),
                                       log.begin() + static_cast<std::ptrdiff_t>(at + echo.size())),
              echo);
}

TEST(InputPhase, UnreadableControlLineEndsThroughTheInputLayer) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 31, "1 x 0");
    const auto r = c.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find("input error: file \"cntl.dat\" line 32: expected an integer, found \"x\""),
        std::string::npos)
        << r.err;
}

} // namespace
