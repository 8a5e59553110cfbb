/*
 * Tests ut::kkk_module_gvfc: face_factor, which turns the open volumes of two neighbouring cells
 * and their shared face fraction into one factor, and kkk_setsome, which fills rgmx, rgmy and rgmz
 * of a GvfcData over the extended grid from cell and face fractions. compute builds the block
 * extents, calls kkk_setsome once and requires the error flag to come back 0. The tests check
 * worked factors, the factor's lower bound and symmetry, which face each direction writes, the
 * index range that gets computed, and the stop when one GvfcData is set up twice.
 */
#include "geometry/kkk_module_gvfc.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace gv = ut::kkk_module_gvfc;

struct Grid {
    int mx, my, mz;
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box();
    }
};

// Fractions over the extended grid, fully open unless a test changes them.
struct Fractions {
    explicit Fractions(const Grid& g)
        : gmc(g.box(), 1.0), gmx(g.box(), 1.0), gmy(g.box(), 1.0), gmz(g.box(), 1.0) {}
    ut::Array<double, 3> gmc, gmx, gmy, gmz;
};

// ierr starts at -1, so the check passes only if kkk_setsome writes 0; each GvfcData gets one
// call, since a second call stops.
gv::GvfcData compute(const Grid& g, const Fractions& f) {
    gv::GvfcData d;
    int ierr = -1;
    ut::kkk_setsome(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, 1,
                    ut::LogUnits{6, 6}, f.gmc.cview(), f.gmx.cview(), f.gmy.cview(), f.gmz.cview(),
                    d, {}, ierr);
    EXPECT_EQ(ierr, 0);
    return d;
}

TEST(FaceFactor, WorkedValues) {
    struct Case {
        double p, q, g, factor;
    };
    // The expected values follow a = min(p, g) and b = min(q, g), with factor a/b + b/a - 1, and 1
    // for a closed face; for 0.3, 0.6, 0.4 that is 0.75 + 1.333 - 1, about 1.083.
    const Case cases[] = {
        {1.0, 1.0, 1.0, 1.0},                         // two fully open cells
        {0.5, 0.5, 1.0, 1.0},                         // equal open volumes
        {1.0, 0.5, 1.0, 1.5},                         // 1/0.5 + 0.5/1 - 1
        {0.5, 1.0, 1.0, 1.5},                         // the same seen from the other side
        {1.0, 0.25, 1.0, 3.25},                       // 4 + 0.25 - 1
        {1.0, 0.5, 0.0, 1.0},                         // closed face: a = b = 0
        {1.0, 0.5, 0.5, 1.0},                         // the face caps both volumes to 0.5
        {0.3, 0.6, 0.4, 0.3 / 0.4 + 0.4 / 0.3 - 1.0}, // cap on the upper side only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.q) + " " + std::to_string(c.g));
        EXPECT_DOUBLE_EQ(gv::face_factor(c.p, c.q, c.g), c.factor);
    }
}

TEST(FaceFactor, NeverBelowOneAndSymmetric) {
    // Zero is included for every argument, so a zero volume or face must still compare at least 1,
    // and swapping p and q must give the identical value.
    const double values[] = {0.0, 1.0e-3, 0.05, 0.3, 0.5, 0.77, 1.0};
    for (const double p : values) {
        for (const double q : values) {
            for (const double g : values) {
                const double f = gv::face_factor(p, q, g);
                EXPECT_GE(f, 1.0) << p << " " << q << " " << g;
                EXPECT_EQ(f, gv::face_factor(q, p, g)) << p << " " << q << " " << g;
            }
        }
    }
}

