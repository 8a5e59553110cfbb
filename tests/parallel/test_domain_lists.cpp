// Domain lists: the builders are pure functions of the process number and the domain table,
// so several-domain layouts are checked here for every process without message passing.
#include "parallel/k3d_list_cmmbnd.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Block = std::array<int, 6>; // i1 i2 j1 j2 k1 k2 (global)
using Box = std::array<int, 8>;   // partner, i1 i2 j1 j2 k1 k2 (local), face

// Builds a table with one column per process p (0-based) whose rows 1..6 hold that block's global
// i1 i2 j1 j2 k1 k2; for split_x, column 1 gets 6, 10, 1, 1, 1, 1.
ut::DomainTable domain_table(const std::vector<Block>& blocks) {
    ut::DomainTable t = ut::make_domain_table(static_cast<int>(blocks.size()));
    for (int p = 0; p < static_cast<int>(blocks.size()); ++p) {
        for (int c = 1; c <= 6; ++c) {
            t(c, p) = blocks[static_cast<std::size_t>(p)][static_cast<std::size_t>(c - 1)];
        }
    }
    return t;
}

// Reads columns 1..n of a box table, rows 0..7, into Box arrays in stored order, so the
// comparisons below check the order of the boxes as well as their contents; columns past n are
// ignored.
std::vector<Box> boxes_of(const ut::BoxTable& t, int n) {
    std::vector<Box> out;
    for (int b = 1; b <= n; ++b) {
        Box box{};
        for (int e = 0; e < 8; ++e) {
            box[static_cast<std::size_t>(e)] = t(e, b);
        }
        out.push_back(box);
    }
    return out;
}

// Copies every element of the array, including entries past the counts in use, which is why some
// tests compare only a leading slice.
std::vector<int> list_of(const ut::Array<int, 1>& a) {
    return {a.flat().begin(), a.flat().end()};
}

// Blocks are indexed by process rank; iper, jper and kper are the periods in cells, 0 meaning
// none; the three ng values go to mkindex only, never to mklist.
struct Layout {
    const char* name;
    std::vector<Block> blocks;
    int iper, jper, kper;
    int ngx, ngy, ngz;
};

// Builds the domain table afresh and runs mkindex for one rank into fresh boxes; a nonzero ierr
// fails the test, but the boxes are still returned so later checks can run.
ut::k3d_module_indcmm::ExchangeBoxes boxes_for(const Layout& l, int rank) {
    const ut::DomainTable idom = domain_table(l.blocks);
    ut::k3d_module_indcmm::ExchangeBoxes x;
    // Starting at -1 makes the check fail if the builder never sets ierr.
    int ierr = -1;
    ut::k3d_module_indcmm::mkindex(x, 6, rank, static_cast<int>(l.blocks.size()), l.iper, l.jper,
                                   l.kper, l.ngx, l.ngy, l.ngz, idom.cview(), ierr);
    EXPECT_EQ(ierr, 0);
    return x;
}

// Same as boxes_for, but with mklist, which takes no ng values.
ut::k3d_module_dc1::CellLists lists_for(const Layout& l, int rank) {
    const ut::DomainTable idom = domain_table(l.blocks);
    ut::k3d_module_dc1::CellLists c;
    int ierr = -1;
    ut::k3d_module_dc1::mklist(c, 6, rank, static_cast<int>(l.blocks.size()), l.iper, l.jper,
                               l.kper, idom.cview(), ierr);
    EXPECT_EQ(ierr, 0);
    return c;
}

// Ten cells in x split at 5, one cell wide in y and z.
const Layout split_x{"2x1x1", {{1, 5, 1, 1, 1, 1}, {6, 10, 1, 1, 1, 1}}, 0, 0, 0, 2, 0, 0};
// Ten cells in y split at 5, y periodic.
const Layout split_y_periodic{
    "1x2x1 periodic y", {{1, 1, 1, 5, 1, 1}, {1, 1, 6, 10, 1, 1}}, 0, 10, 0, 0, 2, 0};
