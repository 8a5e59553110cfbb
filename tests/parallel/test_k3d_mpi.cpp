/*
 * Checks the one-process message layer. The size and rank queries report one process and rank 0
 * with status 0 whatever group is passed, and wall time reads 0. Reductions leave their data
 * unchanged, gathers copy the smaller of the send and receive counts, and abort prints the rank
 * and code before stopping.
 */
#include "parallel/k3d_mpi.hpp"
#include "parallel/mpistub.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

TEST(OneProcess, SizeRankAndStatusWhateverTheGroup) {
    // The groups include 5 and the negative -3, so the group argument plays no part in the answer.
    for (int group : {0, 5, -3}) {
        int size = -1;
        int rank = -1;
        int status = -1;
        ut::mpistub_comm_size(group, size, status);
        EXPECT_EQ(size, 1);
        EXPECT_EQ(status, 0);
        // Status is reset so the rank call must write it itself.
        status = -1;
        ut::mpistub_comm_rank(group, rank, status);
        EXPECT_EQ(rank, 0);
        EXPECT_EQ(status, 0);
    }
    int n = 0;
    int r = -1;
    ut::k3d_m_size(n);
    ut::k3d_m_rank(r);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ut::mpistub_wtime(), 0.0);
}

TEST(OneProcess, ReductionsLeaveTheirArgumentUnchanged) {
    const ut::ProcessData pd;
    std::vector<double> a{3.0, -1.0, 2.5};
    ut::k3d_m_maxr(pd, a);
    ut::k3d_m_sumr(pd, a);
    ut::k3d_m_minr(pd, a);
    EXPECT_EQ(a, (std::vector<double>{3.0, -1.0, 2.5}));
    std::vector<std::int32_t> i{4, 5};
    ut::k3d_m_sumi(pd, i);
    ut::k3d_m_maxi(pd, i);
    ut::k3d_m_mini(pd, i);
    EXPECT_EQ(i, (std::vector<std::int32_t>{4, 5}));
    // An empty span (n = 0) must be accepted without failing.
    ut::k3d_m_maxr(pd, std::span<double>()); // n = 0
}

TEST(OneProcess, GathersCopyTheSmallerCount) {
    const ut::ProcessData pd;
    const struct {
        int ns, nr, copied;
    } cases[] = {{1, 1, 1}, {3, 3, 3}, {2, 5, 2}, {0, 3, 0}, {4, 2, 2}};
    for (const auto& c : cases) {
        const std::vector<double> s{1.0, 2.0, 3.0, 4.0, 5.0};
        std::vector<double> r(5, -9.0);
        ut::k3d_m_gathr(pd, c.ns, c.nr, s, r);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r[k], k < c.copied ? s[k] : -9.0) << c.ns << " " << c.nr << " " << k;
        }
    }
    const std::vector<std::int32_t> ijk{3, 4, 5};
    std::vector<std::int32_t> r(3, 0);
    ut::k3d_m_gathi(pd, 3, 3, ijk, r);
    EXPECT_EQ(r, ijk);
}

TEST(OneProcessDeathTest, AbortReportsRankAndCodeThenStops999) {
    const ut::ProcessData pd;
    // Standard output goes to standard error here so the matcher sees the abort lines.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_m_abort(pd);
        },
        ::testing::ExitedWithCode(231),
        "### mpi_abort is called by rank no. 0 .\n ### error code is  0 .\n(.|\n)*STOP 999");
}

} // namespace
