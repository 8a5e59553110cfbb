// Halo exchange. With one process nothing moves. The several-process paths run here against
// the one-process message layer, which delivers nothing: every cell of a receive box then
// takes the untouched (zero) receive buffer, which shows exactly which cells an exchange
// writes.
#include "parallel/k3d_dsr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

using Box = std::array<int, 8>; // partner, i1 i2 j1 j2 k1 k2, face

ut::k3d_module_indcmm::ExchangeBoxes exchange_boxes(const std::vector<Box>& receive,
                                                    const std::vector<Box>& send) {
    ut::k3d_module_indcmm::ExchangeBoxes x;
    x.built = true;
    x.mxrbox = std::max<int>(static_cast<int>(receive.size()), 1);
    x.mxsbox = std::max<int>(static_cast<int>(send.size()), 1);
    x.irbox = ut::make_box_table(x.mxrbox);
    x.isbox = ut::make_box_table(x.mxsbox);
    x.nrbox = static_cast<int>(receive.size());
    x.nsbox = static_cast<int>(send.size());
    for (int b = 1; b <= x.nrbox; ++b) {
        for (int e = 0; e < 8; ++e) {
            x.irbox(e, b) = receive[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(e)];
        }
    }
    for (int b = 1; b <= x.nsbox; ++b) {
        for (int e = 0; e < 8; ++e) {
            x.isbox(e, b) = send[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(e)];
        }
    }
    x.mxrval = 100;
    x.mxsval = 100;
    return x;
}

ut::ProcessData processes(int nprocs) {
    ut::ProcessData pd;
    pd.nprocs = nprocs;
    pd.myrank = 0;
    return pd;
}

// Two receive boxes of a 5 x 4 x 3 block: one beyond the upper x face, one beyond the upper
// y face; the matching send boxes inside the block.
const std::vector<Box> receive_boxes{{1, 6, 7, 1, 4, 1, 3, 2}, {1, 1, 5, 5, 6, 1, 3, 4}};
const std::vector<Box> send_boxes{{1, 4, 5, 1, 4, 1, 3, 1}, {1, 1, 5, 3, 4, 1, 3, 3}};

TEST(HaloOneProcess, FieldsComeBackBitForBitUnchanged) {
    const auto x = exchange_boxes(receive_boxes, send_boxes);
    ut::Array<double, 4> f(ut::BlockExtents{5, 4, 3, 2, 2, 2}.extended_box(2));
    double v = 0.5;
    for (auto& e : f.flat()) {
        e = v;
        v += 1.25;
    }
    f(6, 1, 1, 1) = std::numeric_limits<double>::quiet_NaN();
    f(0, 0, 0, 2) = -0.0;
    const auto before = f;
    for (int iax : {0, 1, 2, 3, -2}) {
        ut::k3d_dsr_dc2(ut::BlockExtents{5, 4, 3, 2, 2, 2}, iax, 2, f.view(), processes(1), x);
    }
    EXPECT_EQ(std::memcmp(f.data(), before.data(), f.size() * sizeof(double)), 0);

    ut::k3d_module_dc1::CellLists lists; // not built: one process
    ut::Array<double, 2> s({ut::Extent{-1, 7}, ut::Extent{1, 1}}, 3.0);
    ut::k3d_dsr_halo(5, 2, 1, s.view(), processes(1), lists);
    EXPECT_TRUE(std::all_of(s.flat().begin(), s.flat().end(), [](double e) { return e == 3.0; }));
}

struct Region {
    int i1, i2, j1, j2, k1, k2;
    bool holds(int i, int j, int k) const {
        return i >= i1 && i <= i2 && j >= j1 && j <= j2 && k >= k1 && k <= k2;
    }
};

// Exactly the cells of `written` (every component) hold 0; all others keep 1.
void expect_written(const ut::Array<double, 4>& f, const std::vector<Region>& written,
                    const char* what) {
    for (int c = f.lbound(3); c <= f.ubound(3); ++c) {
        for (int k = f.lbound(2); k <= f.ubound(2); ++k) {
            for (int j = f.lbound(1); j <= f.ubound(1); ++j) {
                for (int i = f.lbound(0); i <= f.ubound(0); ++i) {
                    bool in = false;
                    for (const auto& r : written) {
                        in = in || r.holds(i, j, k);
                    }
                    ASSERT_EQ(f(i, j, k, c), in ? 0.0 : 1.0)
                        << what << " cell " << i << " " << j << " " << k << " " << c;
                }
            }
        }
    }
}

