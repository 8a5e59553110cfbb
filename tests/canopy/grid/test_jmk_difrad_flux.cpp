// Ghost fill of the canopy grid's face fields and the diffuse transfer through canopy cells.
#include "canopy/core/jmk_cal_absorb.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_bndtyp.hpp"
#include "canopy/grid/jmk_difrad_flux.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using ut::jmk_module_data::JmkData;

const ut::ProcessData one_process;
const ut::k3d_module_indcmm::ExchangeBoxes no_exchange;

// A face field whose every entry tells where it is: i + 10 j + 100 k + 1000 c (+ 0.5).
Array<double, 4> labelled(ut::BlockExtents blk) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    Array<double, 4> f(blk.extended_box(2));
    for (int c = 1; c <= 2; ++c) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    f(i, j, k, c) = i + 10.0 * j + 100.0 * k + 1000.0 * c + 0.5;
                }
            }
        }
    }
    return f;
}

double label(int i, int j, int k, int c) {
    return i + 10.0 * j + 100.0 * k + 1000.0 * c + 0.5;
}

Array<double, 4> filled(const std::array<int, 6>& types, ut::BlockExtents blk) {
    ut::JmkBndtyp bnd;
    ut::jmk_set_bndtyp(bnd, types[0], types[1], types[2], types[3], types[4], types[5], 1e-20);
    EXPECT_EQ(bnd.jmk_small, 1e-20);
    Array<double, 4> f = labelled(blk);
    ut::jmk_fill_ghost(bnd, blk, f.view(), one_process, no_exchange);
    return f;
}

TEST(JmkFillGhost, MirrorSwapsTheComponents) {
    const Array<double, 4> f = filled({2, 0, 0, 0, 0, 0}, ut::BlockExtents{3, 2, 2, 2, 2, 2});
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(f(0, j, k, 1), label(1, j, k, 2));
            EXPECT_EQ(f(-1, j, k, 1), label(2, j, k, 2));
            EXPECT_EQ(f(0, j, k, 2), label(1, j, k, 1));
            EXPECT_EQ(f(4, j, k, 1), label(4, j, k, 1)); // type 0: kept
        }
    }
}

TEST(JmkFillGhost, PeriodicOnlyWithBothYFacesPeriodic) {
    const Array<double, 4> f = filled({1, 1, 1, 1, 0, 0}, ut::BlockExtents{2, 3, 2, 2, 2, 2});
    for (int c = 1; c <= 2; ++c) {
        for (int k = -1; k <= 4; ++k) {
            for (int i = -1; i <= 4; ++i) {
                EXPECT_EQ(f(i, 0, k, c), label(i, 3, k, c));
                EXPECT_EQ(f(i, -1, k, c), label(i, 2, k, c));
                EXPECT_EQ(f(i, 4, k, c), label(i, 1, k, c));
                EXPECT_EQ(f(i, 5, k, c), label(i, 2, k, c));
            }
        }
    }
    // Periodic x faces leave the x layers as they were.
    EXPECT_EQ(f(0, 2, 1, 1), label(0, 2, 1, 1));
    // Type 1 on -y with 2 on +y: -y kept, +y mirrored.
    const Array<double, 4> g = filled({0, 0, 1, 2, 0, 0}, ut::BlockExtents{2, 3, 2, 2, 2, 2});
    EXPECT_EQ(g(1, 0, 1, 1), label(1, 0, 1, 1));
    EXPECT_EQ(g(1, 4, 1, 1), label(1, 3, 1, 2));
    EXPECT_EQ(g(1, 5, 2, 2), label(1, 2, 2, 1));
}

TEST(JmkFillGhost, EdgesAndCornersBetweenMirrors) {
    const Array<double, 4> f = filled({2, 2, 2, 2, 2, 2}, ut::BlockExtents{2, 2, 2, 2, 2, 2});
    EXPECT_EQ(f(0, 0, 1, 1), label(1, 1, 1, 1));
    EXPECT_EQ(f(0, 0, 0, 1), label(1, 1, 1, 2));
    EXPECT_EQ(f(3, -1, 4, 2), label(2, 2, 1, 1));
    // One cell along z: no z layers, the x and y layers of that one level.
    const Array<double, 4> g = filled({2, 2, 2, 2, 2, 2}, ut::BlockExtents{2, 2, 1, 2, 2, 0});
    EXPECT_EQ(g(0, 3, 1, 2), label(1, 2, 1, 2));
}

