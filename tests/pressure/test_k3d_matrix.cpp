// Pressure-correction matrix in the five-plane storage and in the storage of the finest
// multigrid level, and the multigrid damping term; on small anisotropic grids with uneven
// cell widths, fractions and momentum factors, some with one cell in a direction.
#include "pressure/k3d_matrix.hpp"

#include "pressure/solver_box.hpp"
#include "pressure_case.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Box7 = uttest::PressureCase::Box7;
using Width = uttest::PressureCase::Width;

// A case of the pressure-correction equation: the fields of a flow box with uneven widths,
// open-area fractions and momentum factors (ghost faces filled as the flow run fills them),
// the region table, the slit masks built from it, and the matrix work.
struct MatrixCase : uttest::PressureCase {
    MatrixCase(int mx, int my, int mz, int log_unit, const std::array<int, 6>& codes = {})
        : PressureCase(mx, my, mz, codes), sb(ut::SolverBox::make(mx, my, mz)),
          aprs(sb.box(5), -99.0), log(log_unit) {
        // Largest cell volume at (3, 1, mz) unless a test sets other widths.
        set_widths([](int i) { return i == 3 ? 2.0 : 1.0 + 0.125 * i; },
                   [](int j) { return 1.5 - 0.125 * j; }, [](int k) { return 0.5 + 0.25 * k; });
        work.create(mx, my, mz, 1);
    }

    // Slit masks and the ghost faces of the face fields, as the input phase leaves them.
    void finish() { finish_faces(); }

    ut::MatrixInputs inputs() const {
        return {g.gmx.cview(),
                g.gmy.cview(),
                g.gmz.cview(),
                slits.islt.cview(),
                slits.jslt.cview(),
                slits.kslt.cview(),
                tb,
                pd,
                log};
    }

    int matrix() {
        int ipfix = -7;
        ut::k3d_matrix(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, ipfix,
                       g.iobs.cview(), g.xgrd.cview(), g.ygrd.cview(), g.zgrd.cview(), dqdt.cview(),
                       aprs.view(), work, inputs());
        return ipfix;
    }

    // The five-plane matrix applied to p (box (0:mx+1, 0:my+1, 0:mz+1), ghosts 0) at an
    // interior cell: each stored link acts on both of its rows.
    double apply(const ut::Array<double, 3>& p, int i, int j, int k) const {
        const auto a = ut::as_rows(aprs.cview(), sb);
        const auto v = ut::as_rows(p.cview(), sb);
        const int r = sb.row(i, j, k);
        const std::array<int, 5> s{0, sb.s2, sb.s3, sb.s4, sb.s5};
        double sum = a(r, 1) * v(r);
        for (int q = 2; q <= 5; ++q) {
            const int sq = s[static_cast<std::size_t>(q - 1)];
            sum += a(r, q) * v(r - sq) + a(r + sq, q) * v(r + sq);
        }
        return sum;
    }

    // The correction 1 on every interior cell, 0 on the ghost cells.
    ut::Array<double, 3> ones() const {
        ut::Array<double, 3> p(sb.box(), 0.0);
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    p(i, j, k) = 1.0;
                }
            }
        }
        return p;
    }

    ut::MatrixWork work;
    ut::SolverBox sb;
    ut::Array<double, 4> aprs;
    int log;
};

template <typename F> void for_interior(const MatrixCase& c, F&& f) {
    for (int k = 1; k <= c.g.mz; ++k) {
        for (int j = 1; j <= c.g.my; ++j) {
            for (int i = 1; i <= c.g.mx; ++i) {
                f(i, j, k);
            }
        }
    }
}

// The row of cell (i,j,k) in plane q of the five-plane storage.
double plane(const MatrixCase& c, int i, int j, int k, int q) {
    return c.aprs(i, j, k, q);
}

