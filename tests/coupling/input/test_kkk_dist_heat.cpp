// Distribution of heat sources: conservation on random anisotropic grids (one-cell directions,
// mirror and periodic faces, every spreading mode), the split of a closed cell's source over
// its faces, the spreading modes, one-cell and periodic directions, and the column limiter
// with its carries.
#include "coupling/input/kkk_dist_heat.hpp"

#include "dist_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using uttest::Codes;
using uttest::DistCase;

// Runs the distribution on the case's heat field with two components.
void distribute(DistCase& d, int mode, int limit, ut::DroppedData* dropped = nullptr) {
    ut::kkk_dist_heat(ut::BlockExtents{d.mx, d.my, d.mz, d.ngx, d.ngy, d.ngz}, mode, limit, 2,
                      d.iobs.cview(), d.igrp.cview(), d.xgrd.cview(), d.ygrd.cview(),
                      d.zgrd.cview(), d.gmc.cview(), d.gmx0.cview(), d.gmy0.cview(), d.gmz0.cview(),
                      d.swlr.cview(), d.heat.view(), d.bcdom, d.pd, d.indcmm, dropped);
}

// ---------------------------------------------------------------------------------------------
// Conservation with the limiter off.

struct ConservationCase {
    int mx, my, mz;
    Codes bcdom;
};

const ConservationCase conservation_cases[] = {
    {3, 4, 5, {0, 0, 0, 0, 0, 0}}, {4, 3, 2, {0, 0, 1, 1, 0, 0}}, {1, 3, 2, {2, 2, 2, 2, 2, 2}},
    {4, 1, 3, {0, 0, 0, 0, 0, 0}}, {2, 3, 1, {0, 0, 1, 1, 0, 0}}, {1, 1, 4, {0, 0, 0, 0, 0, 0}},
    {5, 1, 1, {2, 0, 0, 0, 0, 2}}, {1, 1, 1, {0, 0, 0, 0, 0, 0}}, {3, 2, 4, {0, 0, 1, 1, 0, 0}},
};

// Random cell flags, fractions, surface data and sources with a fixed seed; anisotropic widths.
void randomize(DistCase& d, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double p) { return unit(gen) < p; };
    for (int i = -1; i <= d.mx + 2; ++i) {
        d.xgrd(i, 3) = 0.5 + unit(gen);
    }
    for (int j = -1; j <= d.my + 2; ++j) {
        d.ygrd(j, 3) = 1.0 + 2.0 * unit(gen);
    }
    for (int k = -1; k <= d.mz + 2; ++k) {
        d.zgrd(k, 3) = 0.25 + unit(gen);
    }
    for (int k = 1; k <= d.mz; ++k) {
        for (int j = 1; j <= d.my; ++j) {
            for (int i = 1; i <= d.mx; ++i) {
                d.iobs(i, j, k) = pick(0.7) ? 1 : 0;
                d.igrp(i, j, k) = d.iobs(i, j, k) == 0 || pick(0.2) ? 1 : 0;
                d.gmc(i, j, k) = pick(0.3) ? 1.0 : unit(gen);
                for (int c = 1; c <= 3; ++c) {
                    d.swlr(i, j, k, c) = pick(0.4) ? 0.0 : unit(gen);
                }
                d.heat(i, j, k, 1) = 10.0 * unit(gen) - 3.0;
                d.heat(i, j, k, 2) = pick(0.5) ? 0.0 : 4.0 * unit(gen);
            }
        }
    }
    // Face fractions over the interior faces and the domain faces: 0 on some.
    for (int k = 0; k <= d.mz; ++k) {
        for (int j = 0; j <= d.my; ++j) {
            for (int i = 0; i <= d.mx; ++i) {
                if (i >= 1 - d.ngx && j >= 1 - d.ngy && k >= 1 - d.ngz) {
                    d.gmx0(i, j, k) = pick(0.2) ? 0.0 : unit(gen);
                    d.gmy0(i, j, k) = pick(0.2) ? 0.0 : unit(gen);
                    d.gmz0(i, j, k) = pick(0.2) ? 0.0 : unit(gen);
                }
            }
        }
    }
    d.fill_ghosts();
}

