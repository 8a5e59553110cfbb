/*
 * Tests the k3d_module_amg routines through their visible results. k3d_amg_input reads the switch
 * iamg and the reals dumpp and veldmp from a control unit and echoes them to a log unit.
 * k3d_amg_setup builds the per-level size and offset tables and the face neighbours from a block's
 * extents and receive boxes. k3d_amg_index fills the per-cell activity flags and hyperplane lists,
 * and k3d_amg_order and k3d_amg_order2 coarsen flags and build one-direction index maps. The index
 * tests need setup's tables first, so level_tables runs before index_data in each of them.
 * Positions are 1-based, with i fastest, then j, then k, from each level's offset amg_ipt.
 */
#include "pressure/k3d_module_amg.hpp"

#include "common/listin.hpp"
#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ut::k3d_module_amg::AmgData;
using ut::k3d_module_amg::k3d_amg_index;
using ut::k3d_module_amg::k3d_amg_input;
using ut::k3d_module_amg::k3d_amg_order;
using ut::k3d_module_amg::k3d_amg_order2;
using ut::k3d_module_amg::k3d_amg_setup;

class AmgInput : public uttest::ControlTextTest {
protected:
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, AmgData& amg) {
        return run_reader(text, [&] { k3d_amg_input(cntl_unit, log_unit, amg); });
    }
};

// These start values matter below: an early slash, a missing integer or an end of file each leave
// them in place.
TEST_F(AmgInput, StartValuesKeepTheMultigridPathOn) {
    const AmgData amg;
    EXPECT_TRUE(amg.iamg);
    EXPECT_EQ(amg.dumpp, 0.001);
    EXPECT_EQ(amg.veldmp, 10.0);
}