// 10 x 8 cells in four blocks, one layer in z.
const Layout split_xy{
    "2x2x1", {{1, 5, 1, 4, 1, 1}, {6, 10, 1, 4, 1, 1}, {1, 5, 5, 8, 1, 1}, {6, 10, 5, 8, 1, 1}},
    0,       0,
    0,       2,
    2,       0};

// Each case gives one rank's only receive box and only send box, both two cells deep. Rank 0
// (global i 1..5) receives local i 6..7 from rank 1 across its upper x face 2. Its send box to
// rank 1 carries face 1, which is the face as the receiver sees it. Rank 1's boxes mirror these,
// with its receive box at local -1..0 below its own cells.
TEST(DomainBoxes, TwoBlocksSplitInX) {
    const struct {
        int rank;
        Box receive, send;
    } cases[] = {{0, {1, 6, 7, 1, 1, 1, 1, 2}, {1, 4, 5, 1, 1, 1, 1, 1}},
                 {1, {0, -1, 0, 1, 1, 1, 1, 1}, {0, 1, 2, 1, 1, 1, 1, 2}}};
    for (const auto& c : cases) {
        const auto x = boxes_for(split_x, c.rank);
        EXPECT_TRUE(x.built);
        EXPECT_EQ(boxes_of(x.irbox, x.nrbox), std::vector<Box>{c.receive}) << c.rank;
        EXPECT_EQ(boxes_of(x.isbox, x.nsbox), std::vector<Box>{c.send}) << c.rank;
        EXPECT_EQ(x.mxrbox, 18);
        EXPECT_EQ(x.mxrval, 3 * 2 * 2);
        EXPECT_EQ(x.mxsval, 3 * 2 * 2);
    }
}

TEST(DomainBoxes, PeriodicYReceivesTwiceFromTheOtherBlock) {
    const auto x0 = boxes_for(split_y_periodic, 0);
    // First through the image of block 1 moved by -myglb (face 3), then directly (face 4).
    EXPECT_EQ(boxes_of(x0.irbox, x0.nrbox),
              (std::vector<Box>{{1, 1, 1, -1, 0, 1, 1, 3}, {1, 1, 1, 6, 7, 1, 1, 4}}));
    EXPECT_EQ(boxes_of(x0.isbox, x0.nsbox),
              (std::vector<Box>{{1, 1, 1, 4, 5, 1, 1, 3}, {1, 1, 1, 1, 2, 1, 1, 4}}));
    const auto x1 = boxes_for(split_y_periodic, 1);
    EXPECT_EQ(boxes_of(x1.irbox, x1.nrbox),
              (std::vector<Box>{{0, 1, 1, -1, 0, 1, 1, 3}, {0, 1, 1, 6, 7, 1, 1, 4}}));
}

// Rank 0 gets boxes only from ranks 1 (face 2) and 2 (face 4), none from the diagonal rank 3. In
// both ranks shown, the boxes come in order of partner rank.
TEST(DomainBoxes, FourBlocksExchangeAcrossFacesOnly) {
    const auto x0 = boxes_for(split_xy, 0);
    EXPECT_EQ(boxes_of(x0.irbox, x0.nrbox),
              (std::vector<Box>{{1, 6, 7, 1, 4, 1, 1, 2}, {2, 1, 5, 5, 6, 1, 1, 4}}));
    EXPECT_EQ(boxes_of(x0.isbox, x0.nsbox),
              (std::vector<Box>{{1, 4, 5, 1, 4, 1, 1, 1}, {2, 1, 5, 3, 4, 1, 1, 3}}));
    const auto x3 = boxes_for(split_xy, 3);
    EXPECT_EQ(boxes_of(x3.irbox, x3.nrbox),
              (std::vector<Box>{{1, 1, 5, -1, 0, 1, 1, 3}, {2, -1, 0, 1, 4, 1, 1, 1}}));
}