// A canopy state from a list of canopy cells on an mx x my x mz grid with ghost widths 2 where
// a direction has more than one cell.
struct Canopy {
    Canopy(int mx_, int my_, int mz_, const std::vector<std::array<int, 3>>& cells)
        : mx(mx_), my(my_), mz(mz_), ngx(mx > 1 ? 2 : 0), ngy(my > 1 ? 2 : 0), ngz(mz > 1 ? 2 : 0) {
        Array<double, 3> lad(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 0.0);
        for (const auto& c : cells) {
            lad(c[0], c[1], c[2]) = 1.0;
        }
        int ierr = 0;
        ut::jmk_module_data::cnstrctr(jmk, 6, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                                      lad.cview(), ierr);
        EXPECT_EQ(ierr, 0);
        const int nal = jmk.njmkal;
        trn.resize({Extent{1, nal}, Extent{1, 3}}, 0.0);
        sct.resize({Extent{1, nal}, Extent{1, 3}, Extent{1, 3}}, 0.0);
        src.resize({Extent{1, nal}, Extent{1, 3}}, 0.0);
        vsrc.resize({Extent{1, nal}}, 0.0);
        for (Array<double, 2>* l : {&dsx, &dsy, &dsz, &dfx, &dfy, &dfz}) {
            l->resize({Extent{1, jmk.njmkdmal}, Extent{1, 2}}, 0.0);
        }
    }
    // Box coefficients of the canopy cells from the diffuse kernel: unit cubes.
    void cubes(double kappa, double omega) {
        const int n = jmk.njmk;
        Array<double, 2> size({Extent{1, 3}, Extent{1, n}}, 1.0), area = size;
        Array<double, 1> coef({Extent{1, n}}, kappa), ratio({Extent{1, n}}, omega);
        ut::BoxKernelWork work;
        ut::jmk_cal_absorb(n, size.cview(), area.cview(), coef.cview(), ratio.cview(), trn.view(),
                           sct.view(), src.view(), work);
    }
    int transfer(int nloop, double aeps, double reps) {
        int iconv = -1;
        ut::jmk_difrad_flux(jmk, one_process, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, nloop,
                            aeps, reps, trn.cview(), sct.cview(), src.cview(), vsrc.cview(),
                            dsx.cview(), dsy.cview(), dsz.cview(), dfx.view(), dfy.view(),
                            dfz.view(), iconv);
        return iconv;
    }
    // The domain cell at (i, j, k).
    int cell(int i, int j, int k) const {
        for (int m = 1; m <= jmk.njmkdm; ++m) {
            if (jmk.jmk_bface(1, m) == i && jmk.jmk_bface(2, m) == j && jmk.jmk_bface(3, m) == k) {
                return m;
            }
        }
        ADD_FAILURE() << "no domain cell at " << i << " " << j << " " << k;
        return 1;
    }
    int mx, my, mz, ngx, ngy, ngz;
    JmkData jmk;
    Array<double, 2> trn, src;
    Array<double, 3> sct;
    Array<double, 1> vsrc;
    Array<double, 2> dsx, dsy, dsz, dfx, dfy, dfz;
};

class JmkDifradFlux : public uttest::LogFileTest {};

// Without scattering, radiation entering a row of canopy cells crosses it with the product of
// the cells' transmissions; the directions of one cell take no part.
TEST_F(JmkDifradFlux, RowWithoutScatteringFollowsBeersLaw) {
    Canopy c(4, 1, 1, {{2, 1, 1}, {3, 1, 1}});
    c.jmk.jmk_logunit = log_unit;
    c.cubes(0.7, 0.0);
    c.dfx(c.cell(1, 1, 1), 1) = 2.0; // entering from -x
    c.dfx(c.cell(4, 1, 1), 2) = 0.5; // entering from +x
    EXPECT_EQ(c.transfer(100, 1e-14, 1e-14), 1);
    const double t = std::exp(-0.7);
    EXPECT_NEAR(c.dfx(c.cell(3, 1, 1), 1), 2.0 * t * t, 1e-15);
    EXPECT_NEAR(c.dfx(c.cell(2, 1, 1), 2), 0.5 * t * t, 1e-15);
    EXPECT_EQ(c.dfy(1, 1), 0.0);
    // The boundary cells keep their values.
    EXPECT_EQ(c.dfx(c.cell(1, 1, 1), 1), 2.0);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rfind(" %%% loop of diffuse radiation = ", 0), 0U) << lines[0];
}