// Runs `check` on a random case of every grid of conservation_cases in every spreading mode,
// with seeds from `seed` on.
template <typename Check> void each_random_case(unsigned seed, Check check) {
    for (const auto& cc : conservation_cases) {
        for (int mode : {0, 1, 2}) {
            DistCase d(cc.mx, cc.my, cc.mz);
            d.bcdom = cc.bcdom;
            randomize(d, seed++);
            SCOPED_TRACE(testing::Message() << cc.mx << "x" << cc.my << "x" << cc.mz << " mode "
                                            << mode << " jminbc " << cc.bcdom[2]);
            check(d, mode);
        }
    }
}

TEST(KkkDistHeat, KeepsTheTotalOfEveryComponentWithTheLimiterOff) {
    int runs = 0;
    int moved = 0; // runs in which some source changed cell
    each_random_case(1, [&](DistCase& d, int mode) {
        const double before1 = d.volume_sum(d.heat, 1);
        const double before2 = d.volume_sum(d.heat, 2);
        const ut::Array<double, 4> input = d.heat;
        distribute(d, mode, 0);
        EXPECT_NEAR(d.volume_sum(d.heat, 1), before1, 1e-12 * (1.0 + std::abs(before1)));
        EXPECT_NEAR(d.volume_sum(d.heat, 2), before2, 1e-12 * (1.0 + std::abs(before2)));
        double change = 0.0;
        for (int k = 1; k <= d.mz; ++k) {
            for (int j = 1; j <= d.my; ++j) {
                for (int i = 1; i <= d.mx; ++i) {
                    change += std::abs(input(i, j, k, 1) - d.heat(i, j, k, 1));
                }
            }
        }
        ++runs;
        moved += change > 0.0 ? 1 : 0;
    });
    // The random fields are not trivial: in most runs sources do move.
    EXPECT_GT(moved, 3 * runs / 4);
}

// With the limiter on, what the cells hold and what the columns drop add up to the sources
// given, component by component, and only limited cells are named as losing their sources.
TEST(KkkDistHeat, WhatTheLimiterDropsMakesUpTheTotal) {
    int dropping = 0; // runs in which some source was dropped
    each_random_case(101, [&](DistCase& d, int mode) {
        const double before[2] = {d.volume_sum(d.heat, 1), d.volume_sum(d.heat, 2)};
        const ut::Array<int, 3> igrp = d.igrp;
        ut::DroppedData dropped;
        distribute(d, mode, 1, &dropped);
        ASSERT_EQ(dropped.amount.size(), 2u);
        for (int c = 1; c <= 2; ++c) {
            EXPECT_NEAR(d.volume_sum(d.heat, c) + dropped.amount[c - 1], before[c - 1],
                        1e-12 * (1.0 + std::abs(before[c - 1])));
        }
        for (int k = 1; k <= d.mz; ++k) {
            for (int j = 1; j <= d.my; ++j) {
                for (int i = 1; i <= d.mx; ++i) {
                    if (mode > 0 && dropped.cells(i, j, k) != 0) {
                        EXPECT_GT(igrp(i, j, k), 0) << i << "," << j << "," << k;
                    }
                }
            }
        }
        const bool any = dropped.amount[0] != 0.0 || dropped.amount[1] != 0.0;
        EXPECT_EQ(dropped.any(), any);
        dropping += any ? 1 : 0;
    });
    EXPECT_GT(dropping, 3);
}

