/*
 * Exercises ut::kkk_makgrp, which marks in igrp the cells that cannot reach the top layer through
 * faces whose fractions exceed a tolerance, and logs the pass count and group totals. GroupGrid
 * holds fully open face fractions and zero entry marks over one block's extended grid, and
 * wall_off closes faces round chosen cells. The fixture opens a log file, runs the grouping with
 * one block covering the whole grid, and reads the log back. Death tests check that a top layer
 * not fully open, a block shorter than the domain in z, and an empty label table each stop with a
 * numbered program error.
 */
#include "geometry/kkk_makgrp.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Cell {
    int i, j, k;
};

// Face fractions (fully open) and entry marks (none) over the extended grid of one block.
struct GroupGrid {
    GroupGrid(int x, int y, int z)
        : mx(x), my(y), mz(z), gmx(box(), 1.0), gmy(box(), 1.0), gmz(box(), 1.0), igrp(box(), 0) {}

    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box();
    }
    std::string name() const {
        return std::to_string(mx) + "x" + std::to_string(my) + "x" + std::to_string(mz);
    }

    // Sets the faces of cell c to `value` in every direction that has ghost layers, except
    // the faces shared with the cells of `inside` (a pocket of several cells).
    void wall_off(const Cell& c, double value, const std::vector<Cell>& inside = {}) {
        const auto in = [&](int i, int j, int k) {
            for (const auto& o : inside) {
                if (o.i == i && o.j == j && o.k == k) {
                    return true;
                }
            }
            return false;
        };
        // gmx(i, j, k) is the face between cells i and i + 1, so cell 1's lower face is the domain
        // face at ghost index 0. Directions without ghost layers are skipped, because there index
        // c.i - 1 would leave the one-cell range.
        if (ngx() > 0) {
            if (!in(c.i + 1, c.j, c.k)) {
                gmx(c.i, c.j, c.k) = value;
            }
            if (!in(c.i - 1, c.j, c.k)) {
                gmx(c.i - 1, c.j, c.k) = value;
            }
        }
        if (ngy() > 0) {
            if (!in(c.i, c.j + 1, c.k)) {
                gmy(c.i, c.j, c.k) = value;
            }
            if (!in(c.i, c.j - 1, c.k)) {
                gmy(c.i, c.j - 1, c.k) = value;
            }
        }
        if (ngz() > 0) {
            if (!in(c.i, c.j, c.k + 1)) {
                gmz(c.i, c.j, c.k) = value;
            }
            if (!in(c.i, c.j, c.k - 1)) {
                gmz(c.i, c.j, c.k - 1) = value;
            }
        }
    }

    int mx, my, mz;
    ut::Array<double, 3> gmx, gmy, gmz;
    ut::Array<int, 3> igrp;
};

// Global sizes equal the block's, so the single block is the whole domain; the shorter-block death
// test changes mzglb alone.
ut::ProcessData whole_grid(const GroupGrid& g) {
    ut::ProcessData pd;
    pd.mxglb = g.mx;
    pd.myglb = g.my;
    pd.mzglb = g.mz;
    return pd;
}

// With the default tolerance of 1e-20, only faces at or below it count as closed; all six boundary
// codes are 0 and no exchange boxes are given.
void call_makgrp(GroupGrid& g, const ut::ProcessData& pd, const ut::LogUnits& log,
                 double tol = 1.0e-20) {
    ut::kkk_makgrp(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, tol,
                   g.gmx.cview(), g.gmy.cview(), g.gmz.cview(), g.igrp.view(), log,
                   {0, 0, 0, 0, 0, 0}, pd, ut::k3d_module_indcmm::ExchangeBoxes{});
}

class CellGroups : public ::testing::Test {
protected:
    static constexpr int log_unit = 31;

    // Closing every unit after each test keeps a unit left open by a failed test from carrying
    // into the next one.
    void TearDown() override { ut::io().close_all(); }

    // Runs the grouping on one block holding the whole grid; returns the run-log lines.
    std::vector<std::string> run(GroupGrid& g, double tol = 1.0e-20) {
        // The log is replaced on each run and closed before reading, so its lines are complete;
        // both log slots use the same unit.
        ut::io().open_or_stop(log_unit, {(dir.path() / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        call_makgrp(g, whole_grid(g), ut::LogUnits{log_unit, log_unit}, tol);
        ut::io().close(log_unit);
        return uttest::read_lines(dir.path() / "log");
    }

    // Every interior cell holds 1 when listed in `marked`, else 0.
    static void expect_marks(const GroupGrid& g, const std::vector<Cell>& marked) {
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    bool listed = false;
                    for (const auto& c : marked) {
                        listed = listed || (c.i == i && c.j == j && c.k == k);
                    }
                    EXPECT_EQ(g.igrp(i, j, k), listed ? 1 : 0)
                        << "cell " << i << " " << j << " " << k;
                }
            }
        }
    }

