// Sun-ray path fractions, the plane-by-plane sweep, the grid driver and the second grid
// canopy's sun-direction drivers.
#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/core/jmk_sundir_absorb.hpp"
#include "canopy/grid/jmk2_sundir.hpp"
#include "canopy/grid/jmk_sundir_grid.hpp"
#include "canopy/grid/jmk_sundir_pathlen.hpp"
#include "canopy/grid/jmk_sundir_trace.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using Vec3 = std::array<double, 3>;

Array<double, 1> widths(const std::vector<double>& w) {
    Array<double, 1> a({Extent{1, static_cast<int>(w.size())}});
    for (std::size_t p = 0; p < w.size(); ++p) {
        a(static_cast<int>(p) + 1) = w[p];
    }
    return a;
}

std::array<int, 3> signs_of(const Vec3& s) {
    return {s[0] < 0.0 ? -1 : 1, s[1] < 0.0 ? -1 : 1, s[2] < 0.0 ? -1 : 1};
}

// A block of cells with given widths, every cell and face open unless changed.
struct Block {
    Block(const std::vector<double>& wx, const std::vector<double>& wy,
          const std::vector<double>& wz)
        : nx(static_cast<int>(wx.size())), ny(static_cast<int>(wy.size())),
          nz(static_cast<int>(wz.size())), dx(widths(wx)), dy(widths(wy)), dz(widths(wz)),
          vfrac(box(), 1.0), fx(box(), 1.0), fy(box(), 1.0), fz(box(), 1.0), item(box(), 0) {}
    std::array<Extent, 3> box() const { return {Extent{0, nx}, Extent{0, ny}, Extent{0, nz}}; }
    int nx, ny, nz;
    Array<double, 1> dx, dy, dz;
    Array<double, 3> vfrac, fx, fy, fz;
    Array<int, 3> item;
};

ut::SundirFractions whole_cell_fractions(const Block& b, const Vec3& s, int ndiv, int nitem) {
    ut::SundirFractions f;
    f.resize(b.nx, b.ny, b.nz, ndiv, nitem);
    ut::jmk_sundir_pathlen(b.nx, b.ny, b.nz, s, b.dx.cview(), b.dy.cview(), b.dz.cview(),
                           b.vfrac.cview(), f.pfrac.view());
    return f;
}

// The unit beam on the sun-side boundary: the projected area of every boundary face, in the
// faces and in the strips.
void unit_beam(const Block& b, const Vec3& s, int ndiv, ut::SundirSweep& sw) {
    const std::array<int, 3> sg = signs_of(s);
    const int i0 = sg[0] < 0 ? b.nx : 0, j0 = sg[1] < 0 ? b.ny : 0, k0 = sg[2] < 0 ? b.nz : 0;
    for (int k = 1; k <= b.nz; ++k) {
        for (int j = 1; j <= b.ny; ++j) {
            sw.bx(i0, j, k) = std::abs(s[0]) * b.dy(j) * b.dz(k);
            for (int m = 1; m <= ndiv; ++m) {
                sw.xstrip(m, j, k) = sw.bx(i0, j, k) / ndiv;
            }
        }
        for (int i = 1; i <= b.nx; ++i) {
            sw.by(i, j0, k) = std::abs(s[1]) * b.dx(i) * b.dz(k);
            for (int m = 1; m <= ndiv; ++m) {
                sw.ystrip(m, i, k) = sw.by(i, j0, k) / ndiv;
            }
        }
    }
    for (int j = 1; j <= b.ny; ++j) {
        for (int i = 1; i <= b.nx; ++i) {
            sw.bz(i, j, k0) = std::abs(s[2]) * b.dx(i) * b.dy(j);
            for (int m2 = 1; m2 <= ndiv; ++m2) {
                for (int m1 = 1; m1 <= ndiv; ++m1) {
                    sw.zstrip(m1, m2, i, j) = sw.bz(i, j, k0) / (ndiv * ndiv);
                }
            }
        }
    }
}

