// Refined positions of the canopy: the grid of the surface model with every x and y cell split
// into ndiv equal sub-cells (NDIV of the exchange buffers), on which the tree patches and the
// canopy cells of the second grid canopy lie; the levels are not split. Refined position r along
// x lies in grid cell i = (r - 1)/ndiv + 1 at sub-position r - (i - 1) ndiv (1..ndiv); likewise
// along y.
#pragma once

namespace ut {

// The grid cell and the sub-position along one axis of refined position r.
struct RefinedPosition {
    int cell;
    int sub;
};

constexpr RefinedPosition refined_position(int r, int ndiv) {
    const int cell = (r - 1) / ndiv + 1;
    return {cell, r - (cell - 1) * ndiv};
}

// Refined cell (ri, rj, k): its grid cell (i, j, k) and its sub-column (m1, m2).
struct RefinedCell {
    int ri, rj, k;
    int i, j, m1, m2;

    // Whether it lies in a block of nx x ny x nz grid cells.
    constexpr bool in_block(int nx, int ny, int nz) const {
        return ri >= 1 && rj >= 1 && i <= nx && j <= ny && k >= 1 && k <= nz;
    }
};

constexpr RefinedCell refined_cell(int ri, int rj, int k, int ndiv) {
    const RefinedPosition x = refined_position(ri, ndiv);
    const RefinedPosition y = refined_position(rj, ndiv);
    return {ri, rj, k, x.cell, y.cell, x.sub, y.sub};
}

} // namespace ut
