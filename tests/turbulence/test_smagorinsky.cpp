// The Smagorinsky eddy viscosity and the wall velocity gradients of its strain rate: uniform
// shear, translation, blocks with a direction of one cell, closed faces and no-slip walls.
#include "boundary/k3d_bcr_wallgrad_v.hpp"
#include "ke_block.hpp"
#include "turbulence/k3d_clsgs.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using turbtest::KeBlock;

constexpr double cs = 0.1;

template <typename Field>
void set_velocities(const KeBlock& b, ut::Array<double, 3>& u, ut::Array<double, 3>& v,
                    ut::Array<double, 3>& w, Field f) {
    turbtest::set_face_values(b, f, u, v, w);
}

struct Sgs {
    ut::Array<double, 3> u, v, w, rmut;
    ut::ClsgsWork work;
    explicit Sgs(const KeBlock& b)
        : u(b.blk.extended_box(), 0.0), v(b.blk.extended_box(), 0.0), w(b.blk.extended_box(), 0.0),
          rmut(b.blk.extended_box(), -1.0) {
        work.create(b.blk);
    }
    void run(KeBlock& b) {
        ut::k3d_clsgs(b.blk, cs, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(),
                      ut::component(b.r.cview(), 1), u.cview(), v.cview(), w.cview(), rmut.view(),
                      work, ut::ClsgsContext{b.fv, b.tb});
    }
};

// Uniform shear du/dz = gamma: rmut = r (Cs Delta)^2 gamma away from the domain faces, Delta
// the geometric mean of the widths of the directions with ghost cells; the ghost cells are not
// written. Blocks with and without directions of one cell.
TEST(Smagorinsky, UniformShearGivesTheSmagorinskyViscosity) {
    const double gamma = 3.0;
    struct Case {
        int mx, my, mz;
        double delta; // widths 1, 1, 0.5
    };
    const Case cases[] = {{4, 3, 5, std::cbrt(0.5)}, {4, 1, 5, std::sqrt(0.5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mx << "x" << c.my << "x" << c.mz);
        KeBlock b(c.mx, c.my, c.mz, {0.5});
        Sgs s(b);
        set_velocities(b, s.u, s.v, s.w, [gamma](double, double, double z) {
            return std::array<double, 3>{gamma * z, 0.0, 0.0};
        });
        s.run(b);
        const double expected = 1.2 * (cs * c.delta) * (cs * c.delta) * gamma;
        for (int k = 2; k <= b.mz - 1; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    EXPECT_NEAR(s.rmut(i, j, k), expected, 1e-15) << i << " " << j << " " << k;
                }
            }
        }
        EXPECT_EQ(s.rmut(0, 1, 2), -1.0);
    }
}

// A uniform translation has no strain: rmut = 0 everywhere, in a single cell too (Delta = 1).
TEST(Smagorinsky, TranslationGivesNoViscosity) {
    for (const auto& n : {std::array<int, 3>{3, 4, 2}, std::array<int, 3>{1, 1, 1}}) {
        KeBlock b(n[0], n[1], n[2]);
        Sgs s(b);
        set_velocities(b, s.u, s.v, s.w, [](double, double, double) {
            return std::array<double, 3>{1.5, -0.7, 0.3};
        });
        s.run(b);
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    EXPECT_EQ(s.rmut(i, j, k), 0.0);
                }
            }
        }
    }
}

// Plane strain u = a x, v = -a y: |S|^2 = 2 (a^2 + a^2) from the normal derivatives; a closed
// x face removes the derivative of u there, leaving only that of v.
TEST(Smagorinsky, NormalStrainAndClosedFaces) {
    const double a = 0.4;
    KeBlock b(4, 4, 2);
    Sgs s(b);
    set_velocities(b, s.u, s.v, s.w, [a](double x, double y, double) {
        return std::array<double, 3>{a * x, -a * y, 0.0};
    });
    s.run(b);
    EXPECT_NEAR(s.work.s2(2, 2, 1), 4.0 * a * a, 1e-15);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            b.fv.gmx(2, j, k) = 0.0;
        }
    }
    s.run(b);
    EXPECT_NEAR(s.work.s2(2, 2, 1), 2.0 * a * a, 1e-15);
    EXPECT_NEAR(s.work.s2(3, 2, 1), 2.0 * a * a, 1e-15);
    EXPECT_NEAR(s.work.s2(1, 2, 1), 4.0 * a * a, 1e-15);
}

