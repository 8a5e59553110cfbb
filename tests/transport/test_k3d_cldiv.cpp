#include "transport/k3d_cldiv.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using uttest::FlowBox;

// The divergence call with its module data, on a box of fields.
struct Divergence {
    explicit Divergence(const FlowBox& b) : source(b.box(), 0.0), div(b.box(), -7.0) {
        rc.dtlim(1, 2) = 0.5;
        rc.dtlim(2, 2) = 4.0;
    }
    void run(const FlowBox& b, int intstp, double dt) {
        ut::k3d_cldiv(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, intstp, dt,
                      b.iobs.cview(), b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), b.r.cview(),
                      b.ru.cview(), b.rv.cview(), b.rw.cview(), source.cview(), div.view(), rc,
                      b.gmx.cview(), b.gmy.cview(), b.gmz.cview(), b.gmc.cview(), resid, rsdprf);
    }
    ut::RunControl rc;
    ut::Array<double, 3> source;
    ut::Array<double, 3> div;
    ut::k3d_module_resid::ResidData resid;
    ut::k3d_module_rsdprf::RsdprfData rsdprf;
};

// Anisotropic widths, different per direction and per cell, ghost rows included.
void stretch(FlowBox& b) {
    FlowBox::set_widths(b.xgrd, [](int i) { return 0.5 + 0.25 * (i + 1); });
    FlowBox::set_widths(b.ygrd, [](int j) { return 2.0 - 0.125 * (j + 1); });
    FlowBox::set_widths(b.zgrd, [](int k) { return 0.3 * std::pow(1.5, k + 1); });
}

const std::vector<std::array<int, 3>> sizes = {{3, 2, 4}, {1, 3, 2}, {4, 1, 3},
                                               {2, 3, 1}, {1, 1, 3}, {1, 1, 1}};

TEST(Cldiv, UniformFluxWithoutDensityChangeIsDivergenceFree) {
    for (const auto& n : sizes) {
        FlowBox b(n[0], n[1], n[2]);
        SCOPED_TRACE(b.name());
        stretch(b);
        b.ru.fill(1.7);
        b.rv.fill(-0.4);
        b.rw.fill(2.3);
        b.gmc.fill(0.6);
        Divergence d(b);
        d.run(b, 1, 0.1);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    EXPECT_NEAR(d.div(i, j, k), 0.0, 1e-14) << i << " " << j << " " << k;
                }
            }
        }
    }
}

// Fluxes linear in the face coordinate, ru = a x, rv = b y, rw = c z, have the divergence
// a + b + c per unit volume in a direction with two or more cells; a one-cell direction has
// no lower face of its own and contributes nothing.
TEST(Cldiv, LinearFluxGivesTheAnalyticImbalance) {
    const double a = 1.5, bb = -0.75, c = 2.25;
    for (const auto& n : sizes) {
        FlowBox b(n[0], n[1], n[2]);
        SCOPED_TRACE(b.name());
        stretch(b);
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    b.ru(i, j, k) = a * b.xgrd(i, 1);
                    b.rv(i, j, k) = bb * b.ygrd(j, 1);
                    b.rw(i, j, k) = c * b.zgrd(k, 1);
                }
            }
        }
        Divergence d(b);
        d.run(b, 1, 0.1);
        const double rate = (b.mx > 1 ? a : 0.0) + (b.my > 1 ? bb : 0.0) + (b.mz > 1 ? c : 0.0);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    EXPECT_NEAR(d.div(i, j, k), -b.volume(i, j, k) * rate, 1e-12)
                        << i << " " << j << " " << k;
                }
            }
        }
    }
}

// The open-area fractions weight the face fluxes; the volume factor is the full cell.
TEST(Cldiv, OpenFractionsWeightTheFaceFluxes) {
    FlowBox b(3, 1, 1);
    b.ru.fill(2.0);
    b.gmx(1, 1, 1) = 0.25; // upper face of cell 1, lower face of cell 2
    FlowBox::set_widths(b.xgrd, [](int i) { return i == 2 ? 0.5 : 1.0; });
    Divergence d(b);
    d.run(b, 1, 0.1);
    EXPECT_DOUBLE_EQ(d.div(1, 1, 1), -1.0 * (0.25 * 2.0 - 2.0) / 1.0);
    EXPECT_DOUBLE_EQ(d.div(2, 1, 1), -0.5 * (2.0 - 0.25 * 2.0) / 0.5);
    EXPECT_DOUBLE_EQ(d.div(3, 1, 1), 0.0);
}