// The matrix is symmetric and holds the fix point: no row other than its own reads the
// correction at the fix point, so a correction there alone gives 0 in every other row.
void expect_fix_point_pinned(const MatrixCase& mc, int ipfix) {
    ASSERT_GT(ipfix, 0);
    const int mx = mc.g.mx, my = mc.g.my;
    const int fi = (ipfix - 1) % mx + 1;
    const int fj = ((ipfix - 1) / mx) % my + 1;
    const int fk = (ipfix - 1) / (mx * my) + 1;
    ut::Array<double, 3> p(mc.sb.box(), 0.0);
    p(fi, fj, fk) = 1.0;
    for_interior(mc, [&](int i, int j, int k) {
        const bool fix = i == fi && j == fj && k == fk;
        EXPECT_EQ(mc.apply(p, i, j, k), fix ? 1.0 : 0.0) << "row " << i << " " << j << " " << k;
    });
}

// In a closed domain a constant correction moves no mass: every fluid row gives 0 for it,
// except the fix point (identity row, no link to it anywhere) and its neighbours, which see a
// zero correction beyond their faces to it (with periodic y also its wrap-around partner).
void expect_constant_moves_nothing(const MatrixCase& mc, int ipfix) {
    ASSERT_GT(ipfix, 0);
    const int mx = mc.g.mx, my = mc.g.my;
    const int fi = (ipfix - 1) % mx + 1;
    const int fj = ((ipfix - 1) / mx) % my + 1;
    const int fk = (ipfix - 1) / (mx * my) + 1;
    const auto p = mc.ones();
    for_interior(mc, [&](int i, int j, int k) {
        if (mc.g.iobs(i, j, k) < 1) {
            return;
        }
        const double ap = mc.apply(p, i, j, k);
        if (i == fi && j == fj && k == fk) {
            // Identity row: nothing links the fix point to its neighbours.
            EXPECT_EQ(plane(mc, i, j, k, 1), 1.0);
            EXPECT_EQ(ap, 1.0);
            return;
        }
        const bool periodic = mc.tb.periodic_y();
        const bool neighbour =
            std::abs(i - fi) + std::abs(j - fj) + std::abs(k - fk) == 1 ||
            (periodic && i == fi && k == fk && ((fj == my && j == 1) || (fj == 1 && j == my)));
        if (!neighbour) {
            EXPECT_NEAR(ap, 0.0, 1e-13) << "row " << i << " " << j << " " << k;
        }
    });
    expect_fix_point_pinned(mc, ipfix);
}

class PressureMatrix : public uttest::LogFileTest {};

const std::string fix_line_3_1_2 =
    "     pressure fix point ; (i,j,k)=           3           1           2";

TEST_F(PressureMatrix, ClosedBoxFixesOneCellAndLogsIt) {
    // Walls only: no correction can leave the box, so a constant correction moves nothing and
    // one cell (the first of largest volume, (3,1,2)) must be fixed.
    MatrixCase closed(4, 3, 2, log_unit);
    closed.add_walls(true, true, true);
    closed.finish();
    const int ipfix = closed.matrix();
    EXPECT_EQ(ipfix, ((2 - 1) * 3 + 1 - 1) * 4 + 3);
    EXPECT_EQ(log_lines(), std::vector<std::string>{fix_line_3_1_2});

    // Identity row at the fix point, and the links to it stored at its upper neighbours
    // are 0 as well.
    EXPECT_EQ(plane(closed, 3, 1, 2, 1), 1.0);
    for (int q = 2; q <= 5; ++q) {
        EXPECT_EQ(plane(closed, 3, 1, 2, q), 0.0) << q;
    }
    EXPECT_EQ(plane(closed, 4, 1, 2, 2), 0.0);
    EXPECT_EQ(plane(closed, 3, 2, 2, 3), 0.0);
    EXPECT_EQ(plane(closed, 3, 1, 3, 4), 0.0);
    expect_fix_point_pinned(closed, ipfix);
    // A constant correction gives no flux in any other row, except in the neighbours of the
    // fix point, which see a zero correction beyond their faces to it.
    const auto p = closed.ones();
    for_interior(closed, [&](int i, int j, int k) {
        const bool fix = i == 3 && j == 1 && k == 2;
        const bool neighbour = (i == 2 && j == 1 && k == 2) || (i == 3 && j == 1 && k == 1) ||
                               (i == 4 && j == 1 && k == 2) || (i == 3 && j == 2 && k == 2);
        const double ap = closed.apply(p, i, j, k);
        if (fix) {
            EXPECT_EQ(ap, 1.0);
        } else if (neighbour) {
            EXPECT_GT(ap, 0.0) << i << j << k;
        } else {
            EXPECT_NEAR(ap, 0.0, 1e-13) << i << j << k;
        }
    });

    // The same box with its x-min wall replaced by a fixed-pressure face: only the diagonals of
    // the cells beside that face, the fix-point row and the links to the fix point stored at
    // its upper neighbours differ.
    MatrixCase open(4, 3, 2, log_unit);
    open.add_walls(true, true, true);
    open.add_region({0, 0, 0, 3, 0, 2, 1}, 3);
    open.finish();
    EXPECT_EQ(open.matrix(), 0);
    for (int q = 1; q <= 5; ++q) {
        for (int k = 0; k <= 3; ++k) {
            for (int j = 0; j <= 4; ++j) {
                for (int i = 0; i <= 5; ++i) {
                    if ((i == 3 && j == 1 && k == 2) ||
                        (q == 1 && i == 1 && j >= 1 && j <= 3 && k >= 1 && k <= 2) ||
                        (q == 2 && i == 4 && j == 1 && k == 2) ||
                        (q == 3 && i == 3 && j == 2 && k == 2)) {
                        continue;
                    }
                    EXPECT_EQ(plane(closed, i, j, k, q), plane(open, i, j, k, q))
                        << q << ": " << i << " " << j << " " << k;
                }
            }
        }
    }
    EXPECT_LT(plane(open, 4, 1, 2, 2), 0.0);
    EXPECT_LT(plane(open, 3, 2, 2, 3), 0.0);
    EXPECT_NE(plane(open, 3, 1, 2, 1), 1.0);
}

