/*
 * Exercises the diffusion operator k3d_cldif0 on small FlowBox blocks through the KeCase fixture,
 * which owns every array the call takes; its run method forwards them with a chosen kind and
 * component count. Each test fills the fields, calls run and reads dkdt. The operator adds to dkdt
 * rather than overwriting it, so an expected value is the starting content plus the net face flux.
 * Region entries are appended to the boundary table before run. The error stop for a wrong kind is
 * observed in a death-test child whose standard output goes to a file.
 */
#include "transport/k3d_cldif0.hpp"

#include "mass_flux_box.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// k and epsilon on a FlowBox with open faces, diffusivities 0.5 (k) and 0.25 (epsilon).
struct KeCase {
    uttest::FlowBox box;
    ut::k3d_module_fv::FvData fv;
    // Tests add a region entry by incrementing nbnd and filling that column.
    ut::BoundaryTable tb{4};
    ut::Cldif0Work work;
    // Component 1 of ak and dif is k and component 2 is epsilon; dkdt must hold zero or a known
    // preset before run.
    ut::Array<double, 4> ak, dif, dkdt;

    KeCase(int nx, int ny, int nz) : box(nx, ny, nz) {
        // Face fractions of 1 on every face, so a face is closed only where a test zeroes it.
        for (auto* a : {&fv.gmx, &fv.gmy, &fv.gmz}) {
            a->resize(box.box(), 1.0);
        }
        ak.resize(box.box(2), 0.0);
        dif.resize(box.box(2), 0.5);
        dkdt.resize(box.box(2), 0.0);
        // Loops use the array's own bounds, ghosts included, so every cell the operator may read
        // has epsilon diffusivity 0.25.
        for (int k = ak.lbound(2); k <= ak.ubound(2); ++k) {
            for (int j = ak.lbound(1); j <= ak.ubound(1); ++j) {
                for (int i = ak.lbound(0); i <= ak.ubound(0); ++i) {
                    dif(i, j, k, 2) = 0.25;
                }
            }
        }
    }
    // Defaults cover both components with kind 5; kind 3 triggers the error stop, and ncmp 1
    // serves single-component arrays.
    void run(int kind = 5, int ncmp = 2) {
        ut::k3d_cldif0(ut::BlockExtents{box.mx, box.my, box.mz, box.ngx, box.ngy, box.ngz}, ncmp,
                       kind, box.xgrd.cview(), box.ygrd.cview(), box.zgrd.cview(), ak.cview(),
                       dif.cview(), dkdt.view(), fv, tb, work);
    }
};