// For every pair of processes A, B: the receive boxes that A holds from B match, in order,
// the send boxes that B holds for A (same face, same shape, the same global cells up to a
// period); receive boxes lie beyond the own block, send boxes inside it.
TEST(DomainBoxes, ReceiveAndSendBoxesPairUpOnEveryLayout) {
    // Beyond the three shared layouts: three blocks periodic in y, a 2x2x2 cube, and a periodic
    // 2x2x1 split whose blocks differ in size.
    const Layout layouts[] = {
        split_x,
        split_y_periodic,
        split_xy,
        {"1x3x1 periodic y",
         {{1, 4, 1, 3, 1, 3}, {1, 4, 4, 6, 1, 3}, {1, 4, 7, 9, 1, 3}},
         0,
         9,
         0,
         2,
         2,
         2},
        {"2x2x2",
         {{1, 3, 1, 3, 1, 3},
          {4, 6, 1, 3, 1, 3},
          {1, 3, 4, 6, 1, 3},
          {4, 6, 4, 6, 1, 3},
          {1, 3, 1, 3, 4, 6},
          {4, 6, 1, 3, 4, 6},
          {1, 3, 4, 6, 4, 6},
          {4, 6, 4, 6, 4, 6}},
         0,
         0,
         0,
         2,
         2,
         2},
        {"2x2x1 periodic y",
         {{1, 3, 1, 4, 1, 1}, {4, 7, 1, 4, 1, 1}, {1, 3, 5, 6, 1, 1}, {4, 7, 5, 6, 1, 1}},
         0,
         6,
         0,
         2,
         2,
         0},
    };
    for (const auto& l : layouts) {
        const int np = static_cast<int>(l.blocks.size());
        std::vector<ut::k3d_module_indcmm::ExchangeBoxes> all;
        std::vector<ut::k3d_module_dc1::CellLists> lists;
        for (int p = 0; p < np; ++p) {
            all.push_back(boxes_for(l, p));
            lists.push_back(lists_for(l, p));
        }
        const std::array<int, 3> period{l.iper, l.jper, l.kper};
        for (int a = 0; a < np; ++a) {
            const Block& ba = l.blocks[static_cast<std::size_t>(a)];
            for (const Box& r : boxes_of(all[a].irbox, all[a].nrbox)) {
                // Face f lies in direction d = (f-1)/2 (0 x, 1 y, 2 z), and even faces are upper
                // ones. For example face 4 gives d = 1, upper, with the box bounds at indices 3
                // and 4.
                const int d = (r[7] - 1) / 2;
                const bool upper = r[7] % 2 == 0;
                // A box on an upper face must start past the block's size, one on a lower face
                // must end below 1; for split_x rank 0, face 2, the box 6..7 starts after 5.
                const int size = ba[2 * d + 1] - ba[2 * d] + 1;
                EXPECT_TRUE(upper ? r[1 + 2 * d] > size : r[2 + 2 * d] < 1) << l.name;
            }
            // Send boxes must lie within 1..size in all three directions.
            for (const Box& s : boxes_of(all[a].isbox, all[a].nsbox)) {
                for (int d = 0; d < 3; ++d) {
                    const int size = ba[2 * d + 1] - ba[2 * d] + 1;
                    EXPECT_TRUE(s[1 + 2 * d] >= 1 && s[2 + 2 * d] <= size) << l.name;
                }
            }
            for (int b = 0; b < np; ++b) {
                if (a == b) {
                    continue;
                }
                const Block& bb = l.blocks[static_cast<std::size_t>(b)];
                std::vector<Box> recv;
                std::vector<Box> send;
                // Collects, in stored order, A's receive boxes from B and B's send boxes to A, so
                // that the n-th of each form a pair.
                for (const Box& r : boxes_of(all[a].irbox, all[a].nrbox)) {
                    if (r[0] == b) {
                        recv.push_back(r);
                    }
                }
                for (const Box& s : boxes_of(all[b].isbox, all[b].nsbox)) {
                    if (s[0] == a) {
                        send.push_back(s);
                    }
                }
                // ASSERT leaves the whole test on a mismatch, so later pairs and layouts go
                // unchecked.
                ASSERT_EQ(recv.size(), send.size()) << l.name << " " << a << " from " << b;
                for (std::size_t n = 0; n < recv.size(); ++n) {
                    EXPECT_EQ(recv[n][7], send[n][7]) << l.name;
                    for (int d = 0; d < 3; ++d) {
                        // Local bounds become global by adding the block start minus 1. In
                        // split_y_periodic, rank 0's j -1..0 stays -1..0, while rank 1's sent 4..5
                        // becomes 9..10; the shift is -10, a multiple of jper 10.
                        const int rlo = recv[n][1 + 2 * d] + ba[2 * d] - 1;
                        const int rhi = recv[n][2 + 2 * d] + ba[2 * d] - 1;
                        const int slo = send[n][1 + 2 * d] + bb[2 * d] - 1;
                        const int shi = send[n][2 + 2 * d] + bb[2 * d] - 1;
                        EXPECT_EQ(rhi - rlo, shi - slo) << l.name;
                        const int shift = rlo - slo;
                        // A shift of 0 is a direct neighbour; a nonzero shift is allowed only
                        // along a periodic direction.
                        EXPECT_TRUE(shift == 0 || (period[d] > 0 && shift % period[d] == 0))
                            << l.name << " " << a << " from " << b << " direction " << d;
                    }
                }
                // The cell lists of the solvers pair up the same way: as many cells received
                // by A from B as B sends to A.
                const auto& la = lists[static_cast<std::size_t>(a)];
                const auto& lb = lists[static_cast<std::size_t>(b)];
                // The pointer arrays are cumulative ends per partner, so the count for partner b
                // is ptr(b) minus ptr(b-1), or ptr(0) itself when b is 0.
                const int from_b = la.ircvptr(b) - (b > 0 ? la.ircvptr(b - 1) : 0);
                const int to_a = lb.isndptr(a) - (a > 0 ? lb.isndptr(a - 1) : 0);
                EXPECT_EQ(from_b, to_a) << l.name << " " << a << " from " << b;
            }
        }
    }
}

