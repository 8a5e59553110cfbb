// What the readers of the surface model's data accept and keep, beyond the small case: the
// namelist defaults, the start values of the per-patch state, the area warnings and the
// canopy-grid limits of the patch table, materials of different lengths, and the monthly
// re-read of the surface properties.
#include "surface/data/surface_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using uttest::Lines;
using uttest::SurfaceCase;

TEST(SurfaceData, AbsentGroupKeepsTheDefaultsSilently) {
    uttest::SurfaceFiles files;
    files.open_control("&OTHER /\n");
    ut::tsrf_module_data::TsrfData d;
    int ierr = -1;
    ut::tsrf_module_data::inputdata(files.ctl_unit, files.log_unit, files.msg_unit, d, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(d.LCNVRG, 1);
    EXPECT_EQ(d.DZG, 0.05);
    EXPECT_EQ(d.ZLG, 0.75);
    EXPECT_EQ(d.DZW, 1e10);
    EXPECT_EQ(d.WSKY0, 1.0);
    EXPECT_EQ(d.HTRNS, 11.6);
    EXPECT_FALSE(d.LTRSMPL);
    EXPECT_EQ(d.TMP_INIT_LAND, 300.0);
    EXPECT_EQ(d.TMP_INIT_BLDNG, 300.0);
    EXPECT_EQ(d.mzg, 15);
    EXPECT_EQ(d.cnvtol, 1e-5);
    EXPECT_TRUE(files.log().empty());
    EXPECT_TRUE(files.messages().empty());
}

TEST(SurfaceData, LimitValuesAreAccepted) {
    for (const char* group : {"&TSRF_DATA WSKY0=0 /\n", "&TSRF_DATA WSKY0=1 /\n",
                              "&TSRF_DATA HTRNS=0 /\n", "&TSRF_DATA TMP_INIT_LAND=1e-3 /\n"}) {
        uttest::SurfaceFiles files;
        files.open_control(group);
        ut::tsrf_module_data::TsrfData d;
        int ierr = -1;
        ut::tsrf_module_data::inputdata(files.ctl_unit, files.log_unit, files.msg_unit, d, ierr);
        EXPECT_EQ(ierr, 0) << group;
        EXPECT_EQ(files.log().front(), "&TSRF_DATA") << group;
    }
}

TEST(SurfaceData, StartValuesOfThePerPatchState) {
    uttest::SurfaceFiles files;
    ut::tsrf_module_data::TsrfData d;
    d.WSKY0 = 0.7;
    d.TMP_INIT_LAND = 285.0;
    int ierr = -1;
    ut::tsrf_module_data::allocdata01(files.msg_unit, 3, d, ierr);
    ASSERT_EQ(ierr, 0);
    ut::tsrf_module_data::allocdata02(files.msg_unit, 3, 4, d, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(d.mzg, 4);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(d.ptch_solve(m), 0);
        EXPECT_EQ(d.ptch_hc(m), 11.0);
        EXPECT_DOUBLE_EQ(d.ptch_hm(m), 0.011);
        EXPECT_EQ(d.wsky(m), 0.7);
        EXPECT_EQ(d.ptch_air(4, m), 0.0);
        EXPECT_EQ(d.ptch_hflx(6, m), 0.0);
        EXPECT_EQ(d.ptch_mist(2, m), 0.0);
        EXPECT_EQ(d.tsrf_tlyr(m, 0), 285.0);
        EXPECT_EQ(d.tsrf_tlyr(m, 4), 285.0);
        EXPECT_EQ(d.tsrf_tlyr_prev(m, 4), 0.0);
        EXPECT_EQ(d.tsrf_lyr_dz(m, 4), 1e10);
        EXPECT_EQ(d.tsrf_lyr_rhoc(m, 1), 1.0);
        EXPECT_EQ(d.tsrf_lyr_wext(m, 1), 1e10);
        EXPECT_EQ(d.tsrf_lyr_cond(m, 0), 0.0);
        EXPECT_EQ(d.tsrf_uvalue(m, 2), 0.0);
    }
    EXPECT_EQ(d.tsrf_tlyr.lbound(1), 0);
    EXPECT_EQ(d.tsrf_lyr_dz.lbound(1), 1);
    EXPECT_EQ(d.lai_simpl_idx.size(), 0U);
}

// Areas <= 0 are kept as 1e-20 with a warning, named first with the file, the line, the PID
// and the area; only the first ten lines are reported, over both files together.
TEST(PatchTable, AreaWarningsAreCountedOverBothFiles) {
    SurfaceCase c;
    c.patch_text = "header\n";
    for (int n = 1; n <= 11; ++n) {
        c.patch_text += std::to_string(n) + " " + std::to_string(100 + n) + " 1 1 0 " +
                        (n == 5 ? "-2.0" : "0") + " 0 0 1 3 10 0\n";
    }
    c.treepatch_text = "header\n1 201 2 2 1 0.0 1 0 0 2 2 1\n";
    c.building_ids.clear();
    ASSERT_EQ(c.set_up(), 0);
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(c.patch.area(m), 1e-20) << m;
    }
    const Lines msg = uttest::without_dir(c.messages(), c.dir);
    int warnings = 0;
    for (std::size_t n = 0; n < msg.size(); ++n) {
        if (msg[n] == "%%% warning : invalid data") {
            ++warnings;
            ASSERT_LT(n + 3, msg.size());
            ASSERT_GE(n, 1U);
            EXPECT_EQ(msg[n - 1], "file \"Patch\" line " + std::to_string(warnings + 1) + ": PID " +
                                      std::to_string(100 + warnings) +
                                      " : area = " + (warnings == 5 ? "-2.0" : "0.0"));
            EXPECT_EQ(msg[n + 1],
                      warnings == 5 ? "area in Patch data = -2.0" : "area in Patch data = 0.0");
            EXPECT_EQ(msg[n + 2], "it must be > 0");
            EXPECT_EQ(msg[n + 3], "pid = " + std::to_string(100 + warnings));
        }
    }
    EXPECT_EQ(warnings, 10);
}

