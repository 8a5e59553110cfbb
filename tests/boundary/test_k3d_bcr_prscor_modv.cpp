/*
 * Checks k3d_bcr_prscor_modv, which writes a pressure-correction gradient on the normal faces of
 * boundary regions and should leave every other face alone. GradCase builds a small block with a
 * width column per direction, a pressure that differs in every cell, and gradient arrays preset to
 * 9 so that any face the kernel touches shows up. Each test fills the table through add_region,
 * calls run once and compares faces with 2·sigma·p/width of the fluid cell. Sigma is -1 when the
 * fluid lies below the face and +1 when it lies above.
 */
#include "boundary/k3d_bcr_prscor_modv.hpp"

#include "bc_text.hpp"

#include <gtest/gtest.h>

namespace {

struct GradCase {
    int mx, my, mz, ngx, ngy, ngz;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> p, gx, gy, gz;
    ut::BoundaryTable tb{8};

    GradCase(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0) {
        // Cell widths i + 1 along x, 1 along y and z.
        const auto table = [](int m, bool growing) {
            ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 1.0);
            for (int i = -1; i <= m + 2; ++i) {
                // Column 3 holds the width that width() reads: i + 3 along x, so width(4) is 7,
                // and 1 along y and z; the other columns stay 1.
                g(i, 3) = growing ? i + 3.0 : 1.0;
            }
            return g;
        };
        xgrd = table(mx, true);
        ygrd = table(my, false);
        zgrd = table(mz, false);
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        p.resize(box, 0.0);
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    // The pressure 10i + j + 0.1k is distinct in every cell of the extended box,
                    // so each expected value pins down which cell the kernel read; for example
                    // p(4, 2, 1) = 42.1.
                    p(i, j, k) = 10.0 * i + j + 0.1 * k;
                }
            }
        }
        // 9 is the sentinel for a face the kernel must not touch.
        gx.resize(box, 9.0);
        gy.resize(box, 9.0);
        gz.resize(box, 9.0);
    }

    void run() {
        ut::k3d_bcr_prscor_modv(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, xgrd.cview(),
                                ygrd.cview(), zgrd.cview(), p.cview(), gx.view(), gy.view(),
                                gz.view(), tb);
    }
    double width(int i) const { return xgrd(i, 3); }
};

TEST(PressureCorrectionGradient, FixedPressureAndClosedPlanes) {
    // Fluid below the upper x face (sigma -1): 2*(-1)*p(mx)/width(mx).
    struct Case {
        int ip;
        bool zero;
    };
    // ip 3 and ip 1 expect the pressure gradient; ip 2 expects 0 on the plane.
    for (const Case c : {Case{3, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.ip);
        GradCase w(4, 3, 2);
        // Plane at x face 4 over cells j 1..3 and k 1..2, with the fluid below.
        bctest::add_region(w.tb, {4, 4, 0, 3, 0, 2, -1}, {c.ip, 2, 2, 2, 2});
        w.run();
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                const double expected = c.zero ? 0.0 : -2.0 * w.p(4, j, k) / w.width(4);
                EXPECT_DOUBLE_EQ(w.gx(4, j, k), expected);
                EXPECT_EQ(w.gx(3, j, k), 9.0);
            }
        }
        // The box's j range 0..3 counts faces, so only cells 1..3 are set and the ghost row j = 0
        // keeps 9.
        EXPECT_EQ(w.gx(4, 0, 1), 9.0);
        for (const double v : w.gy.flat()) {
            EXPECT_EQ(v, 9.0);
        }
    }
}

TEST(PressureCorrectionGradient, WorkedNumber) {
    GradCase w(4, 3, 2);
    w.p(4, 2, 1) = 4.0;
    w.xgrd(4, 3) = 2.0;
    bctest::add_region(w.tb, {4, 4, 0, 3, 0, 2, -1}, {3, 2, 2, 2, 2});
    w.run();
    // 2 · (-1) · 4 / 2 = -4.
    EXPECT_DOUBLE_EQ(w.gx(4, 2, 1), -4.0);
}

TEST(PressureCorrectionGradient, VolumeAndInnerPlane) {
    {
        GradCase w(5, 3, 2);
        // Volume over cells i 2..3. The lower face 1 takes the cell below (sigma -1) and the upper
        // face 3 takes the cell above (sigma +1); the inner face 2 is not a region face.
        bctest::add_region(w.tb, {1, 3, 0, 3, 0, 2, 0}, {3, 2, 2, 2, 2});
        w.run();
        EXPECT_DOUBLE_EQ(w.gx(1, 2, 1), -2.0 * w.p(1, 2, 1) / w.width(1));
        EXPECT_DOUBLE_EQ(w.gx(3, 2, 1), 2.0 * w.p(4, 2, 1) / w.width(4));
        EXPECT_EQ(w.gx(2, 2, 1), 9.0);
        // The volume spans cells in all three directions: its y and z faces are set too.
        EXPECT_DOUBLE_EQ(w.gy(2, 0, 1), -2.0 * w.p(2, 0, 1) / 1.0);
        EXPECT_DOUBLE_EQ(w.gz(2, 2, 2), 2.0 * w.p(2, 2, 3) / 1.0);
    }
    {
        // A plane with fluid on both sides: the cell above is visited last and stays.
        GradCase w(5, 3, 2);
        bctest::add_region(w.tb, {2, 2, 0, 3, 0, 2, 0}, {3, 2, 2, 2, 2});
        w.run();
        EXPECT_DOUBLE_EQ(w.gx(2, 1, 2), 2.0 * w.p(3, 1, 2) / w.width(3));
    }
}

TEST(PressureCorrectionGradient, OneCellDirections) {
    GradCase w(4, 1, 1);
    bctest::add_region(w.tb, {0, 0, 0, 1, 0, 1, 1}, {3, 2, 2, 2, 2});
    // A volume: no faces along the single-cell directions.
    bctest::add_region(w.tb, {2, 3, 0, 1, 0, 1, 0}, {3, 2, 2, 2, 2});
    w.run();
    // The plane at x face 0 has the fluid above, so it gives 2 · p(1)/width(1).
    EXPECT_DOUBLE_EQ(w.gx(0, 1, 1), 2.0 * w.p(1, 1, 1) / w.width(1));
    EXPECT_DOUBLE_EQ(w.gx(2, 1, 1), -2.0 * w.p(2, 1, 1) / w.width(2));
    EXPECT_DOUBLE_EQ(w.gx(3, 1, 1), 2.0 * w.p(4, 1, 1) / w.width(4));
    // y and z have a single cell and no ghost layers, so neither region yields faces along them.
    EXPECT_EQ(w.gy(1, 1, 1), 9.0);
    EXPECT_EQ(w.gz(1, 1, 1), 9.0);
}

} // namespace
