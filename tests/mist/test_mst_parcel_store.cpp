// The parcel store: compaction, room for new parcels by dropping the oldest, the flat form.
#include "mist/mst_parcel_store.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstData;
using ut::mst_module_data::MstParcel;

// A store of `capacity` slots holding parcels whose x is their number 1..n and whose statuses
// are given.
MstData store(int capacity, const std::vector<int>& statuses) {
    MstData md;
    md.drop.MAX_PARCELS = capacity;
    md.parcels.resize({ut::Extent{1, capacity}});
    md.ndrop = static_cast<int>(statuses.size());
    for (int n = 1; n <= md.ndrop; ++n) {
        md.parcels(n).x = n;
        md.parcels(n).status = statuses[static_cast<std::size_t>(n - 1)];
    }
    return md;
}

std::vector<double> numbers(const MstData& md) {
    std::vector<double> v;
    for (int n = 1; n <= md.ndrop; ++n) {
        v.push_back(md.parcels(n).x);
    }
    return v;
}

class MstParcelStore : public uttest::LogFileTest {};

TEST_F(MstParcelStore, CompactionKeepsTheOrderOfTheLiving) {
    MstData md = store(10, {1, -9, 1, -9, 1});
    ut::mst_module_data::mst_del_dead(log_unit, md);
    EXPECT_EQ(numbers(md), (std::vector<double>{1, 3, 5}));
    // Every negative status is dead; new parcels (0) live.
    MstData mixed = store(10, {0, -1, -9, 1});
    ut::mst_module_data::mst_del_dead(log_unit, mixed);
    EXPECT_EQ(numbers(mixed), (std::vector<double>{1, 4}));
    // Nothing to remove, and an empty store: no notice.
    MstData alive = store(10, {1, 0, 1});
    ut::mst_module_data::mst_del_dead(log_unit, alive);
    EXPECT_EQ(alive.ndrop, 3);
    MstData empty = store(10, {});
    ut::mst_module_data::mst_del_dead(log_unit, empty);
    EXPECT_EQ(empty.ndrop, 0);
    ut::mst_module_data::mst_print_nparcel(log_unit, md);
    EXPECT_EQ(log_lines(), (Lines{" %%% no. of deleted dead-parcels = 2", " %%% no. of parcels = 3",
                                  " %%% no. of deleted dead-parcels = 2", " %%% no. of parcels = 2",
                                  " %%% ndrop= 3"}));
}

TEST_F(MstParcelStore, RoomIsMadeByDroppingTenTimesTheRequest) {
    // A full store of 100 and one new parcel: the 10 oldest go.
    MstData full = store(100, std::vector<int>(100, 1));
    int ierr = -1;
    ut::mst_module_data::reduce_drop(log_unit, 1, full, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(full.ndrop, 90);
    EXPECT_EQ(full.parcels(1).x, 11.0);
    EXPECT_EQ(full.parcels(90).x, 100.0);
    // Parcels that fit need no room.
    MstData roomy = store(100, std::vector<int>(98, 1));
    ut::mst_module_data::reduce_drop(log_unit, 2, roomy, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(roomy.ndrop, 98);
    // 99 parcels and two more: 20 exceed a tenth of 99 (9); the store stays as it was.
    MstData tight = store(100, std::vector<int>(99, 1));
    ut::mst_module_data::reduce_drop(log_unit, 2, tight, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(tight.ndrop, 99);
    EXPECT_EQ(tight.parcels(1).x, 1.0);
    // A request near the integer range fails without wrapping round.
    ut::mst_module_data::reduce_drop(log_unit, 2147483647LL, tight, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(
        log_lines(),
        (Lines{" %%% no. of reduced parcels = 10", " ### error : maximul no. of parcels too small",
               " (mst_module_data)(reduce_drop)", " ### error : maximul no. of parcels too small",
               " (mst_module_data)(reduce_drop)"}));
}

TEST(MstParcelFlatForm, RoundTripAndNearestIntegers) {
    EXPECT_EQ(ut::mst_module_data::mst_parcel_nreal(), 14);
    MstParcel p{1.5, 2.5, 3.5, -0.1, 0.2, -0.3, 1e-4, 290.0, 1000.0, 0.25, 3, 4, 5, 1};
    std::array<double, 14> r{};
    ut::mst_module_data::mst_parcel_to_real(r, p);
    EXPECT_EQ(r, (std::array<double, 14>{1.5, 2.5, 3.5, -0.1, 0.2, -0.3, 1e-4, 290.0, 1000.0, 0.25,
                                         3.0, 4.0, 5.0, 1.0}));
    MstParcel q;
    ut::mst_module_data::mst_parcel_from_real(r, q);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.toff, p.toff);
    EXPECT_EQ((std::array<int, 4>{q.i, q.j, q.k, q.status}), (std::array<int, 4>{3, 4, 5, 1}));
    // Halves go away from zero.
    r[10] = 2.5;
    r[11] = 2.49;
    r[12] = -0.5;
    r[13] = -8.5;
    ut::mst_module_data::mst_parcel_from_real(r, q);
    EXPECT_EQ((std::array<int, 4>{q.i, q.j, q.k, q.status}), (std::array<int, 4>{3, 2, -1, -9}));
}

TEST(MstParcelFlatForm, OptionFields) {
    MstParcel p;
    p.i = 7;
    p.j = 8;
    ut::mst_module_data::mst_set_opt(p, 40, 50, 5);
    EXPECT_EQ(p.i, 7);
    EXPECT_EQ(p.j, 8);
    ut::mst_module_data::mst_set_opt(p, 40, 50, 1);
    EXPECT_EQ(p.i, 1);
    ut::mst_module_data::mst_set_opt(p, 40, 50, 2);
    EXPECT_EQ(p.i, 40);
    ut::mst_module_data::mst_set_opt(p, 40, 50, 3);
    EXPECT_EQ(p.j, 1);
    ut::mst_module_data::mst_set_opt(p, 40, 50, 4);
    EXPECT_EQ(p.j, 50);
    EXPECT_EQ(p.i, 40);
}

} // namespace