// Cells 4..6 separate the blocks, so they share no face; the value maxima still come out as 1, not
// 0.
TEST(DomainBoxes, BlocksThatDoNotTouchGiveNoBoxes) {
    const Layout apart{"apart", {{1, 3, 1, 1, 1, 1}, {7, 10, 1, 1, 1, 1}}, 0, 0, 0, 2, 0, 0};
    for (int rank : {0, 1}) {
        const auto x = boxes_for(apart, rank);
        EXPECT_EQ(x.nrbox, 0);
        EXPECT_EQ(x.nsbox, 0);
        EXPECT_EQ(x.mxrval, 1);
        EXPECT_EQ(x.mxsval, 1);
    }
}

// Twenty partners give twenty boxes each way, and mxrbox ends at exactly twenty.
TEST(DomainBoxes, ManyNeighboursEnlargeTheTablesOnce) {
    // Block 0 faces twenty blocks of one cell in y across its upper x face.
    Layout many{"many", {{1, 2, 1, 20, 1, 1}}, 0, 0, 0, 2, 2, 0};
    for (int p = 1; p <= 20; ++p) {
        many.blocks.push_back({3, 4, p, p, 1, 1});
    }
    const auto x = boxes_for(many, 0);
    EXPECT_EQ(x.nrbox, 20);
    EXPECT_EQ(x.nsbox, 20);
    EXPECT_EQ(x.mxrbox, 20);
    const auto boxes = boxes_of(x.irbox, x.nrbox);
    // Box p is partner p, local i 3..4 just past block 0's two cells, j p..p, upper x face 2.
    for (int p = 1; p <= 20; ++p) {
        EXPECT_EQ(boxes[static_cast<std::size_t>(p - 1)], (Box{p, 3, 4, p, p, 1, 1, 2}));
    }
    const auto c = lists_for(many, 0);
    EXPECT_EQ(c.nrcv, 20);
    EXPECT_EQ(c.nsnd, 20);
}

