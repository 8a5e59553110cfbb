/*
 * Checks the layout of ut::Array and its views: Fortran order with any lower bounds, the component
 * index slowest, and the lower corner first in storage. Boxes come from BlockExtents with ghost
 * width 2 only where a direction has more than one cell. Views and component views write into the
 * owning array, while copies are deep and moves keep the storage. Arrays are created and resized
 * with a fill value that every element then reads, down to the sign of a zero. With
 * UT_BOUNDS_CHECK defined, an index outside its bounds ends the program.
 */
#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Fortran order with arbitrary lower bounds: consecutive i are adjacent, j strides over a
// whole x row of the extended box, and the lower corner is the first element.
TEST(Array, ExtendedBoxLayoutForGhostWidthsTwoAndZero) {
    struct Case {
        int mx, my, mz;
    } cases[] = {{4, 3, 5}, {1, 3, 5}, {4, 1, 1}, {1, 1, 1}, {2, 7, 1}};
    for (const auto& c : cases) {
        // A direction of one cell has no ghost layers, as in the blocks of test_block_extents.
        const int ngx = c.mx > 1 ? 2 : 0;
        const int ngy = c.my > 1 ? 2 : 0;
        const int ngz = c.mz > 1 ? 2 : 0;
        const int nx = c.mx + 2 * ngx;
        const int ny = c.my + 2 * ngy;
        const int nz = c.mz + 2 * ngz;
        ut::Array<double, 3> a(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}.extended_box(),
                               1.0);
        EXPECT_EQ(a.size(), static_cast<std::size_t>(nx * ny * nz));
        EXPECT_EQ(a.lbound(0), 1 - ngx);
        EXPECT_EQ(a.ubound(2), c.mz + ngz);
        EXPECT_EQ(&a(1 - ngx, 1 - ngy, 1 - ngz), a.data());
        EXPECT_EQ(&a(c.mx + ngx, c.my + ngy, c.mz + ngz), a.data() + a.size() - 1);
        EXPECT_EQ(a.view().stride(1), nx);
        EXPECT_EQ(a.view().stride(2), nx * ny);
        // For {4, 3, 5}, nx = 8 and ny = 7, so cell (1, 1, 1) sits 2 + 8 × 2 + 56 × 2 = 130
        // elements after the corner.
        EXPECT_EQ(a.view().ptr(1, 1, 1) - a.data(), ngx + nx * ngy + nx * ny * ngz);
    }
}

TEST(Array, ComponentIsTheSlowestIndex) {
    ut::Array<double, 4> ys(ut::BlockExtents{4, 3, 1, 2, 2, 0}.extended_box(2), 0.0);
    // For 4 × 3 × 1 with ghosts 2, 2, 0 one component holds 8 × 7 × 1 = 56 elements.
    const std::size_t n = static_cast<std::size_t>(8 * 7 * 1);
    EXPECT_EQ(ys.size(), 2 * n);
    ys(1, 1, 1, 2) = 5.0;
    EXPECT_EQ(&ys(1, 1, 1, 2) - &ys(1, 1, 1, 1), static_cast<std::ptrdiff_t>(n));
}

TEST(Array, ViewsShareStorageAndConstViewsRead) {
    ut::Array<int, 3> a({ut::Extent{-1, 2}, ut::Extent{0, 0}, ut::Extent{1, 1}}, 0);
    ut::View<int, 3> v = a.view();
    v(-1, 0, 1) = 7;
    ut::View<const int, 3> cv = v;
    EXPECT_EQ(cv(-1, 0, 1), 7);
    EXPECT_EQ(a(-1, 0, 1), 7);
}

#ifdef UT_BOUNDS_CHECK
TEST(ArrayDeathTest, IndexOutsideItsBoundsStops) {
    ut::Array<double, 3> a(ut::BlockExtents{4, 1, 1, 2, 0, 0}.extended_box(), 0.0);
    // An exit status keeps only 8 bits, so code 999 is seen as 231; x runs from -1 to 6 for 4
    // cells with ghost width 2.
    EXPECT_EXIT(a(7, 1, 1) = 1.0, ::testing::ExitedWithCode(999 % 256), "index 7 outside -1..6");
    // y has no ghost layers here, so j = 0 falls outside dimension 2.
    EXPECT_EXIT(a(1, 0, 1) = 1.0, ::testing::ExitedWithCode(999 % 256), "dimension 2");
}
#endif

} // namespace