// Converged, the face fluxes satisfy the transfer equations of every canopy cell; a mirror-
// symmetric canopy with symmetric input gives mirror-symmetric fluxes.
TEST_F(JmkDifradFlux, SolutionSatisfiesTheCellEquationsAndSymmetry) {
    std::vector<std::array<int, 3>> cells;
    for (int k = 1; k <= 2; ++k) {
        for (int j = 2; j <= 3; ++j) {
            for (int i = 2; i <= 3; ++i) {
                cells.push_back({i, j, k});
            }
        }
    }
    Canopy c(4, 4, 3, cells);
    c.jmk.jmk_logunit = log_unit;
    c.cubes(1.2, 0.4);
    for (int n = 1; n <= c.jmk.njmk; ++n) {
        c.vsrc(n) = 3.0;
    }
    // Radiation from every open neighbour: 1 from the sides, 2 from above.
    for (int n = 1; n <= c.jmk.njmk; ++n) {
        Array<double, 2>* lists[3] = {&c.dfx, &c.dfy, &c.dfz};
        for (int a = 0; a < 3; ++a) {
            const int lo = c.jmk.jmk_nbr6(2 * a + 1, n), hi = c.jmk.jmk_nbr6(2 * a + 2, n);
            if (lo > c.jmk.njmk) {
                (*lists[a])(lo, 1) = 1.0;
            }
            if (hi > c.jmk.njmk) {
                (*lists[a])(hi, 2) = a == 2 ? 2.0 : 1.0;
            }
        }
    }
    EXPECT_EQ(c.transfer(200, 1e-13, 1e-13), 1);
    for (int n = 1; n <= c.jmk.njmk; ++n) {
        const auto nb = [&](int f) { return c.jmk.jmk_nbr6(f, n); };
        const double xl = c.dfx(nb(1), 1), xh = c.dfx(nb(2), 2);
        const double yl = c.dfy(nb(3), 1), yh = c.dfy(nb(4), 2);
        const double zl = c.dfz(nb(5), 1), zh = c.dfz(nb(6), 2);
        const double s = c.vsrc(n);
        const double x1 = c.sct(n, 1, 3) * (zl + zh) + c.sct(n, 1, 1) * xh +
                          c.sct(n, 1, 2) * (yl + yh) + c.trn(n, 1) * xl + c.src(n, 1) * s;
        const double z2 = c.sct(n, 3, 3) * zl + c.sct(n, 3, 2) * (yh + yl) + c.trn(n, 3) * zh +
                          c.sct(n, 3, 1) * (xh + xl) + c.src(n, 3) * s;
        EXPECT_NEAR(c.dfx(n, 1), x1, 1e-11);
        EXPECT_NEAR(c.dfz(n, 2), z2, 1e-11);
    }
    // Mirror i -> 5 - i swaps the x directions and keeps the others.
    for (int n = 1; n <= c.jmk.njmk; ++n) {
        const int i = c.jmk.jmk_cell(1, n), j = c.jmk.jmk_cell(2, n), k = c.jmk.jmk_cell(3, n);
        const int m = c.cell(5 - i, j, k);
        EXPECT_NEAR(c.dfx(n, 1), c.dfx(m, 2), 1e-11);
        EXPECT_NEAR(c.dfz(n, 2), c.dfz(m, 2), 1e-11);
        const int t = c.cell(j, i, k); // the x-y transpose
        EXPECT_NEAR(c.dfx(n, 1), c.dfy(t, 1), 1e-11);
    }
}

