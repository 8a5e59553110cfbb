#include "transport/k3d_cldifv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Grid table of m cells whose widths grow along the direction: rows -1..m+2, columns upper
// face, centre, width, distance to the next centre.
ut::Array<double, 2> grid_table(int m, double base) {
    ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 0.0);
    const auto width = [&](int i) { return base * (1.0 + 0.1 * (i + 1)); };
    double face = -width(-1) - width(0);
    for (int i = -1; i <= m + 2; ++i) {
        face += width(i);
        g(i, 1) = face;
        g(i, 2) = face - 0.5 * width(i);
        g(i, 3) = width(i);
        g(i, 4) = i < m + 2 ? 0.5 * (width(i) + width(i + 1)) : 1.0;
    }
    return g;
}

struct Sizes {
    int mx, my, mz;
};

// Fields of one block: all faces open, no regions, constant density and viscosities, no
// turbulence and no nonlinear stress unless a test sets them.
struct ViscousCase {
    int mx, my, mz, ngx, ngy, ngz;
    std::array<ut::Array<double, 2>, 3> grid;
    ut::k3d_module_fv::FvData fv;
    ut::Array<double, 4> r, wrkv, amf, ak, snlk, snf, fmf, rhsv;
    std::array<ut::Array<double, 3>, 3> vel;
    ut::Array<double, 3> mu, amu;
    ut::BoundaryTable tb{4};
    ut::KeConstants ke;
    ut::CldifvWork work;
    static constexpr double amu0 = 1.8e-5;
    static constexpr double mt0 = 0.3;

    explicit ViscousCase(Sizes s)
        : mx(s.mx), my(s.my), mz(s.mz), ngx(s.mx > 1 ? 2 : 0), ngy(s.my > 1 ? 2 : 0),
          ngz(s.mz > 1 ? 2 : 0), work(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}) {
        grid = {grid_table(mx, 1.0), grid_table(my, 2.0), grid_table(mz, 0.5)};
        ut::k3d_module_fv::allocate_fields(fv, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        const auto box_n = [&](int n) {
            return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(n);
        };
        r.resize(box_n(2), 1.2);
        for (auto& v : vel) {
            v.resize(box, 0.0);
        }
        mu.resize(box, amu0 + mt0);
        amu.resize(box, amu0);
        wrkv.resize(box_n(3), amu0 + mt0);
        amf.resize(box_n(3), amu0);
        ak.resize(box_n(3), 0.0);
        snlk.resize(box_n(9), 0.0);
        snf.resize(box_n(3), 0.0);
        fmf.resize(box_n(3), 1.0);
        rhsv.resize(box_n(3), 0.0);
        ut::k3d_prep_kecnst(ke);
    }

    bool active(int d) const { return std::array<int, 3>{ngx, ngy, ngz}[d - 1] > 0; }
    std::array<int, 3> first() const { return {1 - ngx, 1 - ngy, 1 - ngz}; }
    std::array<int, 3> last() const { return {mx + ngx, my + ngy, mz + ngz}; }

    // Face velocity of component c set to a * (coordinate along g): the cell centre when g
    // differs from c, the face itself when g = c.
    void linear(int c, int g, double a) {
        const auto lo = first();
        const auto hi = last();
        const int col = g == c ? 1 : 2;
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    const std::array<int, 3> idx{i, j, k};
                    vel[c - 1](i, j, k) = a * grid[g - 1](idx[g - 1], col);
                }
            }
        }
    }

    void run(ut::CldifvBudget* budget = nullptr) {
        ut::k3d_cldifv(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, grid[0].cview(),
                       grid[1].cview(), grid[2].cview(), r.cview(), vel[0].cview(), vel[1].cview(),
                       vel[2].cview(), mu.cview(), wrkv.cview(), amu.cview(), amf.cview(),
                       ak.cview(), snlk.cview(), snf.cview(), fmf.cview(), rhsv.view(), fv, tb, ke,
                       work, budget);
    }

    // Largest |rhsv - base| over the interior faces of the active components.
    double largest_tendency(double base = 0.0) const {
        double largest = 0.0;
        for (int c = 1; c <= 3; ++c) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        largest = std::max(largest, std::abs(rhsv(i, j, k, c) - base));
                    }
                }
            }
        }
        return largest;
    }
};

