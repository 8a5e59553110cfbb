#include "surface/comm/tsrf_comm.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

namespace bc = ut::tsrf_module_bldcmm;

class PatchExchange : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    ut::ProcessData pd;
    ut::tsrf_module_raddat::ExchangeLists lists;
    bc::Bldcmm bundles;
    ut::Array<double, 2> a{{ut::Extent{1, 4}, ut::Extent{1, 3}}, 0.0};

    PatchExchange() {
        for (int c = 1; c <= 3; ++c) {
            for (int r = 1; r <= 4; ++r) {
                a(r, c) = 1.0 / (r + 7.0 * c); // values that any arithmetic would disturb
            }
        }
    }
    ut::PatchComm comm() { return {pd, lists, bundles, msg_unit}; }

    // Empty lists of a run on `nprocs` processes: no group, building or tree is shared.
    void empty_lists(int nprocs, int npg) {
        pd.nprocs = nprocs;
        const std::array<ut::Extent, 1> ptr{ut::Extent{0, nprocs}};
        lists.vf_rcvptr.resize(ptr, npg);
        lists.vf_sndptr.resize(ptr, 0);
        lists.pg_dsp1.resize(ptr, 0);
        lists.pg_dsp2.resize(ptr, 0);
        lists.pg_list1.resize({ut::Extent{1, 1}}, 0);
        lists.pg_list2.resize({ut::Extent{1, 1}}, 0);
        const std::vector<int> record{0};
        for (const int kind : {bc::kind_building, bc::kind_tree}) {
            bc::bldcmm_decode_record(record, 0, nprocs, bundles.lists);
            bc::set_bndl(bundles, kind);
        }
    }

    // Runs every operation of the exchange and checks that A keeps every bit.
    void expect_every_operation_leaves_a_unchanged(const std::vector<int>& kinds) {
        const std::vector<double> before(a.data(), a.data() + a.size());
        int ierr = 1;
        ut::tsrf_comm_gsrf(comm(), 3, 4, a.view(), ierr);
        EXPECT_EQ(ierr, 0);
        ut::tsrf_comm_gsrf2(comm(), 3, 4, a.view(), ierr);
        EXPECT_EQ(ierr, 0);
        for (const int kind : kinds) {
            for (const int phase : {0, 1}) {
                ut::tsrf_comm_reduce1(comm(), kind, phase, 3, 4, a.view(), ierr);
                EXPECT_EQ(ierr, 0) << kind;
                ut::tsrf_comm_reduce2(comm(), kind, phase, 3, 4, a.view(), ierr);
                EXPECT_EQ(ierr, 0) << kind;
                ut::tsrf_comm_reduce(comm(), ut::comm_min, kind, phase, 3, 4, a.view(), ierr);
                EXPECT_EQ(ierr, 0) << kind;
            }
        }
        EXPECT_EQ(std::memcmp(before.data(), a.data(), before.size() * sizeof(double)), 0);
    }
};

// One process: every operation returns at once, whatever the kind (an unknown kind is not
// even looked at), and no list is needed.
TEST_F(PatchExchange, OneProcessLeavesEveryArrayUnchanged) {
    expect_every_operation_leaves_a_unchanged({1, 2, 3, 9});
    EXPECT_TRUE(messages().empty());
}

// Several processes whose lists are all empty send and receive nothing.
TEST_F(PatchExchange, EmptyListsMoveNothing) {
    empty_lists(3, 4);
    expect_every_operation_leaves_a_unchanged({1, 2, 3});
    EXPECT_EQ(&bc::current_lists(bundles), &bundles.bndl[1]); // the tree bundle was made current
    EXPECT_TRUE(messages().empty());
}

using PatchExchangeDeathTest = PatchExchange;

TEST_F(PatchExchangeDeathTest, UnknownKindStopsARunOfSeveralProcesses) {
    empty_lists(2, 4);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            int ierr = 0;
            ut::tsrf_comm_reduce1(comm(), 4, 0, 3, 4, a.view(), ierr);
        },
        ::testing::ExitedWithCode(1), "### program error -1- \\(tsrf_comm_reduce\\)");
}

} // namespace
