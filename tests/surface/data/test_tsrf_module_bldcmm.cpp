/*
 * Tests how buildings and trees held by several processes are sorted into bundles of per-process
 * id lists. `bldcmm_make_records` turns each process's ids and counts into one record per rank,
 * and `bldcmm_decode_record` reads a rank's record into its bundle. The owner's list 2 and each
 * other holder's list 1 are split by rank through `dsp` offsets. `bldcmm_renum_id` then swaps ids
 * for their table rows. The death tests check that an id missing from its table, or an unknown
 * bundle kind, ends the run with exit code 1.
 */
#include "surface/data/tsrf_module_bldcmm.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

namespace b = ut::tsrf_module_bldcmm;

// Patches of the given types and owner ids.
ut::tsrf_module_patch::PatchTable patches(const std::vector<int>& types,
                                          const std::vector<int>& owners) {
    // Only `type` and `ptch_owner` are filled, indexed from 1; `owners` must be at least as long
    // as `types`.
    ut::tsrf_module_patch::PatchTable t;
    t.mpatch = t.npatch = static_cast<int>(types.size());
    t.type.resize({ut::Extent{1, t.mpatch}}, 0);
    t.ptch_owner.resize({ut::Extent{1, t.mpatch}}, 0);
    for (int m = 1; m <= t.mpatch; ++m) {
        t.type(m) = types[static_cast<std::size_t>(m - 1)];
        t.ptch_owner(m) = owners[static_cast<std::size_t>(m - 1)];
    }
    return t;
}

std::vector<int> values(const ut::Array<int, 1>& a, int n) {
    std::vector<int> v;
    for (int k = 1; k <= n; ++k) {
        v.push_back(a(k));
    }
    return v;
}

std::vector<int> offsets(const ut::Array<int, 1>& dsp) {
    std::vector<int> v;
    // Walks every offset from `lbound` to `ubound`: one more than the number of processes, so the
    // ids for rank p lie between `dsp(p)` and `dsp(p + 1)`.
    for (int p = dsp.lbound(0); p <= dsp.ubound(0); ++p) {
        v.push_back(dsp(p));
    }
    return v;
}

class Bundles : public ::testing::Test, public uttest::SurfaceFiles {};

// With one process no object is held twice: both bundles hold empty lists, and the id lists
// need no table.
TEST_F(Bundles, OneProcessBuildsEmptyBundles) {
    const auto t = patches({1, 1, 2, 3, 1}, {7, 9, 4, 0, 7});
    const ut::ProcessData pd{0, 1, 1, 1, 1, 1, 1, 1};
    ut::kkk_module_gthrsctr::GatherLists g;
    b::Bldcmm bc;
    // Starts at 1 so that a 0 proves the call cleared it.
    int ierr = 1;
    for (const int kind : {b::kind_building, b::kind_tree}) {
        b::bldcmm_set_list(msg_unit, kind, t, b::ObjectTables{}, pd, g, bc, ierr);
        ASSERT_EQ(ierr, 0);
        // Kinds count from 1, so kind k is `bndl[k - 1]`.
        const b::Bundle& bundle = bc.bndl[static_cast<std::size_t>(kind - 1)];
        EXPECT_EQ(bundle.n_id, 0);
        EXPECT_EQ(bundle.n_lst1, 0);
        EXPECT_EQ(bundle.n_lst2, 0);
        EXPECT_EQ(offsets(bundle.dsp1), (std::vector<int>{0, 0}));
        EXPECT_EQ(offsets(bundle.dsp2), (std::vector<int>{0, 0}));
        // Even an empty list keeps one slot, holding 0.
        EXPECT_EQ(values(bundle.lst1, 1), std::vector<int>{0});
        EXPECT_EQ(values(bundle.lst2, 1), std::vector<int>{0});
    }
    b::reset_bndl(bc, b::kind_building);
    // After the reset, `current_lists` points at the building bundle itself, not at a copy.
    EXPECT_EQ(&b::current_lists(bc), &bc.bndl[0]);
    EXPECT_TRUE(messages().empty());
}