    // A run's expected log is the number of sweeps, then local and global group counts of 1 each.
    static std::vector<std::string> log_lines(int passes) {
        return {" loop of making cell groups= " + std::to_string(passes),
                " no. of local & global groups= 1 1"};
    }

    uttest::CaseDir dir{""};
};

TEST_F(CellGroups, OpenGridsJoinTheTopGroupWholly) {
    struct Case {
        int mx, my, mz;
        int passes; // the first pass joins every cell; the second finds nothing to change
    };
    const Case cases[] = {{1, 1, 1, 1}, {1, 1, 3, 2}, {3, 2, 1, 2}, {2, 3, 4, 2}, {1, 4, 2, 2}};
    for (const auto& c : cases) {
        GroupGrid g(c.mx, c.my, c.mz);
        SCOPED_TRACE(g.name());
        EXPECT_EQ(run(g), log_lines(c.passes));
        expect_marks(g, {});
    }
}

TEST_F(CellGroups, SealedPocketsFormTheirOwnGroups) {
    struct Case {
        const char* what;
        std::array<int, 3> size;
        std::vector<Cell> pocket;
    };
    // Each pocket cell closes its faces except those shared with other pocket cells, so the pocket
    // is sealed off but connected inside; in {3, 1, 3} and {1, 1, 3} only directions with ghosts
    // get faces.
    const Case cases[] = {
        {"one inner cell", {4, 4, 4}, {{2, 3, 2}}},
        {"two cells on the ground", {4, 3, 3}, {{2, 2, 1}, {3, 2, 1}}},
        {"an L of three cells", {4, 4, 4}, {{2, 2, 2}, {3, 2, 2}, {3, 2, 3}}},
        {"a cell of a two-dimensional grid", {3, 1, 3}, {{2, 1, 1}}},
        {"the lowest cell of a column", {1, 1, 3}, {{1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GroupGrid g(c.size[0], c.size[1], c.size[2]);
        for (const auto& cell : c.pocket) {
            g.wall_off(cell, 0.0, c.pocket);
        }
        const auto lines = run(g);
        // Pass counts vary with the pocket, so only the group line is fixed, and it still reads 1
        // 1 with a pocket present.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], " no. of local & global groups= 1 1");
        expect_marks(g, c.pocket);
    }
}

TEST_F(CellGroups, PocketEnclosedByMarkedCellsIsMarkedWithThem) {
    GroupGrid g(5, 5, 5);
    std::vector<Cell> marked;
    // Marks a 3x3x3 block over k 1..3 with entry values 3 to 5; the open centre (3, 3, 2) has only
    // marked neighbours, and all 27 cells must end as exactly 1.
    for (int k = 1; k <= 3; ++k) {
        for (int j = 2; j <= 4; ++j) {
            for (int i = 2; i <= 4; ++i) {
                marked.push_back({i, j, k});
                // Entry marks of any value from 1 up mark a cell; the centre stays open.
                g.igrp(i, j, k) = (i == 3 && j == 3 && k == 2) ? 0 : 1 + i;
            }
        }
    }
    run(g);
    expect_marks(g, marked);
}

TEST_F(CellGroups, MarkedCellPassesNoLabelOn) {
    // In this 1x1x4 column, cells 1 and 2 lie below marked cell 3 with no other way up, so they
    // are marked too, while cell 4 in the top layer stays 0.
    GroupGrid g(1, 1, 4);
    g.igrp(1, 1, 3) = 1;
    EXPECT_EQ(run(g), log_lines(2));
    expect_marks(g, {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}});
}

TEST_F(CellGroups, FaceAtTheToleranceDoesNotJoin) {
    struct Case {
        double fraction;
        bool marked;
    };
    const double tol = 0.1;
    // With tol 0.1, a fraction equal to or below tol closes the face, so 0.1 and 0.05 seal cell
    // (2, 2, 1), while 0.1000001 leaves it open.
    const Case cases[] = {{0.1, true}, {0.05, true}, {0.1000001, false}, {1.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        GroupGrid g(3, 3, 3);
        // The cell sits on the ground, so wall_off also sets its lower z face gmz(2, 2, 0) on the
        // domain boundary.
        g.wall_off({2, 2, 1}, c.fraction);
        run(g, tol);
        expect_marks(g, c.marked ? std::vector<Cell>{{2, 2, 1}} : std::vector<Cell>{});
    }
}

// Cell (1,1,1) reaches the top only through its x neighbours: the labels must travel down
// column 3, along the ground row and, when the lowest faces are open, out to the ghost cells
// below the ground again, which takes one pass more.
TEST_F(CellGroups, PassCountFollowsTheSweepOrder) {
    struct Case {
        double ground;
        int passes;
    };
    const Case cases[] = {{1.0, 3}, {0.0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground);
        GroupGrid g(3, 1, 3);
        // These are the upper z faces of cells (1,1,1) and (2,1,1), which leaves column 3 as the
        // only way up for the ground row.
        g.gmz(1, 1, 1) = 0.0;
        g.gmz(2, 1, 1) = 0.0;
        for (int i = 1; i <= 3; ++i) {
            g.gmz(i, 1, 0) = c.ground;
        }
        EXPECT_EQ(run(g), log_lines(c.passes));
        expect_marks(g, {});
    }
}

TEST_F(CellGroups, GhostCellsMirrorTheMarks) {
    GroupGrid g(3, 3, 3);
    // Only cell (1,1,1) is marked; the ghost layers then mirror it, so index 0 copies 1, index -1
    // copies 2 and index 4 copies 3 along each direction, and the corner (0,0,0) copies (1,1,1).
    g.wall_off({1, 1, 1}, 0.0);
    run(g);
    expect_marks(g, {{1, 1, 1}});
    EXPECT_EQ(g.igrp(0, 1, 1), 1);
    EXPECT_EQ(g.igrp(-1, 1, 1), 0);
    EXPECT_EQ(g.igrp(1, 0, 1), 1);
    EXPECT_EQ(g.igrp(1, -1, 1), 0);
    EXPECT_EQ(g.igrp(1, 1, 0), 1);
    EXPECT_EQ(g.igrp(1, 1, -1), 0);
    EXPECT_EQ(g.igrp(0, 0, 0), 1);
    EXPECT_EQ(g.igrp(4, 1, 1), 0);
    EXPECT_EQ(g.igrp(1, 1, 4), 0);
}

TEST_F(CellGroups, ClosedTopFacesOfTheDomainAreAccepted) {
    GroupGrid g(2, 2, 2);
    // gmz(i, j, 2) are the upper faces of the top layer, on the domain's top boundary; closing
    // them is accepted, unlike the closed top-layer faces of the death test below.
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            g.gmz(i, j, 2) = 0.0;
        }
    }
    EXPECT_EQ(run(g), log_lines(2));
    expect_marks(g, {});
}

TEST(CellGroupsDeathTest, TopLayerNotFullyOpenStops999) {
    struct Case {
        const char* what;
        void (*spoil)(GroupGrid&);
    };
    // Grid 3x3x2 has its top layer at k = 2, and each spoil blocks it: an entry mark there, a
    // closed inner x face, a closed x or y face on the domain edge, or a y fraction of 1e-21,
    // below the default tolerance 1e-20.
    const Case cases[] = {
        {"obstacle cell", [](GroupGrid& g) { g.igrp(2, 3, 2) = 1; }},
        {"closed x face", [](GroupGrid& g) { g.gmx(1, 1, 2) = 0.0; }},
        {"closed lower x domain face", [](GroupGrid& g) { g.gmx(0, 2, 2) = 0.0; }},
        {"closed upper y domain face", [](GroupGrid& g) { g.gmy(3, 3, 2) = 0.0; }},
        {"nearly closed y face", [](GroupGrid& g) { g.gmy(2, 1, 2) = 1.0e-21; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // dup2 sends standard output to standard error, so the messages written to standard output
        // reach the stream that EXPECT_EXIT matches against the pattern.
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                GroupGrid g(3, 3, 2);
                c.spoil(g);
                call_makgrp(g, whole_grid(g), ut::LogUnits{6, 6});
            },
            ::testing::ExitedWithCode(231),
            " ### program error -2- \\(kkk_makgrp\\)\n(.|\n)*STOP 999");
    }
}

TEST(CellGroupsDeathTest, BlockShorterThanTheDomainStops999) {
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            GroupGrid g(2, 2, 2);
            auto pd = whole_grid(g);
            pd.mzglb = 4;
            call_makgrp(g, pd, ut::LogUnits{6, 6});
        },
        ::testing::ExitedWithCode(231), " ### program error -1- \\(kkk_makgrp\\)\n(.|\n)*STOP 999");
}

// Spreads labels with an empty label table (nlabel = 0).
void spread_without_labels() {
    GroupGrid g(2, 2, 2);
    ut::Array<int, 3> labels(g.box(), 0);
    // Calls the spreading routine directly with nlabel 0, which stops with program error -1.
    ut::k3d_makgrp0(ut::BlockExtents{2, 2, 2, 2, 2, 2}, 1, 0, 1.0e-20, g.gmx.cview(), g.gmy.cview(),
                    g.gmz.cview(), labels.view(), ut::LogUnits{6, 6}, whole_grid(g),
                    ut::k3d_module_indcmm::ExchangeBoxes{});
}

TEST(CellGroupsDeathTest, NoLabelsToSpreadStops999) {
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            spread_without_labels();
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_makgrp0\\)\n(.|\n)*STOP 999");
}

} // namespace