const std::vector<Sizes> sizes = {{4, 3, 3}, {3, 1, 4}, {3, 4, 1}, {1, 3, 2}, {3, 1, 1}};

TEST(ViscousStress, LinearShearGivesUniformStressAndNoTendency) {
    struct Shear {
        int c, g; // velocity component, direction of its gradient
    };
    const Shear shears[] = {{1, 2}, {2, 1}, {2, 3}, {3, 2}, {1, 3}, {3, 1}};
    const double a = 0.7;
    for (const Sizes s : sizes) {
        for (const Shear sh : shears) {
            ViscousCase v(s);
            if (!v.active(sh.c) || !v.active(sh.g)) {
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << s.mx << s.my << s.mz << " c" << sh.c << " g" << sh.g);
            v.linear(sh.c, sh.g, a);
            v.run();
            const int family = sh.c + sh.g; // 3 xy, 5 yz, 4 xz
            const ut::Array<double, 4>& t1 =
                family == 3 ? v.work.txyu : (family == 5 ? v.work.tyzv : v.work.txzu);
            const ut::Array<double, 4>& t2 =
                family == 3 ? v.work.txyv : (family == 5 ? v.work.tyzw : v.work.txzw);
            const std::array<int, 3> lo{family == 5 ? 1 : 0, family == 4 ? 1 : 0,
                                        family == 3 ? 1 : 0};
            for (int k = lo[2]; k <= v.mz; ++k) {
                for (int j = lo[1]; j <= v.my; ++j) {
                    for (int i = lo[0]; i <= v.mx; ++i) {
                        for (int slice = 1; slice <= 2; ++slice) {
                            EXPECT_NEAR(t1(i, j, k, slice), (v.mt0 + v.amu0) * a, 1e-14);
                            EXPECT_NEAR(t2(i, j, k, slice), (v.mt0 + v.amu0) * a, 1e-14);
                        }
                    }
                }
            }
            EXPECT_LT(v.largest_tendency(), 1e-13);
        }
    }
}

TEST(ViscousStress, LinearStretchGivesUniformNormalStress) {
    for (const Sizes s : sizes) {
        for (int c = 1; c <= 3; ++c) {
            ViscousCase v(s);
            if (!v.active(c)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << s.mx << s.my << s.mz << " c" << c);
            v.linear(c, c, 0.4);
            v.run();
            const ut::Array<double, 3>& sn =
                c == 1 ? v.work.sxx : (c == 2 ? v.work.syy : v.work.szz);
            EXPECT_NEAR(sn(1, 1, 1), 2.0 * (v.mt0 + v.amu0) * 0.4, 1e-14);
            EXPECT_LT(v.largest_tendency(), 1e-13);
        }
    }
}

// Records the components handed to the term budget.
struct BudgetLog : ut::CldifvBudget {
    std::vector<int> components;
    std::vector<double> own_fraction;
    void add_difv(int c, const ut::CldifvWork& w) override {
        components.push_back(c);
        own_fraction.push_back(w.wstr(1, 1, 1, 6));
    }
};

TEST(ViscousStress, UniformFlowAddsNothingAndClearsNothing) {
    for (const Sizes s : sizes) {
        SCOPED_TRACE(testing::Message() << s.mx << s.my << s.mz);
        ViscousCase v(s);
        v.vel[0].fill(1.0);
        v.vel[1].fill(-2.0);
        v.vel[2].fill(3.0);
        v.ak.fill(0.3); // uniform k: -(2/3) r k is the same in every cell
        v.rhsv.fill(7.0);
        BudgetLog log;
        v.run(&log);
        for (const double x : v.rhsv.flat()) {
            EXPECT_EQ(x, 7.0);
        }
        std::vector<int> expected;
        for (int c = 1; c <= 3; ++c) {
            if (v.active(c)) {
                expected.push_back(c);
            }
        }
        EXPECT_EQ(log.components, expected);
        for (const double f : log.own_fraction) {
            EXPECT_EQ(f, 1.0);
        }
        if (v.active(1)) {
            EXPECT_DOUBLE_EQ(v.work.sxx(2, 1, 1), -(2.0 / 3.0) * 1.2 * 0.3);
        }
    }
}