TEST_F(AmgInput, ControlLineSetsSwitchBoundsValuesAndEchoes) {
    struct Case {
        bool iamg_before;
        const char* text;
        bool iamg;
        double dumpp;
        double veldmp;
        const char* echo;
    };
    // Rules shown by the cases: an integer of zero or less turns iamg off and a positive one
    // leaves it. dumpp below zero becomes 0.0 and veldmp below 1.0E-20 becomes 1.0E-20. The echo
    // prints the integer as read, or 1 or 0 from the switch when it is absent, then the bounded
    // reals. Text after the third value is ignored.
    const Case cases[] = {
        {true, "0, 0.5, 20.0\n", false, 0.5, 20.0, " iamg,dumpp,veldmp= 0 0.5 20.0"},
        {true, "1 -3.0 0.0\n", true, 0.0, 1.0e-20, " iamg,dumpp,veldmp= 1 0.0 1.0E-20"},
        {true, "-2 0.002 1.0e-30  iamg,dumpp,veldmp=\n", false, 0.002, 1.0e-20,
         " iamg,dumpp,veldmp= -2 0.002 1.0E-20"},
        // A positive integer leaves the switch as it is, also when it is already off.
        {false, "3 0.1 1.0\n", false, 0.1, 1.0, " iamg,dumpp,veldmp= 3 0.1 1.0"},
        // An early slash keeps the start values of the reals.
        {true, "5 /\n", true, 0.001, 10.0, " iamg,dumpp,veldmp= 5 0.001 10.0"},
        // A line without its integer leaves the switch as it stands.
        {true, ", 0.5, 20.0\n", true, 0.5, 20.0, " iamg,dumpp,veldmp= 1 0.5 20.0"},
        {false, ", 0.5, 20.0\n", false, 0.5, 20.0, " iamg,dumpp,veldmp= 0 0.5 20.0"},
        // The read goes on over the line end like every free-format read.
        {true, "0\n0.25 2.5\n", false, 0.25, 2.5, " iamg,dumpp,veldmp= 0 0.25 2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AmgData amg;
        // The switch's prior value is set per case because positive or missing integers keep it,
        // so the same line gives different results from on and off.
        amg.iamg = c.iamg_before;
        const auto log = read_line(c.text, amg);
        EXPECT_EQ(amg.iamg, c.iamg);
        EXPECT_EQ(amg.dumpp, c.dumpp);
        EXPECT_EQ(amg.veldmp, c.veldmp);
        EXPECT_EQ(log, std::vector<std::string>{c.echo});
    }
}

TEST_F(AmgInput, EndOfFileKeepsTheSwitchAndEchoesNothing) {
    {
        // No control line at all.
        AmgData amg;
        // An empty file leaves every field at its start value and writes no echo line.
        EXPECT_TRUE(read_line("", amg).empty());
        EXPECT_TRUE(amg.iamg);
        EXPECT_EQ(amg.dumpp, 0.001);
        EXPECT_EQ(amg.veldmp, 10.0);
    }
    {
        // The file ends inside the line: the real read before the end stays as read, unbounded.
        AmgData amg;
        // Worked case: 0 and -2.0 are read, then the file ends before veldmp. The switch is not
        // turned off, dumpp keeps -2.0 instead of being raised to 0.0 and no echo is written, so
        // these steps follow only a complete read.
        EXPECT_TRUE(read_line("0 -2.0\n", amg).empty());
        EXPECT_TRUE(amg.iamg);
        EXPECT_EQ(amg.dumpp, -2.0);
        EXPECT_EQ(amg.veldmp, 10.0);
    }
}

TEST_F(AmgInput, ReadsTheNextLineWithoutRewind) {
    open_units("1 2 3   last group before the control line\n"
               "0 0.5 20.0\n"
               "4\n");
    // The first read takes only the 1, yet the control line is still found on the next line, so a
    // list read ends at its line and the rest of that line is passed over.
    int skipped = 0;
    ut::ListInput(ut::io().at(cntl_unit)) >> skipped;
    AmgData amg;
    k3d_amg_input(cntl_unit, log_unit, amg);
    EXPECT_FALSE(amg.iamg);
    int next = 0;
    // Getting 4 here shows k3d_amg_input consumed just its own line and left the unit on the next
    // one.
    ut::ListInput(ut::io().at(cntl_unit)) >> next;
    EXPECT_EQ(next, 4);
}

using AmgInputDeathTest = AmgInput;

TEST_F(AmgInputDeathTest, UnreadableValueEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"x 0.5 20.0\n", R"(cntl\.dat" line 1: expected an integer, found "x")"},
        {"1.5 0.5 20.0\n", R"(cntl\.dat" line 1: expected an integer, found "1\.5")"},
        {"0\n0.5 fast\n", R"(cntl\.dat" line 2: expected a real number, found "fast")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                AmgData amg;
                open_units(c.text);
                k3d_amg_input(cntl_unit, log_unit, amg);
            },
            ::testing::ExitedWithCode(2),
            std::string("^input error: file \"[^\"]*") + c.report + "\n$");
    }
}

// Level tables of a block of one process, with the given receive boxes of the ghost-layer
// exchange (partner process, then i1, i2, j1, j2, k1, k2).
AmgData level_tables(int mx, int my, int mz, const std::vector<std::array<int, 7>>& boxes = {}) {
    ut::k3d_module_indcmm::ExchangeBoxes indcmm;
    // Box tables are filled only when boxes are given; otherwise default ExchangeBoxes are passed,
    // which the tests below show gives -1 for every face.
    if (!boxes.empty()) {
        indcmm.irbox = ut::make_box_table(static_cast<int>(boxes.size()));
        indcmm.nrbox = static_cast<int>(boxes.size());
        indcmm.mxrbox = indcmm.nrbox;
        // Boxes are numbered from 1, with element e of box b at irbox(e, b), in the order partner,
        // i1, i2, j1, j2, k1, k2.
        for (int b = 1; b <= indcmm.nrbox; ++b) {
            for (int e = 0; e < 7; ++e) {
                indcmm.irbox(e, b) =
                    boxes[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(e)];
            }
        }
    }
    AmgData amg;
    // ierr starts at -1 so the check proves k3d_amg_setup wrote 0 rather than leaving it
    // untouched.
    int ierr = -1;
    k3d_amg_setup(ut::unit_stdout, mx, my, mz, amg, ut::ProcessData{}, indcmm, ierr);
    EXPECT_EQ(ierr, 0);
    return amg;
}