// The warning of a TreePatch line names that file; the other lines of the table give none.
TEST(PatchTable, AreaWarningOfATreePatchLineNamesItsFile) {
    SurfaceCase c;
    c.treepatch_text = "header\n1 201 2 2 1 -1.0E+308 1 0 0 2 2 1\n";
    ASSERT_EQ(c.set_up(), 0);
    EXPECT_EQ(c.patch.area(9), 1e-20);
    EXPECT_EQ(c.patch.area(1), 1.0);
    const Lines msg = uttest::without_dir(c.messages(), c.dir);
    const Lines expected{"file \"TreePatch\" line 2: PID 201 : area = -1.0E+308",
                         "%%% warning : invalid data", "area in TreePatch data = -1.0E+308",
                         "it must be > 0", "pid = 201"};
    const auto at = std::search(msg.begin(), msg.end(), expected.begin(), expected.end());
    EXPECT_NE(at, msg.end());
    EXPECT_EQ(std::count(msg.begin(), msg.end(), "%%% warning : invalid data"), 1);
}

// Tree patches are indexed on the canopy grid, which divides every cell by NDIV in x and y.
TEST(PatchTable, TreePatchLimitsOnTheCanopyGrid) {
    const struct {
        const char* line;
        int ndiv;
        bool ok;
        int iloc, jloc, kloc;
    } cases[] = {
        {"1 201 8 6 4 0.5 1 0 0 2 2 1", 2, true, 9, 6, 5},     // i = nx_core x NDIV
        {"1 201 9 6 4 0.5 1 0 0 2 2 1", 2, false, 0, 0, 0},    // one beyond
        {"1 201 4 3 4 0.5 1 0 0 2 2 1", 1, true, 5, 3, 5},     // NDIV 1: the core
        {"1 201 5 3 4 0.5 1 0 0 2 2 1", 1, false, 0, 0, 0},    //
        {"1 201 1 1 0 0.5 -1 0 0 2 1 1", 2, true, 0, 1, 1},    // -x face: the cell before 1
        {"1 201 1 1 0 0.5 0 1e-7 -1 2 5 1", 2, true, 1, 1, 0}, // normal within 1e-6
        {"1 201 1 1 0 0.5 0 -1 0 2 4 1", 2, false, 0, 0, 0},   // +y face, normal towards -y
    };
    for (const auto& t : cases) {
        SurfaceCase c;
        c.ndiv = t.ndiv;
        c.treepatch_text = std::string("header\n") + t.line + "\n";
        c.control_text = "&TSRF_DATA /\n";
        const int ierr = c.set_up();
        EXPECT_EQ(ierr == 0, t.ok) << t.line;
        if (t.ok) {
            EXPECT_EQ(c.patch.ptch_ijk_loc(1, 9), t.iloc) << t.line;
            EXPECT_EQ(c.patch.ptch_ijk_loc(2, 9), t.jloc) << t.line;
            EXPECT_EQ(c.patch.ptch_ijk_loc(3, 9), t.kloc) << t.line;
        }
    }
}

