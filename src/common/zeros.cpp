/*
 * Checks and clears double ranges by bit pattern, so the only values skipped are those already
 * +0.0.
 */
#include "common/zeros.hpp"

#include <bit>
#include <cstdint>

namespace ut {

namespace {

bool is_positive_zero(double v) {
    // Comparing bits rather than v == 0.0 makes -0.0 count as nonzero, so clear_to_zeros rewrites
    // it.
    return std::bit_cast<std::uint64_t>(v) == 0;
}

} // namespace

bool holds_only_zeros(std::span<const double> a) {
    for (const double v : a) {
        if (!is_positive_zero(v)) {
            return false;
        }
    }
    return true;
}

void clear_to_zeros(std::span<double> a) {
    for (double& v : a) {
        if (!is_positive_zero(v)) {
            v = 0.0;
        }
    }
}

} // namespace ut
