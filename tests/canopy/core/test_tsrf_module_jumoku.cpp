/*
 * Tests the tsrf_module_jumoku state and its routines. The cases cover grid and sub-cell widths,
 * per-band face flux stores, sun-direction buffers for canopy elements and grid faces, the stored
 * air state, and input of the TSRF_JUMOKU group. Face fluxes must be stored with storeflux before
 * setflux returns them, and until then setflux yields zeros. Bad widths or bands stop the program
 * with a message in the form " ### program error -n- (module)(routine)". The input tests read
 * through SurfaceFiles and compare messages after the case directory is removed from them.
 */
#include "canopy/core/tsrf_module_jumoku.hpp"

#include "canopy/core/canopy_test_support.hpp"
#include "support/log_fixture.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using ut::Array;
using ut::Extent;
using ut::jmk_module_data::JmkData;
using ut::tsrf_module_jumoku::TsrfJumoku;

using uttest::grid_table;

TEST(TsrfModuleJumoku, GridWidthsAndSubCellWidths) {
    TsrfJumoku jmu;
    jmu.NDIV = 2;
    const Array<double, 2> x = grid_table({4.0, 6.0}), y = grid_table({1.0}),
                           z = grid_table({0.5, 2.0, 3.0});
    // With NDIV = 2, each x width is split into two equal sub-widths (4 into 2,2 and 6 into 3,3)
    // and the y width 1 into 0.5. The z width 3.0 and the x width 6.0 are kept whole.
    ut::tsrf_module_jumoku::set_grid(jmu, 6, 2, 1, 3, x.cview(), y.cview(), z.cview());
    const double sdx[] = {2.0, 2.0, 3.0, 3.0};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(jmu.jmk_sdx(i), sdx[i - 1]);
    }
    EXPECT_EQ(jmu.jmk_sdy(2), 0.5);
    EXPECT_EQ(jmu.jmk_gdz(3), 3.0);
    EXPECT_EQ(jmu.jmk_gdx(2), 6.0);
}

TEST(TsrfModuleJumoku, WidthNotPositiveStops) {
    TsrfJumoku jmu;
    const Array<double, 2> x = grid_table({4.0, 6.0}), y = grid_table({1.0, 0.0}),
                           z = grid_table({1.0});
    // A zero y width stops with exit code 1 and only the error line, with no STOP line as in the
    // store_sundir stops.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_module_jumoku::set_grid(jmu, 6, 2, 2, 1, x.cview(), y.cview(), z.cview());
        },
        ::testing::ExitedWithCode(1),
        "^ ### program error -1- \\(tsrf_module_jumoku\\)\\(set_grid\\)\n$");
}

// A canopy state of the given domain counts, enough for the face stores.
JmkData counts(int njmk, int njmkdm) {
    JmkData jmk;
    jmk.njmk = njmk;
    jmk.njmkdm = njmkdm;
    // At least 1, so that zero counts still give arrays with a non-empty extent.
    jmk.njmkal = std::max(njmk, 1);
    jmk.njmkdmal = std::max(njmkdm, 1);
    return jmk;
}

TEST(TsrfModuleJumoku, FaceRadiationPerBand) {
    TsrfJumoku jmu;
    const JmkData jmk = counts(1, 3);
    Array<double, 2> fx({Extent{1, 3}, Extent{1, 2}}), fy = fx, fz = fx;
    // Before anything is kept: zeros.
    fx.fill(7.0);
    // Filled with 7.0 first, to show that setflux overwrites with zeros rather than leaving the
    // array alone.
    ut::tsrf_module_jumoku::setflux(jmu, jmk, 1, fx.view(), fy.view(), fz.view());
    for (double v : fx.flat()) {
        EXPECT_EQ(v, 0.0);
    }
    for (int m = 1; m <= 3; ++m) {
        for (int s = 1; s <= 2; ++s) {
            fx(m, s) = m + 0.1 * s;
            fy(m, s) = -m;
            fz(m, s) = 10.0 * m + s;
        }
    }
    ut::tsrf_module_jumoku::storeflux(jmu, jmk, 2, fx.cview(), fy.cview(), fz.cview());
    Array<double, 2> gx({Extent{1, 3}, Extent{1, 2}}), gy = gx, gz = gx;
    ut::tsrf_module_jumoku::setflux(jmu, jmk, 2, gx.view(), gy.view(), gz.view());
    // Band 2 returns exactly what was stored: gx(3,2) = 3 + 0.1*2.
    EXPECT_EQ(gx(3, 2), 3.2);
    EXPECT_EQ(gy(2, 1), -2.0);
    EXPECT_EQ(gz(1, 2), 12.0);
    // Band 1 was not touched.
    ut::tsrf_module_jumoku::setflux(jmu, jmk, 1, gx.view(), gy.view(), gz.view());
    // Storing band 2 leaves band 1 at zeros.
    EXPECT_EQ(gz(1, 2), 0.0);
}

