// The boundary-region table of the flow run: every boundary condition apart from the
// symmetric and periodic domain faces is a region (a plane of cell faces or a box of cells)
// with five flags and the values that go with them, beside the six domain-face codes.
//
// It lives with the boundary base, below the flow geometry, whose slit builder, fraction
// set-up, density step and Exner start read it.
#pragma once

#include "common/array.hpp"
#include "common/limits.hpp"

#include <array>
#include <string>

namespace ut {

// Module data of the boundary conditions. The flow run creates it once at start; the arrays
// are sized to the capacity at construction and never reallocated, so the table can be read
// again (hourly files) without allocation. The region index is the last index of every array.
struct BoundaryTable {
    // Capacity of the table in a flow run.
    static constexpr int mbnd = 210010;

    explicit BoundaryTable(int capacity_regions = mbnd)
        : capacity(capacity_regions), indbnd({Extent{1, 7}, Extent{1, capacity_regions}}, 0),
          kndbnd({Extent{1, 5}, Extent{1, capacity_regions}}, 0),
          vbnd({Extent{1, 3}, Extent{1, capacity_regions}}, 0.0),
          tbnd({Extent{1, capacity_regions}}, 0.0),
          ysbnd({Extent{1, ms}, Extent{1, capacity_regions}}, 0.0),
          xsbnd({Extent{1, ms}, Extent{1, capacity_regions}}, 0.0),
          akbnd({Extent{1, 2}, Extent{1, capacity_regions}}, 0.0),
          rgbnd({Extent{1, capacity_regions}}, 0.0), pbnd({Extent{1, capacity_regions}}, 0.0),
          hbnd({Extent{1, capacity_regions}}, 0.0), rbnd({Extent{1, capacity_regions}}, 0.0),
          box_line({Extent{1, capacity_regions}}, 0),
          file_region({Extent{1, capacity_regions}}, 0) {}

    // Number of regions the arrays hold (mbnd in a flow run; smaller tables serve tests).
    int capacity;
    // Regions in use, 0..capacity.
    int nbnd = 0;
    // Domain-face codes iminbc, imaxbc, jminbc, jmaxbc, kminbc, kmaxbc: 0 the face takes its
    // conditions from regions, 1 periodic (y only, both faces), 2 symmetric.
    std::array<int, 6> bcdom{0, 0, 0, 0, 0, 0};
    // i1, i2, j1, j2, k1, k2 (local face indices of the box, -1..m+1) and the side (+1 the
    // condition applies to the cell above a plane, -1 below, 0 both; 0 for a volume).
    Array<int, 2> indbnd;
    // Flags ip, iv, it, iy, ik.
    Array<int, 2> kndbnd;
    // Region velocity u, v, w [m/s].
    Array<double, 2> vbnd;
    // Region temperature [K].
    Array<double, 1> tbnd;
    // Mass fractions (sum 1 over the species of the run) and mole fractions.
    Array<double, 2> ysbnd;
    Array<double, 2> xsbnd;
    // k [m^2/s^2] and epsilon [m^2/s^3], each at least its floor.
    Array<double, 2> akbnd;
    // Gas constant of the region's mixture [J/(kg K)].
    Array<double, 1> rgbnd;
    // The fifth value of a condition: fixed pressure [Pa] (ip = 3) and heat-transfer
    // coefficient [W/(m^2 K)] (it = 3).
    Array<double, 1> pbnd;
    Array<double, 1> hbnd;
    // Density of the region's gas [kg/m^3], written by the equation of state.
    Array<double, 1> rbnd;

    // Where the table was read, for the messages that name a region or a domain-face code:
    // the file, the line of its domain-face codes, the line of each region's box and the
    // number of each region's condition in the file, counted over every condition of the file
    // (skipped ones too, so it may exceed the region's place in the table); 0 where unknown,
    // as in a table built by hand.
    std::string source_file;
    long bcdom_line = 0;
    Array<long, 1> box_line;
    Array<int, 1> file_region;

    int iminbc() const { return bcdom[0]; }
    int imaxbc() const { return bcdom[1]; }
    int jminbc() const { return bcdom[2]; }
    int jmaxbc() const { return bcdom[3]; }
    int kminbc() const { return bcdom[4]; }
    int kmaxbc() const { return bcdom[5]; }
    // Both y faces periodic.
    bool periodic_y() const { return bcdom[2] == 1 && bcdom[3] == 1; }
};

// Velocity class of the flag iv = 1..5: 1 the face velocity is set from vbnd, 2 it is
// extrapolated from the interior (zero gradient).
constexpr int velocity_class(int iv) {
    return (iv == 2 || iv == 4) ? 2 : 1;
}

// Tangential type of the flag iv = 1..5: 1 laminar no-slip against vbnd, 2 free slip,
// 3 log-law wall function against vbnd.
constexpr int tangential_type(int iv) {
    constexpr int types[5] = {1, 2, 3, 1, 2};
    return (iv >= 1 && iv <= 5) ? types[iv - 1] : 0;
}

} // namespace ut