// Shear u = gamma z over a no-slip ground at rest: the one-sided wall gradient u(1) 2/dz of
// the bottom cells is the shear itself, so they get the same viscosity as the cells above.
TEST(Smagorinsky, NoSlipGroundGivesTheWallShear) {
    const double gamma = 2.0;
    KeBlock b(3, 3, 4, {0.5});
    b.add_region({0, 3, 0, 3, 0, 0, 1}, 2);
    Sgs s(b);
    set_velocities(b, s.u, s.v, s.w, [gamma](double, double, double z) {
        return std::array<double, 3>{gamma * z, 0.0, 0.0};
    });
    s.run(b);
    const double d = std::cbrt(0.5);
    for (int j = 1; j <= b.my; ++j) {
        for (int i = 1; i <= b.mx; ++i) {
            EXPECT_NEAR(s.rmut(i, j, 1), 1.2 * (cs * d) * (cs * d) * gamma, 1e-15);
        }
    }
}

// The wall gradients themselves: a no-slip ground (side +1) writes slot 2 of du/dz at z face
// 0 over the x faces i1..i2 with u(i, j, 1) 2/dz1 and dv/dz over the cells; a free-slip or
// log-law ground writes 0 there; a moving lid (side -1, u = 1) writes (1 - u(mz)) 2/dz in
// slot 1. Nothing else changes.
TEST(WallGradients, OneSidedAgainstTheRegionVelocity) {
    struct Case {
        int iv;
        int side;
        double lid;
    };
    const Case cases[] = {{1, 1, 0.0}, {4, 1, 0.0}, {2, 1, 0.0}, {3, 1, 0.0}, {1, -1, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "iv " << c.iv << " side " << c.side);
        KeBlock b(3, 2, 4, {0.5, 0.5, 0.4, 0.6, 0.8, 0.3, 0.7, 0.5});
        const int f = c.side > 0 ? 0 : b.mz;
        b.add_region({0, 3, 0, 2, f, f, c.side}, 2);
        b.tb.kndbnd(2, 1) = c.iv;
        b.tb.vbnd(1, 1) = c.lid;
        b.tb.vbnd(2, 1) = 0.25;
        ut::Array<double, 3> u(b.blk.extended_box(), 0.0), v(b.blk.extended_box(), 0.0),
            w(b.blk.extended_box(), 0.0);
        set_velocities(b, u, v, w, [](double x, double y, double z) {
            return std::array<double, 3>{0.3 + 0.1 * x + z, 0.2 * y - z, 0.0};
        });
        const std::array<ut::Extent, 4> box{ut::Extent{0, 4}, ut::Extent{0, 3}, ut::Extent{0, 5},
                                            ut::Extent{1, 2}};
        std::array<ut::Array<double, 4>, 6> g;
        for (auto& a : g) {
            a.resize(box, -7.0);
        }
        ut::k3d_bcr_wallgrad_v(b.blk, b.xgrd.cview(), b.ygrd.cview(), b.zgrd.cview(), u.cview(),
                               v.cview(), w.cview(), g[0].view(), g[1].view(), g[2].view(),
                               g[3].view(), g[4].view(), g[5].view(), b.tb);
        const auto& guz = g[5];
        const auto& gvz = g[2];
        const int slot = c.side > 0 ? 2 : 1;
        const int p = c.side > 0 ? 1 : b.mz;
        const double gfac = 2.0 * c.side / b.zgrd(p, 3);
        const bool no_slip = c.iv == 1 || c.iv == 4;
        for (int j = 0; j <= 3; ++j) {
            for (int i = 0; i <= 4; ++i) {
                // du/dz over x faces 0..3 and cells 1..2.
                const bool u_entry = i <= 3 && j >= 1 && j <= 2;
                const double ue = no_slip ? (u(i, j, p) - c.lid) * gfac : 0.0;
                EXPECT_EQ(guz(i, j, f, slot), u_entry ? ue : -7.0) << i << " " << j;
                EXPECT_EQ(guz(i, j, f, 3 - slot), -7.0);
                // dv/dz over cells 1..3 and y faces 0..2.
                const bool v_entry = i >= 1 && i <= 3 && j <= 2;
                const double ve = no_slip ? (v(i, j, p) - 0.25) * gfac : 0.0;
                EXPECT_EQ(gvz(i, j, f, slot), v_entry ? ve : -7.0) << i << " " << j;
            }
        }
        if (no_slip && c.side < 0) {
            EXPECT_DOUBLE_EQ(guz(2, 1, f, 1), (1.0 - u(2, 1, b.mz)) * 2.0 / b.zgrd(b.mz, 3));
        }
        for (const int n : {0, 1, 3, 4}) {
            for (const double x : g[static_cast<std::size_t>(n)].flat()) {
                ASSERT_EQ(x, -7.0) << n;
            }
        }
    }
}

} // namespace