// Along an axis of one cell a canopy cell is its own neighbour: each pass takes what entered
// the call plus the direction source, so the flux settles instead of growing pass by pass.
TEST_F(JmkDifradFlux, OneCellAxisDoesNotAccumulate) {
    Canopy c(3, 3, 1, {{2, 2, 1}});
    c.jmk.jmk_logunit = log_unit;
    c.cubes(0.5, 0.3);
    const int n = 1;
    c.dfz(n, 1) = 4.0;
    c.dfz(n, 2) = 1.0;
    c.dsz(n, 1) = 0.25;
    c.dsz(n, 2) = 0.5;
    c.dsx(n, 1) = 0.1;
    EXPECT_EQ(c.transfer(50, 1e-12, 1e-10), 1);
    EXPECT_EQ(c.dfz(n, 1), 4.25);
    EXPECT_EQ(c.dfz(n, 2), 1.5);
    // Along z nothing is exchanged with x and y.
    EXPECT_NEAR(c.dfx(n, 1), 0.1, 1e-15);
}

// No pass: only the flag. Zero input converges at once; tolerances that cannot be met run out
// silently with a negative limit and stop the program with a positive one.
TEST_F(JmkDifradFlux, PassLimits) {
    Canopy c(3, 1, 1, {{2, 1, 1}});
    c.jmk.jmk_logunit = log_unit;
    c.cubes(1.0, 0.5);
    c.dfx(1, 1) = 9.0;
    EXPECT_EQ(c.transfer(0, 1e-12, 1e-10), 0);
    EXPECT_EQ(c.dfx(1, 1), 9.0);
    c.dfx(1, 1) = 0.0;
    EXPECT_EQ(c.transfer(3, 1e-12, 1e-10), 1);
    c.dfx(c.cell(1, 1, 1), 1) = 1.0;
    EXPECT_EQ(c.transfer(-3, 0.0, 0.0), 0);
    c.jmk.jmk_msgunit = log_unit;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            c.transfer(3, 0.0, 0.0);
        },
        ::testing::ExitedWithCode(231), "^ ### program error -1- \\(jmk_difrad_flux\\)\nSTOP 999");
    // The program error is copied to the run log.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{" %%% loop of diffuse radiation = 1 0.0",
                                                     " ### program error -1- (jmk_difrad_flux)"}));
}

// A value that is no number anywhere in what the transfer takes (a direction source of a canopy
// cell or of a cell around the canopy, the leaves' source, a flux entering the canopy) keeps the
// transfer from converging: with a negative pass limit the flag says so and nothing stops.
TEST_F(JmkDifradFlux, ValueThatIsNoNumberNeverConverges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        void (*spoil)(Canopy&, double);
    };
    const Case cases[] = {
        {"none", [](Canopy&, double) {}},
        {"direction source of the canopy cell", [](Canopy& c, double v) { c.dsx(1, 2) = v; }},
        {"direction source of a cell around it",
         [](Canopy& c, double v) { c.dsx(c.cell(3, 1, 1), 1) = v; }},
        {"leaves' source", [](Canopy& c, double v) { c.vsrc(1) = v; }},
        {"entering flux", [](Canopy& c, double v) { c.dfx(c.cell(3, 1, 1), 2) = v; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canopy c(3, 1, 1, {{2, 1, 1}});
        c.jmk.jmk_logunit = log_unit;
        c.cubes(1.0, 0.5);
        c.dfx(c.cell(1, 1, 1), 1) = 1.0;
        c.vsrc(1) = 0.5;
        k.spoil(c, nan);
        EXPECT_EQ(c.transfer(-20, 1e-12, 1e-10), &k == &cases[0] ? 1 : 0);
    }
}

// A grid canopy that holds its radiation in grid face fields: the transfer through
// jmk_difrad_fields with the boundary types of the domain faces, on unit-cube boxes of one
// extinction and scattering share.
struct FieldCanopy : Canopy {
    FieldCanopy(int mx_, int my_, int mz_, const std::vector<std::array<int, 3>>& cells,
                const std::array<int, 6>& types)
        : Canopy(mx_, my_, mz_, cells), fx(ut::jmk_face_field(blk())), fy(fx), fz(fx), gx(fx),
          gy(fx), gz(fx) {
        ut::jmk_set_bndtyp(bnd, types[0], types[1], types[2], types[3], types[4], types[5], 1e-20);
        cubes(1.3, 0.45);
    }
    ut::BlockExtents blk() const { return {mx, my, mz, ngx, ngy, ngz}; }
    // Leaves of the canopy cell at (i, j, k) emit `s`.
    void emit(int i, int j, int k, double s) {
        for (int n = 1; n <= jmk.njmk; ++n) {
            if (jmk.jmk_cell(1, n) == i && jmk.jmk_cell(2, n) == j && jmk.jmk_cell(3, n) == k) {
                vsrc(n) = s;
            }
        }
    }
    int transfer_fields(int log) {
        jmk.jmk_logunit = log;
        ut::BandBoxes boxes(jmk.njmkal);
        boxes.trn = trn;
        boxes.sct = sct;
        boxes.src = src;
        int iconv = -1;
        ut::jmk_difrad_fields(jmk, bnd, one_process, no_exchange, blk(), 500, 1e-13, 0.0, boxes,
                              vsrc.cview(), gx.view(), gy.view(), gz.view(), fx.view(), fy.view(),
                              fz.view(), iconv);
        return iconv;
    }
    ut::JmkBndtyp bnd;
    Array<double, 4> fx, fy, fz, gx, gy, gz;
};

// What the open cells around a canopy block send in, and what its leaves emit, as functions of
// the position: the block (i, j, k), i = 1..2, j = 1..2, k = 1..2, is given its inputs at the
// cells (x0 + s i, j, k), s = +1 or -1 (s = -1 the mirror image along x, whose x components
// change places).
void block_inputs(FieldCanopy& c, int x0, int s) {
    const int in = s > 0 ? 2 : 1; // the component of the open end towards the block
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            c.fx(x0 + 3 * s, j, k, in) = 0.7 + 0.1 * j + 0.05 * k; // from the open end
            for (int i = 1; i <= 2; ++i) {
                c.emit(x0 + s * i, j, k, 1.0 + 0.25 * i + 0.125 * j + 0.5 * k);
            }
        }
    }
    for (int i = 1; i <= 2; ++i) {
        const int x = x0 + s * i;
        for (int k = 1; k <= 2; ++k) {
            c.fy(x, 0, k, 1) = 0.3 * i + 0.2 * k;
            c.fy(x, 3, k, 2) = 0.4 + 0.1 * i * k;
        }
        for (int j = 1; j <= 2; ++j) {
            c.fz(x, j, 0, 1) = 0.9 - 0.1 * i * j;
            c.fz(x, j, 3, 2) = 1.5 + 0.2 * i - 0.1 * j;
        }
    }
}