TEST_F(PressureMatrix, PressureFixingFaceOpensTheDomain) {
    // A fixed-pressure face beside a fluid cell opens the domain: no fix point, no log line,
    // and the row of each cell beside the face loses to a constant correction exactly the
    // conductance of the half cell to the face. Beside a solid cell only, it leaves the domain
    // closed.
    struct Case {
        const char* name;
        Box7 box;
        int ip;
        int dir;    // direction of the face
        int face;   // face index along it
        int cell;   // fluid cell along it
        bool solid; // the cells beside the face are solid
    };
    const Case cases[] = {
        {"ip 1 on x-min", {0, 0, 0, 3, 0, 2, 1}, 1, 1, 0, 1, false},
        {"ip 3 on z-max, part", {1, 3, 1, 2, 2, 2, -1}, 3, 3, 2, 2, false},
        {"ip 3 on y-max", {0, 4, 3, 3, 0, 2, -1}, 3, 2, 3, 3, false},
        {"ip 3 beside solid cells only", {0, 1, 3, 3, 0, 1, -1}, 3, 2, 3, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixCase mc(4, 3, 2, log_unit);
        mc.add_walls(true, true, true);
        mc.add_region(c.box, c.ip);
        if (c.solid) {
            mc.make_solid(1, 3, 1);
        }
        mc.finish();
        const int ipfix = mc.matrix();
        EXPECT_EQ(ipfix, c.solid ? 15 : 0);
        const auto p = mc.ones();
        for_interior(mc, [&](int i, int j, int k) {
            if (mc.g.iobs(i, j, k) < 1) {
                return;
            }
            const std::array<int, 3> cell{i, j, k};
            double expected = 0.0;
            const int a = c.dir - 1;
            bool on_face = cell[static_cast<std::size_t>(a)] == c.cell;
            for (int e = 0; e < 3; ++e) {
                if (e != a) {
                    on_face = on_face && cell[static_cast<std::size_t>(e)] > c.box[2 * e] &&
                              cell[static_cast<std::size_t>(e)] <= c.box[2 * e + 1];
                }
            }
            if (on_face) {
                std::array<int, 3> f = cell;
                f[static_cast<std::size_t>(a)] = c.face;
                double area = 1.0;
                for (int e = 0; e < 3; ++e) {
                    if (e != a) {
                        area *= mc.width(e + 1, cell[static_cast<std::size_t>(e)]);
                    }
                }
                expected = 2.0 / mc.width(c.dir, c.cell) * area *
                           mc.fraction(c.dir)(f[0], f[1], f[2]) * mc.dqdt(f[0], f[1], f[2], c.dir);
            }
            if (c.solid) {
                return; // a closed domain: checked below
            } else {
                EXPECT_NEAR(mc.apply(p, i, j, k), expected, 1e-13 * (1.0 + expected))
                    << i << " " << j << " " << k;
            }
        });
        if (c.solid) {
            expect_constant_moves_nothing(mc, ipfix);
        }
        const auto lines = log_lines();
        EXPECT_EQ(lines.size(), c.solid ? 1u : 0u);
        SetUp();
    }
}

TEST_F(PressureMatrix, FixPointIsTheFirstLargestFluidCellInKJIOrder) {
    struct Case {
        const char* name;
        Width wx, wy, wz;
        std::vector<std::array<int, 3>> solid;
        std::array<int, 3> fix;
    };
    const auto one = [](int) { return 1.0; };
    const Case cases[] = {
        {"uniform", one, one, one, {}, {1, 1, 1}},
        {"uniform, first cell solid", one, one, one, {{1, 1, 1}}, {2, 1, 1}},
        {"equal largest x widths",
         [](int i) { return i == 2 || i == 4 ? 2.0 : 1.0; },
         one,
         one,
         {},
         {2, 1, 1}},
        {"larger in z wins over earlier k",
         [](int i) { return i == 2 || i == 4 ? 2.0 : 1.0; },
         one,
         [](int k) { return k == 2 ? 2.0 : 1.0; },
         {},
         {2, 1, 2}},
        {"equal in x and y",
         [](int i) { return i == 2 || i == 4 ? 2.0 : 1.0; },
         [](int j) { return j >= 2 ? 2.0 : 1.0; },
         one,
         {{2, 2, 1}},
         {4, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixCase mc(4, 3, 2, log_unit);
        mc.set_widths(c.wx, c.wy, c.wz);
        mc.add_walls(true, true, true);
        for (const auto& s : c.solid) {
            mc.make_solid(s[0], s[1], s[2]);
        }
        mc.finish();
        EXPECT_EQ(mc.matrix(), ((c.fix[2] - 1) * 3 + c.fix[1] - 1) * 4 + c.fix[0]);
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  "     pressure fix point ; (i,j,k)=           " + std::to_string(c.fix[0]) +
                      "           " + std::to_string(c.fix[1]) + "           " +
                      std::to_string(c.fix[2]));
        SetUp();
    }
}

using PressureMatrixDeathTest = PressureMatrix;

TEST_F(PressureMatrixDeathTest, ClosedDomainWithoutFluidStops999) {
    MatrixCase mc(3, 2, 2, log_unit);
    mc.add_walls(true, true, true);
    for_interior(mc, [&](int i, int j, int k) { mc.make_solid(i, j, k); });
    mc.finish();
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            mc.matrix();
        },
        ::testing::ExitedWithCode(231), "^ ### program error -1- \\(k3d_matrix\\)\nSTOP 999");
}

