// The building of the fractions on a small box of 4 x 3 x 3 cells of 1 m, all fluid, with a
// Porous file that sets single cells and faces: the closing limits (a value at the limit stays
// open, one just below is closed), a fluid cell whose faces are all closed, the faces of
// boundary-region planes opened again when LVFRAC is false, the y faces of a periodic
// direction, and the two error paths.
#include "geometry/mkofrac.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace fvm = ut::k3d_module_fv;

constexpr int mx = 4, my = 3, mz = 3, ng = 2;

class Mkofrac : public ::testing::Test {
protected:
    static constexpr int log_unit = 31;
    static constexpr fvm::CouplingUnits units{33, 34, 35, 36};

    Mkofrac() {
        for (auto* g : {&xgrd, &ygrd, &zgrd}) {
            const int n = g == &xgrd ? mx : (g == &ygrd ? my : mz);
            g->resize({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 1.0);
            for (int i = -1; i <= n + 2; ++i) {
                (*g)(i, 1) = i;
                (*g)(i, 2) = i - 0.5;
            }
        }
        iobs.resize(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 1);
        pd.mxglb = mx;
        pd.myglb = my;
        pd.mzglb = mz;
        kcp.date[3] = 14;
    }
    void TearDown() override { ut::io().close_all(); }

    // Builds the fractions with a Porous file and empty Heat, SurfTemp and Lad files; returns the
    // error flag. The Porous file lists every column of the grid at its first layer, fully
    // open (the surface model lists every column of its area), then `rows`.
    int build(const Lines& rows) {
        std::string porous = "i j k vol xlo xhi ylo yhi zlo zhi\n";
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                porous += std::to_string(i) + " " + std::to_string(j) + " 0 1 1 1 1 1 1 1\n";
            }
        }
        for (const auto& r : rows) {
            porous += r + "\n";
        }
        const std::pair<int, std::string> files[] = {{units.porous, porous},
                                                     {units.heat, "header\n"},
                                                     {units.surftemp, "header\n"},
                                                     {units.lad, "header\n"}};
        for (const auto& [unit, text] : files) {
            const auto name = dir / ("unit" + std::to_string(unit));
            uttest::write_file(name, text);
            ut::io().open_or_stop(
                unit, {name.string(), ut::Form::formatted, ut::Status::old, ut::Action::read});
        }
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        int ierr = -1;
        fvm::mkofrac(ut::LogUnits{log_unit, log_unit}, units,
                     ut::BlockExtents{mx, my, mz, ng, ng, ng}, xgrd.cview(), ygrd.cview(),
                     zgrd.cview(), iobs.view(), kcp, 0, *tb, pd, indcmm, fv, {}, ierr);
        return ierr;
    }
    Lines log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<int, 3> iobs;
    ut::ProcessData pd;
    ut::kcp_module_data::CouplingSetup kcp;
    std::unique_ptr<ut::BoundaryTable> tb = std::make_unique<ut::BoundaryTable>(4);
    ut::k3d_module_indcmm::ExchangeBoxes indcmm;
    fvm::FvData fv;
};

// A value as the files write it, every digit kept.
std::string text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A Porous row (file numbering: k from 0) for cell (i, j, 1) with its volume and six faces.
std::string row(int i, int j, double vol, const std::string& faces = "1 1 1 1 1 1") {
    return std::to_string(i) + " " + std::to_string(j) + " 0 " + text(vol) + " " + faces;
}