// A canopy block against a mirror face (-x) sends out what the block doubled across that face
// sends out: what the block gives the mirror comes back in, the face is not black.
TEST_F(JmkDifradFlux, BlockAgainstAMirrorFaceEqualsTheDoubledBlock) {
    auto block = [](int x0, int s) {
        std::vector<std::array<int, 3>> cells;
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 2; ++j) {
                for (int i = 1; i <= 2; ++i) {
                    cells.push_back({x0 + s * i, j, k});
                }
            }
        }
        return cells;
    };
    FieldCanopy half(3, 2, 2, block(0, 1), {2, 0, 0, 0, 0, 0});
    block_inputs(half, 0, 1);
    EXPECT_EQ(half.transfer_fields(log_unit), 1);

    std::vector<std::array<int, 3>> cells = block(3, 1);
    for (const auto& c : block(4, -1)) {
        cells.push_back(c);
    }
    FieldCanopy whole(6, 2, 2, cells, {0, 0, 0, 0, 0, 0});
    block_inputs(whole, 3, 1);
    block_inputs(whole, 4, -1);
    EXPECT_EQ(whole.transfer_fields(log_unit), 1);

    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 2; ++j) {
            // Out of the far face.
            EXPECT_NEAR(half.fx(2, j, k, 1), whole.fx(5, j, k, 1), 1e-11);
            for (int i = 1; i <= 2; ++i) {
                for (int d = 1; d <= 2; ++d) {
                    EXPECT_NEAR(half.fx(i, j, k, d), whole.fx(i + 3, j, k, d), 1e-11);
                    EXPECT_NEAR(half.fy(i, j, k, d), whole.fy(i + 3, j, k, d), 1e-11);
                    EXPECT_NEAR(half.fz(i, j, k, d), whole.fz(i + 3, j, k, d), 1e-11);
                    EXPECT_NEAR(half.fx(i, j, k, d), whole.fx(4 - i, j, k, 3 - d), 1e-11);
                }
            }
            // The ghost beyond the mirror holds what the block sends into it.
            EXPECT_EQ(half.fx(0, j, k, 1), half.fx(1, j, k, 2));
        }
    }
}