TEST_F(PressureMatrix, OneCellDirectionHasNoLinksAndNoDiagonalShare) {
    // A constant correction in a closed box moves nothing: any coefficient of the one-cell
    // direction left in a diagonal without its link would show in the row sums.
    for (const std::array<int, 3> n : {std::array<int, 3>{4, 1, 2}, {1, 3, 2}, {3, 2, 1}}) {
        SCOPED_TRACE(std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" +
                     std::to_string(n[2]));
        MatrixCase mc(n[0], n[1], n[2], log_unit);
        mc.add_walls(true, true, true);
        mc.finish();
        const int ipfix = mc.matrix();
        ASSERT_GT(ipfix, 0);
        const int one_cell = n[0] == 1 ? 2 : (n[1] == 1 ? 3 : 4);
        for (int k = 0; k <= n[2] + 1; ++k) {
            for (int j = 0; j <= n[1] + 1; ++j) {
                for (int i = 0; i <= n[0] + 1; ++i) {
                    EXPECT_EQ(plane(mc, i, j, k, one_cell), 0.0);
                    EXPECT_EQ(plane(mc, i, j, k, 5), 0.0);
                }
            }
        }
        expect_constant_moves_nothing(mc, ipfix);
        SetUp();
    }
}

TEST_F(PressureMatrix, PeriodicYLinkIsStoredAtTheLastRow) {
    // Periodic in y, walls in x and z: the wrap-around link of (i,1,k) sits in plane 5 of
    // (i,my,k), plane 3 of the rows j = 1 and j = my+1 is empty, and a constant correction
    // still moves nothing (the domain is closed).
    const std::array<int, 6> periodic{0, 0, 1, 1, 0, 0};
    MatrixCase mc(3, 4, 2, log_unit, periodic);
    mc.set_widths([](int i) { return 1.0 + 0.25 * i; },
                  [](int j) { return ((j - 1) % 4 + 4) % 4 == 1 ? 1.25 : 1.0; },
                  [](int k) { return 0.5 + 0.25 * k; });
    mc.add_walls(true, false, true);
    mc.finish();
    const int ipfix = mc.matrix();
    ASSERT_GT(ipfix, 0);
    for (int k = 0; k <= 3; ++k) {
        for (int j = 0; j <= 5; ++j) {
            for (int i = 0; i <= 4; ++i) {
                const bool wrap_row = j == 4 && i >= 1 && i <= 3 && k >= 1 && k <= 2;
                if (j == 1 || j == 5) {
                    EXPECT_EQ(plane(mc, i, j, k, 3), 0.0) << i << j << k;
                }
                if (wrap_row) {
                    EXPECT_LT(plane(mc, i, j, k, 5), 0.0) << i << j << k;
                } else {
                    EXPECT_EQ(plane(mc, i, j, k, 5), 0.0) << i << j << k;
                }
            }
        }
    }
    // The wrap-around face (y face 0 = y face my) is a face like the others: its link
    // matches the link its conductance gives.
    for (int k = 1; k <= 2; ++k) {
        for (int i = 1; i <= 3; ++i) {
            const double conductance = mc.width(1, i) * mc.width(3, k) * mc.g.gmy(i, 4, k) *
                                       mc.dqdt(i, 4, k, 2) / mc.g.ygrd(4, 4);
            EXPECT_DOUBLE_EQ(-plane(mc, i, 4, k, 5), conductance);
        }
    }
    expect_constant_moves_nothing(mc, ipfix);
}

