// Lid-driven cavities that take the y-direction paths of the flow run (advection, viscous
// stress, pressure gradient and correction along y) end to end, at Re = 100 (1 m, lid 1 m/s,
// the gas of examples/cavity-re100):
//  - the two-dimensional cavity turned from the x-z plane to the y-z plane gives the same
//    profiles, and both follow Ghia, Ghia and Shin (1982);
//  - a three-dimensional box with its lid moving along x is mirror-symmetric about its middle
//    y plane, its corrected mass fluxes balance in every cell, and the centreline profile of
//    that plane changes little when the grid is refined from 16 to 24 cells a side;
//  - the same box with its lid moving along the diagonal x = y keeps the flow symmetric under
//    the exchange of x and y: the y momenta are the x momenta with the indices swapped.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

using uttest::CaseDir;
using uttest::RestartDump;

constexpr double rho = 101325.0 / (8.314 / 0.029 * 300.0); // the gas at 300 K [kg/m^3]

struct Cavity {
    int nx, ny, nz;
    double lid_u, lid_v; // lid velocity [m/s] along x and y
    double end_time;     // [s]
};

// A unit cavity of nx x ny x nz cells (a direction of one cell is as wide as a cell of the
// others), walls on every face of a direction with more than one cell, the lid on top; the
// control data, species and solver settings of examples/cavity-re100.
void write_cavity(const CaseDir& c, const Cavity& cv) {
    const int n[3] = {cv.nx, cv.ny, cv.nz};
    const int wide = std::max({cv.nx, cv.ny, cv.nz});
    uttest::replace_line(c / "cntl.dat", 0,
                         std::to_string(cv.nx) + " " + std::to_string(cv.ny) + " " +
                             std::to_string(cv.nz));
    uttest::replace_line(c / "cntl.dat", 2, "-1 100000 " + std::to_string(cv.end_time));
    uttest::replace_line(c / "cntl.dat", 28,
                         std::to_string((cv.nx + 1) / 2) + " " + std::to_string((cv.ny + 1) / 2) +
                             " " + std::to_string((cv.nz + 1) / 2));
    std::string grid;
    for (const int m : n) {
        grid += std::to_string(m + 1) + "\n";
        const double width = 1.0 / (m > 1 ? m : wide);
        for (int f = 0; f <= m; ++f) {
            char v[32];
            std::snprintf(v, sizeof v, "%.17g ", f * width);
            grid += v;
        }
        grid += "\n";
    }
    uttest::write_file(c / "grid.dat", grid);

    std::string regions;
    int count = 0;
    const auto region = [&](int d, int face, int side, double u, double v) {
        int box[6] = {0, n[0], 0, n[1], 0, n[2]};
        box[2 * d] = box[2 * d + 1] = face;
        for (const int b : box) {
            regions += std::to_string(b) + " ";
        }
        char values[64];
        std::snprintf(values, sizeof values, "%.17g %.17g 0.0 300.0 0.0", u, v);
        regions += std::to_string(side) + "\n2 1 2 2 2\n" + values + "\n1.0\n0.0 0.0\n";
        ++count;
    };
    for (int d = 0; d < 3; ++d) {
        if (n[d] > 1) {
            region(d, 0, 1, 0.0, 0.0);
            if (d < 2) {
                region(d, n[d], -1, 0.0, 0.0);
            }
        }
    }
    region(2, n[2], -1, cv.lid_u, cv.lid_v);
    uttest::write_file(c / "bc.dat", "0 0 0 0 0 0\n1\n" + std::to_string(count) + "\n" + regions);
}

RestartDump run_cavity(const Cavity& cv) {
    CaseDir c("cavity-re100");
    write_cavity(c, cv);
    const auto r = c.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err << uttest::read_file(c / "log");
    for (const auto& line : uttest::read_lines(c / "log")) {
        if (line.rfind("*** iccg  : iterations=", 0) == 0) {
            EXPECT_NE(line.find("return code=    0"), std::string::npos) << line;
        }
    }
    return uttest::read_dump((c / "restart.out").string(), cv.nx, cv.ny, cv.nz);
}