TEST(AmgLevelTables, SizesHalveTheInteriorUntilTwoDirectionsAreSmall) {
    struct Case {
        std::array<int, 3> m;
        std::vector<int> nx, ny, nz;
    };
    // Each coarser level halves the interior count, rounding odd counts up, and adds one boundary
    // cell at each end: 10 gives 12, then 5 gives 7, then 3 gives 5. A one-cell direction keeps 3
    // on every level. In these cases levels stop once two interior counts are 3 or less: 9x30x3
    // ends at interiors 3, 8, 1.
    const Case cases[] = {
        {{64, 64, 64}, {66, 34, 18, 10, 6, 4}, {66, 34, 18, 10, 6, 4}, {66, 34, 18, 10, 6, 4}},
        {{10, 10, 10}, {12, 7, 5}, {12, 7, 5}, {12, 7, 5}},
        // Two-dimensional: z stays at one cell, x and y alone decide.
        {{40, 40, 1}, {42, 22, 12, 7, 5}, {42, 22, 12, 7, 5}, {3, 3, 3, 3, 3}},
        {{2, 2, 2}, {4, 3}, {4, 3}, {4, 3}},
        // Odd counts round up; one small direction is not enough to stop.
        {{9, 30, 3}, {11, 7, 5}, {32, 17, 10}, {5, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m[0]) + "x" + std::to_string(c.m[1]) + "x" +
                     std::to_string(c.m[2]));
        const AmgData amg = level_tables(c.m[0], c.m[1], c.m[2]);
        const int nlev = static_cast<int>(c.nx.size());
        ASSERT_EQ(amg.amg_nlev, nlev);
        // npt is the running offset: level l starts one past the last cell of level l-1, and
        // amg_ipt3 is the same offset for three values per cell, 3*npt-2.
        int npt = 1;
        for (int l = 1; l <= nlev; ++l) {
            const std::size_t e = static_cast<std::size_t>(l - 1);
            EXPECT_EQ(amg.amg_nx[e], c.nx[e]) << l;
            EXPECT_EQ(amg.amg_ny[e], c.ny[e]) << l;
            EXPECT_EQ(amg.amg_nz[e], c.nz[e]) << l;
            EXPECT_EQ(amg.amg_ipt[e], npt);
            EXPECT_EQ(amg.amg_ipt3[e], 3 * npt - 2);
            npt += c.nx[e] * c.ny[e] * c.nz[e];
        }
        EXPECT_EQ(amg.amg_npt, npt);
        // amg_ipt has one entry past the last level, equal to amg_npt, so level l spans
        // amg_ipt[l-1] up to amg_ipt[l]-1.
        EXPECT_EQ(amg.amg_ipt[static_cast<std::size_t>(nlev)], npt);
        EXPECT_EQ(amg.amg_npt3, 3 * npt - 2);
        // With no receive boxes no face has a neighbour.
        EXPECT_EQ(amg.amg_nbr, (std::array<int, 6>{-1, -1, -1, -1, -1, -1}));
    }
    // Worked offsets for 10x10x10: 1 + 12^3 = 1729, 1729 + 7^3 = 2072, 2072 + 5^3 = 2197, and
    // 3*2197 - 2 = 6589.
    const AmgData amg = level_tables(10, 10, 10);
    EXPECT_EQ(amg.amg_ipt[0], 1);
    EXPECT_EQ(amg.amg_ipt[1], 1729);
    EXPECT_EQ(amg.amg_ipt[2], 2072);
    EXPECT_EQ(amg.amg_ipt[3], 2197);
    EXPECT_EQ(amg.amg_npt, 2197);
    EXPECT_EQ(amg.amg_npt3, 6589);
}