TEST(ViscousStress, NonlinearCorrectionNeverReversesTheTurbulentStress) {
    // du/dx = 0.5: linear turbulent stress 2*mt*0.5 = 0.3 > 0.
    struct Case {
        double snl;      // nonlinear xx stress per unit density
        double expected; // sxx
    };
    const double g = 1.0;
    const Case cases[] = {
        {0.1, 0.3 - 1.2 * 0.1 + ViscousCase::amu0 * g},
        {1.0, ViscousCase::amu0 * g}, // 0.3 - 1.2 < 0: only the molecular stress stays
    };
    for (const Case c : cases) {
        ViscousCase v({4, 3, 3});
        v.linear(1, 1, 0.5);
        v.snlk.fill(c.snl);
        v.run();
        EXPECT_NEAR(v.work.sxx(2, 2, 2), c.expected, 1e-14);
    }
}

TEST(ViscousStress, ClosedFacesRemoveTheirStresses) {
    ViscousCase v({4, 3, 3});
    v.linear(1, 1, 0.5);
    v.fv.gmx(2, 2, 2) = 0.0;
    v.run();
    // Both cells of the closed face lose their normal stress.
    EXPECT_EQ(v.work.sxx(2, 2, 2), 0.0);
    EXPECT_EQ(v.work.sxx(3, 2, 2), 0.0);
    EXPECT_NE(v.work.sxx(2, 1, 2), 0.0);

    // An edge whose differenced u sits on the closed face loses du/dy.
    ViscousCase w({4, 3, 3});
    w.linear(1, 2, 0.5);
    w.fv.gmx(2, 2, 2) = 0.0;
    w.run();
    EXPECT_EQ(w.work.txyu(2, 1, 2, 1), 0.0);
    EXPECT_EQ(w.work.txyu(2, 2, 2, 1), 0.0);
    EXPECT_NEAR(w.work.txyu(2, 3, 2, 1), (w.mt0 + w.amu0) * 0.5, 1e-14);
}

TEST(ViscousStress, NoSlipWallReplacesTheFluidSideOnly) {
    // A no-slip plane on the lower x face moving nothing; v = 2 everywhere. The wall stress
    // 2*mu*v/width(1) takes slice 2 of the xy edges on x face 0 (the y momentum above the
    // wall); slice 1 keeps the computed stress, 0 for a uniform v.
    struct Case {
        double open;  // open fraction of the wall face
        bool rim_set; // edge on y face 0 (one flagged record) takes the wall stress
    };
    for (const Case c : {Case{1.0, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.open);
        ViscousCase v({3, 3, 2});
        v.vel[1].fill(2.0);
        ut::BoundaryTable& tb = v.tb;
        tb.nbnd = 1;
        const std::array<int, 7> box{0, 0, 0, 3, 0, 2, 1};
        for (int e = 0; e < 7; ++e) {
            tb.indbnd(e + 1, 1) = box[e];
        }
        const std::array<int, 5> flags{2, 1, 2, 2, 2};
        for (int e = 0; e < 5; ++e) {
            tb.kndbnd(e + 1, 1) = flags[e];
        }
        for (int k = -1; k <= 4; ++k) {
            for (int j = -1; j <= 5; ++j) {
                v.fv.gmx(0, j, k) = c.open;
            }
        }
        v.run();
        const double tau_w = 2.0 * (v.amu0 + v.mt0) * 2.0 / v.grid[0](1, 3);
        for (int k = 1; k <= 2; ++k) {
            for (int j = 0; j <= 3; ++j) {
                // The edges on y faces 0 and 3 lie on the rim of the wall: one flagged record.
                const bool rim = j == 0 || j == 3;
                const double slice2 = (!rim || c.rim_set) ? tau_w : 0.0;
                EXPECT_DOUBLE_EQ(v.work.txyv(0, j, k, 2), slice2);
                EXPECT_EQ(v.work.txyv(0, j, k, 1), 0.0);
                EXPECT_EQ(v.work.txyu(0, j, k, 2), 0.0);
                if (j >= 1) {
                    // The wall drags the y momentum of the first cell through its open part.
                    EXPECT_NEAR(v.rhsv(1, j, k, 2), -c.open * slice2 / v.grid[0](1, 3), 1e-15);
                    EXPECT_EQ(v.rhsv(2, j, k, 2), 0.0);
                }
            }
        }
    }
}

} // namespace