TEST_F(PressureMatrix, FixPointInTheFirstRowLosesItsWrapAroundLink) {
    // Periodic in y with the largest cells in the row j = 1: the fix point (3,1,2) is linked
    // to its partner (3,4,2) across the periodic face, a link stored at the partner (plane 5),
    // which is 0 like the links at its other upper neighbours.
    const std::array<int, 6> periodic{0, 0, 1, 1, 0, 0};
    MatrixCase mc(3, 4, 2, log_unit, periodic);
    mc.set_widths([](int i) { return 1.0 + 0.25 * i; },
                  [](int j) { return ((j - 1) % 4 + 4) % 4 == 0 ? 1.25 : 1.0; },
                  [](int k) { return 0.5 + 0.25 * k; });
    mc.add_walls(true, false, true);
    mc.finish();
    const int ipfix = mc.matrix();
    ASSERT_EQ(ipfix, ((2 - 1) * 4 + 1 - 1) * 3 + 3);
    EXPECT_EQ(plane(mc, 3, 4, 2, 5), 0.0);
    EXPECT_LT(plane(mc, 2, 4, 2, 5), 0.0);
    EXPECT_LT(plane(mc, 3, 4, 1, 5), 0.0);
    EXPECT_EQ(plane(mc, 3, 2, 2, 3), 0.0);
    EXPECT_EQ(plane(mc, 4, 1, 2, 2), 0.0);
    expect_constant_moves_nothing(mc, ipfix);
}