// Velocity of a face from its mass flux (uniform temperature: one density everywhere).
double velocity(double mass_flux) {
    return mass_flux / rho;
}

// u/U on the vertical centreline of the cavity at Re = 100 (Ghia, Ghia and Shin 1982).
struct Point {
    double z, u;
};
const Point ghia[] = {{0.9766, 0.84123},  {0.9688, 0.78871},  {0.9609, 0.73722},
                      {0.9531, 0.68717},  {0.8516, 0.23151},  {0.7344, 0.00332},
                      {0.6172, -0.13641}, {0.5000, -0.20581}, {0.4531, -0.21090},
                      {0.2813, -0.15662}, {0.1719, -0.10150}, {0.1016, -0.06434},
                      {0.0703, -0.04775}, {0.0625, -0.04192}, {0.0547, -0.03717}};

// A column profile of n cell-centred values at height z, interpolated between the centres.
template <typename At> double at_height(int n, double z, At value) {
    const double s = std::clamp(z * n + 0.5, 1.0, static_cast<double>(n));
    const int k = std::min(static_cast<int>(s), n - 1);
    const double f = s - k;
    return value(k) * (1.0 - f) + value(k + 1) * f;
}

TEST(Cavities, TwoDimensionalCavityTurnedToTheYZPlaneGivesTheSameProfiles) {
    constexpr int n = 32;
    const RestartDump xz = run_cavity({n, 1, n, 1.0, 0.0, 10.0});
    const RestartDump yz = run_cavity({1, n, n, 0.0, 1.0, 10.0});
    ASSERT_NEAR(xz.time, 10.0, 0.01);
    ASSERT_NEAR(yz.time, xz.time, 1e-12);
    double worst = 0.0;
    for (int k = 1; k <= n; ++k) {
        for (int a = 0; a <= n; ++a) {
            // The lid-wise momentum and, on the same faces turned, the vertical one.
            worst = std::max(worst, std::abs(velocity(xz.ru_at(a, 1, k) - yz.rv_at(1, a, k))));
            if (a >= 1) {
                worst = std::max(worst, std::abs(velocity(xz.rw_at(a, 1, k) - yz.rw_at(1, a, k))));
            }
        }
    }
    EXPECT_LT(worst, 1e-10);
    // Both follow the tabulated centreline profile at this resolution.
    for (const Point& p : ghia) {
        const double u = at_height(n, p.z, [&](int k) { return velocity(xz.ru_at(n / 2, 1, k)); });
        const double v = at_height(n, p.z, [&](int k) { return velocity(yz.rv_at(1, n / 2, k)); });
        EXPECT_NEAR(u, p.u, 0.04) << "z = " << p.z;
        EXPECT_NEAR(v, p.u, 0.04) << "z = " << p.z;
    }
}

// Largest departure of the n^3 box from mirror symmetry about its middle y plane, over all
// face velocities; the largest x velocity and the largest y velocity.
struct Symmetry {
    double asymmetry = 0.0, u_largest = 0.0, v_largest = 0.0;
};
Symmetry mirror_symmetry(const RestartDump& d, int n) {
    Symmetry s;
    const auto worse = [&](double a, double b) {
        s.asymmetry = std::max(s.asymmetry, std::abs(velocity(a - b)));
    };
    for (int k = 1; k <= n; ++k) {
        for (int j = 1; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                s.u_largest = std::max(s.u_largest, std::abs(velocity(d.ru_at(i, j, k))));
                worse(d.ru_at(i, j, k), d.ru_at(i, n + 1 - j, k));
            }
            for (int i = 1; i <= n; ++i) {
                // y face j mirrors to y face n - j, with the sign of v turned.
                s.v_largest = std::max(s.v_largest, std::abs(velocity(d.rv_at(i, j, k))));
                worse(d.rv_at(i, j, k), -d.rv_at(i, n - j, k));
                worse(d.rw_at(i, j, k), d.rw_at(i, n + 1 - j, k));
            }
        }
    }
    return s;
}