TEST(AmgLevelTables, NeighbourBeyondEachFaceFromTheReceiveBoxes) {
    // Block 4 x 4 x 4. An edge or corner box counts at its z face before its y face before
    // its x face; a box inside the block names no face neighbour.
    const AmgData amg = level_tables(4, 4, 4,
                                     {{1, 5, 6, 1, 4, 1, 4},   // beyond x-max
                                      {2, 1, 4, -1, 0, 1, 4},  // beyond y-min
                                      {3, 5, 6, 1, 4, -1, 0},  // x-max and z-min: z-min
                                      {4, -1, 0, 5, 6, 1, 4},  // x-min and y-max: y-max
                                      {7, 2, 3, 2, 3, 2, 3}}); // inside: passed over
    // Face order in amg_nbr is x-min, x-max, y-min, y-max, z-min, z-max, so box 1 fills x-max, box
    // 2 y-min, box 4 y-max and box 3 z-min; box 7 lies within 1..4 in every direction and touches
    // no face.
    EXPECT_EQ(amg.amg_nbr, (std::array<int, 6>{-1, 1, 2, 4, 3, -1}));
}

TEST(AmgLevelTablesDeathTest, TwoNeighboursBeyondOneFaceStop9999) {
    // Both boxes lie beyond x-min, so setup stops with exit code 15. stdout is joined to stderr so
    // the message written to unit_stdout is what EXPECT_EXIT matches.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            level_tables(4, 4, 4, {{1, -1, 0, 1, 2, 1, 4}, {2, -1, 0, 3, 4, 1, 4}});
        },
        ::testing::ExitedWithCode(15),
        "^ ### program error -1- \\(k3d_module_amg\\)\\(k3d_amg_setup\\)\nSTOP 9999");
}

// Position of cell (i, j, k) of level l in the one-value-per-cell arrays.
int position(const AmgData& amg, int l, int i, int j, int k) {
    const std::size_t e = static_cast<std::size_t>(l - 1);
    // Indices include the boundary layer, so i runs 1..amg_nx of the level, and cells follow the
    // level's offset with i fastest.
    return amg.amg_ipt[e] + (i - 1) + amg.amg_nx[e] * ((j - 1) + amg.amg_ny[e] * (k - 1));
}

ut::Array<int, 3> flags_of_block(int mx, int my, int mz, int flag) {
    // Two ghost layers in each direction with more than one cell and none in a flat one, the same
    // shape index_data gives k3d_amg_index.
    const auto ng = [](int m) { return m > 1 ? 2 : 0; };
    return ut::Array<int, 3>(ut::BlockExtents{mx, my, mz, ng(mx), ng(my), ng(mz)}.extended_box(),
                             flag);
}

void index_data(AmgData& amg, int mx, int my, int mz, const ut::Array<int, 3>& iobs) {
    const auto ng = [](int m) { return m > 1 ? 2 : 0; };
    k3d_amg_index(ut::BlockExtents{mx, my, mz, ng(mx), ng(my), ng(mz)}, iobs.cview(), amg);
}

TEST(AmgIndexData, SingleFluidCellIsActiveOnEveryLevel) {
    AmgData amg = level_tables(10, 10, 10);
    auto iobs = flags_of_block(10, 10, 10, 0);
    // Block cell (5,5,5) is the only fluid cell; every other cell carries flag 0.
    iobs(5, 5, 5) = 1;
    index_data(amg, 10, 10, 10, iobs);
    ASSERT_EQ(amg.amg_index.lbound(0), 1);
    ASSERT_EQ(amg.amg_index.ubound(0), amg.amg_npt);
    // Level 1 (6,6,6); level 2 (4,4,4) covering level-1 6 and 7; level 3 (3,3,3) covering
    // level-2 4 and 5.
    const std::array<std::array<int, 4>, 3> active{{{1, 6, 6, 6}, {2, 4, 4, 4}, {3, 3, 3, 3}}};
    std::vector<int> expected_active;
    for (const auto& a : active) {
        expected_active.push_back(position(amg, a[0], a[1], a[2], a[3]));
    }
    std::vector<int> found;
    // Every cell position is checked: active cells carry 1 and all others -1.
    for (int p = 1; p < amg.amg_npt; ++p) {
        if (amg.amg_index(p) == 1) {
            found.push_back(p);
        } else {
            EXPECT_EQ(amg.amg_index(p), -1) << p;
        }
    }
    EXPECT_EQ(found, expected_active);

    // Hyperplane lists: one cell per level, at its position within the level (counted from
    // the level's first boundary cell), on hyperplane s = i+j+k of its interior indices.
    const std::array<int, 3> within{786, 172, 63};
    // Interior indices are one less than the level indices: (5,5,5) sums to 15, (3,3,3) to 9 and
    // (2,2,2) to 6.
    const std::array<int, 3> plane{15, 9, 6};
    // amg_ipthp gives each level's first plane entry, with nx+ny+nz-6 planes per level: 36-6 = 30,
    // 21-6 = 15, 15-6 = 9.
    EXPECT_EQ(amg.amg_ipthp[0], 1);
    EXPECT_EQ(amg.amg_ipthp[1], 31);
    EXPECT_EQ(amg.amg_ipthp[2], 46);
    EXPECT_EQ(amg.amg_ipthp[3], 55);
    for (int l = 1; l <= 3; ++l) {
        const std::size_t e = static_cast<std::size_t>(l - 1);
        EXPECT_EQ(amg.amg_icelhp(amg.amg_ipt[e]), within[e]) << l;
        EXPECT_EQ(within[e] - 1 + amg.amg_ipt[e], expected_active[e]);
        for (int s = 1; s <= amg.amg_ipthp[e + 1] - amg.amg_ipthp[e]; ++s) {
            // amg_lhypln holds the running count of listed cells through plane s, so it is 0
            // before the single cell's plane and 1 from there on.
            EXPECT_EQ(amg.amg_lhypln(amg.amg_ipthp[e] + s - 1), s >= plane[e] ? 1 : 0)
                << l << " " << s;
        }
    }
}