// The direct-beam kernel's fractions of one box of edges l.
struct DirectKernel {
    DirectKernel(const Vec3& l, const Vec3& sun, double kappa, double omega)
        : btrn({Extent{1, 1}, Extent{1, 3}, Extent{1, 3}}),
          bsct({Extent{1, 1}, Extent{1, 6}, Extent{1, 3}}) {
        Array<double, 2> size({Extent{1, 3}, Extent{1, 1}}), area({Extent{1, 3}, Extent{1, 1}});
        for (int k = 1; k <= 3; ++k) {
            size(k, 1) = l[k - 1];
        }
        area(1, 1) = l[1] * l[2];
        area(2, 1) = l[0] * l[2];
        area(3, 1) = l[0] * l[1];
        const Array<double, 1> coef({Extent{1, 1}}, kappa), ratio({Extent{1, 1}}, omega);
        ut::BoxKernelWork work;
        ut::jmk_sundir_absorb(1, sun, size.cview(), area.cview(), coef.cview(), ratio.cview(),
                              btrn.view(), bsct.view(), work);
    }
    Array<double, 3> btrn, bsct;
};

// Worked examples of the path fractions: pfrac(e, c) for exit axis e and entry axis c.
TEST(JmkSundirPathlen, WorkedExamples) {
    const struct {
        Vec3 size, sun;
        double vfrac;
        int entry;
        Vec3 expected; // exit x, y, z
    } cases[] = {
        {{1.0, 1.0, 1.0}, {0.3, 0.4, -0.8}, 1.0, 3, {0.28125, 0.40625, 0.3125}},
        {{1.0, 1.0, 1.0}, {0.3, 0.4, -0.8}, 1.0, 1, {0.0, 0.25, 0.75}},
        {{1.0, 1.0, 1.0}, {0.3, 0.4, -0.8}, 1.0, 2, {0.1875, 0.0, 0.8125}},
        {{2.0, 1.0, 0.5}, {0.3, 0.4, -0.8}, 1.0, 3, {0.08203125, 0.23828125, 0.6796875}},
        {{2.0, 1.0, 0.5}, {0.3, 0.4, -0.8}, 1.0, 1, {0.0, 0.125, 0.875}},
        // Scale and signs of the direction do not matter; vfrac scales every share.
        {{1.0, 1.0, 1.0}, {-0.6, 0.8, 1.6}, 0.5, 3, {0.140625, 0.203125, 0.15625}},
        {{2.0, 1.0, 0.5}, {0.0, 0.0, 1.0}, 1.0, 1, {0.0, 0.0, 1.0}},
        {{2.0, 1.0, 0.5}, {0.0, 0.0, -1.0}, 1.0, 3, {0.0, 0.0, 1.0}},
        // A zero component: nothing leaves through that axis's far face.
        {{1.0, 1.0, 1.0}, {0.0, 0.5, -1.0}, 1.0, 1, {0.0, 0.25, 0.75}},
    };
    for (const auto& c : cases) {
        Block b({c.size[0]}, {c.size[1]}, {c.size[2]});
        b.vfrac(1, 1, 1) = c.vfrac;
        const ut::SundirFractions f = whole_cell_fractions(b, c.sun, 1, 0);
        double sum = 0.0;
        for (int e = 1; e <= 3; ++e) {
            EXPECT_NEAR(f.pfrac(1, 1, 1, e, c.entry), c.expected[e - 1], 1e-15)
                << "entry " << c.entry << " exit " << e;
            sum += f.pfrac(1, 1, 1, e, c.entry);
            // The layers of index 0 are cleared.
            EXPECT_EQ(f.pfrac(0, 1, 1, e, c.entry), 0.0);
        }
        EXPECT_NEAR(sum, c.vfrac, 1e-15);
    }
}

// Without leaves the fractions are the unscattered fractions of the direct-beam kernel with
// zero extinction.
TEST(JmkSundirPathlen, EqualsTheDirectKernelWithoutLeaves) {
    const Vec3 sun{0.3, -0.45, -0.84};
    Block b({1.5}, {0.7}, {2.0});
    const ut::SundirFractions f = whole_cell_fractions(b, sun, 1, 0);
    const DirectKernel kernel({1.5, 0.7, 2.0}, sun, 0.0, 0.0);
    const Array<double, 3>& btrn = kernel.btrn;
    for (int c = 1; c <= 3; ++c) {
        for (int e = 1; e <= 3; ++e) {
            EXPECT_NEAR(f.pfrac(1, 1, 1, e, c), btrn(1, e, c), 1e-14) << e << " " << c;
        }
    }
}

