#include "surface/physics/tsrf_solid1d.hpp"

#include "surface/physics/columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using uttest::Layer;
using uttest::uniform;

constexpr double pi = 3.141592653589793;

class LayeredConduction : public ::testing::Test, public uttest::Columns {
protected:
    // Largest error against the semi-infinite solution T = T0 + (Ts - T0) erfc(x / 2 sqrt(a t))
    // over the nodes down to 0.3 m, after `hours` of a surface held at Ts from time 0.
    double step_error(double dz, double dt, double hours, int expected_scheme) {
        const double alpha = 1e-6; // lambda 1, rho c 1e6
        const int n = static_cast<int>(std::lround(1.2 / dz));
        build({uniform(n, 1.2, 1e6, 1.0)}, 0.0, 280.0);
        d.tsrf_tlyr(1, 0) = 300.0;
        const int steps = static_cast<int>(std::lround(hours * 3600.0 / dt));
        for (int s = 0; s < steps; ++s) {
            solid1d(dt);
            EXPECT_EQ(solid_work.scheme(1), expected_scheme);
        }
        const double t = steps * dt;
        double err = 0.0;
        for (int j = 1; depth(1, j) <= 0.3; ++j) {
            const double exact =
                280.0 + 20.0 * std::erfc(depth(1, j) / (2.0 * std::sqrt(alpha * t)));
            err = std::max(err, std::abs(d.tsrf_tlyr(1, j) - exact));
        }
        return err;
    }

    // Amplitude and phase lag [rad] of the daily harmonic of node j over the last day of a run
    // of `days` with the surface at 290 + 10 sin(2 pi t / P).
    struct Harmonic {
        std::vector<double> amplitude, lag;
    };
    Harmonic periodic(double dt, int days, const std::vector<int>& nodes) {
        const double period = 86400.0;
        const double omega = 2.0 * pi / period;
        build({uniform(40, 0.8, 1e6, 1.0)}, 0.0, 290.0);
        const int per_day = static_cast<int>(std::lround(period / dt));
        std::vector<double> a(nodes.size(), 0.0), b(nodes.size(), 0.0);
        for (int s = 1; s <= days * per_day; ++s) {
            // The surface value of the end of the step: the implicit step's own time.
            d.tsrf_tlyr(1, 0) = 290.0 + 10.0 * std::sin(omega * s * dt);
            solid1d(dt);
            if (s > (days - 1) * per_day) {
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    const double v = d.tsrf_tlyr(1, nodes[i]) - 290.0;
                    a[i] += v * std::sin(omega * s * dt) * 2.0 / per_day;
                    b[i] += v * std::cos(omega * s * dt) * 2.0 / per_day;
                }
            }
        }
        Harmonic h;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            h.amplitude.push_back(std::hypot(a[i], b[i]) / 10.0);
            h.lag.push_back(std::atan2(-b[i], a[i]));
        }
        return h;
    }
};

// A step of the surface temperature into a semi-infinite solid follows the erf solution; the
// explicit scheme converges with the layer thickness (dt following dz^2; the ratios approach 4
// as the start's discontinuity fades: 2.7, then 3.8), the implicit one with the step (first
// order: ratios 2).
TEST_F(LayeredConduction, StepFollowsTheErfSolution) {
    const double e1 = step_error(0.04, 400.0, 6.0, ut::scheme_explicit);
    const double e2 = step_error(0.02, 100.0, 6.0, ut::scheme_explicit);
    const double e3 = step_error(0.01, 25.0, 6.0, ut::scheme_explicit);
    EXPECT_LT(e3, 0.05);
    EXPECT_GT(e1 / e2, 2.5);
    EXPECT_GT(e2 / e3, 3.5);

    const double i1 = step_error(0.005, 1800.0, 6.0, ut::scheme_implicit);
    const double i2 = step_error(0.005, 900.0, 6.0, ut::scheme_implicit);
    const double i3 = step_error(0.005, 450.0, 6.0, ut::scheme_implicit);
    EXPECT_LT(i3, 0.1);
    EXPECT_GT(i1 / i2, 1.8);
    EXPECT_GT(i2 / i3, 1.8);
}