TEST(AmgIndexData, EveryInteriorCellOfAFluidBlockIsListedOnceInHyperplaneOrder) {
    // 6x4x1 covers a flat z direction, where nz stays 3 and each level has one interior layer.
    for (const std::array<int, 3> m : {std::array<int, 3>{6, 4, 1}, {5, 7, 3}}) {
        SCOPED_TRACE(std::to_string(m[0]) + "x" + std::to_string(m[1]) + "x" +
                     std::to_string(m[2]));
        AmgData amg = level_tables(m[0], m[1], m[2]);
        index_data(amg, m[0], m[1], m[2], flags_of_block(m[0], m[1], m[2], 1));
        for (int l = 1; l <= amg.amg_nlev; ++l) {
            const std::size_t e = static_cast<std::size_t>(l - 1);
            const int nx = amg.amg_nx[e], ny = amg.amg_ny[e], nz = amg.amg_nz[e];
            std::vector<int> interior;
            for (int k = 1; k <= nz; ++k) {
                for (int j = 1; j <= ny; ++j) {
                    for (int i = 1; i <= nx; ++i) {
                        const bool inside = i > 1 && i < nx && j > 1 && j < ny && k > 1 && k < nz;
                        EXPECT_EQ(amg.amg_index(position(amg, l, i, j, k)), inside ? 1 : -1);
                        if (inside) {
                            interior.push_back(position(amg, l, i, j, k) - amg.amg_ipt[e] + 1);
                        }
                    }
                }
            }
            // The largest interior index sum is (nx-2)+(ny-2)+(nz-2), and there is one plane entry
            // per possible sum.
            const int nplanes = nx + ny + nz - 6;
            ASSERT_EQ(amg.amg_ipthp[e + 1] - amg.amg_ipthp[e], nplanes);
            // The running count at the last plane is the total number of listed cells.
            const int count = amg.amg_lhypln(amg.amg_ipthp[e] + nplanes - 1);
            ASSERT_EQ(count, static_cast<int>(interior.size()));
            std::vector<int> listed;
            int last_plane = 0;
            for (int n = 0; n < count; ++n) {
                // amg_icelhp holds 1-based positions within the level, stored from the level's
                // offset; w decodes back to i, j, k with i fastest.
                const int w = amg.amg_icelhp(amg.amg_ipt[e] + n) - 1;
                const int i = w % nx + 1, j = (w / nx) % ny + 1, k = w / (nx * ny) + 1;
                // Interior indices i-1, j-1, k-1: hyperplanes never go back.
                const int s = (i - 1) + (j - 1) + (k - 1);
                EXPECT_GE(s, last_plane);
                last_plane = s;
                // The cell's place n in the list must lie below the running count at its own
                // plane, which ties each listed cell to that plane's range.
                const int end = amg.amg_lhypln(amg.amg_ipthp[e] + s - 1);
                EXPECT_LT(n, end);
                listed.push_back(w + 1);
            }
            // Sorting checks that each interior cell appears exactly once, whatever the order
            // within a plane.
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, interior) << "level " << l;
        }
    }
}