// A row of canopy cells between two periodic y faces gives what the same row unrolled over two
// periods gives: the domain's ends are no seam.
TEST_F(JmkDifradFlux, PeriodicRowEqualsTheRowUnrolledOverTwoPeriods) {
    // Leaves at j = 1 and 3 of every column, at j = 2 in the column i = 1 only.
    auto row = [](int periods) {
        std::vector<std::array<int, 3>> cells;
        for (int p = 0; p < periods; ++p) {
            for (int k = 1; k <= 2; ++k) {
                for (int i = 1; i <= 2; ++i) {
                    for (int j = 1; j <= 3; ++j) {
                        if (j != 2 || i == 1) {
                            cells.push_back({i, j + 3 * p, k});
                        }
                    }
                }
            }
        }
        return cells;
    };
    auto inputs = [](FieldCanopy& c, int periods) {
        for (int p = 0; p < periods; ++p) {
            for (int k = 1; k <= 2; ++k) {
                for (int j = 1; j <= 3; ++j) {
                    const int y = j + 3 * p;
                    c.fx(0, y, k, 1) = 0.5 + 0.1 * j + 0.2 * k;
                    c.fx(3, y, k, 2) = 0.8 - 0.1 * j;
                    c.fx(2, 2 + 3 * p, k, 2) = 0.35 * k; // the open cell of the row
                    for (int i = 1; i <= 2; ++i) {
                        c.emit(i, y, k, 1.0 + 0.5 * i + 0.25 * j - 0.125 * k);
                    }
                }
            }
            for (int j = 1; j <= 3; ++j) {
                for (int i = 1; i <= 2; ++i) {
                    c.fz(i, j + 3 * p, 0, 1) = 0.6 + 0.1 * i;
                    c.fz(i, j + 3 * p, 3, 2) = 1.2 + 0.1 * j;
                }
            }
        }
    };
    FieldCanopy one(2, 3, 2, row(1), {0, 0, 1, 1, 0, 0});
    inputs(one, 1);
    EXPECT_EQ(one.transfer_fields(log_unit), 1);
    FieldCanopy two(2, 6, 2, row(2), {0, 0, 1, 1, 0, 0});
    inputs(two, 2);
    EXPECT_EQ(two.transfer_fields(log_unit), 1);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 2; ++i) {
                for (int d = 1; d <= 2; ++d) {
                    for (int p = 0; p <= 1; ++p) {
                        EXPECT_NEAR(one.fx(i, j, k, d), two.fx(i, j + 3 * p, k, d), 1e-11);
                        EXPECT_NEAR(one.fy(i, j, k, d), two.fy(i, j + 3 * p, k, d), 1e-11);
                        EXPECT_NEAR(one.fz(i, j, k, d), two.fz(i, j + 3 * p, k, d), 1e-11);
                    }
                }
            }
        }
    }
}

TEST(Jmk2GatherFaces, ListsAndFieldsAtTheDomainCells) {
    Canopy c(3, 3, 1, {{2, 2, 1}});
    Array<double, 4> fx = labelled(ut::BlockExtents{3, 3, 1, 2, 2, 0}), fy = fx, fz = fx;
    Array<double, 2> lx = c.dfx, ly = c.dfy, lz = c.dfz;
    ut::jmk2_gather_faces(c.jmk, 0, fx.view(), fy.view(), fz.view(), lx.view(), ly.view(),
                          lz.view());
    for (int m = 1; m <= c.jmk.njmkdm; ++m) {
        const int i = c.jmk.jmk_bface(1, m), j = c.jmk.jmk_bface(2, m), k = c.jmk.jmk_bface(3, m);
        EXPECT_EQ(lx(m, 2), label(i, j, k, 2));
        lz(m, 1) = -m;
    }
    ut::jmk2_gather_faces(c.jmk, 1, fx.view(), fy.view(), fz.view(), lx.view(), ly.view(),
                          lz.view());
    EXPECT_EQ(fz(2, 2, 1, 1), -1.0);
    EXPECT_EQ(fz(3, 3, 1, 1), label(3, 3, 1, 1)); // not a domain cell
}

} // namespace