// Two processes hold building 7, process 1 also building 9 alone: rank 0 owns 7 and lists it
// for holder 1; rank 1 lists it for owner 0; 9 is in no list. A process without buildings
// sends nothing and receives the count 0.
TEST(BundleRecords, SharedBuildingIsOwnedByTheLowestRank) {
    std::vector<int> lengths;
    const std::vector<int> records =
        b::bldcmm_make_records(3, std::vector<int>{3, 7, 7, 9}, std::vector<int>{2, 2, 0}, lengths);
    EXPECT_EQ(lengths, (std::vector<int>{5, 5, 1}));
    // Ranks 0 and 1 get the same five values for building 7; only the rank passed to the decoder
    // decides which list it lands in.
    EXPECT_EQ(records, (std::vector<int>{1, 7, 2, 0, 1, 1, 7, 2, 0, 1, 0}));

    b::Bundle rank0;
    b::bldcmm_decode_record(std::span<const int>(records.data(), 5), 0, 3, rank0);
    EXPECT_EQ(rank0.n_id, 1);
    EXPECT_EQ(rank0.n_lst1, 0);
    EXPECT_EQ(rank0.n_lst2, 1);
    EXPECT_EQ(values(rank0.lst2, 1), std::vector<int>{7});
    // Rank 0's list 2 holds one id in the block for rank 1 (offsets 1 to 2); the blocks for ranks
    // 0 and 2 are empty.
    EXPECT_EQ(offsets(rank0.dsp2), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(offsets(rank0.dsp1), (std::vector<int>{0, 0, 0, 0}));

    b::Bundle rank1;
    b::bldcmm_decode_record(std::span<const int>(records.data() + 5, 5), 1, 3, rank1);
    EXPECT_EQ(rank1.n_lst1, 1);
    EXPECT_EQ(rank1.n_lst2, 0);
    EXPECT_EQ(values(rank1.lst1, 1), std::vector<int>{7});
    EXPECT_EQ(offsets(rank1.dsp1), (std::vector<int>{0, 1, 1, 1}));

    b::Bundle rank2;
    b::bldcmm_decode_record(std::span<const int>(records.data() + 10, 1), 2, 3, rank2);
    EXPECT_EQ(rank2.n_id, 0);
    EXPECT_EQ(rank2.n_lst1 + rank2.n_lst2, 0);
}

// A building held by three processes is once in each non-owner's list 1 and twice in the
// owner's list 2; within each block the ids ascend.
TEST(BundleRecords, ObjectOfThreeHoldersIsListedOncePerOtherHolder) {
    std::vector<int> lengths;
    // Rank 0 holds 4 and 8, rank 1 holds 4 and 8, and rank 2 holds only 8.
    const std::vector<int> records = b::bldcmm_make_records(3, std::vector<int>{4, 8, 4, 8, 8},
                                                            std::vector<int>{2, 2, 1}, lengths);
    b::Bundle owner;
    b::bldcmm_decode_record(std::span<const int>(records.data(), lengths[0]), 0, 3, owner);
    EXPECT_EQ(owner.n_id, 2);
    EXPECT_EQ(values(owner.lst2, owner.n_lst2), (std::vector<int>{4, 8, 8}));
    // The block for rank 1 is {4, 8} (offsets 0 to 2), and the block for rank 2 is {8} (offsets 2
    // to 3).
    EXPECT_EQ(offsets(owner.dsp2), (std::vector<int>{0, 0, 2, 3}));
    b::Bundle holder;
    b::bldcmm_decode_record(
        std::span<const int>(records.data() + lengths[0] + lengths[1], lengths[2]), 2, 3, holder);
    EXPECT_EQ(values(holder.lst1, holder.n_lst1), std::vector<int>{8});
    EXPECT_EQ(offsets(holder.dsp1), (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(Bundles, IdsBecomeTheirTableRows) {
    ut::Array<int, 1> bld({ut::Extent{1, 3}}, 0);
    bld(1) = 30;
    bld(2) = 7;
    bld(3) = 1000000000; // far apart: no table over the id range
    ut::Array<int, 1> list({ut::Extent{1, 3}}, 0);
    list(1) = 7;
    list(2) = 1000000000;
    list(3) = 30;
    const b::ObjectTables tables{bld.cview(), 3, {}, 0};
    int ierr = 1;
    b::bldcmm_renum_id(msg_unit, b::kind_building, tables, 3, list.view(), ierr);
    EXPECT_EQ(ierr, 0);
    // Each id is replaced by its row in `bld`: 7 is row 2, 1000000000 is row 3, 30 is row 1.
    EXPECT_EQ(values(list, 3), (std::vector<int>{2, 3, 1}));
    b::bldcmm_renum_id(msg_unit, 5, tables, 3, list.view(), ierr);
    // Kind 5 leaves the list alone; a second lookup would search for 2, 3 and 1, which the table
    // does not hold, and would stop the run.
    EXPECT_EQ(values(list, 3), (std::vector<int>{2, 3, 1}));
}

using BundlesDeathTest = Bundles;

TEST_F(BundlesDeathTest, IdMissingFromItsTableStops) {
    ut::Array<int, 1> bld({ut::Extent{1, 1}}, 7);
    ut::Array<int, 1> list({ut::Extent{1, 1}}, 9);
    // Id 9 is absent from a table that holds only 7.
    EXPECT_EXIT(
        {
            int ierr = 0;
            b::bldcmm_renum_id(ut::unit_stderr, b::kind_building,
                               b::ObjectTables{bld.cview(), 1, {}, 0}, 1, list.view(), ierr);
        },
        ::testing::ExitedWithCode(1),
        "### program error -1- \\(tsrf_module_bldcmm\\)\\(renum_id_0\\)");
}

TEST_F(BundlesDeathTest, UnknownBundleKindStops) {
    b::Bldcmm bc;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            b::set_bndl(bc, 3);
        },
        ::testing::ExitedWithCode(1),
        "### program error -1- \\(tsrf_module_bldcmm\\)\\(set_bndl\\)");
}

} // namespace
