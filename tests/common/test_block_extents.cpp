#include "common/block_extents.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using ut::BlockExtents;

// Sizes with one-cell directions (no ghost layers there) and ghost widths 2 elsewhere.
const BlockExtents blocks[] = {{4, 3, 5, 2, 2, 2},
                               {1, 3, 5, 0, 2, 2},
                               {4, 1, 1, 2, 0, 0},
                               {1, 1, 1, 0, 0, 0},
                               {2, 7, 1, 2, 2, 0}};

// The house form of a routine's body: the six sizes unpacked in their declared order.
TEST(BlockExtents, UnpacksInTheOrderCellsThenGhostWidths) {
    const BlockExtents blk{4, 3, 5, 2, 1, 0};
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    EXPECT_EQ(mx, 4);
    EXPECT_EQ(my, 3);
    EXPECT_EQ(mz, 5);
    EXPECT_EQ(ngx, 2);
    EXPECT_EQ(ngy, 1);
    EXPECT_EQ(ngz, 0);
    EXPECT_EQ(blk, (BlockExtents{4, 3, 5, 2, 1, 0}));
    EXPECT_NE(blk, (BlockExtents{4, 3, 5, 2, 1, 1}));
}

TEST(BlockExtents, RangesBoxesAndCountsOfTheExtendedGrid) {
    for (const BlockExtents& b : blocks) {
        SCOPED_TRACE(testing::Message() << b.mx << "x" << b.my << "x" << b.mz);
        const ut::Extent x = b.extended_x(), y = b.extended_y(), z = b.extended_z();
        EXPECT_EQ(x.lo, 1 - b.ngx);
        EXPECT_EQ(x.hi, b.mx + b.ngx);
        EXPECT_EQ(y.lo, 1 - b.ngy);
        EXPECT_EQ(y.hi, b.my + b.ngy);
        EXPECT_EQ(z.lo, 1 - b.ngz);
        EXPECT_EQ(z.hi, b.mz + b.ngz);
        EXPECT_EQ(b.extended_cells(), std::int64_t{x.size()} * y.size() * z.size());
        EXPECT_EQ(b.interior_cells(), std::int64_t{b.mx} * b.my * b.mz);

        // A field sized by the boxes spans exactly the extended grid, components slowest.
        ut::Array<double, 3> f(b.extended_box(), 0.0);
        EXPECT_EQ(f.size(), static_cast<std::size_t>(b.extended_cells()));
        EXPECT_EQ(&f(1 - b.ngx, 1 - b.ngy, 1 - b.ngz), f.data());
        EXPECT_EQ(&f(b.mx + b.ngx, b.my + b.ngy, b.mz + b.ngz), f.data() + f.size() - 1);
        ut::Array<double, 4> q(b.extended_box(3), 0.0);
        EXPECT_EQ(q.size(), 3 * f.size());
        EXPECT_EQ(q.lbound(3), 1);
        EXPECT_EQ(q.ubound(3), 3);
        EXPECT_EQ(&q(1, 1, 1, 2) - &q(1, 1, 1, 1), static_cast<std::ptrdiff_t>(f.size()));

        const auto in = b.interior_box();
        EXPECT_EQ(in[0].lo, 1);
        EXPECT_EQ(in[0].hi, b.mx);
        EXPECT_EQ(in[1].hi, b.my);
        EXPECT_EQ(in[2].hi, b.mz);
    }
}

// Counts of blocks whose extended grid holds more cells than an int can count.
TEST(BlockExtents, CountsDoNotOverflowForLargeBlocks) {
    const BlockExtents big{2000, 2000, 1000, 2, 2, 2};
    EXPECT_EQ(big.interior_cells(), std::int64_t{4'000'000'000});
    EXPECT_EQ(big.extended_cells(), std::int64_t{2004} * 2004 * 1004);
}

} // namespace