namespace {

TEST(Array, ComponentViewsShareTheStorage) {
    ut::Array<double, 4> f(ut::BlockExtents{3, 2, 1, 2, 2, 0}.extended_box(3), 0.0);
    ut::View<double, 3> second = ut::component(f.view(), 2);
    // The component view keeps the array's lower bounds, so (-1, 4, 1) is a ghost cell.
    second(-1, 4, 1) = 8.0;
    EXPECT_EQ(f(-1, 4, 1, 2), 8.0);
    EXPECT_EQ(second.lbound(0), -1);
    ut::View<double, 4> one = ut::as_one_component(second);
    EXPECT_EQ(one.ubound(3), 1);
    // as_one_component gives a 4-D view whose single component is the second one of f.
    EXPECT_EQ(&one(0, 0, 1, 1), &f(0, 0, 1, 2));
}

} // namespace

namespace {

// Storage created as zeros, small (heap) and large (mapped from the system): every element
// reads as zero, writes land where the bounds say, a resize starts again from the new value,
// and copies are deep while moves hand the storage over.
TEST(Array, ZeroCreatedStorageOfEverySizeReadsAsZerosAndCopiesDeeply) {
    struct Case {
        int mx, my, mz;
    } cases[] = {{3, 2, 1}, {70, 70, 8}, {300, 200, 4}};
    for (const auto& c : cases) {
        const ut::BlockExtents blk{c.mx, c.my, c.mz, 2, 2, 0};
        ut::Array<double, 4> a(blk.extended_box(2), 0.0);
        ut::Array<int, 3> n(blk.extended_box(), 0);
        // A zero with its sign bit set would fail, so the check separates 0.0 from -0.0.
        const auto zero = [](double v) { return v == 0.0 && !std::signbit(v); };
        EXPECT_TRUE(std::all_of(a.flat().begin(), a.flat().end(), zero)) << c.mx;
        EXPECT_TRUE(std::all_of(n.flat().begin(), n.flat().end(), [](int v) { return v == 0; }));
        a(c.mx + 2, c.my + 2, c.mz, 2) = 4.0;
        EXPECT_EQ(a.data()[a.size() - 1], 4.0);
        // With two components the component stride is half the size.
        EXPECT_EQ(a.view().stride(3), static_cast<std::ptrdiff_t>(a.size() / 2));

        ut::Array<double, 4> copy = a;
        copy(-1, -1, 1, 1) = 2.0;
        EXPECT_EQ(a(-1, -1, 1, 1), 0.0);
        EXPECT_EQ(copy(c.mx + 2, c.my + 2, c.mz, 2), 4.0);
        const double* storage = copy.data();
        ut::Array<double, 4> moved = std::move(copy);
        EXPECT_EQ(moved.data(), storage);
        EXPECT_EQ(moved(-1, -1, 1, 1), 2.0);

        // Resizing to the same box still refills, here with negative zeros.
        a.resize(blk.extended_box(1), -0.0);
        EXPECT_TRUE(std::all_of(a.flat().begin(), a.flat().end(),
                                [](double v) { return v == 0.0 && std::signbit(v); }));
        a.resize(blk.extended_box(1), 0.0);
        EXPECT_TRUE(std::all_of(a.flat().begin(), a.flat().end(), zero));
        a.resize(blk.extended_box(1), 1.5);
        EXPECT_EQ(a(1, 1, 1, 1), 1.5);
        EXPECT_EQ(a.lbound(0), -1);
        EXPECT_EQ(a.ubound(1), c.my + 2);
    }
    // A default array has no storage and an empty flat range.
    ut::Array<double, 3> empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty.flat().empty());
}

} // namespace
