// Gather and scatter of per-process lists with one process: the caller's list is copied into
// the module list, the counts are trivial.
#include "parallel/kkk_module_gthrsctr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>
#include <vector>

namespace {

namespace gs = ut::kkk_module_gthrsctr;

// Copies the flat storage of a one-dimensional array into a vector, so contents compare with
// EXPECT_EQ whatever the array's lower bound.
template <typename T> std::vector<T> values(const ut::Array<T, 1>& a) {
    return {a.flat().begin(), a.flat().end()};
}

// The arguments after the lists are the process number 0, a group of 1 process and this process's
// count of 3; with one process the whole list is the gathered list.
TEST(GatherOneProcess, CopiesTheListAndCountsIt) {
    gs::GatherLists g;
    const std::vector<std::int32_t> list{7, 8, 9};
    // ierr starts at -1 so that the check for 0 proves the call wrote it.
    int ierr = -1;
    gs::gather_i4(g, 0, 1, 3, list, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values(g.ilist), (std::vector<std::int32_t>{7, 8, 9}));
    EXPECT_EQ(g.ilist.lbound(0), 1);
    EXPECT_EQ(g.nsizs(0), 3);
    EXPECT_EQ(g.ntotal, 3);
    // ndisp is empty after the call, while nsizs keeps the counts.
    EXPECT_EQ(g.ndisp.size(), 0u); // present only during the call

    const std::vector<double> reals{0.5, -1.5};
    // A second gather of the other kind replaces ntotal with its own count of 2 and leaves ilist
    // as the first gather left it.
    gs::gather_r8(g, 0, 1, 2, reals, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values(g.rlist), reals);
    EXPECT_EQ(g.ntotal, 2);
    EXPECT_EQ(values(g.ilist), (std::vector<std::int32_t>{7, 8, 9})); // the other kind stays
}

TEST(GatherOneProcess, EmptyOrNegativeCountGivesOneClearedElement) {
    // For a count of 0 and for the negative -4, the count is taken as 0. The module list still
    // gets one element, set to 0, and the caller's 5 is not copied.
    for (int n : {0, -4}) {
        gs::GatherLists g;
        const std::vector<std::int32_t> list{5};
        int ierr = -1;
        gs::gather_i4(g, 0, 1, n, list, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(g.ntotal, 0);
        EXPECT_EQ(g.nsizs(0), 0);
        EXPECT_EQ(values(g.ilist), std::vector<std::int32_t>{0});
    }
}

TEST(ScatterOneProcess, HandsTheOwnCountBack) {
    const struct {
        int count;
        std::vector<std::int32_t> expected;
        int ntotal;
    } cases[] = {{3, {4, 5, 6}, 3}, {0, {0}, 0}, {-2, {0}, 0}, {1, {4}, 1}};
    for (const auto& c : cases) {
        gs::GatherLists g;
        const std::vector<int> counts{c.count};
        const std::vector<std::int32_t> list{4, 5, 6};
        int ierr = -1;
        gs::scatter_i4(g, 0, 1, counts, list, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(g.ntotal, c.ntotal) << c.count;
        EXPECT_EQ(values(g.ilist), c.expected) << c.count;
    }
    gs::GatherLists g;
    const std::vector<int> counts{2};
    const std::vector<double> list{2.5, 3.5, 4.5};
    int ierr = -1;
    gs::scatter_r8(g, 0, 1, counts, list, ierr);
    // A count of 2 takes only the first two of the three values.
    EXPECT_EQ(values(g.rlist), (std::vector<double>{2.5, 3.5}));
}

// Counts larger than the lists handed over, and a list of counts shorter than the group: only
// what the lists hold is copied, the rest of the module list stays 0.
TEST(GatherOneProcess, CountsBeyondTheListsCopyOnlyWhatTheListsHold) {
    gs::GatherLists g;
    const std::vector<std::int32_t> list{7, 8};
    int ierr = -1;
    // With a count of 5 and two values, ilist holds 7, 8 and then three zeros. ntotal still
    // follows the count, not the list length.
    gs::gather_i4(g, 0, 1, 5, list, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(g.ntotal, 5);
    EXPECT_EQ(values(g.ilist), (std::vector<std::int32_t>{7, 8, 0, 0, 0}));
    const std::vector<double> reals{0.5};
    gs::gather_r8(g, 0, 1, 3, reals, ierr);
    EXPECT_EQ(values(g.rlist), (std::vector<double>{0.5, 0.0, 0.0}));

    const std::vector<int> counts{4};
    // The same structure is used again: scatter resizes ilist to the new count of 4, copies 7 and
    // 8, and clears the rest.
    gs::scatter_i4(g, 0, 1, counts, list, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(g.ntotal, 4);
    EXPECT_EQ(values(g.ilist), (std::vector<std::int32_t>{7, 8, 0, 0}));
    gs::scatter_r8(g, 0, 1, counts, reals, ierr);
    EXPECT_EQ(values(g.rlist), (std::vector<double>{0.5, 0.0, 0.0, 0.0}));

    const std::vector<int> no_counts;
    // An empty counts list gives a total of 0 and the one cleared element.
    gs::scatter_i4(g, 0, 1, no_counts, list, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(g.ntotal, 0);
    EXPECT_EQ(values(g.ilist), std::vector<std::int32_t>{0});
    // Called directly, make_nsiz leaves ndisp allocated with a first entry of 0.
    gs::make_nsiz(g, 0, 1, no_counts, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(g.ntotal, 0);
    EXPECT_EQ(g.ndisp(1), 0);
}

TEST(GatherOneProcess, FreeReleasesEverythingAndMayBeRepeated) {
    gs::GatherLists g;
    const std::vector<std::int32_t> list{1, 2};
    int ierr = 0;
    gs::gather_i4(g, 0, 1, 2, list, ierr);
    // Every array ends up empty and ntotal 0. The second call on the already freed structure must
    // also succeed.
    gs::free_gthrsctr(g);
    EXPECT_EQ(g.ntotal, 0);
    EXPECT_EQ(g.ilist.size() + g.rlist.size() + g.nsizs.size() + g.ndisp.size(), 0u);
    gs::free_gthrsctr(g);
    EXPECT_EQ(g.ntotal, 0);
}

TEST(GatherDeathTest, ProcessNumberOutsideTheGroupStopsWithoutACode) {
    gs::GatherLists g;
    const std::vector<std::int32_t> list{1};
    const std::vector<int> counts{1};
    int ierr = 0;
    // Standard output is sent to standard error so the matcher sees the message. Process 1 and
    // then -1 lie outside a group of one. Each call exits with code 1, and its message names the
    // routine that checks the process number.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            gs::gather_i4(g, 1, 1, 1, list, ierr);
        },
        ::testing::ExitedWithCode(1),
        " ### program error -1- \\(kkk_module_gthrsctr\\)\\(make_nsizs\\)");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            gs::scatter_i4(g, -1, 1, counts, list, ierr);
        },
        ::testing::ExitedWithCode(1),
        " ### program error -1- \\(kkk_module_gthrsctr\\)\\(make_nsiz\\)");
}

} // namespace