TEST(JmkSundirOrderPlanes, PlanesCountFromTheSunSide) {
    Array<int, 1> count({Extent{1, 6}});
    Array<int, 2> list({Extent{1, 3}, Extent{1, 6}});
    // 2 x 2 x 2... here 3 x 2 x 1 with rays going towards lower x and higher y.
    ut::jmk_sundir_order_planes(3, 2, 1, -1, 1, 1, count.view(), list.view());
    // i' = 4 - i, j' = j, k' = 1: planes 3..6.
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(count(4), 3);
    EXPECT_EQ(count(5), 5);
    EXPECT_EQ(count(6), 6);
    const int expected[6][2] = {{3, 1}, {2, 1}, {3, 2}, {1, 1}, {2, 2}, {1, 2}};
    for (int p = 1; p <= 6; ++p) {
        EXPECT_EQ(list(1, p), expected[p - 1][0]) << p;
        EXPECT_EQ(list(2, p), expected[p - 1][1]) << p;
        EXPECT_EQ(list(3, p), 1) << p;
    }
}

// In empty space a uniform parallel beam crosses every face with its projected area: the split
// of every cell is exact, so every face of the block carries |s_a| times its area and the beam
// leaves through the far boundary as it came in. A table of anisotropic grids, directions of
// every sign and grids of one cell along an axis.
TEST(JmkSundirTrace, OpenBlockCarriesTheUniformBeam) {
    const struct {
        std::vector<double> wx, wy, wz;
        Vec3 sun;
    } cases[] = {
        {{1.0, 2.0, 0.5, 1.5}, {0.7, 1.3, 1.0}, {0.4, 1.1}, {0.3, 0.4, -0.866}},
        {{1.0, 2.0, 0.5, 1.5}, {0.7, 1.3, 1.0}, {0.4, 1.1}, {-0.7, 0.2, -0.3}},
        {{1.0, 2.0, 0.5}, {0.7, 1.3}, {0.4, 1.1, 3.0}, {0.5, -0.6, 0.1}},
        {{1.0}, {0.7, 1.3, 2.0}, {0.4, 1.1}, {-0.2, -0.5, -0.8}},
        {{1.0, 2.0}, {0.7}, {2.5}, {0.9, -0.1, -0.4}},
        {{1.0, 2.0, 3.0}, {0.7, 0.8}, {0.5, 0.5}, {0.0, 0.0, -1.0}},
    };
    for (const auto& c : cases) {
        Block b(c.wx, c.wy, c.wz);
        const ut::SundirFractions f = whole_cell_fractions(b, c.sun, 1, 0);
        ut::SundirSweep sw;
        sw.resize(b.nx, b.ny, b.nz, 1, 0);
        unit_beam(b, c.sun, 1, sw);
        ut::jmk_sundir_trace(b.nx, b.ny, b.nz, 0, 1, signs_of(c.sun), b.item.cview(), b.fx.cview(),
                             b.fy.cview(), b.fz.cview(), f, sw);
        double in = 0.0, out = 0.0;
        for (int k = 1; k <= b.nz; ++k) {
            for (int j = 1; j <= b.ny; ++j) {
                for (int i = 0; i <= b.nx; ++i) {
                    const double a = std::abs(c.sun[0]) * b.dy(j) * b.dz(k);
                    EXPECT_NEAR(sw.bx(i, j, k), a, 1e-14 * (1.0 + a)) << i << j << k;
                }
                in += std::abs(c.sun[0]) * b.dy(j) * b.dz(k);
                out += sw.xstrip(1, j, k);
            }
            for (int j = 0; j <= b.ny; ++j) {
                for (int i = 1; i <= b.nx; ++i) {
                    const double a = std::abs(c.sun[1]) * b.dx(i) * b.dz(k);
                    EXPECT_NEAR(sw.by(i, j, k), a, 1e-14 * (1.0 + a)) << i << j << k;
                }
            }
            for (int i = 1; i <= b.nx; ++i) {
                in += std::abs(c.sun[1]) * b.dx(i) * b.dz(k);
                out += sw.ystrip(1, i, k);
            }
        }
        for (int k = 0; k <= b.nz; ++k) {
            for (int j = 1; j <= b.ny; ++j) {
                for (int i = 1; i <= b.nx; ++i) {
                    const double a = std::abs(c.sun[2]) * b.dx(i) * b.dy(j);
                    EXPECT_NEAR(sw.bz(i, j, k), a, 1e-14 * (1.0 + a)) << i << j << k;
                    if (k == 0) {
                        in += a;
                        out += sw.zstrip(1, 1, i, j);
                    }
                }
            }
        }
        EXPECT_NEAR(out, in, 1e-13 * in);
        for (double v : sw.sctx.flat()) {
            EXPECT_EQ(v, 0.0);
        }
    }
}

