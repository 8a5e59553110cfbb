// Fixed limits shared by the whole flow run.
#pragma once

namespace ut {

// Largest number of species (species 1 the carrier gas, species 2 water vapour).
constexpr int ms = 2;

// Whether a grid of mx x my x mz cells can be sized: the pressure-correction solvers number
// the box of the cells with one ghost layer in 4-byte integers, five coefficient planes of it
// in one array. The product is formed in 64 bits, factor by factor, and stops as soon as it
// passes the limit, so that any three counts of at least 1 are judged without overflow.
constexpr bool grid_counts_fit(int mx, int my, int mz) {
    long long planes = 5;
    for (const int m : {mx, my, mz}) {
        planes *= static_cast<long long>(m) + 2;
        if (planes > 2147483647LL) {
            return false;
        }
    }
    return true;
}

} // namespace ut