// The dummy margins move the local cells and shrink the core that the files index.
TEST(PatchTable, DummyMarginsShiftTheLocalCells) {
    SurfaceCase c;
    c.mx = 7;
    c.pd.mxglb = 7;
    c.control_text = "&DUMMYGRID NXF=2, NXB=1 /\n&TSRF_DATA /\n";
    ASSERT_EQ(c.set_up(), 0);
    EXPECT_EQ(c.grd.nx_core(c.pd), 4);
    EXPECT_EQ(c.patch.ptch_ijk_loc(1, 1), 3);
    EXPECT_EQ(c.patch.ptch_ijk_loc(1, 9), 2 + 2 + 1); // the tree cell moved across +x
    SurfaceCase beyond;
    beyond.mx = 7;
    beyond.pd.mxglb = 7;
    beyond.control_text = "&DUMMYGRID NXF=2, NXB=2 /\n&TSRF_DATA /\n";
    EXPECT_EQ(beyond.set_up(), 1); // the patches at i = 4 lie in the margin behind
}

TEST(Materials, ElementsOfDifferentLengths) {
    SurfaceCase c;
    c.mat_text = "header\n"
                 "10 1 1 0 0 1 0.30 1\n"
                 "\n" // blank lines are passed over
                 "20 1 1 0 0 1 0.50 2\n"
                 "30 3 2 0 0 4 0.10 3\n"
                 "30 3 2 0 0 4 0.05 4\n"
                 "30 3 2 0 0 4 0.05 4\n"
                 "30 3 2 0 0 4 0.02 3\n"
                 "40 2 1 0 0 1 0.20 3\n";
    ASSERT_EQ(c.set_up(), 0);
    const auto& m = c.mat;
    EXPECT_EQ(m.nmatprp, 4);
    EXPECT_EQ(m.maxele, 4);
    EXPECT_EQ(m.surfid_min, 10);
    EXPECT_EQ(m.surfid_max, 40);
    EXPECT_EQ(m.pos(3), 3);
    EXPECT_EQ(m.strct(3), 2);
    EXPECT_EQ(m.nolyr(3), 4);
    EXPECT_EQ(m.thick(4, 3), 0.02);
    EXPECT_EQ(m.ele_surfcd(2, 3), 4);
    // The empty element slots of the one-element materials keep their start values.
    EXPECT_EQ(m.thick(2, 1), 1e10);
    EXPECT_EQ(m.ele_surfcd(4, 1), 1);
    EXPECT_EQ(c.data.tsrf_nlyr(3), 4);
    const Lines msg = c.messages();
    EXPECT_NE(std::find(msg.begin(), msg.end(), "%%% nmatprp= 4"), msg.end());
}