// A closed face stops the beam entering a cell through it; the beam arriving from upstream is
// still recorded on the face.
TEST(JmkSundirTrace, ClosedFaceStopsTheBeam) {
    const Vec3 sun{0.0, 0.0, -1.0};
    Block b({1.0}, {1.0}, {1.0, 1.0, 1.0});
    b.fz(1, 1, 2) = 1e-21; // between levels 2 and 3
    const ut::SundirFractions f = whole_cell_fractions(b, sun, 1, 0);
    ut::SundirSweep sw;
    sw.resize(1, 1, 3, 1, 0);
    unit_beam(b, sun, 1, sw);
    ut::jmk_sundir_trace(1, 1, 3, 0, 1, signs_of(sun), b.item.cview(), b.fx.cview(), b.fy.cview(),
                         b.fz.cview(), f, sw);
    EXPECT_EQ(sw.bz(1, 1, 2), 1.0);
    EXPECT_EQ(sw.bz(1, 1, 1), 0.0);
    EXPECT_EQ(sw.bz(1, 1, 0), 0.0);
    EXPECT_EQ(sw.zstrip(1, 1, 1, 1), 0.0);
}

// An item cell with ndiv = 1 behaves like a whole cell with its own fractions, except that a
// preset face wins over the beam arriving from upstream; a row that ends with an item cell
// returns its exit sub-faces in the strips.
TEST(JmkSundirTrace, ItemCellsOnTheirRaster) {
    const Vec3 sun{0.5, 0.0, -0.8};
    Block b({1.0, 1.0}, {1.0}, {1.0});
    b.item(2, 1, 1) = 1;
    ut::SundirFractions f = whole_cell_fractions(b, sun, 1, 1);
    for (int c = 1; c <= 3; ++c) {
        for (int e = 1; e <= 3; ++e) {
            f.sfrac(1, 1, 1, e, c) = f.pfrac(2, 1, 1, e, c);
        }
    }
    for (bool preset : {false, true}) {
        ut::SundirSweep sw;
        sw.resize(2, 1, 1, 1, 1);
        unit_beam(b, sun, 1, sw);
        sw.subx.fill(-999.0);
        sw.suby.fill(-999.0);
        sw.subz.fill(-999.0);
        if (preset) {
            sw.subx(0, 1, 1) = 0.125; // the sun-side x face of the item cell
        }
        ut::jmk_sundir_trace(2, 1, 1, 1, 1, signs_of(sun), b.item.cview(), b.fx.cview(),
                             b.fy.cview(), b.fz.cview(), f, sw);
        const double entering_x = preset ? 0.125 : sw.bx(1, 1, 1);
        EXPECT_EQ(sw.subx(0, 1, 1), entering_x);
        const double in_z = 0.8;
        const double out_x = f.pfrac(2, 1, 1, 1, 1) * entering_x + f.pfrac(2, 1, 1, 1, 3) * in_z;
        EXPECT_NEAR(sw.subx(1, 1, 1), out_x, 1e-15);
        EXPECT_NEAR(sw.bx(2, 1, 1), out_x, 1e-15);
        EXPECT_NEAR(sw.xstrip(1, 1, 1), out_x, 1e-15);
        const double out_z = f.pfrac(2, 1, 1, 3, 1) * entering_x + f.pfrac(2, 1, 1, 3, 3) * in_z;
        EXPECT_NEAR(sw.subz(1, 1, 1, 1), out_z, 1e-15);
        EXPECT_NEAR(sw.bz(2, 1, 0), out_z, 1e-15);
    }
}

