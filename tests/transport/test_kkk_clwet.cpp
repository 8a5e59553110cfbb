#include "transport/kkk_clwet.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

namespace fvm = ut::k3d_module_fv;

// A box of cells with the fraction module's fields, all open and without surfaces, and the
// fields the factors read: still air of density 1.2, viscosity 1.8e-5, k_w 0.04, gb 0.
struct ClwetBox : uttest::FlowBox {
    fvm::FvData fv;
    ut::Array<double, 3> gb;
    ut::Array<double, 4> ak, snorm;
    ut::Array<double, 3> fwtt, fwty;
    double prturb = 0.9, scturb = 0.7;

    ClwetBox(int nx, int ny, int nz)
        : FlowBox(nx, ny, nz), gb(box(), 0.0), ak(box(3), 0.04), snorm(box(3), 0.0),
          fwtt(box(), -1.0), fwty(box(), -1.0) {
        fvm::allocate_fields(fv, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
        r.fill(1.2);
        amu.fill(1.8e-5);
    }

    void run() {
        ut::KeConstants ke;
        ut::k3d_prep_kecnst(ke);
        ut::kkk_clwet(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, xgrd.cview(), ygrd.cview(),
                      zgrd.cview(), fv, amu.cview(), ut::component(r.cview(), 1), ru.cview(),
                      rv.cview(), rw.cview(), ak.cview(), gb.cview(), ke, prturb, scturb,
                      fwtt.view(), fwty.view(), snorm.view(), std::array<int, 6>{},
                      ut::ProcessData{}, ut::k3d_module_indcmm::ExchangeBoxes{});
    }

    // Number of interior cells whose two factors are not both 1.
    int interior_cells_not_one() const {
        int n = 0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    n += (fwtt(i, j, k) != 1.0 || fwty(i, j, k) != 1.0) ? 1 : 0;
                }
            }
        }
        return n;
    }

    // Number of cells of the extended grid whose two factors are not both `f`.
    int cells_not(double f) const {
        int n = 0;
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    n += (fwtt(i, j, k) != f || fwty(i, j, k) != f) ? 1 : 0;
                }
            }
        }
        return n;
    }
};

// The factor X of a wall cell from the log law, written out as the model states it.
double expected_x(double speed, double y, double kw, double rho, double mu, double gb) {
    const double kappa = 0.42;
    const double cmu = 0.09;
    const double e = std::exp(kappa * 5.5);
    const double ustar = std::sqrt(std::sqrt(cmu) * kw);
    const double q = kappa * ustar * speed / std::log(e * rho * ustar * y / mu);
    const double h = std::abs(q) / ((kappa * y) * (kappa * y));
    return 2.0 + 0.4 * gb / (cmu * std::max(1.0e-10, gb + h));
}

const int sizes[][3] = {{3, 2, 4}, {1, 3, 2}, {2, 1, 1}, {1, 1, 1}};

TEST(KkkClwet, CellsWithoutFirstClassSurfaceKeepOne) {
    for (const auto& s : sizes) {
        ClwetBox b(s[0], s[1], s[2]);
        SCOPED_TRACE(b.name());
        b.gb.fill(5.0);
        b.ru.fill(2.0);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    b.fv.swlr(i, j, k, 2) = 1.0;
                    b.fv.swlr(i, j, k, 3) = 0.5;
                }
            }
        }
        b.run();
        EXPECT_EQ(b.cells_not(1.0), 0);
    }
}

TEST(KkkClwet, WallCellWithoutBuoyancyTakesTwiceThePrandtlNumber) {
    struct Case {
        double prturb, scturb, fwtt, fwty;
    };
    const Case cases[] = {{0.9, 0.7, 1.8, 1.4}, {0.4, 0.3, 1.0, 1.0}, {1.0, 0.45, 2.0, 1.0}};
    for (const auto& s : sizes) {
        for (const auto& c : cases) {
            ClwetBox b(s[0], s[1], s[2]);
            SCOPED_TRACE(b.name() + " prturb " + std::to_string(c.prturb));
            b.prturb = c.prturb;
            b.scturb = c.scturb;
            b.ru.fill(1.5);
            b.fv.swlr(b.mx, 1, b.mz, 1) = 0.3;
            b.run();
            EXPECT_DOUBLE_EQ(b.fwtt(b.mx, 1, b.mz), c.fwtt);
            EXPECT_DOUBLE_EQ(b.fwty(b.mx, 1, b.mz), c.fwty);
            // The ghost cell beyond the upper x face mirrors the wall cell.
            EXPECT_DOUBLE_EQ(b.fwtt(b.mx + std::min(b.ngx, 1), 1, b.mz), c.fwtt);
            EXPECT_EQ(b.interior_cells_not_one(), c.fwtt == 1.0 && c.fwty == 1.0 ? 0 : 1);
        }
    }
}

