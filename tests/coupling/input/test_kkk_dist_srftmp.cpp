// Distribution of surface data: the upward and sideways shares of an enclosed cell, enclosed
// cells without a fluid cell above or in the top layer, lost data, several sources around one
// fluid cell, one-cell directions, periodic faces and the ghost fill of the result.
#include "coupling/input/kkk_dist_srftmp.hpp"

#include "dist_case.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using uttest::DistCase;
using Seven = std::array<double, 7>; // tdrg(1..4), swlr(1..3)

void distribute(DistCase& d, ut::DroppedData* dropped = nullptr) {
    ut::kkk_dist_srftmp(ut::BlockExtents{d.mx, d.my, d.mz, d.ngx, d.ngy, d.ngz}, d.iobs.cview(),
                        d.igrp.cview(), d.gmc.cview(), d.gmx0.cview(), d.gmy0.cview(),
                        d.tdrg.view(), d.swlr.view(), d.bcdom, d.pd, d.indcmm, dropped);
}

// Sum over the interior of each of the seven values.
Seven interior_sums(const DistCase& d) {
    Seven s{};
    for (int k = 1; k <= d.mz; ++k) {
        for (int j = 1; j <= d.my; ++j) {
            for (int i = 1; i <= d.mx; ++i) {
                for (int c = 1; c <= 4; ++c) {
                    s[static_cast<std::size_t>(c - 1)] += d.tdrg(i, j, k, c);
                }
                for (int c = 1; c <= 3; ++c) {
                    s[static_cast<std::size_t>(c + 3)] += d.swlr(i, j, k, c);
                }
            }
        }
    }
    return s;
}

void set_cell(DistCase& d, int i, int j, int k, const Seven& v) {
    for (int c = 1; c <= 4; ++c) {
        d.tdrg(i, j, k, c) = v[static_cast<std::size_t>(c - 1)];
    }
    for (int c = 1; c <= 3; ++c) {
        d.swlr(i, j, k, c) = v[static_cast<std::size_t>(c + 3)];
    }
}

Seven cell(const DistCase& d, int i, int j, int k) {
    Seven v{};
    for (int c = 1; c <= 4; ++c) {
        v[static_cast<std::size_t>(c - 1)] = d.tdrg(i, j, k, c);
    }
    for (int c = 1; c <= 3; ++c) {
        v[static_cast<std::size_t>(c + 3)] = d.swlr(i, j, k, c);
    }
    return v;
}

void expect_cell(const DistCase& d, int i, int j, int k, const Seven& expected) {
    const Seven got = cell(d, i, j, k);
    for (std::size_t c = 0; c < 7; ++c) {
        EXPECT_NEAR(got[c], expected[c], 1e-14)
            << "cell (" << i << "," << j << "," << k << ") value " << c + 1;
    }
}

Seven plus(const Seven& a, const Seven& b) {
    Seven s{};
    for (std::size_t c = 0; c < 7; ++c) {
        s[c] = a[c] + b[c];
    }
    return s;
}

constexpr Seven zero{};
const std::array<std::array<int, 3>, 4> sides{{{1, 2, 2}, {3, 2, 2}, {2, 1, 2}, {2, 3, 2}}};

// An enclosed cell in the middle of a 3 x 3 x 3 grid of open fluid cells, with tdrg = 4, 8, 12,
// 16 and the swlr values of the case; the cell above holds data of its own.
struct ShareCase {
    const char* name;
    std::array<double, 3> swlr;
    Seven up;   // what the cell above receives
    Seven side; // what each of the four side neighbours receives
};

const ShareCase share_cases[] = {
    {"swlr(2) > 0: everything goes up",
     {1.0, 2.0, 1.0},
     {4.0, 8.0, 12.0, 16.0, 1.0, 2.0, 1.0},
     zero},
    {"swlr(2) = 0: the swlr(3) share goes up, the rest sideways",
     {2.0, 0.0, 2.0},
     {2.0, 4.0, 6.0, 8.0, 0.0, 0.0, 2.0},
     {0.5, 1.0, 1.5, 2.0, 0.5, 0.0, 0.0}},
    {"swlr all 0: tdrg only sideways", {0.0, 0.0, 0.0}, zero, {1.0, 2.0, 3.0, 4.0, 0.0, 0.0, 0.0}},
    {"only swlr(2): everything goes up",
     {0.0, 1.0, 0.0},
     {4.0, 8.0, 12.0, 16.0, 0.0, 1.0, 0.0},
     zero},
};