// Grids with a zero count have no cells: nothing is swept, the strips come back unchanged.
TEST(JmkSundirTrace, EmptyGridLeavesTheStrips) {
    Block b({}, {1.0, 1.0}, {1.0});
    const ut::SundirFractions f = whole_cell_fractions(b, {0.3, 0.3, -0.9}, 1, 0);
    ut::SundirSweep sw;
    sw.resize(0, 2, 1, 2, 0);
    sw.xstrip.fill(0.25);
    ut::jmk_sundir_trace(0, 2, 1, 0, 2, {1, 1, -1}, b.item.cview(), b.fx.cview(), b.fy.cview(),
                         b.fz.cview(), f, sw);
    for (double v : sw.xstrip.flat()) {
        EXPECT_EQ(v, 0.25);
    }
}

// One grid cell divided into ndiv x ndiv sub-columns; `lad` per sub-column (m1, m2) and level;
// an element in every sub-cell whose lad is not negative.
struct RefinedBlock {
    RefinedBlock(int ndiv_, const std::vector<double>& wz) : ndiv(ndiv_), b({1.2}, {0.8}, wz) {
        b.item(1, 1, 1) = 0;
        for (int k = 1; k <= b.nz; ++k) {
            b.item(1, 1, k) = k;
        }
    }
    void add(int m1, int m2, int k, double lad) {
        cells.push_back({m1, m2, k});
        lads.push_back(lad);
    }
    // Runs the grid driver with the unit beam.
    ut::SundirSweep run(const Vec3& sun, int band) {
        const int n = static_cast<int>(lads.size());
        Array<int, 2> cell({Extent{1, 3}, Extent{1, std::max(n, 1)}}, 0);
        Array<double, 1> lad({Extent{1, std::max(n, 1)}}, 0.0);
        for (int e = 1; e <= n; ++e) {
            for (int d = 1; d <= 3; ++d) {
                cell(d, e) = cells[e - 1][d - 1];
            }
            lad(e) = lads[e - 1];
        }
        ut::SundirSweep sw;
        sw.resize(1, 1, b.nz, ndiv, b.nz);
        unit_beam(b, sun, ndiv, sw);
        const Array<int, 2> faces({Extent{1, 4}, Extent{1, 1}}, 0);
        const Array<double, 1> weights({Extent{1, 1}}, 0.0);
        ut::BoxKernelWork work;
        ut::jmk_sundir_grid(1, 1, b.nz, band, signs_of(sun), sun, b.dx.cview(), b.dy.cview(),
                            b.dz.cview(), b.vfrac.cview(), b.fx.cview(), b.fy.cview(), b.fz.cview(),
                            n, cell.cview(), lad.cview(), 0, faces.cview(), weights.cview(), ndiv,
                            b.nz, b.item.cview(), sw, work);
        return sw;
    }
    int ndiv;
    Block b;
    std::vector<std::array<int, 3>> cells;
    std::vector<double> lads;
};