// Canopy cell i = 5 with NDIV = 2 lies in grid column 3 at sub-position 1: its upper x face is
// sub-face position 1, its lower one position 0.
TEST(TsrfModuleJumoku, SunDirectionBuffersOfACanopyCell) {
    TsrfJumoku jmu;
    jmu.NDIV = 2;
    JmkData jmk = counts(1, 7);
    jmk.jmk_cell.resize({Extent{1, 3}, Extent{1, 1}});
    jmk.jmk_cell(1, 1) = 5;
    jmk.jmk_cell(2, 1) = 2;
    jmk.jmk_cell(3, 1) = 1;
    const int nx = 3, ny = 1, nz = 1;
    Array<int, 3> item({Extent{0, nx}, Extent{0, ny}, Extent{0, nz}}, 0);
    // Marks grid cell (3,1,1) as number 1, the cell that holds canopy cell 5.
    item(3, 1, 1) = 1;
    Array<double, 3> subx({Extent{0, 2}, Extent{1, 2}, Extent{1, 1}}, 0.0);
    Array<double, 3> suby({Extent{1, 2}, Extent{0, 2}, Extent{1, 1}}, 0.0);
    Array<double, 4> subz({Extent{1, 2}, Extent{1, 2}, Extent{1, 2}, Extent{1, 1}}, 0.0);
    Array<double, 4> sct({Extent{1, 2}, Extent{1, 2}, Extent{1, 1}, Extent{1, 2}}, 0.0);
    subx(0, 2, 1) = 0.4;
    subx(1, 2, 1) = 0.3;
    suby(1, 2, 1) = 0.2;
    suby(1, 1, 1) = 0.25;
    subz(1, 2, 2, 1) = 0.9;
    subz(1, 2, 1, 1) = 0.6;
    sct(1, 2, 1, 1) = 0.01;
    Array<double, 3> b({Extent{0, nx}, Extent{0, ny}, Extent{0, nz}}, 0.5);
    // Band 2 is stored. Element 1 has y cell 2 (sub-position 2 of column 1) and z cell 1. Entries
    // with second index 1 come from the upper faces (subx 0.3, suby 0.2, subz 0.9) and entries
    // with second index 2 from the lower faces (0.4, 0.25, 0.6).
    ut::tsrf_module_jumoku::store_sundir(jmu, jmk, nx, ny, nz, 1, 2, item.cview(), subx.cview(),
                                         suby.cview(), subz.cview(), sct.cview(), sct.cview(),
                                         sct.cview(), b.cview(), b.cview(), b.cview());
    EXPECT_EQ(jmu.jmk_beamx(1, 1, 2), 0.3);
    EXPECT_EQ(jmu.jmk_beamx(1, 2, 2), 0.4);
    EXPECT_EQ(jmu.jmk_beamy(1, 1, 2), 0.2);
    EXPECT_EQ(jmu.jmk_beamy(1, 2, 2), 0.25);
    EXPECT_EQ(jmu.jmk_beamz(1, 1, 2), 0.9);
    EXPECT_EQ(jmu.jmk_beamz(1, 2, 2), 0.6);
    EXPECT_EQ(jmu.jmk_scatz(1, 1, 2), 0.01);
    // Band 1 stays zero.
    EXPECT_EQ(jmu.jmk_beamx(1, 1, 1), 0.0);
    // The grid buffers take the given face arrays, here 0.5 everywhere.
    EXPECT_EQ(jmu.jmk_gbeamy(3, 1, 0, 2), 0.5);

    // Another band, or a canopy cell outside the numbered grid cells, stops the program.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_module_jumoku::store_sundir(
                jmu, jmk, nx, ny, nz, 1, 3, item.cview(), subx.cview(), suby.cview(), subz.cview(),
                sct.cview(), sct.cview(), sct.cview(), b.cview(), b.cview(), b.cview());
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -1- \\(tsrf_module_jumoku\\)\\(store_sundir\\)\nSTOP 999");
    // With the grid cell no longer numbered, the canopy cell has no grid cell and the stop code is
    // -2.
    item(3, 1, 1) = 0;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_module_jumoku::store_sundir(
                jmu, jmk, nx, ny, nz, 1, 1, item.cview(), subx.cview(), suby.cview(), subz.cview(),
                sct.cview(), sct.cview(), sct.cview(), b.cview(), b.cview(), b.cview());
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -2- \\(tsrf_module_jumoku\\)\\(store_sundir\\)\nSTOP 999");
}