TEST(KkkDistSrftmp, EnclosedCellHandsItsDataUpAndSidewaysByTheShares) {
    const Seven own_above{1.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5};
    for (const auto& sc : share_cases) {
        SCOPED_TRACE(sc.name);
        DistCase d(3, 3, 3);
        d.close_cell(2, 2, 2);
        set_cell(d, 2, 2, 2, {4.0, 8.0, 12.0, 16.0, sc.swlr[0], sc.swlr[1], sc.swlr[2]});
        set_cell(d, 2, 2, 3, own_above);
        d.fill_ghosts();
        distribute(d);
        expect_cell(d, 2, 2, 2, zero);
        expect_cell(d, 2, 2, 3, plus(own_above, sc.up));
        for (const auto& s : sides) {
            expect_cell(d, s[0], s[1], s[2], sc.side);
        }
        expect_cell(d, 2, 2, 1, zero);
        expect_cell(d, 1, 1, 2, zero);
        // The result's ghost layers are filled: the z mirror above the top layer.
        expect_cell(d, 2, 2, 4, cell(d, 2, 2, 3));
    }
}

TEST(KkkDistSrftmp, WithoutAFluidCellAboveEverythingGoesSideways) {
    // Once with an enclosed cell above, once with the enclosed cell in the top layer.
    for (const bool top_layer : {false, true}) {
        DistCase d(3, 3, top_layer ? 2 : 3);
        d.close_cell(2, 2, 2);
        if (!top_layer) {
            d.close_cell(2, 2, 3);
        }
        set_cell(d, 2, 2, 2, {4.0, 8.0, 12.0, 16.0, 1.0, 2.0, 1.0});
        d.fill_ghosts();
        distribute(d);
        for (const auto& s : sides) {
            expect_cell(d, s[0], s[1], s[2], {1.0, 2.0, 3.0, 4.0, 0.25, 0.5, 0.25});
        }
        expect_cell(d, 2, 2, 2, zero);
        if (!top_layer) {
            expect_cell(d, 2, 2, 3, zero);
        }
    }
}

TEST(KkkDistSrftmp, SideSharesFollowFaceAreasAndOpenFractions) {
    // The enclosed middle cell sees a half-open face to the east and a neighbour open to one
    // half in the north: capacities 1, 0.5, 1, 0.5 (total 3).
    DistCase d(3, 3, 2);
    d.close_cell(2, 2, 1);
    d.close_cell(2, 2, 2); // nothing above
    d.gmx0(2, 2, 1) = 0.5;
    d.gmc(2, 3, 1) = 0.5;
    set_cell(d, 2, 2, 1, {6.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0});
    d.fill_ghosts();
    distribute(d);
    EXPECT_NEAR(d.tdrg(1, 2, 1, 1), 2.0, 1e-14);
    EXPECT_NEAR(d.tdrg(3, 2, 1, 1), 1.0, 1e-14);
    EXPECT_NEAR(d.tdrg(2, 1, 1, 1), 2.0, 1e-14);
    EXPECT_NEAR(d.tdrg(2, 3, 1, 1), 1.0, 1e-14);
    EXPECT_NEAR(d.swlr(2, 3, 1, 1), 0.5, 1e-14);
    EXPECT_EQ(d.tdrg(2, 2, 1, 1), 0.0);
}