// A cell that gains mass only through its density: -V gmc dr / step, the step being dt, or
// the momentum group's dtmax with the implicit operator whatever dt is.
TEST(Cldiv, DensityChangeOverTheStep) {
    struct Case {
        int intstp;
        double dt;
        double step;
    };
    const Case cases[] = {{1, 0.1, 0.1}, {2, 0.25, 0.25}, {-1, 0.1, 4.0}, {-1, 8.0, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "intstp " << c.intstp << " dt " << c.dt);
        FlowBox b(2, 3, 2);
        stretch(b);
        b.gmc.fill(0.4);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    b.r(i, j, k, 1) = 1.2 + 0.01 * (i + 2 * j + 3 * k);
                    b.r(i, j, k, 2) = 1.2;
                }
            }
        }
        Divergence d(b);
        d.run(b, c.intstp, c.dt);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    const double dr = b.r(i, j, k, 1) - b.r(i, j, k, 2);
                    EXPECT_NEAR(d.div(i, j, k), -b.volume(i, j, k) * 0.4 * dr / c.step, 1e-14);
                }
            }
        }
    }
}

TEST(Cldiv, SourceEntersPerUnitVolume) {
    FlowBox b(2, 2, 2);
    stretch(b);
    Divergence d(b);
    d.source.fill(0.3);
    d.source(2, 1, 2) = -1.0;
    d.run(b, 1, 0.1);
    EXPECT_DOUBLE_EQ(d.div(1, 1, 1), -b.volume(1, 1, 1) * 0.3);
    EXPECT_DOUBLE_EQ(d.div(2, 1, 2), b.volume(2, 1, 2));
}

// Solid cells and every ghost cell hold 0, whatever the array held before and however large
// the imbalance next to them.
TEST(Cldiv, SolidAndGhostCellsHoldZero) {
    FlowBox b(3, 2, 4);
    stretch(b);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                b.ru(i, j, k) = i * i + j;
                b.rw(i, j, k) = -k * k;
                b.r(i, j, k, 1) = 1.0 + 0.1 * i;
            }
        }
    }
    b.iobs(2, 1, 3) = 0;
    b.iobs(3, 2, 1) = 0;
    b.iobs(1, 1, 1) = -1;
    // A solid cell's own values are never part of the result.
    b.r(2, 1, 3, 1) = std::numeric_limits<double>::quiet_NaN();
    Divergence d(b);
    d.run(b, 1, 0.1);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                const bool interior =
                    i >= 1 && i <= b.mx && j >= 1 && j <= b.my && k >= 1 && k <= b.mz;
                if (!interior || b.iobs(i, j, k) < 1) {
                    EXPECT_EQ(d.div(i, j, k), 0.0) << i << " " << j << " " << k;
                    EXPECT_FALSE(std::signbit(d.div(i, j, k))) << i << " " << j << " " << k;
                } else {
                    EXPECT_NE(d.div(i, j, k), 0.0) << i << " " << j << " " << k;
                }
            }
        }
    }
}

// The imbalance is the continuity residual (index 0) of the residual norms and profiles.
TEST(Cldiv, HandsTheImbalanceToTheContinuityResidual) {
    FlowBox b(2, 1, 2);
    b.r(1, 1, 1, 1) = 1.0 + 3.0e-3; // -3e-3 / 1e-3 per unit volume: imbalance -3
    b.r(2, 1, 2, 1) = 1.0 - 2.0e-3; // imbalance 2
    b.r(1, 1, 2, 1) = 1.0 + 5.0e3;  // solid cell: not counted
    b.iobs(1, 1, 2) = 0;
    Divergence d(b);
    d.run(b, 1, 1.0e-3);
    EXPECT_NEAR(d.div(1, 1, 1), -3.0, 1e-9);
    EXPECT_NEAR(d.div(2, 1, 2), 2.0, 1e-9);
    EXPECT_TRUE(d.resid.lsetsum[0]);
    EXPECT_TRUE(d.resid.lsetmax[0]);
    EXPECT_NEAR(d.resid.rsdsum[0], 13.0, 1e-6);
    EXPECT_NEAR(d.resid.rsdmax[0], 9.0, 1e-6);
    for (int e = 1; e < ut::k3d_module_resid::neq; ++e) {
        EXPECT_FALSE(d.resid.lsetsum[e]) << e;
    }
    // The first step is a profile step: the three fluid cells lie in the decade bins of
    // |div| / 1000 rounded to the nearest exponent, that is 10^-3 (two cells) and 10^-8 and below
    // (the balanced cell).
    EXPECT_TRUE(d.rsdprf.lsetprf[0]);
    double cells = 0.0;
    for (int bin = 1; bin <= ut::k3d_module_rsdprf::nbin; ++bin) {
        cells += d.rsdprf.rsdprf(bin, 0);
    }
    EXPECT_EQ(cells, 3.0);
    EXPECT_EQ(d.rsdprf.rsdprf(6, 0), 2.0);
    EXPECT_EQ(d.rsdprf.rsdprf(1, 0), 1.0);
}

} // namespace