// Through one item cell with ndiv = 2 the beam leaving the sub-cell with leaves is the direct
// kernel's unscattered fractions of what enters it, and its scattered outputs the kernel's
// scattered fractions; with zero extinction the fractions are the path-length fractions.
TEST(JmkSundirGrid, SubFaceBeamFollowsTheDirectKernel) {
    const Vec3 sun{0.3, 0.4, -0.866};
    for (double lad : {2.5, 0.0}) {
        RefinedBlock rb(2, {1.5});
        rb.add(1, 1, 1, lad); // the sub-column at the sun-side corner
        const ut::SundirSweep sw = rb.run(sun, 1);
        // Beam entering sub-cell (1, 1): its share of the sun-side faces.
        const double in[3] = {std::abs(sun[0]) * 0.4 * 1.5, std::abs(sun[1]) * 0.6 * 1.5,
                              std::abs(sun[2]) * 0.6 * 0.4};
        EXPECT_NEAR(sw.subx(0, 1, 1), in[0], 1e-15);
        EXPECT_NEAR(sw.suby(1, 0, 1), in[1], 1e-15);
        EXPECT_NEAR(sw.subz(1, 1, 2, 1), in[2], 1e-15);

        const DirectKernel kernel({0.6, 0.4, 1.5}, sun, 0.5 * 0.9 * lad, 0.1 / 0.9);
        const Array<double, 3>& btrn = kernel.btrn;
        const Array<double, 3>& bsct = kernel.bsct;
        auto leaving = [&](const Array<double, 3>& t, int r) {
            return t(1, r, 1) * in[0] + t(1, r, 2) * in[1] + t(1, r, 3) * in[2];
        };
        EXPECT_NEAR(sw.subx(1, 1, 1), leaving(btrn, 1), 1e-14);
        EXPECT_NEAR(sw.suby(1, 1, 1), leaving(btrn, 2), 1e-14);
        EXPECT_NEAR(sw.subz(1, 1, 1, 1), leaving(btrn, 3), 1e-14);
        // Scattered: sun-side faces are the lower x, lower y and upper z faces.
        EXPECT_NEAR(sw.subsctx(1, 1, 1, 2), leaving(bsct, 1), 1e-14);
        EXPECT_NEAR(sw.subscty(1, 1, 1, 2), leaving(bsct, 2), 1e-14);
        EXPECT_NEAR(sw.subsctz(1, 1, 1, 1), leaving(bsct, 3), 1e-14);
        EXPECT_NEAR(sw.subsctx(1, 1, 1, 1), leaving(bsct, 4), 1e-14);
        EXPECT_NEAR(sw.subsctz(1, 1, 1, 2), leaving(bsct, 6), 1e-14);
        if (lad == 0.0) {
            // Zero extinction: the path-length fractions of the sub-cell.
            Block sub({0.6}, {0.4}, {1.5});
            const ut::SundirFractions f = whole_cell_fractions(sub, sun, 1, 0);
            for (int e = 1; e <= 3; ++e) {
                const double expected = f.pfrac(1, 1, 1, e, 1) * in[0] +
                                        f.pfrac(1, 1, 1, e, 2) * in[1] +
                                        f.pfrac(1, 1, 1, e, 3) * in[2];
                EXPECT_NEAR(leaving(btrn, e), expected, 1e-14) << e;
            }
        }
    }
}

// A stack of leaf layers under a vertical beam: the beam reaching the ground is the beam at the
// top times exp(-sum of kappa dz), kappa = 0.45 lad in band 1 and 0.3 lad in band 2.
TEST(JmkSundirGrid, LeafLayersFollowBeersLaw) {
    const std::vector<double> dz{0.5, 1.0, 2.0, 0.75};
    const std::vector<double> lad{0.8, 2.0, 0.3, 1.1};
    for (int band : {1, 2}) {
        RefinedBlock rb(2, dz);
        double depth = 0.0;
        for (int k = 1; k <= 4; ++k) {
            for (int m2 = 1; m2 <= 2; ++m2) {
                for (int m1 = 1; m1 <= 2; ++m1) {
                    rb.add(m1, m2, k, lad[k - 1]);
                }
            }
            depth +=
                0.5 * (1.0 - ut::jmk_module_radiat::jmk_trsrad[band - 1]) * lad[k - 1] * dz[k - 1];
        }
        const ut::SundirSweep sw = rb.run({0.0, 0.0, -1.0}, band);
        EXPECT_NEAR(sw.bz(1, 1, 0), 1.2 * 0.8 * std::exp(-depth), 1e-14) << band;
        EXPECT_NEAR(sw.bz(1, 1, 4), 1.2 * 0.8, 1e-15);
        EXPECT_EQ(sw.bx(1, 1, 2), 0.0);
    }
}