TEST(KkkDistSrftmp, AFluidCellSumsTheContributionsOfSeveralEnclosedNeighbours) {
    // Enclosed cells west and east of the fluid middle cell. The west one lies on the domain
    // face, whose mirror ghost is closed, so it has three open neighbours; the east one too.
    DistCase d(3, 3, 3);
    d.close_cell(1, 2, 2);
    d.close_cell(3, 2, 2);
    set_cell(d, 1, 2, 2, {3.0, 3.0, 3.0, 3.0, 0.0, 0.0, 0.0});
    set_cell(d, 3, 2, 2, {6.0, 6.0, 6.0, 6.0, 0.0, 0.0, 0.0});
    d.fill_ghosts();
    distribute(d);
    expect_cell(d, 2, 2, 2, {3.0, 3.0, 3.0, 3.0, 0.0, 0.0, 0.0});
    expect_cell(d, 1, 1, 2, {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0});
    expect_cell(d, 3, 3, 2, {2.0, 2.0, 2.0, 2.0, 0.0, 0.0, 0.0});
    expect_cell(d, 1, 2, 2, zero);
    expect_cell(d, 3, 2, 2, zero);
}

TEST(KkkDistSrftmp, ASingleColumnMovesDataOnlyUpAndLosesTheSidewaysShare) {
    // One cell in x and y: no side neighbours at all (P = 0).
    struct Case {
        const char* name;
        bool fluid_above;
        std::array<double, 3> swlr;
        Seven above;
    };
    const Case cases[] = {
        {"swlr(3) share up", true, {0.0, 0.0, 1.0}, {4.0, 8.0, 12.0, 16.0, 0.0, 0.0, 1.0}},
        {"sideways share lost", true, {1.0, 0.0, 1.0}, {2.0, 4.0, 6.0, 8.0, 0.0, 0.0, 1.0}},
        {"all lost", false, {1.0, 2.0, 1.0}, zero},
    };
    // What is lost is reported: the cell, and the amounts, which make up the input together
    // with what the cell above received.
    const Seven input_values[] = {{4.0, 8.0, 12.0, 16.0, 0.0, 0.0, 1.0},
                                  {4.0, 8.0, 12.0, 16.0, 1.0, 0.0, 1.0},
                                  {4.0, 8.0, 12.0, 16.0, 1.0, 2.0, 1.0}};
    int n = 0;
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        DistCase d(1, 1, 2);
        d.close_cell(1, 1, 1);
        if (!cs.fluid_above) {
            d.close_cell(1, 1, 2);
        }
        set_cell(d, 1, 1, 1, {4.0, 8.0, 12.0, 16.0, cs.swlr[0], cs.swlr[1], cs.swlr[2]});
        d.fill_ghosts();
        ut::DroppedData dropped;
        distribute(d, &dropped);
        expect_cell(d, 1, 1, 1, zero);
        expect_cell(d, 1, 1, 2, cs.above);
        const Seven& input = input_values[n++];
        ASSERT_EQ(dropped.amount.size(), 7u);
        bool lost = false;
        for (std::size_t c = 0; c < 7; ++c) {
            EXPECT_DOUBLE_EQ(dropped.amount[c], input[c] - cs.above[c]) << "value " << c + 1;
            lost = lost || dropped.amount[c] != 0.0;
        }
        EXPECT_EQ(dropped.cells(1, 1, 1), lost ? 1 : 0);
        EXPECT_EQ(dropped.cells(1, 1, 2), 0);
    }
}