// A daily surface wave decays as exp(-x/d) and lags by x/d, d = sqrt(alpha P / pi)
// (0.1658 m for alpha = 1e-6 m2/s), within 2%, explicit and implicit.
TEST_F(LayeredConduction, DailyWaveDecaysAndLags) {
    const double depth_scale = std::sqrt(1e-6 * 86400.0 / pi);
    ASSERT_NEAR(depth_scale, 0.1658, 5e-5);
    const std::vector<int> nodes{6, 8, 16}; // 0.11, 0.15 and 0.31 m
    for (const auto& [dt, scheme] :
         {std::pair{120.0, ut::scheme_explicit}, std::pair{240.0, ut::scheme_implicit}}) {
        SCOPED_TRACE(dt);
        const Harmonic h = periodic(dt, 5, nodes);
        EXPECT_EQ(solid_work.scheme(1), scheme);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const double x = depth(1, nodes[i]) / depth_scale;
            EXPECT_NEAR(h.amplitude[i] / std::exp(-x), 1.0, 0.02) << nodes[i];
            EXPECT_NEAR(h.lag[i] / x, 1.0, 0.02) << nodes[i];
        }
    }
}

// A wall of concrete and insulation between outer air (through the surface balance, convection
// only) and a room held at its temperature passes, in steady state, U (Ta - Troom) with U the
// wall's transmittance, through every face; explicit and implicit.
TEST_F(LayeredConduction, SteadyCompositeWallPassesUDeltaT) {
    std::vector<Layer> wall = uniform(5, 0.1, 1.6e6, 1.6);
    wall.push_back({0.05, 1e5, 0.04});
    for (const double dt : {120.0, 3600.0}) {
        SCOPED_TRACE(dt);
        build({wall}, 8.0, 285.0);
        d.ptch_hc(1) = 11.6;
        d.ptch_hm(1) = 0.0;
        ut::tsrf_layer_uvalue(d);
        d.ptch_air(1, 1) = 101325.0;
        d.ptch_air(2, 1) = 275.0;
        const int back = d.tsrf_nlyr(1) + 1;
        d.tsrf_tlyr(1, back) = 295.0;
        const double u = d.tsrf_uvalue(1, 1);
        EXPECT_NEAR(u, 1.0 / (1.0 / 11.6 + 0.1 / 1.6 + 0.05 / 0.04 + 1.0 / 8.0), 1e-12);
        const int steps = static_cast<int>(std::lround(20.0 * 86400.0 / dt));
        for (int s = 0; s < steps; ++s) {
            therm1d();
            solid1d(dt);
            d.tsrf_tlyr(1, back) = 295.0; // the room's temperature, set before every step
        }
        EXPECT_EQ(solid_work.scheme(1), dt < 200.0 ? ut::scheme_explicit : ut::scheme_implicit);
        const double flux = u * (275.0 - 295.0);
        EXPECT_NEAR(d.ptch_hflx(6, 1), flux, 1e-6 * std::abs(flux));
        for (int j = 0; j < back; ++j) {
            const double face = d.tsrf_lyr_cond(1, j) * (d.tsrf_tlyr(1, j) - d.tsrf_tlyr(1, j + 1));
            EXPECT_NEAR(face, flux, 1e-6 * std::abs(flux)) << j;
        }
    }
}