TEST(TurbulenceDiffusion, LinearProfilesGiveNoTendencyAndAStepSpreads) {
    struct Case {
        int nx, ny, nz;
    };
    for (const Case& s : {Case{4, 3, 2}, Case{1, 3, 4}, Case{5, 1, 1}}) {
        KeCase c(s.nx, s.ny, s.nz);
        SCOPED_TRACE(c.box.name());
        // Widths grow with i, so centre spacing is uneven; a profile linear in the centre
        // coordinate xgrd(i, 2) still has one slope on every x face, so the face fluxes of each
        // cell cancel.
        uttest::FlowBox::set_widths(c.box.xgrd, [](int i) { return 1.0 + 0.25 * (i + 2); });
        for (int k = c.ak.lbound(2); k <= c.ak.ubound(2); ++k) {
            for (int j = c.ak.lbound(1); j <= c.ak.ubound(1); ++j) {
                for (int i = c.ak.lbound(0); i <= c.ak.ubound(0); ++i) {
                    c.ak(i, j, k, 1) = 1.0 + 0.5 * c.box.xgrd(i, 2) + 0.25 * j - 0.125 * k;
                    c.ak(i, j, k, 2) = 2.0 - 0.5 * c.box.xgrd(i, 2) + 0.75 * k;
                }
            }
        }
        // Preset to 3.0, so a zero net flux shows as an unchanged value, which also proves the
        // operator adds to dkdt.
        c.dkdt.fill(3.0);
        c.run();
        for (int k = 1; k <= c.box.mz; ++k) {
            for (int j = 1; j <= c.box.my; ++j) {
                for (int i = 1; i <= c.box.mx; ++i) {
                    EXPECT_NEAR(c.dkdt(i, j, k, 1), 3.0, 1e-13);
                    EXPECT_NEAR(c.dkdt(i, j, k, 2), 3.0, 1e-13);
                }
            }
        }
    }
    // A step in k across x face 2 of unit cells: 0.5 * 1 leaves cell 3 and enters cell 2.
    KeCase c(4, 2, 2);
    // Ranges include the ghosts, so only x face 2 sees a jump in k; epsilon stays uniform and gets
    // no tendency.
    for (int k = -1; k <= 4; ++k) {
        for (int j = -1; j <= 4; ++j) {
            for (int i = 3; i <= 6; ++i) {
                c.ak(i, j, k, 1) = 1.0;
            }
        }
    }
    c.run();
    EXPECT_DOUBLE_EQ(c.dkdt(2, 1, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(c.dkdt(3, 1, 1, 1), -0.5);
    EXPECT_DOUBLE_EQ(c.dkdt(3, 1, 1, 2), 0.0);
}

TEST(TurbulenceDiffusion, RegionValueOverHalfACellAndClosedFace) {
    // A y plane at face 0 with the fluid row 1 above (side +1), ik = 1: k 0.2 and epsilon 0.1
    // at the face, cells hold 1.0 and 0.5; the closed x face 2 stops the interior step.
    KeCase c(3, 3, 2);
    const int n = ++c.tb.nbnd;
    const int box[7] = {0, 3, 0, 0, 0, 2, 1};
    for (int e = 0; e < 7; ++e) {
        c.tb.indbnd(e + 1, n) = box[e];
    }
    c.tb.kndbnd(5, n) = 1;
    c.tb.akbnd(1, n) = 0.2;
    c.tb.akbnd(2, n) = 0.1;
    c.ak.fill(1.0);
    // Epsilon steps from 0.5 to 0.75 at x face 2, which is closed just below, so cells 2 and 3 of
    // row 2 must keep zero tendency.
    for (int k = -1; k <= 4; ++k) {
        for (int j = -1; j <= 5; ++j) {
            for (int i = -1; i <= 5; ++i) {
                c.ak(i, j, k, 2) = i >= 3 ? 0.75 : 0.5;
            }
        }
    }
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            c.fv.gmx(2, j, k) = 0.0;
        }
    }
    c.run();
    // Flux into row 1 from below: slice 2 of face 0 = 2 * 0.5 * (1.0 - 0.2) / 1, removed.
    EXPECT_DOUBLE_EQ(c.dkdt(1, 1, 1, 1), -0.8);
    // Same half-cell form for epsilon: 2 * 0.25 * (0.5 - 0.1) = 0.2 leaves cell (1, 1, 1).
    EXPECT_DOUBLE_EQ(c.dkdt(1, 1, 1, 2), -2.0 * 0.25 * (0.5 - 0.1));
    // Row 2 has no region face and uniform k, so nothing changes there.
    EXPECT_DOUBLE_EQ(c.dkdt(1, 2, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(c.dkdt(2, 2, 1, 2), 0.0);
    EXPECT_DOUBLE_EQ(c.dkdt(3, 2, 1, 2), 0.0);
}

TEST(TurbulenceDiffusion, OneComponentFieldIsDiffusedWithoutRegions) {
    KeCase c(3, 1, 1);
    // Each of the three arrays is replaced by a one-component array; dif becomes 2 everywhere, and
    // run must then be given ncmp 1.
    c.ak.resize(c.box.box(1), 0.0);
    c.dif.resize(c.box.box(1), 2.0);
    c.dkdt.resize(c.box.box(1), 0.0);
    for (int i = 2; i <= 5; ++i) {
        c.ak(i, 1, 1, 1) = 1.0;
    }
    c.run(5, 1);
    // Only x face 1 has a jump: 2 * 1 / 1 = 2, gained by cell 1 and lost by cell 2.
    EXPECT_DOUBLE_EQ(c.dkdt(1, 1, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(c.dkdt(2, 1, 1, 1), -2.0);
}

// Runs the operator with kind 3 with standard output on a file.
void run_wrong_kind(int nx, int ny, const std::string& out) {
    // Descriptor 1 now points at the file, so the operator's message lands there; this runs in the
    // death test's child, so the parent keeps its own output.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    KeCase c(nx, ny, 2);
    c.run(3);
}

TEST(TurbulenceDiffusion, WrongKindStopsInFirstActiveDirection) {
    uttest::CaseDir dir("");
    struct Case {
        int nx, ny;
        const char* line;
    };
    // The number in the message follows the first direction with more than one cell: x for 3 x 3,
    // y when nx is 1, z when only nz is 2.
    for (const Case& c : {Case{3, 3, " ### program error -1- (k3d_cldif0)"},
                          Case{1, 3, " ### program error -2- (k3d_cldif0)"},
                          Case{1, 1, " ### program error -3- (k3d_cldif0)"}}) {
        const std::string out =
            (dir.path() / ("out" + std::to_string(c.nx) + std::to_string(c.ny))).string();
        // The child must exit with code 231 with STOP 999 on standard error, and the file must
        // hold only the error line.
        EXPECT_EXIT(run_wrong_kind(c.nx, c.ny, out), ::testing::ExitedWithCode(231), "STOP 999");
        EXPECT_EQ(uttest::read_lines(out), std::vector<std::string>{c.line});
    }
    // No active direction: no check and no tendency.
    KeCase c(1, 1, 1);
    // With one cell in every direction kind 3 passes without a stop, and dkdt stays zero.
    c.run(3);
    EXPECT_EQ(c.dkdt(1, 1, 1, 1), 0.0);
}

} // namespace