TEST(CellLists, FourBlocksNumberTheCellsOfTheOneLayerBlock) {
    // Block 0 is 5 x 4 x 1: nxl = 7, nyl = 6, l = i + 7(j-1) + 42(k-1).
    const auto c = lists_for(split_xy, 0);
    EXPECT_TRUE(c.built);
    EXPECT_EQ(c.nrcv, 9);
    EXPECT_EQ(c.nsnd, 9);
    // Cumulative counts per partner rank: none from itself, 4 from rank 1 (one column, j 1..4), 5
    // from rank 2 (one row, i 1..5), none from diagonal rank 3.
    EXPECT_EQ(list_of(c.ircvptr), (std::vector<int>{0, 4, 9, 9}));
    EXPECT_EQ(list_of(c.isndptr), (std::vector<int>{0, 4, 9, 9}));
    const std::vector<int> recv = list_of(c.ircvlst);
    const std::vector<int> send = list_of(c.isndlst);
    // The received cells are i = 6 at j 1..4, giving l 6, 13, 20, 27, then j = 5 at i 1..5, giving
    // 29..33. The sent cells are i = 5 at j 1..4 (5..26), then j = 4 at i 1..5 (22..26). Corner
    // cell 26 goes to both partners.
    EXPECT_EQ(std::vector<int>(recv.begin(), recv.begin() + 9),
              (std::vector<int>{6, 13, 20, 27, 29, 30, 31, 32, 33}));
    EXPECT_EQ(std::vector<int>(send.begin(), send.begin() + 9),
              (std::vector<int>{5, 12, 19, 26, 22, 23, 24, 25, 26}));
    EXPECT_EQ(c.mxrcv, 2 * 5 * 2 + 6 * 2 * 2);
    EXPECT_EQ(c.mxsnd, 2 * 5 * 2 + 6 * 2 * 2);
}

// Rank 0 receives cell l = 6 (i = 6) and sends l = 5; rank 1 receives l = 0 (i = 0) and sends l =
// 1.
TEST(CellLists, TwoBlocksSplitInX) {
    const auto c0 = lists_for(split_x, 0);
    EXPECT_EQ(c0.ircvlst(1), 6);
    EXPECT_EQ(c0.isndlst(1), 5);
    const auto c1 = lists_for(split_x, 1);
    EXPECT_EQ(c1.ircvlst(1), 0);
    EXPECT_EQ(c1.isndlst(1), 1);
    // Rank 1 sends its one cell to rank 0 and nothing after, so both cumulative entries are 1.
    EXPECT_EQ(list_of(c1.isndptr), (std::vector<int>{1, 1}));
}

// With built already true, each builder stops with exit code 231 and a program error naming its
// module and routine. dup2 sends stdout to stderr so the death test's pattern can see the message.
TEST(DomainListsDeathTest, EachBuilderRunsOncePerRun) {
    const ut::DomainTable idom = domain_table(split_x.blocks);
    ut::k3d_module_dc1::CellLists c;
    ut::k3d_module_indcmm::ExchangeBoxes x;
    c.built = true;
    x.built = true;
    int ierr = 0;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_module_dc1::mklist(c, 6, 0, 2, 0, 0, 0, idom.cview(), ierr);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -0- \\(k3d_module_dc1\\)\\(mklist\\)\n(.|\n)*STOP 999");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_module_indcmm::mkindex(x, 6, 0, 2, 0, 0, 0, 2, 0, 0, idom.cview(), ierr);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -0- \\(k3d_module_indcmm\\)\\(mkindex\\)\n(.|\n)*STOP 999");
}

// Opens formatted units on files in a case directory: reads need an existing file, writes replace
// it. TearDown closes every unit so later tests start with none connected.
class ListCmmbnd : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }
    void open(int unit, const std::string& name, ut::Action action) {
        std::string why;
        ASSERT_EQ(ut::io().open(unit,
                                {(dir / name).string(), ut::Form::formatted,
                                 action == ut::Action::read ? ut::Status::old : ut::Status::replace,
                                 action},
                                why),
                  ut::OpenResult::opened)
            << why;
    }
    uttest::CaseDir dir{""};
};