TEST(KkkDistHeat, FullyOpenFluidCellsKeepTheirSources) {
    DistCase d(3, 2, 4);
    for (int k = 1; k <= d.mz; ++k) {
        for (int j = 1; j <= d.my; ++j) {
            for (int i = 1; i <= d.mx; ++i) {
                d.heat(i, j, k, 1) = i + 10.0 * j + 100.0 * k;
                d.heat(i, j, k, 2) = -0.5 * k;
                d.swlr(i, j, k, 1) = 1.0;
            }
        }
    }
    d.fill_ghosts();
    const ut::Array<double, 4> input = d.heat;
    for (int mode : {0, 1, 2}) {
        d.heat = input;
        distribute(d, mode, 1);
        for (std::size_t n = 0; n < input.size(); ++n) {
            ASSERT_EQ(d.heat.data()[n], input.data()[n]) << "mode " << mode << " element " << n;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A closed cell in the middle of a 3 x 3 x 3 grid of unit cubes holds 8.0; every other cell is
// open and holds nothing.

struct SplitCase {
    const char* name;
    std::array<double, 3> swlr;
    double side, up; // what each side neighbour and the cell above end with
};

const SplitCase split_cases[] = {
    {"sideways only", {1.0, 0.0, 0.0}, 2.0, 0.0},
    {"upwards only", {0.0, 1.0, 1.0}, 0.0, 8.0},
    {"no surface description: five faces", {0.0, 0.0, 0.0}, 1.6, 1.6},
    {"half sideways, half upwards", {1.0, 0.0, 1.0}, 1.0, 4.0},
};

TEST(KkkDistHeat, ClosedCellSendsItsSourceByTheSurfaceShares) {
    for (const auto& sc : split_cases) {
        SCOPED_TRACE(sc.name);
        DistCase d(3, 3, 3);
        d.close_cell(2, 2, 2);
        d.heat(2, 2, 2, 1) = 8.0;
        d.heat(2, 2, 2, 2) = -8.0;
        for (int c = 1; c <= 3; ++c) {
            d.swlr(2, 2, 2, c) = sc.swlr[c - 1];
        }
        d.fill_ghosts();
        distribute(d, 2, 1);
        for (int c = 1; c <= 2; ++c) {
            const double sign = c == 1 ? 1.0 : -1.0;
            EXPECT_DOUBLE_EQ(d.heat(1, 2, 2, c), sign * sc.side);
            EXPECT_DOUBLE_EQ(d.heat(3, 2, 2, c), sign * sc.side);
            EXPECT_DOUBLE_EQ(d.heat(2, 1, 2, c), sign * sc.side);
            EXPECT_DOUBLE_EQ(d.heat(2, 3, 2, c), sign * sc.side);
            EXPECT_DOUBLE_EQ(d.heat(2, 2, 3, c), sign * sc.up);
            EXPECT_EQ(d.heat(2, 2, 1, c), 0.0) << "nothing is sent downwards";
            EXPECT_EQ(d.heat(2, 2, 2, c), 0.0);
            EXPECT_EQ(d.heat(1, 1, 1, c), 0.0);
            // The ghost layers of the result are filled: the z mirror above the top.
            EXPECT_EQ(d.heat(2, 2, 4, c), d.heat(2, 2, 3, c));
            EXPECT_EQ(d.heat(2, 2, 5, c), d.heat(2, 2, 2, c));
        }
    }
}

TEST(KkkDistHeat, FacesSmallerThanTheClosedVolumeTakeTheirWeightAndTheCellKeepsTheRest) {
    // Neighbours open to one tenth: each face weight is 0.1 of the closed volume 1.0.
    struct Case {
        std::array<double, 3> swlr;
        double side, up, kept;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, 0.8, 0.8, 4.0},
        {{1.0, 0.0, 0.0}, 0.8, 0.0, 4.8},
        {{0.0, 0.0, 1.0}, 0.0, 0.8, 7.2},
    };
    for (const auto& cs : cases) {
        DistCase d(3, 3, 3);
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) {
                for (int i = 1; i <= 3; ++i) {
                    d.gmc(i, j, k) = 0.1;
                }
            }
        }
        d.close_cell(2, 2, 2);
        d.heat(2, 2, 2, 1) = 8.0;
        for (int c = 1; c <= 3; ++c) {
            d.swlr(2, 2, 2, c) = cs.swlr[c - 1];
        }
        d.fill_ghosts();
        distribute(d, 2, 0);
        EXPECT_NEAR(d.heat(1, 2, 2, 1), cs.side, 1e-14);
        EXPECT_NEAR(d.heat(2, 3, 2, 1), cs.side, 1e-14);
        EXPECT_NEAR(d.heat(2, 2, 3, 1), cs.up, 1e-14);
        EXPECT_NEAR(d.heat(2, 2, 2, 1), cs.kept, 1e-14);
        EXPECT_EQ(d.heat(2, 2, 1, 1), 0.0);
    }
}