// Largest mass imbalance of the cells of a box of cubic cells, in m/s.
double largest_imbalance(const RestartDump& d, int n) {
    double worst = 0.0;
    for (int k = 1; k <= n; ++k) {
        for (int j = 1; j <= n; ++j) {
            for (int i = 1; i <= n; ++i) {
                const double div = d.ru_at(i, j, k) - d.ru_at(i - 1, j, k) + d.rv_at(i, j, k) -
                                   d.rv_at(i, j - 1, k) + d.rw_at(i, j, k) - d.rw_at(i, j, k - 1);
                worst = std::max(worst, std::abs(velocity(div)));
            }
        }
    }
    return worst;
}

// u on the vertical centreline of the middle y plane of the n^3 box (the mean of the two
// cells beside the plane) at height z.
double centreline_u(const RestartDump& d, int n, double z) {
    return at_height(n, z, [&](int k) {
        return 0.5 * velocity(d.ru_at(n / 2, n / 2, k) + d.ru_at(n / 2, n / 2 + 1, k));
    });
}

TEST(Cavities, ThreeDimensionalBoxIsSymmetricAndConvergesWithTheGrid) {
    const RestartDump coarse = run_cavity({16, 16, 16, 1.0, 0.0, 10.0});
    const RestartDump fine = run_cavity({24, 24, 24, 1.0, 0.0, 10.0});
    for (const auto& [d, n] : {std::pair{&coarse, 16}, std::pair{&fine, 24}}) {
        SCOPED_TRACE(n);
        ASSERT_NEAR(d->time, 10.0, 0.05);
        const Symmetry s = mirror_symmetry(*d, n);
        EXPECT_GT(s.u_largest, 0.5);
        EXPECT_LT(s.asymmetry, 1e-10);
        // The side walls make the flow three-dimensional: v reaches several per cent of the lid
        // speed.
        EXPECT_GT(s.v_largest, 0.03);
        EXPECT_LT(largest_imbalance(*d, n), 1e-6);
    }
    // The centreline profile of the middle plane changes little from 16 to 24 cells a side
    // (compared between the cell centres of both grids, below the lid's boundary layer), and
    // holds the return flow of the primary vortex in its lower half.
    double u_min = 0.0, z_min = 1.0;
    for (const Point& p : ghia) {
        if (p.z < 0.9) {
            EXPECT_NEAR(centreline_u(coarse, 16, p.z), centreline_u(fine, 24, p.z), 0.012)
                << "z = " << p.z;
        }
        if (centreline_u(fine, 24, p.z) < u_min) {
            u_min = centreline_u(fine, 24, p.z);
            z_min = p.z;
        }
    }
    EXPECT_LT(u_min, -0.15);
    EXPECT_LT(z_min, 0.5);
}

TEST(Cavities, ThreeDimensionalBoxWithADiagonalLidIsSymmetricInXAndY) {
    constexpr int n = 12;
    const double lid = std::sqrt(0.5);
    const RestartDump d = run_cavity({n, n, n, lid, lid, 10.0});
    ASSERT_NEAR(d.time, 10.0, 0.05);
    double scale = 0.0, asymmetry = 0.0;
    for (int k = 1; k <= n; ++k) {
        for (int a = 0; a <= n; ++a) {
            for (int b = 1; b <= n; ++b) {
                // x face a of cell row (b, k) is y face a of cell column (b, k) turned.
                scale = std::max(scale, std::abs(velocity(d.ru_at(a, b, k))));
                asymmetry =
                    std::max(asymmetry, std::abs(velocity(d.ru_at(a, b, k) - d.rv_at(b, a, k))));
            }
        }
        for (int a = 1; a <= n; ++a) {
            for (int b = 1; b <= n; ++b) {
                asymmetry =
                    std::max(asymmetry, std::abs(velocity(d.rw_at(a, b, k) - d.rw_at(b, a, k))));
            }
        }
    }
    EXPECT_GT(scale, 0.3);
    EXPECT_LT(asymmetry, 1e-10);
}

} // namespace