// A single process returns ierr 0 without building lists or boxes and leaves the log empty.
TEST_F(ListCmmbnd, OneProcessReadsWritesAndBuildsNothing) {
    open(40, "log", ut::Action::write);
    const ut::ProcessData pd{}; // one process
    const ut::LogUnits log{40, 40};
    ut::k3d_module_dc1::CellLists c;
    ut::k3d_module_indcmm::ExchangeBoxes x;
    int ierr = -1;
    // Units 77 and 78 are not connected: reading them would stop the program.
    ut::k3d_list_cmmbnd(77, 78, 2, 2, 2, pd, log, c, x, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_FALSE(c.built);
    EXPECT_FALSE(x.built);
    EXPECT_EQ(c.nsnd + c.nrcv + c.mxsnd + c.mxrcv, 0);
    EXPECT_EQ(x.nsbox + x.nrbox + x.mxsval + x.mxrval, 0);
    EXPECT_EQ(c.isndlst.size() + c.ircvlst.size() + x.irbox.size() + x.isbox.size(), 0u);
    ut::io().close(40);
    EXPECT_TRUE(uttest::read_lines(dir / "log").empty());
}

TEST_F(ListCmmbnd, TwoProcessesReadBothFilesEchoAndBuild) {
    // The boundary codes come six on the first line, followed by further lines. The domain file
    // gives a count, then one line per domain: its number and i1 i2 j1 j2 k1 k2, so domain 2
    // covers j 6..10. A comma after the number is accepted.
    uttest::write_file(dir / "bc.dat", "0 0 1 1 0 0\n1\n0\n");
    uttest::write_file(dir / "domain.dat", "2\n1 1 1 1 5 1 1\n2, 1 1 6 10 1 1\n");
    open(30, "bc.dat", ut::Action::read);
    open(31, "domain.dat", ut::Action::read);
    open(40, "log", ut::Action::write);
    // Reading runs after a rewind, wherever the units stand.
    std::string skip;
    // Moves unit 30 past its first line; the echoed codes still come from that line.
    ut::io().at(30).next_line(skip);
    ut::ProcessData pd;
    pd.nprocs = 2;
    pd.myrank = 0;
    pd.mxglb = 1;
    pd.myglb = 10;
    pd.mzglb = 1;
    ut::k3d_module_dc1::CellLists c;
    ut::k3d_module_indcmm::ExchangeBoxes x;
    int ierr = -1;
    ut::k3d_list_cmmbnd(30, 31, 0, 2, 0, pd, {40, 40}, c, x, ierr);
    EXPECT_EQ(ierr, 0);
    ut::io().close(40);
    // Each file is announced with a blank line and a heading before its values are echoed.
    EXPECT_EQ(uttest::read_lines(dir / "log"),
              (std::vector<std::string>{" ",
                                        " read boundary condition data to make up communication "
                                        "boundary",
                                        "   iminbc,imaxbc =  0 0", "   jminbc,jmaxbc =  1 1",
                                        "   kminbc,kmaxbc =  0 0", " ",
                                        " read domain data to make up communication boundary",
                                        " no. of domains = 2"}));
    // Both y codes 1: y is periodic with period myglb.
    EXPECT_EQ(boxes_of(x.irbox, x.nrbox),
              (std::vector<Box>{{1, 1, 1, -1, 0, 1, 1, 3}, {1, 1, 1, 6, 7, 1, 1, 4}}));
    EXPECT_TRUE(c.built);
    EXPECT_EQ(c.nrcv, 2);
}

// The file promises 3 domains but holds one line, so the run stops with exit code 2 and an input
// error naming domain.dat.
TEST_F(ListCmmbnd, ShortDomainFileIsAnInputError) {
    uttest::write_file(dir / "bc.dat", "0 0 0 0 0 0\n");
    uttest::write_file(dir / "domain.dat", "3\n1 1 5 1 1 1 1\n");
    open(30, "bc.dat", ut::Action::read);
    open(31, "domain.dat", ut::Action::read);
    ut::ProcessData pd;
    pd.nprocs = 2;
    pd.mxglb = 10;
    pd.myglb = 1;
    pd.mzglb = 1;
    ut::k3d_module_dc1::CellLists c;
    ut::k3d_module_indcmm::ExchangeBoxes x;
    int ierr = 0;
    EXPECT_EXIT(ut::k3d_list_cmmbnd(30, 31, 2, 0, 0, pd, {6, 6}, c, x, ierr),
                ::testing::ExitedWithCode(2), "input error: file \".*domain.dat\"");
}

} // namespace