// On random grids (mirror and periodic faces) what the fluid cells hold after the distribution
// and what it reports as dropped make up the input of every value.
TEST(KkkDistSrftmp, WhatIsDroppedMakesUpTheTotal) {
    struct Grid {
        int mx, my, mz;
        uttest::Codes bcdom;
    };
    const Grid grids[] = {{4, 3, 3, {0, 0, 0, 0, 0, 0}},
                          {3, 4, 2, {0, 0, 1, 1, 0, 0}},
                          {1, 3, 3, {2, 2, 2, 2, 2, 2}},
                          {5, 1, 2, {0, 0, 0, 0, 0, 0}}};
    unsigned seed = 5;
    int dropping = 0;
    for (const Grid& g : grids) {
        for (int run = 0; run < 4; ++run) {
            DistCase d(g.mx, g.my, g.mz);
            d.bcdom = g.bcdom;
            std::mt19937 gen(seed++);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            for (int k = 1; k <= d.mz; ++k) {
                for (int j = 1; j <= d.my; ++j) {
                    for (int i = 1; i <= d.mx; ++i) {
                        if (unit(gen) < 0.5) {
                            d.close_cell(i, j, k);
                        } else {
                            d.gmc(i, j, k) = 0.5 + 0.5 * unit(gen);
                        }
                        for (int c = 1; c <= 4; ++c) {
                            d.tdrg(i, j, k, c) = unit(gen);
                        }
                        for (int c = 1; c <= 3; ++c) {
                            d.swlr(i, j, k, c) = unit(gen) < 0.3 ? 0.0 : unit(gen);
                        }
                        d.gmx0(i, j, k) = unit(gen) < 0.3 ? 0.0 : unit(gen);
                        d.gmy0(i, j, k) = unit(gen) < 0.3 ? 0.0 : unit(gen);
                    }
                }
            }
            d.fill_ghosts();
            const Seven before = interior_sums(d);
            ut::DroppedData dropped;
            distribute(d, &dropped);
            const Seven after = interior_sums(d);
            SCOPED_TRACE(testing::Message()
                         << g.mx << "x" << g.my << "x" << g.mz << " run " << run);
            for (std::size_t c = 0; c < 7; ++c) {
                EXPECT_NEAR(after[c] + dropped.amount[c], before[c], 1e-12 * (1.0 + before[c]))
                    << "value " << c + 1;
            }
            dropping += dropped.any() ? 1 : 0;
        }
    }
    EXPECT_GT(dropping, 3);
}

TEST(KkkDistSrftmp, NothingMovesAlongADirectionOfOneCell) {
    DistCase d(1, 3, 3);
    d.close_cell(1, 2, 2);
    d.close_cell(1, 2, 3);
    set_cell(d, 1, 2, 2, {4.0, 8.0, 12.0, 16.0, 0.0, 0.0, 0.0});
    d.fill_ghosts();
    distribute(d);
    expect_cell(d, 1, 1, 2, {2.0, 4.0, 6.0, 8.0, 0.0, 0.0, 0.0});
    expect_cell(d, 1, 3, 2, {2.0, 4.0, 6.0, 8.0, 0.0, 0.0, 0.0});
    expect_cell(d, 1, 2, 2, zero);
}

TEST(KkkDistSrftmp, PeriodicFacesPassDataToTheFarSide) {
    DistCase d(1, 4, 1);
    d.bcdom = {0, 0, 1, 1, 0, 0};
    d.close_cell(1, 1, 1);
    set_cell(d, 1, 1, 1, {4.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0});
    d.fill_ghosts();
    distribute(d);
    expect_cell(d, 1, 2, 1, {2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0});
    expect_cell(d, 1, 4, 1, {2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0});
    expect_cell(d, 1, 3, 1, zero);
    expect_cell(d, 1, 1, 1, zero);
    // Periodic ghost copies of the result.
    expect_cell(d, 1, 0, 1, cell(d, 1, 4, 1));
    expect_cell(d, 1, 5, 1, cell(d, 1, 1, 1));
}

TEST(KkkDistSrftmp, ConnectedCellsKeepTheirDataWhenNothingIsEnclosed) {
    DistCase d(2, 3, 2);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 2; ++i) {
                set_cell(d, i, j, k, {1.0 * i, 2.0 * j, 3.0 * k, 4.0, 0.5, 0.25, 1.0 * i * j});
            }
        }
    }
    d.fill_ghosts();
    const auto tdrg = d.tdrg;
    const auto swlr = d.swlr;
    distribute(d);
    for (std::size_t n = 0; n < tdrg.size(); ++n) {
        ASSERT_EQ(d.tdrg.data()[n], tdrg.data()[n]);
    }
    for (std::size_t n = 0; n < swlr.size(); ++n) {
        ASSERT_EQ(d.swlr.data()[n], swlr.data()[n]);
    }
}

} // namespace