// With an adiabatic bottom the heat of a column changes by what enters through the surface
// (at the old temperatures in the explicit scheme, the new ones in the implicit) and what the
// layers absorb of the short-wave.
TEST_F(LayeredConduction, ColumnHeatChangesByItsBoundaryFluxAndSource) {
    std::vector<Layer> glass = uniform(4, 0.02, 2e6, 1.0);
    for (const double dt : {10.0, 600.0}) {
        SCOPED_TRACE(dt);
        build({glass}, 0.0, 290.0);
        for (int j = 1; j <= 4; ++j) {
            d.tsrf_tlyr(1, j) = 290.0 + 3.0 * j;
            lyr_swabs(1, j) = 1000.0 / j;
        }
        d.tsrf_tlyr(1, 0) = 310.0;
        double source = 0.0;
        for (int j = 1; j <= 4; ++j) {
            source += lyr_swabs(1, j) * d.tsrf_lyr_dz(1, j);
        }
        const double t1_old = d.tsrf_tlyr(1, 1);
        const double before = heat_content(1);
        solid1d(dt);
        const bool implicit = solid_work.scheme(1) == ut::scheme_implicit;
        EXPECT_EQ(implicit, dt > 100.0);
        const double t1 = implicit ? d.tsrf_tlyr(1, 1) : t1_old;
        const double expected = dt * (d.tsrf_lyr_cond(1, 0) * (310.0 - t1) + source);
        EXPECT_NEAR(heat_content(1) - before, expected, 1e-9 * std::abs(expected));
        EXPECT_EQ(d.tsrf_tlyr(1, 0), 310.0);
    }
}

// A patch whose stability number times dt is exactly 0.99 is advanced explicitly; just above,
// implicitly. Unlayered patches are not touched.
TEST_F(LayeredConduction, ExplicitUpToTheLimitOf099) {
    // One layer of 0.125 m, conductivity 1, rho c 131072 over an adiabatic bottom: R = 2^-10.
    build({{Layer{0.125, 131072.0, 1.0}}, {}}, 0.0, 280.0);
    d.tsrf_tlyr(1, 0) = 300.0;
    d.tsrf_tlyr(2, 0) = 300.0;
    ASSERT_EQ(rate(1), 1.0 / 1024.0);
    const double dt = 0.99 * 1024.0;
    ASSERT_EQ(rate(1) * dt, 0.99);
    solid1d(dt);
    EXPECT_EQ(solid_work.scheme(1), ut::scheme_explicit);
    EXPECT_EQ(solid_work.scheme(2), ut::scheme_none);
    EXPECT_EQ(d.tsrf_tlyr(2, 1), 280.0);
    solid1d(std::nextafter(dt, 2.0 * dt));
    EXPECT_EQ(solid_work.scheme(1), ut::scheme_implicit);
}

// The batched tridiagonal solve against a dense elimination, for the items of the group only.
TEST(TridiagonalSolve, MatchesDenseEliminationForTheGroup) {
    const int mi = 3;
    for (const int mr : {1, 2, 5}) {
        SCOPED_TRACE(mr);
        const std::array<ut::Extent, 2> box{ut::Extent{1, mi}, ut::Extent{1, mr}};
        ut::Array<double, 2> a(box), b(box), c(box), r(box);
        ut::Array<int, 1> id({ut::Extent{1, mi}}, 2);
        id(2) = 1; // not solved
        for (int i = 1; i <= mi; ++i) {
            for (int j = 1; j <= mr; ++j) {
                a(i, j) = -0.3 * i - 0.1 * j;
                c(i, j) = -0.2 * i + 0.05 * j;
                b(i, j) = 2.0 + i + 0.5 * j;
                r(i, j) = std::sin(1.0 * i + 2.0 * j);
            }
        }
        const ut::Array<double, 2> r0 = r;
        ut::TridiagWork work;
        ut::tsrf_solid1d_solve(mi, mr, 2, id.cview(), a.cview(), b.cview(), c.cview(), r.view(),
                               work);
        for (int i = 1; i <= mi; ++i) {
            if (id(i) != 2) {
                for (int j = 1; j <= mr; ++j) {
                    EXPECT_EQ(r(i, j), r0(i, j));
                }
                continue;
            }
            // Dense Gaussian elimination of the same system.
            std::vector<std::vector<double>> m(
                static_cast<std::size_t>(mr),
                std::vector<double>(static_cast<std::size_t>(mr) + 1, 0.0));
            for (int j = 1; j <= mr; ++j) {
                auto& row = m[static_cast<std::size_t>(j - 1)];
                row[static_cast<std::size_t>(j - 1)] = b(i, j);
                if (j > 1) {
                    row[static_cast<std::size_t>(j - 2)] = a(i, j);
                }
                if (j < mr) {
                    row[static_cast<std::size_t>(j)] = c(i, j);
                }
                row[static_cast<std::size_t>(mr)] = r0(i, j);
            }
            for (std::size_t p = 0; p < m.size(); ++p) {
                for (std::size_t q = p + 1; q < m.size(); ++q) {
                    const double f = m[q][p] / m[p][p];
                    for (std::size_t k = p; k < m[q].size(); ++k) {
                        m[q][k] -= f * m[p][k];
                    }
                }
            }
            std::vector<double> x(m.size(), 0.0);
            for (std::size_t p = m.size(); p-- > 0;) {
                double s = m[p].back();
                for (std::size_t k = p + 1; k < m.size(); ++k) {
                    s -= m[p][k] * x[k];
                }
                x[p] = s / m[p][p];
            }
            for (int j = 1; j <= mr; ++j) {
                EXPECT_NEAR(r(i, j), x[static_cast<std::size_t>(j - 1)], 1e-14) << i << "," << j;
            }
        }
    }
}