TEST(Materials, HeaderOnlyGivesNoMaterialUntilAPatchNeedsOne) {
    uttest::SurfaceFiles files;
    files.open_text(43, "MatEleProp", "header\n");
    ut::tsrf_module_matprp::MaterialTable mat;
    int ierr = -1;
    ut::tsrf_module_matprp::read_matprp(files.msg_unit, 43, mat, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(mat.nmatprp, 0);
    EXPECT_EQ(mat.maxele, 1);
    EXPECT_EQ(mat.surfid.size(), 1U);
    EXPECT_EQ(files.messages(), (Lines{"%%% nmatprp= 0"}));
}

TEST(SurfaceProperties, TableRowsAndFixedRows) {
    SurfaceCase c;
    ASSERT_EQ(c.set_up(), 0);
    const auto& s = c.srfprp;
    EXPECT_EQ(s.nsrfprp, 4);
    EXPECT_EQ(s.msrfprp, 6);
    EXPECT_EQ(s.srfcd_min, 1);
    EXPECT_EQ(s.srfcd_max, 4);
    EXPECT_EQ(s.alb(1), 0.2);
    EXPECT_EQ(s.beta(2), 1.0);
    EXPECT_EQ(s.srf_rhocp(3), 1.6e6);
    EXPECT_DOUBLE_EQ(s.srf_lambda(3), 1.6);
    EXPECT_EQ(s.wext(2), 1.0);
    EXPECT_EQ(s.alb(5), 0.0);
    EXPECT_EQ(s.ems(5), 1.0);
    EXPECT_EQ(s.alb(6), 1.0);
    EXPECT_EQ(s.ems(6), 0.0);
    EXPECT_EQ(s.srf_rhocp(6), 1.0);
    EXPECT_EQ(s.srf_lambda(5), 1.0);
    EXPECT_EQ(s.SurfCD(6), 1);
}

// A month's file replaces every property under the same codes in the same order; another
// count or another order is refused.
TEST(SurfaceProperties, MonthlyReread) {
    const struct {
        const char* text;
        int ierr;
    } cases[] = {
        {"header\n1 0.5 0.9 0 1 1 0 0\n2 0.1 0.9 0 1 1 0 0\n", 0},
        {"header\n2 0.5 0.9 0 1 1 0 0\n1 0.1 0.9 0 1 1 0 0\n", 1},
        {"header\n1 0.5 0.9 0 1 1 0 0\n", 1},
        {"header\n1 0.5 0.9 0 1 1 0 0\n2 0.1 0.9 0 1 1 0 0\n3 0.1 0.9 0 1 1 0 0\n", 1},
    };
    for (const auto& c : cases) {
        uttest::SurfaceFiles files;
        files.open_text(44, "SurfProp", "header\n1 0.2 0.95 0 2 3 1 0\n2 0.3 0.95 0 2 3 1 0\n");
        ut::tsrf_module_srfprp::SurfPropTable tab;
        int ierr = -1;
        ut::tsrf_module_srfprp::read_srfprp(files.msg_unit, 44, tab, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(tab.srf_lambda(1), 6.0);
        ut::io().close(44);
        files.open_text(44, "SurfProp.month", c.text);
        ut::tsrf_module_srfprp::read_srfprp(files.msg_unit, 44, tab, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.text;
        if (c.ierr == 0) {
            EXPECT_EQ(tab.alb(1), 0.5);
            EXPECT_EQ(tab.srf_lambda(1), 0.0); // alf = 0: no conductivity
            EXPECT_EQ(tab.alb(4), 1.0);
            EXPECT_TRUE(files.messages().empty());
        } else {
            EXPECT_EQ(files.messages(), (Lines{"### error : invalid multi-day data",
                                               "(tsrf_module_srfprp)(read_srfprp)"}));
        }
    }
}

} // namespace