TEST(KkkClwet, StronglyNegativeBuoyancyDropsBothFactorsToOne) {
    ClwetBox b(2, 2, 2);
    b.fv.swlr(1, 2, 1, 1) = 1.0;
    b.rv.fill(0.8);
    b.gb.fill(-50.0);
    b.run();
    EXPECT_EQ(b.cells_not(1.0), 0);
}

TEST(KkkClwet, LogLawWallTermWithClampedWallDistance) {
    struct Case {
        double swlr1, y;
    };
    // dx 1, dy 2, dz 1: volume/surface 2/swlr, clamped to [min, max] of the horizontal widths.
    const Case cases[] = {{0.5, 1.0}, {1.6, 0.5 * 2.0 / 1.6}, {100.0, 0.5}};
    for (const auto& c : cases) {
        ClwetBox b(3, 2, 1);
        SCOPED_TRACE(std::to_string(c.swlr1));
        uttest::FlowBox::set_widths(b.ygrd, [](int) { return 2.0; });
        // u of cell (2,1,1) is 1.2 / 1.2 = 1 m/s; v 0.6 * 2 / (2 * 1.2) = 0.5 m/s.
        b.ru.fill(1.2);
        b.rv.fill(0.6);
        b.gb.fill(0.02);
        b.fv.swlr(2, 1, 1, 1) = c.swlr1;
        b.run();
        const double x = expected_x(std::sqrt(1.0 + 0.25), c.y, 0.04, 1.2, 1.8e-5, 0.02);
        EXPECT_DOUBLE_EQ(b.fwtt(2, 1, 1), std::max(1.0, 0.9 * x));
        EXPECT_DOUBLE_EQ(b.fwty(2, 1, 1), std::max(1.0, 0.7 * x));
        EXPECT_GT(b.fwtt(2, 1, 1), 1.0);
        EXPECT_LT(b.fwtt(2, 1, 1), 0.9 * (2.0 + 0.4 / 0.09));
    }
}

TEST(KkkClwet, VelocityAlongTheHorizontalNormalDoesNotCount) {
    // Cell (2,1,1) is closed below in x: its surface normal points along +x, so a flow along
    // x gives no speed along the wall and the wall term vanishes (X = 2 + 0.4/cmu); the same
    // flow along y counts in full.
    struct Case {
        double ru, rv;
        bool along_wall;
    };
    const Case cases[] = {{3.0, 0.0, false}, {0.0, 3.0, true}};
    for (const auto& c : cases) {
        ClwetBox b(3, 2, 2);
        b.fv.gmx(1, 1, 1) = 0.0;
        b.fv.swlr(2, 1, 1, 1) = 1.0;
        b.ru.fill(c.ru);
        b.rv.fill(c.rv);
        b.gb.fill(0.01);
        b.run();
        const double x =
            c.along_wall ? expected_x(2.5, 0.5, 0.04, 1.2, 1.8e-5, 0.01) : 2.0 + 0.4 / 0.09;
        EXPECT_DOUBLE_EQ(b.fwtt(2, 1, 1), 0.9 * x) << c.along_wall;
        EXPECT_DOUBLE_EQ(b.fwty(2, 1, 1), 0.7 * x) << c.along_wall;
    }
}

TEST(KkkClwet, DegenerateLogLawGivesNoWallTerm) {
    // No friction velocity (k_w 0 or negative) and a logarithm argument of exactly 1 leave
    // H = 0, so X = 2 + 0.4/cmu instead of a non-number.
    const double e = std::exp(0.42 * 5.5);
    const double ustar = std::sqrt(std::sqrt(0.09) * 0.04);
    struct Case {
        double kw, mu;
    };
    const Case cases[] = {{0.0, 1.8e-5}, {-0.01, 1.8e-5}, {0.04, e * 1.2 * ustar * 0.5}};
    for (const auto& c : cases) {
        ClwetBox b(2, 2, 1);
        SCOPED_TRACE(std::to_string(c.kw));
        b.fv.swlr(1, 2, 1, 1) = 1.0;
        b.ak.fill(c.kw);
        b.amu.fill(c.mu);
        b.ru.fill(1.0);
        b.gb.fill(0.01);
        b.run();
        EXPECT_DOUBLE_EQ(b.fwtt(1, 2, 1), 0.9 * (2.0 + 0.4 / 0.09));
        EXPECT_DOUBLE_EQ(b.fwty(1, 2, 1), 0.7 * (2.0 + 0.4 / 0.09));
    }
}

} // namespace