// The daily measure of change: 1 against the start value 0, 0 when nothing changed, the inner
// boundary node and patches without layers or without temperature left out.
TEST_F(LayeredConduction, LayerResidual) {
    build({uniform(2, 0.1, 1e6, 1.0), uniform(3, 0.1, 1e6, 1.0), {}}, 0.0, 300.0);
    const ut::ProcessData pd;
    double res = -1.0;
    ut::tsrf_layer_resid(pd, mpatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(), d.tsrf_tlyr.cview(),
                         d.tsrf_tlyr_prev.view(), res);
    EXPECT_EQ(res, 1.0);
    ut::tsrf_layer_resid(pd, mpatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(), d.tsrf_tlyr.cview(),
                         d.tsrf_tlyr_prev.view(), res);
    EXPECT_EQ(res, 0.0);
    // Changes of the inner boundary and of the unlayered patch do not count.
    d.tsrf_tlyr(1, 3) = 400.0;
    d.tsrf_tlyr(3, 0) = 500.0;
    ut::tsrf_layer_resid(pd, mpatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(), d.tsrf_tlyr.cview(),
                         d.tsrf_tlyr_prev.view(), res);
    EXPECT_EQ(res, 0.0);
    EXPECT_EQ(d.tsrf_tlyr_prev(1, 3), 400.0);
    // One node of patch 2 changes by 3 K; patch 1 is all zero now and left out.
    for (int j = 0; j <= mzg; ++j) {
        d.tsrf_tlyr(1, j) = 0.0;
    }
    d.tsrf_tlyr(2, 2) = 303.0;
    ut::tsrf_layer_resid(pd, mpatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(), d.tsrf_tlyr.cview(),
                         d.tsrf_tlyr_prev.view(), res);
    EXPECT_NEAR(res, std::sqrt(9.0 / (3.0 * 300.0 * 300.0 + 303.0 * 303.0)), 1e-15);
    // A node temperature that is no number makes the change no number: the daily convergence
    // test cannot pass on it.
    for (const double spoilt : {std::nan(""), HUGE_VAL}) {
        d.tsrf_tlyr(2, 1) = spoilt;
        ut::tsrf_layer_resid(pd, mpatch, d.tsrf_nlyr.cview(), d.ptch_solve.cview(),
                             d.tsrf_tlyr.cview(), d.tsrf_tlyr_prev.view(), res);
        EXPECT_TRUE(std::isnan(res)) << res;
        EXPECT_FALSE(res < 1e-5);
    }
}

} // namespace