// Listed crown faces preset the sub-faces through which the rays enter their refined cells; a
// face on the shaded side is filled by the sweep; a listed face outside the item cells is left
// out.
TEST(JmkSundirGrid, ListedFacesPresetTheSunlitSubFaces) {
    const Vec3 sun{0.6, 0.0, -0.8};
    Block b({1.0, 1.0}, {1.0}, {1.0});
    b.item(2, 1, 1) = 1;
    const int ndiv = 2;
    // Refined cells of grid cell 2: ri = 3, 4. Faces: -x of (3,1,1) (sunlit), +x of (4,2,1)
    // (shaded), +z of (3,2,1) (sunlit), -x of (1,1,1) in the whole cell 1 (outside the items).
    const int list[4][4] = {{3, 1, 1, 1}, {4, 2, 1, 2}, {3, 2, 1, 6}, {1, 1, 1, 1}};
    Array<int, 2> faces({Extent{1, 4}, Extent{1, 4}});
    Array<double, 1> weights({Extent{1, 4}}, 0.5);
    for (int n = 1; n <= 4; ++n) {
        for (int d = 1; d <= 4; ++d) {
            faces(d, n) = list[n - 1][d - 1];
        }
    }
    ut::SundirSweep sw;
    sw.resize(2, 1, 1, ndiv, 1);
    unit_beam(b, sun, ndiv, sw);
    const Array<int, 2> cell({Extent{1, 3}, Extent{1, 1}}, 0);
    const Array<double, 1> lad({Extent{1, 1}}, 0.0);
    ut::BoxKernelWork work;
    ut::jmk_sundir_grid(2, 1, 1, 1, signs_of(sun), sun, b.dx.cview(), b.dy.cview(), b.dz.cview(),
                        b.vfrac.cview(), b.fx.cview(), b.fy.cview(), b.fz.cview(), 0, cell.cview(),
                        lad.cview(), 4, faces.cview(), weights.cview(), ndiv, 1, b.item.cview(), sw,
                        work);
    EXPECT_NEAR(sw.subx(0, 1, 1), 0.5 * 0.6 * 0.5 * 1.0, 1e-15);
    EXPECT_NEAR(sw.subz(1, 2, 2, 1), 0.25 * 0.8 * 1.0 * 1.0 * 0.5, 1e-15);
    // The shaded face carries what the sweep brings to it; the unlisted entry strip its carry.
    EXPECT_GT(sw.subx(2, 2, 1), 0.0);
    EXPECT_NEAR(sw.subx(0, 2, 1), sw.bx(1, 1, 1) / 2.0, 1e-15);
}

// The second grid canopy's whole-cell driver: every refined strip takes an even share of its
// cell's boundary face, and the beam leaves as it came in.
TEST(Jmk2SundirMain02, RefinedStripsShareTheirCellsFaces) {
    const Vec3 sun{0.3, -0.4, -0.866};
    Block b({1.0, 2.0}, {1.5, 0.5}, {1.0, 1.0, 2.0});
    const std::vector<double> rdx{0.5, 0.5, 1.0, 1.0}, rdy{0.75, 0.75, 0.25, 0.25};
    const Array<double, 1> rx = widths(rdx), ry = widths(rdy);
    Array<double, 3> outx({Extent{0, 4}, Extent{0, 3}, Extent{1, 2}});
    Array<double, 3> outy({Extent{0, 4}, Extent{0, 3}, Extent{1, 2}});
    Array<double, 2> outz({Extent{0, 4}, Extent{0, 4}});
    ut::jmk2_sundir_main02(6, 2, 2, 3, 4, 4, 3, signs_of(sun), sun, rx.cview(), ry.cview(),
                           b.dz.cview(), b.vfrac.cview(), b.fx.cview(), b.fy.cview(), b.fz.cview(),
                           outx.view(), outy.view(), outz.view());
    for (int k = 1; k <= 3; ++k) {
        for (int rj = 1; rj <= 4; ++rj) {
            const double face = 0.3 * b.dy((rj - 1) / 2 + 1) * b.dz(k);
            EXPECT_NEAR(outx(rj, k, 1), face / 2.0, 1e-14);
            EXPECT_NEAR(outx(rj, k, 2), face / 2.0, 1e-14);
        }
        for (int ri = 1; ri <= 4; ++ri) {
            const double face = 0.4 * b.dx((ri - 1) / 2 + 1) * b.dz(k);
            EXPECT_NEAR(outy(ri, k, 1), face / 2.0, 1e-14);
            EXPECT_NEAR(outy(ri, k, 2), face / 2.0, 1e-14);
        }
    }
    for (int rj = 1; rj <= 4; ++rj) {
        for (int ri = 1; ri <= 4; ++ri) {
            const double top = 0.866 * b.dx((ri - 1) / 2 + 1) * b.dy((rj - 1) / 2 + 1);
            EXPECT_NEAR(outz(ri, rj), top / 4.0, 1e-14);
        }
    }
}