TEST(HaloSeveralProcesses, ReceiveBoxesAreWidenedAlongTheStaggeredAxis) {
    const auto x = exchange_boxes(receive_boxes, send_boxes);
    const struct {
        const char* what;
        int iax;
        std::vector<Region> written;
    } cases[] = {
        {"cell-centred", 0, {{6, 7, 1, 4, 1, 3}, {1, 5, 5, 6, 1, 3}}},
        // x-staggered: the y-face box one cell lower in i, the x-face box as it is.
        {"x faces", 1, {{6, 7, 1, 4, 1, 3}, {0, 5, 5, 6, 1, 3}}},
        // y-staggered: the x-face box one cell lower in j.
        {"y faces", 2, {{6, 7, 0, 4, 1, 3}, {1, 5, 5, 6, 1, 3}}},
        {"z faces", 3, {{6, 7, 1, 4, 0, 3}, {1, 5, 5, 6, 0, 3}}},
        // The boxes on the y faces take no part.
        {"y faces without y boxes", -2, {{6, 7, 0, 4, 1, 3}}},
        {"x faces without x boxes", -1, {{0, 5, 5, 6, 1, 3}}},
    };
    for (const auto& c : cases) {
        ut::Array<double, 4> f(ut::BlockExtents{5, 4, 3, 2, 2, 2}.extended_box(2), 1.0);
        ut::k3d_dsr_dc2(ut::BlockExtents{5, 4, 3, 2, 2, 2}, c.iax, 2, f.view(), processes(2), x);
        expect_written(f, c.written, c.what);
    }
}

TEST(HaloSeveralProcesses, NoWideningAlongADirectionWithoutGhosts) {
    // A block of one cell in x: the y-face box keeps its i range.
    const auto x = exchange_boxes({{1, 1, 1, 5, 6, 1, 3, 4}}, {{1, 1, 1, 3, 4, 1, 3, 3}});
    ut::Array<double, 4> f(ut::BlockExtents{1, 4, 3, 0, 2, 2}.extended_box(1), 1.0);
    ut::k3d_dsr_dc2(ut::BlockExtents{1, 4, 3, 0, 2, 2}, 1, 1, f.view(), processes(2), x);
    expect_written(f, {{1, 1, 5, 6, 1, 3}}, "ngx = 0");

    // A one-component field held as a three-dimensional array.
    ut::Array<double, 3> g(ut::BlockExtents{1, 4, 3, 0, 2, 2}.extended_box(), 1.0);
    ut::k3d_dsr_dc2(ut::BlockExtents{1, 4, 3, 0, 2, 2}, 0, g.view(), processes(2), x);
    EXPECT_EQ(g(1, 5, 2), 0.0);
    EXPECT_EQ(g(1, 4, 2), 1.0);
}

TEST(HaloSeveralProcesses, SolverVectorReceivesIntoItsListedCells) {
    ut::k3d_module_dc1::CellLists lists;
    lists.built = true;
    lists.mxsnd = 2;
    lists.mxrcv = 3;
    lists.nsnd = 2;
    lists.nrcv = 3;
    lists.isndptr = ut::Array<int, 1>({ut::Extent{0, 1}}, 0);
    lists.ircvptr = ut::Array<int, 1>({ut::Extent{0, 1}}, 0);
    lists.isndlst = ut::Array<int, 1>({ut::Extent{1, 2}}, 0);
    lists.ircvlst = ut::Array<int, 1>({ut::Extent{1, 3}}, 0);
    lists.isndptr(1) = 2;
    lists.ircvptr(1) = 3;
    lists.isndlst(1) = 3;
    lists.isndlst(2) = 4;
    lists.ircvlst(1) = 0;
    lists.ircvlst(2) = 6;
    lists.ircvlst(3) = 7;
    ut::Array<double, 2> x({ut::Extent{-1, 7}, ut::Extent{1, 2}}, 1.0);
    ut::k3d_dsr_halo(5, 2, 2, x.view(), processes(2), lists);
    for (int c = 1; c <= 2; ++c) {
        for (int l = -1; l <= 7; ++l) {
            const bool received = l == 0 || l == 6 || l == 7;
            EXPECT_EQ(x(l, c), received ? 0.0 : 1.0) << l << " " << c;
        }
    }
}

TEST(HaloSeveralProcessesDeathTest, BoxesOutOfPartnerOrderStop999) {
    ut::Array<double, 4> f(ut::BlockExtents{5, 4, 3, 2, 2, 2}.extended_box(1), 1.0);
    const auto bad_send =
        exchange_boxes(receive_boxes, {{2, 4, 5, 1, 4, 1, 3, 1}, {1, 1, 5, 3, 4, 1, 3, 3}});
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_dsr_dc2(ut::BlockExtents{5, 4, 3, 2, 2, 2}, 0, 1, f.view(), processes(3),
                            bad_send);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_dsr_dc2\\)\n(.|\n)*STOP 999");
    const auto bad_receive =
        exchange_boxes({{2, 6, 7, 1, 4, 1, 3, 2}, {1, 1, 5, 5, 6, 1, 3, 4}}, send_boxes);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_dsr_dc2(ut::BlockExtents{5, 4, 3, 2, 2, 2}, 0, 1, f.view(), processes(3),
                            bad_receive);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -2- \\(k3d_dsr_dc2\\)\n(.|\n)*STOP 999");
}

TEST(HaloSeveralProcessesDeathTest, AxisCodeOutsideItsRangeStops999) {
    ut::Array<double, 4> f(ut::BlockExtents{5, 4, 3, 2, 2, 2}.extended_box(1), 1.0);
    const auto x = exchange_boxes(receive_boxes, send_boxes);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_dsr_dc2(ut::BlockExtents{5, 4, 3, 2, 2, 2}, 4, 1, f.view(), processes(2), x);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -3- \\(k3d_dsr_dc2\\)\n(.|\n)*STOP 999");
}

} // namespace