// The buffers are made for the canopy and the block and cleared; a block of other extents gets
// buffers of its own extents, not the old ones.
TEST(TsrfModuleJumoku, SunDirectionBuffersFollowTheBlock) {
    TsrfJumoku jmu;
    JmkData jmk = counts(3, 7);
    // Element extents follow njmk, grid extents run from 0 to nx, ny and nz, and the last extent
    // holds two bands. That makes jmk_scatz 3 elements by 2 by 2 bands.
    ut::tsrf_module_jumoku::alloc_sundir(jmu, jmk, 4, 4, 3);
    EXPECT_EQ(jmu.jmk_beamx.ubound(0), 3);
    EXPECT_EQ(jmu.jmk_scatz.size(), 3U * 2U * 2U);
    EXPECT_EQ(jmu.jmk_gbeamz.ubound(0), 4);
    jmu.jmk_gbeamx(4, 4, 3, 2) = 1.0;
    jmu.jmk_beamy(3, 2, 1) = 1.0;
    // A second call with the same extents clears what was set.
    ut::tsrf_module_jumoku::alloc_sundir(jmu, jmk, 4, 4, 3);
    EXPECT_EQ(jmu.jmk_gbeamx(4, 4, 3, 2), 0.0);
    EXPECT_EQ(jmu.jmk_beamy(3, 2, 1), 0.0);

    // The grid buffers take the new block's extents, starting at 0.
    ut::tsrf_module_jumoku::alloc_sundir(jmu, jmk, 5, 5, 3);
    for (const auto* g : {&jmu.jmk_gbeamx, &jmu.jmk_gbeamy, &jmu.jmk_gbeamz}) {
        EXPECT_EQ(g->lbound(0), 0);
        EXPECT_EQ(g->ubound(0), 5);
        EXPECT_EQ(g->ubound(1), 5);
        EXPECT_EQ(g->ubound(2), 3);
        EXPECT_EQ(g->ubound(3), 2);
    }
    jmk = counts(5, 7);
    // The element extent follows the new njmk of 5.
    ut::tsrf_module_jumoku::alloc_sundir(jmu, jmk, 5, 5, 3);
    EXPECT_EQ(jmu.jmk_scatx.ubound(0), 5);
}

class TsrfModuleJumokuLog : public uttest::LogFileTest {};