TEST_F(PressureMatrix, SolidCellsAndSymmetricFacesCarryNoFlux) {
    // A solid cell has an identity row and no fluid neighbour links to it; symmetric domain
    // faces in x (no x walls) carry no correction flux. The domain stays closed.
    MatrixCase mc(4, 3, 3, log_unit, {2, 2, 0, 0, 0, 0});
    mc.add_walls(false, true, true);
    mc.make_solid(2, 2, 2);
    mc.finish();
    const int ipfix = mc.matrix();
    ASSERT_GT(ipfix, 0);
    EXPECT_EQ(plane(mc, 2, 2, 2, 1), 1.0);
    for (int q = 2; q <= 5; ++q) {
        EXPECT_EQ(plane(mc, 2, 2, 2, q), 0.0);
    }
    EXPECT_EQ(plane(mc, 3, 2, 2, 2), 0.0);
    EXPECT_EQ(plane(mc, 2, 3, 2, 3), 0.0);
    EXPECT_EQ(plane(mc, 2, 2, 3, 4), 0.0);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(plane(mc, 1, j, k, 2), 0.0);
            EXPECT_EQ(plane(mc, 5, j, k, 2), 0.0);
        }
    }
    expect_constant_moves_nothing(mc, ipfix);
}

// The multigrid storage of a case: level 1 starting at given positions of larger arrays.
struct MultigridMatrix {
    MultigridMatrix(MatrixCase& mc, int diag_start, int link_start)
        : c(mc), ipt1(diag_start), ipt3(link_start),
          cells((mc.g.mx + 2) * (mc.g.my + 2) * (mc.g.mz + 2)),
          diag({ut::Extent{1, diag_start + cells + 3}}, -5.0),
          links({ut::Extent{1, link_start + 3 * cells + 3}}, -5.0) {}

    int build() {
        int ipfix = -7;
        ut::k3d_matrix_amg(ut::BlockExtents{c.g.mx, c.g.my, c.g.mz, c.g.ngx, c.g.ngy, c.g.ngz},
                           ipfix, c.g.iobs.cview(), c.g.xgrd.cview(), c.g.ygrd.cview(),
                           c.g.zgrd.cview(), c.dqdt.cview(), diag.view(), links.view(), ipt1, ipt3,
                           c.work, c.inputs());
        return ipfix;
    }
    int offset(int i, int j, int k) const { return i + (c.g.mx + 2) * (j + (c.g.my + 2) * k); }
    double d(int i, int j, int k) const { return diag(ipt1 + offset(i, j, k)); }
    double link(int i, int j, int k, int m) const {
        return links(ipt3 + 3 * offset(i, j, k) + m - 1);
    }

    MatrixCase& c;
    int ipt1, ipt3, cells;
    ut::Array<double, 1> diag, links;
};