// One face between two cells along each direction in turn: the factor lands on that face.
TEST(DiffusionFactors, FaceBetweenTwoCellsInEachDirection) {
    struct Case {
        double p, q, g, factor;
    };
    const Case cases[] = {{1.0, 0.5, 1.0, 1.5}, {0.5, 1.0, 1.0, 1.5}, {1.0, 1.0, 1.0, 1.0},
                          {1.0, 0.5, 0.0, 1.0}, {1.0, 0.5, 0.5, 1.0}, {1.0, 0.25, 1.0, 3.25}};
    for (int d = 0; d < 3; ++d) {
        // Only direction d has two cells, so its face (1, 1, 1), between cells 1 and 2, is the
        // only face between interior cells.
        const Grid g{d == 0 ? 2 : 1, d == 1 ? 2 : 1, d == 2 ? 2 : 1};
        for (const auto& c : cases) {
            SCOPED_TRACE("direction " + std::to_string(d) + " p " + std::to_string(c.p) + " q " +
                         std::to_string(c.q) + " g " + std::to_string(c.g));
            Fractions f(g);
            const int i2 = d == 0 ? 2 : 1;
            const int j2 = d == 1 ? 2 : 1;
            const int k2 = d == 2 ? 2 : 1;
            f.gmc(1, 1, 1) = c.p;
            f.gmc(i2, j2, k2) = c.q;
            (d == 0 ? f.gmx : (d == 1 ? f.gmy : f.gmz))(1, 1, 1) = c.g;
            const auto r = compute(g, f);
            const auto& own = d == 0 ? r.rgmx : (d == 1 ? r.rgmy : r.rgmz);
            EXPECT_DOUBLE_EQ(own(1, 1, 1), c.factor);
            // The faces of the single-cell directions are not computed.
            for (int e = 0; e < 3; ++e) {
                if (e != d) {
                    const auto& other = e == 0 ? r.rgmx : (e == 1 ? r.rgmy : r.rgmz);
                    for (const double v : other.flat()) {
                        EXPECT_EQ(v, 1.0);
                    }
                }
            }
        }
    }
}

// With open volumes alternating between 1 and 0.5 from cell to cell (ghost cells included)
// and every face open, each computed face carries 1.5 and every other entry stays 1.0.
TEST(DiffusionFactors, ComputedRangesOnAnisotropicGrids) {
    const Grid grids[] = {{3, 2, 1}, {1, 3, 2}, {2, 1, 3}, {1, 1, 1}, {2, 2, 2}, {4, 3, 2}};
    for (const auto& g : grids) {
        SCOPED_TRACE(std::to_string(g.mx) + "x" + std::to_string(g.my) + "x" +
                     std::to_string(g.mz));
        Fractions f(g);
        const auto b = g.box();
        for (int k = b[2].lo; k <= b[2].hi; ++k) {
            for (int j = b[1].lo; j <= b[1].hi; ++j) {
                for (int i = b[0].lo; i <= b[0].hi; ++i) {
                    // Neighbours along any axis differ by one in i + j + k, so each face sees one
                    // cell at 1 and one at 0.5, giving 1/0.5 + 0.5/1 - 1 = 1.5.
                    f.gmc(i, j, k) = ((i + j + k) % 2 == 0) ? 1.0 : 0.5;
                }
            }
        }
        const auto r = compute(g, f);
        const int m[3] = {g.mx, g.my, g.mz};
        const int ng[3] = {g.ngx(), g.ngy(), g.ngz()};
        const ut::Array<double, 3>* fields[3] = {&r.rgmx, &r.rgmy, &r.rgmz};
        for (int d = 0; d < 3; ++d) {
            for (int k = b[2].lo; k <= b[2].hi; ++k) {
                for (int j = b[1].lo; j <= b[1].hi; ++j) {
                    for (int i = b[0].lo; i <= b[0].hi; ++i) {
                        const int idx[3] = {i, j, k};
                        // A face counts as computed only along a direction with ghost layers, for
                        // indices 0..m along it and 1..m across it; Grid{3, 2, 1}, for example,
                        // computes eight x faces (i 0..3, j 1..2) and no z faces, and {1, 1, 1}
                        // computes none.
                        bool computed = ng[d] > 0;
                        for (int e = 0; e < 3; ++e) {
                            const int lo = e == d ? 0 : 1;
                            computed = computed && idx[e] >= lo && idx[e] <= m[e];
                        }
                        EXPECT_EQ((*fields[d])(i, j, k), computed ? 1.5 : 1.0)
                            << "direction " << d << " face " << i << " " << j << " " << k;
                    }
                }
            }
        }
    }
}

TEST(DiffusionFactorsDeathTest, SecondSetUpStops999) {
    const Grid g{2, 2, 2};
    const Fractions f(g);
    // The second call on the same GvfcData stops with program error -1 from setrgmxyz.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            gv::GvfcData d;
            int ierr = 0;
            for (int call = 0; call < 2; ++call) {
                ut::kkk_setsome(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, 2,
                                ut::LogUnits{6, 6}, f.gmc.cview(), f.gmx.cview(), f.gmy.cview(),
                                f.gmz.cview(), d, {}, ierr);
            }
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(kkk_module_gvfc\\)\\(setrgmxyz\\)\n(.|\n)*STOP 999");
}

} // namespace