TEST_F(TsrfModuleJumokuLog, AirStateKeptOnlyForElements) {
    TsrfJumoku jmu;
    Array<double, 2> tq({Extent{1, 4}, Extent{1, 2}}, 1.0);
    tq(2, 2) = 301.5;
    int ierr = -1;
    // With zero elements nothing is kept and jmk_tqair stays empty. With two, values are copied as
    // given, and neither call writes to the log.
    ut::tsrf_module_jumoku::storetqair(jmu, log_unit, 2, 0, tq.cview(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(jmu.jmk_tqair.size(), 0U);
    ut::tsrf_module_jumoku::storetqair(jmu, log_unit, 2, 2, tq.cview(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(jmu.jmk_tqair(2, 2), 301.5);
    EXPECT_TRUE(log_lines().empty());
}

TEST(TsrfModuleJumoku, BandOfTheFaceStoresChecked) {
    TsrfJumoku jmu;
    const JmkData jmk = counts(1, 1);
    Array<double, 2> f({Extent{1, 1}, Extent{1, 2}}, 0.0);
    // Band 0 for storeflux and band 3 for setflux are refused, and each stops with exit code 1.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_module_jumoku::storeflux(jmu, jmk, 0, f.cview(), f.cview(), f.cview());
        },
        ::testing::ExitedWithCode(1),
        "^ ### program error -1- \\(tsrf_module_jumoku\\)\\(storeflux\\)\n$");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::tsrf_module_jumoku::setflux(jmu, jmk, 3, f.view(), f.view(), f.view());
        },
        ::testing::ExitedWithCode(1),
        "^ ### program error -1- \\(tsrf_module_jumoku\\)\\(setflux\\)\n$");
}

} // namespace

namespace {

// Reads TSRF_JUMOKU from a control file of `text`; returns the message lines.
uttest::Lines read_jumoku(const std::string& text, TsrfJumoku& jmu, int& ierr,
                          uttest::Lines* log = nullptr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    ut::tsrf_module_jumoku::inputdata(jmu, f.ctl_unit, f.log_unit, f.msg_unit, ierr);
    if (log != nullptr) {
        *log = f.log();
    }
    // Messages are returned without the case directory, so the file shows as "control".
    return uttest::without_dir(f.messages(), f.dir);
}

// A file without the group writes no messages and no echo, and leaves NDIV and NSKIP_SUNDIR at 1.
TEST(TsrfModuleJumokuInput, AbsentGroupKeepsTheDefaultsSilently) {
    TsrfJumoku jmu;
    int ierr = -1;
    uttest::Lines log;
    EXPECT_TRUE(read_jumoku("&OTHER A=1 /\n", jmu, ierr, &log).empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(jmu.NDIV, 1);
    EXPECT_EQ(jmu.NSKIP_SUNDIR, 1);
}

TEST(TsrfModuleJumokuInput, GroupIsEchoedAndChecked) {
    struct Case {
        std::string group;
        uttest::Lines messages;
    };
    // Every refusal ends with this line.
    const std::string trailer = "(tsrf_module_jumoku)(inputdata)";
    const Case cases[] = {
        {"NDIV=2, NSKIP_SUNDIR=3", {}},
        // A refusal names the file, the group's line and the value first.
        {"NDIV=0, NSKIP_SUNDIR=0",
         {"file \"control\" line 1: TSRF_JUMOKU : NDIV = 0", "### error : data error", "ndiv = 0",
          "it must be > 0", trailer}},
        {"NSKIP_SUNDIR=-1",
         {"file \"control\" line 1: TSRF_JUMOKU : NSKIP_SUNDIR = -1", "### error : data error",
          "nskip_sundir = -1", "it must be > 0", trailer}},
        {"NDIV=x",
         {"### error : read error", "namelist = tsrf_jumoku", "iostat = 1", "(k3d_nml_errmsg0)",
          trailer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        TsrfJumoku jmu;
        int ierr = -1;
        uttest::Lines log;
        // Valid values give no messages. A non-positive value gives the data error for the first
        // failing key. A non-number gives a read error reported through k3d_nml_errmsg0 with
        // iostat 1.
        EXPECT_EQ(read_jumoku("&TSRF_JUMOKU " + c.group + " /\n", jmu, ierr, &log), c.messages);
        EXPECT_EQ(ierr, c.messages.empty() ? 0 : 1);
        // The echo starts with the group name even when a value is refused or cannot be read.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "&TSRF_JUMOKU");
        if (c.messages.empty()) {
            EXPECT_EQ(jmu.NDIV, 2);
            EXPECT_EQ(jmu.NSKIP_SUNDIR, 3);
        }
    }
}

} // namespace