TEST_F(Mkofrac, ValuesAtTheLimitsStayOpenAndJustBelowAreClosed) {
    const struct {
        const char* what;
        double vol;   // of cell (2,2,1)
        double xface; // of the upper x face of cell (3,2,1)
        bool cell_open, face_open;
    } cases[] = {
        {"at both limits", 0.05, 0.05, true, true},
        {"just below both limits", 0.0499999, 0.0499999, false, false},
        {"cell at its limit, face below", 0.05, 0.04, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fv = fvm::FvData{};
        iobs.fill(1);
        ASSERT_EQ(build({row(2, 2, c.vol), row(3, 2, 1.0, "1 " + text(c.xface) + " 1 1 1 1")}), 0);
        EXPECT_EQ(iobs(2, 2, 1), c.cell_open ? 1 : 0);
        EXPECT_EQ(fv.igrp(2, 2, 1), c.cell_open ? 0 : 1);
        // A closed cell holds 1.0 and its six faces are shut.
        EXPECT_EQ(fv.gmc(2, 2, 1), c.cell_open ? c.vol : 1.0);
        const double shut = c.cell_open ? 1.0 : 0.0;
        EXPECT_EQ(fv.gmx(1, 2, 1), shut);
        EXPECT_EQ(fv.gmx(2, 2, 1), shut);
        EXPECT_EQ(fv.gmy(2, 1, 1), shut);
        EXPECT_EQ(fv.gmz(2, 2, 1), shut);
        EXPECT_EQ(fv.gmx(3, 2, 1), c.face_open ? c.xface : 0.0);
        // The copies keep the face as read.
        EXPECT_EQ(fv.gmx0(3, 2, 1), c.xface);
        EXPECT_EQ(iobs(3, 2, 1), 1);
        ut::io().close_all();
    }
}

TEST_F(Mkofrac, FluidCellWithEveryFaceClosedIsClosed) {
    ASSERT_EQ(build({row(2, 2, 1.0, "0 0 0 0 0 0")}), 0);
    EXPECT_EQ(iobs(2, 2, 1), 0);
    EXPECT_EQ(fv.igrp(2, 2, 1), 1);
    EXPECT_EQ(fv.gmc(2, 2, 1), 1.0);
    // Its neighbours keep their other faces and stay fluid.
    for (auto [i, j, k] : {std::tuple{1, 2, 1}, {3, 2, 1}, {2, 1, 1}, {2, 3, 1}, {2, 2, 2}}) {
        EXPECT_EQ(iobs(i, j, k), 1) << i << j << k;
    }
    int fluid = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                fluid += iobs(i, j, k);
            }
        }
    }
    EXPECT_EQ(fluid, mx * my * mz - 1);
}

// The floor as a region plane on z face 0: a Porous row closes the lower face of cell (1,1,1);
// with LVFRAC false the face of the region plane next to the fluid cell is opened again.
TEST_F(Mkofrac, LvfracFalseReopensTheFacesOfRegionPlanes) {
    for (const bool lvfrac : {true, false}) {
        SCOPED_TRACE(lvfrac);
        fv = fvm::FvData{};
        fv.lvfrac = lvfrac;
        tb->nbnd = 1;
        const int box[7] = {0, mx, 0, my, 0, 0, 1};
        for (int n = 0; n < 7; ++n) {
            tb->indbnd(n + 1, 1) = box[n];
        }
        ASSERT_EQ(build({row(1, 1, 1.0, "1 1 1 1 0 1")}), 0);
        EXPECT_EQ(fv.gmz(1, 1, 0), lvfrac ? 0.0 : 1.0);
        EXPECT_EQ(fv.gmz0(1, 1, 0), 0.0);
        EXPECT_EQ(iobs(1, 1, 1), 1);
        ut::io().close_all();
    }
}

// The upper y face of cell (2,3,1) is one physical face with the lower y face of cell (2,1,1)
// when y is periodic: both take the smaller value. Under a mirror the lower face stays open.
TEST_F(Mkofrac, PeriodicYFacesAgreeAcrossTheDomain) {
    for (const bool periodic : {false, true}) {
        SCOPED_TRACE(periodic);
        fv = fvm::FvData{};
        tb->bcdom = periodic ? std::array<int, 6>{0, 0, 1, 1, 0, 0} : std::array<int, 6>{};
        ASSERT_EQ(build({row(2, 3, 1.0, "1 1 1 0.3 1 1")}), 0);
        EXPECT_EQ(fv.gmy(2, 3, 1), 0.3);
        EXPECT_EQ(fv.gmy(2, 0, 1), periodic ? 0.3 : 1.0);
        EXPECT_EQ(fv.gmy(3, 0, 1), 1.0);
        ut::io().close_all();
    }
}

TEST_F(Mkofrac, ErrorPathsEndWithTheModuleTrailer) {
    // A failing reader: its own lines, then the trailer.
    ASSERT_EQ(build({row(9, 1, 1.0)}), 1);
    Lines lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{" (kpc_read_porous)", " (k3d_module_fv)   (mkofrac)"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), " ### error : data error in Porous file"),
              lines.end());
    ut::io().close_all();

    // A second call finds the fields there: the allocation error.
    fv = fvm::FvData{};
    ASSERT_EQ(build({}), 0);
    ut::io().close_all();
    ASSERT_EQ(build({}), 1);
    lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{" ### error : allocation failed", " (k3d_module_fv)   (mkofrac)"}));
}

} // namespace
