// A block's extents: its cells and ghost-layer widths per direction, the one value that sizes
// every field of a block and travels to every routine that works on one. Interior cells are
// 1..mx (1..my, 1..mz), ghost cells 1-ngx..0 and mx+1..mx+ngx; a direction of one cell has
// no ghost layers.
//
// A routine takes it as one argument (`BlockExtents blk`) and, where its body uses the sizes,
// unpacks it once at the top, so that loop bounds are plain locals and the body reads as
// before:
//     const auto [mx, my, mz, ngx, ngy, ngz] = blk;
#pragma once

#include "common/array.hpp"

#include <array>
#include <cstdint>

namespace ut {

struct BlockExtents {
    int mx = 0, my = 0, mz = 0;    // cells in x, y, z
    int ngx = 0, ngy = 0, ngz = 0; // ghost-layer widths in x, y, z

    // Index ranges of the extended grid (interior and ghost cells), 1-ng..m+ng, per direction.
    constexpr Extent extended_x() const { return {1 - ngx, mx + ngx}; }
    constexpr Extent extended_y() const { return {1 - ngy, my + ngy}; }
    constexpr Extent extended_z() const { return {1 - ngz, mz + ngz}; }

    // Index box of a cell field over the interior cells only, and over the extended grid.
    constexpr std::array<Extent, 3> interior_box() const {
        return {Extent{1, mx}, Extent{1, my}, Extent{1, mz}};
    }
    constexpr std::array<Extent, 3> extended_box() const {
        return {extended_x(), extended_y(), extended_z()};
    }
    // The extended box with a last, slowest component index 1..nc.
    constexpr std::array<Extent, 4> extended_box(int nc) const {
        return {extended_x(), extended_y(), extended_z(), Extent{1, nc}};
    }

    // Number of interior cells and of cells of the extended grid.
    constexpr std::int64_t interior_cells() const {
        return std::int64_t{mx} * std::int64_t{my} * std::int64_t{mz};
    }
    constexpr std::int64_t extended_cells() const {
        return std::int64_t{mx + 2 * ngx} * std::int64_t{my + 2 * ngy} * std::int64_t{mz + 2 * ngz};
    }

    friend constexpr bool operator==(const BlockExtents&, const BlockExtents&) = default;
};

// Ghost-layer width of a direction with `m` cells (m >= 1), as the flow run lays out its block
// and the surface model takes it: 0 for a single cell, else 2.
constexpr int ghost_width(int m) {
    return 2 * (m < 2 ? m : 2) - 2;
}

} // namespace ut