TEST(Jmk2SundirMain02, RefinedCountsThatAreNoWholeMultipleStop) {
    Block b({1.0, 2.0}, {1.5, 0.5}, {1.0});
    const Array<double, 1> rx = widths({0.5, 0.5, 1.0, 1.0});
    const Array<double, 1> ry = widths({0.5, 0.5, 0.5, 0.25, 0.25, 0.25});
    Array<double, 3> outx({Extent{0, 6}, Extent{0, 1}, Extent{1, 2}});
    Array<double, 3> outy({Extent{0, 4}, Extent{0, 1}, Extent{1, 2}});
    Array<double, 2> outz({Extent{0, 4}, Extent{0, 6}});
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk2_sundir_main02(6, 2, 2, 1, 4, 6, 1, {1, 1, -1}, {0.3, 0.3, -0.9}, rx.cview(),
                                   ry.cview(), b.dz.cview(), b.vfrac.cview(), b.fx.cview(),
                                   b.fy.cview(), b.fz.cview(), outx.view(), outy.view(),
                                   outz.view());
        },
        ::testing::ExitedWithCode(1), "^ ### program error -1- \\(jmk2_sundir_main02\\)\n$");
    // No refined strips at all would divide by a zero multiple: the same stop.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk2_sundir_main02(6, 2, 2, 1, 0, 0, 1, {1, 1, -1}, {0.3, 0.3, -0.9}, rx.cview(),
                                   ry.cview(), b.dz.cview(), b.vfrac.cview(), b.fx.cview(),
                                   b.fy.cview(), b.fz.cview(), outx.view(), outy.view(),
                                   outz.view());
        },
        ::testing::ExitedWithCode(1), "^ ### program error -1- \\(jmk2_sundir_main02\\)\n$");
}

// The whole-cell sweep writes only faces that hold a negative value.
TEST(JmkSundirFlux, FillsOnlyMarkedFaces) {
    const Vec3 sun{0.0, 0.0, -1.0};
    Block b({1.0}, {1.0}, {1.0, 1.0, 1.0});
    const ut::SundirFractions f = whole_cell_fractions(b, sun, 1, 0);
    Array<double, 3> bx(b.box(), 0.0), by(b.box(), 0.0), bz(b.box(), -1.0);
    Array<double, 4> sx({Extent{0, 1}, Extent{0, 1}, Extent{0, 3}, Extent{1, 2}});
    Array<double, 4> sy = sx, sz = sx;
    bz(1, 1, 3) = 2.0;
    bz(1, 1, 1) = 0.0; // held: the beam from level 2 does not replace it
    ut::jmk_sundir_flux(6, 1, 1, 3, 1, {1, 1, -1}, b.fx.cview(), b.fy.cview(), b.fz.cview(),
                        f.pfrac.cview(), f.pscat.cview(), bx.view(), by.view(), bz.view(),
                        sx.view(), sy.view(), sz.view());
    EXPECT_EQ(bz(1, 1, 2), 2.0);
    EXPECT_EQ(bz(1, 1, 1), 0.0);
    EXPECT_EQ(bz(1, 1, 0), 0.0);
}

TEST(JmkSundirFlux, PlaneRoomBelowThePopulationStops) {
    Block b({1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0});
    const ut::SundirFractions f = whole_cell_fractions(b, {0.3, 0.3, -0.9}, 1, 0);
    Array<double, 3> bx(b.box(), -1.0), by = bx, bz = bx;
    Array<double, 4> sx({Extent{0, 2}, Extent{0, 3}, Extent{0, 2}, Extent{1, 2}});
    Array<double, 4> sy = sx, sz = sx;
    // min(nz nx, nz ny, nx ny) = 4 runs; 3 stops.
    ut::jmk_sundir_flux(6, 2, 3, 2, 4, {1, 1, -1}, b.fx.cview(), b.fy.cview(), b.fz.cview(),
                        f.pfrac.cview(), f.pscat.cview(), bx.view(), by.view(), bz.view(),
                        sx.view(), sy.view(), sz.view());
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk_sundir_flux(6, 2, 3, 2, 3, {1, 1, -1}, b.fx.cview(), b.fy.cview(), b.fz.cview(),
                                f.pfrac.cview(), f.pscat.cview(), bx.view(), by.view(), bz.view(),
                                sx.view(), sy.view(), sz.view());
        },
        ::testing::ExitedWithCode(231), "^ ### program error -1- \\(jmk_sundir_flux\\)\nSTOP 999");
}

} // namespace
