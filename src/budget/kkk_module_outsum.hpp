// Running sums of the temperature and of the cell-centred velocity over blocks of 100 steps, in
// single precision, with the sums of the last completed block: level 2 of each sum is the
// running block, level 1 the block before it. The diagnostic field dump feeds them on every
// call and writes them into its record file.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <array>

namespace ut::kkk_module_outsum {

// Steps per block; a block starts at every step whose remainder by it is 1 (1, 101, ...).
inline constexpr int block_length = 100;

struct OutsumData {
    bool first_call = true;
    Array<float, 4> tsum;      // (1:mx, 1:my, 1:mz, level)
    Array<float, 5> vsum;      // (1:mx, 1:my, 1:mz, u/v/w, level)
    std::array<int, 2> nsum{}; // contributions in level 1 and level 2
    Array<double, 4> uvw;      // work field of the cell velocity (1:mx, 1:my, 1:mz, 3)
};

// Cell-centred velocity of every interior cell: the open-area-weighted mean of the mass fluxes
// through the two faces of the cell along each direction, over the cell's own density (level
// 1 of r); floor bounds the sum of the two fractions from below, so a cell whose two faces are
// closed gets 0. In a direction of one cell both faces are the same face. uvw spans at least
// the interior cells with 3 components.
void cell_velocity(BlockExtents blk, double floor, View<const double, 3> gmx,
                   View<const double, 3> gmy, View<const double, 3> gmz, View<const double, 4> r,
                   View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                   View<double, 4> uvw);

// Adds t and the cell velocity of step iter to level 2 of the sums; at a block start level 2
// first moves to level 1. The first call allocates the sums; when it cannot, "### error :
// allocation failed" and "(kkk_module_outsum)(storedata)" go to iunmsg and the program stops
// with code 999.
void storedata(OutsumData& d, int iunmsg, BlockExtents blk, int iter, double floor,
               View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
               View<const double, 4> r, View<const double, 3> t, View<const double, 3> ru,
               View<const double, 3> rv, View<const double, 3> rw);

} // namespace ut::kkk_module_outsum