TEST(KkkDistHeat, SpreadingModeDecidesWhetherConnectedCellsPush) {
    // A fluid cell connected to the top, half open, in the middle of open cells.
    struct Case {
        int mode;
        double kept, each_neighbour;
    };
    const Case cases[] = {{1, 8.0, 0.0}, {2, 4.0, 0.8}, {0, 4.0, 0.8}};
    for (const auto& cs : cases) {
        DistCase d(3, 3, 3);
        d.gmc(2, 2, 2) = 0.5;
        d.heat(2, 2, 2, 1) = 8.0;
        d.fill_ghosts();
        distribute(d, cs.mode, 0);
        SCOPED_TRACE(cs.mode);
        EXPECT_DOUBLE_EQ(d.heat(2, 2, 2, 1), cs.kept);
        for (const auto& n : std::array<std::array<int, 3>, 5>{
                 {{1, 2, 2}, {3, 2, 2}, {2, 1, 2}, {2, 3, 2}, {2, 2, 3}}}) {
            EXPECT_DOUBLE_EQ(d.heat(n[0], n[1], n[2], 1), cs.each_neighbour);
        }
        EXPECT_EQ(d.heat(2, 2, 1, 1), 0.0);
    }
}

TEST(KkkDistHeat, NothingMovesAlongADirectionOfOneCell) {
    // The closed cell of a 1 x 3 x 3 grid sends its sideways share to its two y neighbours only.
    DistCase d(1, 3, 3);
    ASSERT_EQ(d.ngx, 0);
    d.close_cell(1, 2, 2);
    d.heat(1, 2, 2, 1) = 8.0;
    d.swlr(1, 2, 2, 1) = 1.0;
    d.fill_ghosts();
    distribute(d, 2, 1);
    EXPECT_DOUBLE_EQ(d.heat(1, 1, 2, 1), 4.0);
    EXPECT_DOUBLE_EQ(d.heat(1, 3, 2, 1), 4.0);
    EXPECT_EQ(d.heat(1, 2, 2, 1), 0.0);
    EXPECT_EQ(d.heat(1, 2, 3, 1), 0.0);
    EXPECT_DOUBLE_EQ(d.volume_sum(d.heat, 1), 8.0);
}

