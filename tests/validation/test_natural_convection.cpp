// Natural convection in a square cavity heated from the side (de Vahl Davis 1983, Ra = 1000,
// Pr = 0.71), run end to end: temperature step, buoyancy, momentum predictor and pressure
// correction together. Left wall 300.5 K, right wall 299.5 K, floor and ceiling adiabatic,
// 32 x 32 cells, 40 s (about two diffusion times L^2 / a).
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using uttest::CaseDir;

TEST(NaturalConvection, SideHeatedCavityAtRa1000MatchesDeVahlDavis) {
    CaseDir c("natconv", uttest::test_cases_dir);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    constexpr int n = 32;
    const double side = 0.021590948585478054; // [m]: Ra = 1000 with the case's gas
    const double dx = side / n;
    const double dt_walls = 1.0; // [K]
    const double mu = 1.8e-5, cp = 1005.0, pr = 0.71;
    const double lambda = mu * cp / pr; // conductivity of the gas [W/(m K)]
    const auto d = uttest::read_dump((c / "restart.out").string(), n, 1, n);
    ASSERT_NEAR(d.time, 40.0, 0.01);
    const double rho = d.ppref / (8.314 / 0.029 * 300.0);
    const double diffusivity = lambda / (rho * cp);
    const auto t = [&](int i, int k) { return d.cell(d.t, i, 1, k); };

    // Mean Nusselt numbers of the two walls (the heat flux the walls exchange with their cells)
    // and of the vertical mid-plane (conduction plus convection through x face 16).
    double hot = 0.0, cold = 0.0, mid = 0.0;
    for (int k = 1; k <= n; ++k) {
        hot += (300.5 - t(1, k)) / (0.5 * dx);
        cold += (t(n, k) - 299.5) / (0.5 * dx);
        const double face_t = 0.5 * (t(16, k) + t(17, k));
        mid += d.ru_at(16, 1, k) * cp * (face_t - 300.0) / lambda - (t(17, k) - t(16, k)) / dx;
    }
    const double scale = side / (n * dt_walls);
    hot *= scale;
    cold *= scale;
    mid *= scale;
    // Steady state: what enters at the hot wall leaves at the cold wall.
    EXPECT_NEAR(hot, cold, 1e-6 * hot);
    EXPECT_NEAR(hot, 1.118, 0.02 * 1.118);
    EXPECT_NEAR(mid, 1.118, 0.02 * 1.118);

    // Largest horizontal velocity on the vertical mid-line and largest vertical velocity on
    // the horizontal mid-line, in units of a / L.
    double u_max = 0.0, w_max = 0.0;
    for (int k = 1; k <= n; ++k) {
        u_max = std::max(u_max, d.ru_at(16, 1, k) / rho);
    }
    for (int i = 1; i <= n; ++i) {
        w_max = std::max(w_max, d.rw_at(i, 1, 16) / rho);
    }
    EXPECT_NEAR(u_max * side / diffusivity, 3.649, 0.02 * 3.649);
    EXPECT_NEAR(w_max * side / diffusivity, 3.697, 0.02 * 3.697);
}

} // namespace