TEST_F(PressureMatrix, MultigridStorageHoldsTheSameFluidRowsAndEmptyOthers) {
    for (const bool periodic : {false, true}) {
        SCOPED_TRACE(periodic ? "periodic y" : "walls");
        MatrixCase mc(4, 3, 2, log_unit,
                      periodic ? std::array<int, 6>{0, 0, 1, 1, 0, 0} : std::array<int, 6>{});
        if (periodic) {
            mc.set_widths([](int i) { return 1.0 + 0.25 * i; },
                          [](int j) { return 1.0 + 0.25 * (((j - 1) % 3 + 3) % 3); },
                          [](int k) { return 0.5 + 0.25 * k; });
        }
        mc.add_walls(true, !periodic, true);
        mc.add_region({1, 3, 1, 2, 2, 2, -1}, 3);
        mc.make_solid(2, 2, 1);
        mc.finish();
        ASSERT_EQ(mc.matrix(), 0);
        MultigridMatrix mg(mc, 4, 7);
        EXPECT_EQ(mg.build(), 0);
        for (int k = 0; k <= 3; ++k) {
            for (int j = 0; j <= 4; ++j) {
                for (int i = 0; i <= 5; ++i) {
                    const bool interior = i >= 1 && i <= 4 && j >= 1 && j <= 3 && k >= 1 && k <= 2;
                    const bool fluid = interior && mc.g.iobs(i, j, k) >= 1;
                    if (fluid) {
                        EXPECT_EQ(mg.d(i, j, k), plane(mc, i, j, k, 1));
                    } else {
                        EXPECT_EQ(mg.d(i, j, k), 0.0) << i << j << k;
                    }
                    for (int m = 1; m <= 3; ++m) {
                        if (fluid || !interior) {
                            // The unwrapped periodic link keeps the lower ghost row.
                            const double expected = (periodic && m == 2 && j == 1 && interior)
                                                        ? plane(mc, i, 3, k, 5)
                                                        : plane(mc, i, j, k, m + 1);
                            if (!(periodic && m == 2 && j == 4)) {
                                EXPECT_EQ(mg.link(i, j, k, m), expected) << i << j << k << m;
                            }
                        } else {
                            EXPECT_EQ(mg.link(i, j, k, m), 0.0);
                        }
                    }
                }
            }
        }
        if (periodic) {
            // The upper ghost row keeps its link too.
            EXPECT_LT(mg.link(1, 4, 1, 2), 0.0);
        }
        // Nothing outside level 1 is written.
        EXPECT_EQ(mg.diag(mg.ipt1 - 1), -5.0);
        EXPECT_EQ(mg.diag(mg.ipt1 + mg.cells), -5.0);
        EXPECT_EQ(mg.links(mg.ipt3 - 1), -5.0);
        EXPECT_EQ(mg.links(mg.ipt3 + 3 * mg.cells), -5.0);
    }
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(PressureMatrix, MultigridPathHasNoFixPointInAClosedDomain) {
    MatrixCase mc(3, 2, 2, log_unit);
    mc.add_walls(true, true, true);
    mc.finish();
    MultigridMatrix mg(mc, 1, 1);
    EXPECT_EQ(mg.build(), 0);
    EXPECT_TRUE(log_lines().empty());
    // Every fluid row sums to zero: only the damping term makes it non-singular.
    for_interior(mc, [&](int i, int j, int k) {
        double sum = mg.d(i, j, k);
        for (int m = 1; m <= 3; ++m) {
            std::array<int, 3> up{i, j, k};
            up[static_cast<std::size_t>(m - 1)] += 1;
            sum += mg.link(i, j, k, m) + mg.link(up[0], up[1], up[2], m);
        }
        EXPECT_NEAR(sum, 0.0, 1e-13) << i << j << k;
    });
}

TEST(MultigridDamping, AddsTheOpenVolumeOverVelocityScaleSquaredTimesStep) {
    struct Case {
        double veldmp, dtlim22, added;
    };
    // gmc 0.5, widths 1, 2 and 4 m: open volume 4 m^3.
    const Case cases[] = {{10.0, 0.5, 0.08}, {1.0e-20, 0.5, 8.0e40}, {2.0, 1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.veldmp);
        uttest::FlowBox g(2, 3, 2);
        uttest::FlowBox::set_widths(g.xgrd, [](int) { return 1.0; });
        uttest::FlowBox::set_widths(g.ygrd, [](int) { return 2.0; });
        uttest::FlowBox::set_widths(g.zgrd, [](int) { return 4.0; });
        g.gmc.fill(0.5);
        g.iobs(2, 3, 1) = 0;
        const int cells = 4 * 5 * 4;
        ut::Array<double, 1> diag({ut::Extent{1, cells + 2}}, 3.0);
        ut::kkk_amg_veldmp(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, g.iobs.cview(),
                           g.xgrd.cview(), g.ygrd.cview(), g.zgrd.cview(), g.gmc.cview(), c.veldmp,
                           c.dtlim22, diag.view(), 2);
        for (int k = 0; k <= 3; ++k) {
            for (int j = 0; j <= 4; ++j) {
                for (int i = 0; i <= 3; ++i) {
                    const bool fluid = i >= 1 && i <= 2 && j >= 1 && j <= 3 && k >= 1 && k <= 2 &&
                                       !(i == 2 && j == 3 && k == 1);
                    const double v = diag(2 + i + 4 * (j + 5 * k));
                    if (fluid) {
                        EXPECT_NEAR(v, 3.0 + c.added, 1e-14 * (3.0 + c.added));
                    } else {
                        EXPECT_EQ(v, 3.0) << i << j << k;
                    }
                }
            }
        }
        EXPECT_EQ(diag(1), 3.0);
    }
}

} // namespace