TEST(AmgIndexData, NothingIsBuiltWhenThePathIsOff) {
    AmgData amg = level_tables(4, 4, 4);
    amg.iamg = false;
    index_data(amg, 4, 4, 4, flags_of_block(4, 4, 4, 1));
    // With iamg off, k3d_amg_index leaves all three arrays empty even for a fully fluid block.
    EXPECT_EQ(amg.amg_index.size(), 0u);
    EXPECT_EQ(amg.amg_icelhp.size(), 0u);
    EXPECT_EQ(amg.amg_lhypln.size(), 0u);
}

TEST(AmgCoarseFlags, CoarseCellIsActiveWhenAnyCoveredFineCellIs) {
    // Fine 7 x 4 x 3 (interior 5 x 2 x 1) to coarse 5 x 3 x 3: x and y coarsened, z kept. The
    // last coarse x cell covers the last fine interior cell and the fine boundary layer.
    struct Case {
        std::array<int, 3> fine_active;
        std::array<int, 3> coarse_active;
    };
    const Case cases[] = {{{6, 2, 2}, {4, 2, 2}}, {{3, 3, 2}, {2, 2, 2}}, {{4, 2, 2}, {3, 2, 2}}};
    for (const Case& c : cases) {
        // Coarse cells start at 99 so boundary cells left unwritten can be told apart from the 1
        // or -1 written inside.
        ut::Array<int, 1> fine({ut::Extent{1, 7 * 4 * 3}}, -1);
        ut::Array<int, 1> coarse({ut::Extent{1, 5 * 3 * 3}}, 99);
        const auto& f = c.fine_active;
        fine((f[0] - 1) + 7 * ((f[1] - 1) + 4 * (f[2] - 1)) + 1) = 1;
        // Worked: fine (6,2,2) lands in coarse (4,2,2) because coarse x cell 4 starts at fine
        // 2*4-2 = 6 and spans 6 and 7, with 7 the boundary layer. (3,3,2) goes to (2,2,2) and
        // (4,2,2) to (3,2,2) the same way; z has equal counts and maps 2 to 2.
        k3d_amg_order(7, 4, 3, 5, 3, 3, fine.cview(), coarse.view());
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) {
                for (int i = 1; i <= 5; ++i) {
                    const int v = coarse((i - 1) + 5 * ((j - 1) + 3 * (k - 1)) + 1);
                    const bool interior = i > 1 && i < 5 && j > 1 && j < 3 && k > 1 && k < 3;
                    if (!interior) {
                        EXPECT_EQ(v, 99); // boundary layers are not written
                    } else {
                        const bool on = std::array<int, 3>{i, j, k} == c.coarse_active;
                        EXPECT_EQ(v, on ? 1 : -1) << i << j << k;
                    }
                }
            }
        }
    }
}

TEST(AmgCoarseFlags, IndexMapOfOneDirection) {
    struct Case {
        int nf, nc, step;
        std::vector<int> map;
    };
    // When the counts differ step is 1 and map(i) = 2i-2, so 12 to 7 gives 0, 2, ..., 12. When
    // they are equal step is 0 and the map is the identity 1, 2, 3.
    const Case cases[] = {
        {12, 7, 1, {0, 2, 4, 6, 8, 10, 12}}, {7, 5, 1, {0, 2, 4, 6, 8}}, {3, 3, 0, {1, 2, 3}}};
    for (const Case& c : cases) {
        // Starting both map and step at -9 shows that every entry and the step are written.
        ut::Array<int, 1> map({ut::Extent{1, c.nc}}, -9);
        int step = -9;
        k3d_amg_order2(c.nf, c.nc, map.view(), step);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(std::vector<int>(map.flat().begin(), map.flat().end()), c.map);
    }
}

} // namespace