TEST(KkkDistHeat, DomainFacesReturnOrPassOnWhatIsSentThroughThem) {
    // A column of four cells along y, one cell wide in x and z.
    struct Case {
        const char* name;
        Codes bcdom;
        bool first_closed;
        std::array<double, 4> expected; // cells j = 1..4
    };
    const Case cases[] = {
        // A closed first cell: its mirror ghost has no open volume, so all goes to cell 2.
        {"mirror, closed cell", {0, 0, 0, 0, 0, 0}, true, {0.0, 8.0, 0.0, 0.0}},
        // Across periodic faces half of it reaches the far end.
        {"periodic, closed cell", {0, 0, 1, 1, 0, 0}, true, {0.0, 4.0, 0.0, 4.0}},
        // A half-open first cell sends a third of its closed share into its mirror ghost, and
        // that share comes back to the cell itself.
        {"mirror, half-open cell", {0, 0, 0, 0, 0, 0}, false, {16.0 / 3.0, 8.0 / 3.0, 0.0, 0.0}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        DistCase d(1, 4, 1);
        d.bcdom = cs.bcdom;
        if (cs.first_closed) {
            d.close_cell(1, 1, 1);
        } else {
            d.gmc(1, 1, 1) = 0.5;
        }
        d.heat(1, 1, 1, 1) = 8.0;
        d.fill_ghosts();
        distribute(d, 2, 0);
        for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(d.heat(1, j, 1, 1), cs.expected[j - 1], 1e-14) << "j = " << j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The limiter on single columns of unit cubes (one cell in x and y, so only z counts).

struct ColumnCell {
    int iobs, igrp;
    double gmc, q, face_above; // face_above: fraction of the upper z face as read
};

struct ColumnCase {
    const char* name;
    int mode;
    std::vector<ColumnCell> cells; // bottom to top
    std::vector<double> expected;
    double dropped = 0.0;         // the amount dropped
    std::vector<int> losing = {}; // the layers named as losing their sources
};

const ColumnCase column_cases[] = {
    {"excess of closed cells carried up to the open cells",
     2,
     {{0, 1, 1.0, 10.0, 1.0}, {0, 1, 1.0, 0.0, 1.0}, {1, 0, 1.0, 1.0, 1.0}, {1, 0, 1.0, 0.0, 1.0}},
     {0.0, 0.0, 10.0, 1.0}},
    {"carry blocked by a closed face below is lost",
     2,
     {{0, 1, 1.0, 10.0, 1.0}, {0, 1, 1.0, 0.0, 0.0}, {1, 0, 1.0, 1.0, 1.0}, {1, 0, 1.0, 0.0, 1.0}},
     {0.0, 0.0, 1.0, 0.0},
     10.0,
     {1}},
    {"negative sources limited through the lower bound",
     2,
     {{0, 1, 1.0, -10.0, 1.0}, {0, 1, 1.0, 0.0, 1.0}, {1, 0, 1.0, 1.0, 1.0}, {1, 0, 1.0, 0.0, 1.0}},
     {0.0, 0.0, -9.0, 0.0}},
    {"carry dropped at a non-fluid cell above a fluid cell",
     2,
     {{1, 1, 0.5, 10.0, 1.0}, {0, 1, 1.0, 0.0, 1.0}, {1, 0, 1.0, 0.0, 1.0}, {1, 0, 1.0, 0.0, 1.0}},
     {5.0, 0.0, 0.0, 0.0},
     5.0,
     {1}},
    {"carry above the top layer is lost (every cell limited)",
     0,
     {{0, 1, 1.0, 10.0, 1.0}, {1, 0, 0.5, 0.0, 1.0}},
     {0.0, 5.0},
     5.0,
     {1, 2}},
    {"carry above the top layer is lost (connected cell full)",
     2,
     {{0, 1, 1.0, 10.0, 1.0}, {1, 0, 0.5, 0.0, 1.0}},
     {0.0, 5.0},
     5.0,
     {1}},
    {"nothing carried when the enclosed cell holds no more than its bounds",
     2,
     {{1, 1, 1.0, 4.0, 1.0}, {1, 0, 1.0, 2.0, 1.0}},
     {4.0, 2.0}},
};

TEST(KkkDistHeat, LimiterCarriesWhatEnclosedCellsCannotHoldUpTheColumn) {
    for (const auto& cc : column_cases) {
        SCOPED_TRACE(cc.name);
        const int mz = static_cast<int>(cc.cells.size());
        DistCase d(1, 1, mz);
        for (int k = 1; k <= mz; ++k) {
            const ColumnCell& c = cc.cells[static_cast<std::size_t>(k - 1)];
            d.iobs(1, 1, k) = c.iobs;
            d.igrp(1, 1, k) = c.igrp;
            d.gmc(1, 1, k) = c.gmc;
            d.heat(1, 1, k, 1) = c.q;
            d.gmz0(1, 1, k) = c.face_above;
        }
        d.fill_ghosts();
        ut::DroppedData dropped;
        distribute(d, cc.mode, 1, &dropped);
        for (int k = 1; k <= mz; ++k) {
            EXPECT_DOUBLE_EQ(d.heat(1, 1, k, 1), cc.expected[static_cast<std::size_t>(k - 1)])
                << "k = " << k;
            const bool losing = std::ranges::find(cc.losing, k) != cc.losing.end();
            EXPECT_EQ(dropped.cells(1, 1, k), losing ? 1 : 0) << "k = " << k;
        }
        EXPECT_DOUBLE_EQ(dropped.amount[0], cc.dropped);
        EXPECT_EQ(dropped.amount[1], 0.0);
    }
}

TEST(KkkDistHeat, LimiterBoundsIncludeSideNeighboursAcrossOpenFacesOnly) {
    // Row of three cells in x, two layers. The enclosed middle cell (half open, density 2) can
    // hold up to the density 4 of its side neighbours when the faces between are open; with
    // those faces closed its bound is its own density and the excess, blocked by a closed face
    // above, is lost. Spreading mode 1, so that only the enclosed cell pushes (and it has no
    // open neighbour to push into).
    for (const double side_face : {1.0, 0.0}) {
        DistCase d(3, 1, 2);
        d.iobs(1, 1, 1) = 0;
        d.iobs(3, 1, 1) = 0;
        d.heat(1, 1, 1, 1) = 4.0;
        d.heat(3, 1, 1, 1) = 4.0;
        d.igrp(2, 1, 1) = 1;
        d.gmc(2, 1, 1) = 0.5;
        d.heat(2, 1, 1, 1) = 2.0;
        d.gmz0(2, 1, 1) = 0.0;
        d.gmx0(1, 1, 1) = side_face;
        d.gmx0(2, 1, 1) = side_face;
        d.fill_ghosts();
        distribute(d, 1, 1);
        EXPECT_DOUBLE_EQ(d.heat(2, 1, 1, 1), side_face > 0.0 ? 2.0 : 1.0);
        EXPECT_DOUBLE_EQ(d.heat(2, 1, 2, 1), 0.0);
    }
}

} // namespace
